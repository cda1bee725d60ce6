/*
 * ADC decompression: the byte-oriented LZ77 format of Apple disk images.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

/* Decompresses ADC data. On entry *uncompressed_data_size holds the capacity
 * of uncompressed_data, on success the number of bytes produced; decoding
 * stops at the end of the input or when the output is full. Returns 1 on
 * success or -1 on error. */
[[nodiscard]] int adc_decompress(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	uint8_t *uncompressed_data,
	size_t *uncompressed_data_size,
	mishap_error_t **error );
