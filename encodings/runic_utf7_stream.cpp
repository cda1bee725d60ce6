/*
 * UTF-7 streams from UTF-8, UTF-16 and UTF-32 strings: each function is one
 * pairing of a string source and the UTF-7 target of the conversion in
 * runic_internal_conversion.h. UTF-7 carries no byte-order mark and keeps its
 * base64 shift state from one code point to the next; its writer closes every
 * run with '-' and steps back over it when the next code point continues the
 * run, so the stream is complete after every code point.
 */
#include "encodings/runic_internal_conversion.h"
#include "encodings/runic_unicode_stream.h"
#include "encodings/runic_utf7.h"

namespace {

struct utf7_stream_target
{
	static constexpr const char *name = "UTF-7";
	static constexpr size_t mark_size = 0;
	static constexpr size_t unit_bytes = 1;
	static constexpr bool takes_byte_order = false;

	uint32_t base64_data = 0; /* shift state, fresh for every call */
	int byte_order = 0;         /* unused: UTF-7 has no byte order */

	int size( runic_unicode_character_t code_point, size_t *count, mishap_error_t **error )
	{
		return runic_unicode_character_size_to_utf7_stream( code_point, count, &base64_data, error );
	}
	int write( runic_unicode_character_t code_point, uint8_t *stream, size_t stream_size, size_t *index, mishap_error_t **error )
	{
		return runic_unicode_character_copy_to_utf7_stream( code_point, stream, stream_size, index, &base64_data, error );
	}
};

} // namespace

int runic_utf7_stream_size_from_utf8(
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf7_stream_size,
     mishap_error_t **error )
{
	return runic_internal::stream_size_from<utf7_stream_target>( __func__, runic_internal::utf8_string_source{ utf8_string, utf8_string_size }, utf7_stream_size, error );
}

int runic_utf7_stream_copy_from_utf8(
     uint8_t *utf7_stream,
     size_t utf7_stream_size,
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     mishap_error_t **error )
{
	return runic_internal::stream_copy_from<utf7_stream_target>( __func__, utf7_stream, utf7_stream_size, 0, runic_internal::utf8_string_source{ utf8_string, utf8_string_size }, "UTF-8 string", error );
}

int runic_utf7_stream_size_from_utf16(
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf7_stream_size,
     mishap_error_t **error )
{
	return runic_internal::stream_size_from<utf7_stream_target>( __func__, runic_internal::utf16_string_source{ utf16_string, utf16_string_size }, utf7_stream_size, error );
}

int runic_utf7_stream_copy_from_utf16(
     uint8_t *utf7_stream,
     size_t utf7_stream_size,
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     mishap_error_t **error )
{
	return runic_internal::stream_copy_from<utf7_stream_target>( __func__, utf7_stream, utf7_stream_size, 0, runic_internal::utf16_string_source{ utf16_string, utf16_string_size }, "UTF-16 string", error );
}

int runic_utf7_stream_size_from_utf32(
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf7_stream_size,
     mishap_error_t **error )
{
	return runic_internal::stream_size_from<utf7_stream_target>( __func__, runic_internal::utf32_string_source{ utf32_string, utf32_string_size }, utf7_stream_size, error );
}

int runic_utf7_stream_copy_from_utf32(
     uint8_t *utf7_stream,
     size_t utf7_stream_size,
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     mishap_error_t **error )
{
	return runic_internal::stream_copy_from<utf7_stream_target>( __func__, utf7_stream, utf7_stream_size, 0, runic_internal::utf32_string_source{ utf32_string, utf32_string_size }, "UTF-32", error );
}
