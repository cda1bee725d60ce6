/*
 * Checks lzvn_decompress against samples from a reference encoder, a table of hand-made opcode
 * streams, every output capacity up to past a sample's size, thousands of random streams compared
 * with reference_decode, all 256 single-byte opcodes and the argument checks. Every decoding case
 * goes through decode, which guards the byte just past the capacity and reduces each call to a
 * result code (1 or -1), the bytes produced and the first captured error message. The tests share
 * nothing but the fixture files read by read_fixture.
 */
#include "compression/lzvn.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compression/tests/decoder_test_support.h"

namespace {

using decoder_test::bytes;
using decoder_test::error_capture;
using decoder_test::read_fixture;

// Outcome of one decode call: result is 1 on success and -1 on failure, output holds just the
// bytes the decoder reported (empty after a failure), and message is the first error recorded.
struct lzvn_result
{
	int result;
	std::vector<uint8_t> output;
	std::string message;
};

// Calls lzvn_decompress with size as an in-out value: the capacity going in, the count of bytes
// produced coming out on success.
lzvn_result decode( const std::vector<uint8_t> &input, size_t capacity )
{
	// One byte more than the capacity, all set to a marker, so a write beyond the capacity shows
	// up as a changed last byte.
	std::vector<uint8_t> output( capacity + 1, 0xa5 );
	size_t size = capacity;
	error_capture error;

	const int result = lzvn_decompress( input.data(), input.size(), output.data(), &size, error.handle() );

	EXPECT_EQ( output[ capacity ], 0xa5 ) << "wrote past the capacity";
	// A failed call must not report a size, so the output is treated as empty and the resize below
	// drops any bytes it did write.
	if( result != 1 )
	{
		EXPECT_EQ( size, capacity ) << "the size must stay unchanged on failure";
		size = 0;
	}
	output.resize( size );

	return { result, output, error.first() };
}

TEST( lzvn, decodes_reference_encoder_samples )
{
	for( const char *name : { "text-1000", "text-4000", "zeros-2048" } )
	{
		SCOPED_TRACE( name );
		const auto compressed = read_fixture( std::string( "compression/fixtures/lzfse/" ) + name + ".lzvn" );
		const auto expected   = read_fixture( std::string( "compression/fixtures/lzfse/" ) + name + ".bin" );

		// Twice the original size leaves room to spare, so the end of the stream, not the
		// capacity, has to stop decoding.
		const auto decoded = decode( compressed, expected.size() * 2 );

		ASSERT_EQ( decoded.result, 1 ) << decoded.message;
		EXPECT_EQ( decoded.output, expected );
	}
}

TEST( lzvn, output_full_ends_with_success_at_a_token_boundary )
{
	/* zeros-2048 at a capacity that one of its tokens ends on, and one that
	 * a token crosses. */
	const auto compressed = read_fixture( "compression/fixtures/lzfse/zeros-2048.lzvn" );

	// Success with exactly nine zero bytes shows that a full output ends decoding without error,
	// while a capacity that falls inside a match fails rather than cutting the match short.
	const auto exact = decode( compressed, 9 );
	ASSERT_EQ( exact.result, 1 );
	EXPECT_EQ( exact.output, std::vector<uint8_t>( 9, 0 ) );

	const auto crossed = decode( compressed, 100 );
	EXPECT_EQ( crossed.result, -1 );
	EXPECT_EQ( crossed.message, "lzvn_decompress: match size value exceeds uncompressed data size." );
}

TEST( lzvn, every_capacity_gives_a_prefix_of_the_original )
{
	/* The wide copies may run past a token only where the output has room;
	 * at every capacity the bytes produced must be those of the original,
	 * and nothing may be written past the capacity (decode checks it). */
	for( const char *name : { "text-1000", "text-4000" } )
	{
		SCOPED_TRACE( name );
		const auto compressed = read_fixture( std::string( "compression/fixtures/lzfse/" ) + name + ".lzvn" );
		const auto expected   = read_fixture( std::string( "compression/fixtures/lzfse/" ) + name + ".bin" );

		// Runs from capacity 0 to 20 bytes past the original: a success must give min(capacity,
		// original size) bytes that begin the original, and a failure is allowed only while the
		// capacity is below the original size.
		for( size_t capacity = 0; capacity <= expected.size() + 20; capacity++ )
		{
			const auto decoded = decode( compressed, capacity );

			if( decoded.result == 1 )
			{
				ASSERT_EQ( decoded.output.size(), std::min( capacity, expected.size() ) ) << capacity;
				ASSERT_TRUE( std::equal( decoded.output.begin(), decoded.output.end(), expected.begin() ) ) << capacity;
			}
			else
			{
				ASSERT_LT( capacity, expected.size() );
			}
		}
	}
}

// One hand-made stream; capacity defaults to 64, more than any case here produces, unless a case
// gives a smaller one to run out of output.
struct lzvn_case
{
	const char *name;
	std::vector<uint8_t> input;
	std::string expected; /* output, or the failure message when failing */
	bool succeeds;
	size_t capacity = 64;
};

TEST( lzvn, opcode_table )
{
	// Worked by reference_decode's rules: 0xe3 is three literals (low nibble) and 0x06 ends the
	// stream; 0x10 0x01 is no literals and a match of ((0x10 >> 3) & 7) + 3 = 5 at distance 1, so
	// "a" becomes six a's; 0xa0 0x0c 0x00 is a match of 3 at distance 0x0c >> 2 = 3; 0x46 is one
	// literal (0x46 >> 6) and a match of 3 at the previous distance 2, so "abababa" plus 'c' gains
	// "aca".
	const std::vector<lzvn_case> cases = {
		{ "small literal", bytes( { 0xe3, 'a', 'b', 'c', 0x06 } ), "abc", true },
		{ "small distance repeats a byte", bytes( { 0xe1, 'a', 0x10, 0x01, 0x06 } ), "aaaaaa", true },
		{ "small match reuses the distance", bytes( { 0xe1, 'a', 0x10, 0x01, 0xf2, 0x06 } ), "aaaaaaaa", true },
		{ "no operation is skipped", bytes( { 0x0e, 0xe2, 'x', 'y', 0x16, 0x06 } ), "xy", true },
		{ "small distance with literals", bytes( { 0xe2, 'a', 'b', 0x40, 0x02, 'c', 0x06 } ), "abcbcb", true },
		{ "medium distance", bytes( { 0xe3, 'a', 'b', 'c', 0xa0, 0x0c, 0x00, 0x06 } ), "abcabc", true },
		{ "large distance", bytes( { 0xe3, 'a', 'b', 'c', 0x07, 0x03, 0x00, 0x06 } ), "abcabc", true },
		{ "previous distance with a literal", bytes( { 0xe2, 'a', 'b', 0x10, 0x02, 0x46, 'c', 0x06 } ), "abababacaca", true },
		{ "large literal", [] {
			 // 0xe0 takes its count from the next byte plus 16, so 0x01 gives 17 literals, one
			 // more than the largest count a small literal opcode can hold.
			 std::vector<uint8_t> input = { 0xe0, 0x01 };
			 for( int index = 0; index < 17; index++ ) input.push_back( static_cast<uint8_t>( 'A' + index ) );
			 input.push_back( 0x06 );
			 return input;
		 }(), "ABCDEFGHIJKLMNOPQ", true },
		{ "large match", bytes( { 0xe1, 'z', 0x00, 0x01, 0xf0, 0x00, 0x06 } ), std::string( 20, 'z' ), true },
		{ "input ends without end of stream", bytes( { 0xe2, 'o', 'k' } ), "ok", true },
		{ "end of stream needs no padding", bytes( { 0x06 } ), "", true },
		{ "bytes after end of stream are ignored", bytes( { 0xe1, 'q', 0x06, 0x70 } ), "q", true },
		{ "output full ends decoding", bytes( { 0xe2, 'a', 'b', 0x70 } ), "ab", true, 2 },

		{ "undefined 0x70", bytes( { 0x70 } ), "lzvn_decompress: invalid oppcode: 0x70.", false },
		{ "undefined 0x1e", bytes( { 0xe1, 'a', 0x1e } ), "lzvn_decompress: invalid oppcode: 0x1e.", false },
		{ "undefined 0xd5", bytes( { 0xd5 } ), "lzvn_decompress: invalid oppcode: 0xd5.", false },
		{ "medium distance missing an operand", bytes( { 0xe1, 'a', 0xa0, 0x04 } ),
		  "lzvn_decompress: compressed data size value too small.", false },
		{ "small distance missing its operand", bytes( { 0x10 } ),
		  "lzvn_decompress: compressed data size value too small.", false },
		{ "distance beyond the output", bytes( { 0xe1, 'a', 0x10, 0x02, 0x06 } ),
		  "lzvn_decompress: distance value exceeds uncompressed data offset.", false },
		{ "first match with the initial distance 0", bytes( { 0xe1, 'a', 0xf3, 0x06 } ),
		  "lzvn_decompress: invalid distance value zero.", false },
		{ "explicit distance 0", bytes( { 0xe1, 'a', 0x00, 0x00, 0x06 } ),
		  "lzvn_decompress: invalid distance value zero.", false },
		{ "literals beyond the input", bytes( { 0xe5, 'a', 'b' } ),
		  "lzvn_decompress: literal size value exceeds compressed data size.", false },
		{ "literals beyond the output", bytes( { 0xe5, 'a', 'b', 'c', 'd', 'e' } ),
		  "lzvn_decompress: literal size value exceeds uncompressed data size.", false, 4 },
		{ "match beyond the output", bytes( { 0xe1, 'a', 0x10, 0x01 } ),
		  "lzvn_decompress: match size value exceeds uncompressed data size.", false, 4 },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		const auto decoded = decode( test_case.input, test_case.capacity );

		// Failing cases compare the exact message, so a change in which check fires first shows up
		// here.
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
}

/* A byte-at-a-time decoder written from the opcode table alone: the result
 * and the bytes it makes, without messages. */
int reference_decode( const std::vector<uint8_t> &input, size_t capacity, std::vector<uint8_t> &output )
{
	// position indexes the input; distance carries over from token to token and starts at 0, so a
	// match before any explicit distance fails.
	size_t position = 0;
	size_t distance = 0;

	output.clear();

	// Running out of input or filling the output both leave the loop and return success, as the
	// cases "input ends without end of stream" and "output full ends decoding" expect.
	while( position < input.size() && output.size() < capacity )
	{
		const unsigned opcode = input[ position ];
		const size_t left     = input.size() - position;
		size_t literals = 0, match = 0, length = 1;

		// End of stream succeeds at once; bytes after it are never read.
		if( opcode == 0x06 )
		{
			return 1;
		}
		if( opcode == 0x0e || opcode == 0x16 )
		{
			position++;
			continue;
		}
		// Undefined are 0x70 to 0x7f, 0xd0 to 0xdf, and the bytes below 0x40 whose low three bits
		// are 6; 0x06, 0x0e and 0x16 are handled above, which leaves 0x1e, 0x26, 0x2e, 0x36 and
		// 0x3e.
		if( ( opcode >= 0x70 && opcode < 0x80 ) || ( opcode >= 0xd0 && opcode < 0xe0 ) || ( ( opcode & 7 ) == 6 && opcode < 0x40 ) )
		{
			return -1;
		}
		if( opcode >= 0xe0 )
		{
			/* Literals only (0xE*) or a match at the previous distance (0xF*). */
			size_t count = opcode & 0x0f;
			// A zero low nibble selects the large form: the count is the next byte plus 16, so
			// 0xf0 0x00 is a match of 16.
			if( ( opcode & 0x0f ) == 0 )
			{
				if( left < 2 )
				{
					return -1;
				}
				count  = input[ position + 1 ] + 16u;
				length = 2;
			}
			( opcode < 0xf0 ? literals : match ) = count;
		}
		else if( opcode >= 0xa0 && opcode < 0xc0 )
		{
			// Medium form: two literal bits from the opcode, a match of 3 to 34 from five bits
			// split between the opcode's low three bits and the operand's low two, and a 14-bit
			// distance from the operand's upper six bits and the next byte.
			if( left < 3 )
			{
				return -1;
			}
			literals = ( opcode >> 3 ) & 3;
			match    = ( ( ( opcode & 7u ) << 2 ) | ( input[ position + 1 ] & 3u ) ) + 3;
			distance = ( input[ position + 1 ] >> 2 ) | ( static_cast<size_t>( input[ position + 2 ] ) << 6 );
			length   = 3;
		}
		else
		{
			// Small, large and previous-distance forms share the top two bits as a literal count
			// of 0 to 3 and the next three as a match of 3 to 10.
			literals = opcode >> 6;
			match    = ( ( opcode >> 3 ) & 7 ) + 3;

			// Low bits 7 take the distance from the next two bytes, low byte first; low bits 0 to
			// 5 become the top bits of the distance over one operand byte; low bits 6 keep the
			// previous distance.
			if( ( opcode & 7 ) == 7 )
			{
				if( left < 3 )
				{
					return -1;
				}
				distance = input[ position + 1 ] | ( static_cast<size_t>( input[ position + 2 ] ) << 8 );
				length   = 3;
			}
			else if( ( opcode & 7 ) != 6 )
			{
				if( left < 2 )
				{
					return -1;
				}
				distance = ( ( opcode & 7u ) << 8 ) | input[ position + 1 ];
				length   = 2;
			}
		}
		position += length;

		// Literals are checked against both the input left and the output room; either shortfall
		// fails instead of truncating.
		if( literals > input.size() - position || literals > capacity - output.size() )
		{
			return -1;
		}
		output.insert( output.end(), input.begin() + static_cast<std::ptrdiff_t>( position ),
		               input.begin() + static_cast<std::ptrdiff_t>( position + literals ) );
		position += literals;

		// A match may only copy from bytes already produced and must fit the room left; distance 0
		// fails even when output exists.
		if( match > 0 && ( distance == 0 || distance > output.size() || match > capacity - output.size() ) )
		{
			return -1;
		}
		// Copying one byte at a time lets a distance shorter than the match repeat a pattern, as
		// distance 1 repeats a single byte.
		for( size_t index = 0; index < match; index++ )
		{
			output.push_back( output[ output.size() - distance ] );
		}
	}
	return 1;
}

/* Random streams of every kind of opcode, cut anywhere, against the
 * byte-at-a-time decoder: same result, same bytes. */
TEST( lzvn, random_streams_match_a_byte_at_a_time_decoder )
{
	// A fixed seed makes every round reproducible; failure messages carry the round number.
	std::mt19937 random( 4111 );
	int decoded = 0;

	for( int round = 0; round < 20000; round++ )
	{
		/* Fifteen literals first, so that most distances reach back into
		 * the output. */
		std::vector<uint8_t> input = { 0xef };

		for( int index = 0; index < 15; index++ )
		{
			input.push_back( static_cast<uint8_t>( 'a' + random() % 26 ) );
		}
		// Appends count random lowercase letters as the literal bytes that a token announces.
		const auto literals = [ & ]( unsigned count ) {
			for( unsigned index = 0; index < count; index++ )
			{
				input.push_back( static_cast<uint8_t>( 'a' + random() % 26 ) );
			}
		};
		/* Opcodes of every kind with short distances, and their literals. */
		static const uint8_t row_starts[ 4 ] = { 0x00, 0x40, 0x80, 0xc0 };
		// Each head byte holds the literal count in its top two bits and a match field below;
		// these limits keep row 0x00 below 0x40, row 0x40 below 0x70, row 0x80 below 0xa0 and row
		// 0xc0 below 0xd0, even with the low three bits set, so no head lands in an undefined or
		// medium range.
		static const unsigned row_matches[ 4 ] = { 8, 6, 4, 2 };

		// The bound is drawn again on each pass, so a stream stops growing the first time it
		// reaches a value between 18 and 97.
		while( input.size() < 18 + random() % 80 )
		{
			const unsigned row = random() % 4;
			const auto head    = static_cast<uint8_t>( row_starts[ row ] | ( random() % row_matches[ row ] ) << 3 );

			// Case 0 pushes any byte at all, undefined and end-of-stream opcodes included; the
			// other cases build well-formed tokens with distances of 1 to 20.
			switch( random() % 8 )
			{
				case 0:
					input.push_back( static_cast<uint8_t>( random() ) );
					break;
				case 1:
					input.push_back( static_cast<uint8_t>( 0xe1 + random() % 15 ) );
					literals( input.back() & 0x0f );
					break;
				case 2:
					input.push_back( static_cast<uint8_t>( 0xf0 | ( random() % 16 ) ) );
					if( input.back() == 0xf0 )
					{
						input.push_back( static_cast<uint8_t>( random() % 8 ) );
					}
					break;
				case 3:
					/* Previous distance: rows 1-3 only. */
					input.push_back( static_cast<uint8_t>( ( row == 0 ? 0x40 : head ) | 0x06 ) );
					literals( input.back() >> 6 );
					break;
				case 4:
					input.push_back( static_cast<uint8_t>( head | 0x07 ) );
					input.push_back( static_cast<uint8_t>( 1 + random() % 20 ) );
					input.push_back( 0 );
					literals( head >> 6 );
					break;
				case 5:
					// The operand packs a distance of 1 to 20 above two random match bits, and the
					// third byte keeps the distance's upper part zero.
					input.push_back( static_cast<uint8_t>( 0xa0 | ( random() % 32 ) ) );
					input.push_back( static_cast<uint8_t>( ( 1 + random() % 20 ) << 2 | random() % 4 ) );
					input.push_back( 0 );
					literals( ( input[ input.size() - 3 ] >> 3 ) & 3 );
					break;
				default:
					input.push_back( head );
					input.push_back( static_cast<uint8_t>( 1 + random() % 20 ) );
					literals( head >> 6 );
					break;
			}
		}
		/* Cut anywhere, or ended as encoders end. */
		if( random() % 3 == 0 )
		{
			// Keeps from 16 bytes up to the whole stream, so the leading 0xef token and its 15
			// literals always survive; input.size() - 15 is at least 3 because the loop left at
			// least 18 bytes.
			input.resize( 16 + random() % ( input.size() - 15 ) );
		}
		else
		{
			input.push_back( 0x06 );
		}
		// Capacities up to 299 cover streams that fill the output as well as ones that end first.
		const size_t capacity = random() % 300;
		std::vector<uint8_t> expected;
		const int expected_result = reference_decode( input, capacity, expected );
		const auto actual         = decode( input, capacity );

		ASSERT_EQ( actual.result, expected_result ) << "round " << round;
		if( expected_result == 1 )
		{
			ASSERT_EQ( actual.output, expected ) << "round " << round;
			decoded++;
		}
	}
	// At least a tenth of the rounds must decode, so the comparison is not mostly between two
	// failures.
	EXPECT_GE( decoded, 2000 );
}

TEST( lzvn, every_undefined_opcode_fails )
{
	int undefined = 0;

	for( int opcode = 0; opcode < 256; opcode++ )
	{
		const bool is_undefined = ( opcode >= 0x70 && opcode <= 0x7f ) || ( opcode >= 0xd0 && opcode <= 0xdf )
		                       || opcode == 0x1e || opcode == 0x26 || opcode == 0x2e || opcode == 0x36 || opcode == 0x3e;
		// A single byte at capacity 16: defined opcodes may still fail, for a missing operand or a
		// zero distance, but never with the opcode message.
		const auto decoded = decode( bytes( { opcode } ), 16 );

		if( is_undefined )
		{
			undefined++;
			char expected[ 64 ];
			std::snprintf( expected, sizeof( expected ), "lzvn_decompress: invalid oppcode: 0x%02x.", opcode );
			EXPECT_EQ( decoded.message, expected );
		}
		else
		{
			EXPECT_EQ( decoded.message.find( "oppcode" ), std::string::npos ) << opcode;
		}
	}
	// 16 bytes from 0x70 to 0x7f, 16 from 0xd0 to 0xdf and the five listed singles.
	EXPECT_EQ( undefined, 37 );
}

TEST( lzvn, argument_checks )
{
	// A valid end-of-stream input, so each case fails only because of the one argument it changes.
	const uint8_t input[ 1 ] = { 0x06 };
	uint8_t output[ 4 ];
	size_t size = sizeof( output );

	const struct
	{
		const uint8_t *input;
		size_t input_size;
		uint8_t *output;
		size_t *size;
		size_t capacity;
		const char *message;
	} cases[] = {
		{ nullptr, 1, output, &size, 4, "lzvn_decompress: invalid compressed data." },
		{ input, static_cast<size_t>( INT64_MAX ) + 1, output, &size, 4,
		  "lzvn_decompress: invalid compressed data size value exceeds maximum." },
		{ input, 1, nullptr, &size, 4, "lzvn_decompress: invalid uncompressed data." },
		{ input, 1, output, nullptr, 4, "lzvn_decompress: invalid uncompressed data size." },
		{ input, 1, output, &size, static_cast<size_t>( INT64_MAX ) + 1,
		  "lzvn_decompress: invalid uncompressed data size value exceeds maximum." },
	};
	for( const auto &test_case : cases )
	{
		error_capture error;
		// size carries each case's capacity, so the over-maximum capacity reaches the decoder
		// through the size pointer.
		size = test_case.capacity;

		EXPECT_EQ( lzvn_decompress( test_case.input, test_case.input_size, test_case.output, test_case.size,
		                            error.handle() ), -1 );
		EXPECT_EQ( error.first(), test_case.message );
		ASSERT_NE( *error.handle(), nullptr );
		// Every argument failure must be filed under the argument error domain.
		EXPECT_EQ( ( *error.handle() )->domain, MISHAP_ERROR_DOMAIN_ARGUMENTS );
	}
	/* A null error handle records nothing and still fails. */
	size = 4;
	EXPECT_EQ( lzvn_decompress( nullptr, 1, output, &size, nullptr ), -1 );
}

} // namespace
