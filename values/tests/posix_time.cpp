/*
 * POSIX time: every value type against Python's datetime over random counts
 * of either sign (two's complement, floor division), the counts whose year
 * leaves the record's range, the setters and getters, the byte stream, and
 * a value that was never set.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "values/tempo_posix_time.h"
#include "values/tests/value_test_support.h"

using value_test::error_handle;

namespace {

// The default flags for text_of; the expected texts show them printing a date, a time, nine
// fraction digits and Z, as in 1969-12-31T23:59:59.999999000Z.
constexpr uint32_t iso8601_nanoseconds = 0x80040302;

// Formats one timestamp with one value type into a zeroed 64-byte buffer, records a test failure
// with the library's message when the copy does not return 1, and returns the text up to its first
// NUL.
std::string text_of( uint64_t timestamp, uint8_t value_type, uint32_t flags = iso8601_nanoseconds )
{
	const tempo_posix_time_t posix_time { timestamp, value_type };
	error_handle error;
	uint8_t string[ 64 ] = {};

	EXPECT_EQ( tempo_posix_time_copy_to_utf8_string( &posix_time, string, sizeof( string ), flags, error.get() ), 1 ) << error.text();
	return reinterpret_cast<const char *>( string );
}

/* Seconds from 1970 of 0001-01-01 and of 10000-01-01, Python's range. */
constexpr int64_t first_second = -62135596800LL;
constexpr int64_t end_second = 253402300800LL;

TEST( PosixTime, EveryValueTypeAgreesWithPythonDatetime )
{
	// A fixed seed makes a failing sample recur on every run.
	std::mt19937_64 generator( 24 );
	struct sample
	{
		uint8_t value_type;
		int64_t count;
	};
	// Hand-picked edges come before the random ones: the 32-bit extremes, the last second of 1999
	// and the first of 2000, 2^31 as a 64-bit count, both ends of Python's range, and the extremes
	// of the nanosecond count. The last two counts, a day and a second before the epoch and 32
	// days before it, make floor division step back into December and November 1969.
	std::vector<sample> samples = {
		{ 1, 0 }, { 1, -1 }, { 1, INT32_MIN }, { 1, INT32_MAX }, { 2, 946684799 }, { 2, 946684800 }, { 1, 100000000 },
		{ 3, 2147483648LL }, { 3, first_second }, { 4, end_second - 1 }, { 5, -1 }, { 6, first_second * 1000000 },
		{ 7, 1500000000 }, { 7, INT64_MIN }, { 8, INT64_MAX }, { 7, -1 }, { 3, -86401 }, { 3, -32 * 86400 },
	};
	// Each round adds one count for each pair of value types, alternating the odd and even member,
	// so 500 rounds give 2000 random samples after the 18 fixed ones.
	for( int round = 0; round < 500; round++ )
	{
		// The offset is taken modulo the span, so seconds fall in [first_second, end_second),
		// years 0001 to 9999, all of which Python's datetime can hold.
		const auto seconds = first_second + static_cast<int64_t>( generator() % static_cast<uint64_t>( end_second - first_second ) );

		// A random 32-bit pattern read as signed, so types 1 and 2 see counts from INT32_MIN to
		// INT32_MAX, roughly 1901 to 2038.
		samples.push_back( { static_cast<uint8_t>( 1 + round % 2 ), static_cast<int32_t>( generator() ) } );
		samples.push_back( { static_cast<uint8_t>( 3 + round % 2 ), seconds } );
		// Microseconds are the random second times 1000000 plus a random fraction, at most about
		// 2.5e17, well inside int64_t.
		samples.push_back( { static_cast<uint8_t>( 5 + round % 2 ), seconds * 1000000 + static_cast<int64_t>( generator() % 1000000 ) } );
		// Nanoseconds use the whole int64_t range; 2^63 ns is about 292 years, so every such count
		// lands between 1677 and 2262, inside Python's range.
		samples.push_back( { static_cast<uint8_t>( 7 + round % 2 ), static_cast<int64_t>( generator() ) } );
	}
	std::vector<std::string> lines;
	for( const sample &entry : samples )
	{
		lines.push_back( std::to_string( entry.value_type ) + " " + std::to_string( entry.count ) );
	}
	// The script reads types 1 to 4 as seconds, 5 and 6 as microseconds and 7 and 8 as
	// nanoseconds. divmod floors, so -1 nanoseconds becomes -1 microseconds and 999 nanoseconds,
	// printed 1969-12-31T23:59:59.999999999Z; the library has to floor negative counts the same
	// way to match.
	const std::vector<std::string> expected = value_test::python_lines(
	 "import datetime, sys\n"
	 "epoch = datetime.datetime(1970, 1, 1)\n"
	 "for line in sys.stdin:\n"
	 "    value_type, count = map(int, line.split())\n"
	 "    if value_type <= 4:\n"
	 "        microseconds, nanoseconds = count * 1000000, 0\n"
	 "    elif value_type <= 6:\n"
	 "        microseconds, nanoseconds = count, 0\n"
	 "    else:\n"
	 "        microseconds, nanoseconds = divmod(count, 1000)\n"
	 "    d = epoch + datetime.timedelta(microseconds=microseconds)\n"
	 "    print('%04d-%02d-%02dT%02d:%02d:%02d.%06d%03dZ' % (d.year, d.month, d.day, d.hour, d.minute, d.second,\n"
	 "          d.microsecond, nanoseconds))\n",
	 lines );
	// One printed line per sample, or the loop below would pair texts with the wrong counts.
	ASSERT_EQ( expected.size(), samples.size() );

	for( size_t entry = 0; entry < samples.size(); entry++ )
	{
		const sample &input = samples[ entry ];
		// Types 1 and 2 hold a 32-bit pattern: -1 is passed as 0xffffffff, not sign-extended, so
		// the library itself has to treat bit 31 as the sign. Wider types keep all 64 bits.
		const uint64_t stored = input.value_type <= 2 ? static_cast<uint32_t>( input.count ) : static_cast<uint64_t>( input.count );

		ASSERT_EQ( text_of( stored, input.value_type ), expected[ entry ] ) << int( input.value_type ) << " " << input.count;
	}
}

