/*
 * Integer values: the text writers against Python's formatting, the parsers
 * against Python's int(), the byte-stream reader against int.from_bytes,
 * all three widths alike; named cases for the edges and every refusal.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "values/morsel_integer.h"
#include "values/tests/morsel_test_support.h"

using morsel_test::error_handle;

namespace {

// Every width the integer functions take; the 12-bit and 0-bit refusals in the named cases show
// that other sizes are refused.
constexpr size_t value_sizes[] = { 8, 16, 32, 64 };

/* Runs the oracle over the requests, one answer a line. */
std::vector<std::string> ask_python( const std::vector<std::string> &requests )
{
	// All requests are joined into one standard-input text, so the oracle starts once per test
	// rather than once per case.
	std::string input;

	for( const std::string &request : requests )
	{
		input += request + "\n";
	}
	int status = 0;
	const std::vector<uint8_t> output = morsel_test::run_command(
	 morsel_test::python() + " " BYTETOOLS_SOURCE_DIR "/values/tests/integer_oracle.py", morsel_test::bytes( input ), &status );
	// A nonzero exit from the oracle fails the test, but its output is still read so the rest of
	// the comparison can run.
	EXPECT_EQ( status, 0 );

	std::vector<std::string> answers;
	std::istringstream lines( std::string( output.begin(), output.end() ) );

	for( std::string line; std::getline( lines, line ); )
	{
		answers.push_back( line );
	}
	// The answers are matched to the requests by position, so a count mismatch is reported here
	// first.
	EXPECT_EQ( answers.size(), requests.size() );
	// Padding or trimming to the request count means a short answer list yields empty strings and
	// failed assertions, not out-of-range indexing.
	answers.resize( requests.size() );

	return answers;
}

template <typename Unit>
std::vector<Unit> units( const std::string &text )
{
	// Each char widens to one unit of the chosen type, so only ASCII texts give the same code
	// points in all three widths.
	return std::vector<Unit>( text.begin(), text.end() );
}

template <typename Unit>
std::string narrow( const Unit *string, size_t size )
{
	std::string text;

	// Copying stops at the first zero unit or at size, whichever comes first. Each unit is cast to
	// char, which is only faithful for the ASCII text the writers produce.
	for( size_t index = 0; index < size && string[ index ] != 0; index++ )
	{
		text += static_cast<char>( string[ index ] );
	}
	return text;
}

/* The three writers of one width. */
template <typename Unit>
int write_with_index( Unit *string, size_t size, size_t *index, uint64_t value, size_t value_size, uint32_t flags, mishap_error_t **error )
{
	// The branch is chosen at compile time from the unit size, so one test body can exercise the
	// UTF-8, UTF-16 and UTF-32 writer of the same name.
	if constexpr( sizeof( Unit ) == 1 )
	{
		return morsel_utf8_string_with_index_copy_from_integer( string, size, index, value, value_size, flags, error );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		return morsel_utf16_string_with_index_copy_from_integer( string, size, index, value, value_size, flags, error );
	}
	else
	{
		return morsel_utf32_string_with_index_copy_from_integer( string, size, index, value, value_size, flags, error );
	}
}

template <typename Unit>
int parse_with_index( const Unit *string, size_t size, size_t *index, uint64_t *value, size_t value_size, uint32_t flags, mishap_error_t **error )
{
	// Picks the UTF-8, UTF-16 or UTF-32 parser at compile time from the unit size, mirroring
	// write_with_index.
	if constexpr( sizeof( Unit ) == 1 )
	{
		return morsel_utf8_string_with_index_copy_to_integer( string, size, index, value, value_size, flags, error );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		return morsel_utf16_string_with_index_copy_to_integer( string, size, index, value, value_size, flags, error );
	}
	else
	{
		return morsel_utf32_string_with_index_copy_to_integer( string, size, index, value, value_size, flags, error );
	}
}

