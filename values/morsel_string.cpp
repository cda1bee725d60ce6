/*
 * String values. The conversions are the text encodings'; this file picks
 * the family from the code page, owns the buffer, handles the empty string
 * and reports failures.
 *
 * The text of a string ends at its first NUL character. The text encodings'
 * UTF-8 family stops there when it reads a stream, while their UTF-16 and
 * UTF-32 families read the whole stream; so UTF-16 and UTF-32 text is made
 * from the UTF-8 text, in a scratch buffer: nothing after the NUL is ever
 * decoded (data behind it cannot make one width fail where another
 * succeeds), every width holds the same characters, and size and copy agree.
 *
 * Code page 0x800004B0 is UTF-16 little-endian that falls back to US-ASCII
 * when its size is odd or it does not decode. The failed attempt works on an
 * error object of its own, so the caller's messages stay as they were.
 */
#include "values/morsel_string.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "core/byte_order.h"
#include "encodings/runic_byte_stream.h"
#include "encodings/runic_codepage.h"
#include "encodings/runic_unicode_stream.h"
#include "encodings/runic_utf16_string.h"
#include "encodings/runic_utf32_string.h"
#include "encodings/runic_utf8_string.h"
#include "values/morsel_internal_support.h"
#include "values/morsel_internal_utf16_stream.h"

