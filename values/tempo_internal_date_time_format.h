/*
 * What the six date-time formats share: the Gregorian calendar rules, and the
 * four string operations every format offers on its own value (size, copy at
 * an index, copy at index 0, hexadecimal writer), written once over a traits
 * type per format.
 *
 * The rule of these operations: a value always prints. The format converts
 * its value into a record and asks the formatter; when the conversion fails,
 * or the formatter finds the record not valid under the flags, the value is
 * written as its raw fields in hexadecimal in parentheses instead. A failed
 * conversion is reported into an error object of its own, which is dropped:
 * the caller's error object and its earlier messages are left alone.
 *
 * A format's traits give:
 *   value_type                    the format's value
 *   noun                          "FILETIME": "%s: invalid FILETIME."
 *   hexadecimal_noun              "%s: unable to <it> to hexadecimal UTF-8 string."
 *   copy_noun                     "%s: unable to copy <it> to UTF-8 string."
 *   set_string_message_widths     unit sizes whose formatter failure reads
 *                                 "%s: unable to set UTF-16 string."
 *   pre_hexadecimal_check_widths  unit sizes whose copy checks the string
 *                                 before it falls back to the hexadecimal form
 *   pre_hexadecimal_checks_size   that check covers the string size as well
 *   check_value()                 a check of the value's state made before
 *                                 the string arguments (true for most)
 *   convert()                     the conversion into the record
 *   hexadecimal_fields()          the fields of the hexadecimal form
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "values/tempo_date_time_values.h"
#include "values/value_internal_support.h"

namespace tempo_calendar {

constexpr bool is_leap_year( uint64_t year )
{
	return ( year % 4 == 0 && year % 100 != 0 ) || year % 400 == 0;
}

/* Days of a month 1 to 12 of a year; 0 for another month. */
constexpr uint32_t days_in_month( uint64_t year, uint32_t month )
{
	constexpr uint8_t days[ 12 ] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

	if( month < 1 || month > 12 )
	{
		return 0;
	}
	if( month == 2 && is_leap_year( year ) )
	{
		return 29;
	}
	return days[ month - 1 ];
}

constexpr uint32_t days_in_year( uint64_t year )
{
	return is_leap_year( year ) ? 366 : 365;
}

/* Days of the hundred years from a year that ends in 00 or 01: the century
 * holds the leap day of its year divisible by 400 only when it starts there. */
constexpr uint32_t days_in_century( uint64_t year )
{
	return year % 400 == 0 ? 36525 : 36524;
}

static_assert( days_in_month( 2000, 2 ) == 29 && days_in_month( 1900, 2 ) == 28 && days_in_month( 2100, 2 ) == 28 );
static_assert( days_in_month( 2021, 13 ) == 0 && days_in_month( 2021, 0 ) == 0 );

constexpr int64_t floor_divide( int64_t dividend, int64_t divisor )
{
	const int64_t quotient = dividend / divisor;

	return ( dividend % divisor < 0 ) ? quotient - 1 : quotient;
}

constexpr int64_t floor_modulo( int64_t dividend, int64_t divisor )
{
	const int64_t remainder = dividend % divisor;

	return remainder < 0 ? remainder + divisor : remainder;
}

static_assert( floor_divide( -1, 1000 ) == -1 && floor_modulo( -1, 1000 ) == 999 );
static_assert( floor_divide( INT64_MIN, 1000000000 ) == -9223372037 );

struct civil_date
{
	int64_t year;   /* proleptic Gregorian, 0 for 1 BC */
	uint32_t month; /* 1 to 12 */
	uint32_t day;   /* 1 to 31 */
};

/* The date of a count of days since 1970-01-01, in constant time for any
 * count below 2^62 either way: whole 400-year cycles (146097 days each)
 * counted from 0000-03-01, so that the leap day ends the year of a cycle,
 * then the year within the cycle and the month counted from March. The
 * formats' own walks over centuries, years and months give the same dates;
 * this one does not grow with the distance. */
constexpr civil_date date_of_day_count( int64_t days )
{
	/* 719468 days from 0000-03-01 to 1970-01-01. */
	const int64_t shifted = days + 719468;
	const int64_t era = floor_divide( shifted, 146097 );
	const auto day_of_era = static_cast<uint32_t>( shifted - era * 146097 );
	const uint32_t year_of_era = ( day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096 ) / 365;
	const uint32_t day_of_year = day_of_era - ( 365 * year_of_era + year_of_era / 4 - year_of_era / 100 );
	const uint32_t month_from_march = ( 5 * day_of_year + 2 ) / 153;
	const uint32_t day = day_of_year - ( 153 * month_from_march + 2 ) / 5 + 1;
	const uint32_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;

	return civil_date {
		.year  = era * 400 + year_of_era + ( month <= 2 ? 1 : 0 ),
		.month = month,
		.day   = day,
	};
}

