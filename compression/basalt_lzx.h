/*
 * LZX decompression, the flavour of WIM resources and similar containers: a
 * 32 KiB window (30 position slots), no stream header, block sizes of one
 * flag bit or 16 bits, and the E8 call translation with a translation size of
 * 12000000 applied once to the whole output.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "compression/bit_stream.h"
#include "compression/huffman_tree.h"
#include "core/mishap_error.h"

enum BASALT_LZX_BLOCK_TYPES : uint8_t
{
	BASALT_LZX_BLOCK_TYPE_VERBATIM       = 1,
	BASALT_LZX_BLOCK_TYPE_ALIGNED        = 2,
	BASALT_LZX_BLOCK_TYPE_UNCOMPRESSED   = 3,
};

/* On entry *uncompressed_data_size is the capacity, on success the bytes made. */
[[nodiscard]] int basalt_lzx_decompress(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error );

/* One pre-code run: number_of_code_sizes sizes, coded as differences from the
 * sizes the array holds. */
[[nodiscard]] int basalt_lzx_read_huffman_code_sizes(
	basalt_bit_stream_t *bit_stream,
	uint8_t *code_sizes_array,
	int32_t number_of_code_sizes,
	mishap_error_t **error );

[[nodiscard]] int basalt_lzx_build_main_huffman_tree(
	basalt_bit_stream_t *bit_stream,
	uint8_t *code_sizes_array,
	basalt_huffman_tree_t *huffman_tree,
	mishap_error_t **error );

[[nodiscard]] int basalt_lzx_build_lengths_huffman_tree(
	basalt_bit_stream_t *bit_stream,
	uint8_t *code_sizes_array,
	basalt_huffman_tree_t *huffman_tree,
	mishap_error_t **error );

[[nodiscard]] int basalt_lzx_build_aligned_offsets_huffman_tree(
	basalt_bit_stream_t *bit_stream,
	uint8_t *code_sizes_array,
	basalt_huffman_tree_t *huffman_tree,
	mishap_error_t **error );

/* Decodes one verbatim or aligned offset block (aligned tree null for a
 * verbatim block) of block_size bytes from *uncompressed_data_offset. */
[[nodiscard]] int basalt_lzx_decode_huffman(
	basalt_bit_stream_t *bit_stream,
	uint32_t block_size,
	basalt_huffman_tree_t *main_tree,
	basalt_huffman_tree_t *lengths_tree,
	basalt_huffman_tree_t *aligned_offsets_tree,
	uint32_t *recent_compression_offsets,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error );

/* Undoes the E8 call translation in place. */
[[nodiscard]] int basalt_lzx_decompress_adjust_call_instructions(
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	mishap_error_t **error );
