/*
 * GUIDs: a 16-byte identifier with the field layout of RFC 4122, read and
 * written as 16 bytes in either byte order and as the 8-4-4-4-12 text.
 *
 *   bytes 0-3   first field, in the byte order given
 *   bytes 4-5   second field, in the byte order given
 *   bytes 6-7   third field, in the byte order given
 *   bytes 8-15  kept as they are: 8-9 form the fourth group of the text,
 *               10-15 the fifth
 *
 * The text flags choose the letter case (lower, upper, or with both upper
 * case written and either accepted) and braces; the text takes 36 units, 38
 * with braces, and its size counts a NUL after it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

typedef struct onyx_identifier onyx_identifier_t;

struct onyx_identifier
{
	uint32_t first_field;         /* the first group of the text */
	uint16_t second_field;        /* the second group */
	uint16_t third_field;         /* the third group */
	uint8_t last_eight_bytes[ 8 ]; /* the fourth and fifth groups, in stream order */
};

enum ONYX_STRING_FORMAT_FLAGS : uint32_t
{
	ONYX_FORMAT_LOWER_CASE = 0x00000001UL,
	ONYX_FORMAT_UPPER_CASE = 0x00000002UL,
	ONYX_FORMAT_BRACES     = 0x00000004UL,
};

[[nodiscard]] int onyx_identifier_initialize(
	onyx_identifier_t **identifier,
	mishap_error_t **error );

[[nodiscard]] int onyx_identifier_free(
	onyx_identifier_t **identifier,
	mishap_error_t **error );

/* The first 16 bytes of the stream. */
[[nodiscard]] int onyx_identifier_copy_from_byte_stream(
	onyx_identifier_t *identifier,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int byte_order,
	mishap_error_t **error );

[[nodiscard]] int onyx_identifier_copy_to_byte_stream(
	const onyx_identifier_t *identifier,
	uint8_t *byte_stream,
	size_t byte_stream_size,
	int byte_order,
	mishap_error_t **error );

/* 37, or 39 with braces, in units of any width. */
[[nodiscard]] int onyx_identifier_get_string_size(
	const onyx_identifier_t *identifier,
	size_t *string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

/* The parsers read the text from the index, need no NUL after it and leave
 * the index just past it; a text that fails leaves the identifier as it
 * was. */
[[nodiscard]] int onyx_identifier_copy_from_utf8_string_with_index(
	onyx_identifier_t *identifier,
	const uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int onyx_identifier_copy_from_utf16_string_with_index(
	onyx_identifier_t *identifier,
	const uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int onyx_identifier_copy_from_utf32_string_with_index(
	onyx_identifier_t *identifier,
	const uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int onyx_identifier_copy_from_utf8_string(
	onyx_identifier_t *identifier,
	const uint8_t *utf8_string,
	size_t utf8_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int onyx_identifier_copy_from_utf16_string(
	onyx_identifier_t *identifier,
	const uint16_t *utf16_string,
	size_t utf16_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int onyx_identifier_copy_from_utf32_string(
	onyx_identifier_t *identifier,
	const uint32_t *utf32_string,
	size_t utf32_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

/* The writers put the text and a NUL from the index and leave the index just
 * past the NUL. */
[[nodiscard]] int onyx_identifier_copy_to_utf8_string_with_index(
	const onyx_identifier_t *identifier,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int onyx_identifier_copy_to_utf16_string_with_index(
	const onyx_identifier_t *identifier,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int onyx_identifier_copy_to_utf32_string_with_index(
	const onyx_identifier_t *identifier,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int onyx_identifier_copy_to_utf8_string(
	const onyx_identifier_t *identifier,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int onyx_identifier_copy_to_utf16_string(
	const onyx_identifier_t *identifier,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int onyx_identifier_copy_to_utf32_string(
	const onyx_identifier_t *identifier,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );
