/*
 * Tests the LZX decompressor on hand-built bit streams, its call-instruction translation, and
 * agreement between the table-driven decoding and the bit-by-bit walk. tattle_verbose selects
 * between the two paths. bit_writer packs bits most significant first into 16-bit little-endian
 * words, and helpers use it to build uncompressed blocks and a verbatim block that holds only two
 * literal codes. run sets tattle_verbose only around a single call and then resets it to 0, as
 * every test here does, so the walk never leaks into later calls. The fixture-based tests decode
 * real and damaged data both ways. They require identical results, messages and output, and in the
 * piecewise test identical bit-stream fields and R0-R2 after every call.
 */
#include "compression/basalt_lzx.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "compression/tests/support.h"
#include "core/tattle.h"

using test_support::bytes;
using test_support::error_holder;
using test_support::read_file;

namespace {

// Everything one decompression call leaves behind; result 0 and size 0 are only defaults before
// the call.
struct outcome
{
	int result = 0;
	uint64_t size = 0;
	std::vector<uint8_t> output;
	std::string messages;

	bool operator==( const outcome & ) const = default;
};

// Unlike the LZNT1 test, the output buffer is exactly capacity bytes with no spare byte; walk =
// true runs the bit-by-bit path.
outcome run( const std::vector<uint8_t> &input, uint64_t capacity, bool walk = false )
{
	outcome out;
	error_holder error;
	const uint8_t empty = 0;

	out.output.assign( capacity, 0 );
	out.size       = capacity;
	tattle_verbose = walk ? 1 : 0;
	out.result     = basalt_lzx_decompress( input.empty() ? &empty : input.data(), input.size(), out.output.data(), &( out.size ),
	                                        error.handle() );
	tattle_verbose = 0;
	out.messages   = error.text();
	return out;
}

std::string text_of( const outcome &out )
{
	// A failed call yields an empty string, whatever bytes it wrote into the buffer.
	return std::string( out.output.begin(), out.output.begin() + ( out.result == 1 ? out.size : 0 ) );
}

/* LZX bits: 16-bit little-endian words, most significant bit first. */
struct bit_writer
{
	std::vector<uint8_t> data;
	std::vector<int> bits;

