/*
 * FILETIME: dates against Python's datetime over random counts and the
 * boundaries of the walk, the hexadecimal form from year 10000 on, the byte
 * stream, the addition, and the typed value's integer slots.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "values/tempo_filetime.h"
#include "values/tests/value_test_support.h"

using value_test::error_handle;

namespace {

// These are the flags used for all date comparisons, named for their ISO 8601 output with
// nanoseconds.
constexpr uint32_t iso8601_nanoseconds = 0x80040302;

/* 10000-01-01 00:00:00, the first count that does not convert. */
constexpr uint64_t year_10000 = 0x24c85a5ed1c04000ULL;

// Loads a 64-bit count into a FILETIME and returns its UTF-8 text. The zeroed buffer ends the text
// at the first NUL.
std::string text_of( uint64_t count, uint32_t flags = iso8601_nanoseconds )
{
	tempo_filetime_t filetime {};
	error_handle error;
	uint8_t string[ 64 ] = {};

	EXPECT_EQ( tempo_filetime_copy_from_64bit( &filetime, count, error.get() ), 1 );
	EXPECT_EQ( tempo_filetime_copy_to_utf8_string( &filetime, string, sizeof( string ), flags, error.get() ), 1 ) << error.text();
	return reinterpret_cast<const char *>( string );
}

TEST( Filetime, DatesAgreeWithPythonDatetime )
{
	std::mt19937_64 generator( 20 );
	// 864000000000 is the number of 100-nanosecond ticks in a day, 86400 seconds times 10^7. The
	// list takes the first tick of day 36158, its last tick, and the first tick of day 36159. It
	// also includes the last count before the limit.
	std::vector<uint64_t> counts = {
		0, 1, 9, 10, 36158ULL * 864000000000ULL, 36159ULL * 864000000000ULL - 1, 36159ULL * 864000000000ULL,
		0x01d6e368fa680a07ULL, year_10000 - 1,
	};
	for( int sample = 0; sample < 2000; sample++ )
	{
		// Taking the remainder keeps every random count below year_10000, inside the range that
		// converts to a date.
		counts.push_back( generator() % year_10000 );
	}
	/* Dates near the ends of years, months and centuries. */
	for( int sample = 0; sample < 500; sample++ )
	{
		// Picks a random whole day below the limit and takes either its first tick or its last
		// one, 863999999999 ticks in, one tick before the next day.
		const uint64_t day = generator() % ( year_10000 / 864000000000ULL );
		counts.push_back( day * 864000000000ULL + ( sample % 2 == 0 ? 0 : 863999999999ULL ) );
	}
	std::vector<std::string> lines;
	for( uint64_t count : counts )
	{
		lines.push_back( std::to_string( count ) );
	}
	// Python adds count // 10 microseconds to 1601-01-01 and prints the last tick digit as
	// hundreds of nanoseconds. For count 9 that is microsecond 0 and 900 nanoseconds, so
	// ".000000900".
	const std::vector<std::string> expected = value_test::python_lines(
	 "import datetime, sys\n"
	 "epoch = datetime.datetime(1601, 1, 1)\n"
	 "for line in sys.stdin:\n"
	 "    count = int(line)\n"
	 "    d = epoch + datetime.timedelta(microseconds=count // 10)\n"
	 "    print('%04d-%02d-%02dT%02d:%02d:%02d.%06d%03dZ' % (d.year, d.month, d.day, d.hour, d.minute, d.second,\n"
	 "          d.microsecond, count % 10 * 100))\n",
	 lines );
	ASSERT_EQ( expected.size(), counts.size() );

	for( size_t entry = 0; entry < counts.size(); entry++ )
	{
		ASSERT_EQ( text_of( counts[ entry ] ), expected[ entry ] ) << "count " << counts[ entry ];
	}
}

