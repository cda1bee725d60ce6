/*
 * UTF-8 strings from other forms of text: every function here is one pairing
 * of a source and the UTF-8 target of the conversion in
 * runic_internal_conversion.h, which holds the rules they share.
 */
#include "encodings/runic_utf8_string.h"

#include "encodings/runic_internal_conversion.h"

// Pairs a UTF-8 stream source with the UTF-8 string target and lets the shared size template walk
// the stream. The count goes to *utf8_string_size, and the template's return value is passed
// straight back.
int runic_utf8_string_size_from_utf8_stream(
     const uint8_t *utf8_stream,
     size_t utf8_stream_size,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	// __func__ gives the template this function's name, so anything it reports can name the public
	// entry point that was called.
	return runic_internal::string_size_from<runic_internal::utf8_string_target>(
	        __func__, runic_internal::utf8_stream_source{ utf8_stream, utf8_stream_size }, utf8_string_size, error );
}

// Copies a whole UTF-8 stream without doing any conversion itself. copy_from_start supplies the
// write index and the error text, and the lambda forwards everything to the with-index variant.
int runic_utf8_string_copy_from_utf8_stream(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const uint8_t *utf8_stream,
     size_t utf8_stream_size,
     mishap_error_t **error )
{
	// The lambda captures every argument by reference, so it is valid only while this call is
	// running. The %s in the message is left for copy_from_start to fill.
	return runic_internal::copy_from_start( __func__, "%s: unable to UTF-8 stream to UTF-8 string.", error,
	        [&]( size_t *utf8_string_index )
	{
		// The inner call gets the same error pointer as this function, so a failure inside it is
		// reported through the caller's error.
		return runic_utf8_string_with_index_copy_from_utf8_stream(
		        utf8_string, utf8_string_size, utf8_string_index, utf8_stream, utf8_stream_size, error );
	} );
}

// Takes the write position by pointer from the caller, so one buffer can be filled in steps from
// several sources. All argument checks and the decoding loop are in string_with_index_copy_from.
int runic_utf8_string_with_index_copy_from_utf8_stream(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     const uint8_t *utf8_stream,
     size_t utf8_stream_size,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, utf8_string_index, runic_internal::utf8_stream_source{ utf8_stream, utf8_stream_size }, error );
}

// Compares the string with the text of a UTF-8 stream. The int comes back unchanged from
// string_compare_with, so what its values mean is decided there.
int runic_utf8_string_compare_with_utf8_stream(
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const uint8_t *utf8_stream,
     size_t utf8_stream_size,
     mishap_error_t **error )
{
	return runic_internal::string_compare_with<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, runic_internal::utf8_stream_source{ utf8_stream, utf8_stream_size }, error );
}

// Unlike the stream pairings further down, a UTF-16 string takes no byte order. The source is
// built from a pointer and a count of runic_utf16_character_t units.
int runic_utf8_string_size_from_utf16(
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_size_from<runic_internal::utf8_string_target>(
	        __func__, runic_internal::utf16_string_source{ utf16_string, utf16_string_size }, utf8_string_size, error );
}

// Same shape as the UTF-8 stream copy above: copy_from_start supplies the index, and the lambda
// calls the with-index UTF-16 variant.
int runic_utf8_string_copy_from_utf16(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     mishap_error_t **error )
{
	return runic_internal::copy_from_start( __func__, "%s: unable to copy UTF-16 string to UTF-8 string.", error,
	        [&]( size_t *utf8_string_index )
	{
		return runic_utf8_string_with_index_copy_from_utf16(
		        utf8_string, utf8_string_size, utf8_string_index, utf16_string, utf16_string_size, error );
	} );
}

// The with-index variant for UTF-16 strings. The caller's index pointer goes to the template
// untouched.
int runic_utf8_string_with_index_copy_from_utf16(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, utf8_string_index, runic_internal::utf16_string_source{ utf16_string, utf16_string_size }, error );
}

// Compares against a UTF-16 string through the same compare template that the other pairings use.
int runic_utf8_string_compare_with_utf16(
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_compare_with<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, runic_internal::utf16_string_source{ utf16_string, utf16_string_size }, error );
}