TEST( PosixTime, TwosComplementNearTheEpoch )
{
	// With 0x80000302 the text has whole seconds only. 0xffffffff as type 1 is -1, one second
	// before the epoch; 0x80000000 is -2^31, the earliest 32-bit second.
	EXPECT_EQ( text_of( 0xffffffff, 1, 0x80000302 ), "1969-12-31T23:59:59Z" );
	EXPECT_EQ( text_of( 0x80000000, 1, 0x80000302 ), "1901-12-13T20:45:52Z" );
	EXPECT_EQ( text_of( 0x80000001, 2, 0x80000302 ), "1901-12-13T20:45:53Z" );
	// The same bit pattern as type 3 is the positive 64-bit count 2147483648, one second past the
	// 32-bit maximum.
	EXPECT_EQ( text_of( 0x80000000, 3, 0x80000302 ), "2038-01-19T03:14:08Z" );
	// UINT64_MAX microseconds is -1, so the fraction floors to .999999 of the previous second;
	// 2^63 as type 7 is the most negative nanosecond count.
	EXPECT_EQ( text_of( UINT64_MAX, 5 ), "1969-12-31T23:59:59.999999000Z" );
	EXPECT_EQ( text_of( 0x8000000000000000ULL, 7 ), "1677-09-21T00:12:43.145224192Z" );
}

