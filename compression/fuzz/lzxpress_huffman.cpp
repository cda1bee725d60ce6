/* basalt_lzxpress_huffman_decompress: any input ends in success or a clean
 * failure, within the capacity; the table-driven loop agrees with the careful
 * loop alone (the verbose path, printing nowhere) on the result, every message
 * and every byte of the capacity, filled alike before the two runs; and it
 * agrees with wimlib's XPRESS (LZ77+Huffman) codec:
 * - on the input as a stream: wherever wimlib decodes it to the capacity or
 *   to the size we produced, we give the same bytes;
 * - on the input as data: wimlib compresses it into a chunk, which we decode
 *   back to the data.
 * The first two bytes choose the capacity (and bit 0 of the first wimlib's
 * faster or default parser); the rest is the stream, or the data. */
#include <cstdlib>
#include <vector>

#include "compression/basalt_lzxpress.h"
#include "compression/fuzz/fuzz_support.h"
#include "compression/fuzz/wimlib_oracle.h"
#include "core/byte_order.h"

namespace {

fuzz_support::output_slot fast_slot( fuzz_support::caller_bytes::filled );
fuzz_support::output_slot walk_slot( fuzz_support::caller_bytes::filled );
fuzz_support::output_slot wimlib_slot;
const wimlib_oracle::codec wimlib( WIMLIB_COMPRESSION_TYPE_XPRESS, wimlib_oracle::xpress_maximum_chunk_size );

/* True when the first chunk, decoded bit by bit to size bytes as the format
 * is written (a 32-bit big-endian view of the next bits, 16 more loaded
 * whenever fewer than 16 remain, length bytes taken where loading stands),
 * has a match whose 16-bit length is 0, followed by a 32-bit length: a form
 * that wimlib's XPRESS, made for chunks of 64 KiB at most, does not have. */
bool uses_32_bit_length( const uint8_t *stream, size_t stream_size, size_t size )
{
	if( stream_size < 260 )
	{
		return false;
	}
	/* The symbols by code size, then value, and the count of each size. */
	std::vector<uint16_t> sorted;
	uint32_t counts[ 16 ] = {};

	for( unsigned length = 1; length <= 15; length++ )
	{
		for( unsigned symbol = 0; symbol < 512; symbol++ )
		{
			if( ( ( stream[ symbol / 2 ] >> ( 4 * ( symbol % 2 ) ) ) & 0x0f ) == length )
			{
				sorted.push_back( static_cast<uint16_t>( symbol ) );
				counts[ length ]++;
			}
		}
	}
	const auto word = [ & ]( size_t position ) -> uint32_t {
		return position + 1 < stream_size ? byte_order::load_little_endian<uint16_t>( &stream[ position ] ) : 0;
	};
	size_t position   = 256;
	uint32_t bits     = ( word( position ) << 16 ) | word( position + 2 );
	int extra         = 16;
	size_t produced   = 0;

	position += 4;

	const auto take = [ & ]( unsigned count ) {
		const uint32_t value = count == 0 ? 0 : bits >> ( 32 - count );

		bits = count == 32 ? 0 : bits << count;
		extra -= static_cast<int>( count );

		if( extra < 0 )
		{
			bits |= word( position ) << -extra;
			extra += 16;
			position += 2;
		}
		return value;
	};
	while( produced < size )
	{
		/* The canonical code: codes of one size are consecutive from the
		 * first code of that size, in symbol order. */
		uint32_t code  = 0;
		uint32_t first = 0;
		uint32_t index = 0;
		int symbol     = -1;

		for( unsigned length = 1; length <= 15; length++ )
		{
			code = ( code << 1 ) | ( ( bits >> ( 32 - length ) ) & 1 );

			if( code - first < counts[ length ] )
			{
				symbol = sorted[ index + code - first ];
				take( length );
				break;
			}
			index += counts[ length ];
			first = ( first + counts[ length ] ) << 1;
		}
		if( symbol < 0 )
		{
			return false;
		}
		if( symbol < 256 )
		{
			produced++;
			continue;
		}
		uint64_t length = ( symbol - 256 ) & 0x0f;

		if( length == 15 )
		{
			if( position >= stream_size )
			{
				return false;
			}
			length += stream[ position++ ];

			if( length == 270 )
			{
				if( stream_size - position < 2 )
				{
					return false;
				}
				length = byte_order::load_little_endian<uint16_t>( &stream[ position ] );
				position += 2;

				if( length == 0 )
				{
					return true;
				}
			}
		}
		take( ( symbol - 256 ) >> 4 );
		produced += length + 3;
	}
	return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	const size_t capacity    = fuzz_support::capacity_from( data, size );
	const uint8_t *stream    = data + 2;
	const size_t stream_size = size - 2;

	const auto fast = fuzz_support::run_fast_and_walk( fast_slot, walk_slot, basalt_lzxpress_huffman_decompress, stream,
	                                                   stream_size, capacity );

	wimlib_oracle::check( wimlib, fast_slot, wimlib_slot, basalt_lzxpress_huffman_decompress, fast, stream, stream_size,
	                      capacity, ( data[ 0 ] & 1 ) != 0,
	                      [ & ]( size_t decoded_size ) {
		                      /* A chunk shorter than its table and the first 32 bits, which we
		                       * refuse, wimlib reads with zero bits past the end. */
		                      return stream_size < 260 || uses_32_bit_length( stream, stream_size, decoded_size );
	                      } );
	return 0;
}
