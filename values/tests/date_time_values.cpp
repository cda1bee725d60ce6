/*
 * The date-time formatter: the text and size of every part under the format
 * flags in all three widths, the flag checks, the validity rules (the leap
 * rule against Python's calendar), the room checks piece by piece, and the
 * argument checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "values/tempo_date_time_values.h"
#include "values/tests/value_test_support.h"

using value_test::error_handle;
using value_test::narrow;

namespace {

/* 2021-01-05 13:45:07.123456700 */
constexpr tempo_date_time_values_t example = { 2021, 1, 5, 13, 45, 7, 123, 456, 700 };

struct formatted
{
	int result;
	std::string text;
	size_t index;
	std::string error;
};

template <typename Unit>
formatted format( const tempo_date_time_values_t &values, uint32_t flags, size_t string_size = 64, size_t start = 0 )
{
	std::vector<Unit> string( string_size + 1, 0x7f );
	error_handle error;
	formatted out {};

	out.index = start;

	if constexpr( sizeof( Unit ) == 1 )
	{
		out.result = tempo_date_time_values_copy_to_utf8_string_with_index( &values, string.data(), string_size, &out.index, flags, error.get() );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		out.result = tempo_date_time_values_copy_to_utf16_string_with_index( &values, string.data(), string_size, &out.index, flags, error.get() );
	}
	else
	{
		out.result = tempo_date_time_values_copy_to_utf32_string_with_index( &values, string.data(), string_size, &out.index, flags, error.get() );
	}
	string.resize( string_size );
	out.text = narrow( std::vector<Unit>( string.begin() + static_cast<ptrdiff_t>( std::min( start, string_size ) ), string.end() ) );
	out.error = error.text();
	return out;
}

int size_of( const tempo_date_time_values_t &values, uint32_t flags, size_t &size, std::string *message = nullptr )
{
	error_handle error;
	const int result = tempo_date_time_values_get_string_size( &values, &size, flags, error.get() );

	if( message != nullptr )
	{
		*message = error.text();
	}
	return result;
}

// Each flags value is paired with the exact text it must produce. The size is checked against that
// text first, and then all three widths write it from index 3.
TEST( DateTimeFormatter, TextAndSizeOfEveryPart )
{
	struct
	{
		uint32_t flags;
		const char *text;
	} cases[] = {
		{ 0x80040302, "2021-01-05T13:45:07.123456700Z" },
		{ 0x80010302, "2021-01-05T13:45:07.123Z" },
		{ 0x80020302, "2021-01-05T13:45:07.123456Z" },
		{ 0x00000301, "Jan 05, 2021 13:45:07" },
		{ 0x80070301, "Jan 05, 2021 13:45:07.123456700 UTC" },
		{ 0x00000102, "2021-01-05" },
		{ 0x00000101, "Jan 05, 2021" },
		{ 0x00000201, "13:45:07" },
		{ 0x00010202, "13:45:07.123" },
		{ 0x80000001, " UTC" },
		{ 0x80000002, "Z" },
		{ 0x00001001, "" },
		/* 0x400 is known and changes nothing; the fractions need the time. */
		{ 0x00040502, "2021-01-05" },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( testing::Message() << std::hex << test_case.flags );
		// The size counts the terminating NUL: "2021-01-05" has 10 characters, so it needs 11
		// units.
		const size_t expected_size = std::string( test_case.text ).size() + 1;
		size_t size = 0;

		ASSERT_EQ( size_of( example, test_case.flags, size ), 1 );
		EXPECT_EQ( size, expected_size );

		// Writing from index 3 leaves the first three units as 0x7f, and the text compared starts
		// at 3. The index must move by the full size, for example 3 + 11 = 14 for the date alone,
		// so the NUL counts in the advance.
		for( const formatted &out : { format<uint8_t>( example, test_case.flags, 64, 3 ),
		                              format<uint16_t>( example, test_case.flags, 64, 3 ),
		                              format<uint32_t>( example, test_case.flags, 64, 3 ) } )
		{
			EXPECT_EQ( out.result, 1 ) << out.error;
			EXPECT_EQ( out.text, test_case.text );
			EXPECT_EQ( out.index, 3 + expected_size );
		}
	}
}

TEST( DateTimeFormatter, LeadingZerosOfEveryGroup )
{
	// Every field is smaller than its width, so each group must be padded with zeros: year 0 to
	// four digits, and milliseconds 7, microseconds 50 and nanoseconds 9 to three digits each.
	const tempo_date_time_values_t values = { 0, 2, 5, 1, 2, 3, 7, 50, 9 };

	EXPECT_EQ( format<uint8_t>( values, 0x80040302 ).text, "0000-02-05T01:02:03.007050009Z" );
	EXPECT_EQ( format<uint8_t>( values, 0x00000301 ).text, "Feb 05, 0000 01:02:03" );
}

