/*
 * NSF timedate: the words, their conversion into the broken-down record and
 * the string operations shared by every date-time format.
 *
 * The date comes from the Julian day number as the proleptic Gregorian date
 * of its distance from 1970-01-01 (Julian day 2440588); a day before year 0
 * or after 9999 fails the year test.
 */
#include "values/tempo_nsf_timedate.h"

#include <cinttypes>

#include "values/tempo_internal_date_time_format.h"
#include "values/value_internal_support.h"

namespace {

// Turns an NSF timedate, two 32-bit words, into a checked broken-down date and time, and gives the
// shared string operations that conversion along with a hexadecimal fallback. The setters fill the
// words from a 64-bit integer or a byte stream, and the getter rebuilds that integer. The
// conversion maps the low 24 bits of the date word through the proleptic calendar and splits the
// time word into hours, minutes, seconds and milliseconds. The traits struct binds the conversion
// and the two-word hexadecimal layout, and is passed to TEMPO_DEFINE_STRING_OPERATIONS at the end.
constexpr const char *noun = "NSF timedate";

// Gathers what the shared string operations take for this type: the nouns for messages, the
// conversion and the hexadecimal field layout. It inherits no_value_check, unlike the POSIX
// traits, which declare their own check_value.
struct nsf_timedate_traits : tempo_format::no_value_check
{
	using value_type = tempo_nsf_timedate_t;

	static constexpr const char *noun = ::noun;
	static constexpr const char *hexadecimal_noun = "NSF timedate";
	static constexpr const char *copy_noun = "NSF timedate";
	static constexpr size_t set_string_message_widths = sizeof( uint32_t );
	static constexpr size_t pre_hexadecimal_check_widths = sizeof( uint32_t );
	static constexpr bool pre_hexadecimal_checks_size = false;

	static int convert( const value_type *value, tempo_date_time_values_t *date_time_values, mishap_error_t **error )
	{
		return tempo_internal_nsf_timedate_copy_to_date_time_values( value, date_time_values, error );
	}
	// Writes upper first, then lower, each as 8 hexadecimal digits, in the same order the words
	// take in the 64-bit integer, and returns the number of fields written.
	static int hexadecimal_fields( const value_type *value, tempo_format::hexadecimal_field *fields )
	{
		fields[ 0 ] = { value->upper, 8 };
		fields[ 1 ] = { value->lower, 8 };
		return 2;
	}
};

/* The Julian day number of 1970-01-01. */
constexpr int64_t julian_day_1970 = 2440588;

// Shifts the Julian day to a count of days from 1970-01-01 before the calendar conversion.
// Widening to int64_t first keeps days below 2440588 negative instead of wrapping, e.g. day
// 2440587 becomes -1, which is 1969-12-31.
constexpr tempo_calendar::civil_date date_of_julian_day( uint32_t julian_day )
{
	return tempo_calendar::date_of_day_count( static_cast<int64_t>( julian_day ) - julian_day_1970 );
}

// Compile-time checks of the conversion at 2000-01-01, at the last day of year 0 and the first of
// year 1 (the edge of the year test in the conversion), and in December of 9999.
static_assert( date_of_julian_day( 2451545 ).year == 2000 && date_of_julian_day( 2451545 ).month == 1 && date_of_julian_day( 2451545 ).day == 1 );
static_assert( date_of_julian_day( 1721426 ).year == 1 && date_of_julian_day( 1721425 ).year == 0 && date_of_julian_day( 1721425 ).day == 31 );
static_assert( date_of_julian_day( 5373484 ).year == 9999 && date_of_julian_day( 5373484 ).month == 12 );

} // namespace

int tempo_nsf_timedate_initialize(
     tempo_nsf_timedate_t **nsf_timedate,
     mishap_error_t **error )
{
	return value_support::record_initialize( nsf_timedate, noun, __func__, error );
}

int tempo_nsf_timedate_free(
     tempo_nsf_timedate_t **nsf_timedate,
     mishap_error_t **error )
{
	return value_support::record_free( nsf_timedate, noun, __func__, error );
}

int tempo_nsf_timedate_copy_from_byte_stream(
     tempo_nsf_timedate_t *nsf_timedate,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( nsf_timedate, noun, function, error )
	 || !value_support::check_byte_stream( byte_stream, byte_stream_size, 8, byte_order, function, error ) )
	{
		return -1;
	}
	// The date word sits in the high half of the loaded integer, e.g. 0x0001234500000064 gives
	// upper 0x00012345 and lower 0x64.
	const uint64_t value_64bit = value_support::load<uint64_t>( byte_stream, byte_order );

	nsf_timedate->lower = static_cast<uint32_t>( value_64bit & 0xffffffffUL );
	nsf_timedate->upper = static_cast<uint32_t>( value_64bit >> 32 );

	return 1;
}

int tempo_nsf_timedate_copy_from_64bit(
     tempo_nsf_timedate_t *nsf_timedate,
     uint64_t value_64bit,
     mishap_error_t **error )
{
	if( !value_support::check_pointer( nsf_timedate, noun, __func__, error ) )
	{
		return -1;
	}
	// Same split as the byte stream setter: the high 32 bits go to upper and the low 32 bits to
	// lower.
	nsf_timedate->lower = static_cast<uint32_t>( value_64bit & 0xffffffffUL );
	nsf_timedate->upper = static_cast<uint32_t>( value_64bit >> 32 );

	return 1;
}

// Rebuilds the integer that copy_from_64bit split, with upper in bits 63-32, so the two round-trip
// exactly, including the top byte of the date word.
int tempo_nsf_timedate_copy_to_64bit(
     const tempo_nsf_timedate_t *nsf_timedate,
     uint64_t *value_64bit,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( nsf_timedate, noun, function, error )
	 || !value_support::check_pointer( value_64bit, "64-bit value", function, error ) )
	{
		return -1;
	}
	*value_64bit = ( static_cast<uint64_t>( nsf_timedate->upper ) << 32 ) | nsf_timedate->lower;

	return 1;
}

int tempo_internal_nsf_timedate_copy_to_date_time_values(
     const tempo_nsf_timedate_t *nsf_timedate,
     tempo_date_time_values_t *date_time_values,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( nsf_timedate, noun, function, error )
	 || !value_support::check_pointer( date_time_values, "date time values", function, error ) )
	{
		return -1;
	}
	// Only bits 23-0 hold the day number; the top byte is masked off here, so it never changes the
	// date.
	const tempo_calendar::civil_date date = date_of_julian_day( nsf_timedate->upper & 0x00ffffffUL );

	// Year 0 is accepted. Masked day numbers run from 0 to 0xffffff, far past both bounds; day 0,
	// for one, gives a negative year and fails.
	if( date.year < 0 || date.year > 9999 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid NSF timedate - year value out of bounds.", function );
		return -1;
	}
	// The time word counts hundredths of a second and is peeled from the smallest unit up, e.g.
	// 4523456 gives 560 ms, 54 s, 33 min and 12 hours.
	uint32_t time = nsf_timedate->lower;
	// Built in a local and copied out only after every check passes, so a failure leaves
	// *date_time_values untouched. Fields not set here, such as micro_seconds, stay zero.
	tempo_date_time_values_t values {};

	values.year = static_cast<uint16_t>( date.year );
	values.month = static_cast<uint8_t>( date.month );
	values.day = static_cast<uint8_t>( date.day );
	// Hundredths times 10 gives milliseconds, so the result is always a multiple of 10 from 0 to
	// 990.
	values.milli_seconds = static_cast<uint16_t>( ( time % 100 ) * 10 );
	time /= 100;
	values.seconds = static_cast<uint8_t>( time % 60 );
	time /= 60;
	values.minutes = static_cast<uint8_t>( time % 60 );
	time /= 60;

	// Whatever is left after the minutes is hours, and the earlier steps put no bound on it, so
	// any time word of 8640000 (24 hours) or more fails here.
	if( time >= 24 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported number of hours: %" PRIu32 ".", function, time );
		return -1;
	}
	values.hours = static_cast<uint8_t>( time );

	*date_time_values = values;

	return 1;
}

TEMPO_DEFINE_STRING_OPERATIONS( nsf_timedate, nsf_timedate_traits )
