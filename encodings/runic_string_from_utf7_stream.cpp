/*
 * UTF-8, UTF-16 and UTF-32 strings from UTF-7 streams: size, copy at an
 * index, copy from index 0 and compare, one pairing each of the conversion
 * in runic_internal_conversion.h with a UTF-7 stream as its source. The
 * base64 shift state starts afresh in every call.
 */
#include "encodings/runic_internal_conversion.h"
#include "encodings/runic_utf16_string.h"
#include "encodings/runic_utf32_string.h"
#include "encodings/runic_utf7.h"
#include "encodings/runic_utf8_string.h"

namespace runic_internal {

// Adapts a UTF-7 stream to the conversion templates. Unlike the code-page source, it keeps decoder
// state, the base64 shift state, inside the object, so a single source object carries that state
// through a single conversion from start to end.
struct utf7_stream_source
{
	// Each stream unit is a single byte, since UTF-7 is written in 7-bit characters stored one per
	// byte.
	static constexpr size_t unit_size = 1;
	// Declares is_stream in the same way the code-page source does.
	static constexpr bool is_stream = true;
	static constexpr const char *name = "UTF-7 stream";
	static constexpr const char *reader_name = "UTF-7 stream";

	// The caller's buffer is held by pointer and not copied.
	const uint8_t *data;
	size_t size;
	uint32_t base64_data = 0; /* UTF-7 shift state, fresh for every call */

	// Resets both the index and the shift state, so a source that is started again never continues
	// inside a base64 run left over from an earlier pass.
	int start( size_t *index, const char *, mishap_error_t ** )
	{
		*index = 0;
		base64_data = 0;
		return 1;
	}

	// Passes the shift state by address so a base64 run can carry on across reads; only the reader
	// changes that state. The function-name argument is ignored, and the reader sets any error
	// itself.
	int read( runic_unicode_character_t *code_point, size_t *index, const char *, mishap_error_t **error )
	{
		return runic_unicode_character_copy_from_utf7_stream( code_point, data, size, index, &base64_data, error );
	}

	/* A run that the end of the stream closed may still hold a code point. */
	bool holds_code_point() const
	{
		// Looks only at the shift state, not at the index or the data.
		return runic_internal_utf7_state_holds_unit( base64_data );
	}
};

} // namespace runic_internal

// Computes the UTF-8 string size that the whole stream needs; __func__ gives the template this
// function's name for its messages.
int runic_utf8_string_size_from_utf7_stream(
     const uint8_t *utf7_stream,
     size_t utf7_stream_size,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_size_from<runic_internal::utf8_string_target>(
	        __func__, runic_internal::utf7_stream_source{ utf7_stream, utf7_stream_size }, utf8_string_size, error );
}

// Converts into the string from its start: copy_from_start supplies the index and calls the
// lambda, and on failure it formats the given message with this function's name.
int runic_utf8_string_copy_from_utf7_stream(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const uint8_t *utf7_stream,
     size_t utf7_stream_size,
     mishap_error_t **error )
{
	// The lambda captures every argument by reference and forwards it along with the helper's
	// index, so this path and the index-taking function below perform the same conversion.
	return runic_internal::copy_from_start( __func__, "%s: unable to UTF-7 stream to UTF-8 string.", error,
	        [&]( size_t *utf8_string_index )
	{
		return runic_utf8_string_with_index_copy_from_utf7_stream(
		        utf8_string, utf8_string_size, utf8_string_index, utf7_stream, utf7_stream_size, error );
	} );
}

// Writes UTF-8 starting at *utf8_string_index. A new source is built on every call, which is why
// the shift state never survives from one call to the next.
int runic_utf8_string_with_index_copy_from_utf7_stream(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     const uint8_t *utf7_stream,
     size_t utf7_stream_size,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, utf8_string_index, runic_internal::utf7_stream_source{ utf7_stream, utf7_stream_size }, error );
}