namespace {

using morsel_internal::maximum_size;

/* The 40 code pages of string data. */
constexpr int32_t accepted_codepages[] = {
	874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258,
	20127, 20866, 21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28600, 28601,
	28603, 28604, 28605, 28606,
	MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN, MORSEL_CODEPAGE_UTF16_BIG_ENDIAN,
	MORSEL_CODEPAGE_UTF32_LITTLE_ENDIAN, MORSEL_CODEPAGE_UTF32_BIG_ENDIAN,
	MORSEL_CODEPAGE_UTF7, MORSEL_CODEPAGE_UTF8, MORSEL_CODEPAGE_SCSU,
	MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN_ASCII_FALLBACK,
};

// Pins the table's length (14 + 14 + 4 + 4 + 3 + 1 entries); adding or removing a code page
// without updating the count stops the build.
static_assert( std::size( accepted_codepages ) == 40 );

// Linear search over the table. Only morsel_string_copy_from_byte_stream consults it; the text
// functions use whatever code page the string already holds.
constexpr bool is_accepted_codepage( int32_t codepage )
{
	return std::find( std::begin( accepted_codepages ), std::end( accepted_codepages ), codepage ) != std::end( accepted_codepages );
}

/* How the data of a code page is read and written. */
enum class stream_kind
{
	utf16,
	utf32,
	utf7,
	utf8,
	scsu,
	// Every code page that form_of does not name, which covers the single- and multi-byte code
	// pages of the table, is read through the byte stream family with the code page as parameter.
	byte,
	// Decided per data on each call: UTF-16 little-endian when the data reads as such, US-ASCII
	// otherwise.
	utf16_ascii_fallback,
};

// The reading recipe for one code page. form_of builds it anew from string->codepage at each call;
// the string never stores it.
struct stream_form
{
	stream_kind kind;
	int parameter;       /* the byte order, or the code page of a byte stream */
	const char *name;    /* "UTF-16 stream" ..., for the messages */
};

// The default case takes any number not listed, accepted or not, and sends it to the byte stream
// family with the number itself as parameter.
constexpr stream_form form_of( int32_t codepage )
{
	switch( codepage )
	{
		case MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN: return { stream_kind::utf16, ENDIAN_LITTLE, "UTF-16 stream" };
		case MORSEL_CODEPAGE_UTF16_BIG_ENDIAN:    return { stream_kind::utf16, ENDIAN_BIG, "UTF-16 stream" };
		case MORSEL_CODEPAGE_UTF32_LITTLE_ENDIAN: return { stream_kind::utf32, ENDIAN_LITTLE, "UTF-32 stream" };
		case MORSEL_CODEPAGE_UTF32_BIG_ENDIAN:    return { stream_kind::utf32, ENDIAN_BIG, "UTF-32 stream" };
		case MORSEL_CODEPAGE_UTF7:                return { stream_kind::utf7, 0, "UTF-7 stream" };
		case MORSEL_CODEPAGE_UTF8:                return { stream_kind::utf8, 0, "UTF-8 stream" };
		case MORSEL_CODEPAGE_SCSU:                return { stream_kind::scsu, 0, "SCSU stream" };
		/* Only the US-ASCII attempt ever reports. */
		case MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN_ASCII_FALLBACK:
			// The parameter is not consulted: the fallback cases in utf8_size_of and utf8_copy_of
			// build the plain UTF-16 little-endian form afresh.
			return { stream_kind::utf16_ascii_fallback, ENDIAN_LITTLE, "byte stream" };
		default:                                  return { stream_kind::byte, codepage, "byte stream" };
	}
}

// Declared ahead because reads_as_utf16_little_endian, defined next, calls it, while utf8_size_of
// in turn calls that function for code page 0x800004B0.
int utf8_size_of( const stream_form &form, const uint8_t *data, size_t data_size, size_t *utf8_string_size, mishap_error_t **error );

/* Whether data of code page 0x800004B0 is read as UTF-16 little-endian: it
 * has an even size and its text decodes. The attempt reports into an error
 * object of its own, so that nothing of it reaches the caller's. */
bool reads_as_utf16_little_endian( const uint8_t *data, size_t data_size )
{
	// An odd size rules out UTF-16 without trying a decoder: for example, 5 bytes are two units
	// and a stray byte.
	if( data_size % 2 != 0 )
	{
		return false;
	}
	// A separate error object that starts null and is freed right after the attempt, whether the
	// attempt succeeded or failed.
	mishap_error_t *attempt_error = nullptr;
	size_t size = 0;

	// This goes through utf8_size_of with the plain UTF-16 form, so the fast path and then the
	// careful path judge the data exactly as they would a true UTF-16 string.
	const int result = utf8_size_of( form_of( MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN ), data, data_size, &size, &attempt_error );

	mishap_error_free( &attempt_error );

	// Any other result, such as -1 from a bad surrogate, selects US-ASCII.
	return result == 1;
}

/* UTF-8 text of the data: the size, units and NUL. */
int utf8_size_of( const stream_form &form, const uint8_t *data, size_t data_size, size_t *utf8_string_size, mishap_error_t **error )
{
	switch( form.kind )
	{
		case stream_kind::utf16:
			// On decline, the fast path has reported nothing and written no size, so the careful
			// call starts clean; for bad data, its messages are the ones the caller sees.
			if( morsel_internal::utf8_string_size_from_utf16_stream_fast( data, data_size, form.parameter, utf8_string_size ) == 1 )
			{
				return 1;
			}
			return runic_utf8_string_size_from_utf16_stream( data, data_size, form.parameter, utf8_string_size, error );

		case stream_kind::utf32:
			// UTF-32 and the other kinds have no fast path and go straight to the text encodings.
			return runic_utf8_string_size_from_utf32_stream( data, data_size, form.parameter, utf8_string_size, error );

		case stream_kind::utf7:
			return runic_utf8_string_size_from_utf7_stream( data, data_size, utf8_string_size, error );

		case stream_kind::utf8:
			return runic_utf8_string_size_from_utf8_stream( data, data_size, utf8_string_size, error );

		case stream_kind::scsu:
			return runic_utf8_string_size_from_scsu_stream( data, data_size, utf8_string_size, error );

		case stream_kind::byte:
			return runic_utf8_string_size_from_byte_stream( data, data_size, form.parameter, utf8_string_size, error );

		case stream_kind::utf16_ascii_fallback:
			// Size and copy ask this same question of the same bytes, so they always pick the same
			// reading; a size taken from UTF-16 is never followed by a US-ASCII copy.
			if( reads_as_utf16_little_endian( data, data_size ) )
			{
				return utf8_size_of( form_of( MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN ), data, data_size, utf8_string_size, error );
			}
			// This uses RUNIC_CODEPAGE_ASCII, not form.parameter, which holds a byte order for
			// this kind.
			return runic_utf8_string_size_from_byte_stream( data, data_size, RUNIC_CODEPAGE_ASCII, utf8_string_size, error );
	}
	// All seven kinds return inside the switch, so only a value outside the enum reaches this.
	return -1;
}

int utf8_copy_of( const stream_form &form, uint8_t *utf8_string, size_t utf8_string_size, size_t *utf8_string_index, const uint8_t *data, size_t data_size, mishap_error_t **error )
{
	switch( form.kind )
	{
		case stream_kind::utf16:
			// On decline, the target may hold part of the text, but *utf8_string_index is
			// untouched, so the careful copy restarts at the same index and overwrites it.
			if( morsel_internal::utf8_string_with_index_copy_from_utf16_stream_fast( utf8_string, utf8_string_size, utf8_string_index, data, data_size, form.parameter ) == 1 )
			{
				return 1;
			}
			return runic_utf8_string_with_index_copy_from_utf16_stream( utf8_string, utf8_string_size, utf8_string_index, data, data_size, form.parameter, error );

		case stream_kind::utf32:
			return runic_utf8_string_with_index_copy_from_utf32_stream( utf8_string, utf8_string_size, utf8_string_index, data, data_size, form.parameter, error );

		case stream_kind::utf7:
			return runic_utf8_string_with_index_copy_from_utf7_stream( utf8_string, utf8_string_size, utf8_string_index, data, data_size, error );

		case stream_kind::utf8:
			return runic_utf8_string_with_index_copy_from_utf8_stream( utf8_string, utf8_string_size, utf8_string_index, data, data_size, error );

		case stream_kind::scsu:
			return runic_utf8_string_with_index_copy_from_scsu_stream( utf8_string, utf8_string_size, utf8_string_index, data, data_size, error );

		case stream_kind::byte:
			return runic_utf8_string_with_index_copy_from_byte_stream( utf8_string, utf8_string_size, utf8_string_index, data, data_size, form.parameter, error );

		case stream_kind::utf16_ascii_fallback:
			/* Whether the data reads as UTF-16 decides, not whether its text
			 * fits: the copy writes the text whose size the size reports. */
			if( reads_as_utf16_little_endian( data, data_size ) )
			{
				// Re-enters with the plain UTF-16 form, so the fast path is tried here too.
				return utf8_copy_of( form_of( MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN ), utf8_string, utf8_string_size, utf8_string_index, data, data_size, error );
			}
			return runic_utf8_string_with_index_copy_from_byte_stream( utf8_string, utf8_string_size, utf8_string_index, data, data_size, RUNIC_CODEPAGE_ASCII, error );
	}
	return -1;
}

/* The text encodings' functions of each width: streams written from a
 * string of the width, and (for UTF-16 and UTF-32) the width's string from
 * a UTF-8 string. */
template <typename Unit>
struct width_functions;

// There is no string_size_from_utf8 in this width: UTF-8 text comes straight from utf8_size_of and
// utf8_copy_of, so this width needs only the stream writers.
template <>
struct width_functions<uint8_t>
{
	// Fills the %s for the width in every message of text_size, text_copy and text_parse.
	static constexpr const char *name = "UTF-8";
	static constexpr auto utf16_stream_size = runic_utf16_stream_size_from_utf8;
	static constexpr auto utf16_stream_copy = runic_utf16_stream_copy_from_utf8;
	static constexpr auto utf32_stream_size = runic_utf32_stream_size_from_utf8;
	static constexpr auto utf32_stream_copy = runic_utf32_stream_copy_from_utf8;
	static constexpr auto utf7_stream_size = runic_utf7_stream_size_from_utf8;
	static constexpr auto utf7_stream_copy = runic_utf7_stream_copy_from_utf8;
	static constexpr auto utf8_stream_size = runic_utf8_stream_size_from_utf8;
	static constexpr auto utf8_stream_copy = runic_utf8_stream_copy_from_utf8;
	// Unlike the others, the byte stream writers take a code page, supplied from form.parameter.
	static constexpr auto byte_stream_size = runic_byte_stream_size_from_utf8;
	static constexpr auto byte_stream_copy = runic_byte_stream_copy_from_utf8;
};

template <>
struct width_functions<uint16_t>
{
	static constexpr const char *name = "UTF-16";
	static constexpr auto utf16_stream_size = runic_utf16_stream_size_from_utf16;
	static constexpr auto utf16_stream_copy = runic_utf16_stream_copy_from_utf16;
	static constexpr auto utf32_stream_size = runic_utf32_stream_size_from_utf16;
	static constexpr auto utf32_stream_copy = runic_utf32_stream_copy_from_utf16;
	static constexpr auto utf7_stream_size = runic_utf7_stream_size_from_utf16;
	static constexpr auto utf7_stream_copy = runic_utf7_stream_copy_from_utf16;
	static constexpr auto utf8_stream_size = runic_utf8_stream_size_from_utf16;
	static constexpr auto utf8_stream_copy = runic_utf8_stream_copy_from_utf16;
	static constexpr auto byte_stream_size = runic_byte_stream_size_from_utf16;
	static constexpr auto byte_stream_copy = runic_byte_stream_copy_from_utf16;
	// These two turn the UTF-8 scratch text into this width; only UTF-16 and UTF-32 have them, and
	// text_size and text_copy use them after utf8_scratch.
	static constexpr auto string_size_from_utf8 = runic_utf16_string_size_from_utf8;
	static constexpr auto string_copy_from_utf8 = runic_utf16_string_with_index_copy_from_utf8;
};

template <>
struct width_functions<uint32_t>
{
	static constexpr const char *name = "UTF-32";
	static constexpr auto utf16_stream_size = runic_utf16_stream_size_from_utf32;
	static constexpr auto utf16_stream_copy = runic_utf16_stream_copy_from_utf32;
	static constexpr auto utf32_stream_size = runic_utf32_stream_size_from_utf32;
	static constexpr auto utf32_stream_copy = runic_utf32_stream_copy_from_utf32;
	static constexpr auto utf7_stream_size = runic_utf7_stream_size_from_utf32;
	static constexpr auto utf7_stream_copy = runic_utf7_stream_copy_from_utf32;
	static constexpr auto utf8_stream_size = runic_utf8_stream_size_from_utf32;
	static constexpr auto utf8_stream_copy = runic_utf8_stream_copy_from_utf32;
	static constexpr auto byte_stream_size = runic_byte_stream_size_from_utf32;
	static constexpr auto byte_stream_copy = runic_byte_stream_copy_from_utf32;
	static constexpr auto string_size_from_utf8 = runic_utf32_string_size_from_utf8;
	static constexpr auto string_copy_from_utf8 = runic_utf32_string_with_index_copy_from_utf8;
};

// Lets unique_ptr release memory from std::malloc with std::free, matching the allocation in
// utf8_scratch.
struct free_deleter
{
	void operator()( void *pointer ) const { std::free( pointer ); }
};

using scratch_buffer = std::unique_ptr<uint8_t, free_deleter>;

/* The UTF-8 text of the data in a buffer of its own, for the UTF-16 and
 * UTF-32 forms; null after the messages. */
scratch_buffer utf8_scratch( const stream_form &form, const uint8_t *data, size_t data_size, size_t *scratch_size, const char *function, mishap_error_t **error )
{
	size_t size = 0;

	// Measures first, so the buffer is exactly the UTF-8 text's size, NUL included.
	if( utf8_size_of( form, data, data_size, &size, error ) != 1 )
	{
		return nullptr;
	}
	scratch_buffer scratch( static_cast<uint8_t *>( std::malloc( size ) ) );

	if( scratch == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create UTF-8 string.", function );
		return nullptr;
	}
	size_t index = 0;

	// On every failure return, scratch goes out of scope and its deleter frees the buffer, so no
	// path keeps the memory.
	if( utf8_copy_of( form, scratch.get(), size, &index, data, data_size, error ) != 1 )
	{
		return nullptr;
	}
	*scratch_size = index;

	// scratch_size was set from the copy's final index, counted from 0, so it is the number of
	// UTF-8 units written, NUL included.
	return scratch;
}

bool check_string( const morsel_string_t *string, const char *function, mishap_error_t **error )
{
	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid string.", function );
		return false;
	}
	return true;
}

