/*
 * UTF-16 strings from every other form of text: code-page byte streams, UTF-7,
 * UTF-8, UTF-16 and UTF-32 strings and streams, and SCSU streams. Each source
 * has a size function (code units, terminating NUL included), a with-index
 * copy that writes from a caller-held index and advances it, a copy from
 * index 0 and, for most sources, a compare by code point values.
 *
 * No source but SCSU ends at a NUL: the whole source is converted, NULs
 * included, and the string ends in one NUL unit unless its last code point
 * was one.
 *
 * Stream sources of UTF-8, UTF-16 and UTF-32 skip a leading byte-order mark;
 * the UTF-16 and UTF-32 stream functions take the byte order 'b', 'l' or 0
 * (the mark decides).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/byte_order.h"
#include "core/mishap_error.h"
#include "encodings/runic_compare.h"
#include "encodings/runic_unicode_character.h"

/* Report the UTF-16 size for this stream and code page, then allocate that many code units before
   calling the matching copy below. The codepage value decides how each byte maps to a code point. */
[[nodiscard]] int runic_utf16_string_size_from_byte_stream(
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int codepage,
	size_t *utf16_string_size,
	mishap_error_t **error );

/* Writes from the start of the buffer. Size the buffer from the result of the size function for
   the same stream and code page. */
[[nodiscard]] int runic_utf16_string_copy_from_byte_stream(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int codepage,
	mishap_error_t **error );

/* Allows several sources to be joined in one buffer. Each call starts writing at
   *utf16_string_index and leaves the index after what it wrote, so the next call continues from
   there. */
[[nodiscard]] int runic_utf16_string_with_index_copy_from_byte_stream(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int codepage,
	mishap_error_t **error );

/* The codepage value applies only to the byte stream side of the comparison. */
[[nodiscard]] int runic_utf16_string_compare_with_byte_stream(
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int codepage,
	mishap_error_t **error );

/* Gives the UTF-16 size of the decoded UTF-7 stream. The UTF-7 copies below need a buffer of at
   least this size. */
[[nodiscard]] int runic_utf16_string_size_from_utf7_stream(
	const uint8_t *utf7_stream,
	size_t utf7_stream_size,
	size_t *utf16_string_size,
	mishap_error_t **error );

/* The stream is decoded from its first byte into a buffer filled from index 0. */
[[nodiscard]] int runic_utf16_string_copy_from_utf7_stream(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const uint8_t *utf7_stream,
	size_t utf7_stream_size,
	mishap_error_t **error );