// Compares the UTF-8 string with the decoded UTF-7 stream, using a source whose shift state starts
// at 0.
int runic_utf8_string_compare_with_utf7_stream(
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const uint8_t *utf7_stream,
     size_t utf7_stream_size,
     mishap_error_t **error )
{
	return runic_internal::string_compare_with<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, runic_internal::utf7_stream_source{ utf7_stream, utf7_stream_size }, error );
}

// Same as the UTF-8 size function, except that the UTF-16 target decides how many units each code
// point takes.
int runic_utf16_string_size_from_utf7_stream(
     const uint8_t *utf7_stream,
     size_t utf7_stream_size,
     size_t *utf16_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_size_from<runic_internal::utf16_string_target>(
	        __func__, runic_internal::utf7_stream_source{ utf7_stream, utf7_stream_size }, utf16_string_size, error );
}

// The helper supplies the start index, and the lambda forwards it to the index-taking UTF-16 copy.
int runic_utf16_string_copy_from_utf7_stream(
     runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     const uint8_t *utf7_stream,
     size_t utf7_stream_size,
     mishap_error_t **error )
{
	return runic_internal::copy_from_start( __func__, "%s: unable to UTF-7 stream to UTF-16 string.", error,
	        [&]( size_t *utf16_string_index )
	{
		return runic_utf16_string_with_index_copy_from_utf7_stream(
		        utf16_string, utf16_string_size, utf16_string_index, utf7_stream, utf7_stream_size, error );
	} );
}

// Writes UTF-16 units starting at *utf16_string_index, with a fresh shift state.
int runic_utf16_string_with_index_copy_from_utf7_stream(
     runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     const uint8_t *utf7_stream,
     size_t utf7_stream_size,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf16_string_target>(
	        __func__, utf16_string, utf16_string_size, utf16_string_index, runic_internal::utf7_stream_source{ utf7_stream, utf7_stream_size }, error );
}

// Compares the UTF-16 string with the decoded stream.
int runic_utf16_string_compare_with_utf7_stream(
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     const uint8_t *utf7_stream,
     size_t utf7_stream_size,
     mishap_error_t **error )
{
	return runic_internal::string_compare_with<runic_internal::utf16_string_target>(
	        __func__, utf16_string, utf16_string_size, runic_internal::utf7_stream_source{ utf7_stream, utf7_stream_size }, error );
}

// Computes the needed UTF-32 size, one unit per code point.
int runic_utf32_string_size_from_utf7_stream(
     const uint8_t *utf7_stream,
     size_t utf7_stream_size,
     size_t *utf32_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_size_from<runic_internal::utf32_string_target>(
	        __func__, runic_internal::utf7_stream_source{ utf7_stream, utf7_stream_size }, utf32_string_size, error );
}

// Copies from the start of the UTF-32 string through the index-taking function below.
int runic_utf32_string_copy_from_utf7_stream(
     runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     const uint8_t *utf7_stream,
     size_t utf7_stream_size,
     mishap_error_t **error )
{
	return runic_internal::copy_from_start( __func__, "%s: unable to UTF-7 stream to UTF-32 string.", error,
	        [&]( size_t *utf32_string_index )
	{
		return runic_utf32_string_with_index_copy_from_utf7_stream(
		        utf32_string, utf32_string_size, utf32_string_index, utf7_stream, utf7_stream_size, error );
	} );
}

// Writes UTF-32 units starting at *utf32_string_index, with a fresh shift state.
int runic_utf32_string_with_index_copy_from_utf7_stream(
     runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     const uint8_t *utf7_stream,
     size_t utf7_stream_size,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf32_string_target>(
	        __func__, utf32_string, utf32_string_size, utf32_string_index, runic_internal::utf7_stream_source{ utf7_stream, utf7_stream_size }, error );
}

// Compares the UTF-32 string with the decoded stream.
int runic_utf32_string_compare_with_utf7_stream(
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     const uint8_t *utf7_stream,
     size_t utf7_stream_size,
     mishap_error_t **error )
{
	return runic_internal::string_compare_with<runic_internal::utf32_string_target>(
	        __func__, utf32_string, utf32_string_size, runic_internal::utf7_stream_source{ utf7_stream, utf7_stream_size }, error );
}
