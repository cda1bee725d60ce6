/*
 * UTF-8 text of a UTF-16 stream without a call per character: the fast path
 * of string values in code page 1200 or 1201, the form in which Windows
 * Event Log documents keep their names and texts.
 *
 * It gives exactly what the text encodings' UTF-8-from-UTF-16-stream size
 * and with-index copy give for the streams it accepts: a leading mark FE FF
 * or FF FE is skipped (the explicit byte order wins), the text ends after the
 * first NUL, which is counted and written, and gets a NUL when the stream has
 * none. It declines (returns 0, having reported nothing) wherever the text
 * encodings report an error or could: odd or empty streams, an unpaired
 * surrogate, a target without room. The caller then takes the careful path
 * from the same index, which rewrites whatever the fast path wrote, fails
 * with its own messages, and so leaves the target exactly as it would have
 * on its own.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/byte_order.h"

namespace morsel_internal {

template <bool Big_endian>
inline uint32_t load_utf16_unit( const uint8_t *data )
{
	return Big_endian ? byte_order::load_big_endian<uint16_t>( data ) : byte_order::load_little_endian<uint16_t>( data );
}

/* Four units in one word, in the host order of each 16-bit lane with the
 * first unit in the low lane. */
template <bool Big_endian>
inline uint64_t load_utf16_units( const uint8_t *data )
{
	uint64_t units = byte_order::load_little_endian<uint64_t>( data );

	if( Big_endian )
	{
		units = ( ( units & 0x00ff00ff00ff00ffULL ) << 8 ) | ( ( units >> 8 ) & 0x00ff00ff00ff00ffULL );
	}
	return units;
}

/* Whether all four units lie in U+0001 to U+007F: none has a bit above the
 * seventh, and adding 0x7F to each (which cannot carry into the next lane)
 * sets bit 7 of every non-zero one. */
inline bool all_ascii_without_nul( uint64_t units )
{
	return ( units & 0xff80ff80ff80ff80ULL ) == 0
	    && ( ( units + 0x007f007f007f007fULL ) & 0x0080008000800080ULL ) == 0x0080008000800080ULL;
}

/* The stream's start past a mark, or 0; the byte order is explicit. */
inline size_t utf16_stream_start( const uint8_t *stream )
{
	return ( stream[ 0 ] == 0xfe && stream[ 1 ] == 0xff ) || ( stream[ 0 ] == 0xff && stream[ 1 ] == 0xfe ) ? 2 : 0;
}

template <bool Big_endian>
int utf8_size_from_utf16_stream( const uint8_t *stream, size_t stream_size, size_t *utf8_string_size )
{
	size_t index = utf16_stream_start( stream );
	size_t size = 0;

	while( index < stream_size )
	{
		if( stream_size - index >= 8 && all_ascii_without_nul( load_utf16_units<Big_endian>( &( stream[ index ] ) ) ) )
		{
			size += 4;
			index += 8;
			continue;
		}
		const uint32_t unit = load_utf16_unit<Big_endian>( &( stream[ index ] ) );

		index += 2;

		if( unit < 0x80 )
		{
			size += 1;

			if( unit == 0 )
			{
				/* The NUL ends the text and is its terminator. */
				*utf8_string_size = size;
				return 1;
			}
		}
		else if( unit < 0x800 )
		{
			size += 2;
		}
		else if( unit < 0xd800 || unit > 0xdfff )
		{
			size += 3;
		}
		else if( unit <= 0xdbff && index < stream_size )
		{
			const uint32_t low = load_utf16_unit<Big_endian>( &( stream[ index ] ) );

			if( low < 0xdc00 || low > 0xdfff )
			{
				return 0;
			}
			index += 2;
			size += 4;
		}
		else
		{
			return 0;
		}
	}
	*utf8_string_size = size + 1;

	return 1;
}

