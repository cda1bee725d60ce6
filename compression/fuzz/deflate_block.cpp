/* deflate_read_block at a caller's output offset and capacity, either of
 * which may lie anywhere, the offset also past the capacity. Input layout:
 *   bytes 0-1: capacity / 4, little-endian; bytes 2-3: output offset / 4
 *   byte 4: block type (modulo 5: stored, fixed, dynamic, and two reserved)
 *   the rest: the block after its 3 header bits, from bit 0
 * The bytes before the offset hold a history made from the input.
 * - The table-driven decoder and the bit-by-bit walk (verbose, printing
 *   nowhere) agree on the result, the messages and every byte of the
 *   capacity, filled alike before the two runs, and after a success on the
 *   new offset and where the bit stream stands.
 * - Nothing is written before the offset or past the capacity, and the offset
 *   moves only on success.
 * - zlib, given the history as its dictionary and the block behind a header
 *   that marks it final, for an offset within the capacity: where zlib
 *   decodes the block within the room left, we succeed with the same bytes; where we succeed and zlib does not, zlib
 *   refused an incomplete code (which we take) and what it produced starts our
 *   bytes. */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "compression/deflate.h"
#include "compression/fuzz/fuzz_support.h"
#include "compression/fuzz/zlib_oracle.h"
#include "core/byte_order.h"
#include "core/tattle.h"

namespace {

constexpr size_t maximum_capacity = 0xffff * 4;

fuzz_support::output_slot fast_slot( maximum_capacity, fuzz_support::caller_bytes::filled );
fuzz_support::output_slot walk_slot( maximum_capacity, fuzz_support::caller_bytes::filled );
fuzz_support::output_slot zlib_slot( maximum_capacity );

struct block_outcome
{
	int result;
	uint64_t offset;
	std::string messages;
	uint64_t byte_stream_offset;
	uint32_t bit_buffer;
	uint8_t bit_buffer_size;

	/* Where the bit stream stands counts only after a success: a failure
	 * ends the call wherever the decoder had read ahead to. */
	bool operator==( const block_outcome &other ) const
	{
		return result == other.result && offset == other.offset && messages == other.messages
		    && ( result != 1
		         || ( byte_stream_offset == other.byte_stream_offset && bit_buffer == other.bit_buffer
		              && bit_buffer_size == other.bit_buffer_size ) );
	}
};

struct fixed_trees
{
	huffman_tree_t *literals  = nullptr;
	huffman_tree_t *distances = nullptr;

	fixed_trees()
	{
		if( huffman_tree_initialize( &literals, 288, 15, nullptr ) != 1
		 || huffman_tree_initialize( &distances, 30, 15, nullptr ) != 1
		 || deflate_build_fixed_huffman_trees( literals, distances, nullptr ) != 1 )
		{
			std::abort();
		}
	}

	~fixed_trees()
	{
		huffman_tree_free( &distances, nullptr );
		huffman_tree_free( &literals, nullptr );
	}
};

const fixed_trees fixed;

uint8_t history_byte( const uint8_t *data, size_t size, size_t index )
{
	return static_cast<uint8_t>( data[ index % size ] + index / size );
}

/* The history of the current input, made once: filling and checking it byte
 * by byte in every decode cost most of a run under coverage tracing. */
std::vector<uint8_t> history_bytes;

block_outcome decode( fuzz_support::output_slot &slot, uint8_t block_type, const uint8_t *stream, size_t stream_size,
                      size_t capacity, uint64_t offset )
{
	uint8_t *buffer = slot.open( capacity );

	const size_t history = offset < capacity ? offset : capacity;

	if( history != 0 )
	{
		std::memcpy( buffer, history_bytes.data(), history );
	}

	bit_stream_t *bit_stream = nullptr;
	mishap_error_t *error    = nullptr;
	const uint8_t empty      = 0;

	if( bit_stream_initialize( &bit_stream, stream_size == 0 ? &empty : stream, stream_size, nullptr ) != 1 )
	{
		std::abort();
	}
	block_outcome out {};

	out.offset = offset;
	out.result = deflate_read_block( bit_stream, block_type, fixed.literals, fixed.distances, buffer, capacity, &( out.offset ),
	                                 &error );
	out.messages           = fuzz_support::messages( error );
	out.byte_stream_offset = bit_stream->byte_stream_offset;
	out.bit_buffer         = bit_stream->bit_buffer;
	out.bit_buffer_size    = bit_stream->bit_buffer_size;
	mishap_error_free( &error );
	bit_stream_free( &bit_stream, nullptr );
	slot.close();

	if( history != 0 && std::memcmp( buffer, history_bytes.data(), history ) != 0 )
	{
		std::abort();
	}
	/* A success moves the offset forward within the capacity (an empty block
	 * may leave one past it where it was); a failure leaves it. */
	if( out.result == 1 ? out.offset < offset || ( out.offset > capacity && out.offset != offset )
	                    : out.offset != offset || out.messages.empty() )
	{
		std::abort();
	}
	return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 5 )
	{
		return 0;
	}
	const size_t capacity    = size_t { byte_order::load_little_endian<uint16_t>( data ) } * 4;
	const uint64_t offset    = uint64_t { byte_order::load_little_endian<uint16_t>( data + 2 ) } * 4;
	const uint8_t block_type = data[ 4 ] % 5;
	const uint8_t *stream    = data + 5;
	const size_t stream_size = size - 5;