static_assert( date_of_day_count( 0 ).year == 1970 && date_of_day_count( 0 ).month == 1 && date_of_day_count( 0 ).day == 1 );
static_assert( date_of_day_count( 10956 ).year == 1999 && date_of_day_count( 10957 ).year == 2000 );
static_assert( date_of_day_count( -1 ).year == 1969 && date_of_day_count( -1 ).month == 12 && date_of_day_count( -1 ).day == 31 );
static_assert( date_of_day_count( 11016 ).month == 2 && date_of_day_count( 11016 ).day == 29 );
static_assert( date_of_day_count( -719528 ).year == 0 && date_of_day_count( -719529 ).year == -1 );

} // namespace tempo_calendar

namespace tempo_format {

/* One field of a hexadecimal form: "0x" and digits lower-case digits. */
struct hexadecimal_field
{
	uint64_t value; /* the raw field */
	int digits;     /* 4, 8 or 16 */
};

inline constexpr int maximum_hexadecimal_fields = 8;

/* "(", the fields as "0x..." separated by single spaces, ")" and the NUL. */
template <typename Traits>
size_t hexadecimal_size( const typename Traits::value_type *value )
{
	hexadecimal_field fields[ maximum_hexadecimal_fields ] {};
	const int number_of_fields = Traits::hexadecimal_fields( value, fields );
	size_t size = 3 + static_cast<size_t>( number_of_fields - 1 );

	for( int field = 0; field < number_of_fields; field++ )
	{
		size += 2 + static_cast<size_t>( fields[ field ].digits );
	}
	return size;
}

template <typename Traits, typename Unit>
int copy_to_string_in_hexadecimal(
     const typename Traits::value_type *value,
     Unit *string,
     size_t string_size,
     size_t *string_index,
     const char *function,
     mishap_error_t **error )
{
	if( !value_support::check_pointer( value, Traits::noun, function, error )
	 || !Traits::check_value( value, function, error )
	 || !value_support::check_string_arguments( string, string_size, string_index, function, error ) )
	{
		return -1;
	}
	hexadecimal_field fields[ maximum_hexadecimal_fields ] {};
	const int number_of_fields = Traits::hexadecimal_fields( value, fields );
	const size_t size = hexadecimal_size<Traits>( value );

	if( !value_support::has_room( string_size, *string_index, size ) )
	{
		value_support::set_string_too_small<Unit>( function, error );
		return -1;
	}
	Unit *text = &( string[ *string_index ] );
	size_t position = 0;

	text[ position++ ] = '(';

	for( int field = 0; field < number_of_fields; field++ )
	{
		if( field > 0 )
		{
			text[ position++ ] = ' ';
		}
		text[ position++ ] = '0';
		text[ position++ ] = 'x';

		for( int digit = fields[ field ].digits - 1; digit >= 0; digit-- )
		{
			text[ position++ ] = static_cast<Unit>(
			 value_support::lower_hexadecimal_digits[ ( fields[ field ].value >> ( 4 * digit ) ) & 0x0f ] );
		}
	}
	text[ position++ ] = ')';
	text[ position++ ] = 0;

	*string_index += position;

	return 1;
}

/* The conversion into a record of this call; a failure is dropped with its
 * own error object. True when the record holds the value. */
template <typename Traits>
bool convert_quietly( const typename Traits::value_type *value, tempo_date_time_values_t &date_time_values )
{
	mishap_error_t *conversion_error = nullptr;
	const int result = Traits::convert( value, &date_time_values, &conversion_error );

	mishap_error_free( &conversion_error );

	return result == 1;
}

template <typename Traits>
int get_string_size(
     const typename Traits::value_type *value,
     size_t *string_size,
     uint32_t string_format_flags,
     const char *function,
     mishap_error_t **error )
{
	if( !value_support::check_pointer( value, Traits::noun, function, error )
	 || !Traits::check_value( value, function, error ) )
	{
		return -1;
	}
	if( !value_support::check_pointer( string_size, "string size", function, error ) )
	{
		return -1;
	}
	tempo_date_time_values_t date_time_values {};
	int result = 0;

	if( convert_quietly<Traits>( value, date_time_values ) )
	{
		result = tempo_date_time_values_get_string_size( &date_time_values, string_size, string_format_flags, error );

		if( result == -1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to get string size.", function );
			return -1;
		}
	}
	if( result != 1 )
	{
		*string_size = hexadecimal_size<Traits>( value );
	}
	return 1;
}

template <typename Unit>
int format_date_time_values(
     const tempo_date_time_values_t *date_time_values,
     Unit *string,
     size_t string_size,
     size_t *string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	if constexpr( sizeof( Unit ) == 1 )
	{
		return tempo_date_time_values_copy_to_utf8_string_with_index( date_time_values, string, string_size, string_index, string_format_flags, error );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		return tempo_date_time_values_copy_to_utf16_string_with_index( date_time_values, string, string_size, string_index, string_format_flags, error );
	}
	else
	{
		return tempo_date_time_values_copy_to_utf32_string_with_index( date_time_values, string, string_size, string_index, string_format_flags, error );
	}
}

/* The copy at an index; hexadecimal_writer is the format's public writer of
 * the same width, so that its failure names it. */
template <typename Traits, typename Unit>
int copy_to_string_with_index(
     const typename Traits::value_type *value,
     Unit *string,
     size_t string_size,
     size_t *string_index,
     uint32_t string_format_flags,
     int ( *hexadecimal_writer )( const typename Traits::value_type *, Unit *, size_t, size_t *, mishap_error_t ** ),
     const char *function,
     mishap_error_t **error )
{
	constexpr const char *name = value_support::unit_name<Unit>;

	if( !value_support::check_pointer( value, Traits::noun, function, error ) )
	{
		return -1;
	}
	tempo_date_time_values_t date_time_values {};
	int result = 0;

	if( convert_quietly<Traits>( value, date_time_values ) )
	{
		result = format_date_time_values( &date_time_values, string, string_size, string_index, string_format_flags, error );

		if( result == -1 )
		{
			if( ( Traits::set_string_message_widths & sizeof( Unit ) ) != 0 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
				 "%s: unable to set %s string.", function, name );
			}
			else
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
				 "%s: unable to copy date time values to %s string.", function, name );
			}
			return -1;
		}
	}
	if( result != 1 )
	{
		if( ( Traits::pre_hexadecimal_check_widths & sizeof( Unit ) ) != 0 )
		{
			if( string == nullptr )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
				 "%s: invalid %s string.", function, name );
				return -1;
			}
			if( Traits::pre_hexadecimal_checks_size && string_size > value_support::maximum_size )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
				 "%s: invalid %s string size value exceeds maximum.", function, name );
				return -1;
			}
		}
		if( hexadecimal_writer( value, string, string_size, string_index, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
			 "%s: unable to %s to hexadecimal %s string.", function, Traits::hexadecimal_noun, name );
			return -1;
		}
	}
	return 1;
}

