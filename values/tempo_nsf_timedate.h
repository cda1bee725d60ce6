/*
 * The NSF timedate: two 32-bit words, the time of day in hundredths of a
 * second (lower) and a Julian day number in the low 24 bits of the date word
 * (upper; day 2451545 is 2000-01-01). The top byte of the date word plays no
 * part in the date but shows in the hexadecimal form. The byte stream holds
 * the two words as one 64-bit integer, upper in the high half, in the byte
 * order given. A day before year 0 or after 9999-12-31, or a time of day of
 * 24 hours or more, prints as the two words, "(0x00258654 0x004b8ab8)".
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "values/tempo_date_time_values.h"

typedef struct tempo_nsf_timedate tempo_nsf_timedate_t;

struct tempo_nsf_timedate
{
	uint32_t lower; /* time of day in hundredths of a second */
	uint32_t upper; /* date word: Julian day number in bits 23-0 */
};

[[nodiscard]] int tempo_nsf_timedate_initialize(
	tempo_nsf_timedate_t **nsf_timedate,
	mishap_error_t **error );

[[nodiscard]] int tempo_nsf_timedate_free(
	tempo_nsf_timedate_t **nsf_timedate,
	mishap_error_t **error );

[[nodiscard]] int tempo_nsf_timedate_copy_from_byte_stream(
	tempo_nsf_timedate_t *nsf_timedate,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int byte_order,
	mishap_error_t **error );

[[nodiscard]] int tempo_nsf_timedate_copy_from_64bit(
	tempo_nsf_timedate_t *nsf_timedate,
	uint64_t value_64bit,
	mishap_error_t **error );

[[nodiscard]] int tempo_nsf_timedate_copy_to_64bit(
	const tempo_nsf_timedate_t *nsf_timedate,
	uint64_t *value_64bit,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_nsf_timedate_copy_to_date_time_values(
	const tempo_nsf_timedate_t *nsf_timedate,
	tempo_date_time_values_t *date_time_values,
	mishap_error_t **error );

/* The text operations: the date and time under the format flags, or the
 * hexadecimal form (24 units) when they cannot be printed. */
[[nodiscard]] int tempo_nsf_timedate_get_string_size(
	const tempo_nsf_timedate_t *nsf_timedate,
	size_t *string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_nsf_timedate_copy_to_utf8_string_with_index(
	const tempo_nsf_timedate_t *nsf_timedate,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_nsf_timedate_copy_to_utf16_string_with_index(
	const tempo_nsf_timedate_t *nsf_timedate,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_nsf_timedate_copy_to_utf32_string_with_index(
	const tempo_nsf_timedate_t *nsf_timedate,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_nsf_timedate_copy_to_utf8_string(
	const tempo_nsf_timedate_t *nsf_timedate,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_nsf_timedate_copy_to_utf16_string(
	const tempo_nsf_timedate_t *nsf_timedate,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_nsf_timedate_copy_to_utf32_string(
	const tempo_nsf_timedate_t *nsf_timedate,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_nsf_timedate_copy_to_utf8_string_in_hexadecimal(
	const tempo_nsf_timedate_t *nsf_timedate,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_nsf_timedate_copy_to_utf16_string_in_hexadecimal(
	const tempo_nsf_timedate_t *nsf_timedate,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_nsf_timedate_copy_to_utf32_string_in_hexadecimal(
	const tempo_nsf_timedate_t *nsf_timedate,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	mishap_error_t **error );
