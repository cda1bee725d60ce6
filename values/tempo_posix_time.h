/*
 * POSIX time: a signed count of seconds, microseconds or nanoseconds since
 * 1970-01-01 00:00:00, in two's complement as every POSIX system reads it
 * (0xffffffff is one second before the epoch, 0x80000000 is 1901-12-13
 * 20:45:52). Eight value types, in pairs that behave alike:
 *
 *   1, 2  seconds in 32 bits        byte stream of 4 bytes, 8 hex digits
 *   3, 4  seconds in 64 bits        8 bytes, 16 digits
 *   5, 6  microseconds in 64 bits   8 bytes, 16 digits
 *   7, 8  nanoseconds in 64 bits    8 bytes, 16 digits
 *
 * A new value has value type 0, and every getter and text operation fails on
 * it until a setter has run. A count whose year falls outside 0 to 65535
 * does not convert ("%s: unsupported timestamp.") and prints as its stored
 * value, "(0x5f5e1000)"; so does a year above 9999 when the date is asked
 * for.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "values/tempo_date_time_values.h"

typedef struct tempo_posix_time tempo_posix_time_t;

struct tempo_posix_time
{
	uint64_t timestamp; /* the stored value; a 32-bit value zero-extended */
	uint8_t value_type; /* 1 to 8 once set, 0 in a new value */
};

[[nodiscard]] int tempo_posix_time_initialize(
	tempo_posix_time_t **posix_time,
	mishap_error_t **error );

[[nodiscard]] int tempo_posix_time_free(
	tempo_posix_time_t **posix_time,
	mishap_error_t **error );

[[nodiscard]] int tempo_posix_time_copy_from_byte_stream(
	tempo_posix_time_t *posix_time,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int byte_order,
	uint8_t value_type,
	mishap_error_t **error );

/* Value types 1 and 2 only. */
[[nodiscard]] int tempo_posix_time_copy_from_32bit(
	tempo_posix_time_t *posix_time,
	uint32_t value_32bit,
	uint8_t value_type,
	mishap_error_t **error );

[[nodiscard]] int tempo_posix_time_copy_to_32bit(
	const tempo_posix_time_t *posix_time,
	uint32_t *value_32bit,
	uint8_t *value_type,
	mishap_error_t **error );

/* Value types 3 to 8 only. */
[[nodiscard]] int tempo_posix_time_copy_from_64bit(
	tempo_posix_time_t *posix_time,
	uint64_t value_64bit,
	uint8_t value_type,
	mishap_error_t **error );

[[nodiscard]] int tempo_posix_time_copy_to_64bit(
	const tempo_posix_time_t *posix_time,
	uint64_t *value_64bit,
	uint8_t *value_type,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_posix_time_copy_to_date_time_values(
	const tempo_posix_time_t *posix_time,
	tempo_date_time_values_t *date_time_values,
	mishap_error_t **error );

/* The text operations: the date and time under the format flags, or the
 * hexadecimal form (13 units for the 32-bit value types, 21 for the others) when they cannot be printed. */
[[nodiscard]] int tempo_posix_time_get_string_size(
	const tempo_posix_time_t *posix_time,
	size_t *string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_posix_time_copy_to_utf8_string_with_index(
	const tempo_posix_time_t *posix_time,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_posix_time_copy_to_utf16_string_with_index(
	const tempo_posix_time_t *posix_time,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_posix_time_copy_to_utf32_string_with_index(
	const tempo_posix_time_t *posix_time,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_posix_time_copy_to_utf8_string(
	const tempo_posix_time_t *posix_time,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_posix_time_copy_to_utf16_string(
	const tempo_posix_time_t *posix_time,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_posix_time_copy_to_utf32_string(
	const tempo_posix_time_t *posix_time,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_posix_time_copy_to_utf8_string_in_hexadecimal(
	const tempo_posix_time_t *posix_time,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_posix_time_copy_to_utf16_string_in_hexadecimal(
	const tempo_posix_time_t *posix_time,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	mishap_error_t **error );

[[nodiscard]] int tempo_internal_posix_time_copy_to_utf32_string_in_hexadecimal(
	const tempo_posix_time_t *posix_time,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	mishap_error_t **error );
