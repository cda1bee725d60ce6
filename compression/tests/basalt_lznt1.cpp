/*
 * Checks the LZNT1 decompressor against hand-built chunk streams, a tuple split at two boundary
 * sizes, and the compressor entry point that has no implementation. Each table row is built with
 * concat, text and compressed_header and then decompressed into a buffer one byte larger than its
 * capacity. The test compares the return value and the exact error text, and then either the
 * produced bytes on success or the unchanged size on failure. The second test builds one
 * compressed chunk of literals followed by a tuple, at 16 and at 17 bytes produced.
 */
#include "compression/basalt_lznt1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compression/tests/support.h"

using test_support::bytes;
using test_support::error_holder;

namespace {

// One table row: when result is 1 the first size bytes must equal output, otherwise size must
// still equal capacity; messages is the full expected error text, one newline-terminated line per
// call level.
struct lznt1_case
{
	const char *name;
	std::vector<uint8_t> input;
	uint64_t capacity;
	int result;
	std::string output;
	std::string messages;
};

// Appends the parts in the order given; an empty list gives an empty vector.
std::vector<uint8_t> concat( std::initializer_list<std::vector<uint8_t>> parts )
{
	std::vector<uint8_t> all;
	for( const auto &part : parts )
		all.insert( all.end(), part.begin(), part.end() );
	return all;
}

std::vector<uint8_t> text( const std::string &value )
{
	return std::vector<uint8_t>( value.begin(), value.end() );
}

/* A compressed chunk header for size data bytes (bits 12-14 set, as NTFS writes them). */
std::vector<uint8_t> compressed_header( unsigned size )
{
	// The stored field is the size less one, ORed into 0xb000: size 4 gives 0xb003, written low
	// byte first as 03 b0. Callers here always pass at least 1.
	const unsigned header = 0xb000 | ( size - 1 );
	return bytes( { static_cast<int>( header & 0xff ), static_cast<int>( header >> 8 ) } );
}

TEST( Lznt1, EdgeCases )
{
	/* literal 'a', then a tuple of offset 1 and length 10. */
	const auto repeat = concat( { compressed_header( 4 ), bytes( { 0x02, 'a', 0x07, 0x00 } ) } );


	// The stored chunks use header bytes 02 30, read as 0x3002: the top bit is clear, unlike the
	// 0xb... headers from compressed_header, and the low field 2 means 3 data bytes, "abc". Stated
	// header sizes larger than the bytes left must fail, while a zero header or a full output at a
	// chunk boundary ends decoding with success.
	const std::vector<lznt1_case> cases = {
		{ "empty input", {}, 10, 1, "", "" },
		{ "no room at all", concat( { bytes( { 0x02, 0x30 } ), text( "abc" ) } ), 0, 1, "", "" },
		{ "stored chunk with bits 12-14 set", concat( { bytes( { 0x02, 0x30 } ), text( "abc" ) } ), 10, 1, "abc", "" },
		{ "stray byte after the last chunk", concat( { bytes( { 0x02, 0x30 } ), text( "abc" ), bytes( { 0x00 } ) } ), 10, -1, "",
		  "basalt_lznt1_decompress: compressed data size value too small.\n" },
		{ "zero header ends the data", concat( { bytes( { 0x02, 0x30 } ), text( "abc" ), bytes( { 0x00, 0x00, 0x02, 0x30 } ), text( "xyz" ) } ),
		  10, 1, "abc", "" },
		{ "output full at a chunk boundary", concat( { bytes( { 0x02, 0x30 } ), text( "abc" ), bytes( { 0x02, 0x30 } ), text( "xy" ) } ),
		  3, 1, "abc", "" },
		{ "stored chunk that does not fit", concat( { bytes( { 0x02, 0x30 } ), text( "abc" ) } ), 2, -1, "",
		  "basalt_lznt1_decompress: uncompressed data too small.\n" },
		{ "stored chunk longer than the input", concat( { bytes( { 0x05, 0x30 } ), text( "abc" ) } ), 10, -1, "",
		  "basalt_lznt1_decompress: compressed data too small.\n" },
		{ "tuple repeating one byte", repeat, 20, 1, "aaaaaaaaaaa", "" },
		{ "output full inside a compressed chunk", repeat, 5, -1, "",
		  "basalt_lznt1_decompress_chunk: invalid uncompressed data offset value out of bounds.\n"
		  "basalt_lznt1_decompress: unable to decompress chunk.\n" },
		{ "tuple as the first token", concat( { compressed_header( 3 ), bytes( { 0x01, 0x00, 0x00 } ) } ), 10, -1, "",
		  "basalt_lznt1_decompress_chunk: invalid compression tuple offset value out of bounds.\n"
		  "basalt_lznt1_decompress: unable to decompress chunk.\n" },
		{ "chunk that ends right after its flag byte", concat( { compressed_header( 1 ), bytes( { 0xff } ), bytes( { 0x02, 0x30 } ), text( "abc" ) } ),
		  10, 1, "abc", "" },
		{ "chunk that ends between tokens", concat( { compressed_header( 3 ), bytes( { 0x00, 'x', 'y' } ), bytes( { 0x02, 0x30 } ), text( "abc" ) } ),
		  10, 1, "xyabc", "" },
		{ "tuple with one chunk byte left", concat( { compressed_header( 3 ), bytes( { 0x02, 'x', 0x00 } ), bytes( { 0x00, 0x00 } ) } ), 10, -1, "",
		  "basalt_lznt1_decompress_chunk: invalid compressed data offset value out of bounds.\n"
		  "basalt_lznt1_decompress: unable to decompress chunk.\n" },
		{ "compressed chunk header at the very end", compressed_header( 3 ), 10, -1, "",
		  "basalt_lznt1_decompress_chunk: invalid compressed data offset value out of bounds.\n"
		  "basalt_lznt1_decompress: unable to decompress chunk.\n" },
	};
	for( const auto &test : cases )
	{
		SCOPED_TRACE( test.name );
		// One spare byte keeps data() pointing at real storage even for the capacity-0 case.
		std::vector<uint8_t> output( test.capacity + 1, 0 );
		uint64_t size = test.capacity;
		error_holder error;
		const uint8_t empty = 0;

		// Empty input passes the address of a local byte, so the pointer is never null while the
		// size is 0.
		EXPECT_EQ( basalt_lznt1_decompress( test.input.empty() ? &empty : test.input.data(), test.input.size(), output.data(),
		                                    &size, error.handle() ),
		           test.result );
		EXPECT_EQ( error.text(), test.messages );

		if( test.result == 1 )
		{
			EXPECT_EQ( std::string( output.begin(), output.begin() + size ), test.output );
		}
		else
		{
			// A failed call must leave the caller's size at the capacity it passed in.
			EXPECT_EQ( size, test.capacity );
		}
	}
}

/* The tuple split at exactly 16 and exactly 17 bytes made. */
TEST( Lznt1, TupleSplitFollowsTheBytesMade )
{
	// For 16 produced bytes the tuple is built with a 12-bit shift, for 17 with an 11-bit shift.
	// For example, 16 gives (16 - 1) << 12 = 0xf000: length bits 0 mean length 3, and offset 15 +
	// 1 reaches back to 'A'. For 17 the tuple is 16 << 11 = 0x8000.
	for( unsigned made : { 16u, 17u } )
	{
		SCOPED_TRACE( made );
		std::vector<uint8_t> chunk;
		std::string expected;
		size_t flag_position = 0;

		/* made literals, then a tuple: offset = made (back to 'A'), length 3. */
		for( unsigned token = 0; token <= made; token++ )
		{
			// Every eighth token starts a new flag byte; flag_position remembers it so the tuple's
			// bit can be set once the tuple is reached.
			if( token % 8 == 0 )
			{
				flag_position = chunk.size();
				chunk.push_back( 0x00 );
			}
			if( token < made )
			{
				chunk.push_back( static_cast<uint8_t>( 'A' + token ) );
				expected.push_back( static_cast<char>( 'A' + token ) );
				continue;
			}
			const unsigned shift = made <= 16 ? 12 : 11;
			const unsigned tuple = ( made - 1 ) << shift;
			// token % 8 picks the bit in the current flag byte; with made 16 the tuple is token
			// 16, bit 0 of the third flag byte.
			chunk[ flag_position ] |= static_cast<uint8_t>( 1u << ( token % 8 ) );
			chunk.push_back( static_cast<uint8_t>( tuple & 0xff ) );
			chunk.push_back( static_cast<uint8_t>( tuple >> 8 ) );
			expected += "ABC";
		}
		// The header is sized from the finished chunk, so the flag bytes are counted too.
		const auto input = concat( { compressed_header( static_cast<unsigned>( chunk.size() ) ), chunk } );
		std::vector<uint8_t> output( 100, 0 );
		uint64_t size = output.size();
		error_holder error;

		ASSERT_EQ( basalt_lznt1_decompress( input.data(), input.size(), output.data(), &size, error.handle() ), 1 ) << error.text();
		EXPECT_EQ( std::string( output.begin(), output.begin() + size ), expected );
	}
}

// On valid arguments the compressor returns -1 without a message; a null input is still reported
// as an argument error.
TEST( Lznt1, CompressIsNotProvided )
{
	uint8_t buffer[ 4 ] = {};
	uint64_t size       = 4;
	error_holder error;

	EXPECT_EQ( basalt_lznt1_compress( buffer, 4, buffer, &size, error.handle() ), -1 );
	EXPECT_EQ( error.text(), "" );
	EXPECT_EQ( basalt_lznt1_compress( nullptr, 4, buffer, &size, error.handle() ), -1 );
	EXPECT_EQ( error.text(), "basalt_lznt1_compress: invalid uncompressed data.\n" );
}

} // namespace
