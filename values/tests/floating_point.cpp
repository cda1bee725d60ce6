/*
 * Floating-point values: the decimal text of random single- and double-
 * precision patterns against printf's "%.6e" (except at the exact ties of
 * the seventh digit, where this library's scaled remainder decides and
 * printf rounds to even), every exponent field as a bound on the normalising loop,
 * the special values, the hexadecimal text, the parser's grammar and limits,
 * and the instance's conversions.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "values/morsel_floating_point.h"
#include "values/tests/value_test_support.h"

using value_test::error_handle;
using value_test::narrow;
using value_test::widen;

namespace {

constexpr uint32_t decimal = MORSEL_FLOATING_POINT_FORMAT_TYPE_DECIMAL;
constexpr uint32_t hexadecimal = MORSEL_FLOATING_POINT_FORMAT_TYPE_HEXADECIMAL;

// Returns the decimal or hexadecimal text of a 32- or 64-bit pattern. It also checks that the size
// the library reports equals the text length plus its NUL.
std::string text_of( uint64_t value, size_t value_size, uint32_t flags = decimal )
{
	uint8_t string[ 32 ];
	size_t size = 0;
	error_handle error;

	EXPECT_EQ( morsel_string_size_from_floating_point( &size, value, value_size, flags, error.get() ), 1 ) << error.text();
	EXPECT_EQ( morsel_utf8_string_copy_from_floating_point( string, sizeof( string ), value, value_size, flags, error.get() ), 1 ) << error.text();
	const std::string text = reinterpret_cast<const char *>( string );
	EXPECT_EQ( text.size() + 1, size );
	return text;
}

std::string text_of( double value )
{
	// The bits of the double are passed as a 64-bit pattern.
	return text_of( std::bit_cast<uint64_t>( value ), 64 );
}

/* printf's text with a three-digit exponent, and whether the digits after
 * the seventh lie within a millionth of a unit of a tie. */
std::string printf_text( double value, bool &near_tie )
{
	char text[ 64 ];
	char exact[ 64 ];

	snprintf( text, sizeof( text ), "%.6e", value );
	// The thirty-digit form of the magnitude puts one digit and the point before the decimals.
	// Offset 8 skips "d.dddddd", so the next six characters are the digits after the seventh
	// significant one.
	snprintf( exact, sizeof( exact ), "%.30e", std::fabs( value ) );

	const std::string beyond( exact + 8, 6 );
	near_tie = beyond == "500000" || beyond == "499999";

	std::string printed = text;
	const size_t exponent = printed.find( 'e' );
	const int exponent_value = std::stoi( printed.substr( exponent + 1 ) );
	// printf writes at least two exponent digits, while the library writes a sign and three. So
	// 1.0, printed as "1.000000e+00", becomes "1.000000e+000".
	snprintf( text, sizeof( text ), "%c%03d", exponent_value < 0 ? '-' : '+', std::abs( exponent_value ) );
	return printed.substr( 0, exponent + 1 ) + text;
}

TEST( FloatingPoint, DecimalTextAgreesWithPrintfAwayFromTies )
{
	// The fixed seed makes the 200000 patterns the same on every run.
	std::mt19937_64 generator( 13 );
	size_t ties = 0;
	size_t compared = 0;

	for( int sample = 0; sample < 200000; sample++ )
	{
		const bool single = sample % 2 == 0;
		// Even samples take the low 32 bits as a single-precision pattern. printf gets it widened
		// to a double, and widening a float is exact, so its digits do not change.
		const uint64_t pattern = single ? generator() & 0xffffffffULL : generator();
		const double value = single ? static_cast<double>( std::bit_cast<float>( static_cast<uint32_t>( pattern ) ) )
		                            : std::bit_cast<double>( pattern );
		// Infinities and NaNs have no printf form to compare with. The named values test covers
		// them.
		if( !std::isfinite( value ) )
		{
			continue;
		}
		bool near_tie = false;
		const std::string expected = printf_text( value, near_tie );

		if( near_tie )
		{
			ties++;
			continue;
		}
		compared++;
		ASSERT_EQ( text_of( pattern, single ? 32 : 64 ), expected ) << std::hex << pattern << ( single ? " (32-bit)" : "" );
	}
	// Ties are rare, so these bounds check that the skip rule drops only a few patterns and that
	// most were really compared.
	EXPECT_GT( compared, 190000U );
	EXPECT_LT( ties, 1000U );
}

