/*
 * Windows NT security identifiers: a revision, a 48-bit identifier authority
 * and up to 15 sub-authorities, read from the binary form and written as
 * "S-1-5-21-..." in decimal.
 *
 *   byte 0      revision
 *   byte 1      n, the number of sub-authorities (at most 15)
 *   bytes 2-7   identifier authority, big-endian whatever the byte order
 *   bytes 8...  n sub-authorities, 32-bit little-endian each
 *
 * The byte order argument must be 'l'; bytes after 8 + 4n are ignored.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

typedef struct basalt_security_identifier basalt_security_identifier_t;

inline constexpr int BASALT_MAXIMUM_SUB_AUTHORITIES = 15;

struct basalt_security_identifier
{
	uint8_t revision_number;                                     /* the SID's revision */
	uint64_t authority;                                          /* identifier authority, 48 bits */
	uint8_t number_of_sub_authorities;                           /* 0 to 15 */
	uint32_t sub_authorities[ BASALT_MAXIMUM_SUB_AUTHORITIES ]; /* the first n are valid */
};

[[nodiscard]] int basalt_security_identifier_initialize(
	basalt_security_identifier_t **security_identifier,
	mishap_error_t **error );

[[nodiscard]] int basalt_security_identifier_free(
	basalt_security_identifier_t **security_identifier,
	mishap_error_t **error );

[[nodiscard]] int basalt_internal_security_identifier_free(
	basalt_security_identifier_t **security_identifier,
	mishap_error_t **error );

/* A stream that fails leaves the identifier as it was. */
[[nodiscard]] int basalt_security_identifier_copy_from_byte_stream(
	basalt_security_identifier_t *security_identifier,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int byte_order,
	mishap_error_t **error );

/* Units of the text with its NUL, in any width; the flags must be 0. */
[[nodiscard]] int basalt_security_identifier_get_string_size(
	const basalt_security_identifier_t *security_identifier,
	size_t *string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int basalt_security_identifier_copy_to_utf8_string_with_index(
	const basalt_security_identifier_t *security_identifier,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int basalt_security_identifier_copy_to_utf16_string_with_index(
	const basalt_security_identifier_t *security_identifier,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int basalt_security_identifier_copy_to_utf32_string_with_index(
	const basalt_security_identifier_t *security_identifier,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int basalt_security_identifier_copy_to_utf8_string(
	const basalt_security_identifier_t *security_identifier,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int basalt_security_identifier_copy_to_utf16_string(
	const basalt_security_identifier_t *security_identifier,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int basalt_security_identifier_copy_to_utf32_string(
	const basalt_security_identifier_t *security_identifier,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );
