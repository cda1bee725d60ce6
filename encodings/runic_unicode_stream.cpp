/*
 * UTF-8, UTF-16 and UTF-32 streams from strings, and their byte-order marks:
 * each function is one pairing of a string source and a stream target of
 * the conversion in runic_internal_conversion.h. The UTF-7 streams are in
 * runic_utf7_stream.cpp.
 */
#include "encodings/runic_unicode_stream.h"

#include "encodings/runic_internal_conversion.h"

// Hands the stream, its size and index to the shared byte-order-mark template with the UTF-8
// target; UTF-8 has no byte order, so 0 fills that argument.
int runic_utf8_stream_copy_byte_order_mark(
     uint8_t *utf8_stream,
     size_t utf8_stream_size,
     size_t *utf8_stream_index,
     mishap_error_t **error )
{
	// The template is chosen by the target type alone, and __func__ carries this function's name
	// into it.
	return runic_internal::copy_byte_order_mark<runic_internal::utf8_stream_target>( __func__, utf8_stream, utf8_stream_size, utf8_stream_index, 0, error );
}

// Same template with the UTF-16 target; the caller's byte_order is passed through unchanged and is
// not checked at this level.
int runic_utf16_stream_copy_byte_order_mark(
     uint8_t *utf16_stream,
     size_t utf16_stream_size,
     size_t *utf16_stream_index,
     int byte_order,
     mishap_error_t **error )
{
	return runic_internal::copy_byte_order_mark<runic_internal::utf16_stream_target>( __func__, utf16_stream, utf16_stream_size, utf16_stream_index, byte_order, error );
}

// Same as the UTF-16 variant, with only the target type changed.
int runic_utf32_stream_copy_byte_order_mark(
     uint8_t *utf32_stream,
     size_t utf32_stream_size,
     size_t *utf32_stream_index,
     int byte_order,
     mishap_error_t **error )
{
	return runic_internal::copy_byte_order_mark<runic_internal::utf32_stream_target>( __func__, utf32_stream, utf32_stream_size, utf32_stream_index, byte_order, error );
}

// The size functions take no byte order, so a count cannot depend on the order later chosen for
// the copy. The string pointer and size are bundled into a source object by aggregate
// initialization.
int runic_utf8_stream_size_from_utf8(
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_stream_size,
     mishap_error_t **error )
{
	return runic_internal::stream_size_from<runic_internal::utf8_stream_target>( __func__, runic_internal::utf8_string_source{ utf8_string, utf8_string_size }, utf8_stream_size, error );
}

// Unlike the byte-order-mark functions, the copy functions take no stream index. The template gets
// the stream, its size and a byte order, which is 0 here because UTF-8 has none.
int runic_utf8_stream_copy_from_utf8(
     uint8_t *utf8_stream,
     size_t utf8_stream_size,
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     mishap_error_t **error )
{
	// The literal is passed on as the source's name, along with __func__.
	return runic_internal::stream_copy_from<runic_internal::utf8_stream_target>( __func__, utf8_stream, utf8_stream_size, 0, runic_internal::utf8_string_source{ utf8_string, utf8_string_size }, "UTF-8 string", error );
}

// Pairs the UTF-8 target with a UTF-16 string source; nothing at this level checks the string
// pointer or size, which go to the source as given.
int runic_utf8_stream_size_from_utf16(
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf8_stream_size,
     mishap_error_t **error )
{
	return runic_internal::stream_size_from<runic_internal::utf8_stream_target>( __func__, runic_internal::utf16_string_source{ utf16_string, utf16_string_size }, utf8_stream_size, error );
}

// The copy counterpart of the function above; the byte order stays 0 because the target is still
// UTF-8.
int runic_utf8_stream_copy_from_utf16(
     uint8_t *utf8_stream,
     size_t utf8_stream_size,
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     mishap_error_t **error )
{
	return runic_internal::stream_copy_from<runic_internal::utf8_stream_target>( __func__, utf8_stream, utf8_stream_size, 0, runic_internal::utf16_string_source{ utf16_string, utf16_string_size }, "UTF-16 string", error );
}

// UTF-8 target with a UTF-32 string source, sized and then copied by the two functions that
// follow.
int runic_utf8_stream_size_from_utf32(
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf8_stream_size,
     mishap_error_t **error )
{
	return runic_internal::stream_size_from<runic_internal::utf8_stream_target>( __func__, runic_internal::utf32_string_source{ utf32_string, utf32_string_size }, utf8_stream_size, error );
}

int runic_utf8_stream_copy_from_utf32(
     uint8_t *utf8_stream,
     size_t utf8_stream_size,
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     mishap_error_t **error )
{
	return runic_internal::stream_copy_from<runic_internal::utf8_stream_target>( __func__, utf8_stream, utf8_stream_size, 0, runic_internal::utf32_string_source{ utf32_string, utf32_string_size }, "UTF-32", error );
}

