/*
 * CRC-64 by a least-significant-bit-first table update, without inversion
 * before or after the data: the initial value is the register's start and the
 * final register is the CRC.
 *
 * Method 1 uses the polynomial 0x259C84CBA6426349 (0x92C64265D32139A4
 * bit-reversed) from constant tables of its own; method 2 the polynomial
 * 0xAD93D23594C93659 (0x9A6C9329AC4BC9B5 bit-reversed) through the
 * process-wide table, which it (re)builds unless that table was last built
 * from its polynomial.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

/* Bit-reversed polynomials of the two methods. */
inline constexpr uint64_t CRC64_METHOD1_POLYNOMIAL = 0x92c64265d32139a4ULL;
inline constexpr uint64_t CRC64_METHOD2_POLYNOMIAL = 0x9a6c9329ac4bc9b5ULL;

/* The process-wide table: method 1's table at start, then whatever
 * crc64_initialize_table built last. */
extern std::array<uint64_t, 256> crc64_table;
extern int crc64_table_computed;          /* 1 once crc64_initialize_table ran */
extern uint64_t crc64_table_polynomial;   /* the polynomial crc64_table holds */

/* Builds crc64_table from a bit-reversed polynomial; prints it through the
 * notification stream when verbose output is on. */
void crc64_initialize_table(
	uint64_t polynomial );

/* Method 1, the table lookup method: eight table lookups per eight bytes. */
[[nodiscard]] int crc64_calculate(
	uint64_t *crc64,
	const uint8_t *buffer,
	size_t size,
	uint64_t initial_value,
	mishap_error_t **error );

/* Method 2: a byte at a time over the process-wide table of its polynomial. */
[[nodiscard]] int crc64_calculate_method2(
	uint64_t *crc64,
	const uint8_t *buffer,
	size_t size,
	uint64_t initial_value,
	mishap_error_t **error );
