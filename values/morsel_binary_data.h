/*
 * Binary data values: a run of bytes shown as base16 (upper case), base32 or
 * base64 text in a UTF-8, UTF-16 or UTF-32 string, with no line breaks. The
 * instance refers to the bytes of whoever passed them in (for a typed value,
 * its data) and never owns or copies them. There is no parser.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

typedef struct morsel_binary_data morsel_binary_data_t;

struct morsel_binary_data
{
	const uint8_t *data; /* the bytes shown, not owned; null for none */
	size_t data_size;    /* number of bytes; 0 for none */
};

/* Format flags: the low byte is the format type; 0x100 and 0x200 are
 * accepted and change nothing. */
enum MORSEL_BINARY_DATA_FORMAT_TYPES : uint32_t
{
	MORSEL_BINARY_DATA_FORMAT_TYPE_BASE16 = 0x01UL,
	MORSEL_BINARY_DATA_FORMAT_TYPE_BASE32 = 0x02UL,
	MORSEL_BINARY_DATA_FORMAT_TYPE_BASE64 = 0x03UL,
};

[[nodiscard]] int morsel_binary_data_initialize(
	morsel_binary_data_t **binary_data,
	mishap_error_t **error );

[[nodiscard]] int morsel_binary_data_free(
	morsel_binary_data_t **binary_data,
	mishap_error_t **error );

/* The copy refers to the same bytes. */
[[nodiscard]] int morsel_binary_data_clone(
	morsel_binary_data_t **destination_binary_data,
	const morsel_binary_data_t *source_binary_data,
	mishap_error_t **error );

/* The encoding must be 0; the instance then refers to the bytes. */
[[nodiscard]] int morsel_binary_data_copy_from_byte_stream(
	morsel_binary_data_t *binary_data,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int encoding,
	mishap_error_t **error );

/* The size of the text in units of the string's width, NUL included. */
[[nodiscard]] int morsel_binary_data_get_utf8_string_size(
	const morsel_binary_data_t *binary_data,
	size_t *utf8_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_binary_data_get_utf16_string_size(
	const morsel_binary_data_t *binary_data,
	size_t *utf16_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_binary_data_get_utf32_string_size(
	const morsel_binary_data_t *binary_data,
	size_t *utf32_string_size,
	uint32_t string_format_flags,
	mishap_error_t **error );

/* The text and a NUL from the index, which ends just past the NUL; a string
 * without room for both is refused and the index stays. */
[[nodiscard]] int morsel_binary_data_copy_to_utf8_string_with_index(
	const morsel_binary_data_t *binary_data,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_binary_data_copy_to_utf16_string_with_index(
	const morsel_binary_data_t *binary_data,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_binary_data_copy_to_utf32_string_with_index(
	const morsel_binary_data_t *binary_data,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	uint32_t string_format_flags,
	mishap_error_t **error );