// From here on the targets take a byte order, but only the copy functions receive it; the matching
// size functions have none.
int runic_utf16_stream_size_from_utf8(
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf16_stream_size,
     mishap_error_t **error )
{
	return runic_internal::stream_size_from<runic_internal::utf16_stream_target>( __func__, runic_internal::utf8_string_source{ utf8_string, utf8_string_size }, utf16_stream_size, error );
}

// byte_order sits between the stream size and the string, the parameter order shared by every
// UTF-16 and UTF-32 stream copy in this group.
int runic_utf16_stream_copy_from_utf8(
     uint8_t *utf16_stream,
     size_t utf16_stream_size,
     int byte_order,
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     mishap_error_t **error )
{
	return runic_internal::stream_copy_from<runic_internal::utf16_stream_target>( __func__, utf16_stream, utf16_stream_size, byte_order, runic_internal::utf8_string_source{ utf8_string, utf8_string_size }, "UTF-8 string", error );
}

// A UTF-16 string going to a UTF-16 stream still uses the same generic source and target pairing
// as every other combination.
int runic_utf16_stream_size_from_utf16(
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_stream_size,
     mishap_error_t **error )
{
	return runic_internal::stream_size_from<runic_internal::utf16_stream_target>( __func__, runic_internal::utf16_string_source{ utf16_string, utf16_string_size }, utf16_stream_size, error );
}

int runic_utf16_stream_copy_from_utf16(
     uint8_t *utf16_stream,
     size_t utf16_stream_size,
     int byte_order,
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     mishap_error_t **error )
{
	return runic_internal::stream_copy_from<runic_internal::utf16_stream_target>( __func__, utf16_stream, utf16_stream_size, byte_order, runic_internal::utf16_string_source{ utf16_string, utf16_string_size }, "UTF-16 string", error );
}

// UTF-16 target with a UTF-32 string source; the size and copy functions receive the same source
// object.
int runic_utf16_stream_size_from_utf32(
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf16_stream_size,
     mishap_error_t **error )
{
	return runic_internal::stream_size_from<runic_internal::utf16_stream_target>( __func__, runic_internal::utf32_string_source{ utf32_string, utf32_string_size }, utf16_stream_size, error );
}

int runic_utf16_stream_copy_from_utf32(
     uint8_t *utf16_stream,
     size_t utf16_stream_size,
     int byte_order,
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     mishap_error_t **error )
{
	return runic_internal::stream_copy_from<runic_internal::utf16_stream_target>( __func__, utf16_stream, utf16_stream_size, byte_order, runic_internal::utf32_string_source{ utf32_string, utf32_string_size }, "UTF-32 string", error );
}

// The UTF-32 stream functions repeat the UTF-16 pattern with the utf32_stream_target type.
int runic_utf32_stream_size_from_utf8(
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf32_stream_size,
     mishap_error_t **error )
{
	return runic_internal::stream_size_from<runic_internal::utf32_stream_target>( __func__, runic_internal::utf8_string_source{ utf8_string, utf8_string_size }, utf32_stream_size, error );
}

int runic_utf32_stream_copy_from_utf8(
     uint8_t *utf32_stream,
     size_t utf32_stream_size,
     int byte_order,
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     mishap_error_t **error )
{
	return runic_internal::stream_copy_from<runic_internal::utf32_stream_target>( __func__, utf32_stream, utf32_stream_size, byte_order, runic_internal::utf8_string_source{ utf8_string, utf8_string_size }, "UTF-8 string", error );
}

int runic_utf32_stream_size_from_utf16(
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf32_stream_size,
     mishap_error_t **error )
{
	return runic_internal::stream_size_from<runic_internal::utf32_stream_target>( __func__, runic_internal::utf16_string_source{ utf16_string, utf16_string_size }, utf32_stream_size, error );
}

int runic_utf32_stream_copy_from_utf16(
     uint8_t *utf32_stream,
     size_t utf32_stream_size,
     int byte_order,
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     mishap_error_t **error )
{
	return runic_internal::stream_copy_from<runic_internal::utf32_stream_target>( __func__, utf32_stream, utf32_stream_size, byte_order, runic_internal::utf16_string_source{ utf16_string, utf16_string_size }, "UTF-16 string", error );
}

int runic_utf32_stream_size_from_utf32(
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_stream_size,
     mishap_error_t **error )
{
	return runic_internal::stream_size_from<runic_internal::utf32_stream_target>( __func__, runic_internal::utf32_string_source{ utf32_string, utf32_string_size }, utf32_stream_size, error );
}

// The last pairing, a UTF-32 source to a UTF-32 stream target, with the caller's byte order passed
// through.
int runic_utf32_stream_copy_from_utf32(
     uint8_t *utf32_stream,
     size_t utf32_stream_size,
     int byte_order,
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     mishap_error_t **error )
{
	return runic_internal::stream_copy_from<runic_internal::utf32_stream_target>( __func__, utf32_stream, utf32_stream_size, byte_order, runic_internal::utf32_string_source{ utf32_string, utf32_string_size }, "UTF-32 string", error );
}
