/*
 * UTF-8, UTF-16 and UTF-32 strings from code-page byte streams: size, copy
 * at an index, copy from index 0 and compare, one pairing each of the
 * conversion in runic_internal_conversion.h with a code-page byte stream as
 * its source. A byte the page does not define reads as U+FFFD.
 */
#include "encodings/runic_codepage.h"
#include "encodings/runic_internal_conversion.h"
#include "encodings/runic_utf16_string.h"
#include "encodings/runic_utf32_string.h"
#include "encodings/runic_utf8_string.h"

namespace runic_internal {

struct byte_stream_source
{
	// Each stream unit is a single byte, the same unit size the SCSU and UTF-7 sources declare.
	static constexpr size_t unit_size = 1;
	// This source declares is_stream, whereas the SCSU source declares always_stops_at_nul; the
	// conversion templates decide what each of these flags changes.
	static constexpr bool is_stream = true;
	static constexpr const char *name = "byte stream";
	// Unlike the SCSU source, whose reader_name is null, this one names its reader with the same
	// text as name.
	static constexpr const char *reader_name = "byte stream";

	// The caller's buffer is held by pointer and not copied, so it has to stay valid for the whole
	// conversion call that builds this source.
	const uint8_t *data;
	size_t size;
	// The code page identifier is passed unchanged to every read; this struct does not check it.
	int codepage;

	// Always succeeds and only moves the index to the first byte. There is no decoder state to
	// reset, because the only thing carried from one read to the next is the index.
	int start( size_t *index, const char *, mishap_error_t ** )
	{
		*index = 0;
		return 1;
	}

	// Decodes the character at *index through the code-page reader, which gets the whole buffer,
	// its size and the index pointer. The function-name argument is ignored, so any error is set
	// by the reader itself.
	int read( runic_unicode_character_t *code_point, size_t *index, const char *, mishap_error_t **error )
	{
		return runic_unicode_character_copy_from_byte_stream( code_point, data, size, index, codepage, error );
	}
};

} // namespace runic_internal

// Computes the UTF-8 string size that the whole stream needs; __func__ passes this function's name
// to the template for its error messages.
int runic_utf8_string_size_from_byte_stream(
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_size_from<runic_internal::utf8_string_target>(
	        __func__, runic_internal::byte_stream_source{ byte_stream, byte_stream_size, codepage }, utf8_string_size, error );
}

// Converts into the string from its start: copy_from_start supplies the index and calls the
// lambda, and on failure it formats the given message with this function's name.
int runic_utf8_string_copy_from_byte_stream(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     mishap_error_t **error )
{
	// The lambda captures every argument by reference and forwards it along with the helper's
	// index. This path and the index-taking function below therefore perform the same conversion.
	return runic_internal::copy_from_start( __func__, "%s: unable to copy byte stream to UTF-8 string.", error,
	        [&]( size_t *utf8_string_index )
	{
		return runic_utf8_string_with_index_copy_from_byte_stream(
		        utf8_string, utf8_string_size, utf8_string_index, byte_stream, byte_stream_size, codepage, error );
	} );
}

// Writes the decoded characters as UTF-8 starting at *utf8_string_index. A fresh source is built
// on every call, so nothing about the stream is kept between calls.
int runic_utf8_string_with_index_copy_from_byte_stream(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, utf8_string_index, runic_internal::byte_stream_source{ byte_stream, byte_stream_size, codepage }, error );
}

// Compares the UTF-8 string with the stream as decoded through the code page, reading the stream
// through the same source the copies use.
int runic_utf8_string_compare_with_byte_stream(
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     mishap_error_t **error )
{
	return runic_internal::string_compare_with<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, runic_internal::byte_stream_source{ byte_stream, byte_stream_size, codepage }, error );
}

// Same as the UTF-8 size function, except that the UTF-16 target decides how many units each code
// point takes.
int runic_utf16_string_size_from_byte_stream(
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     size_t *utf16_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_size_from<runic_internal::utf16_string_target>(
	        __func__, runic_internal::byte_stream_source{ byte_stream, byte_stream_size, codepage }, utf16_string_size, error );
}

// Same pattern as the UTF-8 copy: the helper supplies the start index, and the lambda forwards it
// to the index-taking UTF-16 copy.
int runic_utf16_string_copy_from_byte_stream(
     runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     mishap_error_t **error )
{
	return runic_internal::copy_from_start( __func__, "%s: unable to copy byte stream to UTF-16 string.", error,
	        [&]( size_t *utf16_string_index )
	{
		return runic_utf16_string_with_index_copy_from_byte_stream(
		        utf16_string, utf16_string_size, utf16_string_index, byte_stream, byte_stream_size, codepage, error );
	} );
}

// Writes UTF-16 units starting at *utf16_string_index, using a new source per call.
int runic_utf16_string_with_index_copy_from_byte_stream(
     runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf16_string_target>(
	        __func__, utf16_string, utf16_string_size, utf16_string_index, runic_internal::byte_stream_source{ byte_stream, byte_stream_size, codepage }, error );
}

// Compares the UTF-16 string with the decoded stream.
int runic_utf16_string_compare_with_byte_stream(
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     mishap_error_t **error )
{
	return runic_internal::string_compare_with<runic_internal::utf16_string_target>(
	        __func__, utf16_string, utf16_string_size, runic_internal::byte_stream_source{ byte_stream, byte_stream_size, codepage }, error );
}

// Computes the needed UTF-32 size, one unit per code point.
int runic_utf32_string_size_from_byte_stream(
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     size_t *utf32_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_size_from<runic_internal::utf32_string_target>(
	        __func__, runic_internal::byte_stream_source{ byte_stream, byte_stream_size, codepage }, utf32_string_size, error );
}

// Copies from the start of the UTF-32 string by forwarding the helper's index to the function
// below.
int runic_utf32_string_copy_from_byte_stream(
     runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     mishap_error_t **error )
{
	return runic_internal::copy_from_start( __func__, "%s: unable to copy byte stream to UTF-32 string.", error,
	        [&]( size_t *utf32_string_index )
	{
		return runic_utf32_string_with_index_copy_from_byte_stream(
		        utf32_string, utf32_string_size, utf32_string_index, byte_stream, byte_stream_size, codepage, error );
	} );
}

// Writes UTF-32 units starting at *utf32_string_index.
int runic_utf32_string_with_index_copy_from_byte_stream(
     runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf32_string_target>(
	        __func__, utf32_string, utf32_string_size, utf32_string_index, runic_internal::byte_stream_source{ byte_stream, byte_stream_size, codepage }, error );
}

// Compares the UTF-32 string with the decoded stream.
int runic_utf32_string_compare_with_byte_stream(
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     mishap_error_t **error )
{
	return runic_internal::string_compare_with<runic_internal::utf32_string_target>(
	        __func__, utf32_string, utf32_string_size, runic_internal::byte_stream_source{ byte_stream, byte_stream_size, codepage }, error );
}
