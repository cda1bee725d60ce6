/*
 * FILETIME: the count, its conversion into the broken-down record (the time
 * of day by division, the date from the day count in constant time), and the
 * string operations shared by every date-time format. The largest count is
 * some 21 million days, near the year 60000.
 */
#include "values/tempo_filetime.h"

#include "values/tempo_internal_date_time_format.h"
#include "values/value_internal_support.h"

namespace {

constexpr const char *noun = "FILETIME";

/* Days from 1601-01-01 to 1970-01-01: 369 years, 89 of them leap years. */
constexpr int64_t days_1601_to_1970 = 369 * 365 + 89;

static_assert( days_1601_to_1970 == 134774 );

// Joins the two halves into the 64-bit count of 100-nanosecond intervals: upper 0x01d6e368 and
// lower 0xfa680a07 give 0x01d6e368fa680a07.
uint64_t count_of( const tempo_filetime_t *filetime )
{
	return ( static_cast<uint64_t>( filetime->upper ) << 32 ) | filetime->lower;
}

// Splits the count back into the two halves, the inverse of count_of, so a count stored here reads
// back unchanged.
void set_count( tempo_filetime_t *filetime, uint64_t count )
{
	filetime->lower = static_cast<uint32_t>( count & 0xffffffffUL );
	filetime->upper = static_cast<uint32_t>( count >> 32 );
}

// The bit tests in the shared copy are (width & sizeof(Unit)); with 2 here only the UTF-16 copy (2
// & 2) gets the "unable to set" message and the null and size check before the hexadecimal
// fallback, while UTF-8 (2 & 1) and UTF-32 (2 & 4) do not.
struct filetime_traits : tempo_format::no_value_check
{
	using value_type = tempo_filetime_t;

	static constexpr const char *noun = ::noun;
	static constexpr const char *hexadecimal_noun = "FILETIME";
	static constexpr const char *copy_noun = "FILETIME";
	static constexpr size_t set_string_message_widths = sizeof( uint16_t );
	static constexpr size_t pre_hexadecimal_check_widths = sizeof( uint16_t );
	static constexpr bool pre_hexadecimal_checks_size = true;

	static int convert( const value_type *value, tempo_date_time_values_t *date_time_values, mishap_error_t **error )
	{
		return tempo_internal_filetime_copy_to_date_time_values( value, date_time_values, error );
	}
	static int hexadecimal_fields( const value_type *value, tempo_format::hexadecimal_field *fields )
	{
		// Upper half first, so the text reads as the whole count; two 8-digit fields make 1 + 10 +
		// 1 + 10 + 1 + 1 = 24 units with the NUL.
		fields[ 0 ] = { value->upper, 8 };
		fields[ 1 ] = { value->lower, 8 };
		return 2;
	}
};

} // namespace

int tempo_filetime_initialize(
     tempo_filetime_t **filetime,
     mishap_error_t **error )
{
	return value_support::record_initialize( filetime, noun, __func__, error );
}

int tempo_filetime_free(
     tempo_filetime_t **filetime,
     mishap_error_t **error )
{
	return value_support::record_free( filetime, noun, __func__, error );
}

int tempo_filetime_add(
     tempo_filetime_t *filetime,
     const tempo_filetime_t *additional_filetime,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( filetime, noun, function, error )
	 || !value_support::check_pointer( additional_filetime, "additional FILETIME", function, error ) )
	{
		return -1;
	}
	// Unsigned 64-bit addition wraps, so a sum past 2^64 - 1 keeps only its low 64 bits and no
	// error is raised.
	set_count( filetime, count_of( filetime ) + count_of( additional_filetime ) );

	return 1;
}

int tempo_filetime_copy_from_byte_stream(
     tempo_filetime_t *filetime,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( filetime, noun, function, error )
	 || !value_support::check_byte_stream( byte_stream, byte_stream_size, 8, byte_order, function, error ) )
	{
		return -1;
	}
	// The byte stream was checked to hold the 8 bytes read here, in the byte order given.
	set_count( filetime, value_support::load<uint64_t>( byte_stream, byte_order ) );

	return 1;
}