// byte_order travels inside utf16_stream_source. A size call and a copy call on the same stream
// must therefore get the same byte order, or they would read different code units.
int runic_utf8_string_size_from_utf16_stream(
     const uint8_t *utf16_stream,
     size_t utf16_stream_size,
     int byte_order,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_size_from<runic_internal::utf8_string_target>(
	        __func__, runic_internal::utf16_stream_source{ utf16_stream, utf16_stream_size, byte_order }, utf8_string_size, error );
}

// byte_order is captured by the lambda along with the other arguments, so the with-index call
// reads the stream in the order the caller asked for.
int runic_utf8_string_copy_from_utf16_stream(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const uint8_t *utf16_stream,
     size_t utf16_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	return runic_internal::copy_from_start( __func__, "%s: unable to copy UTF-16 stream to UTF-8 string.", error,
	        [&]( size_t *utf8_string_index )
	{
		return runic_utf8_string_with_index_copy_from_utf16_stream(
		        utf8_string, utf8_string_size, utf8_string_index, utf16_stream, utf16_stream_size, byte_order, error );
	} );
}

// Writes from the caller's index, reading the stream as 16-bit units in byte_order.
int runic_utf8_string_with_index_copy_from_utf16_stream(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     const uint8_t *utf16_stream,
     size_t utf16_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, utf8_string_index, runic_internal::utf16_stream_source{ utf16_stream, utf16_stream_size, byte_order }, error );
}

// Compares with a UTF-16 stream read in byte_order. Each pair of bytes is put together in that
// order before comparing.
int runic_utf8_string_compare_with_utf16_stream(
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const uint8_t *utf16_stream,
     size_t utf16_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	return runic_internal::string_compare_with<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, runic_internal::utf16_stream_source{ utf16_stream, utf16_stream_size, byte_order }, error );
}

// UTF-32 string source: each unit is one code point, so there are no surrogate pairs to join.
int runic_utf8_string_size_from_utf32(
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_size_from<runic_internal::utf8_string_target>(
	        __func__, runic_internal::utf32_string_source{ utf32_string, utf32_string_size }, utf8_string_size, error );
}

// The whole-buffer copy of a UTF-32 string goes through copy_from_start like the others.
int runic_utf8_string_copy_from_utf32(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     mishap_error_t **error )
{
	return runic_internal::copy_from_start( __func__, "%s: unable to copy UTF-32 string to UTF-8 string.", error,
	        [&]( size_t *utf8_string_index )
	{
		return runic_utf8_string_with_index_copy_from_utf32(
		        utf8_string, utf8_string_size, utf8_string_index, utf32_string, utf32_string_size, error );
	} );
}

int runic_utf8_string_with_index_copy_from_utf32(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, utf8_string_index, runic_internal::utf32_string_source{ utf32_string, utf32_string_size }, error );
}

int runic_utf8_string_compare_with_utf32(
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_compare_with<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, runic_internal::utf32_string_source{ utf32_string, utf32_string_size }, error );
}

// As with UTF-16 streams, byte_order rides inside the source. Here each unit is four bytes.
int runic_utf8_string_size_from_utf32_stream(
     const uint8_t *utf32_stream,
     size_t utf32_stream_size,
     int byte_order,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_size_from<runic_internal::utf8_string_target>(
	        __func__, runic_internal::utf32_stream_source{ utf32_stream, utf32_stream_size, byte_order }, utf8_string_size, error );
}

// The UTF-32 stream copy passes byte_order through the lambda to the with-index variant.
int runic_utf8_string_copy_from_utf32_stream(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const uint8_t *utf32_stream,
     size_t utf32_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	return runic_internal::copy_from_start( __func__, "%s: unable to copy UTF-32 stream to UTF-8 string.", error,
	        [&]( size_t *utf8_string_index )
	{
		return runic_utf8_string_with_index_copy_from_utf32_stream(
		        utf8_string, utf8_string_size, utf8_string_index, utf32_stream, utf32_stream_size, byte_order, error );
	} );
}

int runic_utf8_string_with_index_copy_from_utf32_stream(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     const uint8_t *utf32_stream,
     size_t utf32_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, utf8_string_index, runic_internal::utf32_stream_source{ utf32_stream, utf32_stream_size, byte_order }, error );
}

// Compares with a UTF-32 stream read in byte_order, using the same template as every other compare
// in this file.
int runic_utf8_string_compare_with_utf32_stream(
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const uint8_t *utf32_stream,
     size_t utf32_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	return runic_internal::string_compare_with<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, runic_internal::utf32_stream_source{ utf32_stream, utf32_stream_size, byte_order }, error );
}