/* Pass the index a previous with-index copy left behind to append this stream after earlier text. */
[[nodiscard]] int runic_utf16_string_with_index_copy_from_utf7_stream(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	const uint8_t *utf7_stream,
	size_t utf7_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_string_compare_with_utf7_stream(
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const uint8_t *utf7_stream,
	size_t utf7_stream_size,
	mishap_error_t **error );

/* The source is a UTF-8 string in memory. Only the UTF-8 stream variant below skips a leading
   byte-order mark. */
[[nodiscard]] int runic_utf16_string_size_from_utf8(
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf16_string_size,
	mishap_error_t **error );

/* Takes a buffer sized from the result of the UTF-8 size function. */
[[nodiscard]] int runic_utf16_string_copy_from_utf8(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	mishap_error_t **error );

/* Continues at *utf16_string_index and advances it past the units written. */
[[nodiscard]] int runic_utf16_string_with_index_copy_from_utf8(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	const runic_utf8_character_t *utf8_string,
	size_t utf8_string_size,
	mishap_error_t **error );

/* A leading EF BB BF is skipped and adds nothing to the size. */
[[nodiscard]] int runic_utf16_string_size_from_utf8_stream(
	const uint8_t *utf8_stream,
	size_t utf8_stream_size,
	size_t *utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_string_copy_from_utf8_stream(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const uint8_t *utf8_stream,
	size_t utf8_stream_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_string_with_index_copy_from_utf8_stream(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	const uint8_t *utf8_stream,
	size_t utf8_stream_size,
	mishap_error_t **error );

/* There is no compare for a UTF-8 string source, only this one for a UTF-8 stream. */
[[nodiscard]] int runic_utf16_string_compare_with_utf8_stream(
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const uint8_t *utf8_stream,
	size_t utf8_stream_size,
	mishap_error_t **error );

/* Pass the copy the same byte_order value used here, because the byte order decides which units
   are read and so the size. */
[[nodiscard]] int runic_utf16_string_size_from_utf16_stream(
	const uint8_t *utf16_stream,
	size_t utf16_stream_size,
	int byte_order,
	size_t *utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_string_copy_from_utf16_stream(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const uint8_t *utf16_stream,
	size_t utf16_stream_size,
	int byte_order,
	mishap_error_t **error );

/* Appends at *utf16_string_index. byte_order is taken as in the size function. */
[[nodiscard]] int runic_utf16_string_with_index_copy_from_utf16_stream(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	const uint8_t *utf16_stream,
	size_t utf16_stream_size,
	int byte_order,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_string_compare_with_utf16_stream(
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const uint8_t *utf16_stream,
	size_t utf16_stream_size,
	int byte_order,
	mishap_error_t **error );

/* Every code point above U+FFFF counts two units here, a surrogate pair. The size can therefore
   exceed the UTF-32 string's size. */
[[nodiscard]] int runic_utf16_string_size_from_utf32(
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf16_string_size,
	mishap_error_t **error );

/* Splits each code point above U+FFFF into a high and a low surrogate. */
[[nodiscard]] int runic_utf16_string_copy_from_utf32(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_string_with_index_copy_from_utf32(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	mishap_error_t **error );

/* Compares by code point values, so a surrogate pair in the UTF-16 string is matched against one
   UTF-32 value. */
[[nodiscard]] int runic_utf16_string_compare_with_utf32(
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const runic_utf32_character_t *utf32_string,
	size_t utf32_string_size,
	mishap_error_t **error );

/* A four-byte mark at the start of the stream is skipped. With byte_order 0 that mark also selects
   the order of the remaining units. */
[[nodiscard]] int runic_utf16_string_size_from_utf32_stream(
	const uint8_t *utf32_stream,
	size_t utf32_stream_size,
	int byte_order,
	size_t *utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_string_copy_from_utf32_stream(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const uint8_t *utf32_stream,
	size_t utf32_stream_size,
	int byte_order,
	mishap_error_t **error );

/* Appends at *utf16_string_index, with byte_order handled as in the size function. */
[[nodiscard]] int runic_utf16_string_with_index_copy_from_utf32_stream(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	const uint8_t *utf32_stream,
	size_t utf32_stream_size,
	int byte_order,
	mishap_error_t **error );

[[nodiscard]] int runic_utf16_string_compare_with_utf32_stream(
	const runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const uint8_t *utf32_stream,
	size_t utf32_stream_size,
	int byte_order,
	mishap_error_t **error );

/* SCSU streams (decoded in runic_scsu.cpp): they end after their first NUL. */

[[nodiscard]] int runic_utf16_string_size_from_scsu_stream(
	const uint8_t *scsu_stream,
	size_t scsu_stream_size,
	size_t *utf16_string_size,
	mishap_error_t **error );

/* Takes a buffer sized from the result of the SCSU size function. */
[[nodiscard]] int runic_utf16_string_copy_from_scsu_stream(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	const uint8_t *scsu_stream,
	size_t scsu_stream_size,
	mishap_error_t **error );

/* Continues at *utf16_string_index and advances it past the units written. */
[[nodiscard]] int runic_utf16_string_with_index_copy_from_scsu_stream(
	runic_utf16_character_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	const uint8_t *scsu_stream,
	size_t scsu_stream_size,
	mishap_error_t **error );