// Strings take no format flags: any non-zero value, such as 0x00000001, is refused with the value
// shown in hex.
bool check_format_flags( uint32_t string_format_flags, const char *function, mishap_error_t **error )
{
	if( string_format_flags != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported string format flags: 0x%08" PRIx32 ".", function, string_format_flags );
		return false;
	}
	return true;
}

/* Frees owned data; the string then holds nothing. */
void release_data( morsel_string_t *string )
{
	// Data without the flag belongs elsewhere and is only dropped from the string, not freed.
	if( ( string->flags & MORSEL_STRING_FLAG_OWNS_DATA ) != 0 )
	{
		std::free( string->data );
	}
	string->data = nullptr;
	string->data_size = 0;
	// Clears only the ownership bit and keeps the other flag bits; the cast narrows the
	// complemented mask to 8 bits.
	string->flags &= static_cast<uint8_t>( ~MORSEL_STRING_FLAG_OWNS_DATA );
}

bool is_empty( const morsel_string_t *string )
{
	// A null pointer with a size, or a pointer with size 0, both count as empty, and either reads
	// as a lone NUL.
	return string->data == nullptr || string->data_size == 0;
}

template <typename Unit>
int text_size(
     const char *function,
     morsel_string_t *string,
     size_t *string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	using width = width_functions<Unit>;

	if( !check_string( string, function, error ) || !check_format_flags( string_format_flags, function, error ) )
	{
		return -1;
	}
	// An empty string is the text of a lone NUL: size 1 in any width. string_size is checked here
	// because this branch writes it directly.
	if( is_empty( string ) )
	{
		if( string_size == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
			 "%s: invalid %s string size.", function, width::name );
			return -1;
		}
		*string_size = 1;

		return 1;
	}
	const stream_form form = form_of( string->codepage );
	int result = -1;

	if constexpr( sizeof( Unit ) == 1 )
	{
		result = utf8_size_of( form, string->data, string->data_size, string_size, error );
	}
	else
	{
		size_t scratch_size = 0;
		// Measuring the UTF-8 scratch text, not the stream, keeps UTF-16 and UTF-32 sizes in step
		// with their copies, which also work from that text.
		scratch_buffer scratch = utf8_scratch( form, string->data, string->data_size, &scratch_size, function, error );

		if( scratch != nullptr )
		{
			// scratch_size includes the NUL, so the width's size counts its terminator too.
			result = width::string_size_from_utf8( scratch.get(), scratch_size, string_size, error );
		}
	}
	// Adds to whatever the failed call reported. For example, UTF-16 of a bad UTF-32 stream adds
	// "unable to determine UTF-16 string size of UTF-32 stream." This also follows a failed
	// scratch allocation, since result stays -1.
	if( result != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to determine %s string size of %s.", function, width::name, form.name );
		return -1;
	}
	return 1;
}

