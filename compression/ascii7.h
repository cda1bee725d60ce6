/*
 * 7-bit ASCII unpacking: a first character stored whole, then eight 7-bit
 * characters in every seven bytes, least significant bit first.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

/* The unpacked size of n compressed bytes, ((n - 1) x 8) / 7 + 1, computed
 * without overflow for every n from 1 up. */
[[nodiscard]] constexpr uint64_t ascii7_unpacked_size(
	uint64_t compressed_data_size )
{
	const uint64_t packed_size = compressed_data_size - 1;

	return ( packed_size / 7 ) * 8 + ( ( packed_size % 7 ) * 8 ) / 7 + 1;
}

/* Unpacks the compressed data into uncompressed_data, which must hold the
 * unpacked size. Leftover bits that are not all zero form one more character,
 * stored only when the buffer has room for it. Returns 1 on success or -1 on
 * error. */
[[nodiscard]] int ascii7_decompress(
	uint8_t *uncompressed_data,
	size_t uncompressed_data_size,
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	mishap_error_t **error );

/* Sets the unpacked size of 2 or more compressed bytes. Returns 1 on success
 * or -1 on error. */
[[nodiscard]] int ascii7_get_uncompressed_data_size(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	size_t *uncompressed_data_size,
	mishap_error_t **error );