template <bool Big_endian>
int utf8_copy_from_utf16_stream( uint8_t *utf8_string, size_t utf8_string_size, size_t *utf8_string_index, const uint8_t *stream, size_t stream_size )
{
	size_t index = utf16_stream_start( stream );
	size_t target_index = *utf8_string_index;

	if( target_index > utf8_string_size )
	{
		return 0;
	}
	while( index < stream_size )
	{
		if( stream_size - index >= 8 && utf8_string_size - target_index >= 4 )
		{
			const uint64_t units = load_utf16_units<Big_endian>( &( stream[ index ] ) );

			if( all_ascii_without_nul( units ) )
			{
				utf8_string[ target_index ] = static_cast<uint8_t>( units );
				utf8_string[ target_index + 1 ] = static_cast<uint8_t>( units >> 16 );
				utf8_string[ target_index + 2 ] = static_cast<uint8_t>( units >> 32 );
				utf8_string[ target_index + 3 ] = static_cast<uint8_t>( units >> 48 );

				target_index += 4;
				index += 8;
				continue;
			}
		}
		uint32_t code_point = load_utf16_unit<Big_endian>( &( stream[ index ] ) );

		index += 2;

		if( code_point >= 0xd800 && code_point <= 0xdfff )
		{
			if( code_point > 0xdbff || index >= stream_size )
			{
				return 0;
			}
			const uint32_t low = load_utf16_unit<Big_endian>( &( stream[ index ] ) );

			if( low < 0xdc00 || low > 0xdfff )
			{
				return 0;
			}
			index += 2;
			code_point = ( ( code_point - 0xd800 ) << 10 ) + ( low - 0xdc00 ) + 0x10000;
		}
		const size_t room = utf8_string_size - target_index;

		if( code_point < 0x80 )
		{
			if( room < 1 )
			{
				return 0;
			}
			utf8_string[ target_index++ ] = static_cast<uint8_t>( code_point );

			if( code_point == 0 )
			{
				*utf8_string_index = target_index;
				return 1;
			}
		}
		else if( code_point < 0x800 )
		{
			if( room < 2 )
			{
				return 0;
			}
			utf8_string[ target_index++ ] = static_cast<uint8_t>( 0xc0 | ( code_point >> 6 ) );
			utf8_string[ target_index++ ] = static_cast<uint8_t>( 0x80 | ( code_point & 0x3f ) );
		}
		else if( code_point < 0x10000 )
		{
			if( room < 3 )
			{
				return 0;
			}
			utf8_string[ target_index++ ] = static_cast<uint8_t>( 0xe0 | ( code_point >> 12 ) );
			utf8_string[ target_index++ ] = static_cast<uint8_t>( 0x80 | ( ( code_point >> 6 ) & 0x3f ) );
			utf8_string[ target_index++ ] = static_cast<uint8_t>( 0x80 | ( code_point & 0x3f ) );
		}
		else
		{
			if( room < 4 )
			{
				return 0;
			}
			utf8_string[ target_index++ ] = static_cast<uint8_t>( 0xf0 | ( code_point >> 18 ) );
			utf8_string[ target_index++ ] = static_cast<uint8_t>( 0x80 | ( ( code_point >> 12 ) & 0x3f ) );
			utf8_string[ target_index++ ] = static_cast<uint8_t>( 0x80 | ( ( code_point >> 6 ) & 0x3f ) );
			utf8_string[ target_index++ ] = static_cast<uint8_t>( 0x80 | ( code_point & 0x3f ) );
		}
	}
	if( target_index >= utf8_string_size )
	{
		return 0;
	}
	utf8_string[ target_index++ ] = 0;

	*utf8_string_index = target_index;

	return 1;
}

/* 1 with the size, 0 to decline. */
inline int utf8_string_size_from_utf16_stream_fast(
     const uint8_t *stream,
     size_t stream_size,
     int byte_order,
     size_t *utf8_string_size )
{
	if( stream == nullptr || stream_size == 0 || stream_size % 2 != 0 || stream_size > static_cast<size_t>( INT64_MAX )
	 || utf8_string_size == nullptr )
	{
		return 0;
	}
	if( byte_order == ENDIAN_LITTLE )
	{
		return utf8_size_from_utf16_stream<false>( stream, stream_size, utf8_string_size );
	}
	if( byte_order == ENDIAN_BIG )
	{
		return utf8_size_from_utf16_stream<true>( stream, stream_size, utf8_string_size );
	}
	return 0;
}

/* 1 with the text written and the index advanced, 0 to decline (the target
 * may hold part of the text, the index is unchanged). */
inline int utf8_string_with_index_copy_from_utf16_stream_fast(
     uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     const uint8_t *stream,
     size_t stream_size,
     int byte_order )
{
	if( utf8_string == nullptr || utf8_string_size > static_cast<size_t>( INT64_MAX ) || utf8_string_index == nullptr
	 || stream == nullptr || stream_size == 0 || stream_size % 2 != 0 || stream_size > static_cast<size_t>( INT64_MAX ) )
	{
		return 0;
	}
	if( byte_order == ENDIAN_LITTLE )
	{
		return utf8_copy_from_utf16_stream<false>( utf8_string, utf8_string_size, utf8_string_index, stream, stream_size );
	}
	if( byte_order == ENDIAN_BIG )
	{
		return utf8_copy_from_utf16_stream<true>( utf8_string, utf8_string_size, utf8_string_index, stream, stream_size );
	}
	return 0;
}

} // namespace morsel_internal
