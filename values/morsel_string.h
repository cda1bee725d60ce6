/*
 * String values: a string kept exactly as it was encoded in the source data,
 * with the code page that says how to read it, converted on demand into
 * UTF-8, UTF-16 or UTF-32 text, or replaced from such text.
 *
 * The text of a string ends at its first NUL character in every width:
 * whatever follows it in the data is never decoded.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

typedef struct morsel_string morsel_string_t;

/* The Unicode code pages a string value accepts besides the 32 code pages of
 * the text encodings. */
inline constexpr int32_t MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN = 1200;
inline constexpr int32_t MORSEL_CODEPAGE_UTF16_BIG_ENDIAN    = 1201;
inline constexpr int32_t MORSEL_CODEPAGE_UTF32_LITTLE_ENDIAN = 12000;
inline constexpr int32_t MORSEL_CODEPAGE_UTF32_BIG_ENDIAN    = 12001;
inline constexpr int32_t MORSEL_CODEPAGE_UTF7                = 65000;
inline constexpr int32_t MORSEL_CODEPAGE_UTF8                = 65001;
inline constexpr int32_t MORSEL_CODEPAGE_SCSU                = 65002;

/* UTF-16 little-endian, read as US-ASCII (code page 20127) when it has an odd
 * size or does not decode: 1200 with the top bit set. Read only. */
inline constexpr int32_t MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN_ASCII_FALLBACK = static_cast<int32_t>( 0x800004b0UL );

/* The string allocated its data and frees it. */
inline constexpr uint8_t MORSEL_STRING_FLAG_OWNS_DATA = 0x04;

struct morsel_string
{
	uint8_t *data;     /* the encoded string; null while it holds nothing */
	size_t data_size;  /* bytes at data */
	int32_t codepage;  /* how data is encoded; MORSEL_CODEPAGE_UTF8 in a new string */
	uint8_t flags;     /* MORSEL_STRING_FLAG_OWNS_DATA */
};

[[nodiscard]] int morsel_string_initialize(
	morsel_string_t **string,
	mishap_error_t **error );

int morsel_string_free(
	morsel_string_t **string,
	mishap_error_t **error );

[[nodiscard]] int morsel_string_clone(
	morsel_string_t **destination_string,
	morsel_string_t *source_string,
	mishap_error_t **error );

[[nodiscard]] int morsel_string_copy_from_byte_stream(
	morsel_string_t *string,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int32_t encoding,
	mishap_error_t **error );

[[nodiscard]] int morsel_string_copy_from_utf8_string_with_index(
	morsel_string_t *string,
	const uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_string_get_utf8_string_size(
	morsel_string_t *string,
	size_t *utf8_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_string_copy_to_utf8_string_with_index(
	morsel_string_t *string,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_string_copy_from_utf16_string_with_index(
	morsel_string_t *string,
	const uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_string_get_utf16_string_size(
	morsel_string_t *string,
	size_t *utf16_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_string_copy_to_utf16_string_with_index(
	morsel_string_t *string,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_string_copy_from_utf32_string_with_index(
	morsel_string_t *string,
	const uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_string_get_utf32_string_size(
	morsel_string_t *string,
	size_t *utf32_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_string_copy_to_utf32_string_with_index(
	morsel_string_t *string,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );
