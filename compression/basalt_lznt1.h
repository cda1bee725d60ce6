/*
 * LZNT1, the chunked LZ77 format of NTFS compression: 16-bit chunk headers
 * (size - 1 in bits 0-11, bit 15 set for a compressed chunk), each chunk
 * decoded on its own output position so that back-references stay inside it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

/* On entry *uncompressed_data_size is the capacity, on success the bytes made. */
[[nodiscard]] int basalt_lznt1_decompress(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error );

/* One compressed chunk whose data starts at *compressed_data_offset; moves the
 * offset past it and sets *uncompressed_data_size to the bytes it made. */
[[nodiscard]] int basalt_lznt1_decompress_chunk(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint64_t *compressed_data_offset,
	uint64_t compression_chunk_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error );

/* Compression is not provided: checks its arguments and fails silently. */
[[nodiscard]] int basalt_lznt1_compress(
	const uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint8_t *compressed_data,
	uint64_t *compressed_data_size,
	mishap_error_t **error );
