/*
 * Integer values: one integer of 8, 16, 32 or 64 bits, read from a byte
 * stream or set from a plain integer, and written as or parsed from text in
 * decimal (signed or unsigned), hexadecimal or boolean form, in UTF-8, UTF-16
 * or UTF-32. The text functions also work on a bare 64-bit value with an
 * explicit size.
 *
 * All text is ASCII, so one string size serves all three widths; it counts
 * the terminating NUL unit.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

/* Callers hold instances through this alias, by pointer; initialize, clone and free take the
   address of that pointer. */
typedef struct morsel_integer morsel_integer_t;

/* The instance text functions below take no value size. Their bare-value counterparts take one, in
   bits, as an argument. */
struct morsel_integer
{
	uint64_t value;    /* the bits; zero-extended when read from bytes, stored unchanged otherwise */
	size_t value_size; /* in bits: 0 in a new instance, else 8, 16, 32 or 64 */
};

/* Integer format flags: the format type in the low byte, flags above it. */
inline constexpr uint32_t MORSEL_INTEGER_FORMAT_TYPE_DECIMAL         = 0x00000001UL;
/* The type values 1 to 3 are counted, not separate bits, so two types must not be OR-ed: DECIMAL |
   HEXADECIMAL gives 0x03, which is the BOOLEAN value. The type is read back as flags & 0xFF. */
inline constexpr uint32_t MORSEL_INTEGER_FORMAT_TYPE_HEXADECIMAL     = 0x00000002UL;
inline constexpr uint32_t MORSEL_INTEGER_FORMAT_TYPE_BOOLEAN         = 0x00000003UL;
/* The sign flags sit in the second byte, clear of the type, so DECIMAL | SIGNED is 0x00000101 and
   its low byte still reads 0x01. */
inline constexpr uint32_t MORSEL_INTEGER_FORMAT_FLAG_SIGNED          = 0x00000100UL;
inline constexpr uint32_t MORSEL_INTEGER_FORMAT_FLAG_UNSIGNED        = 0x00000200UL;
/* Sits in the third byte, so it combines with any type and sign flag; for example, HEXADECIMAL |
   NO_BASE_INDICATOR is 0x00010002. */
inline constexpr uint32_t MORSEL_INTEGER_FORMAT_FLAG_NO_BASE_INDICATOR = 0x00010000UL;

/* Instance operations */

[[nodiscard]] int morsel_integer_initialize(
	morsel_integer_t **integer,
	mishap_error_t **error );

/* Unlike the other operations declared here, it is not [[nodiscard]], so ignoring its result draws
   no compiler warning. */
int morsel_integer_free(
	morsel_integer_t **integer,
	mishap_error_t **error );

/* The destination is passed by address to receive the new instance; the source is a plain pointer
   to an existing one. */
[[nodiscard]] int morsel_integer_clone(
	morsel_integer_t **destination_integer,
	morsel_integer_t *source_integer,
	mishap_error_t **error );

/* byte_stream_size counts bytes, unlike value_size, which is in bits. */
[[nodiscard]] int morsel_integer_copy_from_byte_stream(
	morsel_integer_t *integer,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int32_t encoding,
	mishap_error_t **error );

[[nodiscard]] int morsel_integer_copy_from_integer(
	morsel_integer_t *integer,
	uint64_t integer_value,
	size_t integer_value_size,
	mishap_error_t **error );

/* Both outputs are pointers, so the caller gets the bits together with the width they are stored
   at. */
[[nodiscard]] int morsel_integer_copy_to_integer(
	morsel_integer_t *integer,
	uint64_t *integer_value,
	size_t *integer_value_size,
	mishap_error_t **error );

/* The size depends on string_format_flags, so the copy that uses it must get the same flags; a
   buffer sized for one format need not fit another. */
[[nodiscard]] int morsel_integer_get_string_size(
	morsel_integer_t *integer,
	size_t *string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

/* The index is passed by pointer, so a start position goes in and the call can hand one back;
   unlike the bare parse functions, no value size is taken. */
[[nodiscard]] int morsel_integer_copy_from_utf8_string_with_index(
	morsel_integer_t *integer,
	const uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

/* utf8_string_size is the buffer's length in uint8_t units, and it must leave room for the
   terminating NUL that the reported string size includes. */
[[nodiscard]] int morsel_integer_copy_to_utf8_string_with_index(
	morsel_integer_t *integer,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_integer_copy_from_utf16_string_with_index(
	morsel_integer_t *integer,
	const uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

/* Same layout as the UTF-8 copy, with the size and index counted in uint16_t units. */
[[nodiscard]] int morsel_integer_copy_to_utf16_string_with_index(
	morsel_integer_t *integer,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_integer_copy_from_utf32_string_with_index(
	morsel_integer_t *integer,
	const uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_integer_copy_to_utf32_string_with_index(
	morsel_integer_t *integer,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

/* Operations on a bare value; value sizes in bits */

[[nodiscard]] int morsel_string_size_from_integer(
	size_t *string_size,
	uint64_t integer_value,
	size_t integer_value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

/* The bare variants take the width in bits as a plain argument, since no instance is there to
   supply it. */
[[nodiscard]] int morsel_utf8_string_copy_from_integer(
	uint8_t *utf8_string,
	size_t utf8_string_size,
	uint64_t integer_value,
	size_t integer_value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

/* This form reads a start position through utf8_string_index and can update it; the plain form
   above has no parameter through which to report one. */
[[nodiscard]] int morsel_utf8_string_with_index_copy_from_integer(
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint64_t integer_value,
	size_t integer_value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

/* The parsed value comes back through a pointer, while integer_value_size is passed by value, so
   the caller fixes the width before parsing. */
[[nodiscard]] int morsel_utf8_string_copy_to_integer(
	const uint8_t *utf8_string,
	size_t utf8_string_size,
	uint64_t *integer_value,
	size_t integer_value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf8_string_with_index_copy_to_integer(
	const uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint64_t *integer_value,
	size_t integer_value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf16_string_copy_from_integer(
	uint16_t *utf16_string,
	size_t utf16_string_size,
	uint64_t integer_value,
	size_t integer_value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf16_string_with_index_copy_from_integer(
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint64_t integer_value,
	size_t integer_value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf16_string_copy_to_integer(
	const uint16_t *utf16_string,
	size_t utf16_string_size,
	uint64_t *integer_value,
	size_t integer_value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf16_string_with_index_copy_to_integer(
	const uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint64_t *integer_value,
	size_t integer_value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf32_string_copy_from_integer(
	uint32_t *utf32_string,
	size_t utf32_string_size,
	uint64_t integer_value,
	size_t integer_value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf32_string_with_index_copy_from_integer(
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint64_t integer_value,
	size_t integer_value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf32_string_copy_to_integer(
	const uint32_t *utf32_string,
	size_t utf32_string_size,
	uint64_t *integer_value,
	size_t integer_value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_utf32_string_with_index_copy_to_integer(
	const uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint64_t *integer_value,
	size_t integer_value_size,
	uint32_t string_format_flags,
	mishap_error_t **error );
