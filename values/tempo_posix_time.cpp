/*
 * POSIX time: the setters and getters, the conversion into the broken-down
 * record and the string operations shared by every date-time format.
 *
 * The count is split by floor division, so that an instant before the epoch
 * borrows as any subtraction of a duration from a date does: -1 microsecond
 * is 1969-12-31 23:59:59.999999. The date comes from the day count in
 * constant time, whatever the count's magnitude: 64-bit seconds reach some
 * 292 billion years either way, far outside the 16-bit year of the record,
 * and such counts do not convert.
 */
#include "values/tempo_posix_time.h"

#include <sys/types.h>

#include "values/tempo_internal_date_time_format.h"
#include "values/value_internal_support.h"

namespace {

// Stores a POSIX time as a zero-extended 64-bit count, tagged with a value type that fixes its
// width and unit, and converts it into the broken-down record used by the shared string
// operations. The setters check the type against the width of the value they are given, and each
// getter returns the count only through a function of matching width. The conversion reads the
// count as signed, splits off the sub-second part with floor division and derives the calendar
// date. The value type is the shared state: any type outside 1 to 8 fails check_value_type, so the
// getters and the conversion refuse the record until a setter has stored a valid type.
constexpr const char *noun = "POSIX time";

constexpr bool is_32bit_value_type( uint8_t value_type )
{
	return value_type == 1 || value_type == 2;
}

// Types 3 to 8 inclusive. Together with is_32bit_value_type, this leaves 0 and 9 to 255 as
// invalid.
constexpr bool is_64bit_value_type( uint8_t value_type )
{
	return value_type >= 3 && value_type <= 8;
}

constexpr bool is_value_type( uint8_t value_type )
{
	return is_32bit_value_type( value_type ) || is_64bit_value_type( value_type );
}

// Reports an unsupported value type and returns false, so callers can chain it in an || of checks.
// It dereferences posix_time without testing it, so callers must check the pointer first.
bool check_value_type( const tempo_posix_time_t *posix_time, const char *function, mishap_error_t **error )
{
	if( !is_value_type( posix_time->value_type ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: invalid POSIX time - unsupported value type.", function );
		return false;
	}
	return true;
}

// The message used when a setter is handed a value type it cannot take.
void set_unsupported_value_type( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
	 "%s: unsupported value type.", function );
}

/* The value types stored in Stored: 1 and 2 in 32 bits, 3 to 8 in 64. */
template <typename Stored>
constexpr bool is_stored_as( uint8_t value_type )
{
	return sizeof( Stored ) == 4 ? is_32bit_value_type( value_type ) : is_64bit_value_type( value_type );
}

// Shared body of the 32-bit and 64-bit setters. The type must match the width of Stored, e.g.
// copy_from_32bit with type 3 fails and leaves the record unchanged; a 32-bit value is
// zero-extended into timestamp.
template <typename Stored>
int copy_from_stored( tempo_posix_time_t *posix_time, Stored value, uint8_t value_type, const char *function, mishap_error_t **error )
{
	if( !value_support::check_pointer( posix_time, noun, function, error ) )
	{
		return -1;
	}
	if( !is_stored_as<Stored>( value_type ) )
	{
		set_unsupported_value_type( function, error );
		return -1;
	}
	posix_time->timestamp = value;
	posix_time->value_type = value_type;

	return 1;
}

// Shared body of the getters. The record's type is checked before the output pointers, and nothing
// is written unless every check passes. For values stored through these setters, the width match
// means the cast below drops no set bits.
template <typename Stored>
int copy_to_stored( const tempo_posix_time_t *posix_time, Stored *value, uint8_t *value_type, const char *function, mishap_error_t **error )
{
	if( !value_support::check_pointer( posix_time, noun, function, error ) )
	{
		return -1;
	}
	if( !is_stored_as<Stored>( posix_time->value_type ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: invalid POSIX time - unsupported value type.", function );
		return -1;
	}
	// A null output is reported in the arguments domain, with the width in the message, e.g.
	// "invalid 32-bit value."
	if( value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %zd-bit value.", function, static_cast<ssize_t>( 8 * sizeof( Stored ) ) );
		return -1;
	}
	if( !value_support::check_pointer( value_type, "value type", function, error ) )
	{
		return -1;
	}
	*value = static_cast<Stored>( posix_time->timestamp );
	*value_type = posix_time->value_type;

	return 1;
}

// Unlike the NSF and SYSTEMTIME traits, these supply their own check_value and set
// pre_hexadecimal_checks_size to true, because the length of the hexadecimal form follows from the
// value type.
struct posix_time_traits
{
	using value_type = tempo_posix_time_t;

	static constexpr const char *noun = ::noun;
	static constexpr const char *hexadecimal_noun = "POSIX time";
	static constexpr const char *copy_noun = "POSIX time";
	static constexpr size_t set_string_message_widths = sizeof( uint32_t );
	static constexpr size_t pre_hexadecimal_check_widths = sizeof( uint32_t );
	static constexpr bool pre_hexadecimal_checks_size = true;

	/* The size and the hexadecimal writer need a value type for their size. */
	static bool check_value( const value_type *value, const char *function, mishap_error_t **error )
	{
		return check_value_type( value, function, error );
	}
	static int convert( const value_type *value, tempo_date_time_values_t *date_time_values, mishap_error_t **error )
	{
		return tempo_internal_posix_time_copy_to_date_time_values( value, date_time_values, error );
	}
	static int hexadecimal_fields( const value_type *value, tempo_format::hexadecimal_field *fields )
	{
		// One field, 8 digits for the 32-bit types and 16 for the others.
		fields[ 0 ] = { value->timestamp, is_32bit_value_type( value->value_type ) ? 8 : 16 };
		return 1;
	}
};

using tempo_calendar::civil_date;
using tempo_calendar::date_of_day_count;
using tempo_calendar::floor_divide;
using tempo_calendar::floor_modulo;

} // namespace

int tempo_posix_time_initialize(
     tempo_posix_time_t **posix_time,
     mishap_error_t **error )
{
	return value_support::record_initialize( posix_time, noun, __func__, error );
}

int tempo_posix_time_free(
     tempo_posix_time_t **posix_time,
     mishap_error_t **error )
{
	return value_support::record_free( posix_time, noun, __func__, error );
}

int tempo_posix_time_copy_from_byte_stream(
     tempo_posix_time_t *posix_time,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int byte_order,
     uint8_t value_type,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( posix_time, noun, function, error ) )
	{
		return -1;
	}
	if( !value_support::check_pointer( byte_stream, "byte stream", function, error ) )
	{
		return -1;
	}
	if( byte_stream_size > value_support::maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: byte stream size exceeds maximum.", function );
		return -1;
	}
	if( byte_order != ENDIAN_BIG && byte_order != ENDIAN_LITTLE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported byte order.", function );
		return -1;
	}
	// The type is checked before the size, because the number of bytes needed, 4 or 8, follows
	// from the type.
	if( !is_value_type( value_type ) )
	{
		set_unsupported_value_type( function, error );
		return -1;
	}
	const size_t stored_size = is_32bit_value_type( value_type ) ? 4 : 8;

	if( byte_stream_size < stored_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: byte stream too small.", function );
		return -1;
	}
	// Only the first stored_size bytes are read; a longer stream is accepted and the rest ignored.
	// A 32-bit load is zero-extended into timestamp.
	if( stored_size == 4 )
	{
		posix_time->timestamp = value_support::load<uint32_t>( byte_stream, byte_order );
	}
	else
	{
		posix_time->timestamp = value_support::load<uint64_t>( byte_stream, byte_order );
	}
	// The type is written last and only on success, so a failed call leaves the record's type as
	// it was.
	posix_time->value_type = value_type;

	return 1;
}

int tempo_posix_time_copy_from_32bit(
     tempo_posix_time_t *posix_time,
     uint32_t value_32bit,
     uint8_t value_type,
     mishap_error_t **error )
{
	return copy_from_stored<uint32_t>( posix_time, value_32bit, value_type, __func__, error );
}

int tempo_posix_time_copy_to_32bit(
     const tempo_posix_time_t *posix_time,
     uint32_t *value_32bit,
     uint8_t *value_type,
     mishap_error_t **error )
{
	return copy_to_stored<uint32_t>( posix_time, value_32bit, value_type, __func__, error );
}

int tempo_posix_time_copy_from_64bit(
     tempo_posix_time_t *posix_time,
     uint64_t value_64bit,
     uint8_t value_type,
     mishap_error_t **error )
{
	return copy_from_stored<uint64_t>( posix_time, value_64bit, value_type, __func__, error );
}

