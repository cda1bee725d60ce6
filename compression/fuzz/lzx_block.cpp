/* basalt_lzx_decode_huffman at a caller's output offset and capacity, either
 * of which may lie anywhere, the offset also past the capacity. Input layout:
 *   bytes 0-1: capacity / 4, little-endian; bytes 2-3: output offset / 4
 *   bytes 4-5: block size, little-endian
 *   byte 6: bit 0 an aligned offset block, bits 1-7 the three recent offsets
 *           (chosen from a few small and large values)
 *   the rest: a bit stream with the trees (aligned offsets when aligned, then
 *           main and lengths, each as the block loop reads them) and the block
 * The bytes before the offset hold a history made from the input.
 * - The table-driven decoder and the bit-by-bit walk (verbose, printing
 *   nowhere) agree on the result, the messages and every byte of the
 *   capacity, filled alike before the two runs, and after a success on the
 *   new offset, the recent offsets and where the bit stream stands.
 * - Nothing is written before the offset or past the capacity; the offset
 *   moves only on success, and then by at least the block size. */
#include <cstdlib>
#include <cstring>

#include "compression/basalt_lzx.h"
#include "compression/fuzz/fuzz_support.h"
#include "core/byte_order.h"
#include "core/tattle.h"

namespace {

constexpr size_t maximum_capacity = 0xffff * 4;

fuzz_support::output_slot fast_slot( maximum_capacity, fuzz_support::caller_bytes::filled );
fuzz_support::output_slot walk_slot( maximum_capacity, fuzz_support::caller_bytes::filled );

constexpr uint32_t recent_choices[] = { 1, 2, 3, 7, 100, 32768, 0x7fffffff, 0xffffffff };

struct block_outcome
{
	int result;
	uint64_t offset;
	std::string messages;
	uint32_t recent[ 3 ];
	uint64_t bits_read;

	/* The recent offsets and where the bit stream stands count only after a
	 * success: a failure ends the call wherever the decoder had got to. */
	bool operator==( const block_outcome &other ) const
	{
		return result == other.result && offset == other.offset && messages == other.messages
		    && ( result != 1
		         || ( std::memcmp( recent, other.recent, sizeof( recent ) ) == 0 && bits_read == other.bits_read ) );
	}
};

uint8_t history_byte( const uint8_t *data, size_t size, size_t index )
{
	return static_cast<uint8_t>( data[ index % size ] * 7 + index / size );
}

struct trees
{
	basalt_huffman_tree_t *main    = nullptr;
	basalt_huffman_tree_t *lengths = nullptr;
	basalt_huffman_tree_t *aligned = nullptr;

	~trees()
	{
		basalt_huffman_tree_free( &aligned, nullptr );
		basalt_huffman_tree_free( &lengths, nullptr );
		basalt_huffman_tree_free( &main, nullptr );
	}
};

/* Builds the trees from the bit stream as the block loop does; false when
 * the stream does not hold them. */
bool build_trees( basalt_bit_stream_t *bit_stream, bool aligned, trees &built )
{
	uint8_t main_sizes[ 496 ]   = {};
	uint8_t length_sizes[ 249 ] = {};
	uint8_t aligned_sizes[ 8 ]  = {};

	if( basalt_huffman_tree_initialize( &built.main, 496, 16, nullptr ) != 1
	 || basalt_huffman_tree_initialize( &built.lengths, 249, 16, nullptr ) != 1
	 || ( aligned && basalt_huffman_tree_initialize( &built.aligned, 256, 16, nullptr ) != 1 ) )
	{
		std::abort();
	}
	return ( !aligned || basalt_lzx_build_aligned_offsets_huffman_tree( bit_stream, aligned_sizes, built.aligned, nullptr ) == 1 )
	    && basalt_lzx_build_main_huffman_tree( bit_stream, main_sizes, built.main, nullptr ) == 1
	    && basalt_lzx_build_lengths_huffman_tree( bit_stream, length_sizes, built.lengths, nullptr ) == 1;
}

bool decode( fuzz_support::output_slot &slot, const uint8_t *data, size_t size, size_t capacity, uint64_t offset,
             uint32_t block_size, block_outcome &out )
{
	const bool aligned       = ( data[ 6 ] & 1 ) != 0;
	const uint8_t *stream    = data + 7;
	const size_t stream_size = size - 7;
	const uint8_t empty      = 0;
	basalt_bit_stream_t *bit_stream = nullptr;

	if( basalt_bit_stream_initialize( &bit_stream, stream_size == 0 ? &empty : stream, stream_size, nullptr ) != 1 )
	{
		std::abort();
	}
	trees built;

	if( !build_trees( bit_stream, aligned, built ) )
	{
		basalt_bit_stream_free( &bit_stream, nullptr );
		return false;
	}
	uint8_t *buffer = slot.open( capacity );

	const size_t history = offset < capacity ? static_cast<size_t>( offset ) : capacity;

	for( size_t index = 0; index < history; index++ )
	{
		buffer[ index ] = history_byte( data, size, index );
	}
	mishap_error_t *error = nullptr;

	out.recent[ 0 ] = recent_choices[ ( data[ 6 ] >> 1 ) & 7 ];
	out.recent[ 1 ] = recent_choices[ ( data[ 6 ] >> 4 ) & 7 ];
	out.recent[ 2 ] = recent_choices[ ( data[ 6 ] >> 6 ) & 3 ];
	out.offset      = offset;
	out.result      = basalt_lzx_decode_huffman( bit_stream, block_size, built.main, built.lengths, built.aligned, out.recent,
	                                             buffer, capacity, &( out.offset ), &error );
	out.messages    = fuzz_support::messages( error );
	out.bits_read   = bit_stream->bits_loaded - bit_stream->bit_buffer_size;
	mishap_error_free( &error );
	basalt_bit_stream_free( &bit_stream, nullptr );
	slot.close();

	for( size_t index = 0; index < history; index++ )
	{
		if( buffer[ index ] != history_byte( data, size, index ) )
		{
			std::abort();
		}
	}
	if( out.result == 1 ? out.offset < offset || ( out.offset > capacity && out.offset != offset )
	                      || out.offset - offset < block_size
	                    : out.offset != offset || out.messages.empty() )
	{
		std::abort();
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 7 )
	{
		return 0;
	}
	const size_t capacity     = size_t { byte_order::load_little_endian<uint16_t>( data ) } * 4;
	const uint64_t offset     = uint64_t { byte_order::load_little_endian<uint16_t>( data + 2 ) } * 4;
	const uint32_t block_size = byte_order::load_little_endian<uint16_t>( data + 4 );

	block_outcome fast {};
	block_outcome walk {};

	tattle_verbose = 0;
	const bool fast_built = decode( fast_slot, data, size, capacity, offset, block_size, fast );
	tattle_verbose = 1;
	const bool walk_built = decode( walk_slot, data, size, capacity, offset, block_size, walk );
	tattle_verbose = 0;

	/* Without trees nothing was opened: the slots hold the last run's bytes. */
	if( fast_built != walk_built
	 || ( fast_built && ( !( fast == walk ) || !fuzz_support::same_capacity_bytes( fast_slot, walk_slot ) ) ) )
	{
		std::abort();
	}
	return 0;
}
