/*
 * LZFSE decompression: the block container of Apple's LZFSE streams. Stored
 * ("bvx-") and LZVN ("bvxn") blocks are decoded; the headers of the
 * entropy-coded blocks ("bvx1", "bvx2") are read and checked, but their
 * payloads, which need a finite-state entropy decoder, are reported as
 * unsupported.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

/* Number of frequencies in an entropy-coded block header: 4 tables of 20
 * (lengths), 20 (match lengths), 64 (distances) and 256 (literals). */
inline constexpr size_t LZFSE_NUMBER_OF_FREQUENCIES = 360;

/* Decompresses an LZFSE stream. On entry *uncompressed_data_size holds the
 * capacity of uncompressed_data, on success the number of bytes produced.
 * Decoding stops at the end-of-stream block, at the end of the input or when
 * the output is full at a block boundary. Returns 1 on success or -1 on
 * error. */
[[nodiscard]] int lzfse_decompress(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	uint8_t *uncompressed_data,
	size_t *uncompressed_data_size,
	mishap_error_t **error );

/* Decodes the variable-length frequency code of a version 2 block header into
 * LZFSE_NUMBER_OF_FREQUENCIES values. Returns 1 on success or -1 on error. */
[[nodiscard]] int lzfse_decode_frequency_table_stream(
	const uint8_t *bit_stream,
	size_t bit_stream_size,
	uint16_t *frequency_table,
	mishap_error_t **error );

/* Checks its arguments and decodes nothing; the offsets stay unchanged.
 * Returns 1 on success or -1 on error. */
[[nodiscard]] int lzfse_decompress_block(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	size_t *compressed_data_offset,
	uint8_t *uncompressed_data,
	size_t uncompressed_data_size,
	size_t *uncompressed_data_offset,
	mishap_error_t **error );
