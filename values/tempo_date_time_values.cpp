/*
 * The date-time formatter. The checks, in order: the arguments, the flags
 * (some known bit, a style of 1 or 2), then the validity of the fields the
 * flags ask for. The size and the text follow one table of pieces, so that a
 * string of exactly the reported size always takes the whole text:
 *
 *   date    CTIME "Jan 05, 2021" (12)       ISO 8601 "2021-01-05" (10)
 *   sep     " " (1)                         "T" (1)          date and time
 *   time    "13:45:07" (8), then ".123" (4), "456" (3), "700" (3) by the
 *           fraction flags
 *   UTC     " UTC" (4)                      "Z" (1)
 *
 * Each piece is written after its own room check, as the text grows: a
 * failed check leaves the pieces before it written and the index where it
 * was.
 */
#include "values/tempo_date_time_values.h"

#include <cinttypes>

#include "values/tempo_internal_date_time_format.h"
#include "values/value_internal_support.h"

namespace {

constexpr const char *noun = "date time values";

constexpr uint32_t style_ctime = TEMPO_FORMAT_CTIME;
constexpr uint32_t style_iso8601 = TEMPO_FORMAT_ISO8601;
// Any fraction flag prints the milliseconds, micro or nano adds the microseconds, and only nano
// adds the nanoseconds; is_valid and sizes_for both follow this nesting, so NANOSECONDS alone
// gives all nine fraction digits.
constexpr uint32_t any_fraction = TEMPO_FORMAT_MILLISECONDS | TEMPO_FORMAT_MICROSECONDS | TEMPO_FORMAT_NANOSECONDS;
constexpr uint32_t micro_or_nano = TEMPO_FORMAT_MICROSECONDS | TEMPO_FORMAT_NANOSECONDS;

// Indexed by month minus one; each entry is three letters and their NUL, and text() stops at that
// NUL.
constexpr const char month_abbreviations[ 12 ][ 4 ] = {
	"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

/* Flags with no known bit, then a style other than 1 or 2; this is a test
 * for a common bit, not for a subset, so 0x00001001 passes. */
bool check_flags( uint32_t flags, const char *function, mishap_error_t **error )
{
	if( ( flags & TEMPO_FORMAT_KNOWN_FLAGS ) == 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported string format flags: 0x%08" PRIx32 ".", function, flags );
		return false;
	}
	// The style is the whole low byte, so a word with both style bits, 0x03, fails here even
	// though each bit is known.
	const uint32_t style = flags & 0xff;

	if( style != style_ctime && style != style_iso8601 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported string format type: 0x%08" PRIx32 ".", function, style );
		return false;
	}
	return true;
}

/* Only the fields the flags print are tested; the fractions count only with
 * the time. */
bool is_valid( const tempo_date_time_values_t &values, uint32_t flags )
{
	// The year bound keeps the four digits that digits() writes exact; day zero and any day past
	// the end of its month are refused, with the month's length taken from tempo_calendar for that
	// year and month.
	if( ( flags & TEMPO_FORMAT_DATE ) != 0 )
	{
		if( values.year > 9999
		 || values.day == 0
		 || values.day > tempo_calendar::days_in_month( values.year, values.month ) )
		{
			return false;
		}
	}
	if( ( flags & TEMPO_FORMAT_TIME ) != 0 )
	{
		if( values.hours > 23 || values.minutes > 59 || values.seconds > 59 )
		{
			return false;
		}
		// Each fraction field is tested only when a flag prints it, so a micro_seconds of 5000
		// does not refuse a text that shows only milliseconds.
		if( ( flags & any_fraction ) != 0 && values.milli_seconds > 999 )
		{
			return false;
		}
		if( ( flags & micro_or_nano ) != 0 && values.micro_seconds > 999 )
		{
			return false;
		}
		if( ( flags & TEMPO_FORMAT_NANOSECONDS ) != 0 && values.nano_seconds > 999 )
		{
			return false;
		}
	}
	return true;
}

/* The pieces of the text under the flags, in units. */
struct piece_sizes
{
	size_t date;
	size_t separator;
	size_t time;
	size_t milli_seconds;
	size_t micro_seconds;
	size_t nano_seconds;
	size_t indicator;

	constexpr size_t total() const
	{
		// The trailing 1 is the NUL, so total() is both the size get_string_size reports and the
		// room the copy uses up.
		return date + separator + time + milli_seconds + micro_seconds + nano_seconds + indicator + 1;
	}
};

constexpr piece_sizes sizes_for( uint32_t flags )
{
	// Any style other than CTIME is sized as ISO 8601; check_flags has already limited the style
	// to these two.
	const bool ctime = ( flags & 0xff ) == style_ctime;
	const bool date = ( flags & TEMPO_FORMAT_DATE ) != 0;
	const bool time = ( flags & TEMPO_FORMAT_TIME ) != 0;

	// Example: 0x80070301 is CTIME with date, time, nanoseconds and the UTC indicator: 12 + 1 + 8
	// + 4 + 3 + 3 + 4 + 1 = 36, as the assertion below checks.
	return piece_sizes {
		.date          = date ? ( ctime ? 12U : 10U ) : 0U,
		.separator     = date && time ? 1U : 0U,
		.time          = time ? 8U : 0U,
		.milli_seconds = time && ( flags & any_fraction ) != 0 ? 4U : 0U,
		.micro_seconds = time && ( flags & micro_or_nano ) != 0 ? 3U : 0U,
		.nano_seconds  = time && ( flags & TEMPO_FORMAT_NANOSECONDS ) != 0 ? 3U : 0U,
		.indicator     = ( flags & TEMPO_FORMAT_UTC_INDICATOR ) != 0 ? ( ctime ? 4U : 1U ) : 0U,
	};
}

static_assert( sizes_for( 0x80040302 ).total() == 31 && sizes_for( 0x80070301 ).total() == 36 );
static_assert( sizes_for( 0x00000301 ).total() == 22 && sizes_for( 0x80000001 ).total() == 5 );
// With no date or time bit only the NUL remains; 0x1000 is outside the known bits, but its 0x001
// still gives check_flags a common bit.
static_assert( sizes_for( 0x00001001 ).total() == 1 );

/* Writes pieces from a position that moves only within this call. */
template <typename Unit>
struct piece_writer
{
	Unit *string;
	size_t string_size;
	size_t position;
	const char *function;
	mishap_error_t **error;

	// Checks a whole piece before any of its units is written, because text, character and digits
	// write with no bounds check of their own.
	bool room( size_t needed )
	{
		if( !value_support::has_room( string_size, position, needed ) )
		{
			value_support::set_string_too_small<Unit>( function, error );
			return false;
		}
		return true;
	}
	void text( const char *characters )
	{
		while( *characters != 0 )
		{
			string[ position++ ] = static_cast<Unit>( *characters++ );
		}
	}
	void character( char value )
	{
		string[ position++ ] = static_cast<Unit>( value );
	}
	/* Digits decimal digits of number, leading zeros kept. */
	void digits( uint32_t number, int count )
	{
		// Fills from the last digit back, taking number modulo 10 each time, so digits(5, 2)
		// writes '0' then '5'; digits beyond the count are dropped, which is why is_valid caps the
		// year at 9999.
		for( int digit = count - 1; digit >= 0; digit-- )
		{
			string[ position + static_cast<size_t>( digit ) ] = static_cast<Unit>( '0' + number % 10 );
			number /= 10;
		}
		position += static_cast<size_t>( count );
	}
};

template <typename Unit>
int copy_to_string_with_index(
     const tempo_date_time_values_t *date_time_values,
     Unit *string,
     size_t string_size,
     size_t *string_index,
     uint32_t flags,
     const char *function,
     mishap_error_t **error )
{
	if( !value_support::check_pointer( date_time_values, noun, function, error )
	 || !value_support::check_string_arguments( string, string_size, string_index, function, error )
	 || !check_flags( flags, function, error ) )
	{
		return -1;
	}
	const tempo_date_time_values_t &values = *date_time_values;

	// Validity is decided before anything is written, so a 0 result leaves both the string and the
	// index untouched.
	if( !is_valid( values, flags ) )
	{
		return 0;
	}
	const bool ctime = ( flags & 0xff ) == style_ctime;
	const piece_sizes sizes = sizes_for( flags );
	// The writer works on a copy of the index, and only the success path stores it back.
	piece_writer<Unit> writer { string, string_size, *string_index, function, error };

	if( sizes.date != 0 )
	{
		if( !writer.room( sizes.date ) )
		{
			return -1;
		}
		if( ctime )
		{
			// month - 1 maps 1 to 12 onto the table; the CTIME date is month, space, two-digit
			// day, comma and space, then the year: "Jan 05, 2021", twelve units.
			writer.text( month_abbreviations[ values.month - 1 ] );
			writer.character( ' ' );
			writer.digits( values.day, 2 );
			writer.text( ", " );
			writer.digits( values.year, 4 );
		}
		else
		{
			writer.digits( values.year, 4 );
			writer.character( '-' );
			writer.digits( values.month, 2 );
			writer.character( '-' );
			writer.digits( values.day, 2 );
		}
		// The separator sits inside the date branch because sizes_for gives it a unit only when
		// both date and time are printed: ' ' for CTIME, 'T' for ISO 8601.
		if( sizes.separator != 0 )
		{
			if( !writer.room( sizes.separator ) )
			{
				return -1;
			}
			writer.character( ctime ? ' ' : 'T' );
		}
	}
	if( sizes.time != 0 )
	{
		if( !writer.room( sizes.time ) )
		{
			return -1;
		}
		writer.digits( values.hours, 2 );
		writer.character( ':' );
		writer.digits( values.minutes, 2 );
		writer.character( ':' );
		writer.digits( values.seconds, 2 );

		// The milliseconds piece carries the decimal point, so the microsecond and nanosecond
		// pieces are bare digits that extend the same fraction.
		if( sizes.milli_seconds != 0 )
		{
			if( !writer.room( sizes.milli_seconds ) )
			{
				return -1;
			}
			writer.character( '.' );
			writer.digits( values.milli_seconds, 3 );
		}
		if( sizes.micro_seconds != 0 )
		{
			if( !writer.room( sizes.micro_seconds ) )
			{
				return -1;
			}
			writer.digits( values.micro_seconds, 3 );
		}
		if( sizes.nano_seconds != 0 )
		{
			if( !writer.room( sizes.nano_seconds ) )
			{
				return -1;
			}
			writer.digits( values.nano_seconds, 3 );
		}
	}
	// The indicator does not depend on the date or time bits, so 0x80000001 on its own writes "
	// UTC".
	if( sizes.indicator != 0 )
	{
		if( !writer.room( sizes.indicator ) )
		{
			return -1;
		}
		writer.text( ctime ? " UTC" : "Z" );
	}
	// The NUL gets its own check, matching the unit that the 1 in total() counts.
	if( !writer.room( 1 ) )
	{
		return -1;
	}
	writer.character( 0 );

	*string_index = writer.position;

	return 1;
}

} // namespace

int tempo_date_time_values_initialize(
     tempo_date_time_values_t **date_time_values,
     mishap_error_t **error )
{
	return value_support::record_initialize( date_time_values, noun, __func__, error );
}

int tempo_date_time_values_free(
     tempo_date_time_values_t **date_time_values,
     mishap_error_t **error )
{
	return value_support::record_free( date_time_values, noun, __func__, error );
}

// Returns -1 and 0 in the same cases as the copy functions, because it calls check_flags and then
// is_valid in the same order.
int tempo_date_time_values_get_string_size(
     const tempo_date_time_values_t *date_time_values,
     size_t *string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( date_time_values, noun, function, error ) )
	{
		return -1;
	}
	if( !value_support::check_pointer( string_size, "string size", function, error ) )
	{
		return -1;
	}
	if( !check_flags( string_format_flags, function, error ) )
	{
		return -1;
	}
	if( !is_valid( *date_time_values, string_format_flags ) )
	{
		return 0;
	}
	*string_size = sizes_for( string_format_flags ).total();

	return 1;
}

// The three copy functions differ only in unit width; each passes its own __func__ so that error
// messages name the public entry point.
int tempo_date_time_values_copy_to_utf8_string_with_index(
     const tempo_date_time_values_t *date_time_values,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string_with_index( date_time_values, utf8_string, utf8_string_size, utf8_string_index, string_format_flags, __func__, error );
}

int tempo_date_time_values_copy_to_utf16_string_with_index(
     const tempo_date_time_values_t *date_time_values,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string_with_index( date_time_values, utf16_string, utf16_string_size, utf16_string_index, string_format_flags, __func__, error );
}

int tempo_date_time_values_copy_to_utf32_string_with_index(
     const tempo_date_time_values_t *date_time_values,
     uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string_with_index( date_time_values, utf32_string, utf32_string_size, utf32_string_index, string_format_flags, __func__, error );
}
