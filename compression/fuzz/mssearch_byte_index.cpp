/* Byte-index decompression on any input, into a buffer of the stored size
 * that starts zeroed, as the decoding stage allocates it. Where the 512 code
 * sizes form a complete code (every bit string of 15 bits starts exactly one
 * code), the result and every output byte must equal a plain decoder of the
 * definition: canonical codes read most significant bit first from a 32-bit
 * window refilled by 16-bit little-endian words whenever fewer than 16 bits
 * remain past its top, literals below 256, matches with a length nibble and
 * an offset bit count, length bytes taken where reading stands, the length
 * plus 3 not wrapped to 16 bits. */
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "compression/mssearch.h"
#include "core/byte_order.h"

namespace {

/* The plain decoder; 1 on success, -1 on failure, like the library. */
int reference( const uint8_t *data, size_t size, std::vector<uint8_t> &output )
{
	const size_t capacity = output.size();

	if( size < 262 )
	{
		return -1;
	}
	/* Codes by size, then symbol. */
	uint32_t counts[ 16 ] = {};
	std::vector<uint16_t> sorted;

	for( unsigned length = 1; length <= 15; length++ )
	{
		for( unsigned symbol = 0; symbol < 512; symbol++ )
		{
			if( ( ( data[ 2 + symbol / 2 ] >> ( 4 * ( symbol % 2 ) ) ) & 0x0f ) == length )
			{
				sorted.push_back( static_cast<uint16_t>( symbol ) );
				counts[ length ]++;
			}
		}
	}
	uint32_t buffer = ( uint32_t { byte_order::load_little_endian<uint16_t>( &data[ 258 ] ) } << 16 )
	                | byte_order::load_little_endian<uint16_t>( &data[ 260 ] );
	int count       = 16;
	size_t position = 262;
	size_t written  = 0;

	const auto refill = [ & ]() {
		if( count < 0 )
		{
			if( position + 1 >= size )
			{
				return false;
			}
			buffer += uint32_t { byte_order::load_little_endian<uint16_t>( &data[ position ] ) } << -count;
			position += 2;
			count += 16;
		}
		return true;
	};
	while( position < size )
	{
		uint32_t code  = 0;
		uint32_t first = 0;
		uint32_t index = 0;
		int symbol     = -1;

		for( unsigned length = 1; length <= 15; length++ )
		{
			code = ( code << 1 ) | ( ( buffer >> ( 32 - length ) ) & 1 );

			if( code - first < counts[ length ] )
			{
				symbol = sorted[ index + code - first ];
				buffer <<= length;
				count -= static_cast<int>( length );
				break;
			}
			index += counts[ length ];
			first = ( first + counts[ length ] ) << 1;
		}
		if( symbol < 0 || !refill() )
		{
			return -1;
		}
		if( symbol < 256 )
		{
			if( written >= capacity )
			{
				return -1;
			}
			output[ written++ ] = static_cast<uint8_t>( symbol );
			continue;
		}
		uint32_t length         = ( symbol - 256 ) & 0x0f;
		const unsigned bits     = static_cast<unsigned>( symbol - 256 ) >> 4;

		if( position == size && length == 0 && bits == 0 )
		{
			return 1;
		}
		const uint32_t distance = ( uint32_t { 1 } << bits ) + ( bits == 0 ? 0 : buffer >> ( 32 - bits ) );

		buffer = bits == 0 ? buffer : buffer << bits;
		count -= static_cast<int>( bits );

		if( length == 15 )
		{
			if( position >= size )
			{
				return -1;
			}
			length += data[ position++ ];

			if( length == 270 )
			{
				if( position + 1 >= size )
				{
					return -1;
				}
				length = byte_order::load_little_endian<uint16_t>( &data[ position ] );
				position += 2;

				if( length < 270 )
				{
					return -1;
				}
			}
		}
		/* A length word of 65533 to 65535 plus 3 does not wrap: such a
		 * match is too long for any output. */
		length += 3;

		if( !refill() || written + length > capacity || distance > written )
		{
			return -1;
		}
		for( uint32_t step = 0; step < length; step++, written++ )
		{
			output[ written ] = output[ written - distance ];
		}
	}
	return 1;
}

/* Whether the code sizes make a complete code of at least two codes. */
bool complete_code( const uint8_t *data )
{
	uint64_t space = 0;
	unsigned codes = 0;

	for( unsigned symbol = 0; symbol < 512; symbol++ )
	{
		const unsigned length = ( data[ 2 + symbol / 2 ] >> ( 4 * ( symbol % 2 ) ) ) & 0x0f;

		if( length != 0 )
		{
			space += uint64_t { 1 } << ( 15 - length );
			codes++;
		}
	}
	return codes >= 2 && space == ( uint64_t { 1 } << 15 );
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	size_t uncompressed_size = 0;

	if( mssearch_get_byte_index_uncompressed_size( data, size, &uncompressed_size, nullptr ) != 1 )
	{
		return 0;
	}
	std::vector<uint8_t> output( uncompressed_size + 1, 0 );
	mishap_error_t *error = nullptr;

	const int result = mssearch_decompress_byte_indexed_compressed_data( output.data(), uncompressed_size, data, size, &error );

	mishap_error_free( &error );

	if( size >= 262 && complete_code( data ) )
	{
		std::vector<uint8_t> expected( uncompressed_size, 0 );

		if( reference( data, size, expected ) != result
		 || ( result == 1 && !std::equal( expected.begin(), expected.end(), output.begin() ) ) )
		{
			std::abort();
		}
	}
	return 0;
}
