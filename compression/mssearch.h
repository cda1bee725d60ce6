/*
 * Windows Search property value decoding: the descrambling of encoded values,
 * the run-length compressed UTF-16 text and the byte-index (Huffman and
 * LZ77) compression that the stored values may use.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

/* Descrambles encoded_data_size bytes into decoded_data, which must hold at
 * least as many. Descrambling twice gives back the input. Returns 1 on
 * success or -1 on error. */
[[nodiscard]] int mssearch_decode(
	uint8_t *decoded_data,
	size_t decoded_data_size,
	const uint8_t *encoded_data,
	size_t encoded_data_size,
	mishap_error_t **error );

/* Sets the size in bytes of the UTF-16 little-endian stream that run-length
 * compressed text expands to. Returns 1 on success or -1 on error. */
[[nodiscard]] int mssearch_get_run_length_uncompressed_utf16_string_size(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	size_t *uncompressed_data_size,
	mishap_error_t **error );

/* Expands run-length compressed text into a UTF-16 little-endian stream.
 * Returns 1 on success or -1 on error. */
[[nodiscard]] int mssearch_decompress_run_length_compressed_utf16_string(
	uint8_t *utf16_stream,
	size_t utf16_stream_size,
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	mishap_error_t **error );

/* Sets the uncompressed size stored in the first two bytes of byte-index
 * compressed data. Returns 1 on success or -1 on error. */
[[nodiscard]] int mssearch_get_byte_index_uncompressed_size(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	size_t *uncompressed_data_size,
	mishap_error_t **error );

/* Decompresses byte-index compressed data into uncompressed_data, which must
 * hold at least the stored uncompressed size. Bytes that the data does not
 * produce keep what the buffer held. Returns 1 on success or -1 on error. */
[[nodiscard]] int mssearch_decompress_byte_indexed_compressed_data(
	uint8_t *uncompressed_data,
	size_t uncompressed_data_size,
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	mishap_error_t **error );
