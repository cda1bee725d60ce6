/*
 * Floating-point values: one IEEE 754 single- or double-precision number
 * kept as its bit pattern, read from 4 or 8 bytes, converted to and from
 * 64-bit integers and doubles, and written as text in a fixed decimal
 * exponent form ("1.000000e+000", "-2.500000e+000", "Inf", "Ind", "NaN") or
 * as the pattern in hexadecimal ("0x3f800000"). The decimal digits come from
 * this library's own digit-by-digit algorithm; they are printf's "%.6e"
 * digits except at an exact tie of the seventh digit, which printf rounds to
 * even and the algorithm by its scaled remainder.
 *
 * The text parser reads a plain decimal number (sign, digits, point, digits;
 * no exponent, no "Inf" or "NaN") or "0x" and at most value size / 4 digits
 * of the pattern.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

typedef struct morsel_floating_point morsel_floating_point_t;

struct morsel_floating_point
{
	uint64_t value;    /* the bit pattern; a single-precision one in the low 32 bits */
	size_t value_size; /* 32 or 64, 0 in a new instance */
};

/* Format flags: the low byte is the format type; every other bit must be 0. */
enum MORSEL_FLOATING_POINT_FORMAT_TYPES : uint32_t
{
	MORSEL_FLOATING_POINT_FORMAT_TYPE_DECIMAL     = 0x01UL,
	MORSEL_FLOATING_POINT_FORMAT_TYPE_HEXADECIMAL = 0x02UL,
};

[[nodiscard]] int morsel_floating_point_initialize(
	morsel_floating_point_t **floating_point,
	mishap_error_t **error );

[[nodiscard]] int morsel_floating_point_free(
	morsel_floating_point_t **floating_point,
	mishap_error_t **error );

[[nodiscard]] int morsel_floating_point_clone(
	morsel_floating_point_t **destination_floating_point,
	const morsel_floating_point_t *source_floating_point,
	mishap_error_t **error );

/* 4 or 8 bytes in the byte order 'b', 'l' or 'n'. */
[[nodiscard]] int morsel_floating_point_copy_from_byte_stream(
	morsel_floating_point_t *floating_point,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int encoding,
	mishap_error_t **error );

/* The unsigned integer as the nearest double; the size must be 32 or 64. */
[[nodiscard]] int morsel_floating_point_copy_from_integer(
	morsel_floating_point_t *floating_point,
	uint64_t integer_value,
	size_t integer_value_size,
	mishap_error_t **error );

/* Truncated toward zero; negative numbers and NaN give 0, numbers from 2^64
 * on give 2^64 - 1; the size given back is 64. */
[[nodiscard]] int morsel_floating_point_copy_to_integer(
	const morsel_floating_point_t *floating_point,
	uint64_t *integer_value,
	size_t *integer_value_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_floating_point_copy_from_floating_point(
	morsel_floating_point_t *floating_point,
	double floating_point_value,
	size_t floating_point_value_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_floating_point_copy_to_floating_point(
	const morsel_floating_point_t *floating_point,
	double *floating_point_value,
	size_t *floating_point_value_size,
	mishap_error_t **error );

/* The instance's text operations; one size serves every width. */
[[nodiscard]] int morsel_floating_point_get_string_size(
	const morsel_floating_point_t *floating_point,
	size_t *string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_floating_point_copy_from_utf8_string_with_index(
	morsel_floating_point_t *floating_point,
	const uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_floating_point_copy_to_utf8_string_with_index(
	const morsel_floating_point_t *floating_point,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_floating_point_copy_from_utf16_string_with_index(
	morsel_floating_point_t *floating_point,
	const uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_floating_point_copy_to_utf16_string_with_index(
	const morsel_floating_point_t *floating_point,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_floating_point_copy_from_utf32_string_with_index(
	morsel_floating_point_t *floating_point,
	const uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_floating_point_copy_to_utf32_string_with_index(
	const morsel_floating_point_t *floating_point,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

/* The text functions on a bare pattern of value size 32 or 64. */
[[nodiscard]] int morsel_string_size_from_floating_point(
	size_t *string_size,
	uint64_t value,
	size_t value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf8_string_copy_from_floating_point(
	uint8_t *utf8_string,
	size_t utf8_string_size,
	uint64_t value,
	size_t value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf8_string_with_index_copy_from_floating_point(
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint64_t value,
	size_t value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf8_string_with_index_copy_to_floating_point(
	const uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint64_t *value,
	size_t value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf16_string_copy_from_floating_point(
	uint16_t *utf16_string,
	size_t utf16_string_size,
	uint64_t value,
	size_t value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf16_string_with_index_copy_from_floating_point(
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint64_t value,
	size_t value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf16_string_with_index_copy_to_floating_point(
	const uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint64_t *value,
	size_t value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf32_string_copy_from_floating_point(
	uint32_t *utf32_string,
	size_t utf32_string_size,
	uint64_t value,
	size_t value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf32_string_with_index_copy_from_floating_point(
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint64_t value,
	size_t value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf32_string_with_index_copy_to_floating_point(
	const uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint64_t *value,
	size_t value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );
