/*
 * FAT date and time: the words, their conversion into the broken-down record
 * (no validation: the formatter decides) and the string operations shared
 * by every date-time format.
 */
#include "values/tempo_fat_date_time.h"

#include "values/tempo_internal_date_time_format.h"
#include "values/value_internal_support.h"

namespace {

constexpr const char *noun = "FAT date time";

// Supplies the shared string operations with this format's names, its conversion and the fields of
// its hexadecimal fallback.
struct fat_traits : tempo_format::no_value_check
{
	using value_type = tempo_fat_date_time_t;

	static constexpr const char *noun = ::noun;
	static constexpr const char *hexadecimal_noun = "FAT date time values";
	static constexpr const char *copy_noun = "FAT date time";
	static constexpr size_t set_string_message_widths = 0;
	static constexpr size_t pre_hexadecimal_check_widths = 0;
	static constexpr bool pre_hexadecimal_checks_size = false;

	// The conversion never refuses the bit fields; out-of-range values such as month 0 reach the
	// formatter, whose 0 result leads to the hexadecimal form.
	static int convert( const value_type *value, tempo_date_time_values_t *date_time_values, mishap_error_t **error )
	{
		return tempo_internal_fat_date_time_copy_to_date_time_values( value, date_time_values, error );
	}
	// Lists the date word and then the time word, each as four hexadecimal digits, and returns the
	// field count 2.
	static int hexadecimal_fields( const value_type *value, tempo_format::hexadecimal_field *fields )
	{
		fields[ 0 ] = { value->date, 4 };
		fields[ 1 ] = { value->time, 4 };
		return 2;
	}
};

} // namespace

int tempo_fat_date_time_initialize(
     tempo_fat_date_time_t **fat_date_time,
     mishap_error_t **error )
{
	return value_support::record_initialize( fat_date_time, noun, __func__, error );
}

int tempo_fat_date_time_free(
     tempo_fat_date_time_t **fat_date_time,
     mishap_error_t **error )
{
	return value_support::record_free( fat_date_time, noun, __func__, error );
}

int tempo_fat_date_time_copy_from_byte_stream(
     tempo_fat_date_time_t *fat_date_time,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	static const char *function = __func__;

	// Asks check_byte_stream for the 4 bytes that the two words take.
	if( !value_support::check_pointer( fat_date_time, noun, function, error )
	 || !value_support::check_byte_stream( byte_stream, byte_stream_size, 4, byte_order, function, error ) )
	{
		return -1;
	}
	/* The date word comes first in both byte orders. */
	fat_date_time->date = value_support::load<uint16_t>( byte_stream, byte_order );
	fat_date_time->time = value_support::load<uint16_t>( &( byte_stream[ 2 ] ), byte_order );

	return 1;
}

int tempo_fat_date_time_copy_from_32bit(
     tempo_fat_date_time_t *fat_date_time,
     uint32_t value_32bit,
     mishap_error_t **error )
{
	if( !value_support::check_pointer( fat_date_time, noun, __func__, error ) )
	{
		return -1;
	}
	// The date takes the low half: 0x6da35225 gives date 0x5225 and time 0x6da3, and copy_to_32bit
	// rebuilds the same word.
	fat_date_time->date = static_cast<uint16_t>( value_32bit & 0xffff );
	fat_date_time->time = static_cast<uint16_t>( value_32bit >> 16 );

	return 1;
}

int tempo_fat_date_time_copy_to_32bit(
     const tempo_fat_date_time_t *fat_date_time,
     uint32_t *value_32bit,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( fat_date_time, noun, function, error )
	 || !value_support::check_pointer( value_32bit, "32-bit value", function, error ) )
	{
		return -1;
	}
	*value_32bit = ( static_cast<uint32_t>( fat_date_time->time ) << 16 ) | fat_date_time->date;

	return 1;
}

int tempo_internal_fat_date_time_copy_to_date_time_values(
     const tempo_fat_date_time_t *fat_date_time,
     tempo_date_time_values_t *date_time_values,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( fat_date_time, noun, function, error )
	 || !value_support::check_pointer( date_time_values, "date time values", function, error ) )
	{
		return -1;
	}
	const uint16_t date = fat_date_time->date;
	const uint16_t time = fat_date_time->time;

	// The year field holds 0 to 127, so years run from 1980 to 2107 and always pass the
	// formatter's 9999 limit; date 0x5225 gives 41 + 1980 = 2021, month 1, day 5.
	date_time_values->year          = static_cast<uint16_t>( ( ( date >> 9 ) & 0x7f ) + 1980 );
	date_time_values->month         = static_cast<uint8_t>( ( date >> 5 ) & 0x0f );
	date_time_values->day           = static_cast<uint8_t>( date & 0x1f );
	// Time 0x6da3 gives 13 hours, 45 minutes and 3 * 2 = 6 seconds; the five-bit hours field can
	// reach 31 and the seconds 62, values that is_valid refuses.
	date_time_values->hours         = static_cast<uint8_t>( ( time >> 11 ) & 0x1f );
	date_time_values->minutes       = static_cast<uint8_t>( ( time >> 5 ) & 0x3f );
	date_time_values->seconds       = static_cast<uint8_t>( ( time & 0x1f ) * 2 );
	// FAT holds no fraction, so the fraction fields are set to zero rather than left as the caller
	// had them.
	date_time_values->milli_seconds = 0;
	date_time_values->micro_seconds = 0;
	date_time_values->nano_seconds  = 0;

	return 1;
}

// Instantiates, with fat_traits, the shared string operations declared in the header.
TEMPO_DEFINE_STRING_OPERATIONS( fat_date_time, fat_traits )
