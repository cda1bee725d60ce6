/*
 * The floating time: an IEEE 754 double counting days since 1899-12-30
 * 00:00:00, its fraction the time of day (2.0 is 1900-01-01, 44201.5 is
 * 2021-01-05 12:00:00). The value is kept as its bit pattern; the byte
 * stream holds that pattern as one 64-bit integer in the byte order given.
 * NaN, negative values and those of 3650000 days or more, either way, do not
 * convert and print as the pattern, "(0x40e5953000000000)".
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "values/tempo_date_time_values.h"

typedef struct tempo_floatingtime tempo_floatingtime_t;

struct tempo_floatingtime
{
	uint64_t timestamp; /* bit pattern of the number of days */
};

[[nodiscard]] int tempo_floatingtime_initialize(
	tempo_floatingtime_t **floatingtime,
	mishap_error_t **error );

[[nodiscard]] int tempo_floatingtime_free(
	tempo_floatingtime_t **floatingtime,
	mishap_error_t **error );

[[nodiscard]] int tempo_floatingtime_copy_from_byte_stream(
	tempo_floatingtime_t *floatingtime,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int byte_order,
	mishap_error_t **error );

[[nodiscard]] int tempo_floatingtime_copy_from_64bit(
	tempo_floatingtime_t *floatingtime,
	uint64_t value_64bit,
	mishap_error_t **error );

[[nodiscard]] int tempo_floatingtime_copy_to_64bit(
	const tempo_floatingtime_t *floatingtime,
	uint64_t *value_64bit,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_floatingtime_copy_to_date_time_values(
	const tempo_floatingtime_t *floatingtime,
	tempo_date_time_values_t *date_time_values,
	mishap_error_t **error );

/* The text operations: the date and time under the format flags, or the
 * hexadecimal form (21 units) when they cannot be printed. */
[[nodiscard]] int tempo_floatingtime_get_string_size(
	const tempo_floatingtime_t *floatingtime,
	size_t *string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_floatingtime_copy_to_utf8_string_with_index(
	const tempo_floatingtime_t *floatingtime,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_floatingtime_copy_to_utf16_string_with_index(
	const tempo_floatingtime_t *floatingtime,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_floatingtime_copy_to_utf32_string_with_index(
	const tempo_floatingtime_t *floatingtime,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_floatingtime_copy_to_utf8_string(
	const tempo_floatingtime_t *floatingtime,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_floatingtime_copy_to_utf16_string(
	const tempo_floatingtime_t *floatingtime,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_floatingtime_copy_to_utf32_string(
	const tempo_floatingtime_t *floatingtime,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_floatingtime_copy_to_utf8_string_in_hexadecimal(
	const tempo_floatingtime_t *floatingtime,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_floatingtime_copy_to_utf16_string_in_hexadecimal(
	const tempo_floatingtime_t *floatingtime,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_floatingtime_copy_to_utf32_string_in_hexadecimal(
	const tempo_floatingtime_t *floatingtime,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	mishap_error_t **error );
