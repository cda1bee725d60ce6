/*
 * One Unicode code point at a time, to and from its encoded form in five
 * carriers: UTF-8 strings, UTF-16 and UTF-32 strings (units in host order) and
 * UTF-16 and UTF-32 byte streams (byte order 'b' or 'l' from the caller).
 *
 * Sizes and indexes count units of the carrier: bytes for UTF-8 strings and
 * for streams, 16-bit units for UTF-16 strings, 32-bit units for UTF-32
 * strings. The size functions add to the caller's counter and never reset it.
 * On failure nothing is written, the index is unchanged and one message is
 * added to the error object.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

typedef uint32_t runic_unicode_character_t;
typedef uint8_t runic_utf8_character_t;
typedef uint16_t runic_utf16_character_t;
typedef uint32_t runic_utf32_character_t;

inline constexpr runic_unicode_character_t RUNIC_UNICODE_REPLACEMENT_CHARACTER = 0x0000fffdUL;

/* UTF-8 strings */

[[nodiscard]] int runic_unicode_character_size_to_utf8(
	runic_unicode_character_t unicode_character,
	size_t *utf8_character_size,
	mishap_error_t **error );

[[nodiscard]] int runic_unicode_character_copy_from_utf8(
	runic_unicode_character_t *unicode_character,
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	mishap_error_t **error );

[[nodiscard]] int runic_unicode_character_copy_to_utf8(
	runic_unicode_character_t unicode_character,
	runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	mishap_error_t **error );

/* UTF-16 strings and streams */

[[nodiscard]] int runic_unicode_character_size_to_utf16(
	runic_unicode_character_t unicode_character,
	size_t *utf16_character_size,
	mishap_error_t **error );

[[nodiscard]] int runic_unicode_character_copy_from_utf16(
	runic_unicode_character_t *unicode_character,
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	mishap_error_t **error );

[[nodiscard]] int runic_unicode_character_copy_to_utf16(
	runic_unicode_character_t unicode_character,
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	mishap_error_t **error );

[[nodiscard]] int runic_unicode_character_copy_from_utf16_stream(
	runic_unicode_character_t *unicode_character,
	const uint8_t *utf16_stream,
	size_t utf16_stream_size,
	size_t *utf16_stream_index,
	int byte_order,
	mishap_error_t **error );

[[nodiscard]] int runic_unicode_character_copy_to_utf16_stream(
	runic_unicode_character_t unicode_character,
	uint8_t *utf16_stream,
	size_t utf16_stream_size,
	size_t *utf16_stream_index,
	int byte_order,
	mishap_error_t **error );

/* UTF-32 strings and streams */

[[nodiscard]] int runic_unicode_character_size_to_utf32(
	runic_unicode_character_t unicode_character,
	size_t *utf32_character_size,
	mishap_error_t **error );

[[nodiscard]] int runic_unicode_character_copy_from_utf32(
	runic_unicode_character_t *unicode_character,
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	mishap_error_t **error );

[[nodiscard]] int runic_unicode_character_copy_to_utf32(
	runic_unicode_character_t unicode_character,
	runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	mishap_error_t **error );

[[nodiscard]] int runic_unicode_character_copy_from_utf32_stream(
	runic_unicode_character_t *unicode_character,
	const uint8_t *utf32_stream,
	size_t utf32_stream_size,
	size_t *utf32_stream_index,
	int byte_order,
	mishap_error_t **error );

[[nodiscard]] int runic_unicode_character_copy_to_utf32_stream(
	runic_unicode_character_t unicode_character,
	uint8_t *utf32_stream,
	size_t utf32_stream_size,
	size_t *utf32_stream_index,
	int byte_order,
	mishap_error_t **error );
