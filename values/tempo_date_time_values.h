/*
 * The broken-down date and time into which every date-time format converts,
 * and the one formatter that writes it as text: a CTIME-like style
 * ("Jan 05, 2021 13:45:07 UTC") or ISO 8601 ("2021-01-05T13:45:07Z"), with
 * the parts chosen by the format flags word. A record carries no invariant:
 * the formatter validates the fields the flags ask for and returns 0 for a
 * record it cannot print, so that the formats fall back to their raw fields.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

typedef struct tempo_date_time_values tempo_date_time_values_t;

struct tempo_date_time_values
{
	uint16_t year;          /* Gregorian year, valid 0 to 9999 */
	uint8_t month;          /* 1 to 12 */
	uint8_t day;            /* 1 to the days of the month */
	uint8_t hours;          /* 0 to 23 */
	uint8_t minutes;        /* 0 to 59 */
	uint8_t seconds;        /* 0 to 59, no leap second */
	uint16_t milli_seconds; /* 0 to 999 within the second */
	uint16_t micro_seconds; /* 0 to 999 within the millisecond */
	uint16_t nano_seconds;  /* 0 to 999 within the microsecond */
};

/* Date-time format flags: the low byte is the style, the other bits select
 * the parts written. */
enum TEMPO_STRING_FORMAT_FLAGS : uint32_t
{
	TEMPO_FORMAT_CTIME         = 0x00000001UL,
	TEMPO_FORMAT_ISO8601       = 0x00000002UL,

	TEMPO_FORMAT_DATE          = 0x00000100UL,
	TEMPO_FORMAT_TIME          = 0x00000200UL,

	TEMPO_FORMAT_MILLISECONDS  = 0x00010000UL,
	TEMPO_FORMAT_MICROSECONDS  = 0x00020000UL,
	TEMPO_FORMAT_NANOSECONDS   = 0x00040000UL,

	TEMPO_FORMAT_UTC_INDICATOR = 0x80000000UL,
};

/* Every bit the flags check knows, 0x400 among them (accepted, no effect). */
inline constexpr uint32_t TEMPO_FORMAT_KNOWN_FLAGS = 0x800707ffUL;

[[nodiscard]] int tempo_date_time_values_initialize(
	tempo_date_time_values_t **date_time_values,
	mishap_error_t **error );

[[nodiscard]] int tempo_date_time_values_free(
	tempo_date_time_values_t **date_time_values,
	mishap_error_t **error );

/* 1 with the size in units (NUL included), 0 when the record is not valid
 * under the flags (the size untouched), -1 on failure. */
[[nodiscard]] int tempo_date_time_values_get_string_size(
	const tempo_date_time_values_t *date_time_values,
	size_t *string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

/* 1 with the text and its NUL written from the index and the index past the
 * NUL, 0 when the record is not valid under the flags (nothing written), -1
 * on failure (units written before a failed room check stay written). */
[[nodiscard]] int tempo_date_time_values_copy_to_utf8_string_with_index(
	const tempo_date_time_values_t *date_time_values,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_date_time_values_copy_to_utf16_string_with_index(
	const tempo_date_time_values_t *date_time_values,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_date_time_values_copy_to_utf32_string_with_index(
	const tempo_date_time_values_t *date_time_values,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );
