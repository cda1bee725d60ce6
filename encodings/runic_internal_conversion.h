/*
 * The one conversion behind every string and stream function of the text
 * encodings: a source that yields code points (a code-page byte stream, a
 * UTF-7, UTF-8, UTF-16 or UTF-32 string or stream, an SCSU stream) walked
 * into a target (a count, or units written at an index).
 *
 * The rules that must agree between a size function and its copy live here
 * once: the argument checks in their order, the byte-order mark and byte
 * order of a stream, the end of the walk at the first NUL where a family
 * stops there, and the terminating NUL of the string families. So a buffer of
 * exactly the size that a size function reports always receives the whole
 * conversion of the matching copy.
 *
 * Each public function names its source and target; their names fill the
 * messages, which stay exactly those of the public function.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/byte_order.h"
#include "core/mishap_error.h"
#include "encodings/runic_compare.h"
#include "encodings/runic_unicode_character.h"
#include "encodings/runic_unicode_stream.h"

namespace runic_internal {

inline constexpr size_t maximum_size = static_cast<size_t>( INT64_MAX );

/* Sources. Each one has:
 *   data, size       the source and its size in elements (bytes or units)
 *   unit_size        elements per code unit: a size must be a multiple of it,
 *                    and compare drops one final all-zero unit of that width
 *   is_stream        a stream source (the UTF-8 family stops at its NUL)
 *   name             "UTF-16 stream": invalid, exceeds maximum, missing value
 *   reader_name      "UTF-16": unable to copy Unicode character from ...
 *   start()          skips a byte-order mark and settles the byte order
 *   read()           1 with a code point, 0 at the end, -1 on failure
 * and may have always_stops_at_nul (SCSU: every family stops at its NUL).
 * The Unicode sources are here; the code-page, UTF-7 and SCSU sources live
 * beside their members (runic_string_from_byte_stream.cpp,
 * runic_string_from_utf7_stream.cpp, runic_scsu.cpp).
 */

/* A UTF-8 string, or a UTF-8 stream, which may begin with the mark EF BB BF. */
template <bool Stream>
struct utf8_source
{
	static constexpr size_t unit_size = 1;
	static constexpr bool is_stream = Stream;
	static constexpr const char *name = Stream ? "UTF-8 stream" : "UTF-8 string";
	static constexpr const char *reader_name = Stream ? "UTF-8 stream" : "UTF-8";

	const runic_utf8_character_t *data;
	size_t size;

	int start( size_t *index, const char *, mishap_error_t ** )
	{
		*index = 0;

		if( Stream && size >= 3 && data[ 0 ] == 0xef && data[ 1 ] == 0xbb && data[ 2 ] == 0xbf )
		{
			*index = 3;
		}
		return 1;
	}

	int read( runic_unicode_character_t *code_point, size_t *index, const char *, mishap_error_t **error )
	{
		return runic_unicode_character_copy_from_utf8( code_point, data, size, index, error );
	}
};

using utf8_string_source = utf8_source<false>;
using utf8_stream_source = utf8_source<true>;

/* A UTF-16 or UTF-32 string: units in host order, no mark. */
template <typename Unit>
struct unit_string_source
{
	static_assert( sizeof( Unit ) == 2 || sizeof( Unit ) == 4 );

	static constexpr size_t unit_size = 1;
	static constexpr bool is_stream = false;
	static constexpr const char *name = sizeof( Unit ) == 2 ? "UTF-16 string" : "UTF-32 string";
	static constexpr const char *reader_name = sizeof( Unit ) == 2 ? "UTF-16" : "UTF-32";

	const Unit *data;
	size_t size;

	int start( size_t *index, const char *, mishap_error_t ** )
	{
		*index = 0;
		return 1;
	}

	int read( runic_unicode_character_t *code_point, size_t *index, const char *, mishap_error_t **error )
	{
		if constexpr( sizeof( Unit ) == 2 )
		{
			return runic_unicode_character_copy_from_utf16( code_point, data, size, index, error );
		}
		else
		{
			return runic_unicode_character_copy_from_utf32( code_point, data, size, index, error );
		}
	}
};

using utf16_string_source = unit_string_source<runic_utf16_character_t>;
using utf32_string_source = unit_string_source<runic_utf32_character_t>;

/* A UTF-16 (Width 2) or UTF-32 (Width 4) stream. A leading mark is skipped
 * whatever the byte order argument says, and decides the byte order only
 * when that argument is 0: an explicit order wins over a contrary mark. */
template <size_t Width>
struct unicode_stream_source
{
	static_assert( Width == 2 || Width == 4 );

	static constexpr size_t unit_size = Width;
	static constexpr bool is_stream = true;
	static constexpr const char *name = Width == 2 ? "UTF-16 stream" : "UTF-32 stream";
	static constexpr const char *reader_name = name;

	const uint8_t *data;
	size_t size;
	int byte_order;

	/* Called with a non-empty stream whose size is a multiple of Width. */
	int start( size_t *index, const char *function, mishap_error_t **error )
	{
		int mark_byte_order = 0;

		if constexpr( Width == 2 )
		{
			if( data[ 0 ] == 0xfe && data[ 1 ] == 0xff )
			{
				mark_byte_order = ENDIAN_BIG;
			}
			else if( data[ 0 ] == 0xff && data[ 1 ] == 0xfe )
			{
				mark_byte_order = ENDIAN_LITTLE;
			}
		}
		else
		{
			const uint32_t first_unit = byte_order::load_big_endian<uint32_t>( data );

			if( first_unit == 0x0000feffUL )
			{
				mark_byte_order = ENDIAN_BIG;
			}
			else if( first_unit == 0xfffe0000UL )
			{
				mark_byte_order = ENDIAN_LITTLE;
			}
		}
		*index = mark_byte_order != 0 ? Width : 0;

		if( byte_order == 0 )
		{
			byte_order = mark_byte_order;
		}
		if( byte_order != ENDIAN_BIG && byte_order != ENDIAN_LITTLE )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: unsupported byte order.", function );
			return -1;
		}
		return 1;
	}

	int read( runic_unicode_character_t *code_point, size_t *index, const char *, mishap_error_t **error )
	{
		if constexpr( Width == 2 )
		{
			return runic_unicode_character_copy_from_utf16_stream( code_point, data, size, index, byte_order, error );
		}
		else
		{
			return runic_unicode_character_copy_from_utf32_stream( code_point, data, size, index, byte_order, error );
		}
	}
};

using utf16_stream_source = unicode_stream_source<2>;
using utf32_stream_source = unicode_stream_source<4>;

/* String targets: the writer, its size function and, for compare, its
 * reader. "name" fills the destination messages. */
template <typename Unit>
struct string_target
{
	using unit_type = Unit;

	static constexpr const char *name = sizeof( Unit ) == 1 ? "UTF-8" : sizeof( Unit ) == 2 ? "UTF-16" : "UTF-32";

	/* Only the UTF-8 family ends at the first NUL of a stream source: values
	 * that hold several NUL-separated strings keep them all in UTF-16 and
	 * UTF-32. */
	static constexpr bool stops_at_nul_of_streams = sizeof( Unit ) == 1;

	static int size( runic_unicode_character_t code_point, size_t *count, mishap_error_t **error )
	{
		if constexpr( sizeof( Unit ) == 1 )
		{
			return runic_unicode_character_size_to_utf8( code_point, count, error );
		}
		else if constexpr( sizeof( Unit ) == 2 )
		{
			return runic_unicode_character_size_to_utf16( code_point, count, error );
		}
		else
		{
			return runic_unicode_character_size_to_utf32( code_point, count, error );
		}
	}
	static int write( runic_unicode_character_t code_point, Unit *string, size_t string_size, size_t *index, mishap_error_t **error )
	{
		if constexpr( sizeof( Unit ) == 1 )
		{
			return runic_unicode_character_copy_to_utf8( code_point, string, string_size, index, error );
		}
		else if constexpr( sizeof( Unit ) == 2 )
		{
			return runic_unicode_character_copy_to_utf16( code_point, string, string_size, index, error );
		}
		else
		{
			return runic_unicode_character_copy_to_utf32( code_point, string, string_size, index, error );
		}
	}
	static int read( runic_unicode_character_t *code_point, const Unit *string, size_t string_size, size_t *index, mishap_error_t **error )
	{
		if constexpr( sizeof( Unit ) == 1 )
		{
			return runic_unicode_character_copy_from_utf8( code_point, string, string_size, index, error );
		}
		else if constexpr( sizeof( Unit ) == 2 )
		{
			return runic_unicode_character_copy_from_utf16( code_point, string, string_size, index, error );
		}
		else
		{
			return runic_unicode_character_copy_from_utf32( code_point, string, string_size, index, error );
		}
	}
};

using utf8_string_target = string_target<runic_utf8_character_t>;
using utf16_string_target = string_target<runic_utf16_character_t>;
using utf32_string_target = string_target<runic_utf32_character_t>;

/* Argument checks shared by the families, each with its own message. */

inline bool check_pointer( const void *pointer, const char *format, const char *name, const char *function, mishap_error_t **error )
{
	if( pointer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE, format, function, name );
		return false;
	}
	return true;
}

inline bool check_maximum( size_t size, const char *format, const char *name, const char *function, mishap_error_t **error )
{
	if( size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM, format, function, name );
		return false;
	}
	return true;
}

/* The source and its size; with Empty_fails an empty source is an error
 * too. A size that is not a whole number of units is always one. */
template <typename Source>
bool check_source( const Source &source, bool empty_fails, const char *function, mishap_error_t **error )
{
	if( !check_pointer( source.data, "%s: invalid %s.", Source::name, function, error )
	 || !check_maximum( source.size, "%s: invalid %s size value exceeds maximum.", Source::name, function, error ) )
	{
		return false;
	}
	const bool misfit = Source::unit_size > 1 && source.size % Source::unit_size != 0;

	if( misfit || ( empty_fails && source.size == 0 ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS,
		 Source::unit_size > 1 ? MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL : MISHAP_ARGUMENT_ERROR_VALUE_ZERO_OR_LESS,
		 "%s: missing %s value.", function, Source::name );
		return false;
	}
	return true;
}

/* What a walk reports about the code points it read. */
struct walk_result
{
	runic_unicode_character_t last_code_point = 0; /* the last one read */
	bool read_any = false;                         /* whether any was read */
};

/* Reads code points from the source index on and hands each to emit, which
 * adds its own message when it fails. With stop_at_nul the walk ends after
 * the first NUL, which emit has received. A failed read adds "unable to copy
 * Unicode character from <reader_name>." unless reader_name is null (a
 * source that reports under the public function's name). */
/* Whether the source has more to read at the index: besides what lies
 * before its end, a UTF-7 stream can hold a code point in its shift state
 * once its characters are all read. */
template <typename Source>
bool more_to_read( const Source &source, size_t index )
{
	if constexpr( requires { source.holds_code_point(); } )
	{
		if( source.holds_code_point() )
		{
			return true;
		}
	}
	return index < source.size;
}

template <typename Source, typename Emit>
int walk(
     const char *function,
     Source &source,
     size_t source_index,
     bool stop_at_nul,
     const char *reader_name,
     walk_result &result,
     mishap_error_t **error,
     Emit &&emit )
{
	while( more_to_read( source, source_index ) )
	{
		runic_unicode_character_t code_point = 0;

		const int read_result = source.read( &code_point, &source_index, function, error );

		if( read_result == -1 )
		{
			if( reader_name != nullptr )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
				 "%s: unable to copy Unicode character from %s.", function, reader_name );
			}
			return -1;
		}
		if( read_result == 0 )
		{
			break;
		}
		result.last_code_point = code_point;
		result.read_any = true;

		if( emit( code_point ) != 1 )
		{
			return -1;
		}
		if( stop_at_nul && code_point == 0 )
		{
			break;
		}
	}
	return 1;
}

/* The string families end in one NUL unit unless the source's own NUL
 * already ended them. A non-empty source that yields no code point at all
 * (only a byte-order mark, only SCSU tags) still gets its NUL, so that a
 * caller never allocates an empty string that it then reads as terminated. */
constexpr bool needs_terminator( const walk_result &result )
{
	return !result.read_any || result.last_code_point != 0;
}

template <typename Target, typename Source>
constexpr bool string_stops_at_nul()
{
	if constexpr( requires { Source::always_stops_at_nul; } )
	{
		return Source::always_stops_at_nul;
	}
	else
	{
		return Target::stops_at_nul_of_streams && Source::is_stream;
	}
}

/* Size of a string converted from a source, its terminating NUL included. */
template <typename Target, typename Source>
int string_size_from(
     const char *function,
     Source source,
     size_t *string_size,
     mishap_error_t **error )
{
	if( !check_source( source, false, function, error )
	 || !check_pointer( string_size, "%s: invalid %s string size.", Target::name, function, error ) )
	{
		return -1;
	}
	*string_size = 0;

	if( source.size == 0 )
	{
		return 1;
	}
	size_t source_index = 0;

	if( source.start( &source_index, function, error ) != 1 )
	{
		return -1;
	}
	walk_result result;

	const int walk_result_value = walk( function, source, source_index, string_stops_at_nul<Target, Source>(),
	 Source::reader_name, result, error,
	 [&]( runic_unicode_character_t code_point )
	{
		if( Target::size( code_point, string_size, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to unable to determine size of Unicode character in %s.", function, Target::name );
			return -1;
		}
		return 1;
	} );

	if( walk_result_value != 1 )
	{
		return -1;
	}
	if( needs_terminator( result ) )
	{
		*string_size += 1;
	}
	return 1;
}

/* Writes the converted string from the caller's index on, terminating NUL
 * included, and leaves the index behind it. */
template <typename Target, typename Source>
int string_with_index_copy_from(
     const char *function,
     typename Target::unit_type *string,
     size_t string_size,
     size_t *string_index,
     Source source,
     mishap_error_t **error )
{
	if( !check_pointer( string, "%s: invalid %s string.", Target::name, function, error )
	 || !check_maximum( string_size, "%s: invalid %s string size value exceeds maximum.", Target::name, function, error )
	 || !check_pointer( string_index, "%s: invalid %s string index.", Target::name, function, error )
	 || !check_source( source, true, function, error ) )
	{
		return -1;
	}
	size_t source_index = 0;

	if( source.start( &source_index, function, error ) != 1 )
	{
		return -1;
	}
	walk_result result;

	const int walk_result_value = walk( function, source, source_index, string_stops_at_nul<Target, Source>(),
	 Source::reader_name, result, error,
	 [&]( runic_unicode_character_t code_point )
	{
		if( Target::write( code_point, string, string_size, string_index, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_OUTPUT_FAILED,
			 "%s: unable to copy Unicode character to %s.", function, Target::name );
			return -1;
		}
		return 1;
	} );

	if( walk_result_value != 1 )
	{
		return -1;
	}
	if( needs_terminator( result ) )
	{
		if( *string_index >= string_size )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: %s string too small.", function, Target::name );
			return -1;
		}
		string[ *string_index ] = 0;
		*string_index += 1;
	}
	return 1;
}

/* Orders a string against a source code point by code point (values, not
 * collation). One terminating zero unit is dropped on each side; a NUL
 * inside the sizes is compared like any code point. */
