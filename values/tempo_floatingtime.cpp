/*
 * Floating time: the pattern, its conversion into the broken-down record and
 * the string operations shared by every date-time format.
 *
 * The whole days give the date (day 0 is 1899-12-30, day 2 1900-01-01); the
 * fraction, taken exactly (the value is below 2^22, so its integer part is
 * a multiple of its last bit), gives the time of day by a cascade of
 * multiplications whose integer parts are truncated, never rounded.
 * A NaN or a negative value would have no meaning for the walk, which only
 * counts forward, and casting it to the unsigned fields is undefined: such
 * values fail the range test and print in hexadecimal. -0.0 counts as 0.0.
 */
#include "values/tempo_floatingtime.h"

#include <bit>

#include "values/tempo_internal_date_time_format.h"
#include "values/value_internal_support.h"

namespace {

constexpr const char *noun = "floatingtime";

/* The range the conversion accepts: about 10000 years either way. */
constexpr double maximum_days = 3650000.0;

/* Days from 1899-12-30 to 1970-01-01: 70 years, 17 of them leap years, and
 * the two last days of 1899. */
constexpr int64_t days_1899_12_30_to_1970 = 70 * 365 + 17 + 2;

static_assert( days_1899_12_30_to_1970 == 25569 );

struct floatingtime_traits : tempo_format::no_value_check
{
	using value_type = tempo_floatingtime_t;

	static constexpr const char *noun = ::noun;
	static constexpr const char *hexadecimal_noun = "floatingtime";
	static constexpr const char *copy_noun = "floatingtime";
	static constexpr size_t set_string_message_widths = 0;
	static constexpr size_t pre_hexadecimal_check_widths = 0;
	static constexpr bool pre_hexadecimal_checks_size = false;

	static int convert( const value_type *value, tempo_date_time_values_t *date_time_values, mishap_error_t **error )
	{
		return tempo_internal_floatingtime_copy_to_date_time_values( value, date_time_values, error );
	}
	static int hexadecimal_fields( const value_type *value, tempo_format::hexadecimal_field *fields )
	{
		fields[ 0 ] = { value->timestamp, 16 };
		return 1;
	}
};

/* The integer part of a scaled remainder in [0, limit), and the remainder. */
uint16_t take_integer_part( double &fraction, double scale )
{
	fraction *= scale;
	const auto integer_part = static_cast<uint16_t>( fraction );
	fraction -= integer_part;
	return integer_part;
}

} // namespace

int tempo_floatingtime_initialize(
     tempo_floatingtime_t **floatingtime,
     mishap_error_t **error )
{
	return value_support::record_initialize( floatingtime, noun, __func__, error );
}

int tempo_floatingtime_free(
     tempo_floatingtime_t **floatingtime,
     mishap_error_t **error )
{
	return value_support::record_free( floatingtime, noun, __func__, error );
}

int tempo_floatingtime_copy_from_byte_stream(
     tempo_floatingtime_t *floatingtime,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( floatingtime, noun, function, error )
	 || !value_support::check_byte_stream( byte_stream, byte_stream_size, 8, byte_order, function, error ) )
	{
		return -1;
	}
	floatingtime->timestamp = value_support::load<uint64_t>( byte_stream, byte_order );

	return 1;
}

int tempo_floatingtime_copy_from_64bit(
     tempo_floatingtime_t *floatingtime,
     uint64_t value_64bit,
     mishap_error_t **error )
{
	if( !value_support::check_pointer( floatingtime, noun, __func__, error ) )
	{
		return -1;
	}
	floatingtime->timestamp = value_64bit;

	return 1;
}

int tempo_floatingtime_copy_to_64bit(
     const tempo_floatingtime_t *floatingtime,
     uint64_t *value_64bit,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( floatingtime, noun, function, error )
	 || !value_support::check_pointer( value_64bit, "64-bit value", function, error ) )
	{
		return -1;
	}
	*value_64bit = floatingtime->timestamp;

	return 1;
}

int tempo_internal_floatingtime_copy_to_date_time_values(
     const tempo_floatingtime_t *floatingtime,
     tempo_date_time_values_t *date_time_values,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( floatingtime, noun, function, error )
	 || !value_support::check_pointer( date_time_values, "date time values", function, error ) )
	{
		return -1;
	}
	const double days = std::bit_cast<double>( floatingtime->timestamp );

	/* Written so that a NaN fails too. */
	if( !( days >= 0.0 && days < maximum_days ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid floatingtime - value out of bounds.", function );
		return -1;
	}
	const auto whole_days = static_cast<uint32_t>( days );
	const tempo_calendar::civil_date date = tempo_calendar::date_of_day_count( static_cast<int64_t>( whole_days ) - days_1899_12_30_to_1970 );

	if( date.year > 9999 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid floatingtime - year value out of bounds.", function );
		return -1;
	}
	double fraction = days - whole_days;
	tempo_date_time_values_t values {};

	values.year = static_cast<uint16_t>( date.year );
	values.month = static_cast<uint8_t>( date.month );
	values.day = static_cast<uint8_t>( date.day );
	values.hours = static_cast<uint8_t>( take_integer_part( fraction, 24.0 ) );
	values.minutes = static_cast<uint8_t>( take_integer_part( fraction, 60.0 ) );
	values.seconds = static_cast<uint8_t>( take_integer_part( fraction, 60.0 ) );
	values.milli_seconds = take_integer_part( fraction, 1000.0 );
	values.micro_seconds = take_integer_part( fraction, 1000.0 );
	values.nano_seconds = static_cast<uint16_t>( fraction * 1000.0 );

	*date_time_values = values;

	return 1;
}

TEMPO_DEFINE_STRING_OPERATIONS( floatingtime, floatingtime_traits )