TEST( DateTimeFormatter, FlagChecksComeBeforeValidity )
{
	struct
	{
		uint32_t flags;
		const char *message;
	} cases[] = {
		{ 0x00000000, "unsupported string format flags: 0x00000000." },
		{ 0x00100000, "unsupported string format flags: 0x00100000." },
		{ 0x00000300, "unsupported string format type: 0x00000000." },
		{ 0x80000003, "unsupported string format type: 0x00000003." },
	};
	/* A record that is not valid under any date flags: the flag errors win. */
	tempo_date_time_values_t invalid = example;
	// Month 0 makes the record invalid under any flags that include the date. If validity were
	// checked first, the result would be 0 rather than the -1 flag errors below.
	invalid.month = 0;

	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.message );
		// Presetting size to 99, with the index starting at 0, shows that a rejected call stores
		// neither of them.
		size_t size = 99;
		std::string message;

		EXPECT_EQ( size_of( invalid, test_case.flags, size, &message ), -1 );
		EXPECT_EQ( message, std::string( "tempo_date_time_values_get_string_size: " ) + test_case.message );
		EXPECT_EQ( size, 99 );

		const formatted out = format<uint16_t>( invalid, test_case.flags );
		EXPECT_EQ( out.result, -1 );
		EXPECT_EQ( out.error, std::string( "tempo_date_time_values_copy_to_utf16_string_with_index: " ) + test_case.message );
		EXPECT_EQ( out.index, 0 );
	}
}

// A result of 0 means the values were judged invalid for the flags: no error is set and nothing is
// written. A result of 1 means they were written. Each field is checked only when the flags ask
// for it, so 29 February 2100 fails under the date flags but passes when only the time is wanted.
// In the same way, millisecond 1000 passes when no fraction is asked for.
TEST( DateTimeFormatter, OnlyTheFieldsAskedForAreValidated )
{
	struct
	{
		const char *name;
		tempo_date_time_values_t values;
		uint32_t flags;
		int result;
	} cases[] = {
		{ "leap day 2000", { 2000, 2, 29, 0, 0, 0, 0, 0, 0 }, 0x102, 1 },
		{ "leap day 1900", { 1900, 2, 29, 0, 0, 0, 0, 0, 0 }, 0x102, 0 },
		{ "leap day 2100", { 2100, 2, 29, 0, 0, 0, 0, 0, 0 }, 0x102, 0 },
		{ "leap day 2100, time only", { 2100, 2, 29, 0, 0, 0, 0, 0, 0 }, 0x202, 1 },
		{ "day 31 in April", { 2021, 4, 31, 0, 0, 0, 0, 0, 0 }, 0x102, 0 },
		{ "day 0", { 2021, 4, 0, 0, 0, 0, 0, 0, 0 }, 0x102, 0 },
		{ "month 13", { 2021, 13, 1, 0, 0, 0, 0, 0, 0 }, 0x102, 0 },
		{ "month 13, time only", { 2021, 13, 1, 0, 0, 0, 0, 0, 0 }, 0x201, 1 },
		{ "month 0", { 2021, 0, 1, 0, 0, 0, 0, 0, 0 }, 0x101, 0 },
		{ "year 10000", { 10000, 1, 1, 0, 0, 0, 0, 0, 0 }, 0x102, 0 },
		{ "year 9999", { 9999, 12, 31, 0, 0, 0, 0, 0, 0 }, 0x102, 1 },
		{ "second 60", { 2021, 1, 1, 0, 0, 60, 0, 0, 0 }, 0x202, 0 },
		{ "second 60, date only", { 2021, 1, 1, 0, 0, 60, 0, 0, 0 }, 0x102, 1 },
		{ "minute 60", { 2021, 1, 1, 0, 60, 0, 0, 0, 0 }, 0x202, 0 },
		{ "hour 24", { 2021, 1, 1, 24, 0, 0, 0, 0, 0 }, 0x202, 0 },
		{ "1000 ms without a fraction", { 2021, 1, 1, 0, 0, 0, 1000, 0, 0 }, 0x80000302, 1 },
		{ "1000 ms with milliseconds", { 2021, 1, 1, 0, 0, 0, 1000, 0, 0 }, 0x80010302, 0 },
		{ "1000 ms with nanoseconds", { 2021, 1, 1, 0, 0, 0, 1000, 0, 0 }, 0x80040302, 0 },
		{ "1000 ms, fraction without time", { 2021, 1, 1, 0, 0, 0, 1000, 0, 0 }, 0x80010102, 1 },
		{ "1000 us with milliseconds", { 2021, 1, 1, 0, 0, 0, 0, 1000, 0 }, 0x80010302, 1 },
		{ "1000 us with microseconds", { 2021, 1, 1, 0, 0, 0, 0, 1000, 0 }, 0x80020302, 0 },
		{ "1000 ns with microseconds", { 2021, 1, 1, 0, 0, 0, 0, 0, 1000 }, 0x80020302, 1 },
		{ "1000 ns with nanoseconds", { 2021, 1, 1, 0, 0, 0, 0, 0, 1000 }, 0x80040302, 0 },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		size_t size = 99;

		// The size query and the writer must return the same result for every case, so validity is
		// decided the same way for sizing and for writing.
		EXPECT_EQ( size_of( test_case.values, test_case.flags, size ), test_case.result );

		const formatted out = format<uint8_t>( test_case.values, test_case.flags );
		EXPECT_EQ( out.result, test_case.result );
		EXPECT_EQ( out.error, "" );

		// Only the failing cases are checked for untouched output. On success, the text and size
		// were already covered by the first test.
		if( test_case.result == 0 )
		{
			/* Nothing stored, nothing written. */
			EXPECT_EQ( size, 99 );
			EXPECT_EQ( out.index, 0 );
			// The whole 64-unit buffer still holds the 0x7f fill, so not even a NUL was written.
			EXPECT_EQ( out.text, std::string( 64, '\x7f' ) );
		}
	}
}