/* Writes the value in one width into a buffer of exactly the counted size. */
template <typename Unit>
std::string written( uint64_t value, size_t value_size, uint32_t flags )
{
	// The counted size includes the terminating zero unit; the named writer cases check that it is
	// the text length plus one.
	size_t size = 0;
	error_handle error;

	EXPECT_EQ( morsel_string_size_from_integer( &size, value, value_size, flags, error.get() ), 1 ) << error.text();

	// Filling with 0x7f makes an unwritten tail or a missing terminator visible in the checks
	// below.
	std::vector<Unit> string( size, static_cast<Unit>( 0x7f ) );
	size_t index = 0;

	EXPECT_EQ( write_with_index<Unit>( string.data(), size, &index, value, value_size, flags, error.get() ), 1 ) << error.text();
	// A writer given a buffer of exactly the counted size must advance the index to its end,
	// leaving nothing unwritten.
	EXPECT_EQ( index, size );
	// The last unit must be the terminator, overwriting the 0x7f fill.
	EXPECT_EQ( string.back(), 0 );

	return narrow( string.data(), size );
}

/* 1 and the value and index after the text, or -1 with the message. */
struct parsed
{
	// 1 on success, -1 on refusal.
	int result;
	// Preset to 0x5555 by parse, so a refusal that leaves the value untouched can be told apart
	// from one that writes zero.
	uint64_t value;
	// Starts at the parse start offset; on success the parser moves it past the text it read.
	size_t index;
	// The joined error messages, empty when the parser succeeds.
	std::string message;
};

template <typename Unit>
parsed parse( const std::string &text, size_t value_size, uint32_t flags, size_t start = 0 )
{
	const std::vector<Unit> string = units<Unit>( text );
	// The index starts at start, so a parse can begin part-way through the text.
	parsed outcome { 0, 0x5555, start, "" };
	error_handle error;

	outcome.result = parse_with_index<Unit>( string.data(), string.size(), &outcome.index, &outcome.value, value_size, flags, error.get() );
	outcome.message = error.text();

	return outcome;
}

// Each format word every value is written with. The named writer cases show the effects: 0x101
// signed decimal, 0x201 unsigned decimal, 0x02 prefixed hexadecimal, 0x10002 unprefixed
// zero-padded hexadecimal and 0x03 true or false.
constexpr uint32_t format_words[] = { 0x01, 0x101, 0x201, 0x301, 0x02, 0x10002, 0x03, 0x10303 };

TEST( integer, writers_agree_with_python_in_every_width )
{
	// A fixed seed makes the random cases the same on every run, so a failure can be reproduced.
	std::mt19937_64 random( 14 );
	std::vector<std::string> requests;
	struct written_case
	{
		uint64_t value;
		size_t size;
		uint32_t flags;
	};
	std::vector<written_case> cases;

	for( size_t value_size : value_sizes )
	{
		// The 64-bit case is taken apart because shifting a 64-bit one by 64 is undefined
		// behaviour.
		const uint64_t mask = value_size == 64 ? UINT64_MAX : ( uint64_t { 1 } << value_size ) - 1;
		// The sign bit of the width, e.g. 0x80 for 8 bits. The values around it and around mask
		// cover both sides of the signed and unsigned limits.
		const uint64_t sign = uint64_t { 1 } << ( value_size - 1 );
		std::vector<uint64_t> values = { 0, 1, 9, 10, sign - 1, sign, sign + 1, mask - 1, mask };

		for( int count = 0; count < 200; count++ )
		{
			/* Random widths of magnitude, and now and then bits above the size. */
			const uint64_t raw = random() >> ( random() % 64 );
			// One value in ten keeps its bits above the width. The oracle receives the same
			// unmasked number, so writer and oracle must agree on how those bits are treated.
			values.push_back( count % 10 == 0 ? raw : raw & mask );
		}
		for( uint64_t value : values )
		{
			for( uint32_t flags : format_words )
			{
				cases.push_back( { value, value_size, flags } );
				// One request line per case, in case order, so answers[ index ] belongs to cases[
				// index ].
				requests.push_back( "text " + std::to_string( value ) + " " + std::to_string( value_size ) + " " + std::to_string( flags ) );
			}
		}
	}
	const std::vector<std::string> answers = ask_python( requests );

	for( size_t index = 0; index < cases.size(); index++ )
	{
		const written_case &case_ = cases[ index ];

		// All three unit widths must produce the one answer, and the first difference stops the
		// test with its request shown.
		ASSERT_EQ( written<uint8_t>( case_.value, case_.size, case_.flags ), answers[ index ] ) << requests[ index ];
		ASSERT_EQ( written<uint16_t>( case_.value, case_.size, case_.flags ), answers[ index ] ) << requests[ index ];
		ASSERT_EQ( written<uint32_t>( case_.value, case_.size, case_.flags ), answers[ index ] ) << requests[ index ];
	}
}

