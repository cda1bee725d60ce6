/*
 * Floating time: the day walk and the time of day against Python's datetime
 * (whole seconds a quarter second into the second, so that rounding in the
 * last bits of the double cannot move them), the truncating cascade of the
 * fractions, and the values that print in hexadecimal: NaN, negative
 * values, the infinities, 3650000 days either way and years past 9999.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "values/tempo_floatingtime.h"
#include "values/tests/value_test_support.h"

using value_test::error_handle;

namespace {

// Reinterprets the double's bits as the stored timestamp and converts it into a zeroed 64-byte
// buffer. A result other than 1 fails the test without stopping it. The text is then read up to
// its first NUL, so a failed conversion returns an empty string.
std::string text_of( double days, uint32_t flags )
{
	// bit_cast keeps every bit, so NaN, infinities and the sign of -0.0 reach the conversion
	// exactly as given.
	const tempo_floatingtime_t floatingtime { std::bit_cast<uint64_t>( days ) };
	error_handle error;
	uint8_t string[ 64 ] = {};

	EXPECT_EQ( tempo_floatingtime_copy_to_utf8_string( &floatingtime, string, sizeof( string ), flags, error.get() ), 1 ) << error.text();
	return reinterpret_cast<const char *>( string );
}

TEST( Floatingtime, DatesAndTimesAgreeWithPythonDatetime )
{
	// A fixed seed makes the 3000 random samples the same on each run, so a failing pair can be
	// reproduced.
	std::mt19937 generator( 21 );
	// Hand-picked days from 1899-12-30: 2 is 1900-01-01 and 61 is 1900-03-01, because 1900 has no
	// February 29. 367 is 1901-01-01 and 36526 is 2000-01-01. 2958465 plus 86399 seconds is the
	// last second of 9999-12-31. 44201 plus 49507 seconds is 2021-01-05T13:45:07.
	std::vector<std::pair<uint32_t, uint32_t>> samples = {
		{ 0, 0 }, { 1, 43200 }, { 2, 0 }, { 33, 0 }, { 61, 0 }, { 367, 0 }, { 36526, 0 }, { 2958465, 86399 }, { 44201, 49507 },
	};
	for( int sample = 0; sample < 3000; sample++ )
	{
		// The moduli keep days in 0..2958465 and seconds in 0..86399, the range Python's datetime
		// can print.
		samples.emplace_back( generator() % 2958466, generator() % 86400 );
	}
	std::vector<std::string> lines;
	for( const auto &[ days, seconds ] : samples )
	{
		// Each line "days seconds" goes to the script's stdin, and its output lines are matched
		// back to the samples by position.
		lines.push_back( std::to_string( days ) + " " + std::to_string( seconds ) );
	}
	const std::vector<std::string> expected = value_test::python_lines(
	 "import datetime, sys\n"
	 "epoch = datetime.datetime(1899, 12, 30)\n"
	 "for line in sys.stdin:\n"
	 "    days, seconds = map(int, line.split())\n"
	 "    d = epoch + datetime.timedelta(days=days, seconds=seconds)\n"
	 "    print('%04d-%02d-%02dT%02d:%02d:%02dZ' % (d.year, d.month, d.day, d.hour, d.minute, d.second))\n",
	 lines );
	// Checking the count first keeps the loop below from indexing past the Python output.
	ASSERT_EQ( expected.size(), samples.size() );

	for( size_t entry = 0; entry < samples.size(); entry++ )
	{
		// With the quarter second added, 1 day and 43200 seconds becomes 1 + 43200.25 / 86400,
		// about 1.5000029. That truncates to 12:00:00 even if the last bits of the double are off.
		const double days = samples[ entry ].first + ( samples[ entry ].second + 0.25 ) / 86400.0;

		// ASSERT stops at the first mismatch and prints the integer pair that produced it.
		ASSERT_EQ( text_of( days, 0x80000302 ), expected[ entry ] ) << samples[ entry ].first << " " << samples[ entry ].second;
	}
}

TEST( Floatingtime, FractionsAreTruncatedNotRounded )
{
	/* 2021-01-05 13:45:07 as the nearest double. */
	EXPECT_EQ( text_of( std::bit_cast<double>( 0x40e5953255ff3dd2ULL ), 0x80040302 ), "2021-01-05T13:45:07.000000169Z" );
	// 0.999 of a day is 86313.6 seconds, which is 23:58:33.6. Day 32 falls on 1900-01-31.
	EXPECT_EQ( text_of( 32.999, 0x80010302 ), "1900-01-31T23:58:33.600Z" );
	// Exactly half a day on the same date as the sample 44201 49507 gives noon.
	EXPECT_EQ( text_of( 44201.5, 0x80000302 ), "2021-01-05T12:00:00Z" );
	EXPECT_EQ( text_of( 1.5, 0x80000302 ), "1899-12-31T12:00:00Z" );
	// Day zero is the epoch itself, at midnight.
	EXPECT_EQ( text_of( 0.0, 0x80000302 ), "1899-12-30T00:00:00Z" );
	/* -0.0 counts as 0.0. */
	EXPECT_EQ( text_of( -0.0, 0x80000302 ), "1899-12-30T00:00:00Z" );
}

TEST( Floatingtime, ValuesOutsideTheWalkPrintInHexadecimal )
{
	// Each value is paired with the message that the internal conversion is expected to report.
	struct
	{
		double days;
		const char *message; /* of the conversion */
	} cases[] = {
		{ 2958466.0, "invalid floatingtime - year value out of bounds." },
		{ 3649999.0, "invalid floatingtime - year value out of bounds." },
		{ 3650000.0, "invalid floatingtime - value out of bounds." },
		{ -3650000.0, "invalid floatingtime - value out of bounds." },
		{ -1.0, "invalid floatingtime - value out of bounds." },
		{ -1e-300, "invalid floatingtime - value out of bounds." },
		{ std::numeric_limits<double>::infinity(), "invalid floatingtime - value out of bounds." },
		{ -std::numeric_limits<double>::infinity(), "invalid floatingtime - value out of bounds." },
		{ std::numeric_limits<double>::quiet_NaN(), "invalid floatingtime - value out of bounds." },
		{ -std::numeric_limits<double>::quiet_NaN(), "invalid floatingtime - value out of bounds." },
	};
	// Days from 2958466 up to 3649999 are rejected as a year out of bounds. Magnitudes of 3650000
	// or more, any negative value down to -1e-300, both infinities and NaN of either sign are
	// rejected as a value out of bounds.
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.days );
		const tempo_floatingtime_t floatingtime { std::bit_cast<uint64_t>( test_case.days ) };
		tempo_date_time_values_t values {};
		error_handle error;
		char hexadecimal[ 32 ];

		// The internal conversion must fail with -1 and a runtime value-out-of-bounds error,
		// leaving the values unused.
		EXPECT_EQ( tempo_internal_floatingtime_copy_to_date_time_values( &floatingtime, &values, error.get() ), -1 );
		EXPECT_EQ( error.text(), std::string( "tempo_internal_floatingtime_copy_to_date_time_values: " ) + test_case.message );
		EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS ) );

		// The expected text is the raw timestamp as 16 lower-case hex digits inside "(0x" and ")":
		// 20 characters.
		snprintf( hexadecimal, sizeof( hexadecimal ), "(0x%016llx)", static_cast<unsigned long long>( floatingtime.timestamp ) );
		EXPECT_EQ( text_of( test_case.days, 0x80000302 ), hexadecimal );

		size_t size = 0;
		// 21 is those 20 characters plus the terminating NUL, whatever the rejected value.
		EXPECT_EQ( tempo_floatingtime_get_string_size( &floatingtime, &size, 0x80000302, error.get() ), 1 );
		EXPECT_EQ( size, 21 );
	}
	// The last day in range still prints as a date, so the bound in the table starts one day
	// later.
	EXPECT_EQ( text_of( 2958465.0, 0x80000302 ), "9999-12-31T00:00:00Z" );
}

TEST( Floatingtime, ByteStreamAnd64Bits )
{
	const uint8_t bytes[ 8 ] = { 0x00, 0x00, 0x00, 0x00, 0x30, 0x95, 0xe5, 0x40 };
	tempo_floatingtime_t floatingtime {};
	uint64_t value = 0;
	error_handle error;

	// With 'l' the last byte becomes the most significant, giving 0x40e5953000000000. With 'b' the
	// bytes keep their order, giving 0x000000003095e540.
	ASSERT_EQ( tempo_floatingtime_copy_from_byte_stream( &floatingtime, bytes, 8, 'l', error.get() ), 1 );
	ASSERT_EQ( tempo_floatingtime_copy_to_64bit( &floatingtime, &value, error.get() ), 1 );
	EXPECT_EQ( value, 0x40e5953000000000ULL );
	ASSERT_EQ( tempo_floatingtime_copy_from_byte_stream( &floatingtime, bytes, 8, 'b', error.get() ), 1 );
	EXPECT_EQ( floatingtime.timestamp, 0x000000003095e540ULL );

	// Seven bytes are refused, and the check on the next lines shows the timestamp keeps its
	// previous value.
	EXPECT_EQ( tempo_floatingtime_copy_from_byte_stream( &floatingtime, bytes, 7, 'l', error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_floatingtime_copy_from_byte_stream: byte stream too small." );
	EXPECT_EQ( floatingtime.timestamp, 0x000000003095e540ULL );
	// Clearing gives the next failing call an empty error, so text() holds only its message.
	error.clear();
	EXPECT_EQ( tempo_floatingtime_copy_to_64bit( &floatingtime, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_floatingtime_copy_to_64bit: invalid 64-bit value." );
	error.clear();
	EXPECT_EQ( tempo_floatingtime_copy_from_64bit( nullptr, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_floatingtime_copy_from_64bit: invalid floatingtime." );
}

} // namespace