	// Appends count bits of value, highest first: put(3, 3) adds 0, 1, 1.
	void put( uint32_t value, unsigned count )
	{
		for( unsigned index = count; index > 0; index-- )
		{
			bits.push_back( ( value >> ( index - 1 ) ) & 1 );
		}
	}
	/* Pads to a whole word and appends the words to data. */
	void flush()
	{
		// Worked example with the "hello" header: put(3,3), put(0,1) and put(5,16) make 20 bits,
		// padded to 32. The first word 0110 followed by twelve 0s is 0x6000, stored as 00 60; the
		// second word 0101 followed by twelve 0s is 0x5000, stored as 00 50.
		while( bits.size() % 16 != 0 )
		{
			bits.push_back( 0 );
		}
		for( size_t word = 0; word < bits.size(); word += 16 )
		{
			unsigned value = 0;
			for( size_t bit = 0; bit < 16; bit++ )
			{
				value = ( value << 1 ) | static_cast<unsigned>( bits[ word + bit ] );
			}
			data.push_back( static_cast<uint8_t>( value & 0xff ) );
			data.push_back( static_cast<uint8_t>( value >> 8 ) );
		}
		bits.clear();
	}
	void raw( const std::vector<uint8_t> &values ) { data.insert( data.end(), values.begin(), values.end() ); }
};

std::vector<uint8_t> le32( uint32_t value )
{
	return bytes( { static_cast<int>( value & 0xff ), static_cast<int>( ( value >> 8 ) & 0xff ),
	                static_cast<int>( ( value >> 16 ) & 0xff ), static_cast<int>( value >> 24 ) } );
}

/* An uncompressed block: header, padding to the word, R0-R2, bytes, and the
 * padding byte after an odd size. */
void uncompressed_block( bit_writer &writer, const std::string &content, uint32_t r0 = 1, bool size_flag = false )
{
	// Block type 3, then the size flag; the 16-bit size follows only when the flag is clear.
	writer.put( 3, 3 );
	writer.put( size_flag ? 1 : 0, 1 );
	if( !size_flag )
	{
		writer.put( static_cast<uint32_t>( content.size() ), 16 );
	}
	/* A header ending on a word boundary is followed by 16 bits of padding. */
	if( writer.bits.size() % 16 == 0 )
	{
		writer.put( 0, 16 );
	}
	writer.flush();
	// R0 is the caller's value; R1 and R2 are always 1.
	writer.raw( le32( r0 ) );
	writer.raw( le32( 1 ) );
	writer.raw( le32( 1 ) );
	writer.raw( std::vector<uint8_t>( content.begin(), content.end() ) );
	if( content.size() % 2 != 0 )
	{
		writer.raw( bytes( { 0x00 } ) );
	}
}

/* One pre-code run: sizes for the given symbols, the others 0. */
void pre_codes( bit_writer &writer, std::initializer_list<std::pair<int, int>> sizes )
{
	// Exactly 20 four-bit sizes are written; symbols must be below 20, and unlisted ones stay 0.
	int all[ 20 ] = {};
	for( auto [ symbol, size ] : sizes )
	{
		all[ symbol ] = size;
	}
	for( int size : all )
	{
		writer.put( static_cast<uint32_t>( size ), 4 );
	}
}

/* Runs of zero sizes with pre-codes 17 -> 10 (4 + 4 bits) and 18 -> 11
 * (20 + 5 bits). */
void zero_run( bit_writer &writer, unsigned count )
{
	// Greedy split: 97 becomes runs of 51 and 46; 157 becomes three runs of 51 and one of 4; 240
	// and 249 become four runs of 51 plus 36 or 45. A remainder of 1 to 3 cannot be written, and
	// the assertion catches it.
	while( count >= 20 )
	{
		const unsigned run = std::min( count, 51u );
		writer.put( 3, 2 );
		writer.put( run - 20, 5 );
		count -= run;
	}
	while( count >= 4 )
	{
		const unsigned run = std::min( count, 19u );
		writer.put( 2, 2 );
		writer.put( run - 4, 4 );
		count -= run;
	}
	ASSERT_EQ( count, 0u );
}

/* A verbatim block whose main code holds only 'a' (0) and 'b' (1) and whose
 * lengths code is all zero, then the given main-code bits. */
std::vector<uint8_t> literal_only_block( const std::string &content )
{
	// Type 1 with the size flag clear, then the content length as the 16-bit block size.
	bit_writer writer;
	writer.put( 1, 3 );
	writer.put( 0, 1 );
	writer.put( static_cast<uint32_t>( content.size() ), 16 );

	/* Pre-codes 16 -> 0, 17 -> 10, 18 -> 11; symbol 16 gives (0 - 16) mod 17 = 1. */
	pre_codes( writer, { { 16, 1 }, { 17, 2 }, { 18, 2 } } );
	// Symbols 0 to 96 get size 0. The two 0 bits are pre-code 16, giving size 1 to symbols 97 and
	// 98 ('a' and 'b'). Another 157 zeros bring the first run to 256. The later runs zero 240 and
	// then 249 sizes, each after its own pre-code table.
	zero_run( writer, 97 );
	writer.put( 0, 1 );
	writer.put( 0, 1 );
	zero_run( writer, 157 );
	pre_codes( writer, { { 16, 1 }, { 17, 2 }, { 18, 2 } } );
	zero_run( writer, 240 );
	pre_codes( writer, { { 16, 1 }, { 17, 2 }, { 18, 2 } } );
	zero_run( writer, 249 );

	// Any character other than 'a' is written as 'b''s code 1.
	for( char character : content )
	{
		writer.put( character == 'a' ? 0 : 1, 1 );
	}
	writer.flush();
	return writer.data;
}

TEST( Lzx, EdgeCases )
{
	bit_writer hello;
	uncompressed_block( hello, "hello" );

	bit_writer two_blocks;
	uncompressed_block( two_blocks, "hello" );
	uncompressed_block( two_blocks, "world!" );

	bit_writer zero_r0;
	uncompressed_block( zero_r0, "abc", 0 );

	/* The size flag asks for 32768 bytes; the input holds 4. */
	bit_writer cut;
	// The size flag omits the 16-bit size; the table expects success with just the four bytes
	// present.
	uncompressed_block( cut, "abcd", 1, true );

	/* Pre-code 19 (code 1) repeats (L - Z) mod 17, but Z = 18 (code 0). */
	bit_writer bad_run;
	// The size flag is set, so the pre-code table follows the 4-bit header directly. The bits 1,
	// 0, 0 then start with pre-code 19 (code 1) and end with pre-code 18 (code 0) as the symbol it
	// carries.
	bad_run.put( 1, 3 );
	bad_run.put( 1, 1 );
	pre_codes( bad_run, { { 18, 1 }, { 19, 1 } } );
	bad_run.put( 1, 1 );
	bad_run.put( 0, 1 );
	bad_run.put( 0, 1 );
	bad_run.flush();

	bit_writer bad_type;
	bad_type.put( 0, 3 );
	bad_type.put( 1, 1 );
	bad_type.flush();

	struct lzx_case
	{
		const char *name;
		std::vector<uint8_t> input;
		uint64_t capacity;
		int result;
		std::string output;
		std::string messages;
	};
	// In the short R0-R2 case, the word 0x7000 gives type 3 with the size flag set, but only 2
	// bytes follow where R0-R2 need 12. A full output between blocks ends with success; a literal
	// past the capacity fails.
	const std::vector<lzx_case> cases = {
		{ "empty input", {}, 100, 1, "", "" },
		{ "uncompressed block", hello.data, 100, 1, "hello", "" },
		{ "odd-sized block, its padding byte, a second block", two_blocks.data, 100, 1, "helloworld!", "" },
		{ "output full after the first block", two_blocks.data, 5, 1, "hello", "" },
		{ "block larger than the input left", cut.data, 100, 1, "abcd", "" },
		{ "R0 of 0", zero_r0.data, 100, -1, "", "basalt_lzx_decompress: unsupported R0 value.\n" },
		{ "uncompressed block too short for R0-R2", bytes( { 0x00, 0x70, 0x01, 0x00 } ), 100, -1, "",
		  "basalt_lzx_decompress: invalid compressed data value too small.\n" },
		{ "block type 0", bad_type.data, 100, -1, "", "basalt_lzx_decompress: unsupported block type.\n" },
		{ "size run of pre-code 19 with symbol 18", bad_run.data, 100, -1, "",
		  "basalt_lzx_read_huffman_code_sizes: invalid code size symbol value out of bounds.\n"
		  "basalt_lzx_build_main_huffman_tree: unable to read literals Huffman code sizes.\n"
		  "basalt_lzx_decompress: unable to build literals and match headers Huffman tree.\n" },
		{ "all-zero lengths code", literal_only_block( "abbaabab" ), 8, 1, "abbaabab", "" },
		{ "literal beyond the output", literal_only_block( "abbaabab" ), 7, -1, "",
		  "basalt_lzx_decode_huffman: invalid uncompressed data value too small.\n"
		  "basalt_lzx_decompress: unable to decode fixed Huffman encoded bit stream.\n" },
	};
	for( const auto &test : cases )
	{
		SCOPED_TRACE( test.name );

		// Each case must give the same outcome on both paths.
		for( bool walk : { false, true } )
		{
			const outcome out = run( test.input, test.capacity, walk );
			EXPECT_EQ( out.messages, test.messages );
			ASSERT_EQ( out.result, test.result );
			EXPECT_EQ( text_of( out ), test.output );
		}
	}
}

TEST( Lzx, CallTranslation )
{
	struct translation_case
	{
		const char *name;
		std::vector<uint8_t> input;
		std::vector<uint8_t> expected;
	};
	// Padding to 20 bytes keeps the E8 out of the last 10 bytes, where no translation starts.
	auto padded = []( std::vector<uint8_t> head ) {
		head.resize( 20, 0x90 );
		return head;
	};
	// Traces: at position 4 the operand 0x10 becomes 0x10 - 4 = 0x0c. An operand of -4 at position
	// 4 becomes the translation-size case's operand minus 4. With the E8 at 0, its four operand
	// bytes are not scanned, so the next E8 is at 5 and 6 becomes 1. Just before the last 10
	// bytes, the E8 at 1 turns 0x10 into 0x0f.
	const std::vector<translation_case> cases = {
		{ "at position 0", padded( bytes( { 0xe8, 0x10, 0x00, 0x00, 0x00 } ) ), padded( bytes( { 0xe8, 0x10, 0x00, 0x00, 0x00 } ) ) },
		{ "at position 4", padded( bytes( { 0x90, 0x90, 0x90, 0x90, 0xe8, 0x10, 0x00, 0x00, 0x00 } ) ),
		  padded( bytes( { 0x90, 0x90, 0x90, 0x90, 0xe8, 0x0c, 0x00, 0x00, 0x00 } ) ) },
		{ "operand of the translation size", padded( bytes( { 0x90, 0xe8, 0x00, 0x1b, 0xb7, 0x00 } ) ),
		  padded( bytes( { 0x90, 0xe8, 0x00, 0x1b, 0xb7, 0x00 } ) ) },
		{ "operand equal to minus the position", padded( bytes( { 0x90, 0x90, 0x90, 0x90, 0xe8, 0xfc, 0xff, 0xff, 0xff } ) ),
		  padded( bytes( { 0x90, 0x90, 0x90, 0x90, 0xe8, 0xfc, 0x1a, 0xb7, 0x00 } ) ) },
		{ "operand below minus the position", padded( bytes( { 0x90, 0xe8, 0xfe, 0xff, 0xff, 0xff } ) ),
		  padded( bytes( { 0x90, 0xe8, 0xfe, 0xff, 0xff, 0xff } ) ) },
		{ "operand bytes are skipped", padded( bytes( { 0xe8, 0xe8, 0x00, 0x00, 0x00, 0xe8, 0x06, 0x00, 0x00, 0x00 } ) ),
		  padded( bytes( { 0xe8, 0xe8, 0x00, 0x00, 0x00, 0xe8, 0x01, 0x00, 0x00, 0x00 } ) ) },
		/* No translation starts in the last 10 bytes. */
		{ "in the last 10 bytes", bytes( { 0x90, 0x90, 0xe8, 0x10, 0x00, 0x00, 0x00, 0x90, 0x90, 0x90, 0x90, 0x90 } ),
		  bytes( { 0x90, 0x90, 0xe8, 0x10, 0x00, 0x00, 0x00, 0x90, 0x90, 0x90, 0x90, 0x90 } ) },
		{ "just before the last 10 bytes", bytes( { 0x90, 0xe8, 0x10, 0x00, 0x00, 0x00, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90 } ),
		  bytes( { 0x90, 0xe8, 0x0f, 0x00, 0x00, 0x00, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90 } ) },
		{ "5 bytes", bytes( { 0xe8, 0x10, 0x00, 0x00, 0x00 } ), bytes( { 0xe8, 0x10, 0x00, 0x00, 0x00 } ) },
		{ "nothing", {}, {} },
	};
	for( const auto &test : cases )
	{
		SCOPED_TRACE( test.name );
		auto data = test.input;
		uint8_t empty = 0;

		// Empty data passes a local byte's address; the error argument is null and the call must
		// still return 1.
		ASSERT_EQ( basalt_lzx_decompress_adjust_call_instructions( data.empty() ? &empty : data.data(), data.size(), nullptr ), 1 );
		EXPECT_EQ( data, test.expected );
	}
}

/* The table-driven block loop and the bit-by-bit walk agree on real and
 * damaged data: result, bytes, size and messages. */
TEST( Lzx, FastPathMatchesTheBitWalkOnDamagedData )
{
	// Each manifest line's text before the first tab names a fixture; only .lzx entries are
	// decoded.
	const auto manifest_text = read_file( "compression/fixtures/nt/manifest.txt" );
	std::istringstream lines( std::string( manifest_text.begin(), manifest_text.end() ) );
	std::string line;
	// A fixed seed makes each round's damage reproducible.
	std::mt19937 random( 8 );
	int fixtures = 0;

	while( std::getline( lines, line ) )
	{
		const std::string name = line.substr( 0, line.find( '\t' ) );

		if( !name.ends_with( ".lzx" ) )
		{
			continue;
		}
		SCOPED_TRACE( name );
		fixtures++;
		const auto input = read_file( "compression/fixtures/nt/" + name );

		for( int round = 0; round < 60; round++ )
		{
			auto damaged = input;

			// Round 0 decodes the undamaged fixture; later rounds rotate between a bit flip, a cut
			// (possibly to 0 bytes, which run handles) and an overwritten byte.
			if( round > 0 )
			{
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
						break;
				}
			}
			const uint64_t capacity = 20000 + random() % 30000;
			const outcome fast      = run( damaged, capacity );
			const outcome walk      = run( damaged, capacity, true );

			ASSERT_EQ( fast.messages, walk.messages ) << "round " << round;
			ASSERT_EQ( fast.result, walk.result ) << "round " << round;
			ASSERT_EQ( fast.size, walk.size ) << "round " << round;
			ASSERT_EQ( fast.output, walk.output ) << "round " << round;
		}
	}
	// Guards against a missing or changed manifest letting the loop pass with no fixtures.
	EXPECT_GE( fixtures, 5 );
}

