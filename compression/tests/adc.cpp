/*
 * Tests the ADC decoder through one helper that runs it on a buffer with a guard byte past the
 * capacity and checks two things: the guard survives, and the size is left as given on failure.
 * Fixture pairs check whole streams. A table of short hand-built streams checks each opcode and
 * each failure message. A 128-byte literal run checks the longest run the table does not cover.
 * The last test checks the argument messages with one bad argument per call.
 */
#include "compression/adc.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compression/tests/decoder_test_support.h"

namespace {

using decoder_test::bytes;
using decoder_test::error_capture;
using decoder_test::read_fixture;

// One decode: the entry's return value, the bytes it reported as produced (emptied on failure),
// and the first message it set.
struct adc_result
{
	int result;
	std::vector<uint8_t> output;
	std::string message;
};

// The buffer is one byte longer than capacity and filled with 0xa5, while only capacity is passed
// as the size, so a changed last byte means the decoder wrote past its limit.
adc_result decode( const std::vector<uint8_t> &input, size_t capacity )
{
	std::vector<uint8_t> output( capacity + 1, 0xa5 );
	size_t size = capacity;
	error_capture error;
	// An empty vector may hand out a null data pointer, which the entry rejects as invalid
	// compressed data; this byte gives the empty-input case a real address with size 0.
	static const uint8_t no_input = 0;

	const int result = adc_decompress( input.empty() ? &no_input : input.data(), input.size(), output.data(), &size,
	                                   error.handle() );

	EXPECT_EQ( output[ capacity ], 0xa5 ) << "wrote past the capacity";
	if( result != 1 )
	{
		EXPECT_EQ( size, capacity ) << "the size must stay unchanged on failure";
		// On failure the output is cut to nothing, so failing cases compare only the message.
		size = 0;
	}
	output.resize( size );

	return { result, output, error.first() };
}

TEST( adc, decodes_fixtures_checked_by_an_independent_decoder )
{
	// Capacity is the size of the .bin counterpart, so equality also needs the decoder to report
	// exactly that many bytes.
	for( const char *name : { "text", "mixed" } )
	{
		SCOPED_TRACE( name );
		const auto compressed = read_fixture( std::string( "compression/fixtures/adc/" ) + name + ".adc" );
		const auto expected   = read_fixture( std::string( "compression/fixtures/adc/" ) + name + ".bin" );

		const auto decoded = decode( compressed, expected.size() );
		ASSERT_EQ( decoded.result, 1 ) << decoded.message;
		EXPECT_EQ( decoded.output, expected );
	}
}

TEST( adc, opcodes )
{
	// 0xff followed by 128 bytes is expected, by the check after the table, to copy all 128 as
	// literals into a buffer of exactly 128.
	std::vector<uint8_t> run_of_128 = { 0xff };
	for( int index = 0; index < 128; index++ )
	{
		run_of_128.push_back( static_cast<uint8_t>( index ) );
	}
	// Trace: 0x82 stores the three literals abc, then the match bytes 0x04 0x02 copy four bytes
	// from three back, overlapping what they write, which gives abcabca; the three-byte match 0x40
	// 0x00 0x02 reaches the same output. In the capacity case the two literals fill the buffer of
	// 2, so the trailing 0x70 and its absent operands are never read and no failure is raised.
	const struct
	{
		const char *name;
		std::vector<uint8_t> input;
		size_t capacity;
		std::string expected; /* output, or the message when failing */
		bool succeeds;
	} cases[] = {
		{ "one literal", bytes( { 0x80, 'x' } ), 8, "x", true },
		{ "empty input", {}, 8, "", true },
		{ "two-byte match with distance 0 repeats the last byte", bytes( { 0x80, 'x', 0x00, 0x00 } ), 8, "xxxx", true },
		{ "two-byte match with a 10-bit distance", bytes( { 0x82, 'a', 'b', 'c', 0x04, 0x02 } ), 8, "abcabca", true },
		{ "three-byte match", bytes( { 0x82, 'a', 'b', 'c', 0x40, 0x00, 0x02 } ), 8, "abcabca", true },
		{ "capacity reached exactly leaves the rest unread", bytes( { 0x81, 'a', 'b', 0x70 } ), 2, "ab", true },
		{ "literal run beyond the input", bytes( { 0x82, 'a', 'b' } ), 8,
		  "adc_decompress: literal size value exceeds compressed data size.", false },
		{ "literal run beyond the output", bytes( { 0x82, 'a', 'b', 'c' } ), 2,
		  "adc_decompress: literal size value exceeds uncompressed data size.", false },
		{ "three-byte match as the last byte", bytes( { 0x80, 'a', 0x40 } ), 8,
		  "adc_decompress: compressed data size value too small.", false },
		{ "three-byte match with one operand byte", bytes( { 0x80, 'a', 0x40, 0x00 } ), 8,
		  "adc_decompress: compressed data size value too small.", false },
		{ "two-byte match as the last byte", bytes( { 0x80, 'a', 0x00 } ), 8,
		  "adc_decompress: compressed data size value too small.", false },
		{ "distance beyond the output", bytes( { 0x80, 'a', 0x00, 0x01 } ), 8,
		  "adc_decompress: distance value exceeds uncompressed data offset.", false },
		{ "match at the start", bytes( { 0x00, 0x00 } ), 8,
		  "adc_decompress: distance value exceeds uncompressed data offset.", false },
		{ "match beyond the output", bytes( { 0x80, 'a', 0x00, 0x00 } ), 3,
		  "adc_decompress: match size value exceeds uncompressed data size.", false },
	};
	// Failing cases name the first limit hit: input ending inside a literal run or match operands,
	// a distance further back than the bytes produced (even with none produced), a literal run or
	// match longer than the room left.
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		const auto decoded = decode( test_case.input, test_case.capacity );

		if( test_case.succeeds )
		{
			ASSERT_EQ( decoded.result, 1 ) << decoded.message;
			EXPECT_EQ( std::string( decoded.output.begin(), decoded.output.end() ), test_case.expected );
		}
		else
		{
			EXPECT_EQ( decoded.result, -1 );
			EXPECT_EQ( decoded.message, test_case.expected );
		}
	}
	const auto long_run = decode( run_of_128, 128 );
	ASSERT_EQ( long_run.result, 1 );
	EXPECT_EQ( long_run.output, std::vector<uint8_t>( run_of_128.begin() + 1, run_of_128.end() ) );
}