int tempo_filetime_copy_from_64bit(
     tempo_filetime_t *filetime,
     uint64_t value_64bit,
     mishap_error_t **error )
{
	if( !value_support::check_pointer( filetime, noun, __func__, error ) )
	{
		return -1;
	}
	set_count( filetime, value_64bit );

	return 1;
}

int tempo_filetime_copy_to_64bit(
     const tempo_filetime_t *filetime,
     uint64_t *value_64bit,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( filetime, noun, function, error )
	 || !value_support::check_pointer( value_64bit, "64-bit value", function, error ) )
	{
		return -1;
	}
	*value_64bit = count_of( filetime );

	return 1;
}

int tempo_internal_filetime_copy_to_date_time_values(
     const tempo_filetime_t *filetime,
     tempo_date_time_values_t *date_time_values,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( filetime, noun, function, error )
	 || !value_support::check_pointer( date_time_values, "date time values", function, error ) )
	{
		return -1;
	}
	uint64_t count = count_of( filetime );
	// The record is filled locally and copied out only after the year check passes, so a failed
	// conversion leaves the caller's record unchanged.
	tempo_date_time_values_t values {};

	// Each step takes the remainder as one field and divides it away; the lowest digit counts 100
	// ns, so nano_seconds is 0 to 900 in steps of 100. A count of 864000000000 leaves 0 in every
	// field and 1 whole day.
	values.nano_seconds = static_cast<uint16_t>( ( count % 10 ) * 100 );
	count /= 10;
	values.micro_seconds = static_cast<uint16_t>( count % 1000 );
	count /= 1000;
	values.milli_seconds = static_cast<uint16_t>( count % 1000 );
	count /= 1000;
	values.seconds = static_cast<uint8_t>( count % 60 );
	count /= 60;
	values.minutes = static_cast<uint8_t>( count % 60 );
	count /= 60;
	values.hours = static_cast<uint8_t>( count % 24 );
	count /= 24;

	// At most about 21.35 million days remain, so the cast to int64_t cannot overflow; shifting by
	// the 1601 offset makes it a count from 1970, and 1 day there gives 1601-01-02.
	const tempo_calendar::civil_date date = tempo_calendar::date_of_day_count( static_cast<int64_t>( count ) - days_1601_to_1970 );

	// A count of 0 is 1601-01-01, so only the upper bound can fail; the record's four-digit year
	// stops at 9999 while the largest count reaches near 60000.
	if( date.year > 9999 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid FILETIME - year value out of bounds.", function );
		return -1;
	}
	values.year = static_cast<uint16_t>( date.year );
	values.month = static_cast<uint8_t>( date.month );
	values.day = static_cast<uint8_t>( date.day );

	*date_time_values = values;

	return 1;
}

int morsel_filetime_copy_from_integer(
     tempo_filetime_t *filetime,
     uint64_t integer_value,
     size_t integer_value_size,
     mishap_error_t **error )
{
	static const char *function = __func__;

	// The size is in bits; any size other than 64 is refused before the value is touched.
	if( integer_value_size != 64 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported integer value size.", function );
		return -1;
	}
	// The pointer check in the 64-bit copy covers a null filetime; this message is added to the
	// error it sets.
	if( tempo_filetime_copy_from_64bit( filetime, integer_value, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy filetime from 64-bit value.", function );
		return -1;
	}
	return 1;
}

int morsel_filetime_copy_to_integer(
     const tempo_filetime_t *filetime,
     uint64_t *integer_value,
     size_t *integer_value_size,
     mishap_error_t **error )
{
	static const char *function = __func__;

	// The size pointer is checked first and written only after the count has been copied, so a
	// failure leaves it unchanged.
	if( !value_support::check_pointer( integer_value_size, "integer value size", function, error ) )
	{
		return -1;
	}
	if( tempo_filetime_copy_to_64bit( filetime, integer_value, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy filetime to 64-bit value.", function );
		return -1;
	}
	*integer_value_size = 64;

	return 1;
}

// Expands to the size query and the nine UTF-8, UTF-16 and UTF-32 copies, each passing its own
// name to the shared operations for the messages.
TEMPO_DEFINE_STRING_OPERATIONS( filetime, filetime_traits )