TEST( integer, parsers_read_what_python_reads )
{
	// Its own seed, so the parser cases do not shift when the writer test changes.
	std::mt19937_64 random( 15 );
	std::vector<std::string> requests;
	struct text_case
	{
		std::string text;
		size_t size;
		uint32_t flags;
	};
	std::vector<text_case> cases;
	// Both letter cases, 22 characters in all, which is why the digit index below is taken modulo
	// 22.
	const char hexadecimal_digits[] = "0123456789abcdefABCDEF";

	for( size_t value_size : value_sizes )
	{
		const uint64_t mask = value_size == 64 ? UINT64_MAX : ( uint64_t { 1 } << value_size ) - 1;

		for( int count = 0; count < 300; count++ )
		{
			// Shifting by a random amount spreads magnitudes over all bit lengths rather than
			// clustering them near the maximum, and masking keeps the value within the width.
			const uint64_t magnitude = ( random() >> ( random() % 64 ) ) & mask;

			/* Unsigned decimal, the whole range. */
			cases.push_back( { std::to_string( magnitude ), value_size, 0x201 } );
			// The request asks the oracle for base 10 of the same text.
			requests.push_back( "number " + cases.back().text + " 10" );

			/* Signed decimal within -2^(n-1) to 2^(n-1) - 1, with a sign now and then. */
			const uint64_t half = mask >> 1;
			const bool negative = random() % 2 == 0;
			// For count 0 a negative case is pushed to exactly half + 1, the most negative value.
			// For 8 bits half is 127, so bounded becomes 128 and the text is "-128". Other
			// negative cases stay within 0 to half, and positive ones are masked to half.
			const uint64_t bounded = negative ? magnitude % ( half + 1 ) + ( count == 0 ? half + 1 - magnitude % ( half + 1 ) : 0 ) : magnitude & half;
			const std::string sign = negative ? "-" : ( random() % 3 == 0 ? "+" : "" );
			cases.push_back( { sign + std::to_string( bounded ), value_size, 0x101 } );
			requests.push_back( "number " + cases.back().text + " 10" );

			/* Hexadecimal of either case, up to value size / 4 digits, with and without the prefix. */
			std::string digits;
			// At most value_size / 4 digits, so the number always fits, e.g. one or two digits for
			// 8 bits.
			const size_t length = 1 + random() % ( value_size / 4 );
			for( size_t digit = 0; digit < length; digit++ )
			{
				digits += hexadecimal_digits[ random() % 22 ];
			}
			cases.push_back( { "0x" + digits, value_size, 0x02 } );
			// Python is given the digits without the prefix in base 16, so the prefixed and
			// unprefixed cases share one expected answer.
			requests.push_back( "number " + digits + " 16" );
			cases.push_back( { digits, value_size, 0x10002 } );
			requests.push_back( "number " + digits + " 16" );
		}
	}
	const std::vector<std::string> answers = ask_python( requests );

	for( size_t index = 0; index < cases.size(); index++ )
	{
		const text_case &case_ = cases[ index ];
		// For a negative answer such as "-5", std::stoull negates in unsigned arithmetic and gives
		// 2^64 - 5. That matches the 64-bit two's complement the parser is expected to return.
		const uint64_t expected = std::stoull( answers[ index ] );

		for( const parsed &outcome : { parse<uint8_t>( case_.text, case_.size, case_.flags ),
		                               parse<uint16_t>( case_.text, case_.size, case_.flags ),
		                               parse<uint32_t>( case_.text, case_.size, case_.flags ) } )
		{
			ASSERT_EQ( outcome.result, 1 ) << case_.text << " at " << case_.size << ": " << outcome.message;
			ASSERT_EQ( outcome.value, expected ) << case_.text << " at " << case_.size;
			// A successful parse must consume the whole text, prefix and sign included.
			ASSERT_EQ( outcome.index, case_.text.size() );
		}
	}
}