	history_bytes.resize( std::min<uint64_t>( offset, capacity ) );

	for( size_t index = 0; index < history_bytes.size(); index++ )
	{
		history_bytes[ index ] = history_byte( data, size, index );
	}
	tattle_verbose = 0;
	const block_outcome fast = decode( fast_slot, block_type, stream, stream_size, capacity, offset );
	tattle_verbose = 1;
	const block_outcome walk = decode( walk_slot, block_type, stream, stream_size, capacity, offset );
	tattle_verbose = 0;

	if( !( fast == walk ) || !fuzz_support::same_capacity_bytes( fast_slot, walk_slot ) )
	{
		std::abort();
	}
	/* An offset past the capacity is the caller's mistake, which a decoder
	 * may refuse before reading anything: zlib has nothing to say there. */
	if( block_type > 2 || offset > capacity )
	{
		return 0;
	}
	const uint8_t *fast_bytes = fast_slot.capacity_bytes().data();

	/* The same block for zlib: a header byte that marks it final, then the
	 * block's bits (a stored block starts at the next byte boundary, as ours
	 * does on a fresh bit stream). */
	std::vector<uint8_t> zlib_input( stream_size + 1, 0 );

	if( block_type == DEFLATE_BLOCK_TYPE_UNCOMPRESSED )
	{
		zlib_input[ 0 ] = 0x01;
		std::memcpy( &zlib_input[ 1 ], stream, stream_size );
	}
	else
	{
		uint32_t carry = 0x01 | ( block_type << 1 );

		for( size_t index = 0; index < stream_size; index++ )
		{
			carry |= static_cast<uint32_t>( stream[ index ] ) << 3;
			zlib_input[ index ] = static_cast<uint8_t>( carry );
			carry >>= 8;
		}
		zlib_input[ stream_size ] = static_cast<uint8_t>( carry );
	}
	const size_t history = offset < capacity ? static_cast<size_t>( offset ) : capacity;
	const size_t room    = offset < capacity ? capacity - static_cast<size_t>( offset ) : 0;
	const size_t window  = history < 32768 ? history : 32768;
	z_stream zlib {};
	uint8_t *zlib_bytes = zlib_slot.open( room );

	if( inflateInit2( &zlib, -15 ) != Z_OK || inflateSetDictionary( &zlib, &fast_bytes[ history - window ], static_cast<uInt>( window ) ) != Z_OK )
	{
		std::abort();
	}
	zlib.next_in   = zlib_input.data();
	zlib.avail_in  = static_cast<uInt>( zlib_input.size() );
	zlib.next_out  = zlib_bytes;
	zlib.avail_out = static_cast<uInt>( room );

	const int status = inflate( &zlib, Z_FINISH );

	/* The shift leaves up to 5 zero bits past the block's last byte, which
	 * our decoder does not have: a block that zlib ends inside them is not
	 * one of ours. */
	const uint64_t bits_taken = uint64_t { zlib.total_in } * 8 - ( static_cast<unsigned>( zlib.data_type ) & 7 );

	zlib_oracle::result expected;

	expected.status = status;
	expected.message = zlib.msg != nullptr ? zlib.msg : "";
	expected.output  = std::span<const uint8_t>( zlib_bytes, zlib.total_out );
	inflateEnd( &zlib );
	zlib_slot.close();

	const std::span<const uint8_t> ours( fast_bytes + ( fast.result == 1 ? offset : 0 ), fast.result == 1 ? fast.offset - offset : 0 );

	if( status == Z_STREAM_END && block_type != DEFLATE_BLOCK_TYPE_UNCOMPRESSED && bits_taken > 3 + uint64_t { stream_size } * 8 )
	{
		return 0;
	}
	if( status == Z_STREAM_END )
	{
		if( fast.result != 1 || !fuzz_support::outcome::equal( ours, expected.output ) )
		{
			std::abort();
		}
	}
	else if( fast.result == 1
	      && !( zlib_oracle::refused_incomplete_code( expected ) && fuzz_support::starts_with( ours, expected.output ) ) )
	{
		std::abort();
	}
	return 0;
}
