/*
 * Deflate (RFC 1951) and zlib (RFC 1950) decompression of data in memory into
 * a caller's buffer, which is also the window: a back-reference may reach any
 * byte produced so far. A preset dictionary is skipped, not supported.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "compression/bit_stream.h"
#include "compression/huffman_tree.h"
#include "core/mishap_error.h"

enum DEFLATE_BLOCK_TYPES : uint8_t
{
	DEFLATE_BLOCK_TYPE_UNCOMPRESSED  = 0x00,
	DEFLATE_BLOCK_TYPE_HUFFMAN_FIXED = 0x01,
	DEFLATE_BLOCK_TYPE_HUFFMAN_DYNAMIC = 0x02,
	DEFLATE_BLOCK_TYPE_RESERVED      = 0x03,
};

/* zlib data: header, deflate blocks, and the Adler-32 trailer when present.
 * On entry *uncompressed_data_size is the capacity, on success the bytes made. */
[[nodiscard]] int deflate_decompress_zlib(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error );

/* Raw deflate blocks from offset 0. */
[[nodiscard]] int deflate_decompress(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error );

[[nodiscard]] int deflate_read_data_header(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint64_t *compressed_data_offset,
	mishap_error_t **error );

[[nodiscard]] int deflate_read_block_header(
	bit_stream_t *bit_stream,
	uint8_t *block_type,
	uint8_t *last_block_flag,
	mishap_error_t **error );

[[nodiscard]] int deflate_read_block(
	bit_stream_t *bit_stream,
	uint8_t block_type,
	huffman_tree_t *fixed_huffman_literals_tree,
	huffman_tree_t *fixed_huffman_distances_tree,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error );

[[nodiscard]] int deflate_build_dynamic_huffman_trees(
	bit_stream_t *bit_stream,
	huffman_tree_t *literals_tree,
	huffman_tree_t *distances_tree,
	mishap_error_t **error );

[[nodiscard]] int deflate_build_fixed_huffman_trees(
	huffman_tree_t *literals_tree,
	huffman_tree_t *distances_tree,
	mishap_error_t **error );

/* Decodes symbols up to the end-of-block symbol; the offset is written back
 * only when that symbol is reached. */
[[nodiscard]] int deflate_decode_huffman(
	bit_stream_t *bit_stream,
	huffman_tree_t *literals_tree,
	huffman_tree_t *distances_tree,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error );

[[nodiscard]] int deflate_calculate_adler32(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	uint64_t size,
	uint32_t initial_value,
	mishap_error_t **error );

/* Compression is not provided: checks its arguments and fails. */
[[nodiscard]] int deflate_compress(
	const uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	int32_t compression_level,
	uint8_t *compressed_data,
	uint64_t *compressed_data_size,
	mishap_error_t **error );
