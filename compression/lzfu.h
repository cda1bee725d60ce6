/*
 * LZFu decompression: compressed RTF as stored in e-mail messages
 * (PidTagRtfCompressed), a 16-byte header followed by LZ77 data that refers
 * into a 4096-byte dictionary preset with an RTF preamble.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

/* Decompresses compressed RTF. On entry *uncompressed_data_size holds the
 * capacity of uncompressed_data, on success the number of bytes produced,
 * which stops at the end-of-data reference. On failure it tells the size that
 * was needed (the header's size when the buffer is too small from the start,
 * the size at the item that did not fit) or 0 for a truncated reference.
 * Returns 1 on success or -1 on error. */
[[nodiscard]] int lzfu_decompress(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	uint8_t *uncompressed_data,
	size_t *uncompressed_data_size,
	mishap_error_t **error );

/* Stores the uncompressed size from the header, after walking the data the
 * way lzfu_decompress does. Returns 1 on success or -1 on error. */
[[nodiscard]] int lzfu_get_uncompressed_data_size(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	size_t *uncompressed_data_size,
	mishap_error_t **error );

/* Not implemented: checks its arguments and fails. Returns -1. */
[[nodiscard]] int lzfu_compress(
	const uint8_t *uncompressed_data,
	size_t uncompressed_data_size,
	uint8_t *compressed_data,
	size_t *compressed_data_size,
	mishap_error_t **error );
