/*
 * SYSTEMTIME: the fields, their checked conversion into the broken-down
 * record and the string operations shared by every date-time format. A day
 * of the month of 0 passes the conversion; the formatter then refuses the
 * date, so that such a value prints as a time alone or in hexadecimal.
 */
#include "values/tempo_systemtime.h"

#include "values/tempo_internal_date_time_format.h"
#include "values/value_internal_support.h"

namespace {

// Holds a SYSTEMTIME as eight 16-bit fields, reads them from a 16-byte stream, and after bounds
// checks converts them into the broken-down record that the shared string operations print. The
// fields_in_order table of member pointers fixes a single field order, which both the byte stream
// reader and the hexadecimal form use, so the two cannot drift apart. The conversion copies
// nothing until every field has passed its test, and reports only the first field that fails.
constexpr const char *noun = "SYSTEMTIME";

/* The fields in stream order: the byte stream and the hexadecimal form. */
constexpr uint16_t tempo_systemtime::*fields_in_order[ 8 ] = {
	&tempo_systemtime::year, &tempo_systemtime::month, &tempo_systemtime::day_of_week, &tempo_systemtime::day_of_month,
	&tempo_systemtime::hours, &tempo_systemtime::minutes, &tempo_systemtime::seconds, &tempo_systemtime::milli_seconds };

// Binds the checked conversion and the eight-field hexadecimal layout, with no_value_check and
// both widths set to zero.
struct systemtime_traits : tempo_format::no_value_check
{
	using value_type = tempo_systemtime_t;

	static constexpr const char *noun = ::noun;
	static constexpr const char *hexadecimal_noun = "SYSTEMTIME";
	static constexpr const char *copy_noun = "SYSTEMTIME";
	static constexpr size_t set_string_message_widths = 0;
	static constexpr size_t pre_hexadecimal_check_widths = 0;
	static constexpr bool pre_hexadecimal_checks_size = false;

	static int convert( const value_type *value, tempo_date_time_values_t *date_time_values, mishap_error_t **error )
	{
		return tempo_internal_systemtime_copy_to_date_time_values( value, date_time_values, error );
	}
	static int hexadecimal_fields( const value_type *value, tempo_format::hexadecimal_field *fields )
	{
		// Each field is printed as 4 hexadecimal digits in stream order, year first; the return
		// value of 8 is the field count.
		for( int field = 0; field < 8; field++ )
		{
			fields[ field ] = { value->*fields_in_order[ field ], 4 };
		}
		return 8;
	}
};

// The fields array filled in hexadecimal_fields must have room for all eight fields.
static_assert( tempo_format::maximum_hexadecimal_fields >= 8 );

// Sets the message for one field and returns false, so in the chain below each "bad &&
// !set_out_of_bounds(...)" term is true and the || stops at the first bad field, leaving only that
// field's message in error.
bool set_out_of_bounds( const char *field_name, const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
	 "%s: invalid SYSTEMTIME - %s value out of bounds.", function, field_name );
	return false;
}

} // namespace

int tempo_systemtime_initialize(
     tempo_systemtime_t **systemtime,
     mishap_error_t **error )
{
	return value_support::record_initialize( systemtime, noun, __func__, error );
}

int tempo_systemtime_free(
     tempo_systemtime_t **systemtime,
     mishap_error_t **error )
{
	return value_support::record_free( systemtime, noun, __func__, error );
}

int tempo_systemtime_copy_from_byte_stream(
     tempo_systemtime_t *systemtime,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( systemtime, noun, function, error )
	 || !value_support::check_byte_stream( byte_stream, byte_stream_size, 16, byte_order, function, error ) )
	{
		return -1;
	}
	// Field i comes from bytes 2i and 2i+1 in the given byte order, e.g. month from bytes 2-3 and
	// milli_seconds from bytes 14-15.
	for( size_t field = 0; field < 8; field++ )
	{
		systemtime->*fields_in_order[ field ] = value_support::load<uint16_t>( &( byte_stream[ 2 * field ] ), byte_order );
	}
	return 1;
}

int tempo_internal_systemtime_copy_to_date_time_values(
     const tempo_systemtime_t *systemtime,
     tempo_date_time_values_t *date_time_values,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( systemtime, noun, function, error )
	 || !value_support::check_pointer( date_time_values, "date time values", function, error ) )
	{
		return -1;
	}
	// The month test runs before the day-of-month test, so days_in_month only ever sees a month
	// from 1 to 12 and a year of at most 9999.
	const tempo_systemtime_t &value = *systemtime;

	/* The tests in the order their messages are reported. */
	if( ( value.milli_seconds > 999 && !set_out_of_bounds( "milli seconds", function, error ) )
	 || ( value.seconds > 59 && !set_out_of_bounds( "seconds", function, error ) )
	 || ( value.minutes > 59 && !set_out_of_bounds( "minutes", function, error ) )
	 || ( value.hours > 23 && !set_out_of_bounds( "hours", function, error ) )
	 || ( value.year > 9999 && !set_out_of_bounds( "year", function, error ) )
	 || ( ( value.month == 0 || value.month > 12 ) && !set_out_of_bounds( "month", function, error ) )
	 || ( value.day_of_week > 6 && !set_out_of_bounds( "day of week", function, error ) )
	 || ( value.day_of_month > tempo_calendar::days_in_month( value.year, value.month )
	   && !set_out_of_bounds( "day of month", function, error ) ) )
	{
		return -1;
	}
	// Built locally and copied out only after every test passes. day_of_week is tested but not
	// carried into the record.
	tempo_date_time_values_t values {};

	// The narrowing casts below lose nothing, because each field passed a bound under 256 above;
	// year stays 16 bits.
	values.year = value.year;
	values.month = static_cast<uint8_t>( value.month );
	values.day = static_cast<uint8_t>( value.day_of_month );
	values.hours = static_cast<uint8_t>( value.hours );
	values.minutes = static_cast<uint8_t>( value.minutes );
	values.seconds = static_cast<uint8_t>( value.seconds );
	values.milli_seconds = value.milli_seconds;

	*date_time_values = values;

	return 1;
}

TEMPO_DEFINE_STRING_OPERATIONS( systemtime, systemtime_traits )