template <typename Unit>
int text_copy(
     const char *function,
     morsel_string_t *string,
     Unit *target,
     size_t target_size,
     size_t *target_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	using width = width_functions<Unit>;

	if( !check_string( string, function, error ) || !check_format_flags( string_format_flags, function, error ) )
	{
		return -1;
	}
	// An empty string writes one 0 at *target_index and advances it by 1. With index 3 in a 4-unit
	// buffer, target[3] becomes 0 and the index 4; index 4 in the same buffer is too small.
	if( is_empty( string ) )
	{
		if( target == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
			 "%s: invalid %s string.", function, width::name );
			return -1;
		}
		if( target_size > maximum_size )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
			 "%s: invalid %s string size value exceeds maximum.", function, width::name );
			return -1;
		}
		if( target_index == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
			 "%s: invalid %s string index.", function, width::name );
			return -1;
		}
		if( *target_index >= target_size )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: %s string is too small.", function, width::name );
			return -1;
		}
		target[ *target_index ] = 0;
		*target_index += 1;

		return 1;
	}
	const stream_form form = form_of( string->codepage );
	int result = -1;

	/* The converters advance the index as they write; the caller's index
	 * moves only when the whole text is written. */
	size_t index = target_index != nullptr ? *target_index : 0;
	// A null caller index is passed on as null, leaving its check to the converter; the 0 is not
	// used then.
	size_t *index_address = target_index != nullptr ? &index : nullptr;

	if constexpr( sizeof( Unit ) == 1 )
	{
		// UTF-8 targets are written straight from the stream, with no scratch buffer.
		result = utf8_copy_of( form, target, target_size, index_address, string->data, string->data_size, error );
	}
	else
	{
		size_t scratch_size = 0;
		scratch_buffer scratch = utf8_scratch( form, string->data, string->data_size, &scratch_size, function, error );

		if( scratch != nullptr )
		{
			result = width::string_copy_from_utf8( target, target_size, index_address, scratch.get(), scratch_size, error );
		}
	}
	// The message names the stream, then the width, for example "unable to copy UTF-32 stream to
	// UTF-16 string." On this path the caller's index is left where it was, although the target
	// may hold part of the text.
	if( result != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy %s to %s string.", function, form.name, width::name );
		return -1;
	}
	*target_index = index;

	// Reached only after a successful copy, once the caller's index has taken the local index's
	// final value.
	return 1;
}

