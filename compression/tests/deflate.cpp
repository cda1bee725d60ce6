/*
 * Tests the deflate and zlib decompressor by comparing its two decoding paths: the table-driven
 * loop, and the bit-by-bit walk that tattle_verbose selects. Inputs are real fixtures, streams
 * made by zlib, and the same data cut short or damaged; result, messages, output bytes and size
 * must all agree. One test goes below deflate_decompress and calls the header, tree and block
 * functions one block at a time in two lanes, comparing the bit stream between calls. A small
 * bit_writer builds hand-made blocks for edge cases. The last tests cover Adler-32 and the
 * compress entry point.
 */
#include "compression/deflate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <zlib.h>

#include "compression/tests/support.h"
#include "core/tattle.h"

using test_support::bytes;
using test_support::error_holder;
using test_support::read_file;

namespace {

constexpr const char *fixture_folder = "compression/fixtures/deflate/";

struct outcome
{
	int result = 0;
	uint64_t size = 0;
	std::vector<uint8_t> output;
	std::string messages;

	// The defaulted comparison covers all four fields, so equal outcomes mean the same result,
	// size, every buffer byte and every message.
	bool operator==( const outcome & ) const = default;
};

outcome run( const std::vector<uint8_t> &input, uint64_t capacity, bool zlib, bool walk = false )
{
	outcome out;
	error_holder error;

	// The buffer always spans the whole capacity, so comparisons also see bytes past the decoded
	// size.
	out.output.assign( capacity, 0 );
	// size goes in as the capacity. The tests expect it to become the decoded length on success
	// and to stay at the capacity on failure.
	out.size = capacity;

	/* The verbose path walks codes bit by bit; with no notification stream
	 * attached it prints nothing. */
	tattle_verbose = walk ? 1 : 0;
	const uint8_t empty = 0;
	// An empty input still passes a non-null pointer, together with size 0.
	const uint8_t *data = input.empty() ? &empty : input.data();

	out.result = zlib ? deflate_decompress_zlib( data, input.size(), out.output.data(), &( out.size ), error.handle() )
	                  : deflate_decompress( data, input.size(), out.output.data(), &( out.size ), error.handle() );
	// Reset right away so verbose mode cannot carry into later runs or tests.
	tattle_verbose = 0;
	out.messages   = error.text();
	return out;
}

struct manifest_entry
{
	std::string fixture;
	std::string original;
};

std::vector<manifest_entry> manifest()
{
	const auto text = read_file( std::string( fixture_folder ) + "manifest.txt" );
	std::istringstream lines( std::string( text.begin(), text.end() ) );
	std::vector<manifest_entry> entries;
	std::string line;

	while( std::getline( lines, line ) )
	{
		std::istringstream fields( line );
		manifest_entry entry;
		// Each line is the fixture name, a tab, then the original's name. Any third field is
		// ignored, and lines with an empty first field are skipped.
		std::getline( fields, entry.fixture, '\t' );
		std::getline( fields, entry.original, '\t' );
		if( !entry.fixture.empty() )
		{
			entries.push_back( entry );
		}
	}
	return entries;
}

bool is_zlib( const std::string &name )
{
	// The name must be longer than the suffix, so a name of just ".zlib" counts as raw deflate.
	return name.size() > 5 && name.compare( name.size() - 5, 5, ".zlib" ) == 0;
}

TEST( Deflate, RealCompressorsFixtures )
{
	const auto entries = manifest();
	ASSERT_GE( entries.size(), 16u );

	for( const auto &entry : entries )
	{
		SCOPED_TRACE( entry.fixture );
		// Both names from the manifest are read from the fixture folder.
		const auto input    = read_file( fixture_folder + entry.fixture );
		const auto original = read_file( fixture_folder + entry.original );
		ASSERT_FALSE( input.empty() );

		// Runs with room for exactly the original and with 1000 bytes to spare; the reported size
		// is the original's either way.
		for( uint64_t capacity : { uint64_t( original.size() ), uint64_t( original.size() + 1000 ) } )
		{
			const outcome fast = run( input, capacity, is_zlib( entry.fixture ) );
			EXPECT_EQ( fast.messages, "" );
			ASSERT_EQ( fast.result, 1 );
			ASSERT_EQ( fast.size, original.size() );
			EXPECT_TRUE( std::equal( original.begin(), original.end(), fast.output.begin() ) );
			// The bit walk must give the identical outcome, including the untouched tail of the
			// buffer.
			EXPECT_EQ( run( input, capacity, is_zlib( entry.fixture ), true ), fast );
		}
		/* One byte too small: the size is left as it was. */
		const outcome small = run( input, original.size() - 1, is_zlib( entry.fixture ) );
		EXPECT_EQ( small.result, -1 );
		EXPECT_EQ( small.size, original.size() - 1 );
		EXPECT_NE( small.messages.find( "invalid uncompressed data value too small." ), std::string::npos ) << small.messages;
	}
}

/* The table-driven loop and the bit-by-bit walk must agree on every input,
 * valid or not: result, bytes, size and every message. */
TEST( Deflate, FastPathMatchesTheBitWalkOnDamagedData )
{
	// With a fixed seed, each run damages the same bytes.
	std::mt19937 random( 6 );

	for( const auto &entry : manifest() )
	{
		SCOPED_TRACE( entry.fixture );
		const auto input = read_file( fixture_folder + entry.fixture );
		const bool zlib  = is_zlib( entry.fixture );

		for( int round = 0; round < 150; round++ )
		{
			auto damaged = input;

			// Three kinds of damage in turn: one flipped bit; a cut to a random shorter length,
			// possibly empty; or two bytes overwritten with random values.
			switch( round % 3 )
			{
				case 0:
					damaged[ random() % damaged.size() ] ^= static_cast<uint8_t>( 1u << ( random() % 8 ) );
					break;
				case 1:
					damaged.resize( random() % damaged.size() );
					break;
				default:
					damaged[ random() % damaged.size() ] = static_cast<uint8_t>( random() );
					damaged[ random() % damaged.size() ] = static_cast<uint8_t>( random() );
					break;
			}
			// Capacities run from 5000 to 24999 bytes.
			const uint64_t capacity = 5000 + random() % 20000;
			const outcome fast      = run( damaged, capacity, zlib );
			const outcome walk      = run( damaged, capacity, zlib, true );

			// ASSERT stops at the first disagreement and prints both message texts.
			ASSERT_EQ( fast.result, walk.result ) << "round " << round << "\n" << fast.messages << walk.messages;
			ASSERT_EQ( fast.messages, walk.messages ) << "round " << round;
			ASSERT_EQ( fast.size, walk.size ) << "round " << round;
			ASSERT_EQ( fast.output, walk.output ) << "round " << round;
		}
	}
}

/* Text coded by Huffman codes alone: blocks of literals whose frequent
 * codes are short, so that the fast loop's tables hold pairs of literals.
 * zlib makes the stream; the table-driven decode gives the text, and agrees
 * with the bit-by-bit walk on it cut short and damaged. */
TEST( Deflate, LiteralPairsAgreeWithTheBitWalk )
{
	const auto text = read_file( std::string( fixture_folder ) + "text.txt" );
	ASSERT_FALSE( text.empty() );

	// compressBound gives the largest size zlib output can reach for this input, so a single
	// deflate call with Z_FINISH completes.
	std::vector<uint8_t> stream( compressBound( text.size() ) );
	z_stream zlib_stream {};
	// Level 6, a 15-bit window (which gives a zlib header and trailer), memory level 9, and the
	// Huffman-only strategy, which emits no matches.
	ASSERT_EQ( deflateInit2( &zlib_stream, 6, Z_DEFLATED, 15, 9, Z_HUFFMAN_ONLY ), Z_OK );
	zlib_stream.next_in   = const_cast<uint8_t *>( text.data() );
	zlib_stream.avail_in  = static_cast<uInt>( text.size() );
	zlib_stream.next_out  = stream.data();
	zlib_stream.avail_out = static_cast<uInt>( stream.size() );
	ASSERT_EQ( deflate( &zlib_stream, Z_FINISH ), Z_STREAM_END );
	// Trims the buffer to the bytes produced.
	stream.resize( zlib_stream.total_out );
	deflateEnd( &zlib_stream );

	// Allows 100 bytes of spare room, so the run succeeds.
	const outcome whole = run( stream, text.size() + 100, true );
	ASSERT_EQ( whole.result, 1 ) << whole.messages;
	ASSERT_EQ( whole.size, text.size() );
	EXPECT_TRUE( std::equal( text.begin(), text.end(), whole.output.begin() ) );
	EXPECT_EQ( run( stream, text.size() + 100, true, true ), whole );

	std::mt19937 random( 4117 );

	for( int round = 0; round < 60; round++ )
	{
		auto damaged = stream;

		if( round % 2 == 0 )
		{
			// Cuts keep at least the two header bytes, and flips skip them, so the damage falls in
			// the deflate data or the trailer.
			damaged.resize( 2 + random() % ( damaged.size() - 2 ) );
		}
		else
		{
			damaged[ 2 + random() % ( damaged.size() - 2 ) ] ^= static_cast<uint8_t>( 1u << ( random() % 8 ) );
		}
		// Capacities run from 300 to text.size() + 499, so some are shorter than the text.
		const uint64_t capacity = 300 + random() % ( text.size() + 200 );
		const outcome fast      = run( damaged, capacity, true );
		const outcome walk      = run( damaged, capacity, true, true );

		ASSERT_EQ( fast, walk ) << "round " << round << "\n" << fast.messages << walk.messages;
	}
}

/* The block functions one call at a time, table-driven and bit by bit in
 * lockstep over real streams, cut short and damaged, with capacities that end
 * inside blocks: after every call the result, the messages, the bit stream,
 * the output offset and every output byte must agree, so that whatever comes
 * next starts from the same bit. */
TEST( Deflate, FastPathLeavesTheBitStreamAsTheBitWalk )
{
	// One decoder state per path: its bit stream, its own fixed trees, its output offset and
	// buffer, and the last call's result and messages.
	struct lane
	{
		bit_stream_t *stream              = nullptr;
		huffman_tree_t *fixed_literals    = nullptr;
		huffman_tree_t *fixed_distances   = nullptr;
		uint64_t offset                   = 0;
		std::vector<uint8_t> output;
		std::string messages;
		int result = 0;

		/* The stream only after a success: a failed call leaves it where the
		 * failure was found, which differs between the two and is never
		 * read again. */
		auto fields() const
		{
			const bool success = result == 1;
			return std::make_tuple( result, messages, success ? stream->byte_stream_offset : 0, success ? stream->bit_buffer : 0,
			                        success ? stream->bit_buffer_size : 0, offset, output );
		}
		// Runs at the end of each round, even when an ASSERT returns early, and frees the fixed
		// trees and the stream.
		~lane()
		{
			huffman_tree_free( &fixed_literals, nullptr );
			huffman_tree_free( &fixed_distances, nullptr );
			bit_stream_free( &stream, nullptr );
		}
	};
	std::mt19937 random( 4107 );
	int blocks = 0;

	for( const auto &entry : manifest() )
	{
		SCOPED_TRACE( entry.fixture );
		const auto input    = read_file( fixture_folder + entry.fixture );
		const auto original = read_file( fixture_folder + entry.original );
		// Zlib fixtures skip their 2-byte header by setting the stream's byte offset, not by
		// parsing it.
		const uint64_t start = is_zlib( entry.fixture ) ? 2 : 0;

		for( int round = 0; round < 40; round++ )
		{
			auto data = input;

			if( round % 3 == 1 )
			{
				// Cuts keep at least one byte after the start.
				data.resize( start + 1 + random() % ( data.size() - start - 1 ) );
			}
			else if( round % 3 == 2 )
			{
				data[ start + random() % ( data.size() - start ) ] ^= static_cast<uint8_t>( 1u << ( random() % 8 ) );
			}
			/* Room for all, or for a part that ends inside some block. */
			const uint64_t capacity = round < 3 ? original.size() : 1 + random() % ( original.size() + 300 );
			lane lanes[ 2 ];

			for( int walk = 0; walk < 2; walk++ )
			{
				auto &state = lanes[ walk ];
				ASSERT_EQ( bit_stream_initialize( &( state.stream ), data.data(), data.size(), nullptr ), 1 );
				state.stream->byte_stream_offset = start;
				// The 0x5a fill makes any byte written by one path but not the other show up in
				// the comparison.
				state.output.assign( capacity, 0x5a );
				// The fixed trees have 288 literal/length and 30 distance symbols, with codes of
				// at most 15 bits.
				ASSERT_EQ( huffman_tree_initialize( &( state.fixed_literals ), 288, 15, nullptr ), 1 );
				ASSERT_EQ( huffman_tree_initialize( &( state.fixed_distances ), 30, 15, nullptr ), 1 );
				ASSERT_EQ( deflate_build_fixed_huffman_trees( state.fixed_literals, state.fixed_distances, nullptr ), 1 );
			}
			/* Runs a step in both lanes, the second one bit by bit, and
			 * compares them after it. */
			auto step = [ & ]( auto &&call ) {
				for( int walk = 0; walk < 2; walk++ )
				{
					error_holder error;
					// tattle_verbose is the lane index: 0 runs the table-driven loop and 1 the bit
					// walk. It is reset after each call.
					tattle_verbose       = walk;
					lanes[ walk ].result = call( lanes[ walk ], error.handle() );
					tattle_verbose       = 0;
					lanes[ walk ].messages = error.text();
				}
				// True only when the lanes agree and the first succeeded, so a failure the two
				// share also ends the block loop.
				return lanes[ 0 ].fields() == lanes[ 1 ].fields() && lanes[ 0 ].result == 1;
			};
			// type and last are shared by both lanes. blocks is incremented only at the end of an
			// iteration that does not break, so it counts blocks both lanes decoded alike and
			// without error. The loop also stops at the final block or once every byte has been
			// loaded.
			for( uint8_t last = 0; last == 0 && lanes[ 0 ].stream->byte_stream_offset < data.size(); blocks++ )
			{
				uint8_t type = 0;

				bool same = step( [ & ]( lane &state, mishap_error_t **error ) {
					return deflate_read_block_header( state.stream, &type, &last, error );
				} );
				// The decode step runs only if the tree steps agree, so a block is never decoded
				// after the trees differ.
				if( same && type == DEFLATE_BLOCK_TYPE_HUFFMAN_DYNAMIC )
				{
					/* The trees and the block in separate calls, so that the
					 * stream between them is compared too. */
					huffman_tree_t *literals[ 2 ]  = {};
					huffman_tree_t *distances[ 2 ] = {};
					int lane_index                 = 0;

					for( int walk = 0; walk < 2; walk++ )
					{
						ASSERT_EQ( huffman_tree_initialize( &( literals[ walk ] ), 288, 15, nullptr ), 1 );
						ASSERT_EQ( huffman_tree_initialize( &( distances[ walk ] ), 30, 15, nullptr ), 1 );
					}
					same = step( [ & ]( lane &state, mishap_error_t **error ) {
						// The lane is told apart by its address, so each lane uses its own pair of
						// trees.
						lane_index = &state == &( lanes[ 0 ] ) ? 0 : 1;
						return deflate_build_dynamic_huffman_trees( state.stream, literals[ lane_index ], distances[ lane_index ], error );
					} );
					same = same && step( [ & ]( lane &state, mishap_error_t **error ) {
						lane_index = &state == &( lanes[ 0 ] ) ? 0 : 1;
						return deflate_decode_huffman( state.stream, literals[ lane_index ], distances[ lane_index ], state.output.data(),
						                               capacity, &( state.offset ), error );
					} );
					// Per-block trees are freed whatever the result; the fixed trees and streams
					// go with the lanes.
					for( int walk = 0; walk < 2; walk++ )
					{
						huffman_tree_free( &( literals[ walk ] ), nullptr );
						huffman_tree_free( &( distances[ walk ] ), nullptr );
					}
				}
				else if( same )
				{
					// Stored, fixed and invalid block types all go through deflate_read_block with
					// the fixed trees.
					same = step( [ & ]( lane &state, mishap_error_t **error ) {
						return deflate_read_block( state.stream, type, state.fixed_literals, state.fixed_distances, state.output.data(),
						                           capacity, &( state.offset ), error );
					} );
				}
				// Compares again after the block, so failures are checked through fields() as
				// well.
				ASSERT_EQ( lanes[ 0 ].fields(), lanes[ 1 ].fields() ) << "round " << round << " block " << blocks;

				if( !same )
				{
					break;
				}
			}
		}
	}
	// Across all fixtures and rounds, at least 150 blocks must have decoded alike.
	EXPECT_GE( blocks, 150 );
}

/* Writes deflate bits: fields least significant bit first, Huffman codes
 * most significant bit first. */
struct bit_writer
{
	std::vector<uint8_t> data;
	// Counts the bits written; a new zero byte is appended whenever the count reaches a byte
	// boundary.
	uint64_t bits = 0;

