#include "compression/basalt_lzxpress.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "compression/tests/support.h"
#include "core/tattle.h"

using test_support::bytes;
using test_support::error_holder;

namespace {

using decompressor = int ( * )( const uint8_t *, uint64_t, uint8_t *, uint64_t *, mishap_error_t ** );

struct outcome
{
	int result;
	uint64_t size;
	std::string output;
	std::string messages;
};

outcome run( decompressor decompress, const std::vector<uint8_t> &input, uint64_t capacity )
{
	std::vector<uint8_t> output( capacity + 1, 0 );
	uint64_t size = capacity;
	error_holder error;
	const uint8_t empty = 0;
	const int result = decompress( input.empty() ? &empty : input.data(), input.size(), output.data(), &size, error.handle() );

	return { result, size, result == 1 ? std::string( output.begin(), output.begin() + size ) : "", error.text() };
}

/* Plain LZ77 input from tokens: a string is literals, a number a 16-bit
 * match word; extra bytes follow a match where the format wants them. */
struct plain_writer
{
	std::vector<uint8_t> data;
	size_t flag_position = 0;
	unsigned used        = 32;

	void flag( bool match )
	{
		if( used == 32 )
		{
			flag_position = data.size();
			data.insert( data.end(), 4, 0 );
			used = 0;
		}
		if( match )
		{
			data[ flag_position + 3 - used / 8 ] |= static_cast<uint8_t>( 0x80 >> ( used % 8 ) );
		}
		used++;
	}
	void literals( const std::string &text )
	{
		for( char character : text )
		{
			flag( false );
			data.push_back( static_cast<uint8_t>( character ) );
		}
	}
	void match( unsigned offset, unsigned field, std::vector<uint8_t> extra = {} )
	{
		flag( true );
		const unsigned word = ( ( offset - 1 ) << 3 ) | field;
		data.push_back( static_cast<uint8_t>( word & 0xff ) );
		data.push_back( static_cast<uint8_t>( word >> 8 ) );
		data.insert( data.end(), extra.begin(), extra.end() );
	}
};

TEST( LzxpressPlain, EdgeCases )
{
	plain_writer all_literals;
	all_literals.literals( "0123456789abcdefghijklmnopqrstuv" );

	plain_writer few_literals;
	few_literals.literals( "xyz" );

	plain_writer six;
	six.literals( "q" );
	six.match( 1, 2 );

	/* Two length-7 matches share the nibble byte 0x21: 7 + 1 and 7 + 2. */
	plain_writer nibbles;
	nibbles.literals( "ab" );
	nibbles.match( 2, 7, bytes( { 0x21 } ) );
	nibbles.match( 2, 7 );

	auto long_form = []( unsigned word_low, unsigned word_high, std::vector<uint8_t> more ) {
		plain_writer writer;
		writer.literals( "z" );
		std::vector<uint8_t> extra = bytes( { 0x0f, 0xff, static_cast<int>( word_low ), static_cast<int>( word_high ) } );
		extra.insert( extra.end(), more.begin(), more.end() );
		writer.match( 1, 7, extra );
		return writer.data;
	};
	plain_writer far;
	far.literals( "a" );
	far.match( 2, 0 );

	struct plain_case
	{
		const char *name;
		std::vector<uint8_t> input;
		uint64_t capacity;
		int result;
		std::string output;
		std::string messages;
	};
	const std::vector<plain_case> cases = {
		{ "32 literals", all_literals.data, 100, 1, "0123456789abcdefghijklmnopqrstuv", "" },
		{ "fewer literals than flags", few_literals.data, 100, 1, "xyz", "" },
		{ "one byte", bytes( { 0x00 } ), 100, -1, "", "basalt_lzxpress_decompress: invalid compressed data size value out of bounds.\n" },
		{ "flag word cut short", bytes( { 0x00, 0x00 } ), 100, -1, "", "basalt_lzxpress_decompress: compressed data too small.\n" },
		{ "match repeating one byte", six.data, 100, 1, "qqqqqq", "" },
		{ "shared nibble", nibbles.data, 100, 1, "ab" + std::string( "abababababa" ) + std::string( "babababababa" ), "" },
		{ "output full in the middle", all_literals.data, 5, 1, "01234", "" },
		{ "match beyond the bytes made", far.data, 100, -1, "",
		  "basalt_lzxpress_decompress: invalid compressed data at offset: 7 - compression index: -1 out of range: 1.\n" },
		{ "output full during a match", six.data, 4, -1, "", "basalt_lzxpress_decompress: uncompressed data too small.\n" },
		{ "missing length byte", bytes( { 0x00, 0x00, 0x00, 0x80, 0x07, 0x00, 0x0f } ), 100, -1, "",
		  "basalt_lzxpress_decompress: compressed data too small.\n" },
	};
	for( const auto &test : cases )
	{
		SCOPED_TRACE( test.name );
		const outcome out = run( basalt_lzxpress_decompress, test.input, test.capacity );

		EXPECT_EQ( out.messages, test.messages );
		ASSERT_EQ( out.result, test.result );
		EXPECT_EQ( out.output, test.output );
		if( test.result != 1 )
		{
			EXPECT_EQ( out.size, test.capacity );
		}
	}

	/* Long forms: a 16-bit word is the length less 3, of any value (Samba
	 * writes them up to 65535); a word of 0 takes a 32-bit length. */
	for( unsigned word : { 32768u, 32769u, 65535u, 5u } )
	{
		SCOPED_TRACE( word );
		const outcome out = run( basalt_lzxpress_decompress, long_form( word & 0xff, word >> 8, {} ), 70000 );
		ASSERT_EQ( out.result, 1 ) << out.messages;
		EXPECT_EQ( out.output, std::string( 1 + word + 3, 'z' ) );
	}
	const outcome dword = run( basalt_lzxpress_decompress, long_form( 0, 0, bytes( { 0xe8, 0x03, 0x00, 0x00 } ) ), 2000 );
	ASSERT_EQ( dword.result, 1 ) << dword.messages;
	EXPECT_EQ( dword.output, std::string( 1 + 1003, 'z' ) );

	/* 2^32 - 1 + 3 does not wrap to a small length. */
	const outcome huge = run( basalt_lzxpress_decompress, long_form( 0, 0, bytes( { 0xff, 0xff, 0xff, 0xff } ) ), 2000 );
	EXPECT_EQ( huge.result, -1 );
	EXPECT_EQ( huge.messages, "basalt_lzxpress_decompress: uncompressed data too small.\n" );
}

/* A Huffman chunk: 256 bytes of 4-bit code sizes, then the words. */
std::vector<uint8_t> huffman_chunk( std::initializer_list<std::pair<int, int>> sizes, std::vector<uint8_t> words )
{
	std::vector<uint8_t> chunk( 256, 0 );
	for( auto [ symbol, size ] : sizes )
	{
		chunk[ symbol / 2 ] |= static_cast<uint8_t>( size << ( 4 * ( symbol % 2 ) ) );
	}
	chunk.insert( chunk.end(), words.begin(), words.end() );
	return chunk;
}

TEST( LzxpressHuffman, EdgeCases )
{
	/* 'a' 00, 256 01, 271 10: 'a', a match of 3 at offset 1, a match at
	 * offset 1 whose length byte 255, word 0 and 32-bit 1000 give 1003, and
	 * the closing symbol 256 once the last word is loaded. */
	const auto matches = huffman_chunk( { { 'a', 2 }, { 256, 2 }, { 271, 2 } },
	                                    bytes( { 0x00, 0x19, 0x00, 0x00, 0xff, 0x00, 0x00, 0xe8, 0x03, 0x00, 0x00 } ) );

	/* Only 'a' has a code: the 32 real bits give 16 of them, the zero bits
	 * beyond the input none. */
	const auto literals = huffman_chunk( { { 'a', 1 } }, bytes( { 0x00, 0x00, 0x00, 0x00 } ) );

	struct huffman_case
	{
		const char *name;
		std::vector<uint8_t> input;
		uint64_t capacity;
		int result;
		std::string output;
		std::string messages;
	};
	const std::vector<huffman_case> cases = {
		{ "matches and long lengths", matches, 5000, 1, std::string( 1007, 'a' ), "" },
		{ "output smaller than the data", matches, 4, 1, "aaaa", "" },
		{ "no output from the zero fill", literals, 5000, 1, std::string( 32, 'a' ), "" },
		{ "fewer than 260 bytes", std::vector<uint8_t>( 259, 0x11 ), 100, -1, "",
		  "basalt_lzxpress_huffman_decompress_chunk: invalid bit stream - byte stream value too small.\n"
		  "basalt_lzxpress_huffman_decompress: unable to decompress chunk.\n" },
		{ "all code sizes zero", std::vector<uint8_t>( 300, 0x00 ), 100, -1, "",
		  "basalt_lzxpress_huffman_decompress_chunk: unable to build Huffman tree.\n"
		  "basalt_lzxpress_huffman_decompress: unable to decompress chunk.\n" },
		{ "over-subscribed code sizes", std::vector<uint8_t>( 300, 0x11 ), 100, -1, "",
		  "basalt_huffman_tree_build: code sizes are over-subscribed.\n"
		  "basalt_lzxpress_huffman_decompress_chunk: unable to build Huffman tree.\n"
		  "basalt_lzxpress_huffman_decompress: unable to decompress chunk.\n" },
	};
	for( const auto &test : cases )
	{
		SCOPED_TRACE( test.name );
		const outcome out = run( basalt_lzxpress_huffman_decompress, test.input, test.capacity );

		EXPECT_EQ( out.messages, test.messages );
		ASSERT_EQ( out.result, test.result );
		EXPECT_EQ( out.output, test.output );
	}
}

TEST( LzxpressHuffman, InvalidCodeFromRealBits )
{
	/* One code of size 1 for 'a' (code 0): a 1 bit matches nothing. */
	const auto input = huffman_chunk( { { 'a', 1 } }, bytes( { 0x00, 0x80, 0x00, 0x00, 0x00, 0x00 } ) );
	const outcome out = run( basalt_lzxpress_huffman_decompress, input, 100 );

	EXPECT_EQ( out.result, -1 );
	EXPECT_EQ( out.messages,
	           "basalt_huffman_tree_get_symbol_from_bit_stream: invalid Huffman code: 0x00004000.\n"
	           "basalt_lzxpress_huffman_decompress_chunk: unable to read symbol.\n"
	           "basalt_lzxpress_huffman_decompress: unable to decompress chunk.\n" );
}

/* The fast loop and the careful loop alone (verbose output on) agree on
 * every chunk, valid or not: result, size, every byte of the output buffer
 * (the bytes past the output included) and the messages, and the bit stream
 * after the chunk, where the next one starts. Real chunks from wimcapture,
 * damaged and cut short, and random words under a code of every symbol,
 * which decode to matches of every kind: long length extensions, distances
 * beyond the output, lengths beyond the capacity. */
TEST( LzxpressHuffman, FastPathMatchesTheCarefulLoop )
{
	std::vector<std::vector<uint8_t>> inputs;

	for( const char *name : { "text-chunk0.xpress", "text-chunk1.xpress", "code-chunk0.xpress", "code-chunk2.xpress" } )
	{
		inputs.push_back( test_support::read_file( std::string( "compression/fixtures/nt/" ) + name ) );
	}
	/* Every literal 9 bits, matches 9 to 11: the table is 11 bits wide. */
	std::vector<uint8_t> every_symbol( 256, 0x99 );
	every_symbol[ 254 ] = 0xaa;
	every_symbol[ 255 ] = 0xbb;

	std::mt19937 random( 4109 );
	int chunks_compared = 0;

	for( int round = 0; round < 400; round++ )
	{
		std::vector<uint8_t> input;

		if( round % 2 == 0 )
		{
			input = inputs[ random() % inputs.size() ];

			if( round % 4 == 0 )
			{
				input[ 256 + random() % ( input.size() - 256 ) ] ^= static_cast<uint8_t>( 1u << ( random() % 8 ) );
			}
			else
			{
				input.resize( 260 + random() % ( input.size() - 259 ) );
			}
		}
		else
		{
			input = every_symbol;
			for( size_t count = 20 + random() % 3000; count > 0; count-- )
			{
				input.push_back( static_cast<uint8_t>( random() ) );
			}
		}
		/* A second chunk after the first: it starts where the first one left
		 * the bit stream. */
		const std::vector<uint8_t> second = inputs[ random() % inputs.size() ];
		input.insert( input.end(), second.begin(), second.end() );

		const uint64_t capacity = 1 + random() % 100000;
		std::vector<uint8_t> outputs[ 2 ];
		std::string messages[ 2 ];
		int results[ 2 ]                        = {};
		uint64_t produced[ 2 ]                  = {};
		std::tuple<uint64_t, uint32_t, uint8_t, uint64_t> streams[ 2 ];

		for( int careful = 0; careful < 2; careful++ )
		{
			basalt_bit_stream_t *stream = nullptr;
			ASSERT_EQ( basalt_bit_stream_initialize( &stream, input.data(), input.size(), nullptr ), 1 );
			outputs[ careful ].assign( capacity, 0x5a );
			error_holder error;

			tattle_verbose     = careful;
			results[ careful ] = basalt_lzxpress_huffman_decompress_chunk( stream, outputs[ careful ].data(), capacity,
			                                                               &( produced[ careful ] ), error.handle() );
			streams[ careful ] = { stream->byte_stream_offset, stream->bit_buffer, stream->bit_buffer_size, stream->bits_loaded };

			if( results[ careful ] == 1 && produced[ careful ] < capacity && stream->byte_stream_offset < input.size() )
			{
				results[ careful ] = basalt_lzxpress_huffman_decompress_chunk( stream, outputs[ careful ].data(), capacity,
				                                                               &( produced[ careful ] ), error.handle() );
			}
			tattle_verbose      = 0;
			messages[ careful ] = error.text();
			basalt_bit_stream_free( &stream, nullptr );
		}
		ASSERT_EQ( messages[ 0 ], messages[ 1 ] ) << "round " << round;
		ASSERT_EQ( results[ 0 ], results[ 1 ] ) << "round " << round;
		ASSERT_EQ( produced[ 0 ], produced[ 1 ] ) << "round " << round;
		ASSERT_EQ( streams[ 0 ], streams[ 1 ] ) << "round " << round;
		ASSERT_EQ( outputs[ 0 ], outputs[ 1 ] ) << "round " << round;
		chunks_compared++;
	}
	EXPECT_EQ( chunks_compared, 400 );
}

TEST( Lzxpress, CompressIsNotProvided )
{
	uint8_t buffer[ 4 ] = {};
	uint64_t size       = 4;
	error_holder error;

	EXPECT_EQ( basalt_lzxpress_compress( buffer, 4, buffer, &size, error.handle() ), -1 );
	EXPECT_EQ( error.text(), "" );
}

} // namespace