TEST( Filetime, FromYear10000OnTheHalvesAreShown )
{
	EXPECT_EQ( text_of( year_10000 - 1 ), "9999-12-31T23:59:59.999999900Z" );
	// At and past the limit, the text becomes the upper and lower 32-bit halves in hexadecimal.
	EXPECT_EQ( text_of( year_10000 ), "(0x24c85a5e 0xd1c04000)" );
	EXPECT_EQ( text_of( UINT64_MAX ), "(0xffffffff 0xffffffff)" );

	tempo_filetime_t filetime {};
	tempo_date_time_values_t values {};
	error_handle error;

	// The conversion to date-time values refuses the count, and the zeroed values are left as they
	// were.
	ASSERT_EQ( tempo_filetime_copy_from_64bit( &filetime, year_10000, error.get() ), 1 );
	EXPECT_EQ( tempo_internal_filetime_copy_to_date_time_values( &filetime, &values, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_internal_filetime_copy_to_date_time_values: invalid FILETIME - year value out of bounds." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS ) );
	EXPECT_EQ( values.year, 0 );

	size_t size = 0;
	// The size follows the hexadecimal fallback: "(0x24c85a5e 0xd1c04000)" is 23 characters plus
	// the NUL, which makes 24.
	EXPECT_EQ( tempo_filetime_get_string_size( &filetime, &size, iso8601_nanoseconds, error.get() ), 1 );
	EXPECT_EQ( size, 24 );
}

TEST( Filetime, ByteStream )
{
	// Nine bytes are given but only eight are read. In little-endian order, byte 7 is the top of
	// upper and byte 0 is the bottom of lower.
	const uint8_t bytes[ 9 ] = { 0x07, 0x0a, 0x68, 0xfa, 0x68, 0xe3, 0xd6, 0x01, 0xee };
	tempo_filetime_t filetime {};
	error_handle error;

	ASSERT_EQ( tempo_filetime_copy_from_byte_stream( &filetime, bytes, 9, 'l', error.get() ), 1 );
	EXPECT_EQ( filetime.upper, 0x01d6e368U );
	EXPECT_EQ( filetime.lower, 0xfa680a07U );
	ASSERT_EQ( tempo_filetime_copy_from_byte_stream( &filetime, bytes, 8, 'b', error.get() ), 1 );
	EXPECT_EQ( filetime.upper, 0x070a68faU );
	EXPECT_EQ( filetime.lower, 0x68e3d601U );

	// Each failure has one bad argument. The loop checks that the big-endian value loaded before
	// it survives every refused call.
	struct
	{
		const uint8_t *bytes;
		size_t size;
		int byte_order;
		const char *message;
	} failures[] = {
		{ nullptr, 8, 'l', "invalid byte stream." },
		{ bytes, 7, 'l', "byte stream too small." },
		{ bytes, SIZE_MAX, 'l', "byte stream size exceeds maximum." },
		{ bytes, 8, 'n', "unsupported byte order." },
	};
	for( const auto &failure : failures )
	{
		error.clear();
		EXPECT_EQ( tempo_filetime_copy_from_byte_stream( &filetime, failure.bytes, failure.size, failure.byte_order, error.get() ), -1 );
		EXPECT_EQ( error.text(), std::string( "tempo_filetime_copy_from_byte_stream: " ) + failure.message );
		EXPECT_EQ( filetime.upper, 0x070a68faU );
	}
	error.clear();
	EXPECT_EQ( tempo_filetime_copy_from_byte_stream( nullptr, bytes, 8, 'l', error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_filetime_copy_from_byte_stream: invalid FILETIME." );
}

// Addition works modulo 2 to the 64th, with a carry from the lower half into the upper half.
TEST( Filetime, AdditionCarriesAndWraps )
{
	struct
	{
		uint64_t count;
		uint64_t additional;
		uint64_t sum;
	} cases[] = {
		{ 0xffffffffULL, 1, 0x100000000ULL },
		{ UINT64_MAX, 2, 1 },
		{ 0x01d6e368fa680a07ULL, 0x0000000105f5e100ULL, 0x01d6e36a005deb07ULL },
	};
	// In the third case the lower halves give 0xfa680a07 + 0x05f5e100 = 0x1005deb07. That keeps
	// 0x005deb07 and carries 1, so upper becomes 0x01d6e368 + 0x1 + 1 = 0x01d6e36a. In the second
	// case, UINT64_MAX + 2 wraps to 1.
	for( const auto &test_case : cases )
	{
		tempo_filetime_t filetime {};
		tempo_filetime_t additional {};
		uint64_t sum = 0;
		error_handle error;

		ASSERT_EQ( tempo_filetime_copy_from_64bit( &filetime, test_case.count, error.get() ), 1 );
		ASSERT_EQ( tempo_filetime_copy_from_64bit( &additional, test_case.additional, error.get() ), 1 );
		ASSERT_EQ( tempo_filetime_add( &filetime, &additional, error.get() ), 1 );
		ASSERT_EQ( tempo_filetime_copy_to_64bit( &filetime, &sum, error.get() ), 1 );
		EXPECT_EQ( sum, test_case.sum );
	}
	tempo_filetime_t filetime {};
	error_handle error;
	EXPECT_EQ( tempo_filetime_add( &filetime, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_filetime_add: invalid additional FILETIME." );
}

// The integer slots accept a value size of 64 and forward to the 64-bit copies. The errors from
// those copies come first in the chained message.
TEST( Filetime, IntegerSlotsTakeOnly64Bits )
{
	tempo_filetime_t filetime {};
	uint64_t value = 0;
	size_t value_size = 0;
	error_handle error;

	ASSERT_EQ( morsel_filetime_copy_from_integer( &filetime, 0x01d6e368fa680a07ULL, 64, error.get() ), 1 );
	ASSERT_EQ( morsel_filetime_copy_to_integer( &filetime, &value, &value_size, error.get() ), 1 );
	EXPECT_EQ( value, 0x01d6e368fa680a07ULL );
	EXPECT_EQ( value_size, 64 );

	EXPECT_EQ( morsel_filetime_copy_from_integer( &filetime, 1, 32, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_filetime_copy_from_integer: unsupported integer value size." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE ) );
	error.clear();
	EXPECT_EQ( morsel_filetime_copy_from_integer( nullptr, 1, 64, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_filetime_copy_from_64bit: invalid FILETIME.\n"
	                         "morsel_filetime_copy_from_integer: unable to copy filetime from 64-bit value." );
	error.clear();
	EXPECT_EQ( morsel_filetime_copy_to_integer( &filetime, &value, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_filetime_copy_to_integer: invalid integer value size." );
	error.clear();
	EXPECT_EQ( morsel_filetime_copy_to_integer( &filetime, nullptr, &value_size, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_filetime_copy_to_64bit: invalid 64-bit value.\n"
	                         "morsel_filetime_copy_to_integer: unable to copy filetime to 64-bit value." );
}

TEST( Filetime, CreateAndFree )
{
	tempo_filetime_t *filetime = nullptr;
	error_handle error;

	ASSERT_EQ( tempo_filetime_initialize( &filetime, error.get() ), 1 );
	// Count 0 is the epoch, 1601-01-01, with every fraction digit zero.
	EXPECT_EQ( text_of( 0 ), "1601-01-01T00:00:00.000000000Z" );
	EXPECT_EQ( filetime->lower, 0U );
	// A second initialize into the pointer that is already set is refused.
	EXPECT_EQ( tempo_filetime_initialize( &filetime, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_filetime_initialize: invalid FILETIME value already set." );
	EXPECT_EQ( tempo_filetime_free( &filetime, error.get() ), 1 );
	EXPECT_EQ( filetime, nullptr );
}

} // namespace
