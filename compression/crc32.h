/*
 * CRC-32 with the polynomial 0x04C11DB7, table-driven and bit by bit, in its
 * usual form (register inverted before and after the data) and in the weak
 * form without the inversions that compressed RTF stores.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

/* Process-wide: zero until the first calculation fills them. */
extern uint32_t crc32_table[ 256 ];
extern int crc32_table_computed;

/* Fills the table for a bit-reversed polynomial (0xEDB88320 for CRC-32). */
void crc32_initialize_table(
	uint32_t polynomial );

/* Calculates the CRC-32 of size bytes; weak_crc other than 0 leaves out the
 * inversions. Returns 1 on success or -1 on error. */
[[nodiscard]] int crc32_calculate(
	uint32_t *crc32,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	uint8_t weak_crc,
	mishap_error_t **error );

/* The same CRC computed bit by bit without the table. The initial value is
 * used without reversing its bits, so results agree with crc32_calculate for
 * the initial values 0 and 0xFFFFFFFF. Returns 1 on success or -1 on error. */
[[nodiscard]] int crc32_calculate_modulo2(
	uint32_t *crc32,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	uint8_t weak_crc,
	mishap_error_t **error );

/* Returns 1 when the two CRCs differ in exactly one bit, whose index is then
 * stored, 0 when not (the index is then 32), or -1 on error. */
[[nodiscard]] int crc32_validate(
	uint32_t crc32_1,
	uint32_t crc32_2,
	uint8_t *bit_index,
	mishap_error_t **error );

/* Checks its arguments and locates nothing. Returns 0, or -1 on error. */
[[nodiscard]] int crc32_locate_error_offset(
	uint32_t crc32_1,
	uint32_t crc32_2,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );
