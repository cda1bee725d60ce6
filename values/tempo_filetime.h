/*
 * FILETIME, the Windows time stamp: an unsigned 64-bit count of 100
 * nanosecond intervals since 1601-01-01 00:00:00, kept as two 32-bit halves.
 * The byte stream holds the count as one 64-bit integer in the byte order
 * given. Counts from 10000-01-01 on (0x24c85a5ed1c04000) do not convert and
 * print as the two halves, "(0x01d6e368 0xfa680a07)".
 *
 * The two morsel_filetime functions are the typed value's integer slots.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "values/tempo_date_time_values.h"

typedef struct tempo_filetime tempo_filetime_t;

struct tempo_filetime
{
	uint32_t lower; /* low 32 bits of the count */
	uint32_t upper; /* high 32 bits of the count */
};

[[nodiscard]] int tempo_filetime_initialize(
	tempo_filetime_t **filetime,
	mishap_error_t **error );

[[nodiscard]] int tempo_filetime_free(
	tempo_filetime_t **filetime,
	mishap_error_t **error );

/* Adds the additional count, modulo 2^64. */
[[nodiscard]] int tempo_filetime_add(
	tempo_filetime_t *filetime,
	const tempo_filetime_t *additional_filetime,
	mishap_error_t **error );

[[nodiscard]] int tempo_filetime_copy_from_byte_stream(
	tempo_filetime_t *filetime,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int byte_order,
	mishap_error_t **error );

[[nodiscard]] int tempo_filetime_copy_from_64bit(
	tempo_filetime_t *filetime,
	uint64_t value_64bit,
	mishap_error_t **error );

[[nodiscard]] int tempo_filetime_copy_to_64bit(
	const tempo_filetime_t *filetime,
	uint64_t *value_64bit,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_filetime_copy_to_date_time_values(
	const tempo_filetime_t *filetime,
	tempo_date_time_values_t *date_time_values,
	mishap_error_t **error );

/* The typed value's integer slots: only 64-bit integers. */
[[nodiscard]] int morsel_filetime_copy_from_integer(
	tempo_filetime_t *filetime,
	uint64_t integer_value,
	size_t integer_value_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_filetime_copy_to_integer(
	const tempo_filetime_t *filetime,
	uint64_t *integer_value,
	size_t *integer_value_size,
	mishap_error_t **error );

/* The text operations: the date and time under the format flags, or the
 * hexadecimal form (24 units) when they cannot be printed. */
[[nodiscard]] int tempo_filetime_get_string_size(
	const tempo_filetime_t *filetime,
	size_t *string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_filetime_copy_to_utf8_string_with_index(
	const tempo_filetime_t *filetime,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_filetime_copy_to_utf16_string_with_index(
	const tempo_filetime_t *filetime,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_filetime_copy_to_utf32_string_with_index(
	const tempo_filetime_t *filetime,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_filetime_copy_to_utf8_string(
	const tempo_filetime_t *filetime,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_filetime_copy_to_utf16_string(
	const tempo_filetime_t *filetime,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_filetime_copy_to_utf32_string(
	const tempo_filetime_t *filetime,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_filetime_copy_to_utf8_string_in_hexadecimal(
	const tempo_filetime_t *filetime,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_filetime_copy_to_utf16_string_in_hexadecimal(
	const tempo_filetime_t *filetime,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_filetime_copy_to_utf32_string_in_hexadecimal(
	const tempo_filetime_t *filetime,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	mishap_error_t **error );
