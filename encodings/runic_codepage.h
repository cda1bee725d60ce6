/*
 * One code point at a time to and from the byte streams of 32 Windows code
 * pages: 28 single-byte pages and the double-byte pages 932, 936, 949 and 950.
 * Content never fails: a byte or pair the page leaves undefined decodes to
 * U+FFFD, a code point the page lacks is written as the byte 0x1A. Only bad
 * arguments, an exhausted buffer and an unsupported code page fail.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "encodings/runic_unicode_character.h"

enum RUNIC_CODEPAGES : int
{
	RUNIC_CODEPAGE_ASCII        = 20127,

	RUNIC_CODEPAGE_ISO_8859_1   = 28591,
	RUNIC_CODEPAGE_ISO_8859_2   = 28592,
	RUNIC_CODEPAGE_ISO_8859_3   = 28593,
	RUNIC_CODEPAGE_ISO_8859_4   = 28594,
	RUNIC_CODEPAGE_ISO_8859_5   = 28595,
	RUNIC_CODEPAGE_ISO_8859_6   = 28596,
	RUNIC_CODEPAGE_ISO_8859_7   = 28597,
	RUNIC_CODEPAGE_ISO_8859_8   = 28598,
	RUNIC_CODEPAGE_ISO_8859_9   = 28599,
	RUNIC_CODEPAGE_ISO_8859_10  = 28600,
	RUNIC_CODEPAGE_ISO_8859_11  = 28601,
	RUNIC_CODEPAGE_ISO_8859_13  = 28603,
	RUNIC_CODEPAGE_ISO_8859_14  = 28604,
	RUNIC_CODEPAGE_ISO_8859_15  = 28605,
	RUNIC_CODEPAGE_ISO_8859_16  = 28606,

	RUNIC_CODEPAGE_KOI8_R       = 20866,
	RUNIC_CODEPAGE_KOI8_U       = 21866,

	RUNIC_CODEPAGE_WINDOWS_874  = 874,
	RUNIC_CODEPAGE_WINDOWS_932  = 932,
	RUNIC_CODEPAGE_WINDOWS_936  = 936,
	RUNIC_CODEPAGE_WINDOWS_949  = 949,
	RUNIC_CODEPAGE_WINDOWS_950  = 950,
	RUNIC_CODEPAGE_WINDOWS_1250 = 1250,
	RUNIC_CODEPAGE_WINDOWS_1251 = 1251,
	RUNIC_CODEPAGE_WINDOWS_1252 = 1252,
	RUNIC_CODEPAGE_WINDOWS_1253 = 1253,
	RUNIC_CODEPAGE_WINDOWS_1254 = 1254,
	RUNIC_CODEPAGE_WINDOWS_1255 = 1255,
	RUNIC_CODEPAGE_WINDOWS_1256 = 1256,
	RUNIC_CODEPAGE_WINDOWS_1257 = 1257,
	RUNIC_CODEPAGE_WINDOWS_1258 = 1258,
};

/* Adds the bytes the code point takes in the page: 1 in a single-byte page
 * (a missing character is one byte 0x1A), 1 or 2 in a double-byte page. */
[[nodiscard]] int runic_unicode_character_size_to_byte_stream(
	runic_unicode_character_t unicode_character,
	int codepage,
	size_t *byte_stream_character_size,
	mishap_error_t **error );

[[nodiscard]] int runic_unicode_character_copy_from_byte_stream(
	runic_unicode_character_t *unicode_character,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	int codepage,
	mishap_error_t **error );

[[nodiscard]] int runic_unicode_character_copy_to_byte_stream(
	runic_unicode_character_t unicode_character,
	uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	int codepage,
	mishap_error_t **error );

/* The double-byte pages, also reached through the functions above. */

[[nodiscard]] int runic_codepage_windows_932_unicode_character_size_to_byte_stream(
	runic_unicode_character_t unicode_character,
	size_t *byte_stream_character_size,
	mishap_error_t **error );

[[nodiscard]] int runic_codepage_windows_932_copy_from_byte_stream(
	runic_unicode_character_t *unicode_character,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	mishap_error_t **error );

[[nodiscard]] int runic_codepage_windows_932_copy_to_byte_stream(
	runic_unicode_character_t unicode_character,
	uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	mishap_error_t **error );

[[nodiscard]] int runic_codepage_windows_936_unicode_character_size_to_byte_stream(
	runic_unicode_character_t unicode_character,
	size_t *byte_stream_character_size,
	mishap_error_t **error );

[[nodiscard]] int runic_codepage_windows_936_copy_from_byte_stream(
	runic_unicode_character_t *unicode_character,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	mishap_error_t **error );

[[nodiscard]] int runic_codepage_windows_936_copy_to_byte_stream(
	runic_unicode_character_t unicode_character,
	uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	mishap_error_t **error );

[[nodiscard]] int runic_codepage_windows_949_unicode_character_size_to_byte_stream(
	runic_unicode_character_t unicode_character,
	size_t *byte_stream_character_size,
	mishap_error_t **error );

[[nodiscard]] int runic_codepage_windows_949_copy_from_byte_stream(
	runic_unicode_character_t *unicode_character,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	mishap_error_t **error );

[[nodiscard]] int runic_codepage_windows_949_copy_to_byte_stream(
	runic_unicode_character_t unicode_character,
	uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	mishap_error_t **error );

[[nodiscard]] int runic_codepage_windows_950_unicode_character_size_to_byte_stream(
	runic_unicode_character_t unicode_character,
	size_t *byte_stream_character_size,
	mishap_error_t **error );

[[nodiscard]] int runic_codepage_windows_950_copy_from_byte_stream(
	runic_unicode_character_t *unicode_character,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	mishap_error_t **error );

[[nodiscard]] int runic_codepage_windows_950_copy_to_byte_stream(
	runic_unicode_character_t unicode_character,
	uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	mishap_error_t **error );