// Fields run from 0 up to one below all ones, which leaves out infinities and NaNs. With field 0,
// significand 0 is zero and significand 1 is the smallest subnormal. All ones is the largest value
// for each field.
TEST( FloatingPoint, EveryExponentFieldEndsItsNormalisation )
{
	/* The smallest and largest significand of every exponent field. */
	for( uint64_t field = 0; field < 0x7ff; field++ )
	{
		for( uint64_t significand : { 0ULL, 1ULL, 0xfffffffffffffULL } )
		{
			const uint64_t pattern = field << 52 | significand;
			bool near_tie = false;
			const std::string expected = printf_text( std::bit_cast<double>( pattern ), near_tie );

			if( !near_tie )
			{
				ASSERT_EQ( text_of( pattern, 64 ), expected ) << std::hex << pattern;
			}
		}
	}
	// The same walk runs over the single-precision fields with the 23-bit significand.
	for( uint32_t field = 0; field < 0xff; field++ )
	{
		for( uint32_t significand : { 0U, 1U, 0x7fffffU } )
		{
			const uint32_t pattern = field << 23 | significand;
			bool near_tie = false;
			const std::string expected = printf_text( std::bit_cast<float>( pattern ), near_tie );

			if( !near_tie )
			{
				ASSERT_EQ( text_of( pattern, 32 ), expected ) << std::hex << pattern;
			}
		}
	}
}

// Decimal text drops the sign of an infinity and names NaNs. A pattern with only the sign and
// quiet bits set gives "Ind", and the other NaNs here give "NaN". The hexadecimal text is the raw
// pattern with 8 or 16 digits. 0x0000803f is 1.0f with its bytes reversed, a subnormal.
TEST( FloatingPoint, NamedValues )
{
	struct
	{
		uint64_t pattern;
		size_t value_size;
		const char *decimal_text;
		const char *hexadecimal_text;
	} cases[] = {
		{ 0x3f800000, 32, "1.000000e+000", "0x3f800000" },
		{ 0x0000803f, 32, "4.600603e-041", "0x0000803f" },
		{ 0xbf800000, 32, "-1.000000e+000", "0xbf800000" },
		{ 0x7f800000, 32, "Inf", "0x7f800000" },
		{ 0xff800000, 32, "Inf", "0xff800000" },
		{ 0xffc00000, 32, "Ind", "0xffc00000" },
		{ 0x7fc00000, 32, "NaN", "0x7fc00000" },
		{ 0xffc00001, 32, "NaN", "0xffc00001" },
		{ 0x7ff0000000000000ULL, 64, "Inf", "0x7ff0000000000000" },
		{ 0xfff0000000000000ULL, 64, "Inf", "0xfff0000000000000" },
		{ 0xfff8000000000000ULL, 64, "Ind", "0xfff8000000000000" },
		{ 0x7ff8000000000000ULL, 64, "NaN", "0x7ff8000000000000" },
		{ 0x7ff0000000000001ULL, 64, "NaN", "0x7ff0000000000001" },
		{ 0x3ff0000000000000ULL, 64, "1.000000e+000", "0x3ff0000000000000" },
		{ 0x0000000000000000ULL, 64, "0.000000e+000", "0x0000000000000000" },
		{ 0x8000000000000000ULL, 64, "-0.000000e+000", "0x8000000000000000" },
		{ 0x0000000000000001ULL, 64, "4.940656e-324", "0x0000000000000001" },
		{ 0x7fefffffffffffffULL, 64, "1.797693e+308", "0x7fefffffffffffff" },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.decimal_text );
		EXPECT_EQ( text_of( test_case.pattern, test_case.value_size ), test_case.decimal_text );
		EXPECT_EQ( text_of( test_case.pattern, test_case.value_size, hexadecimal ), test_case.hexadecimal_text );
	}
	EXPECT_EQ( text_of( -2.5 ), "-2.500000e+000" );
	// Here rounding happens at the seventh digit: 3.14159265 becomes 3.141593.
	EXPECT_EQ( text_of( 3.141592653589793 ), "3.141593e+000" );
	EXPECT_EQ( text_of( 0.1 ), "1.000000e-001" );
	EXPECT_EQ( text_of( 123.456 ), "1.234560e+002" );
	/* The rounding carries out of the seventh digit, either way. */
	EXPECT_EQ( text_of( 0.99999999 ), "1.000000e+000" );
	EXPECT_EQ( text_of( 9.9999999 ), "1.000000e+001" );
	EXPECT_EQ( text_of( 0.099999999 ), "1.000000e-001" );
	/* At an exact tie the scaled remainder decides, not printf's rule of
	 * rounding to even: 1.0000005 goes up, 4499493.5 (scaled by repeated
	 * division) down. */
	EXPECT_EQ( text_of( 1.0000005 ), "1.000001e+000" );
	EXPECT_EQ( text_of( 0x4a89504b, 32 ), "4.499493e+006" );
}