/* The stream of the string's code page written from a source string:
 * its size in bytes, then the bytes. */
template <typename Unit>
int stream_size_from( const stream_form &form, const Unit *source, size_t source_size, size_t *stream_size, mishap_error_t **error )
{
	using width = width_functions<Unit>;

	*stream_size = 0;

	// *stream_size was zeroed before the switch, so a kind without a writer returns -1 with 0 and
	// not a stale size.
	switch( form.kind )
	{
		case stream_kind::utf16: return width::utf16_stream_size( source, source_size, stream_size, error );
		case stream_kind::utf32: return width::utf32_stream_size( source, source_size, stream_size, error );
		case stream_kind::utf7:  return width::utf7_stream_size( source, source_size, stream_size, error );
		case stream_kind::utf8:  return width::utf8_stream_size( source, source_size, stream_size, error );
		case stream_kind::byte:  return width::byte_stream_size( source, source_size, form.parameter, stream_size, error );
		// Covers SCSU and the 0x800004B0 fallback, which have readers but no writers; text_parse
		// refuses both before calling.
		default:                 return -1;
	}
}

template <typename Unit>
int stream_copy_from( const stream_form &form, uint8_t *stream, size_t stream_size, const Unit *source, size_t source_size, mishap_error_t **error )
{
	using width = width_functions<Unit>;

	switch( form.kind )
	{
		case stream_kind::utf16: return width::utf16_stream_copy( stream, stream_size, form.parameter, source, source_size, error );
		case stream_kind::utf32: return width::utf32_stream_copy( stream, stream_size, form.parameter, source, source_size, error );
		case stream_kind::utf7:  return width::utf7_stream_copy( stream, stream_size, source, source_size, error );
		case stream_kind::utf8:  return width::utf8_stream_copy( stream, stream_size, source, source_size, error );
		case stream_kind::byte:  return width::byte_stream_copy( stream, stream_size, form.parameter, source, source_size, error );
		default:                 return -1;
	}
}