/* The copy at index 0, through the format's public copy at an index. */
template <typename Traits, typename Unit>
int copy_to_string(
     const typename Traits::value_type *value,
     Unit *string,
     size_t string_size,
     uint32_t string_format_flags,
     int ( *copy_with_index )( const typename Traits::value_type *, Unit *, size_t, size_t *, uint32_t, mishap_error_t ** ),
     const char *function,
     mishap_error_t **error )
{
	size_t string_index = 0;

	if( copy_with_index( value, string, string_size, &string_index, string_format_flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy %s to %s string.", function, Traits::copy_noun, value_support::unit_name<Unit> );
		return -1;
	}
	return 1;
}

/* Most formats have no state to check beyond a non-null value. */
struct no_value_check
{
	template <typename Value>
	static bool check_value( const Value *, const char *, mishap_error_t ** )
	{
		return true;
	}
};

} // namespace tempo_format

/*
 * The ten public string operations of a format named tempo_<name>_..., each
 * a call of the shared operation with its own name for the messages.
 */
#define TEMPO_DEFINE_STRING_OPERATIONS_WIDTH( name, traits, width, unit ) \
int tempo_internal_##name##_copy_to_utf##width##_string_in_hexadecimal( \
     const traits::value_type *value, unit *string, size_t string_size, size_t *string_index, mishap_error_t **error ) \
{ \
	return tempo_format::copy_to_string_in_hexadecimal<traits>( value, string, string_size, string_index, __func__, error ); \
} \
int tempo_##name##_copy_to_utf##width##_string_with_index( \
     const traits::value_type *value, unit *string, size_t string_size, size_t *string_index, \
     uint32_t string_format_flags, mishap_error_t **error ) \
{ \
	return tempo_format::copy_to_string_with_index<traits>( value, string, string_size, string_index, string_format_flags, \
	 &tempo_internal_##name##_copy_to_utf##width##_string_in_hexadecimal, __func__, error ); \
} \
int tempo_##name##_copy_to_utf##width##_string( \
     const traits::value_type *value, unit *string, size_t string_size, uint32_t string_format_flags, mishap_error_t **error ) \
{ \
	return tempo_format::copy_to_string<traits>( value, string, string_size, string_format_flags, \
	 &tempo_##name##_copy_to_utf##width##_string_with_index, __func__, error ); \
}

#define TEMPO_DEFINE_STRING_OPERATIONS( name, traits ) \
int tempo_##name##_get_string_size( \
     const traits::value_type *value, size_t *string_size, uint32_t string_format_flags, mishap_error_t **error ) \
{ \
	return tempo_format::get_string_size<traits>( value, string_size, string_format_flags, __func__, error ); \
} \
TEMPO_DEFINE_STRING_OPERATIONS_WIDTH( name, traits, 8, uint8_t ) \
TEMPO_DEFINE_STRING_OPERATIONS_WIDTH( name, traits, 16, uint16_t ) \
TEMPO_DEFINE_STRING_OPERATIONS_WIDTH( name, traits, 32, uint32_t )
