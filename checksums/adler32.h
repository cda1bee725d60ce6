/*
 * Adler-32 by ten methods that differ only in how the two sums are unrolled
 * and when they are reduced. Every method gives zlib's adler32 for every
 * input and every initial value whose halves are below 65521.
 *
 * Each takes (address of the checksum, buffer, size, initial value, address
 * of an error handle or null) and returns 1, or -1 with the checksum untouched.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

using adler32_calculate_function = int ( * )(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

/* One byte at a time, reduced every 5552 bytes and after the last. */
[[nodiscard]] int adler32_calculate_checksum_basic1(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

/* One byte at a time, reduced every 5552 bytes and once more at the end. */
[[nodiscard]] int adler32_calculate_checksum_basic2(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

/* Four-byte groups by formula, then single bytes. */
[[nodiscard]] int adler32_calculate_checksum_unfolded4_1(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

/* Four-byte groups walked with a pointer, then single bytes. */
[[nodiscard]] int adler32_calculate_checksum_unfolded4_2(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

/* Blocks of 5552 bytes in sixteen-byte groups by formula. */
[[nodiscard]] int adler32_calculate_checksum_unfolded16_1(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

/* Blocks of 5552 bytes in sixteen single steps written out. */
[[nodiscard]] int adler32_calculate_checksum_unfolded16_2(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

/* Blocks of 5552 single steps in one loop. */
[[nodiscard]] int adler32_calculate_checksum_unfolded16_3(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

/* Blocks of sixteen steps written out, reduced by folding (the default). */
[[nodiscard]] int adler32_calculate_checksum_unfolded16_4(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

/* Blocks in eight-byte groups aligned to the buffer address, folded. */
[[nodiscard]] int adler32_calculate_checksum_cpu_aligned(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

/* Vector weighted sums (AVX2 or SSE2, chosen at run time). */
[[nodiscard]] int adler32_calculate_checksum_simd(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

/* zlib's adler32 behind the same signature, with the same argument tests;
 * sizes of 4 GiB and more go whole through adler32_z, whose length is a
 * size_t, never cut to 32 bits. */
[[nodiscard]] int adler32_calculate_checksum_zlib(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );
