/*
 * NSF timedate: Julian day numbers against Python's proleptic Gregorian
 * ordinals (day 1721426 is ordinal 1), the time of day in hundredths, year
 * 0, the ends of the range, the ignored top byte and the byte stream.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "values/tempo_nsf_timedate.h"
#include "values/tests/value_test_support.h"

using value_test::error_handle;

namespace {

// The flags word under which the conversions are compared with the Python text
// "YYYY-MM-DDThh:mm:ss.mmmZ".
constexpr uint32_t iso8601_milliseconds = 0x80010302;

/* Julian day numbers of 0001-01-01 and 9999-12-31. */
constexpr uint32_t first_day_of_year_1 = 1721426;
// 1721425 + 3652059, where 3652059 is the Python ordinal of 9999-12-31.
constexpr uint32_t last_day_of_year_9999 = 5373484;

std::string text_of( uint32_t upper, uint32_t lower, uint32_t flags = iso8601_milliseconds )
{
	// The initializer order is lower then upper; text_of takes them the other way round.
	const tempo_nsf_timedate_t nsf_timedate { lower, upper };
	error_handle error;
	// The buffer is zeroed and has room for the longest form, so the returned text is always
	// terminated.
	uint8_t string[ 64 ] = {};

	EXPECT_EQ( tempo_nsf_timedate_copy_to_utf8_string( &nsf_timedate, string, sizeof( string ), flags, error.get() ), 1 ) << error.text();
	return reinterpret_cast<const char *>( string );
}

TEST( NsfTimedate, DatesAgreeWithPythonOrdinals )
{
	std::mt19937 generator( 22 );
	std::vector<std::pair<uint32_t, uint32_t>> samples = {
		{ first_day_of_year_1, 0 }, { 2451545, 0 }, { 2459220, 4950712 }, { last_day_of_year_9999, 8639999 },
		{ 2415079, 0 }, { 2415080, 0 }, { 2451604, 0 }, { 2451605, 0 }, { 2488128, 0 }, { 2488129, 0 },
	};
	for( int sample = 0; sample < 3000; sample++ )
	{
		// An inclusive random day between the two ends, and a time below 8640000, which is 86400
		// seconds in hundredths.
		samples.emplace_back( first_day_of_year_1 + generator() % ( last_day_of_year_9999 - first_day_of_year_1 + 1 ), generator() % 8640000 );
	}
	std::vector<std::string> lines;
	for( const auto &[ day, time ] : samples )
	{
		lines.push_back( std::to_string( day ) + " " + std::to_string( time ) );
	}
	const std::vector<std::string> expected = value_test::python_lines(
	 "import datetime, sys\n"
	 "for line in sys.stdin:\n"
	 "    day, time = map(int, line.split())\n"
	 "    d = datetime.date.fromordinal(day - 1721425)\n"
	 "    seconds = time // 100\n"
	 "    print('%04d-%02d-%02dT%02d:%02d:%02d.%03dZ' % (d.year, d.month, d.day, seconds // 3600, seconds // 60 % 60,\n"
	 "          seconds % 60, time % 100 * 10))\n",
	 lines );
	ASSERT_EQ( expected.size(), samples.size() );

	for( size_t entry = 0; entry < samples.size(); entry++ )
	{
		ASSERT_EQ( text_of( samples[ entry ].first, samples[ entry ].second ), expected[ entry ] ) << samples[ entry ].first;
	}
}

TEST( NsfTimedate, RangeOfTheConversion )
{
	struct
	{
		uint32_t upper;
		uint32_t lower;
		const char *text;
		const char *message; /* of the conversion, "" when it converts */
	} cases[] = {
		{ first_day_of_year_1 - 1, 0, "0000-12-31T00:00:00.000Z", "" },
		{ last_day_of_year_9999 + 1, 0, "(0x0051fe2d 0x00000000)", "invalid NSF timedate - year value out of bounds." },
		{ 0, 0, "(0x00000000 0x00000000)", "invalid NSF timedate - year value out of bounds." },
		{ 0x00ffffff, 0, "(0x00ffffff 0x00000000)", "invalid NSF timedate - year value out of bounds." },
		/* The top byte shows in the hexadecimal form only. */
		{ 0x12258654, 0, "2021-01-05T00:00:00.000Z", "" },
		{ 0xff000000, 0, "(0xff000000 0x00000000)", "invalid NSF timedate - year value out of bounds." },
		{ 2459220, 8639999, "2021-01-05T23:59:59.990Z", "" },
		{ 2459220, 8640000, "(0x00258654 0x0083d600)", "unsupported number of hours: 24." },
		{ 2459220, 0xffffffff, "(0x00258654 0xffffffff)", "unsupported number of hours: 11930." },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.text );
		const tempo_nsf_timedate_t nsf_timedate { test_case.lower, test_case.upper };
		tempo_date_time_values_t values {};
		error_handle error;

		EXPECT_EQ( text_of( test_case.upper, test_case.lower ), test_case.text );
		// The conversion must return 1 exactly when the case has no message.
		EXPECT_EQ( tempo_internal_nsf_timedate_copy_to_date_time_values( &nsf_timedate, &values, error.get() ),
		           test_case.message[ 0 ] == 0 ? 1 : -1 );
		if( test_case.message[ 0 ] != 0 )
		{
			EXPECT_EQ( error.text(), std::string( "tempo_internal_nsf_timedate_copy_to_date_time_values: " ) + test_case.message );
		}
	}
}

TEST( NsfTimedate, ByteStreamAnd64Bits )
{
	const uint8_t bytes[ 8 ] = { 0xb8, 0x8a, 0x4b, 0x00, 0x54, 0x86, 0x25, 0x00 };
	tempo_nsf_timedate_t nsf_timedate {};
	uint64_t value = 0;
	error_handle error;

	// Little-endian, the first four bytes give lower 4950712 and the last four give upper 2459220.
	ASSERT_EQ( tempo_nsf_timedate_copy_from_byte_stream( &nsf_timedate, bytes, 8, 'l', error.get() ), 1 );
	EXPECT_EQ( nsf_timedate.upper, 2459220U );
	EXPECT_EQ( nsf_timedate.lower, 4950712U );
	ASSERT_EQ( tempo_nsf_timedate_copy_to_64bit( &nsf_timedate, &value, error.get() ), 1 );
	// Upper fills the high 32 bits and lower the low 32.
	EXPECT_EQ( value, 0x00258654004b8ab8ULL );

	// In big-endian order upper comes from the first four bytes, each word read high byte first.
	ASSERT_EQ( tempo_nsf_timedate_copy_from_byte_stream( &nsf_timedate, bytes, 8, 'b', error.get() ), 1 );
	EXPECT_EQ( nsf_timedate.upper, 0xb88a4b00U );
	EXPECT_EQ( nsf_timedate.lower, 0x54862500U );

	ASSERT_EQ( tempo_nsf_timedate_copy_from_64bit( &nsf_timedate, 0x00258654004b8ab8ULL, error.get() ), 1 );
	EXPECT_EQ( nsf_timedate.upper, 2459220U );

	EXPECT_EQ( tempo_nsf_timedate_copy_from_byte_stream( &nsf_timedate, bytes, 8, 'x', error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_nsf_timedate_copy_from_byte_stream: unsupported byte order." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE ) );
	// The refusal leaves the instance as the 64-bit copy set it.
	EXPECT_EQ( nsf_timedate.upper, 2459220U );
}

} // namespace