TEST( PosixTime, YearsOutsideTheRecordPrintInHexadecimal )
{
	/* 64-bit seconds of 0000-01-01, 20000-01-01 and 65536-01-01, from
	 * GNU date ("date -u -d 20000-01-01 +%s"): the year 0 is the first that
	 * converts, 65535 the last. */
	const int64_t year_0 = -62167219200LL;
	const int64_t year_20000 = 568971820800LL;
	const int64_t year_65536 = 2005949145600LL;

	// With 0x80000302 only years 0 to 9999 print as dates, so year 20000 already falls back. With
	// 0x00000201, which prints the time of day alone, years up to 65535 still convert; year_20000
	// + 3661 is one hour, one minute and one second into that day.
	struct
	{
		int64_t seconds;
		uint32_t flags;
		const char *text; /* "" for the hexadecimal form */
	} cases[] = {
		{ year_0, 0x80000302, "0000-01-01T00:00:00Z" },
		{ year_0 - 1, 0x80000302, "" },
		{ year_0 - 1, 0x00000201, "" },
		{ year_20000, 0x80000302, "" },
		{ year_20000 + 3661, 0x00000201, "01:01:01" },
		{ year_65536 - 1, 0x00000201, "23:59:59" },
		{ year_65536, 0x00000201, "" },
		{ INT64_MAX, 0x80000302, "" },
		{ INT64_MIN, 0x80000302, "" },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.seconds );
		char hexadecimal[ 32 ];
		// The fallback text is the count's 64-bit two's complement in 16 lowercase hex digits
		// inside (0x...), 20 characters; INT64_MIN prints as (0x8000000000000000).
		snprintf( hexadecimal, sizeof( hexadecimal ), "(0x%016llx)", static_cast<unsigned long long>( test_case.seconds ) );

		EXPECT_EQ( text_of( static_cast<uint64_t>( test_case.seconds ), 3, test_case.flags ),
		           test_case.text[ 0 ] == 0 ? std::string( hexadecimal ) : std::string( test_case.text ) );
	}
	/* Microseconds reach some 292000 years as well. */
	EXPECT_EQ( text_of( 0x7fffffffffffffffULL, 6, 0x00000201 ), "(0x7fffffffffffffff)" );

	// Year 65536 as type 4 fails the internal conversion to date-time values, yet the string size
	// below still succeeds because the hexadecimal form needs no date: 20 characters plus the NUL
	// give 21.
	const tempo_posix_time_t posix_time { static_cast<uint64_t>( year_65536 ), 4 };
	tempo_date_time_values_t values {};
	error_handle error;

	EXPECT_EQ( tempo_internal_posix_time_copy_to_date_time_values( &posix_time, &values, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_internal_posix_time_copy_to_date_time_values: unsupported timestamp." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE ) );

	size_t size = 0;
	EXPECT_EQ( tempo_posix_time_get_string_size( &posix_time, &size, 0x80000302, error.get() ), 1 );
	EXPECT_EQ( size, 21 );
}

TEST( PosixTime, SettersAndGetters )
{
	tempo_posix_time_t posix_time {};
	uint32_t value_32bit = 0;
	uint64_t value_64bit = 0;
	uint8_t value_type = 0;
	error_handle error;

	// A 32-bit value stored as type 2 reads back with its type, but the 64-bit getter refuses it,
	// so getters are split by width just as setters are.
	ASSERT_EQ( tempo_posix_time_copy_from_32bit( &posix_time, 0x80000000, 2, error.get() ), 1 );
	ASSERT_EQ( tempo_posix_time_copy_to_32bit( &posix_time, &value_32bit, &value_type, error.get() ), 1 );
	EXPECT_EQ( value_32bit, 0x80000000U );
	EXPECT_EQ( value_type, 2 );
	EXPECT_EQ( tempo_posix_time_copy_to_64bit( &posix_time, &value_64bit, &value_type, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_posix_time_copy_to_64bit: invalid POSIX time - unsupported value type." );

	error.clear();
	ASSERT_EQ( tempo_posix_time_copy_from_64bit( &posix_time, 0x8000000000000000ULL, 8, error.get() ), 1 );
	ASSERT_EQ( tempo_posix_time_copy_to_64bit( &posix_time, &value_64bit, &value_type, error.get() ), 1 );
	EXPECT_EQ( value_64bit, 0x8000000000000000ULL );
	EXPECT_EQ( value_type, 8 );

	// Each failure runs through a lambda that captures the locals by reference, so every call sees
	// the same value. The setters refuse type 3 for 32 bits and types 2 and 9 for 64 bits; the
	// getters refuse a value of the other width or a null output.
	struct
	{
		std::function<int( mishap_error_t ** )> call;
		const char *message;
	} failures[] = {
		{ [ & ]( mishap_error_t **e ) { return tempo_posix_time_copy_from_32bit( &posix_time, 1, 3, e ); },
		  "tempo_posix_time_copy_from_32bit: unsupported value type." },
		{ [ & ]( mishap_error_t **e ) { return tempo_posix_time_copy_from_64bit( &posix_time, 1, 2, e ); },
		  "tempo_posix_time_copy_from_64bit: unsupported value type." },
		{ [ & ]( mishap_error_t **e ) { return tempo_posix_time_copy_from_64bit( &posix_time, 1, 9, e ); },
		  "tempo_posix_time_copy_from_64bit: unsupported value type." },
		{ [ & ]( mishap_error_t **e ) { return tempo_posix_time_copy_to_32bit( &posix_time, &value_32bit, &value_type, e ); },
		  "tempo_posix_time_copy_to_32bit: invalid POSIX time - unsupported value type." },
		{ [ & ]( mishap_error_t **e ) { return tempo_posix_time_copy_to_64bit( &posix_time, nullptr, &value_type, e ); },
		  "tempo_posix_time_copy_to_64bit: invalid 64-bit value." },
		{ [ & ]( mishap_error_t **e ) { return tempo_posix_time_copy_to_64bit( &posix_time, &value_64bit, nullptr, e ); },
		  "tempo_posix_time_copy_to_64bit: invalid value type." },
		{ [ & ]( mishap_error_t **e ) { return tempo_posix_time_copy_from_32bit( nullptr, 1, 1, e ); },
		  "tempo_posix_time_copy_from_32bit: invalid POSIX time." },
	};
	for( const auto &failure : failures )
	{
		// Clearing first keeps each message alone, since every expected text holds a single line.
		error.clear();
		EXPECT_EQ( failure.call( error.get() ), -1 );
		EXPECT_EQ( error.text(), failure.message );
	}
	/* A failed setter leaves the value as it was. */
	EXPECT_EQ( posix_time.timestamp, 0x8000000000000000ULL );
	EXPECT_EQ( posix_time.value_type, 8 );
}

TEST( PosixTime, ByteStream )
{
	// Read as four little-endian bytes, the prefix is 0x05f5e100, 100000000 seconds, which is
	// 1973-03-03T09:46:40Z; big-endian it is 0x00e1f505. The ninth byte, 0xff, shows that bytes
	// past the value's width are ignored.
	const uint8_t bytes[ 9 ] = { 0x00, 0xe1, 0xf5, 0x05, 0x00, 0x00, 0x00, 0x00, 0xff };
	tempo_posix_time_t posix_time {};
	error_handle error;

	ASSERT_EQ( tempo_posix_time_copy_from_byte_stream( &posix_time, bytes, 4, 'l', 1, error.get() ), 1 );
	EXPECT_EQ( text_of( posix_time.timestamp, posix_time.value_type, 0x80000302 ), "1973-03-03T09:46:40Z" );
	ASSERT_EQ( tempo_posix_time_copy_from_byte_stream( &posix_time, bytes, 4, 'b', 2, error.get() ), 1 );
	EXPECT_EQ( posix_time.timestamp, 0x00e1f505U );
	// Type 3 reads eight bytes; the four zero bytes make the high half zero, so the result equals
	// the 32-bit one.
	ASSERT_EQ( tempo_posix_time_copy_from_byte_stream( &posix_time, bytes, 9, 'l', 3, error.get() ), 1 );
	EXPECT_EQ( posix_time.timestamp, 0x05f5e100U );
	EXPECT_EQ( posix_time.value_type, 3 );

	// The size check follows the type: type 1 needs four bytes and type 7 needs eight, so 3 and 7
	// bytes fall short.
	struct
	{
		const uint8_t *bytes;
		size_t size;
		int byte_order;
		uint8_t value_type;
		const char *message;
	} failures[] = {
		{ nullptr, 4, 'l', 1, "invalid byte stream." },
		{ bytes, SIZE_MAX, 'l', 1, "byte stream size exceeds maximum." },
		{ bytes, 4, 'n', 1, "unsupported byte order." },
		{ bytes, 4, 'l', 0, "unsupported value type." },
		{ bytes, 4, 'l', 9, "unsupported value type." },
		{ bytes, 3, 'l', 1, "byte stream too small." },
		{ bytes, 7, 'l', 7, "byte stream too small." },
	};
	for( const auto &failure : failures )
	{
		error.clear();
		EXPECT_EQ( tempo_posix_time_copy_from_byte_stream( &posix_time, failure.bytes, failure.size, failure.byte_order, failure.value_type, error.get() ), -1 );
		EXPECT_EQ( error.text(), std::string( "tempo_posix_time_copy_from_byte_stream: " ) + failure.message );
		// Every refused stream leaves the value from the last good read, type 3.
		EXPECT_EQ( posix_time.value_type, 3 );
	}
}

TEST( PosixTime, AValueNeverSetHasNoText )
{
	tempo_posix_time_t *posix_time = nullptr;
	error_handle error;
	size_t size = 0;
	size_t index = 0;
	uint32_t string[ 32 ] = {};

	// A freshly initialized value has no usable value type, so sizing and printing both fail. The
	// UTF-32 copy reports the hexadecimal helper's failure under its own line and leaves the index
	// at 0.
	ASSERT_EQ( tempo_posix_time_initialize( &posix_time, error.get() ), 1 );
	EXPECT_EQ( tempo_posix_time_get_string_size( posix_time, &size, 0x80000302, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_posix_time_get_string_size: invalid POSIX time - unsupported value type." );
	error.clear();
	EXPECT_EQ( tempo_posix_time_copy_to_utf32_string_with_index( posix_time, string, 32, &index, 0x80000302, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_internal_posix_time_copy_to_utf32_string_in_hexadecimal: invalid POSIX time - unsupported value type.\n"
	                         "tempo_posix_time_copy_to_utf32_string_with_index: unable to POSIX time to hexadecimal UTF-32 string." );
	EXPECT_EQ( index, 0 );
	EXPECT_EQ( tempo_posix_time_free( &posix_time, error.get() ), 1 );
}

} // namespace