// Replaces the string's data with its code page's encoding of the source text, from *source_index
// to the end; the code page itself is kept.
template <typename Unit>
int text_parse(
     const char *function,
     morsel_string_t *string,
     const Unit *source,
     size_t source_size,
     size_t *source_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	using width = width_functions<Unit>;

	if( !check_string( string, function, error ) )
	{
		return -1;
	}
	if( source_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid %s string size value exceeds maximum.", function, width::name );
		return -1;
	}
	if( source_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s string index.", function, width::name );
		return -1;
	}
	// Needs at least one unit left: with source_size 5, index 4 passes and index 5 fails.
	if( *source_index >= source_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: %s string is too small.", function, width::name );
		return -1;
	}
	// Here the flags are checked after the size and index, so a bad index is reported before bad
	// flags; text_size and text_copy check the flags first.
	if( !check_format_flags( string_format_flags, function, error ) )
	{
		return -1;
	}
	const stream_form form = form_of( string->codepage );

	// This refusal also releases the old data, so the string is left empty.
	if( form.kind == stream_kind::scsu || form.kind == stream_kind::utf16_ascii_fallback )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported encoding.", function );
		release_data( string );
		return -1;
	}
	/* The converter reports a null source itself. */
	const Unit *remainder = source != nullptr ? &( source[ *source_index ] ) : nullptr;
	// At least 1, since the index is below the size.
	const size_t remainder_size = source_size - *source_index;
	size_t stream_size = 0;

	// A failed measure releases the old data too.
	if( stream_size_from( form, remainder, remainder_size, &stream_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to determine %s size of %s string.", function, form.name, width::name );
		release_data( string );
		return -1;
	}
	// The old data goes only after the new size is known, so a failed allocation below leaves the
	// string empty with its code page.
	release_data( string );

	// A stream size of 0 leaves no buffer, and is_empty then reads the string as a lone NUL.
	if( stream_size > 0 )
	{
		auto *data = static_cast<uint8_t *>( std::malloc( stream_size ) );

		if( data == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
			 "%s: unable to create string data.", function );
			return -1;
		}
		// Attached before the copy, so release_data frees the buffer if the copy fails.
		string->data = data;
		string->data_size = stream_size;
		string->flags |= MORSEL_STRING_FLAG_OWNS_DATA;

		if( stream_copy_from( form, data, stream_size, remainder, remainder_size, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
			 "%s: unable to copy %s from %s string.", function, form.name, width::name );
			release_data( string );
			return -1;
		}
	}
	/* The whole remainder counts as read, also past a NUL that ended it. */
	*source_index = source_size;

	// The remainder counts as consumed: *source_index now equals source_size, so a second call
	// with the same index fails as too small.
	return 1;
}

} // namespace

