/*
 * SYSTEMTIME: the checked conversion against Python's datetime over fields
 * at and past their ends, the order of the conversion's messages, the day of
 * the month 0, and the byte stream.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "values/tempo_systemtime.h"
#include "values/tests/value_test_support.h"

using value_test::error_handle;

namespace {

// Converts one SYSTEMTIME through the public call and returns its text; 80 units hold the longest
// text these tests expect, the 57-character hex field list, plus its terminator.
std::string text_of( const tempo_systemtime_t &systemtime, uint32_t flags )
{
	error_handle error;
	uint32_t string[ 80 ] = {};

	EXPECT_EQ( tempo_systemtime_copy_to_utf32_string( &systemtime, string, 80, flags, error.get() ), 1 ) << error.text();
	return value_test::narrow( std::vector<uint32_t>( string, string + 80 ) );
}

TEST( Systemtime, ConversionAgreesWithPythonDatetime )
{
	// A fixed seed makes every run draw the same 3000 samples, so a failing sample can be
	// repeated.
	std::mt19937 generator( 25 );
	/* Each field within its range or just past it. */
	const auto near_end = [ & ]( uint32_t last ) { return static_cast<uint16_t>( generator() % 8 == 0 ? last + 1 : generator() % ( last + 1 ) ); };
	// Fixed cases come first: 29 February is valid in 2000 but not in 1900 or 2100, 31 April does
	// not exist, and 9999-12-31 23:59:59.999 is the latest value Python's datetime accepts.
	std::vector<tempo_systemtime_t> samples = {
		{ 2021, 1, 2, 5, 13, 45, 7, 123 }, { 2000, 2, 2, 29, 0, 0, 0, 0 }, { 1900, 2, 2, 29, 0, 0, 0, 0 },
		{ 2100, 2, 2, 29, 0, 0, 0, 0 }, { 2021, 4, 2, 31, 0, 0, 0, 0 }, { 9999, 12, 6, 31, 23, 59, 59, 999 },
	};
	for( int sample = 0; sample < 3000; sample++ )
	{
		tempo_systemtime_t systemtime {};
		// One draw in 16 takes a year from 10000 to 65535 (10000 plus at most 55535), past the
		// four digits of the text; otherwise 1 to 9999, so year 0 is never drawn here.
		systemtime.year = static_cast<uint16_t>( generator() % 16 == 0 ? 10000 + generator() % 55536 : 1 + generator() % 9999 );
		// Month 13 in one draw of 16, else 1 to 12; month 0 is tested only among the messages.
		systemtime.month = static_cast<uint16_t>( generator() % 16 == 0 ? 13 : 1 + generator() % 12 );
		// near_end gives last + 1 in about one draw of 8 and otherwise 0 to last, so day_of_week
		// is 7 about one time in 8.
		systemtime.day_of_week = near_end( 6 );
		// Three draws in four give 28 to 32, where month lengths differ; the rest give 1 to 32.
		// Day 0 is never drawn; its text is checked in DayZeroPrintsAsATimeAlone.
		systemtime.day_of_month = static_cast<uint16_t>( 1 + ( generator() % 4 == 0 ? generator() % 32 : 27 + generator() % 5 ) );
		systemtime.hours = near_end( 23 );
		systemtime.minutes = near_end( 59 );
		systemtime.seconds = near_end( 59 );
		systemtime.milli_seconds = near_end( 999 );
		samples.push_back( systemtime );
	}
	std::vector<std::string> lines;
	for( const tempo_systemtime_t &s : samples )
	{
		char line[ 96 ];
		// One line of eight decimal fields per sample, in the struct's order, which the script
		// unpacks by position.
		snprintf( line, sizeof( line ), "%u %u %u %u %u %u %u %u", s.year, s.month, s.day_of_week, s.day_of_month, s.hours, s.minutes, s.seconds, s.milli_seconds );
		lines.push_back( line );
	}
	// The script is the reference: fields Python's datetime accepts give the ISO text with
	// three-digit milliseconds and a Z, while any field it rejects, or a day of week above 6,
	// gives all eight fields as four-digit hex in parentheses. The day of week is only
	// range-checked, never matched against the date.
	const std::vector<std::string> expected = value_test::python_lines(
	 "import datetime, sys\n"
	 "for line in sys.stdin:\n"
	 "    fields = list(map(int, line.split()))\n"
	 "    year, month, day_of_week, day, hours, minutes, seconds, milli_seconds = fields\n"
	 "    try:\n"
	 "        if day_of_week > 6:\n"
	 "            raise ValueError\n"
	 "        datetime.datetime(year, month, day, hours, minutes, seconds, milli_seconds * 1000)\n"
	 "        print('%04d-%02d-%02dT%02d:%02d:%02d.%03dZ' % (year, month, day, hours, minutes, seconds, milli_seconds))\n"
	 "    except (ValueError, OverflowError):\n"
	 "        print('(' + ' '.join('0x%04x' % field for field in fields) + ')')\n",
	 lines );
	// One output line per input line keeps samples and expected texts aligned by index.
	ASSERT_EQ( expected.size(), samples.size() );

	for( size_t entry = 0; entry < samples.size(); entry++ )
	{
		// On a mismatch the input line of that sample is printed with it.
		ASSERT_EQ( text_of( samples[ entry ], 0x80010302 ), expected[ entry ] ) << lines[ entry ];
	}
}

TEST( Systemtime, ConversionMessagesInTheirOrder )
{
	const tempo_systemtime_t valid = { 2021, 1, 2, 5, 13, 45, 7, 123 };

	// Each case repairs the field that the case before it reported, so the messages show the order
	// the conversion checks fields in: milliseconds, seconds, minutes, hours, year, month, day of
	// week, and finally the day of the month against the length of that month.
	struct
	{
		const char *name;
		tempo_systemtime_t systemtime;
		const char *message;
	} cases[] = {
		/* Every field bad: the milliseconds are tested first. */
		{ "all", { 10000, 13, 7, 32, 24, 60, 60, 1000 }, "milli seconds" },
		{ "seconds", { 10000, 13, 7, 32, 24, 60, 60, 999 }, "seconds" },
		{ "minutes", { 10000, 13, 7, 32, 24, 60, 59, 999 }, "minutes" },
		{ "hours", { 10000, 13, 7, 32, 24, 59, 59, 999 }, "hours" },
		{ "year", { 10000, 13, 7, 32, 23, 59, 59, 999 }, "year" },
		{ "month", { 9999, 0, 7, 32, 23, 59, 59, 999 }, "month" },
		{ "day of week", { 9999, 12, 7, 32, 23, 59, 59, 999 }, "day of week" },
		{ "day of month", { 1900, 2, 6, 29, 23, 59, 59, 999 }, "day of month" },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		tempo_date_time_values_t values {};
		error_handle error;

		// A rejected value returns -1, and the "all" case shows the message names only the first
		// bad field in the checking order, however many others are bad.
		EXPECT_EQ( tempo_internal_systemtime_copy_to_date_time_values( &test_case.systemtime, &values, error.get() ), -1 );
		EXPECT_EQ( error.text(), std::string( "tempo_internal_systemtime_copy_to_date_time_values: invalid SYSTEMTIME - " )
		                       + test_case.message + " value out of bounds." );
		// Besides the text, the error carries the runtime domain and the out-of-bounds code.
		EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS ) );
	}
	tempo_date_time_values_t values {};
	error_handle error;
	// A valid value keeps its milliseconds and gets no microseconds, since SYSTEMTIME has no finer
	// field.
	ASSERT_EQ( tempo_internal_systemtime_copy_to_date_time_values( &valid, &values, error.get() ), 1 );
	EXPECT_EQ( values.milli_seconds, 123 );
	EXPECT_EQ( values.micro_seconds, 0 );
}

TEST( Systemtime, DayZeroPrintsAsATimeAlone )
{
	// Day of month 0 with a valid year, month and time.
	const tempo_systemtime_t day_zero = { 2021, 1, 2, 0, 13, 45, 7, 999 };

	// With these flags day 0 is not rejected but yields the time of day alone.
	EXPECT_EQ( text_of( day_zero, 0x00010201 ), "13:45:07.999" );
	// Under other flags the same day-0 value gives the hex field list, so the time-only form
	// depends on the flags.
	EXPECT_EQ( text_of( day_zero, 0x00000102 ), "(0x07e5 0x0001 0x0002 0x0000 0x000d 0x002d 0x0007 0x03e7)" );

	const tempo_systemtime_t zero {};
	// All-zero fields, month 0 included, also fall back to the field list.
	EXPECT_EQ( text_of( zero, 0x00000201 ), "(0x0000 0x0000 0x0000 0x0000 0x0000 0x0000 0x0000 0x0000)" );
}

TEST( Systemtime, ByteStream )
{
	// The stream carries one byte more than the sixteen the fields need; the conversion reads only
	// the first sixteen, so a longer stream is accepted.
	const uint8_t bytes[ 17 ] = { 0xe5, 0x07, 0x01, 0x00, 0x02, 0x00, 0x05, 0x00, 0x0d, 0x00, 0x2d, 0x00, 0x07, 0x00, 0x7b, 0x00, 0xff };
	tempo_systemtime_t systemtime {};
	error_handle error;
	size_t size = 0;

	// 'l' reads each 16-bit field little-endian.
	ASSERT_EQ( tempo_systemtime_copy_from_byte_stream( &systemtime, bytes, 17, 'l', error.get() ), 1 );
	EXPECT_EQ( text_of( systemtime, 0x80010302 ), "2021-01-05T13:45:07.123Z" );
	ASSERT_EQ( tempo_systemtime_get_string_size( &systemtime, &size, 0x80010302, error.get() ), 1 );
	// 25 is the 24 characters of the ISO text plus the terminator.
	EXPECT_EQ( size, 25 );

	// 'b' reads the same bytes big-endian, swapping each field's bytes: milliseconds 0x007b
	// becomes 0x7b00, far above 999, so the text falls back to the field list.
	ASSERT_EQ( tempo_systemtime_copy_from_byte_stream( &systemtime, bytes, 16, 'b', error.get() ), 1 );
	EXPECT_EQ( systemtime.milli_seconds, 0x7b00 );
	EXPECT_EQ( text_of( systemtime, 0x80010302 ), "(0xe507 0x0100 0x0200 0x0500 0x0d00 0x2d00 0x0700 0x7b00)" );
	ASSERT_EQ( tempo_systemtime_get_string_size( &systemtime, &size, 0x80010302, error.get() ), 1 );
	// 58 counts eight fields of six characters, seven spaces, two parentheses and the terminator:
	// 48 + 7 + 2 + 1.
	EXPECT_EQ( size, 58 );

	// 15 bytes cannot hold the eight fields.
	EXPECT_EQ( tempo_systemtime_copy_from_byte_stream( &systemtime, bytes, 15, 'l', error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_systemtime_copy_from_byte_stream: byte stream too small." );
	// The failed read leaves the struct as the big-endian read set it.
	EXPECT_EQ( systemtime.year, 0xe507 );
}

} // namespace