TEST( integer, written_text_parses_back_to_the_value )
{
	std::mt19937_64 random( 16 );

	for( size_t value_size : value_sizes )
	{
		const uint64_t mask = value_size == 64 ? UINT64_MAX : ( uint64_t { 1 } << value_size ) - 1;

		for( int count = 0; count < 500; count++ )
		{
			const uint64_t value = random() & mask;

			// Unsigned decimal and both hexadecimal forms must read back to the exact value
			// written.
			for( uint32_t flags : { 0x201u, 0x02u, 0x10002u } )
			{
				const parsed outcome = parse<uint16_t>( written<uint16_t>( value, value_size, flags ), value_size, flags );
				ASSERT_EQ( outcome.value, value );
			}
			/* Signed text gives the 64-bit two's complement of the number. */
			const uint64_t sign = uint64_t { 1 } << ( value_size - 1 );
			// Sign-extends the value into 64 bits. For 8 bits, 0x80 becomes 0xffffffffffffff80,
			// which is what parsing "-128" returns.
			const uint64_t extended = ( value & sign ) != 0 ? value | ~mask : value;
			const parsed outcome = parse<uint32_t>( written<uint32_t>( value, value_size, 0x101 ), value_size, 0x101 );
			ASSERT_EQ( outcome.value, extended );
		}
	}
}

TEST( integer, named_writer_cases )
{
	struct case_
	{
		uint64_t value;
		size_t size;
		uint32_t flags;
		const char *text;
	};
	// The expected text for each value, width and format word, including the padding widths of the
	// hexadecimal forms.
	const case_ cases[] = {
		{ 0xff, 8, 0x101, "-1" },
		{ 0xff, 8, 0x201, "255" },
		{ 0xff, 8, 0x02, "0xff" },
		{ 0x80, 8, 0x101, "-128" },
		{ 0x8000000000000000ULL, 64, 0x101, "-9223372036854775808" },
		{ UINT64_MAX, 64, 0x201, "18446744073709551615" },
		{ 0, 32, 0x01, "0" },
		{ 0, 32, 0x03, "false" },
		{ 7, 32, 0x03, "true" },
		{ 0x1234, 32, 0x10002, "00001234" },
		{ 0xff, 16, 0x02, "0x00ff" },
		/* Both sign flags: signed wins. */
		{ 0xfe, 8, 0x301, "-2" },
	};
	for( const case_ &c : cases )
	{
		EXPECT_EQ( written<uint8_t>( c.value, c.size, c.flags ), c.text );
		size_t size = 0;
		// A null error pointer is accepted, and the count is still produced.
		ASSERT_EQ( morsel_string_size_from_integer( &size, c.value, c.size, c.flags, nullptr ), 1 );
		EXPECT_EQ( size, std::string( c.text ).size() + 1 );
	}
}

