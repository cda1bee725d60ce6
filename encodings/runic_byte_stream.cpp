/*
 * Code-page byte streams from strings: the string is walked by the
 * conversion of runic_internal_conversion.h up to and including its first
 * NUL, and each code point is sized or written by the code-page codec.
 */
#include "encodings/runic_byte_stream.h"

#include "encodings/runic_codepage.h"
#include "encodings/runic_internal_conversion.h"

namespace {

// Counts the code-page bytes a whole string needs, adding 1 or 2 bytes for each code point the
// walk yields. When the string has a NUL, the count includes the byte for it. For example, a UTF-8
// "ab" followed by a NUL gives 3 in a single-byte page.
template <typename Source>
int byte_stream_size_from( const char *function, Source source, int codepage, size_t *byte_stream_size, mishap_error_t **error )
{
	// The checks are chained with ||, so the first failing one ends the sequence and the later
	// ones are not run.
	if( !runic_internal::check_pointer( source.data, "%s: invalid %s.", Source::name, function, error )
	 || !runic_internal::check_maximum( source.size, "%s: invalid %s size value exceeds maximum.", Source::name, function, error )
	 || !runic_internal::check_pointer( byte_stream_size, "%s: invalid %s size.", "byte stream", function, error ) )
	{
		// On this path the caller's size is left as it was, since it is zeroed only after all
		// three checks pass.
		return -1;
	}
	*byte_stream_size = 0;

	// result is passed to the walk and is not read afterwards in this function.
	runic_internal::walk_result result;

	return runic_internal::walk( function, source, 0, true, Source::reader_name, result, error,
	 [&]( runic_unicode_character_t code_point )
	{
		// The codec adds to *byte_stream_size rather than assigning, so the total grows over the
		// walk. A single-byte page adds 1 for each code point, and a double-byte page adds 2 where
		// the code point's table entry exceeds 0xFF.
		if( runic_unicode_character_size_to_byte_stream( code_point, codepage, byte_stream_size, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_OUTPUT_FAILED,
			 "%s: unable to unable to determine size of Unicode character in byte stream.", function );
			return -1;
		}
		return 1;
	} );
}

// Writes the string into the caller's buffer from offset 0, and the codec moves the index on by 1
// or 2 bytes for each code point. A smaller buffer fails in the codec's bounds check, and this
// function then reports its own copy message as well.
template <typename Source>
int byte_stream_copy_from( const char *function, uint8_t *byte_stream, size_t byte_stream_size, int codepage, Source source, mishap_error_t **error )
{
	if( !runic_internal::check_pointer( byte_stream, "%s: invalid %s.", "byte stream", function, error )
	 || !runic_internal::check_maximum( byte_stream_size, "%s: invalid %s size value exceeds maximum.", "byte stream", function, error )
	 || !runic_internal::check_pointer( source.data, "%s: invalid %s.", Source::name, function, error )
	 || !runic_internal::check_maximum( source.size, "%s: invalid %s size value exceeds maximum.", Source::name, function, error ) )
	{
		return -1;
	}
	// The running offset stays local, so the number of bytes written is not handed back to the
	// caller.
	size_t byte_stream_index = 0;

	runic_internal::walk_result result;

	return runic_internal::walk( function, source, 0, true, Source::name, result, error,
	 [&]( runic_unicode_character_t code_point )
	{
		// The codec needs one free byte at the index, and a second one for a two-byte entry,
		// before it writes anything.
		if( runic_unicode_character_copy_to_byte_stream( code_point, byte_stream, byte_stream_size, &byte_stream_index, codepage, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_OUTPUT_FAILED,
			 "%s: unable to copy Unicode character to byte stream.", function );
			return -1;
		}
		return 1;
	} );
}

} // namespace

// Each public function wraps its pointer and size in a source type and passes its own __func__, so
// error messages name the public function rather than the template.
int runic_byte_stream_size_from_utf8(
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     int codepage,
     size_t *byte_stream_size,
     mishap_error_t **error )
{
	return byte_stream_size_from( __func__, runic_internal::utf8_string_source{ utf8_string, utf8_string_size }, codepage, byte_stream_size, error );
}

// Copy functions take the buffer first and the string last. A buffer sized by the size function
// for the same string and code page holds the output exactly.
int runic_byte_stream_copy_from_utf8(
     uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     mishap_error_t **error )
{
	return byte_stream_copy_from( __func__, byte_stream, byte_stream_size, codepage, runic_internal::utf8_string_source{ utf8_string, utf8_string_size }, error );
}

int runic_byte_stream_size_from_utf16(
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     int codepage,
     size_t *byte_stream_size,
     mishap_error_t **error )
{
	return byte_stream_size_from( __func__, runic_internal::utf16_string_source{ utf16_string, utf16_string_size }, codepage, byte_stream_size, error );
}

int runic_byte_stream_copy_from_utf16(
     uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     mishap_error_t **error )
{
	return byte_stream_copy_from( __func__, byte_stream, byte_stream_size, codepage, runic_internal::utf16_string_source{ utf16_string, utf16_string_size }, error );
}

int runic_byte_stream_size_from_utf32(
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     int codepage,
     size_t *byte_stream_size,
     mishap_error_t **error )
{
	return byte_stream_size_from( __func__, runic_internal::utf32_string_source{ utf32_string, utf32_string_size }, codepage, byte_stream_size, error );
}

int runic_byte_stream_copy_from_utf32(
     uint8_t *byte_stream,
     size_t byte_stream_size,
     int codepage,
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     mishap_error_t **error )
{
	return byte_stream_copy_from( __func__, byte_stream, byte_stream_size, codepage, runic_internal::utf32_string_source{ utf32_string, utf32_string_size }, error );
}