template <typename Target, typename Source>
int string_compare_with(
     const char *function,
     const typename Target::unit_type *string,
     size_t string_size,
     Source source,
     mishap_error_t **error )
{
	if( !check_pointer( string, "%s: invalid %s string.", Target::name, function, error )
	 || !check_maximum( string_size, "%s: invalid %s string size value exceeds maximum.", Target::name, function, error )
	 || !check_source( source, true, function, error ) )
	{
		return -1;
	}
	size_t source_index = 0;

	if( source.start( &source_index, function, error ) != 1 )
	{
		return -1;
	}
	if( string_size >= 1 && string[ string_size - 1 ] == 0 )
	{
		string_size -= 1;
	}
	/* The end of the whole source counts, whatever mark was skipped. */
	bool source_ends_in_zero = true;

	for( size_t element = source.size - Source::unit_size; element < source.size; element++ )
	{
		if( source.data[ element ] != 0 )
		{
			source_ends_in_zero = false;
		}
	}
	if( source_ends_in_zero )
	{
		source.size -= Source::unit_size;
	}
	size_t string_index = 0;

	while( string_index < string_size && more_to_read( source, source_index ) )
	{
		runic_unicode_character_t string_character = 0;
		runic_unicode_character_t source_character = 0;

		if( Target::read( &string_character, string, string_size, &string_index, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_OUTPUT_FAILED,
			 "%s: unable to copy Unicode character from %s.", function, Target::name );
			return -1;
		}
		if( source.read( &source_character, &source_index, function, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to copy Unicode character from %s.", function, Source::reader_name );
			return -1;
		}
		if( string_character < source_character )
		{
			return RUNIC_COMPARE_LESS;
		}
		if( string_character > source_character )
		{
			return RUNIC_COMPARE_GREATER;
		}
	}
	if( string_index < string_size )
	{
		return RUNIC_COMPARE_GREATER;
	}
	if( more_to_read( source, source_index ) )
	{
		return RUNIC_COMPARE_LESS;
	}
	return RUNIC_COMPARE_EQUAL;
}

/* A copy function: its with-index copy from index 0, the index discarded. */
template <typename With_index_copy>
int copy_from_start( const char *function, const char *failure_format, mishap_error_t **error, With_index_copy &&with_index_copy )
{
	size_t index = 0;

	if( with_index_copy( &index ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED, failure_format, function );
		return -1;
	}
	return 1;
}

/* Stream targets (UTF-8, UTF-16 and UTF-32 byte streams; UTF-7 has its own
 * in runic_utf7_stream.cpp). Counts are in the form's units (bytes, 16-bit or
 * 32-bit units) until the end of a size function. Streams are written from
 * index 0 and begin with the form's byte-order mark. */

struct utf8_stream_target
{
	static constexpr const char *name = "UTF-8";
	static constexpr size_t mark_size = 3;
	static constexpr size_t unit_bytes = 1;
	static constexpr bool takes_byte_order = false;

	int byte_order = 0;

	static void store_mark( uint8_t *mark, int )
	{
		mark[ 0 ] = 0xef;
		mark[ 1 ] = 0xbb;
		mark[ 2 ] = 0xbf;
	}
	int size( runic_unicode_character_t code_point, size_t *count, mishap_error_t **error )
	{
		return runic_unicode_character_size_to_utf8( code_point, count, error );
	}
	int write( runic_unicode_character_t code_point, uint8_t *stream, size_t stream_size, size_t *index, mishap_error_t **error )
	{
		return runic_unicode_character_copy_to_utf8( code_point, stream, stream_size, index, error );
	}
	static int copy_mark( uint8_t *stream, size_t stream_size, size_t *index, int, mishap_error_t **error )
	{
		return runic_utf8_stream_copy_byte_order_mark( stream, stream_size, index, error );
	}
};

struct utf16_stream_target
{
	static constexpr const char *name = "UTF-16";
	static constexpr size_t mark_size = 2;
	static constexpr size_t unit_bytes = 2;
	static constexpr bool takes_byte_order = true;

	int byte_order = 0;

	static void store_mark( uint8_t *mark, int byte_order )
	{
		if( byte_order == ENDIAN_BIG )
		{
			byte_order::store_big_endian<uint16_t>( mark, 0xfeff );
		}
		else
		{
			byte_order::store_little_endian<uint16_t>( mark, 0xfeff );
		}
	}
	int size( runic_unicode_character_t code_point, size_t *count, mishap_error_t **error )
	{
		return runic_unicode_character_size_to_utf16( code_point, count, error );
	}
	int write( runic_unicode_character_t code_point, uint8_t *stream, size_t stream_size, size_t *index, mishap_error_t **error )
	{
		return runic_unicode_character_copy_to_utf16_stream( code_point, stream, stream_size, index, byte_order, error );
	}
	static int copy_mark( uint8_t *stream, size_t stream_size, size_t *index, int byte_order, mishap_error_t **error )
	{
		return runic_utf16_stream_copy_byte_order_mark( stream, stream_size, index, byte_order, error );
	}
};

struct utf32_stream_target
{
	static constexpr const char *name = "UTF-32";
	static constexpr size_t mark_size = 4;
	static constexpr size_t unit_bytes = 4;
	static constexpr bool takes_byte_order = true;

	int byte_order = 0;

	static void store_mark( uint8_t *mark, int byte_order )
	{
		if( byte_order == ENDIAN_BIG )
		{
			byte_order::store_big_endian<uint32_t>( mark, 0x0000feffUL );
		}
		else
		{
			byte_order::store_little_endian<uint32_t>( mark, 0x0000feffUL );
		}
	}
	int size( runic_unicode_character_t code_point, size_t *count, mishap_error_t **error )
	{
		return runic_unicode_character_size_to_utf32( code_point, count, error );
	}
	int write( runic_unicode_character_t code_point, uint8_t *stream, size_t stream_size, size_t *index, mishap_error_t **error )
	{
		return runic_unicode_character_copy_to_utf32_stream( code_point, stream, stream_size, index, byte_order, error );
	}
	static int copy_mark( uint8_t *stream, size_t stream_size, size_t *index, int byte_order, mishap_error_t **error )
	{
		return runic_utf32_stream_copy_byte_order_mark( stream, stream_size, index, byte_order, error );
	}
};

inline bool check_byte_order( int byte_order, const char *function, mishap_error_t **error )
{
	if( byte_order != ENDIAN_BIG && byte_order != ENDIAN_LITTLE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported byte order.", function );
		return false;
	}
	return true;
}

template <typename Target>
int copy_byte_order_mark( const char *function, uint8_t *stream, size_t stream_size, size_t *stream_index, int byte_order, mishap_error_t **error )
{
	if( !check_pointer( stream, "%s: invalid %s stream.", Target::name, function, error )
	 || !check_maximum( stream_size, "%s: invalid %s stream size value exceeds maximum.", Target::name, function, error )
	 || !check_pointer( stream_index, "%s: invalid %s stream index.", Target::name, function, error ) )
	{
		return -1;
	}
	const size_t index = *stream_index;

	if( index > stream_size || stream_size - index < Target::mark_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: %s stream too small.", function, Target::name );
		return -1;
	}
	if( Target::takes_byte_order && !check_byte_order( byte_order, function, error ) )
	{
		return -1;
	}
	Target::store_mark( &( stream[ index ] ), byte_order );

	*stream_index = index + Target::mark_size;

	return 1;
}

/* The stream size in bytes, mark included. A string that fits in memory
 * cannot make it overflow: every code unit of the string yields at most
 * four bytes of stream. */
template <typename Target, typename Source>
int stream_size_from( const char *function, Source source, size_t *stream_size, mishap_error_t **error )
{
	if( !check_pointer( source.data, "%s: invalid %s.", Source::name, function, error )
	 || !check_maximum( source.size, "%s: invalid %s size value exceeds maximum.", Source::name, function, error )
	 || !check_pointer( stream_size, "%s: invalid %s stream size.", Target::name, function, error ) )
	{
		return -1;
	}
	/* The mark is counted in the form's units. */
	*stream_size = Target::mark_size / Target::unit_bytes;

	Target target {};
	walk_result result;

	const int walk_result_value = walk( function, source, 0, true, Source::reader_name, result, error,
	 [&]( runic_unicode_character_t code_point )
	{
		if( target.size( code_point, stream_size, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_OUTPUT_FAILED,
			 "%s: unable to determine size of Unicode character in %s.", function, Target::name );
			return -1;
		}
		return 1;
	} );

	if( walk_result_value != 1 )
	{
		return -1;
	}
	*stream_size *= Target::unit_bytes;

	return 1;
}

/* The units of a UTF-8 string up to and including its first NUL: exactly the
 * bytes that its code points take again in a UTF-8 stream. */
inline size_t utf8_string_length_with_nul( const runic_utf8_character_t *utf8_string, size_t utf8_string_size )
{
	const void *nul = std::memchr( utf8_string, 0, utf8_string_size );

	if( nul == nullptr )
	{
		return utf8_string_size;
	}
	return static_cast<size_t>( static_cast<const runic_utf8_character_t *>( nul ) - utf8_string ) + 1;
}

template <typename Target, typename Source>
int stream_copy_from(
     const char *function,
     uint8_t *stream,
     size_t stream_size,
     int byte_order,
     Source source,
     const char *reader_name,
     mishap_error_t **error )
{
	if( !check_pointer( stream, "%s: invalid %s stream.", Target::name, function, error )
	 || !check_maximum( stream_size, "%s: invalid %s stream size value exceeds maximum.", Target::name, function, error )
	 || ( Target::takes_byte_order && !check_byte_order( byte_order, function, error ) )
	 || !check_pointer( source.data, "%s: invalid %s.", Source::name, function, error )
	 || !check_maximum( source.size, "%s: invalid %s size value exceeds maximum.", Source::name, function, error ) )
	{
		return -1;
	}
	if constexpr( std::is_same_v<Target, utf8_stream_target> && std::is_same_v<Source, utf8_string_source> )
	{
		/* A UTF-8 string re-encodes to the same bytes, so a stream shorter
		 * than the string's text cannot hold it. Only the text up to the
		 * first NUL counts: that is all the size function counted. */
		if( stream_size < utf8_string_length_with_nul( source.data, source.size ) )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: UTF-8 stream is too small.", function );
			return -1;
		}
	}
	size_t stream_index = 0;

	if constexpr( Target::mark_size > 0 )
	{
		if( Target::copy_mark( stream, stream_size, &stream_index, byte_order, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_OUTPUT_FAILED,
			 "%s: unable to copy %s byte order mark.", function, Target::name );
			return -1;
		}
	}
	Target target {};

	target.byte_order = byte_order;

	walk_result result;

	return walk( function, source, 0, true, reader_name, result, error,
	 [&]( runic_unicode_character_t code_point )
	{
		if( target.write( code_point, stream, stream_size, &stream_index, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_OUTPUT_FAILED,
			 "%s: unable to copy Unicode character to %s stream.", function, Target::name );
			return -1;
		}
		return 1;
	} );
}

} // namespace runic_internal