TEST( adc, argument_checks )
{
	const uint8_t input[ 2 ] = { 0x80, 'a' };
	uint8_t output[ 4 ];
	size_t size            = sizeof( output );
	// INT64_MAX + 1, which the entry must reject for either size.
	const size_t too_large = static_cast<size_t>( INT64_MAX ) + 1;

	// Runs one call with a fresh capture, requires -1 and returns the first message.
	const auto message = [ & ]( auto call ) {
		error_capture error;
		EXPECT_EQ( call( error.handle() ), -1 );
		return error.first();
	};
	EXPECT_EQ( message( [ & ]( auto e ) { return adc_decompress( nullptr, 2, output, &size, e ); } ),
	           "adc_decompress: invalid compressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return adc_decompress( input, too_large, output, &size, e ); } ),
	           "adc_decompress: invalid compressed data size value exceeds maximum." );
	EXPECT_EQ( message( [ & ]( auto e ) { return adc_decompress( input, 2, nullptr, &size, e ); } ),
	           "adc_decompress: invalid uncompressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return adc_decompress( input, 2, output, nullptr, e ); } ),
	           "adc_decompress: invalid uncompressed data size." );
	// The capacity goes in by address, so its oversized value needs its own local rather than
	// size.
	EXPECT_EQ( message( [ & ]( auto e ) { size_t large = too_large; return adc_decompress( input, 2, output, &large, e ); } ),
	           "adc_decompress: invalid uncompressed data size value exceeds maximum." );
}

} // namespace