int tempo_posix_time_copy_to_64bit(
     const tempo_posix_time_t *posix_time,
     uint64_t *value_64bit,
     uint8_t *value_type,
     mishap_error_t **error )
{
	return copy_to_stored<uint64_t>( posix_time, value_64bit, value_type, __func__, error );
}

int tempo_internal_posix_time_copy_to_date_time_values(
     const tempo_posix_time_t *posix_time,
     tempo_date_time_values_t *date_time_values,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( posix_time, noun, function, error )
	 || !check_value_type( posix_time, function, error )
	 || !value_support::check_pointer( date_time_values, "date time values", function, error ) )
	{
		return -1;
	}
	tempo_date_time_values_t values {};
	int64_t seconds = 0;

	if( is_32bit_value_type( posix_time->value_type ) )
	{
		// The 32-bit types are signed: the low 32 bits are read as int32_t and sign-extended, e.g.
		// 0xfffffff0 becomes -16.
		seconds = static_cast<int32_t>( static_cast<uint32_t>( posix_time->timestamp ) );
	}
	else
	{
		const auto count = static_cast<int64_t>( posix_time->timestamp );

		// Types 3 and 4 hold seconds, 5 and 6 microseconds, and 7 and 8 nanoseconds; the two types
		// of each pair take the same path here.
		if( posix_time->value_type <= 4 )
		{
			seconds = count;
		}
		else if( posix_time->value_type <= 6 )
		{
			// Floor modulo keeps the fraction in 0 to 999999, and floor division borrows a second
			// for negative counts, e.g. -1500000 gives seconds -2 and 500000, which is 500 ms and
			// 0 µs.
			const int64_t micro_seconds = floor_modulo( count, 1000000 );

			seconds = floor_divide( count, 1000000 );
			values.milli_seconds = static_cast<uint16_t>( micro_seconds / 1000 );
			values.micro_seconds = static_cast<uint16_t>( micro_seconds % 1000 );
		}
		else
		{
			// The same floor split by 10^9, e.g. 1234567891 gives seconds 1 and 234567891, which
			// is 234 ms, 567 µs and 891 ns.
			const int64_t nano_seconds = floor_modulo( count, 1000000000 );

			seconds = floor_divide( count, 1000000000 );
			values.milli_seconds = static_cast<uint16_t>( nano_seconds / 1000000 );
			values.micro_seconds = static_cast<uint16_t>( ( nano_seconds / 1000 ) % 1000 );
			values.nano_seconds = static_cast<uint16_t>( nano_seconds % 1000 );
		}
	}
	// The same floor split by day keeps second_of_day in 0 to 86399 and puts negative counts on
	// the earlier day, e.g. -90000 gives day -2 (1969-12-30) at 82800 s, which is 23:00:00.
	const int64_t second_of_day = floor_modulo( seconds, 86400 );
	const civil_date date = date_of_day_count( floor_divide( seconds, 86400 ) );

	// The record's year is 16 bits, so this range is exactly what the cast below can hold.
	if( date.year < 0 || date.year > 65535 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported timestamp.", function );
		return -1;
	}
	values.year = static_cast<uint16_t>( date.year );
	values.month = static_cast<uint8_t>( date.month );
	values.day = static_cast<uint8_t>( date.day );
	// Since second_of_day is below 86400, hours stays within 0 to 23.
	values.hours = static_cast<uint8_t>( second_of_day / 3600 );
	values.minutes = static_cast<uint8_t>( ( second_of_day / 60 ) % 60 );
	values.seconds = static_cast<uint8_t>( second_of_day % 60 );

	*date_time_values = values;

	return 1;
}

TEMPO_DEFINE_STRING_OPERATIONS( posix_time, posix_time_traits )
