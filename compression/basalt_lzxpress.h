/*
 * LZXPRESS: the plain LZ77 format (DIRECT2 match lengths) and LZ77+Huffman,
 * both decoded into a caller's buffer that is also the window.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "compression/bit_stream.h"
#include "core/mishap_error.h"

/* Plain LZ77. On entry *uncompressed_data_size is the capacity, on success
 * the bytes made. */
[[nodiscard]] int basalt_lzxpress_decompress(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error );

/* LZ77+Huffman, chunk after chunk. */
[[nodiscard]] int basalt_lzxpress_huffman_decompress(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error );

/* One chunk of up to 65536 output bytes from the bit stream's byte offset. */
[[nodiscard]] int basalt_lzxpress_huffman_decompress_chunk(
	basalt_bit_stream_t *bit_stream,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error );

/* Compression is not provided: checks its arguments and fails silently. */
[[nodiscard]] int basalt_lzxpress_compress(
	const uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint8_t *compressed_data,
	uint64_t *compressed_data_size,
	mishap_error_t **error );