	void put( uint32_t value, unsigned count )
	{
		for( unsigned index = 0; index < count; index++ )
		{
			if( bits % 8 == 0 )
			{
				data.push_back( 0 );
			}
			// Bit index of value goes to the next free position of the last byte, starting at the
			// low positions.
			data.back() |= static_cast<uint8_t>( ( ( value >> index ) & 1 ) << ( bits % 8 ) );
			bits++;
		}
	}

	void code( uint32_t value, unsigned count )
	{
		for( unsigned index = count; index > 0; index-- )
		{
			// Feeds the code's bits from the top, each as a one-bit field, so codes come out most
			// significant bit first.
			put( ( value >> ( index - 1 ) ) & 1, 1 );
		}
	}

	/* RFC 1951 section 3.2.6. */
	void fixed_symbol( uint32_t symbol )
	{
		// For example, 'a' (97) is 0x30 + 97 = 0x91 in 8 bits, 257 is 1 in 7 bits, and 286 is 0xc0
		// + 6 = 0xc6 in 8 bits.
		if( symbol < 144 )
			code( 0x30 + symbol, 8 );
		else if( symbol < 256 )
			code( 0x190 + symbol - 144, 9 );
		else if( symbol < 280 )
			code( symbol - 256, 7 );
		else
			code( 0xc0 + symbol - 280, 8 );
	}
};

std::vector<uint8_t> zlib_wrap( std::vector<uint8_t> deflate, const std::vector<uint8_t> &trailer )
{
	// 0x7801 = 30721 = 31 × 991, a multiple of 31 as the header check needs; 0x78 names method 8
	// with a 32 KiB window.
	deflate.insert( deflate.begin(), { 0x78, 0x01 } );
	// The trailer is appended as given, so a case can pass a wrong or short one.
	deflate.insert( deflate.end(), trailer.begin(), trailer.end() );
	return deflate;
}

TEST( Deflate, EdgeCases )
{
	struct edge_case
	{
		const char *name;
		std::vector<uint8_t> input;
		bool zlib;
		uint64_t capacity;
		int result;
		std::string output;
		std::string messages;
	};
	/* A fixed block: 'a', a match of length 3 at distance 1, end of block. */
	bit_writer match;
	// BFINAL 1, then BTYPE 1 (fixed codes) as a 2-bit field.
	match.put( 1, 1 );
	match.put( 1, 2 );
	match.fixed_symbol( 'a' );
	match.fixed_symbol( 257 );
	// Symbol 257 is length 3, and distance code 0 in five bits is distance 1. The match therefore
	// copies the byte just written, overlapping itself into "aaaa".
	match.code( 0, 5 );
	// The end of block. "aaaa" has Adler-32 0x03ce0185, which is the trailer appended below: 1 + 4
	// × 97 = 389 = 0x185, and 98 + 195 + 292 + 389 = 974 = 0x3ce.
	match.fixed_symbol( 256 );

	/* The same with distance code 1 (distance 2), beyond the one byte made. */
	bit_writer far;
	far.put( 1, 1 );
	far.put( 1, 2 );
	far.fixed_symbol( 'a' );
	far.fixed_symbol( 257 );
	far.code( 1, 5 );
	far.fixed_symbol( 256 );

	/* A non-final fixed block, then a final one that sits in the bit buffer
	 * once every byte has been loaded. */
	bit_writer two_blocks;
	// BFINAL 0: more blocks are expected after this one.
	two_blocks.put( 0, 1 );
	two_blocks.put( 1, 2 );
	two_blocks.fixed_symbol( 'x' );
	two_blocks.fixed_symbol( 256 );
	two_blocks.put( 1, 1 );
	two_blocks.put( 1, 2 );
	two_blocks.fixed_symbol( 256 );

	/* A non-final block and nothing after it. */
	bit_writer unfinished;
	unfinished.put( 0, 1 );
	unfinished.put( 1, 2 );
	unfinished.fixed_symbol( 'y' );
	unfinished.fixed_symbol( 256 );

	/* Fixed symbol 286 has a code but no meaning. */
	bit_writer bad_symbol;
	bad_symbol.put( 1, 1 );
	bad_symbol.put( 1, 2 );
	bad_symbol.fixed_symbol( 286 );

	// 03 00 is a final fixed block holding only its end code, and 00 00 00 01 is the Adler-32 of
	// no data. A stored header 0x01 is followed by the 16-bit length and its complement, so 05 00
	// 00 00 compares 5 with ~0 = 65535. 0x07 is a final block of type 3. 0x88 asks for a
	// 2^(8+8)-byte window, and 0x79 for method 9. 0x20 in the second byte sets the dictionary
	// flag, whose four identifier bytes do not fit.
	const std::vector<edge_case> cases = {
		{ "empty zlib stream", bytes( { 0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 } ), true, 10, 1, "", "" },
		{ "dictionary flag without room for its identifier", bytes( { 0x78, 0x20, 0x00, 0x00, 0x00 } ), true, 10, -1, "",
		  "deflate_read_data_header: invalid compressed data value too small.\n"
		  "deflate_decompress_zlib: unable to read data header.\n" },
		{ "window of 64 KiB", bytes( { 0x88, 0x01, 0x03, 0x00 } ), true, 10, -1, "",
		  "deflate_read_data_header: unsupported compression window size: 65536.\n"
		  "deflate_decompress_zlib: unable to read data header.\n" },
		{ "method 9", bytes( { 0x79, 0x01, 0x03, 0x00 } ), true, 10, -1, "",
		  "deflate_read_data_header: unsupported compression method: 9.\n"
		  "deflate_decompress_zlib: unable to read data header.\n" },
		{ "wrong check bits are accepted", bytes( { 0x78, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 } ), true, 10, 1, "", "" },
		{ "header only", bytes( { 0x78, 0x9c } ), true, 10, -1, "",
		  "deflate_decompress_zlib: invalid compressed data value too small.\n" },
		{ "stored block sizes that disagree", bytes( { 0x78, 0x01, 0x01, 0x05, 0x00, 0x00, 0x00 } ), true, 10, -1, "",
		  "deflate_read_block: mismatch in block size ( 5 != 65535 ).\n"
		  "deflate_decompress_zlib: unable to read compressed data block.\n" },
		{ "stored block of 0 bytes", bytes( { 0x78, 0x01, 0x01, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01 } ), true, 10, 1, "", "" },
		{ "stored block longer than the data", bytes( { 0x01, 0x05, 0x00, 0xfa, 0xff, 'a', 'b' } ), false, 10, -1, "",
		  "deflate_read_block: invalid compressed data value too small.\n"
		  "deflate_decompress: unable to read compressed data block.\n" },
		{ "stored block larger than the output", bytes( { 0x01, 0x02, 0x00, 0xfd, 0xff, 'a', 'b' } ), false, 1, -1, "",
		  "deflate_read_block: invalid uncompressed data value too small.\n"
		  "deflate_decompress: unable to read compressed data block.\n" },
		{ "block type 3", bytes( { 0x78, 0x01, 0x07, 0x00 } ), true, 10, -1, "",
		  "deflate_read_block: unsupported block type.\n"
		  "deflate_decompress_zlib: unable to read compressed data block.\n" },
		{ "stored block header cut short", bytes( { 0x01, 0x05 } ), false, 10, -1, "",
		  "bit_stream_get_value: unable to read bits.\n"
		  "deflate_read_block: unable to retrieve value from bit stream.\n"
		  "deflate_decompress: unable to read compressed data block.\n" },
		{ "overlapping match", match.data, false, 10, 1, "aaaa", "" },
		{ "match with its trailer", zlib_wrap( match.data, bytes( { 0x03, 0xce, 0x01, 0x85 } ) ), true, 10, 1, "aaaa", "" },
		{ "trailer that disagrees", zlib_wrap( match.data, bytes( { 0x03, 0xce, 0x01, 0x86 } ) ), true, 10, -1, "",
		  "deflate_decompress_zlib: checksum does not match (stored: 0x03ce0186, calculated: 0x03ce0185).\n" },
		{ "trailer cut to 3 bytes", zlib_wrap( match.data, bytes( { 0x03, 0xce, 0x01 } ) ), true, 10, 1, "aaaa", "" },
		{ "output one byte too small", match.data, false, 3, -1, "",
		  "deflate_decode_huffman: invalid uncompressed data value too small.\n"
		  "deflate_read_block: unable to decode fixed Huffman encoded bit stream.\n"
		  "deflate_decompress: unable to read compressed data block.\n" },
		{ "distance beyond the bytes made", far.data, false, 10, -1, "",
		  "deflate_decode_huffman: invalid compression offset value out of bounds.\n"
		  "deflate_read_block: unable to decode fixed Huffman encoded bit stream.\n"
		  "deflate_decompress: unable to read compressed data block.\n" },
		{ "symbol 286", bad_symbol.data, false, 10, -1, "",
		  "deflate_decode_huffman: invalid symbol: 286.\n"
		  "deflate_read_block: unable to decode fixed Huffman encoded bit stream.\n"
		  "deflate_decompress: unable to read compressed data block.\n" },
		{ "final block held in the bit buffer", two_blocks.data, false, 10, 1, "x", "" },
		{ "data that ends before a final block", unfinished.data, false, 10, 1, "y", "" },
		{ "empty raw data", {}, false, 10, -1, "", "deflate_decompress: invalid compressed data value too small.\n" },
	};
	for( const auto &test : cases )
	{
		SCOPED_TRACE( test.name );

		for( bool walk : { false, true } )
		{
			// Both paths run each case and must give the same messages and result.
			const outcome out = run( test.input, test.capacity, test.zlib, walk );

			EXPECT_EQ( out.messages, test.messages );
			EXPECT_EQ( out.result, test.result );

			if( test.result == 1 )
			{
				EXPECT_EQ( std::string( out.output.begin(), out.output.begin() + out.size ), test.output );
			}
			else
			{
				// A failure leaves the size at the capacity passed in.
				EXPECT_EQ( out.size, test.capacity );
			}
		}
	}
}

/* A dynamic block whose distance code is empty: literal 'a', symbol 257 and
 * the end of block have 2-bit codes, no distance has a code. */
bit_writer empty_distance_block( bool with_match )
{
	bit_writer block;
	// BFINAL 1, then BTYPE 2 for dynamic codes.
	block.put( 1, 1 );
	block.put( 2, 2 );
	// The counts are stored less their minimums: 1 + 257, 0 + 1 and 12 + 4.
	block.put( 1, 5 );  /* 258 literal/length codes */
	block.put( 0, 5 );  /* 1 distance code */
	block.put( 12, 4 ); /* 16 code-length code sizes */

	/* Order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2: symbols 18, 0 and 2 get 2 bits. */
	const uint8_t pre_code_sizes[ 16 ] = { 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2 };
	for( uint8_t size : pre_code_sizes )
	{
		block.put( size, 3 );
	}
	/* Pre-codes: 0 -> 00, 2 -> 01, 18 -> 10. */
	block.code( 2, 2 ); block.put( 86, 7 );  /* 97 zeros */
	// The pre-code 18 just before, with field 86, writes 11 + 86 = 97 zero sizes for symbols 0 to
	// 96, so this size 2 falls on 'a' (97). The 138 and 20 zeros after it reach symbol 255,
	// leaving 256 and 257, for 258 sizes in all.
	block.code( 1, 2 );                      /* 'a': 2 bits */
	block.code( 2, 2 ); block.put( 127, 7 ); /* 138 zeros */
	block.code( 2, 2 ); block.put( 9, 7 );   /* 20 zeros */
	block.code( 1, 2 );                      /* 256: 2 bits */
	block.code( 1, 2 );                      /* 257: 2 bits */
	block.code( 0, 2 );                      /* the one distance code: none */

	/* Literal codes: 'a' -> 00, 256 -> 01, 257 -> 10. */
	block.code( 0, 2 );
	// Two literals 'a', then, with a match, symbol 257 for length 3, then the end of block.
	block.code( 0, 2 );
	if( with_match )
	{
		block.code( 2, 2 );
	}
	block.code( 1, 2 );
	return block;
}

TEST( Deflate, EmptyDistanceCode )
{
	const auto literals = empty_distance_block( false );
	const outcome good  = run( literals.data, 10, false );
	EXPECT_EQ( good.messages, "" );
	ASSERT_EQ( good.result, 1 );
	EXPECT_EQ( std::string( good.output.begin(), good.output.begin() + good.size ), "aa" );

	/* The length symbol needs a distance: the walk takes every bit left (the
	 * end-of-block code 01 and the zero padding) and finds no code. */
	const auto matches = empty_distance_block( true );
	// left counts the bits after symbol 257: matches.bits - 2 ends just before the 2-bit end code,
	// so left is that code plus the zero padding of the last byte. Here 108 bits fill 14 bytes, so
	// left is 112 - 106 = 6.
	const unsigned left = static_cast<unsigned>( matches.data.size() * 8 - ( matches.bits - 2 ) );
	char code[ 16 ];
	// Read most significant bit first, the bits 0, 1 and then zeros form 1 << (left - 2); with
	// left at 6, that is 0x00000010.
	std::snprintf( code, sizeof( code ), "0x%08x", 1u << ( left - 2 ) );

	for( bool walk : { false, true } )
	{
		const outcome bad = run( matches.data, 10, false, walk );
		EXPECT_EQ( bad.result, -1 );
		EXPECT_EQ( bad.messages,
		           std::string( "huffman_tree_get_symbol_from_bit_stream: invalid Huffman code: " ) + code + ".\n"
		           "deflate_decode_huffman: unable to retrieve symbol from distances Huffman tree.\n"
		           "deflate_read_block: unable to decode dynamic Huffman encoded bit stream.\n"
		           "deflate_decompress: unable to read compressed data block.\n" );
	}
}

TEST( Deflate, Adler32 )
{
	const std::string abc = "abc";
	uint32_t checksum     = 0;

	ASSERT_EQ( deflate_calculate_adler32( &checksum, reinterpret_cast<const uint8_t *>( abc.data() ), 3, 1, nullptr ), 1 );
	// For "abc" starting from 1, the low sum is 1 + 97 + 98 + 99 = 295 = 0x127, and the high sum
	// is 98 + 196 + 295 = 589 = 0x24d.
	EXPECT_EQ( checksum, 0x024d0127u );
	ASSERT_EQ( deflate_calculate_adler32( &checksum, reinterpret_cast<const uint8_t *>( abc.data() ), 0, 0x12345678, nullptr ), 1 );
	// With no bytes, the initial value is returned unchanged.
	EXPECT_EQ( checksum, 0x12345678u );

	/* Long runs of 0xff stress the deferred reduction; compare with a
	 * byte-at-a-time reference that reduces every step. */
	std::vector<uint8_t> data( 100000, 0xff );
	// 0xfff0 is 65520, the largest value below the modulus 65521, so both sums start as high as
	// they can.
	uint32_t lower = 0xfff0, upper = 0xfff0;
	for( uint8_t byte : data )
	{
		lower = ( lower + byte ) % 65521;
		upper = ( upper + lower ) % 65521;
	}
	ASSERT_EQ( deflate_calculate_adler32( &checksum, data.data(), data.size(), 0xfff0fff0, nullptr ), 1 );
	// The low sum goes in the lower 16 bits and the high sum above it.
	EXPECT_EQ( checksum, ( upper << 16 ) | lower );
}

TEST( Deflate, CompressIsNotProvided )
{
	uint8_t buffer[ 4 ] = {};
	uint64_t size       = 4;
	error_holder error;

	EXPECT_EQ( deflate_compress( buffer, 4, 6, buffer, &size, error.handle() ), -1 );
	EXPECT_EQ( error.text(), "deflate_compress: NOT IMPLEMENTED YET\n" );
}

} // namespace