// Flag errors and value-size errors are told apart by domain. Bad flags or format types report
// argument errors, while value sizes 16 and 0 report runtime errors.
TEST( FloatingPoint, FlagsAndValueSizes )
{
	size_t size = 0;
	error_handle error;

	struct
	{
		uint32_t flags;
		size_t value_size;
		const char *message;
		int32_t domain;
	} cases[] = {
		{ 0x101, 64, "unsupported string format flags: 0x00000101.", MISHAP_ERROR_DOMAIN_ARGUMENTS },
		{ 0x10000, 64, "unsupported string format flags: 0x00010000.", MISHAP_ERROR_DOMAIN_ARGUMENTS },
		{ 0x03, 64, "unsupported string format type.", MISHAP_ERROR_DOMAIN_ARGUMENTS },
		{ 0x00, 64, "unsupported string format type.", MISHAP_ERROR_DOMAIN_ARGUMENTS },
		{ 0x01, 16, "unsupported floating point value size.", MISHAP_ERROR_DOMAIN_RUNTIME },
		{ 0x01, 0, "unsupported floating point value size.", MISHAP_ERROR_DOMAIN_RUNTIME },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.message );
		error.clear();
		EXPECT_EQ( morsel_string_size_from_floating_point( &size, 0, test_case.value_size, test_case.flags, error.get() ), -1 );
		EXPECT_EQ( error.text(), std::string( "morsel_string_size_from_floating_point: " ) + test_case.message );
		EXPECT_EQ( error.error->domain, test_case.domain );
	}
	for( uint32_t flags : { decimal, hexadecimal } )
	{
		ASSERT_EQ( morsel_string_size_from_floating_point( &size, 0x3f800000, 32, flags, error.get() ), 1 );
		// Sizes include the NUL. "1.000000e+000" is 13 characters and 14 units, and "0x3f800000"
		// is 10 and 11. For -1.0 as a double, "-1.000000e+000" needs 15 units and the 16-digit
		// hexadecimal form needs 19.
		EXPECT_EQ( size, flags == decimal ? 14U : 11U );
		ASSERT_EQ( morsel_string_size_from_floating_point( &size, 0xbff0000000000000ULL, 64, flags, error.get() ), 1 );
		EXPECT_EQ( size, flags == decimal ? 15U : 19U );
	}
}