TEST( DateTimeFormatter, DaysOfTheMonthAgreeWithPythonCalendar )
{
	// The fixed seed keeps the random years the same on every run, so a failure can be repeated.
	std::mt19937 generator( 15 );
	// These years cover division by 4, 100 and 400 in every combination, plus both ends of the
	// four-digit range.
	std::vector<uint16_t> years = { 0, 4, 100, 200, 400, 1600, 1700, 1900, 2000, 2004, 2100, 2400, 9996, 9999 };
	for( int extra = 0; extra < 40; extra++ )
	{
		// Taking the remainder keeps each extra year in 0 to 9999, below the year 10000 that the
		// validity test refuses.
		years.push_back( static_cast<uint16_t>( generator() % 10000 ) );
	}
	std::vector<std::string> lines;
	for( uint16_t year : years )
	{
		lines.push_back( std::to_string( year ) );
	}
	// Python prints one line per input year with the twelve month lengths separated by spaces.
	// February gains a day when calendar.isleap says so.
	const std::vector<std::string> answers = value_test::python_lines(
	 "import calendar, sys\n"
	 "for line in sys.stdin:\n"
	 "    y = int(line)\n"
	 "    print(' '.join(str(calendar.mdays[m] + (1 if m == 2 and calendar.isleap(y) else 0)) for m in range(1, 13)))\n",
	 lines );
	ASSERT_EQ( answers.size(), years.size() );

	for( size_t entry = 0; entry < years.size(); entry++ )
	{
		std::istringstream days_of_months( answers[ entry ] );

		for( uint8_t month = 1; month <= 12; month++ )
		{
			SCOPED_TRACE( testing::Message() << years[ entry ] << "-" << int( month ) );
			int days = 0;
			days_of_months >> days;
			// The last day of each month must be valid and the day after it invalid. A day of at
			// most 31, plus one, still fits in the uint8_t field.
			tempo_date_time_values_t last = { years[ entry ], month, static_cast<uint8_t>( days ), 0, 0, 0, 0, 0, 0 };
			tempo_date_time_values_t beyond = last;
			beyond.day++;
			size_t size = 0;

			// Only the date flags are used, so the zero time fields cannot affect the result.
			EXPECT_EQ( size_of( last, 0x102, size ), 1 );
			EXPECT_EQ( size_of( beyond, 0x102, size ), 0 );
		}
	}
}

