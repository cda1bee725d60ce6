/*
 * Tests the 7-bit unpacker against a reference packer written in the test: one whole first byte,
 * then each character's low 7 bits packed least significant bit first. The size helpers are
 * checked on small counts and on counts large enough that a plain product would overflow. Packed
 * texts must unpack to their start, and hand-built bytes pin down the first byte's high bit,
 * leftover bits and the failure messages. Each unpack puts a guard byte beyond the capacity to
 * catch writes past it.
 */
#include "compression/ascii7.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compression/tests/decoder_test_support.h"

namespace {

using decoder_test::bytes;
using decoder_test::error_capture;

/* Packs 7-bit characters after a first whole byte, least significant bit
 * first: the plain definition of the format, as an encoder would write it. */
std::vector<uint8_t> pack( const std::string &text )
{
	// text.at(0) throws on an empty string, so each text needs at least one character; that byte
	// keeps all 8 bits.
	std::vector<uint8_t> packed = { static_cast<uint8_t>( text.at( 0 ) ) };
	uint32_t bits = 0;
	int count     = 0;
	for( size_t index = 1; index < text.size(); index++ )
	{
		// Each character adds 7 bits above those waiting, and whole bytes leave from the bottom:
		// for ABC, B (0x42) fills bits 0 to 6, C (0x43) lands at bit 7, and with 14 bits in the
		// byte 0xc2 leaves, keeping 6 bits that end as 0x21, so ABC packs to 0x41 0xc2 0x21.
		bits  |= static_cast<uint32_t>( text[ index ] & 0x7f ) << count;
		count += 7;
		while( count >= 8 )
		{
			packed.push_back( static_cast<uint8_t>( bits ) );
			bits >>= 8;
			count -= 8;
		}
	}
	// The partial last byte keeps its unused top bits zero.
	if( count > 0 )
	{
		packed.push_back( static_cast<uint8_t>( bits ) );
	}
	return packed;
}

// The result must equal expected_result (the first message is shown otherwise), the guard byte at
// capacity must still read 0xa5, and only the first capacity bytes are returned.
std::vector<uint8_t> unpack( const std::vector<uint8_t> &input, size_t capacity, int expected_result = 1 )
{
	std::vector<uint8_t> output( capacity + 1, 0xa5 );
	error_capture error;

	EXPECT_EQ( ascii7_decompress( output.data(), capacity, input.data(), input.size(), error.handle() ), expected_result )
	    << error.first();
	EXPECT_EQ( output[ capacity ], 0xa5 ) << "wrote past the buffer";
	output.resize( capacity );
	return output;
}

TEST( ascii7, unpacked_size )
{
	// These follow 1 + (n - 1) x 8 / 7 rounded down: 15 bytes give 14 x 8 = 112 bits, 16
	// characters, plus the whole first byte makes 17.
	EXPECT_EQ( ascii7_unpacked_size( 1 ), 1u );
	EXPECT_EQ( ascii7_unpacked_size( 2 ), 2u );
	EXPECT_EQ( ascii7_unpacked_size( 8 ), 9u );
	EXPECT_EQ( ascii7_unpacked_size( 15 ), 17u );
	/* No overflow where (n - 1) x 8 would pass 64 bits. */
	EXPECT_EQ( ascii7_unpacked_size( ( uint64_t{ 1 } << 62 ) + 1 ), ( ( uint64_t{ 1 } << 62 ) / 7 ) * 8 + ( ( ( uint64_t{ 1 } << 62 ) % 7 ) * 8 ) / 7 + 1 );
	EXPECT_GT( ascii7_unpacked_size( uint64_t{ 1 } << 62 ), uint64_t{ 1 } << 62 );

	const uint8_t data[ 8 ] = {};
	// The checked query agrees with the plain count for 8 and 2 bytes but, below, rejects 1 byte
	// as too small, even though ascii7_unpacked_size(1) gives 1.
	for( const auto &[ input_size, expected ] : { std::pair<size_t, size_t>{ 8, 9 }, { 2, 2 } } )
	{
		size_t size = 0;
		error_capture error;
		ASSERT_EQ( ascii7_get_uncompressed_data_size( data, input_size, &size, error.handle() ), 1 );
		EXPECT_EQ( size, expected );
	}
	size_t size = 0;
	error_capture error;
	EXPECT_EQ( ascii7_get_uncompressed_data_size( data, 1, &size, error.handle() ), -1 );
	EXPECT_EQ( error.first(), "ascii7_get_uncompressed_data_size: compressed data size value too small." );
}

TEST( ascii7, unpacks_packed_text )
{
	for( const std::string text : { "A", "AB", "Hello", "Hello, world", "The quick brown fox jumps over the lazy dog 0123456789~" } )
	{
		SCOPED_TRACE( text );
		const auto packed = pack( text );
		// Capacity is the unpacked size of the packed length: Hello packs to 8 + 28 bits, 5 bytes,
		// and 1 + 32 / 7 gives 5.
		const auto output = unpack( packed, static_cast<size_t>( ascii7_unpacked_size( packed.size() ) ) );

		/* The unpacked size may hold one more character than the text when
		 * the last byte had room for 8 bits of which 7 form no character. */
		ASSERT_GE( output.size(), text.size() );
		// Eight characters pack to 8 + 49 bits, 8 bytes, yet 8 bytes unpack to 9, so only the
		// text's length is compared.
		EXPECT_EQ( std::string( output.begin(), output.begin() + static_cast<std::ptrdiff_t>( text.size() ) ), text );
	}
}

TEST( ascii7, edge_cases )
{
	// A lone byte is copied whole, high bit included.
	EXPECT_EQ( unpack( bytes( { 0xc1 } ), 1 ), bytes( { 0xc1 } ) );
	// 0xc3 gives its low 7 bits, 0x43; its top bit, with bit 0 of 0x01 shifted above it, makes
	// 0x03.
	EXPECT_EQ( unpack( bytes( { 0x41, 0xc3, 0x01 } ), 3 ), bytes( { 0x41, 0x43, 0x03 } ) );
	/* 0x80 leaves one set bit over: it forms a character only where the
	 * buffer has room beyond the unpacked size. */
	EXPECT_EQ( unpack( bytes( { 0x41, 0x80 } ), 2 ), bytes( { 0x41, 0x00 } ) );
	EXPECT_EQ( unpack( bytes( { 0x41, 0x80 } ), 3 ), bytes( { 0x41, 0x00, 0x01 } ) );
	/* Seven bytes after the first give eight characters, the last from the
	 * top bits of the seventh. */
	EXPECT_EQ( unpack( bytes( { 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff } ), 9 ),
	           bytes( { 0x00, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f } ) );

	// Three input bytes unpack to 1 + 16 / 7 = 3 bytes, more than the 2 given; empty input gets
	// the same message, and a null error handle still yields -1.
	error_capture error;
	uint8_t output[ 4 ];
	const uint8_t input[ 3 ] = { 1, 2, 3 };
	EXPECT_EQ( ascii7_decompress( output, 2, input, 3, error.handle() ), -1 );
	EXPECT_EQ( error.first(), "ascii7_decompress: uncompressed data size value too small." );
	error.reset();
	EXPECT_EQ( ascii7_decompress( output, 4, input, 0, error.handle() ), -1 );
	EXPECT_EQ( error.first(), "ascii7_decompress: uncompressed data size value too small." );
	EXPECT_EQ( ascii7_decompress( output, 4, input, 0, nullptr ), -1 );
}

TEST( ascii7, argument_checks )
{
	const uint8_t input[ 2 ] = {};
	uint8_t output[ 4 ];
	size_t size            = 0;
	const size_t too_large = static_cast<size_t>( INT64_MAX ) + 1;

	// Runs one call with a fresh capture, requires -1 and returns the first message; each call
	// below has exactly one bad argument, so each message belongs to that argument alone.
	const auto message = [ & ]( auto call ) {
		error_capture error;
		EXPECT_EQ( call( error.handle() ), -1 );
		return error.first();
	};
	EXPECT_EQ( message( [ & ]( auto e ) { return ascii7_decompress( nullptr, 4, input, 2, e ); } ),
	           "ascii7_decompress: invalid uncompressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return ascii7_decompress( output, too_large, input, 2, e ); } ),
	           "ascii7_decompress: invalid uncompressed data size value exceeds maximum." );
	EXPECT_EQ( message( [ & ]( auto e ) { return ascii7_decompress( output, 4, nullptr, 2, e ); } ),
	           "ascii7_decompress: invalid compressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return ascii7_decompress( output, 4, input, too_large, e ); } ),
	           "ascii7_decompress: invalid compressed data size value exceeds maximum." );
	EXPECT_EQ( message( [ & ]( auto e ) { return ascii7_get_uncompressed_data_size( nullptr, 2, &size, e ); } ),
	           "ascii7_get_uncompressed_data_size: invalid compressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return ascii7_get_uncompressed_data_size( input, too_large, &size, e ); } ),
	           "ascii7_get_uncompressed_data_size: invalid compressed data size value exceeds maximum." );
	EXPECT_EQ( message( [ & ]( auto e ) { return ascii7_get_uncompressed_data_size( input, 2, nullptr, e ); } ),
	           "ascii7_get_uncompressed_data_size: invalid uncompressed data size." );
}

} // namespace