TEST( FloatingPoint, WriterNeedsItsWholeSizeFromTheIndex )
{
	const uint64_t minus_two_and_a_half = std::bit_cast<uint64_t>( -2.5 );
	std::vector<uint16_t> string( 15, 0x7f );
	size_t index = 1;
	error_handle error;

	// "-2.500000e+000" plus its NUL needs 15 units, but from index 1 only 14 remain. The call
	// fails before writing anything and leaves the index alone.
	EXPECT_EQ( morsel_utf16_string_with_index_copy_from_floating_point( string.data(), 15, &index, minus_two_and_a_half, 64, decimal, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_utf16_string_with_index_copy_from_floating_point: UTF-16 string size too small." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL ) );
	EXPECT_EQ( index, 1 );
	EXPECT_EQ( string, std::vector<uint16_t>( 15, 0x7f ) );

	index = 0;
	ASSERT_EQ( morsel_utf16_string_with_index_copy_from_floating_point( string.data(), 15, &index, minus_two_and_a_half, 64, decimal, error.get() ), 1 );
	// From index 0 the text fits exactly, and the index moves past the NUL to 15.
	EXPECT_EQ( index, 15 );
	EXPECT_EQ( narrow( string ), "-2.500000e+000" );

	error.clear();
	index = 15;
	// An index equal to the size is an out-of-bounds index, which is a different error from too
	// little room.
	EXPECT_EQ( morsel_utf16_string_with_index_copy_from_floating_point( string.data(), 15, &index, 0, 64, decimal, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_utf16_string_with_index_copy_from_floating_point: invalid UTF-16 string index value out of bounds." );
	error.clear();
	// The plain copy forwards to the indexed one, so the indexed function's error line comes first
	// in the chain.
	EXPECT_EQ( morsel_utf32_string_copy_from_floating_point( nullptr, 15, 0, 64, decimal, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_utf32_string_with_index_copy_from_floating_point: invalid UTF-32 string.\n"
	                         "morsel_utf32_string_copy_from_floating_point: unable to copy floating point value to UTF-32 string." );
}

// Holds the result of one parser call, with the value and index as the parser left them.
struct parsed
{
	int result;
	uint64_t value;
	size_t index;
	std::string error;
};

template <typename Unit>
parsed parse( const std::vector<Unit> &string, size_t value_size, uint32_t flags, size_t start = 0 )
{
	// 0x5555 marks a value the parser never stored, so failing cases expect it unchanged.
	parsed out { 0, 0x5555, start, "" };
	error_handle error;

	if constexpr( sizeof( Unit ) == 1 )
	{
		out.result = morsel_utf8_string_with_index_copy_to_floating_point( string.data(), string.size(), &out.index, &out.value, value_size, flags, error.get() );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		out.result = morsel_utf16_string_with_index_copy_to_floating_point( string.data(), string.size(), &out.index, &out.value, value_size, flags, error.get() );
	}
	else
	{
		out.result = morsel_utf32_string_with_index_copy_to_floating_point( string.data(), string.size(), &out.index, &out.value, value_size, flags, error.get() );
	}
	out.error = error.text();
	return out;
}

// Decimal parsing takes an optional sign and digits with at most one point, and it stops at a NUL.
// It accepts no exponent and no named value. Hexadecimal needs a lowercase "0x" followed by up to
// 8 or 16 digits of either case, read as a raw bit pattern.
TEST( FloatingPoint, ParserGrammarAndLimits )
{
	const char *parser = "morsel_utf8_string_with_index_copy_to_floating_point: ";
	// A failing case must leave the value preset by parse, and its index at 0.
	const uint64_t unchanged = 0x5555;

	struct
	{
		std::string text;
		size_t value_size;
		uint32_t flags;
		uint64_t value;
		size_t index;
		const char *message; /* "" on success */
	} cases[] = {
		{ "1.25", 64, decimal, std::bit_cast<uint64_t>( 1.25 ), 4, "" },
		{ std::string( "1.25\0" "9", 6 ), 64, decimal, std::bit_cast<uint64_t>( 1.25 ), 4, "" },
		{ "-1.5", 64, decimal, std::bit_cast<uint64_t>( -1.5 ), 4, "" },
		{ "+2", 64, decimal, std::bit_cast<uint64_t>( 2.0 ), 2, "" },
		{ ".5", 64, decimal, std::bit_cast<uint64_t>( 0.5 ), 2, "" },
		{ "-0", 64, decimal, 0x8000000000000000ULL, 2, "" },
		{ "3.5", 32, decimal, 0x40600000, 3, "" },
		{ "16777217", 32, decimal, 0x4b800000, 8, "" },
		{ "10000000000000000000.5", 64, decimal, std::bit_cast<uint64_t>( 1e19 ), 22, "" },
		{ "10000000000000000000.55", 64, decimal, unchanged, 0, "string too large." },
		{ "123456789012", 32, decimal, std::bit_cast<uint32_t>( 123456789012.0f ), 12, "" },
		{ "1234567890123", 32, decimal, unchanged, 0, "string too large." },
		{ "1.000000e+000", 64, decimal, unchanged, 0, "unsupported character value: 0x65 at index: 8." },
		{ "1.2.3", 64, decimal, unchanged, 0, "unsupported character value: 0x2e at index: 3." },
		{ "Inf", 64, decimal, unchanged, 0, "unsupported character value: 0x49 at index: 0." },
		{ "0x3ff0000000000000", 64, hexadecimal, 0x3ff0000000000000ULL, 18, "" },
		{ "0xBF800000", 32, hexadecimal, 0xbf800000ULL, 10, "" },
		{ "0x", 64, hexadecimal, 0, 2, "" },
		{ "0x3ff00000000000001", 64, hexadecimal, unchanged, 0, "string too large." },
		{ "0x3f8000001", 32, hexadecimal, unchanged, 0, "string too large." },
		{ "0X3F", 64, hexadecimal, unchanged, 0, "unsupported character value: 0x58 at index: 2." },
		{ "x3F", 64, hexadecimal, unchanged, 0, "unsupported character value: 0x78 at index: 1." },
		{ "0x3g", 64, hexadecimal, unchanged, 0, "unsupported character value: 0x67 at index: 3." },
		{ "0", 64, hexadecimal, unchanged, 0, "UTF-8 string is too small." },
	};
	// A 32-bit parse rounds to single precision: 16777217, which is 2^24 + 1, gives 0x4b800000,
	// which is 2^24. The 32-bit parse accepts the 12-digit text and refuses the 13-digit one, and
	// the 64-bit parse accepts 22 characters and refuses 23. "0x" alone parses as 0, while "0" is
	// too short to hold the prefix.
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.text );
		const parsed out = parse( widen<uint8_t>( test_case.text ), test_case.value_size, test_case.flags );

		// An empty message marks a success, and any other message means the call must return -1
		// with that text.
		EXPECT_EQ( out.result, test_case.message[ 0 ] == 0 ? 1 : -1 );
		EXPECT_EQ( out.error, test_case.message[ 0 ] == 0 ? "" : parser + std::string( test_case.message ) );
		EXPECT_EQ( out.value, test_case.value );
		EXPECT_EQ( out.index, test_case.index );
	}
	/* The wide parsers print a failing hexadecimal digit after 0x04 or 0x08. */
	EXPECT_EQ( parse( widen<uint16_t>( "0x3g" ), 64, hexadecimal ).error,
	           "morsel_utf16_string_with_index_copy_to_floating_point: unsupported character value: 0x0467 at index: 3." );
	EXPECT_EQ( parse( widen<uint32_t>( "0x3g" ), 64, hexadecimal ).error,
	           "morsel_utf32_string_with_index_copy_to_floating_point: unsupported character value: 0x0867 at index: 3." );
	EXPECT_EQ( parse( widen<uint32_t>( "1e" ), 64, decimal ).error,
	           "morsel_utf32_string_with_index_copy_to_floating_point: unsupported character value: 0x65 at index: 1." );

	/* From an index, and an index past the string. */
	const parsed from_index = parse( widen<uint8_t>( "ab-0.25" ), 64, decimal, 2 );
	EXPECT_EQ( from_index.value, std::bit_cast<uint64_t>( -0.25 ) );
	// Parsing starts at index 2, past "ab", and the index ends at the string length, 7.
	EXPECT_EQ( from_index.index, 7 );
	// With index 1 in a one-unit string no unit remains, and this is reported as an out-of-bounds
	// index.
	EXPECT_EQ( parse( widen<uint8_t>( "1" ), 64, decimal, 1 ).error, std::string( parser ) + "invalid UTF-8 string index value out of bounds." );
}

// Every hexadecimal text the writer produces must parse back through the UTF-32 parser to the same
// pattern, consuming exactly its characters.
TEST( FloatingPoint, HexadecimalTextReadsBack )
{
	std::mt19937_64 generator( 14 );

	for( int sample = 0; sample < 2000; sample++ )
	{
		const size_t value_size = sample % 2 == 0 ? 32 : 64;
		const uint64_t pattern = value_size == 32 ? generator() & 0xffffffffULL : generator();
		const std::string text = text_of( pattern, value_size, hexadecimal );
		const parsed out = parse( widen<uint32_t>( text ), value_size, hexadecimal );

		ASSERT_EQ( out.result, 1 ) << out.error;
		EXPECT_EQ( out.value, pattern );
		EXPECT_EQ( out.index, text.size() );
	}
}

// An instance keeps a bit pattern and a value size. A new instance has size 0, so the first
// conversion into it must set the size.
TEST( FloatingPoint, InstanceConversions )
{
	morsel_floating_point_t *floating_point = nullptr;
	error_handle error;
	uint64_t integer = 0;
	size_t size = 0;
	double number = 0.0;

	ASSERT_EQ( morsel_floating_point_initialize( &floating_point, error.get() ), 1 );

	/* A new instance has no size: it cannot be parsed into. */
	const std::vector<uint8_t> text = widen<uint8_t>( "1.5" );
	size_t index = 0;
	// The instance's size of 0 reaches the parser, which refuses it, and the outer message names
	// that 0-bit size.
	EXPECT_EQ( morsel_floating_point_copy_from_utf8_string_with_index( floating_point, text.data(), 3, &index, decimal, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_utf8_string_with_index_copy_to_floating_point: unsupported floating point value size.\n"
	                         "morsel_floating_point_copy_from_utf8_string_with_index: unable to copy 0-bit floating point from UTF-8 string." );

	const uint8_t bytes[ 8 ] = { 0x00, 0x00, 0x40, 0x40, 0, 0, 0, 0 };
	error.clear();
	// A 4-byte stream sets the size to 32. Little-endian bytes 00 00 40 40 give 0x40400000, which
	// is 3.0 in single precision.
	ASSERT_EQ( morsel_floating_point_copy_from_byte_stream( floating_point, bytes, 4, 'l', error.get() ), 1 );
	EXPECT_EQ( floating_point->value, 0x40400000U );
	EXPECT_EQ( floating_point->value_size, 32U );
	// Copying to an integer turns 3.0 into 3 and reports 64 as the integer size.
	ASSERT_EQ( morsel_floating_point_copy_to_integer( floating_point, &integer, &size, error.get() ), 1 );
	EXPECT_EQ( integer, 3U );
	EXPECT_EQ( size, 64U );
	ASSERT_EQ( morsel_floating_point_copy_to_floating_point( floating_point, &number, &size, error.get() ), 1 );
	EXPECT_EQ( number, 3.0 );

	/* Parsing keeps the instance's size. */
	index = 0;
	// The parse uses the stored size of 32, so 1.5 is stored as single precision, 0x3fc00000.
	ASSERT_EQ( morsel_floating_point_copy_from_utf8_string_with_index( floating_point, text.data(), 3, &index, decimal, error.get() ), 1 );
	EXPECT_EQ( floating_point->value, 0x3fc00000U );

	// An integer is stored as a double, so 3 becomes 0x4008000000000000 and the size becomes 64.
	ASSERT_EQ( morsel_floating_point_copy_from_integer( floating_point, 3, 64, error.get() ), 1 );
	EXPECT_EQ( floating_point->value, 0x4008000000000000ULL );
	EXPECT_EQ( floating_point->value_size, 64U );

	struct
	{
		double number;
		uint64_t integer;
	} truncations[] = {
		{ 2.9, 2 }, { -1.0, 0 }, { -0.5, 0 }, { std::numeric_limits<double>::quiet_NaN(), 0 },
		{ 18446744073709549568.0, 18446744073709549568ULL }, { 18446744073709551616.0, UINT64_MAX }, { 1e300, UINT64_MAX },
		{ std::numeric_limits<double>::infinity(), UINT64_MAX }, { -std::numeric_limits<double>::infinity(), 0 },
	};
	// Conversion to an integer truncates toward zero. NaN and values below zero become 0, and
	// anything at or above 2 to the 64th becomes UINT64_MAX. 18446744073709549568 is 2048 less
	// than 2 to the 64th, the largest double below it, and it converts exactly.
	for( const auto &truncation : truncations )
	{
		// The size passed is 32, yet the stored size must come out as 64.
		ASSERT_EQ( morsel_floating_point_copy_from_floating_point( floating_point, truncation.number, 32, error.get() ), 1 );
		EXPECT_EQ( floating_point->value_size, 64U );
		ASSERT_EQ( morsel_floating_point_copy_to_integer( floating_point, &integer, &size, error.get() ), 1 );
		EXPECT_EQ( integer, truncation.integer ) << truncation.number;
	}
	// UINT64_MAX has no exact double, so it rounds up to 2 to the 64th.
	ASSERT_EQ( morsel_floating_point_copy_from_integer( floating_point, UINT64_MAX, 32, error.get() ), 1 );
	ASSERT_EQ( morsel_floating_point_copy_to_floating_point( floating_point, &number, &size, error.get() ), 1 );
	EXPECT_EQ( number, 18446744073709551616.0 );

	EXPECT_EQ( morsel_floating_point_copy_from_integer( floating_point, 3, 16, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_floating_point_copy_from_integer: unsupported integer value size." );
	error.clear();
	EXPECT_EQ( morsel_floating_point_copy_from_floating_point( floating_point, 3.0, 16, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_floating_point_copy_from_floating_point: unsupported floating point value size." );
	error.clear();
	// A 5-byte stream is refused by its size, and the 8-byte call after it by its encoding letter.
	EXPECT_EQ( morsel_floating_point_copy_from_byte_stream( floating_point, bytes, 5, 'l', error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_floating_point_copy_from_byte_stream: unsupported byte stream size: 5." );
	error.clear();
	EXPECT_EQ( morsel_floating_point_copy_from_byte_stream( floating_point, bytes, 8, 'x', error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_floating_point_copy_from_byte_stream: unsupported encoding." );
	// The refused calls leave the value from the last successful copy.
	EXPECT_EQ( floating_point->value, std::bit_cast<uint64_t>( 18446744073709551616.0 ) );

	/* Native order is the host's. */
	ASSERT_EQ( morsel_floating_point_copy_from_byte_stream( floating_point, bytes, 8, 'n', error.get() ), 1 );
	uint64_t native = 0;
	// The expected value is the eight bytes read in host order through memcpy.
	std::memcpy( &native, bytes, 8 );
	EXPECT_EQ( floating_point->value, native );

	morsel_floating_point_t *clone = nullptr;
	error.clear();
	// clone needs a null destination. The second call finds the first clone there and fails.
	ASSERT_EQ( morsel_floating_point_clone( &clone, floating_point, error.get() ), 1 );
	EXPECT_EQ( clone->value, native );
	EXPECT_EQ( clone->value_size, 64U );
	EXPECT_EQ( morsel_floating_point_clone( &clone, floating_point, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_floating_point_clone: destination floating point already set." );

	/* The instance's text. */
	uint32_t wide[ 20 ];
	index = 0;
	ASSERT_EQ( morsel_floating_point_get_string_size( floating_point, &size, hexadecimal, error.get() ), 1 );
	// The hexadecimal text of a 64-bit value is 18 characters plus the NUL, 19, and the writer's
	// index reaches the same 19.
	EXPECT_EQ( size, 19U );
	ASSERT_EQ( morsel_floating_point_copy_to_utf32_string_with_index( floating_point, wide, 20, &index, hexadecimal, error.get() ), 1 );
	EXPECT_EQ( index, 19U );

	EXPECT_EQ( morsel_floating_point_free( &clone, error.get() ), 1 );
	// Both instances are freed, and free sets each pointer back to null.
	EXPECT_EQ( morsel_floating_point_free( &floating_point, error.get() ), 1 );
	EXPECT_EQ( floating_point, nullptr );
}

} // namespace