int morsel_string_initialize(
     morsel_string_t **string,
     mishap_error_t **error )
{
	static const char *function = "morsel_string_initialize";

	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid string.", function );
		return -1;
	}
	// *string must be null on entry, so an existing instance is never replaced.
	if( *string != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid string value already set.", function );
		return -1;
	}
	auto *new_string = static_cast<morsel_string_t *>( std::calloc( 1, sizeof( morsel_string_t ) ) );

	if( new_string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create string.", function );
		return -1;
	}
	// calloc zeroed the data, size and flags, so a new string is empty, owns nothing and reads as
	// UTF-8.
	new_string->codepage = MORSEL_CODEPAGE_UTF8;

	*string = new_string;

	return 1;
}

int morsel_string_free(
     morsel_string_t **string,
     mishap_error_t **error )
{
	static const char *function = "morsel_string_free";

	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid string.", function );
		return -1;
	}
	// A null *string is accepted and returns 1, and a freed string is nulled, so a repeated call
	// finds null.
	if( *string != nullptr )
	{
		release_data( *string );
		std::free( *string );
		*string = nullptr;
	}
	return 1;
}

int morsel_string_clone(
     morsel_string_t **destination_string,
     morsel_string_t *source_string,
     mishap_error_t **error )
{
	static const char *function = "morsel_string_clone";

	if( destination_string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid destination string.", function );
		return -1;
	}
	if( *destination_string != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: destination string already set.", function );
		return -1;
	}
	// A null source returns 1 and leaves the destination null.
	if( source_string == nullptr )
	{
		return 1;
	}
	auto *clone = static_cast<morsel_string_t *>( std::calloc( 1, sizeof( morsel_string_t ) ) );

	if( clone == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create destination string.", function );
		return -1;
	}
	clone->codepage = source_string->codepage;

	// Owned bytes are duplicated so each string frees its own. Owned but empty data takes neither
	// branch, and the clone comes out empty with no flags.
	if( ( source_string->flags & MORSEL_STRING_FLAG_OWNS_DATA ) != 0 && source_string->data != nullptr && source_string->data_size > 0 )
	{
		clone->data = static_cast<uint8_t *>( std::malloc( source_string->data_size ) );

		if( clone->data == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
			 "%s: unable to create destination string data.", function );
			// The clone holds no data yet, so freeing the struct is enough.
			std::free( clone );
			return -1;
		}
		std::memcpy( clone->data, source_string->data, source_string->data_size );

		clone->data_size = source_string->data_size;
		// The clone's flags hold only the ownership bit; no other bit of the source carries over.
		clone->flags = MORSEL_STRING_FLAG_OWNS_DATA;
	}
	else if( ( source_string->flags & MORSEL_STRING_FLAG_OWNS_DATA ) == 0 )
	{
		/* The same bytes, still the caller's. */
		clone->data = source_string->data;
		clone->data_size = source_string->data_size;
	}
	*destination_string = clone;

	return 1;
}

