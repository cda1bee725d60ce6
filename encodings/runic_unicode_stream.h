/*
 * UTF-7, UTF-8, UTF-16 and UTF-32 byte streams from UTF-8, UTF-16 and UTF-32
 * strings, and the byte-order marks on their own.
 *
 * Every UTF-8, UTF-16 and UTF-32 stream written here begins with its mark
 * (EF BB BF; FE FF or FF FE; 00 00 FE FF or FF FE 00 00 for 'b' or 'l'),
 * which the size functions count; UTF-7 streams carry none. The conversion
 * ends after the first NUL of the string, which is written in the stream's
 * form; a string without one is converted whole and gets no terminator.
 * Sizes are in bytes; the copies write from index 0.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/byte_order.h"
#include "core/mishap_error.h"
#include "encodings/runic_unicode_character.h"

/* Byte-order marks, written at the index, which they advance */

[[nodiscard]] int runic_utf8_stream_copy_byte_order_mark(
	uint8_t *utf8_stream,
	size_t utf8_stream_size,
	size_t *utf8_stream_index,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_stream_copy_byte_order_mark(
	uint8_t *utf16_stream,
	size_t utf16_stream_size,
	size_t *utf16_stream_index,
	int byte_order,
	mishap_error_t **error );

[[nodiscard]] int runic_utf32_stream_copy_byte_order_mark(
	uint8_t *utf32_stream,
	size_t utf32_stream_size,
	size_t *utf32_stream_index,
	int byte_order,
	mishap_error_t **error );

/* UTF-7 streams */

[[nodiscard]] int runic_utf7_stream_size_from_utf8(
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf7_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf7_stream_copy_from_utf8(
	uint8_t *utf7_stream,
	size_t utf7_stream_size,
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf7_stream_size_from_utf16(
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf7_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf7_stream_copy_from_utf16(
	uint8_t *utf7_stream,
	size_t utf7_stream_size,
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf7_stream_size_from_utf32(
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf7_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf7_stream_copy_from_utf32(
	uint8_t *utf7_stream,
	size_t utf7_stream_size,
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	mishap_error_t **error );

/* UTF-8 streams */

[[nodiscard]] int runic_utf8_stream_size_from_utf8(
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf8_stream_copy_from_utf8(
	uint8_t *utf8_stream,
	size_t utf8_stream_size,
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf8_stream_size_from_utf16(
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf8_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf8_stream_copy_from_utf16(
	uint8_t *utf8_stream,
	size_t utf8_stream_size,
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf8_stream_size_from_utf32(
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf8_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf8_stream_copy_from_utf32(
	uint8_t *utf8_stream,
	size_t utf8_stream_size,
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	mishap_error_t **error );

/* UTF-16 streams */

[[nodiscard]] int runic_utf16_stream_size_from_utf8(
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf16_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_stream_copy_from_utf8(
	uint8_t *utf16_stream,
	size_t utf16_stream_size,
	int byte_order,
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_stream_size_from_utf16(
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_stream_copy_from_utf16(
	uint8_t *utf16_stream,
	size_t utf16_stream_size,
	int byte_order,
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_stream_size_from_utf32(
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf16_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_stream_copy_from_utf32(
	uint8_t *utf16_stream,
	size_t utf16_stream_size,
	int byte_order,
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	mishap_error_t **error );

/* UTF-32 streams */

[[nodiscard]] int runic_utf32_stream_size_from_utf8(
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf32_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf32_stream_copy_from_utf8(
	uint8_t *utf32_stream,
	size_t utf32_stream_size,
	int byte_order,
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf32_stream_size_from_utf16(
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf32_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf32_stream_copy_from_utf16(
	uint8_t *utf32_stream,
	size_t utf32_stream_size,
	int byte_order,
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf32_stream_size_from_utf32(
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf32_stream_copy_from_utf32(
	uint8_t *utf32_stream,
	size_t utf32_stream_size,
	int byte_order,
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	mishap_error_t **error );
