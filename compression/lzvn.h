/*
 * LZVN decompression: the byte-oriented LZ77 format of Apple's compression
 * library, found on its own and as the "bvxn" blocks of LZFSE streams.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

/* Decompresses one LZVN stream. On entry *uncompressed_data_size holds the
 * capacity of uncompressed_data, on success the number of bytes produced.
 * Decoding stops at the end-of-stream opcode, at the end of the input or when
 * the output is full. Returns 1 on success or -1 on error. */
[[nodiscard]] int lzvn_decompress(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	uint8_t *uncompressed_data,
	size_t *uncompressed_data_size,
	mishap_error_t **error );