/* A caller's output offset beyond the capacity leaves no room: a match fails
 * as one longer than the room left, in the table-driven loop and the walk. */
TEST( Lzx, MatchAtAnOffsetBeyondTheCapacity )
{
	/* Main code: literal 0 is "0", match header 256 (R0, length 2) is "1". */
	uint8_t main_sizes[ 496 ] = {};
	// Equal code sizes give symbol 0 code 0 and symbol 256 code 1, so the all-ones input reads
	// only match headers.
	main_sizes[ 0 ]           = 1;
	main_sizes[ 256 ]         = 1;
	const uint8_t length_sizes[ 249 ] = {};
	const std::vector<uint8_t> input   = { 0xff, 0xff };

	for( int walk = 0; walk < 2; walk++ )
	{
		basalt_huffman_tree_t *main_tree = nullptr, *lengths_tree = nullptr;
		basalt_bit_stream_t *stream      = nullptr;
		ASSERT_EQ( basalt_huffman_tree_initialize( &main_tree, 496, 16, nullptr ), 1 );
		ASSERT_EQ( basalt_huffman_tree_initialize( &lengths_tree, 249, 16, nullptr ), 1 );
		ASSERT_EQ( basalt_huffman_tree_build( main_tree, main_sizes, 496, nullptr ), 1 );
		// A lengths code of all-zero sizes is expected to return 0, not -1; the tree is still
		// passed to the decoder.
		ASSERT_EQ( basalt_huffman_tree_build( lengths_tree, length_sizes, 249, nullptr ), 0 );
		ASSERT_EQ( basalt_bit_stream_initialize( &stream, input.data(), input.size(), nullptr ), 1 );

		std::vector<uint8_t> output( 16, 0 );
		uint32_t recent[ 3 ] = { 1, 1, 1 };
		// The offset already lies past the capacity of 8, so even the smallest match has no room.
		uint64_t offset      = 20;
		error_holder error;

		tattle_verbose = walk;
		EXPECT_EQ( basalt_lzx_decode_huffman( stream, 4, main_tree, lengths_tree, nullptr, recent, output.data(), 8, &offset,
		                                      error.handle() ), -1 );
		tattle_verbose = 0;
		EXPECT_EQ( error.text(), "basalt_lzx_decode_huffman: invalid uncompressed data value too small.\n" ) << "walk " << walk;
		// All 16 bytes stay zero: nothing is written, not even past the capacity of 8.
		EXPECT_EQ( output, std::vector<uint8_t>( 16, 0 ) );

		basalt_bit_stream_free( &stream, nullptr );
		basalt_huffman_tree_free( &lengths_tree, nullptr );
		basalt_huffman_tree_free( &main_tree, nullptr );
	}
}

