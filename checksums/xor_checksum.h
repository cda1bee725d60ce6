/*
 * XOR-32 and XOR-64: the initial value XORed with every little-endian word of
 * the data, a final partial word taking its missing high bytes as 0.
 *
 * Each takes (address of the checksum, buffer, size, initial value, address
 * of an error handle or null) and returns 1, or -1 with the checksum untouched.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

/* Assembles every word from its bytes. */
[[nodiscard]] int xor32_calculate_checksum_little_endian_basic(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

/* XORs whole 64-bit words and folds them once at the end. */
[[nodiscard]] int xor32_calculate_checksum_little_endian_cpu_aligned(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

[[nodiscard]] int xor64_calculate_checksum_little_endian_basic(
	uint64_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint64_t initial_value,
	mishap_error_t **error );

[[nodiscard]] int xor64_calculate_checksum_little_endian_cpu_aligned(
	uint64_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint64_t initial_value,
	mishap_error_t **error );
