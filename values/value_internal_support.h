/*
 * What the value formats of this folder share: the records' create and free
 * with their messages, the names of the three string widths in messages, the
 * argument checks of a string written at an index, and lower-case hexadecimal
 * digits. Each public function passes its own name (__func__), so the
 * messages stay those of the function the caller called.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/types.h>

#include "core/byte_order.h"
#include "core/mishap_error.h"

namespace value_support {

/* Sizes and indices above the signed 64-bit maximum are rejected. */
inline constexpr size_t maximum_size = static_cast<size_t>( INT64_MAX );

/* The string kind named in messages: "UTF-8", "UTF-16" or "UTF-32". */
template <typename Unit>
inline constexpr const char *unit_name = sizeof( Unit ) == 1 ? "UTF-8" : ( sizeof( Unit ) == 2 ? "UTF-16" : "UTF-32" );

inline constexpr char lower_hexadecimal_digits[] = "0123456789abcdef";
inline constexpr char upper_hexadecimal_digits[] = "0123456789ABCDEF";

/* The value of a hexadecimal digit of either case, or -1; the whole unit is
 * compared, so a wide unit with upper bits set is never a digit. */
template <typename Unit>
constexpr int hexadecimal_digit_value( Unit character )
{
	if( character >= '0' && character <= '9' )
	{
		return static_cast<int>( character - '0' );
	}
	if( character >= 'a' && character <= 'f' )
	{
		return static_cast<int>( character - 'a' + 10 );
	}
	if( character >= 'A' && character <= 'F' )
	{
		return static_cast<int>( character - 'A' + 10 );
	}
	return -1;
}

static_assert( hexadecimal_digit_value<uint32_t>( 0x100 + 'a' ) == -1 );
static_assert( hexadecimal_digit_value<uint8_t>( 'F' ) == 15 );

/* Writes the Digits low nibbles of value, most significant first. */
template <int Digits, typename Unit>
inline void write_hexadecimal( Unit *string, uint64_t value )
{
	for( int digit = 0; digit < Digits; digit++ )
	{
		const int shift = 4 * ( Digits - 1 - digit );
		string[ digit ] = static_cast<Unit>( lower_hexadecimal_digits[ ( value >> shift ) & 0x0f ] );
	}
}

/* Creates a zeroed record in a handle that holds null. The messages name the
 * record kind: "%s: invalid <noun>.", "%s: invalid <noun> value already set."
 * and "%s: unable to create <noun>.". */
template <typename Record>
int record_initialize( Record **record, const char *noun, const char *function, mishap_error_t **error )
{
	if( record == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s.", function, noun );
		return -1;
	}
	if( *record != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid %s value already set.", function, noun );
		return -1;
	}
	auto *new_record = static_cast<Record *>( std::calloc( 1, sizeof( Record ) ) );

	if( new_record == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create %s.", function, noun );
		return -1;
	}
	*record = new_record;

	return 1;
}

/* Frees the record a handle holds, if any, and sets the handle to null. */
template <typename Record>
int record_free( Record **record, const char *noun, const char *function, mishap_error_t **error )
{
	if( record == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s.", function, noun );
		return -1;
	}
	if( *record != nullptr )
	{
		std::free( *record );
		*record = nullptr;
	}
	return 1;
}

/* A copy of the source record in a destination handle that holds null; a
 * null source gives a null destination. */
template <typename Record>
int record_clone( Record **destination, const Record *source, const char *noun, const char *function, mishap_error_t **error )
{
	if( destination == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid destination %s.", function, noun );
		return -1;
	}
	if( *destination != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: destination %s already set.", function, noun );
		return -1;
	}
	if( source == nullptr )
	{
		return 1;
	}
	auto *new_record = static_cast<Record *>( std::malloc( sizeof( Record ) ) );

	if( new_record == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create destination %s.", function, noun );
		return -1;
	}
	*new_record = *source;
	*destination = new_record;

	return 1;
}

/* A pointer argument, the record of every other function among them:
 * "%s: invalid <noun>.". */
template <typename Pointee>
bool check_pointer( const Pointee *pointer, const char *noun, const char *function, mishap_error_t **error )
{
	if( pointer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s.", function, noun );
		return false;
	}
	return true;
}

/* The string, its size and the index address of a writer, with the common
 * texts "%s: invalid UTF-8 string.", "%s: invalid UTF-8 string size value
 * exceeds maximum." and "%s: invalid UTF-8 string index.". */
template <typename Unit>
bool check_string_arguments( const Unit *string, size_t string_size, const size_t *string_index, const char *function, mishap_error_t **error )
{
	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s string.", function, unit_name<Unit> );
		return false;
	}
	if( string_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid %s string size value exceeds maximum.", function, unit_name<Unit> );
		return false;
	}
	if( string_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s string index.", function, unit_name<Unit> );
		return false;
	}
	return true;
}

/* The byte stream of a fixed-size reader, in the order its messages are
 * checked: null, shorter than the construct, above the signed maximum, then
 * a byte order other than 'b' or 'l'. */
inline bool check_byte_stream( const uint8_t *byte_stream, size_t byte_stream_size, size_t minimum_size, int byte_order, const char *function, mishap_error_t **error )
{
	if( byte_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte stream.", function );
		return false;
	}
	if( byte_stream_size < minimum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: byte stream too small.", function );
		return false;
	}
	if( byte_stream_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: byte stream size exceeds maximum.", function );
		return false;
	}
	if( byte_order != ENDIAN_BIG && byte_order != ENDIAN_LITTLE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported byte order.", function );
		return false;
	}
	return true;
}

/* An unsigned field in the byte order 'b' or 'l'. */
template <typename T>
inline T load( const uint8_t *data, int byte_order )
{
	return byte_order == ENDIAN_BIG ? byte_order::load_big_endian<T>( data ) : byte_order::load_little_endian<T>( data );
}

template <typename T>
inline void store( uint8_t *data, T value, int byte_order )
{
	if( byte_order == ENDIAN_BIG )
	{
		byte_order::store_big_endian<T>( data, value );
	}
	else
	{
		byte_order::store_little_endian<T>( data, value );
	}
}

/* True when needed units fit from the index to the end of the string. */
constexpr bool has_room( size_t string_size, size_t string_index, size_t needed )
{
	return string_index <= string_size && string_size - string_index >= needed;
}

/* "%s: UTF-8 string is too small." and its twins. */
template <typename Unit>
void set_string_too_small( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
	 "%s: %s string is too small.", function, unit_name<Unit> );
}

} // namespace value_support
