/* Plain decoders of the byte-oriented formats, written from their
 * definitions a byte at a time for the fuzz targets to compare the library's
 * decoders with: ADC, LZNT1 and plain LZXPRESS (LZ77 with DIRECT2 lengths).
 * Each decodes into output with the given capacity, sets produced and
 * returns 1, or returns -1 where the format or the capacity is broken. */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/byte_order.h"

namespace plain_decoders {

/* ADC: literal runs (1xxxxxxx: 1 to 128 bytes), three-byte matches
 * (01xxxxxx, length 4 to 67, big-endian distance) and two-byte matches
 * (00xxxxxx, length 3 to 18, 10-bit distance), copied from distance + 1
 * back; the output full ends decoding with success. */
inline int adc( const uint8_t *data, size_t size, uint8_t *output, size_t capacity, size_t &produced )
{
	size_t in  = 0;
	size_t out = 0;

	while( in < size && out < capacity )
	{
		const uint8_t opcode = data[ in++ ];

		if( ( opcode & 0x80 ) != 0 )
		{
			const size_t length = ( opcode & 0x7f ) + 1;

			if( length > size - in || length > capacity - out )
			{
				return -1;
			}
			for( size_t index = 0; index < length; index++ )
			{
				output[ out++ ] = data[ in++ ];
			}
			continue;
		}
		size_t length   = 0;
		size_t distance = 0;

		if( ( opcode & 0x40 ) != 0 )
		{
			if( size - in < 2 )
			{
				return -1;
			}
			length   = ( opcode & 0x3f ) + 4;
			distance = ( size_t { data[ in ] } << 8 ) | data[ in + 1 ];
			in += 2;
		}
		else
		{
			if( size - in < 1 )
			{
				return -1;
			}
			length   = ( ( opcode >> 2 ) & 0x0f ) + 3;
			distance = ( size_t { opcode & 0x03u } << 8 ) | data[ in ];
			in += 1;
		}
		if( distance + 1 > out || length > capacity - out )
		{
			return -1;
		}
		for( size_t index = 0; index < length; index++, out++ )
		{
			output[ out ] = output[ out - distance - 1 ];
		}
	}
	produced = out;
	return 1;
}

/* LZNT1: chunks behind a 16-bit header (0 ends the data; bits 0-11 the data
 * size minus 1; bit 15 compressed); a compressed chunk holds flag bytes, each
 * for up to eight tokens (literal, or a 16-bit tuple of offset and length
 * whose split narrows as the chunk's output grows), all within the chunk,
 * and decodes from an output position of its own. */
inline int lznt1( const uint8_t *data, size_t size, uint8_t *output, size_t capacity, size_t &produced )
{
	size_t in  = 0;
	size_t out = 0;

	while( in < size && out < capacity )
	{
		if( in + 1 >= size )
		{
			return -1;
		}
		const uint16_t header = byte_order::load_little_endian<uint16_t>( &data[ in ] );

		in += 2;

		if( header == 0 )
		{
			break;
		}
		const size_t chunk_size = ( header & 0x0fff ) + 1;

		if( ( header & 0x8000 ) == 0 )
		{
			if( chunk_size > size - in || chunk_size > capacity - out )
			{
				return -1;
			}
			for( size_t index = 0; index < chunk_size; index++ )
			{
				output[ out++ ] = data[ in++ ];
			}
			continue;
		}
		if( in >= size || chunk_size > size - in )
		{
			return -1;
		}
		uint8_t *chunk     = &output[ out ];
		const size_t room  = capacity - out;
		const size_t end   = in + chunk_size;
		size_t written     = 0;
		unsigned shift     = 12;
		uint32_t mask      = 0x0fff;
		size_t threshold   = 16;

		/* Tokens never reach past the chunk: it may end after a flag byte or
		 * between two tokens, and a tuple that would cross its end fails. */
		while( in < end )
		{
			const uint8_t flags = data[ in++ ];

			for( unsigned bit = 0; bit < 8 && in < end; bit++ )
			{
				if( ( flags & ( 1u << bit ) ) == 0 )
				{
					if( written >= room )
					{
						return -1;
					}
					chunk[ written++ ] = data[ in++ ];
				}
				else
				{
					if( end - in < 2 )
					{
						return -1;
					}
					const uint16_t tuple  = byte_order::load_little_endian<uint16_t>( &data[ in ] );
					const size_t distance = ( tuple >> shift ) + 1;
					const size_t length   = ( tuple & mask ) + 3;

					in += 2;

					if( distance > written )
					{
						return -1;
					}
					for( size_t index = 0; index < length; index++, written++ )
					{
						if( written >= room )
						{
							return -1;
						}
						chunk[ written ] = chunk[ written - distance ];
					}
				}
				if( in >= end )
				{
					break;
				}
				while( written > threshold )
				{
					if( shift == 0 )
					{
						return -1;
					}
					shift -= 1;
					mask >>= 1;
					threshold *= 2;
				}
			}
		}
		out += written;
	}
	produced = out;
	return 1;
}

/* Plain LZXPRESS: 32-bit flag words (most significant flag first; 1 a
 * match) over literals and 16-bit matches (offset = word >> 3, plus 1;
 * length field = word & 7), a length field of 7 extended by a nibble shared
 * by two matches, then by a byte, then replaced by a 16-bit word (a word of 0
 * by a 32-bit one); length plus 3. Decoding ends with success at the end of
 * the input or a full output. */
inline int lzxpress( const uint8_t *data, size_t size, uint8_t *output, size_t capacity, size_t &produced )
{
	size_t in          = 0;
	size_t out         = 0;
	bool nibble_held   = false;
	uint8_t nibble_byte = 0;

	if( size < 2 )
	{
		return -1;
	}
	while( in < size && out < capacity )
	{
		if( size - in < 4 )
		{
			return -1;
		}
		const uint32_t flags = byte_order::load_little_endian<uint32_t>( &data[ in ] );

		in += 4;

		for( int bit = 31; bit >= 0 && out < capacity && in < size; bit-- )
		{
			if( ( ( flags >> bit ) & 1 ) == 0 )
			{
				output[ out++ ] = data[ in++ ];
				continue;
			}
			if( size - in < 2 )
			{
				return -1;
			}
			const uint16_t word   = byte_order::load_little_endian<uint16_t>( &data[ in ] );
			const size_t distance = ( word >> 3 ) + 1;
			size_t length         = word & 7;

			in += 2;

			if( length == 7 )
			{
				uint8_t nibble = 0;

				if( !nibble_held )
				{
					if( in >= size )
					{
						return -1;
					}
					nibble_byte = data[ in++ ];
					nibble      = nibble_byte & 0x0f;
					nibble_held = true;
				}
				else
				{
					nibble      = nibble_byte >> 4;
					nibble_held = false;
				}
				length += nibble;

				if( length == 22 )
				{
					if( in >= size )
					{
						return -1;
					}
					length += data[ in++ ];

					if( length == 277 )
					{
						if( size - in < 2 )
						{
							return -1;
						}
						length = byte_order::load_little_endian<uint16_t>( &data[ in ] );
						in += 2;

						if( length == 0 )
						{
							if( size - in < 4 )
							{
								return -1;
							}
							length = byte_order::load_little_endian<uint32_t>( &data[ in ] );
							in += 4;
						}
					}
				}
			}
			length += 3;

			if( distance > out )
			{
				return -1;
			}
			for( size_t index = 0; index < length; index++, out++ )
			{
				if( out >= capacity )
				{
					return -1;
				}
				output[ out ] = output[ out - distance ];
			}
		}
	}
	produced = out;
	return 1;
}

} // namespace plain_decoders
