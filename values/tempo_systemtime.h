/*
 * SYSTEMTIME, the Windows broken-down date and time: eight 16-bit fields from
 * the year down to the milliseconds, in that order in a 16-byte stream of
 * the byte order given. The conversion checks every field (the day of the
 * week 0 to 6, whatever the date's real weekday); a value that fails prints
 * as its eight fields, "(0x07e5 0x0001 0x0002 0x0005 0x000d 0x002d 0x0007
 * 0x007b)".
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "values/tempo_date_time_values.h"

typedef struct tempo_systemtime tempo_systemtime_t;

struct tempo_systemtime
{
	uint16_t year;          /* Gregorian year, 0 to 9999 */
	uint16_t month;         /* 1 to 12 */
	uint16_t day_of_week;   /* 0 (Sunday) to 6; tested, not printed */
	uint16_t day_of_month;  /* up to the days of the month */
	uint16_t hours;         /* 0 to 23 */
	uint16_t minutes;       /* 0 to 59 */
	uint16_t seconds;       /* 0 to 59 */
	uint16_t milli_seconds; /* 0 to 999 */
};

[[nodiscard]] int tempo_systemtime_initialize(
	tempo_systemtime_t **systemtime,
	mishap_error_t **error );

[[nodiscard]] int tempo_systemtime_free(
	tempo_systemtime_t **systemtime,
	mishap_error_t **error );

[[nodiscard]] int tempo_systemtime_copy_from_byte_stream(
	tempo_systemtime_t *systemtime,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int byte_order,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_systemtime_copy_to_date_time_values(
	const tempo_systemtime_t *systemtime,
	tempo_date_time_values_t *date_time_values,
	mishap_error_t **error );

/* The text operations: the date and time under the format flags, or the
 * hexadecimal form (58 units) when they cannot be printed. */
[[nodiscard]] int tempo_systemtime_get_string_size(
	const tempo_systemtime_t *systemtime,
	size_t *string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_systemtime_copy_to_utf8_string_with_index(
	const tempo_systemtime_t *systemtime,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_systemtime_copy_to_utf16_string_with_index(
	const tempo_systemtime_t *systemtime,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_systemtime_copy_to_utf32_string_with_index(
	const tempo_systemtime_t *systemtime,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_systemtime_copy_to_utf8_string(
	const tempo_systemtime_t *systemtime,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_systemtime_copy_to_utf16_string(
	const tempo_systemtime_t *systemtime,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_systemtime_copy_to_utf32_string(
	const tempo_systemtime_t *systemtime,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_systemtime_copy_to_utf8_string_in_hexadecimal(
	const tempo_systemtime_t *systemtime,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_systemtime_copy_to_utf16_string_in_hexadecimal(
	const tempo_systemtime_t *systemtime,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_systemtime_copy_to_utf32_string_in_hexadecimal(
	const tempo_systemtime_t *systemtime,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	mishap_error_t **error );