int morsel_string_copy_from_byte_stream(
     morsel_string_t *string,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int32_t encoding,
     mishap_error_t **error )
{
	static const char *function = "morsel_string_copy_from_byte_stream";

	if( !check_string( string, function, error ) )
	{
		return -1;
	}
	// A null byte stream is refused even when byte_stream_size is 0.
	if( byte_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte stream.", function );
		return -1;
	}
	if( byte_stream_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid byte stream size value exceeds maximum.", function );
		return -1;
	}
	// Checked against the table, because this is the one place a code page enters the string.
	if( !is_accepted_codepage( encoding ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported encoding.", function );
		return -1;
	}
	uint8_t *data = nullptr;

	// With size 0 nothing is allocated, and the string ends empty but with the new code page.
	if( byte_stream_size > 0 )
	{
		/* Allocated before the old data goes: the bytes may be the string's own. */
		data = static_cast<uint8_t *>( std::malloc( byte_stream_size ) );

		if( data == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
			 "%s: unable to create string data.", function );
			// After a failed allocation, the old data is released and the code page stays
			// unchanged, so the string is left empty.
			release_data( string );
			return -1;
		}
		std::memcpy( data, byte_stream, byte_stream_size );
	}
	release_data( string );

	if( data != nullptr )
	{
		string->data = data;
		string->data_size = byte_stream_size;
		string->flags |= MORSEL_STRING_FLAG_OWNS_DATA;
	}
	// Set last, only on success, so failures before this point keep the previous code page.
	string->codepage = encoding;

	return 1;
}

int morsel_string_copy_from_utf8_string_with_index(
     morsel_string_t *string,
     const uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Each public function passes its own name, which starts every message produced below; Unit is
	// deduced from the source pointer type.
	return text_parse( "morsel_string_copy_from_utf8_string_with_index", string, utf8_string, utf8_string_size, utf8_string_index, string_format_flags, error );
}

int morsel_string_get_utf8_string_size(
     morsel_string_t *string,
     size_t *utf8_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The Unit is given explicitly because no argument of text_size has the unit type from which
	// it could be deduced.
	return text_size<uint8_t>( "morsel_string_get_utf8_string_size", string, utf8_string_size, string_format_flags, error );
}

int morsel_string_copy_to_utf8_string_with_index(
     morsel_string_t *string,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Unit is deduced as uint8_t from the target pointer, which selects the direct UTF-8 path in
	// text_copy.
	return text_copy( "morsel_string_copy_to_utf8_string_with_index", string, utf8_string, utf8_string_size, utf8_string_index, string_format_flags, error );
}

int morsel_string_copy_from_utf16_string_with_index(
     morsel_string_t *string,
     const uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return text_parse( "morsel_string_copy_from_utf16_string_with_index", string, utf16_string, utf16_string_size, utf16_string_index, string_format_flags, error );
}

int morsel_string_get_utf16_string_size(
     morsel_string_t *string,
     size_t *utf16_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return text_size<uint16_t>( "morsel_string_get_utf16_string_size", string, utf16_string_size, string_format_flags, error );
}

int morsel_string_copy_to_utf16_string_with_index(
     morsel_string_t *string,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return text_copy( "morsel_string_copy_to_utf16_string_with_index", string, utf16_string, utf16_string_size, utf16_string_index, string_format_flags, error );
}

int morsel_string_copy_from_utf32_string_with_index(
     morsel_string_t *string,
     const uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return text_parse( "morsel_string_copy_from_utf32_string_with_index", string, utf32_string, utf32_string_size, utf32_string_index, string_format_flags, error );
}

int morsel_string_get_utf32_string_size(
     morsel_string_t *string,
     size_t *utf32_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return text_size<uint32_t>( "morsel_string_get_utf32_string_size", string, utf32_string_size, string_format_flags, error );
}

int morsel_string_copy_to_utf32_string_with_index(
     morsel_string_t *string,
     uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return text_copy( "morsel_string_copy_to_utf32_string_with_index", string, utf32_string, utf32_string_size, utf32_string_index, string_format_flags, error );
}