TEST( integer, named_parser_cases )
{
	struct case_
	{
		const char *text;
		size_t size;
		uint32_t flags;
		int result;
		uint64_t value;
		size_t index;
		const char *message;
	};
	// The UTF-8 parser's name opens every one of its messages, so it is added here once rather
	// than written into each case.
	const char *p = "morsel_utf8_string_with_index_copy_to_integer: ";
	// On refusal the expected index is 0, the start, so a failed parse does not move the index.
	// "0000042" shows that an 8-bit refusal can come from the text's length alone, even when its
	// value fits.
	const case_ cases[] = {
		{ "42", 8, 0x201, 1, 42, 2, "" },
		{ "42", 64, 0x01, 1, 42, 2, "" },
		{ "+42", 8, 0x201, -1, 0, 0, "unsupported character value: 0x2b at index: 0." },
		{ "+42", 8, 0x101, 1, 42, 3, "" },
		{ "-0", 8, 0x101, 1, 0, 2, "" },
		{ "-5", 8, 0x101, 1, 0xfffffffffffffffbULL, 2, "" },
		{ "-128", 8, 0x101, 1, 0xffffffffffffff80ULL, 4, "" },
		{ "-129", 8, 0x101, -1, 0, 0, "string too large." },
		{ "127", 8, 0x101, 1, 127, 3, "" },
		{ "128", 8, 0x101, -1, 0, 0, "string too large." },
		{ "255", 8, 0x201, 1, 255, 3, "" },
		{ "256", 8, 0x201, -1, 0, 0, "string too large." },
		{ "18446744073709551615", 64, 0x201, 1, UINT64_MAX, 20, "" },
		{ "18446744073709551616", 64, 0x201, -1, 0, 0, "string too large." },
		{ "-9223372036854775808", 64, 0x101, 1, 0x8000000000000000ULL, 20, "" },
		{ "9223372036854775808", 64, 0x101, -1, 0, 0, "string too large." },
		{ "0X1F", 8, 0x02, -1, 0, 0, "unsupported character value: 0x58 at index: 2." },
		{ "1F", 8, 0x10002, 1, 0x1f, 2, "" },
		{ "0x1F", 8, 0x02, 1, 0x1f, 4, "" },
		{ "0x1ff", 8, 0x02, -1, 0, 0, "string too large." },
		{ "0x1fff", 8, 0x02, -1, 0, 0, "string too large." },
		{ "0xffffffffffffffff", 64, 0x02, 1, UINT64_MAX, 18, "" },
		{ "0x0", 8, 0x02, 1, 0, 3, "" },
		{ "0x", 8, 0x02, 1, 0, 2, "" },
		/* The prefix never reads past the string. */
		{ "0", 8, 0x02, -1, 0, 0, "unsupported character value: 0x00 at index: 2." },
		{ "0g", 8, 0x02, -1, 0, 0, "unsupported character value: 0x67 at index: 2." },
		{ "x1", 8, 0x02, -1, 0, 0, "unsupported character value: 0x78 at index: 1." },
		{ "0x1g", 8, 0x02, -1, 0, 0, "unsupported character value: 0x67 at index: 3." },
		{ "123456", 8, 0x201, -1, 0, 0, "string too large." },
		{ "0000042", 8, 0x201, -1, 0, 0, "string too large." },
		{ "12a", 32, 0x201, -1, 0, 0, "unsupported character value: 0x61 at index: 2." },
		{ "-", 8, 0x101, 1, 0, 1, "" },
		{ "true", 32, 0x03, 1, 1, 4, "" },
		{ "false", 32, 0x03, 1, 0, 5, "" },
		{ "tru", 32, 0x03, -1, 0, 0, "unsupported character value: 0x00 at index: 3." },
		{ "True", 32, 0x03, -1, 0, 0, "unsupported character value: 0x54 at index: 0." },
		{ "falsey", 32, 0x03, -1, 0, 0, "unsupported character value: 0x79 at index: 5." },
		{ "1", 32, 0x00, -1, 0, 0, "unsupported string format type." },
		{ "1", 32, 0x04, -1, 0, 0, "unsupported string format type." },
		{ "1", 32, 0x400, -1, 0, 0, "unsupported string format flags: 0x00000400." },
		{ "1", 12, 0x01, -1, 0, 0, "unsupported integer value size." },
	};
	for( const case_ &c : cases )
	{
		// All named cases go through the UTF-8 parser from index 0.
		const parsed outcome = parse<uint8_t>( c.text, c.size, c.flags );

		EXPECT_EQ( outcome.result, c.result ) << c.text;
		EXPECT_EQ( outcome.message, c.result == 1 ? "" : std::string( p ) + c.message ) << c.text;
		// For a refusal the value must still hold the 0x5555 that parse placed there.
		EXPECT_EQ( outcome.value, c.result == 1 ? c.value : 0x5555 ) << c.text << ": a failure leaves the value";
		EXPECT_EQ( outcome.index, c.index ) << c.text;
	}
}