/* The table-driven code-size runs and block loop leave the bit stream, R0-R2
 * and the output exactly as the walk does, wherever a block ends: each real
 * block is decoded in pieces of random sizes, and the stream is compared after
 * every call, so that a following block would start at the same bit. */
TEST( Lzx, FastPathLeavesTheBitStreamAsTheBitWalk )
{
	// One decoder's full state across calls: the bit stream, both trees, their code-size arrays,
	// R0-R2, the output offset, the buffer and the last messages. fields() packs the compared
	// members into a tuple so the two paths are checked with one assertion.
	struct stream_state
	{
		basalt_bit_stream_t *stream = nullptr;
		basalt_huffman_tree_t *main = nullptr;
		basalt_huffman_tree_t *lengths = nullptr;
		uint8_t main_sizes[ 496 ]   = {};
		uint8_t length_sizes[ 249 ] = {};
		uint32_t recent[ 3 ]        = { 1, 1, 1 };
		uint64_t offset             = 0;
		std::vector<uint8_t> output;
		std::string messages;

		auto fields() const
		{
			return std::make_tuple( stream->byte_stream_offset, stream->bit_buffer, stream->bit_buffer_size, stream->bits_loaded,
			                        recent[ 0 ], recent[ 1 ], recent[ 2 ], offset, output, messages );
		}
		~stream_state()
		{
			basalt_huffman_tree_free( &main, nullptr );
			basalt_huffman_tree_free( &lengths, nullptr );
			basalt_bit_stream_free( &stream, nullptr );
		}
	};
	std::mt19937 random( 4108 );
	int blocks = 0;

	for( const char *name : { "code-chunk0.lzx", "code-chunk1.lzx", "text-chunk0.lzx", "text-chunk3.lzx" } )
	{
		SCOPED_TRACE( name );
		const auto input = read_file( std::string( "compression/fixtures/nt/" ) + name );

		for( int round = 0; round < 12; round++ )
		{
			/* Cut inputs end inside the trees or the block: zero words follow. */
			const size_t size = round == 0 ? input.size() : 16 + random() % ( input.size() - 16 );
			stream_state states[ 2 ];

			for( int walk = 0; walk < 2; walk++ )
			{
				auto &state = states[ walk ];
				ASSERT_EQ( basalt_bit_stream_initialize( &( state.stream ), input.data(), size, nullptr ), 1 );
				state.output.assign( 40000, 0 );
			}
			/* The block header: verbatim, then the size flag or a 16-bit size. */
			for( auto &state : states )
			{
				uint32_t value = 0;
				ASSERT_EQ( basalt_bit_stream_get_value( state.stream, 3, &value, nullptr ), 1 );
				ASSERT_EQ( value, static_cast<uint32_t>( BASALT_LZX_BLOCK_TYPE_VERBATIM ) );
				ASSERT_EQ( basalt_bit_stream_get_value( state.stream, 1, &value, nullptr ), 1 );
				// Short-circuit: the 16-bit size is read only when the flag is 0.
				ASSERT_EQ( value == 1 || basalt_bit_stream_get_value( state.stream, 16, &value, nullptr ) == 1, true );
			}
			bool built = true;

			for( int walk = 0; walk < 2; walk++ )
			{
				auto &state = states[ walk ];
				error_holder error;
				ASSERT_EQ( basalt_huffman_tree_initialize( &( state.main ), 496, 16, nullptr ), 1 );
				ASSERT_EQ( basalt_huffman_tree_initialize( &( state.lengths ), 249, 16, nullptr ), 1 );
				tattle_verbose = walk;
				// The lengths tree is built only if the main tree was. Built keeps the walk's
				// result, and the assertion that follows requires both paths to match.
				built = basalt_lzx_build_main_huffman_tree( state.stream, state.main_sizes, state.main, error.handle() ) == 1
				     && basalt_lzx_build_lengths_huffman_tree( state.stream, state.length_sizes, state.lengths, error.handle() ) == 1;
				tattle_verbose = 0;
				state.messages = error.text();
			}
			ASSERT_EQ( states[ 0 ].fields(), states[ 1 ].fields() ) << "trees, round " << round;

			// Pieces of 1 to 2000 bytes on every fourth call, otherwise 1 to 20, so piece ends
			// fall at many points, up to 40 pieces or until the fast path's offset reaches 32768.
			for( int piece = 0; built && piece < 40 && states[ 0 ].offset < 32768; piece++ )
			{
				const uint32_t block_size = 1 + random() % ( piece % 4 == 0 ? 2000 : 20 );
				int results[ 2 ]          = {};

				for( int walk = 0; walk < 2; walk++ )
				{
					auto &state = states[ walk ];
					error_holder error;
					tattle_verbose = walk;
					results[ walk ] = basalt_lzx_decode_huffman( state.stream, block_size, state.main, state.lengths, nullptr,
					                                              state.recent, state.output.data(), state.output.size(), &( state.offset ),
					                                              error.handle() );
					tattle_verbose = 0;
					state.messages = error.text();
				}
				ASSERT_EQ( results[ 0 ], results[ 1 ] ) << "round " << round << " piece " << piece;
				// After a failure only the messages are compared, and the round ends.
				if( results[ 0 ] != 1 )
				{
					ASSERT_EQ( states[ 0 ].messages, states[ 1 ].messages );
					break;
				}
				ASSERT_EQ( states[ 0 ].fields(), states[ 1 ].fields() ) << "round " << round << " piece " << piece;
				blocks++;
			}
		}
	}
	// Ensures enough successful pieces were compared for the random splits to mean something.
	EXPECT_GE( blocks, 500 );
}

} // namespace
