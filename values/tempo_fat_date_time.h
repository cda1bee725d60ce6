/*
 * The MS-DOS FAT date and time: two 16-bit words of bit fields, a resolution
 * of two seconds and the years 1980 to 2107.
 *
 *   date  bits 15-9 years since 1980, 8-5 month, 4-0 day
 *   time  bits 15-11 hours, 10-5 minutes, 4-0 seconds divided by 2
 *
 * The byte stream holds the date word in bytes 0-1 and the time word in bytes
 * 2-3, each in the byte order given; the 32-bit form holds the date in its
 * low half. Fields out of range (month 0, 31 hours, 62 seconds) never fail:
 * such a value prints as its two words, "(0x5225 0x6d43)".
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "values/tempo_date_time_values.h"

typedef struct tempo_fat_date_time tempo_fat_date_time_t;

struct tempo_fat_date_time
{
	uint16_t date; /* FAT date word */
	uint16_t time; /* FAT time word */
};

[[nodiscard]] int tempo_fat_date_time_initialize(
	tempo_fat_date_time_t **fat_date_time,
	mishap_error_t **error );

[[nodiscard]] int tempo_fat_date_time_free(
	tempo_fat_date_time_t **fat_date_time,
	mishap_error_t **error );

[[nodiscard]] int tempo_fat_date_time_copy_from_byte_stream(
	tempo_fat_date_time_t *fat_date_time,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int byte_order,
	mishap_error_t **error );

[[nodiscard]] int tempo_fat_date_time_copy_from_32bit(
	tempo_fat_date_time_t *fat_date_time,
	uint32_t value_32bit,
	mishap_error_t **error );

[[nodiscard]] int tempo_fat_date_time_copy_to_32bit(
	const tempo_fat_date_time_t *fat_date_time,
	uint32_t *value_32bit,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_fat_date_time_copy_to_date_time_values(
	const tempo_fat_date_time_t *fat_date_time,
	tempo_date_time_values_t *date_time_values,
	mishap_error_t **error );

/* The text operations: the date and time under the format flags, or the
 * hexadecimal form (16 units) when they cannot be printed. */
[[nodiscard]] int tempo_fat_date_time_get_string_size(
	const tempo_fat_date_time_t *fat_date_time,
	size_t *string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_fat_date_time_copy_to_utf8_string_with_index(
	const tempo_fat_date_time_t *fat_date_time,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_fat_date_time_copy_to_utf16_string_with_index(
	const tempo_fat_date_time_t *fat_date_time,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_fat_date_time_copy_to_utf32_string_with_index(
	const tempo_fat_date_time_t *fat_date_time,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_fat_date_time_copy_to_utf8_string(
	const tempo_fat_date_time_t *fat_date_time,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_fat_date_time_copy_to_utf16_string(
	const tempo_fat_date_time_t *fat_date_time,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_fat_date_time_copy_to_utf32_string(
	const tempo_fat_date_time_t *fat_date_time,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_fat_date_time_copy_to_utf8_string_in_hexadecimal(
	const tempo_fat_date_time_t *fat_date_time,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_fat_date_time_copy_to_utf16_string_in_hexadecimal(
	const tempo_fat_date_time_t *fat_date_time,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_fat_date_time_copy_to_utf32_string_in_hexadecimal(
	const tempo_fat_date_time_t *fat_date_time,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	mishap_error_t **error );