TEST( integer, parsing_stops_at_a_nul_and_starts_at_the_index )
{
	// The text is seven characters with a zero in the middle. The parse starts at index 2, reads
	// "12", and must stop at the zero with the index at 4.
	const std::string text( "ab12\0" "99", 7 );
	const parsed outcome = parse<uint16_t>( text, 32, 0x201, 2 );

	EXPECT_EQ( outcome.result, 1 );
	EXPECT_EQ( outcome.value, 12u );
	EXPECT_EQ( outcome.index, 4u );

	/* U+0130 is not a digit, whatever its low byte says. */
	const std::vector<uint16_t> dotted = { '1', 0x0130 };
	uint64_t value = 0;
	size_t index = 0;
	error_handle error;
	// 0x0130 is refused, and the message prints the whole code unit together with its index.
	EXPECT_EQ( morsel_utf16_string_with_index_copy_to_integer( dotted.data(), dotted.size(), &index, &value, 32, 0x201, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_utf16_string_with_index_copy_to_integer: unsupported character value: 0x04130 at index: 1." );
	error.clear();

	// The low 16 bits of 0x10030 would read as '0', so this checks that the UTF-32 parser looks at
	// the full unit.
	const std::vector<uint32_t> wide = { '1', 0x10030 };
	EXPECT_EQ( morsel_utf32_string_with_index_copy_to_integer( wide.data(), wide.size(), &index, &value, 32, 0x201, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_utf32_string_with_index_copy_to_integer: unsupported character value: 0x0810030 at index: 1." );
}

TEST( integer, writer_needs_room_from_the_index )
{
	uint8_t string[ 7 ] = {};
	size_t index = 3;
	error_handle error;

	// "-128" and its terminator need five units, but only four remain after index 3. The writer
	// refuses, and the index and the zeroed buffer must be untouched.
	EXPECT_EQ( morsel_utf8_string_with_index_copy_from_integer( string, 7, &index, 0x80, 8, 0x101, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_utf8_string_with_index_copy_from_integer: UTF-8 string size too small." );
	EXPECT_EQ( index, 3u );
	EXPECT_EQ( std::string( reinterpret_cast<char *>( string ), 7 ), std::string( 7, '\0' ) );
	error.clear();

	index = 2;
	// From index 2 exactly five units remain, so the text fits and the index ends at 7, the buffer
	// size.
	EXPECT_EQ( morsel_utf8_string_with_index_copy_from_integer( string, 7, &index, 0x80, 8, 0x101, nullptr ), 1 );
	EXPECT_EQ( index, 7u );
	EXPECT_EQ( std::string( reinterpret_cast<char *>( string + 2 ) ), "-128" );

	index = 7;
	// An index equal to the size is out of bounds even for a one-character value.
	EXPECT_EQ( morsel_utf8_string_with_index_copy_from_integer( string, 7, &index, 1, 8, 0x01, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_utf8_string_with_index_copy_from_integer: invalid UTF-8 string index value out of bounds." );
	error.clear();

	uint16_t wide[ 2 ] = {};
	// 10 needs three units and the buffer has two. The wrapper without an index adds its own
	// message after the inner writer's.
	EXPECT_EQ( morsel_utf16_string_copy_from_integer( wide, 2, 10, 8, 0x01, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_utf16_string_with_index_copy_from_integer: UTF-16 string size too small.\n"
	                         "morsel_utf16_string_copy_from_integer: unable to copy integer value to UTF-16 string." );
}

TEST( integer, byte_streams_read_as_python_reads_them )
{
	std::mt19937_64 random( 17 );
	std::vector<std::string> requests;
	struct stream_case
	{
		std::vector<uint8_t> bytes;
		// One of 'b', 'l' or 'n', passed straight to the reader as its byte order.
		int32_t order;
	};
	std::vector<stream_case> cases;

	for( size_t size : { 1, 2, 4, 8 } )
	{
		for( int count = 0; count < 50; count++ )
		{
			std::vector<uint8_t> bytes( size );
			std::string hex;
			char digits[ 3 ];

			for( uint8_t &byte : bytes )
			{
				byte = static_cast<uint8_t>( random() );
				// Two lowercase hexadecimal digits per byte, in stream order, which is the form
				// the oracle request carries.
				std::snprintf( digits, sizeof( digits ), "%02x", byte );
				hex += digits;
			}
			cases.push_back( { bytes, 'b' } );
			requests.push_back( "bytes " + hex + " big" );
			cases.push_back( { bytes, 'l' } );
			requests.push_back( "bytes " + hex + " little" );
			cases.push_back( { bytes, 'n' } );
			// The 'n' order is checked against Python's little-endian reading, so the test expects
			// it to read the bytes as little-endian.
			requests.push_back( "bytes " + hex + " little" );
		}
	}
	const std::vector<std::string> answers = ask_python( requests );

	for( size_t index = 0; index < cases.size(); index++ )
	{
		morsel_integer_t integer { 0, 0 };

		ASSERT_EQ( morsel_integer_copy_from_byte_stream( &integer, cases[ index ].bytes.data(), cases[ index ].bytes.size(), cases[ index ].order, nullptr ), 1 );
		EXPECT_EQ( integer.value, std::stoull( answers[ index ] ) ) << requests[ index ];
		// The reader sets the width from the stream length, e.g. 4 bytes give 32.
		EXPECT_EQ( integer.value_size, cases[ index ].bytes.size() * 8 );
	}
}

TEST( integer, byte_stream_refusals_leave_the_instance )
{
	struct case_
	{
		size_t size;
		int32_t encoding;
		const char *message;
	};
	// Only the first two bytes are set; the rest are zero.
	const uint8_t bytes[ 8 ] = { 0x12, 0x34 };
	const case_ cases[] = {
		{ 3, 'l', "morsel_integer_copy_from_byte_stream: unsupported byte stream size: 3." },
		{ 0, 'l', "morsel_integer_copy_from_byte_stream: unsupported byte stream size: 0." },
		{ 2, 'B', "morsel_integer_copy_from_byte_stream: unsupported encoding." },
		{ static_cast<size_t>( INT64_MAX ) + 1, 'l', "morsel_integer_copy_from_byte_stream: invalid byte stream size value exceeds maximum." },
	};
	for( const case_ &c : cases )
	{
		// Preset to 77 and 16 so any write by a refusing call shows.
		morsel_integer_t integer { 77, 16 };
		error_handle error;

		EXPECT_EQ( morsel_integer_copy_from_byte_stream( &integer, bytes, c.size, c.encoding, error.get() ), -1 );
		EXPECT_EQ( error.text(), c.message );
		EXPECT_EQ( integer.value, 77u );
		EXPECT_EQ( integer.value_size, 16u );
	}
	morsel_integer_t integer { 0, 0 };
	// Big-endian puts the first byte high: 0x12, 0x34 read as 0x1234, and little-endian as 0x3412.
	ASSERT_EQ( morsel_integer_copy_from_byte_stream( &integer, bytes, 2, 'b', nullptr ), 1 );
	EXPECT_EQ( integer.value, 0x1234u );
	ASSERT_EQ( morsel_integer_copy_from_byte_stream( &integer, bytes, 2, 'l', nullptr ), 1 );
	EXPECT_EQ( integer.value, 0x3412u );
}

TEST( integer, instance_operations )
{
	morsel_integer_t *integer = nullptr;
	morsel_integer_t *clone = nullptr;
	error_handle error;
	uint8_t text[ 8 ] = {};
	size_t index = 0;

	ASSERT_EQ( morsel_integer_initialize( &integer, nullptr ), 1 );

	/* A new instance has no size, so nothing can be parsed into it. */
	EXPECT_EQ( morsel_integer_copy_from_utf8_string_with_index( integer, reinterpret_cast<const uint8_t *>( "5" ), 2, &index, 0x01, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_utf8_string_with_index_copy_to_integer: unsupported integer value size.\n"
	                         "morsel_integer_copy_from_utf8_string_with_index: unable to copy 0-bit integer from UTF-8 string." );
	error.clear();

	EXPECT_EQ( morsel_integer_copy_from_integer( integer, 5, 12, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_integer_copy_from_integer: unsupported integer value size." );
	error.clear();

	// A value wider than its 8-bit size is accepted and kept as given.
	ASSERT_EQ( morsel_integer_copy_from_integer( integer, 0x1ff, 8, nullptr ), 1 );
	EXPECT_EQ( integer->value, 0x1ffu ) << "stored unchanged";

	// Only the low 8 bits are written, so 0x1ff appears as "0xff"; the index is still 0 because
	// the failed parse above did not move it.
	ASSERT_EQ( morsel_integer_copy_to_utf8_string_with_index( integer, text, 8, &index, 0x02, nullptr ), 1 );
	EXPECT_STREQ( reinterpret_cast<char *>( text ), "0xff" );

	// The clone carries both the stored value and its width.
	ASSERT_EQ( morsel_integer_clone( &clone, integer, nullptr ), 1 );
	EXPECT_EQ( clone->value, 0x1ffu );
	EXPECT_EQ( clone->value_size, 8u );

	size_t size = 0;
	EXPECT_EQ( morsel_integer_get_string_size( clone, &size, 0x800, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_string_size_from_integer: unsupported string format flags: 0x00000800.\n"
	                         "morsel_integer_get_string_size: unable to determine size of string of 8-bit integer." );

	EXPECT_EQ( morsel_integer_free( &clone, nullptr ), 1 );
	// Freeing clears the caller's pointer.
	EXPECT_EQ( clone, nullptr );
	EXPECT_EQ( morsel_integer_free( &integer, nullptr ), 1 );
	// A second free of the same handle also returns 1.
	EXPECT_EQ( morsel_integer_free( &integer, nullptr ), 1 );
}

} // namespace
