/*
 * Code-page byte streams from UTF-8, UTF-16 and UTF-32 strings: a size
 * function (bytes, 1 or 2 a character) and a copy for each string form. The
 * conversion ends after the first NUL of the string, which is written as the
 * byte 0x00; a string without one is converted whole and gets no terminator.
 * A character that the page lacks becomes the byte 0x1A.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "encodings/runic_unicode_character.h"

[[nodiscard]] int runic_byte_stream_size_from_utf8(
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	int codepage,
	size_t *byte_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_byte_stream_copy_from_utf8(
	uint8_t *byte_stream,
	size_t byte_stream_size,
	int codepage,
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_byte_stream_size_from_utf16(
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	int codepage,
	size_t *byte_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_byte_stream_copy_from_utf16(
	uint8_t *byte_stream,
	size_t byte_stream_size,
	int codepage,
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_byte_stream_size_from_utf32(
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	int codepage,
	size_t *byte_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_byte_stream_copy_from_utf32(
	uint8_t *byte_stream,
	size_t byte_stream_size,
	int codepage,
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	mishap_error_t **error );