// The writer checks for room before each piece, so earlier pieces may already be written when a
// later one does not fit. The index moves only when the whole text, NUL included, has been
// written.
TEST( DateTimeFormatter, RoomIsCheckedPieceByPiece )
{
	/* The exact size fits and leaves the index at the size. */
	formatted out = format<uint8_t>( example, 0x80040302, 31 );
	// The text is 30 characters plus the NUL, so a size of 31 fits exactly.
	EXPECT_EQ( out.result, 1 );
	EXPECT_EQ( out.index, 31 );

	/* One unit less: every piece but the NUL is written, the index stays. */
	out = format<uint8_t>( example, 0x80040302, 30 );
	EXPECT_EQ( out.result, -1 );
	EXPECT_EQ( out.error, "tempo_date_time_values_copy_to_utf8_string_with_index: UTF-8 string is too small." );
	EXPECT_EQ( out.text, "2021-01-05T13:45:07.123456700Z" );
	EXPECT_EQ( out.index, 0 );

	/* Room for the date but not the separator. */
	out = format<uint32_t>( example, 0x00000302, 14, 4 );
	// With index 4 and size 14 there are 10 units of room. That is exactly the 10 characters of
	// the date, so the date is written and the separator after it fails.
	EXPECT_EQ( out.result, -1 );
	EXPECT_EQ( out.error, "tempo_date_time_values_copy_to_utf32_string_with_index: UTF-32 string is too small." );
	EXPECT_EQ( out.text, "2021-01-05" );
	EXPECT_EQ( out.index, 4 );

	/* An index at the size fails at the first piece, or at the NUL. */
	out = format<uint16_t>( example, 0x00000102, 8, 8 );
	EXPECT_EQ( out.result, -1 );
	EXPECT_EQ( out.error, "tempo_date_time_values_copy_to_utf16_string_with_index: UTF-16 string is too small." );
	// These flags produce empty text, so with no room at index 8 of 8 the only piece that can fail
	// is the NUL.
	out = format<uint16_t>( example, 0x00001001, 8, 8 );
	EXPECT_EQ( out.result, -1 );

	/* An index beyond the size is refused without a write. */
	out = format<uint8_t>( example, 0x00000102, 8, 9 );
	EXPECT_EQ( out.result, -1 );
	// The index stays at 9, and the clamping in format turns the slice into empty text.
	EXPECT_EQ( out.index, 9 );
}

// Each call passes one null or out-of-range argument with valid others. The message names the
// function and the argument it refused.
TEST( DateTimeFormatter, ArgumentChecks )
{
	uint8_t string[ 32 ] = {};
	size_t index = 0;
	size_t size = 0;
	const char *copy = "tempo_date_time_values_copy_to_utf8_string_with_index: ";
	const char *size_function = "tempo_date_time_values_get_string_size: ";

	error_handle error;
	EXPECT_EQ( tempo_date_time_values_get_string_size( nullptr, &size, 0x102, error.get() ), -1 );
	EXPECT_EQ( error.text(), std::string( size_function ) + "invalid date time values." );
	error.clear();
	EXPECT_EQ( tempo_date_time_values_get_string_size( &example, nullptr, 0x102, error.get() ), -1 );
	EXPECT_EQ( error.text(), std::string( size_function ) + "invalid string size." );
	error.clear();
	EXPECT_EQ( tempo_date_time_values_copy_to_utf8_string_with_index( nullptr, string, 32, &index, 0x102, error.get() ), -1 );
	EXPECT_EQ( error.text(), std::string( copy ) + "invalid date time values." );
	error.clear();
	EXPECT_EQ( tempo_date_time_values_copy_to_utf8_string_with_index( &example, nullptr, 32, &index, 0x102, error.get() ), -1 );
	EXPECT_EQ( error.text(), std::string( copy ) + "invalid UTF-8 string." );
	error.clear();
	// SIZE_MAX as the size is refused as exceeding a maximum. The refusal comes from the size
	// alone, even though the 32-byte buffer and index are valid.
	EXPECT_EQ( tempo_date_time_values_copy_to_utf8_string_with_index( &example, string, SIZE_MAX, &index, 0x102, error.get() ), -1 );
	EXPECT_EQ( error.text(), std::string( copy ) + "invalid UTF-8 string size value exceeds maximum." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM ) );
	error.clear();
	EXPECT_EQ( tempo_date_time_values_copy_to_utf8_string_with_index( &example, string, 32, nullptr, 0x102, error.get() ), -1 );
	EXPECT_EQ( error.text(), std::string( copy ) + "invalid UTF-8 string index." );
}

// initialize allocates a zeroed record into a pointer that must start null. free releases it and
// sets the pointer back to null.
TEST( DateTimeFormatter, CreateAndFree )
{
	tempo_date_time_values_t *values = nullptr;
	error_handle error;

	ASSERT_EQ( tempo_date_time_values_initialize( &values, error.get() ), 1 );
	ASSERT_NE( values, nullptr );
	EXPECT_EQ( values->year, 0 );
	EXPECT_EQ( values->nano_seconds, 0 );
	// The pointer already holds the first record, so a second initialize is refused with a runtime
	// error instead of overwriting it.
	EXPECT_EQ( tempo_date_time_values_initialize( &values, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_date_time_values_initialize: invalid date time values value already set." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET ) );
	error.clear();
	EXPECT_EQ( tempo_date_time_values_free( &values, error.get() ), 1 );
	EXPECT_EQ( values, nullptr );
	// Freeing through a pointer that is already null succeeds, while passing no pointer at all is
	// an error.
	EXPECT_EQ( tempo_date_time_values_free( &values, error.get() ), 1 );
	EXPECT_EQ( tempo_date_time_values_free( nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_date_time_values_free: invalid date time values." );
}

} // namespace
