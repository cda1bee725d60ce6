/*
 * NT security identifiers. The text is measured before it is written, so a
 * target that cannot hold it all, NUL included, receives nothing. The reader
 * fills a copy and stores it only when the whole stream was accepted.
 */
#include "values/basalt_security_identifier.h"

#include "core/byte_order.h"
#include "values/value_internal_support.h"

namespace {

// Names the value in this file's error messages and is passed to the shared record and pointer
// helpers.
constexpr const char *noun = "security identifier";

/* Bytes before the sub-authorities. */
constexpr size_t header_size = 8;

/* Decimal digits of a number; 1 for 0. */
constexpr size_t decimal_digits( uint64_t number )
{
	// Starts at one so that 0 still counts one digit, and each division by 10 adds one more. For
	// 544 the loop runs 544 → 54 → 5 and returns 3.
	size_t digits = 1;

	while( number >= 10 )
	{
		number /= 10;
		digits++;
	}
	return digits;
}

// Pins the edges: 0 and 9 take one digit and 10 takes two.
static_assert( decimal_digits( 0 ) == 1 && decimal_digits( 9 ) == 1 && decimal_digits( 10 ) == 2 );
// 281474976710655 is 2^48 - 1, the largest value a 48-bit authority can hold, so no authority
// needs more than 15 digits.
static_assert( decimal_digits( 281474976710655ULL ) == 15 );

/* "S-" revision "-" authority, "-" and each sub-authority, and the NUL. */
size_t text_size( const basalt_security_identifier_t &identifier )
{
	// Worked example for S-1-5-32-544: "S-" is 2, the revision 1, "-" 1 and the authority 1,
	// making 5. "-32" adds 3 and "-544" adds 4, giving 12, and the NUL makes 13. Every character
	// is one unit, so the same count serves all three widths.
	size_t size = 2 + decimal_digits( identifier.revision_number ) + 1 + decimal_digits( identifier.authority );

	// Only the first number_of_sub_authorities entries are counted; the rest of the array is never
	// read.
	for( int sub_authority = 0; sub_authority < identifier.number_of_sub_authorities; sub_authority++ )
	{
		size += 1 + decimal_digits( identifier.sub_authorities[ sub_authority ] );
	}
	return size + 1;
}

bool check_flags( uint32_t flags, const char *function, mishap_error_t **error )
{
	// Any nonzero word is refused. The size function and the writers share this rule, so a size
	// obtained for accepted flags is the size the writers need.
	if( flags != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported string format flags.", function );
		return false;
	}
	return true;
}

template <typename Unit>
size_t write_decimal( Unit *string, uint64_t number )
{
	const size_t digits = decimal_digits( number );

	// Fills from the last digit backward, so no reversal is needed. For 544 it writes '4' at
	// offset 2, '4' at 1 and '5' at 0, then returns 3. It writes no NUL; the caller places the
	// separators and the terminator.
	for( size_t digit = digits; digit > 0; digit-- )
	{
		string[ digit - 1 ] = static_cast<Unit>( '0' + number % 10 );
		number /= 10;
	}
	return digits;
}

template <typename Unit>
int copy_to_string_with_index(
     const basalt_security_identifier_t *security_identifier,
     Unit *string,
     size_t string_size,
     size_t *string_index,
     uint32_t flags,
     const char *function,
     mishap_error_t **error )
{
	constexpr const char *name = value_support::unit_name<Unit>;

	// Each argument is checked before the target is touched, so a refusal leaves both the string
	// and *string_index as they were.
	if( !value_support::check_pointer( security_identifier, noun, function, error ) )
	{
		return -1;
	}
	if( string == nullptr )
	{
		/* The UTF-8 writer's text is its own. */
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 sizeof( Unit ) == 1 ? "%s: invalid %s size." : "%s: invalid %s string.", function, name );
		return -1;
	}
	// Sizes above the shared maximum are refused before the size is used in any room check.
	if( string_size > value_support::maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: %s string size exceeds maximum.", function, name );
		return -1;
	}
	if( string_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s string index.", function, name );
		return -1;
	}
	if( !check_flags( flags, function, error ) )
	{
		return -1;
	}
	const basalt_security_identifier_t &identifier = *security_identifier;

	// The whole text, NUL included, is measured against string_size from *string_index before the
	// first unit is written. For example, S-1-5-32-544 needs 13 units, so at index 2 a 14-unit
	// target is refused and receives nothing.
	if( !value_support::has_room( string_size, *string_index, text_size( identifier ) ) )
	{
		value_support::set_string_too_small<Unit>( function, error );
		return -1;
	}
	// A local index advances during the writes, so *string_index is updated only once, after the
	// whole text is in place.
	size_t index = *string_index;

	// Every character is ASCII, so these assignments serve 8-, 16- and 32-bit units alike.
	string[ index++ ] = 'S';
	string[ index++ ] = '-';
	index += write_decimal( &( string[ index ] ), identifier.revision_number );
	string[ index++ ] = '-';
	index += write_decimal( &( string[ index ] ), identifier.authority );

	for( int sub_authority = 0; sub_authority < identifier.number_of_sub_authorities; sub_authority++ )
	{
		string[ index++ ] = '-';
		index += write_decimal( &( string[ index ] ), identifier.sub_authorities[ sub_authority ] );
	}
	// The terminator is part of text_size. On success *string_index has therefore moved by exactly
	// that count and points just past the NUL.
	string[ index++ ] = 0;

	*string_index = index;

	return 1;
}

/* The write at index 0, through the public writer of the width. */
template <typename Unit>
int copy_to_string(
     const basalt_security_identifier_t *security_identifier,
     Unit *string,
     size_t string_size,
     uint32_t flags,
     int ( *writer )( const basalt_security_identifier_t *, Unit *, size_t, size_t *, uint32_t, mishap_error_t ** ),
     const char *function,
     mishap_error_t **error )
{
	// Starting at 0 makes the whole target available and puts the text at its first unit.
	size_t string_index = 0;

	// Any result other than 1 is also reported under this function's name and unit width.
	if( writer( security_identifier, string, string_size, &string_index, flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy security identifier to %s string.", function, value_support::unit_name<Unit> );
		return -1;
	}
	return 1;
}

} // namespace

int basalt_security_identifier_initialize(
     basalt_security_identifier_t **security_identifier,
     mishap_error_t **error )
{
	// Delegates to the shared record helper, which gets this file's noun for its messages.
	return value_support::record_initialize( security_identifier, noun, __func__, error );
}

int basalt_security_identifier_free(
     basalt_security_identifier_t **security_identifier,
     mishap_error_t **error )
{
	static const char *function = __func__;

	// The public free refuses a null pointer-to-pointer itself, then hands over to the internal
	// free.
	if( security_identifier == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s.", function, noun );
		return -1;
	}
	return basalt_internal_security_identifier_free( security_identifier, error );
}

int basalt_internal_security_identifier_free(
     basalt_security_identifier_t **security_identifier,
     mishap_error_t **error )
{
	return value_support::record_free( security_identifier, noun, __func__, error );
}

int basalt_security_identifier_copy_from_byte_stream(
     basalt_security_identifier_t *security_identifier,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	static const char *function = __func__;

	// The stream check is given header_size, which covers the 8 header bytes read below without
	// further tests.
	if( !value_support::check_pointer( security_identifier, noun, function, error )
	 || !value_support::check_byte_stream( byte_stream, byte_stream_size, header_size, byte_order, function, error ) )
	{
		return -1;
	}
	// Only the little-endian constant is accepted. The authority bytes are read big-endian below
	// whatever the order.
	if( byte_order != ENDIAN_LITTLE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported byte order.", function );
		return -1;
	}
	// Decoding goes into a zero-initialised local, so authority starts at 0 for the shift loop.
	// The caller's identifier changes only at the final assignment, after every check has passed.
	basalt_security_identifier_t identifier {};

	identifier.revision_number = byte_stream[ 0 ];
	identifier.number_of_sub_authorities = byte_stream[ 1 ];

	// 15 is also the length of sub_authorities, so a larger count would read past the array in the
	// loops that follow.
	if( identifier.number_of_sub_authorities > BASALT_MAXIMUM_SUB_AUTHORITIES )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported security identifier contains more than 15 sub authoritites.", function );
		return -1;
	}
	// Each sub-authority takes 4 bytes after the header. With n = 3 a stream needs 8 + 12 = 20
	// bytes, so a 19-byte stream leaves 11 < 12 and is refused. Bytes past 8 + 4n are never read.
	if( byte_stream_size - header_size < 4 * static_cast<size_t>( identifier.number_of_sub_authorities ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: byte stream too small.", function );
		return -1;
	}
	/* 48 bits, most significant byte first. */
	for( size_t byte_index = 2; byte_index < header_size; byte_index++ )
	{
		// Six iterations shift in bytes 2 to 7, the first byte being the most significant. Bytes
		// 00 00 00 00 00 05 give 5, and the result never exceeds 48 bits.
		identifier.authority = ( identifier.authority << 8 ) | byte_stream[ byte_index ];
	}
	for( int sub_authority = 0; sub_authority < identifier.number_of_sub_authorities; sub_authority++ )
	{
		// Sub-authority i is read from offset 8 + 4i; the second, for example, comes from bytes 12
		// to 15.
		identifier.sub_authorities[ sub_authority ] =
		 byte_order::load_little_endian<uint32_t>( &( byte_stream[ header_size + 4 * static_cast<size_t>( sub_authority ) ] ) );
	}
	*security_identifier = identifier;

	return 1;
}

int basalt_security_identifier_get_string_size(
     const basalt_security_identifier_t *security_identifier,
     size_t *string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( security_identifier, noun, function, error ) )
	{
		return -1;
	}
	if( !value_support::check_pointer( string_size, "string size", function, error ) )
	{
		return -1;
	}
	// Applies the same flag rule as the writers, so the count returned here is exactly what they
	// require.
	if( !check_flags( string_format_flags, function, error ) )
	{
		return -1;
	}
	*string_size = text_size( *security_identifier );

	return 1;
}

int basalt_security_identifier_copy_to_utf8_string_with_index(
     const basalt_security_identifier_t *security_identifier,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// All three width variants share one template; only the unit type and the function name used
	// in errors differ.
	return copy_to_string_with_index( security_identifier, utf8_string, utf8_string_size, utf8_string_index, string_format_flags, __func__, error );
}

int basalt_security_identifier_copy_to_utf16_string_with_index(
     const basalt_security_identifier_t *security_identifier,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string_with_index( security_identifier, utf16_string, utf16_string_size, utf16_string_index, string_format_flags, __func__, error );
}

int basalt_security_identifier_copy_to_utf32_string_with_index(
     const basalt_security_identifier_t *security_identifier,
     uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string_with_index( security_identifier, utf32_string, utf32_string_size, utf32_string_index, string_format_flags, __func__, error );
}

int basalt_security_identifier_copy_to_utf8_string(
     const basalt_security_identifier_t *security_identifier,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The with-index writer of the same width is passed in. The arguments are therefore checked,
	// and errors raised, under that writer's name as well as this one's.
	return copy_to_string( security_identifier, utf8_string, utf8_string_size, string_format_flags,
	 &basalt_security_identifier_copy_to_utf8_string_with_index, __func__, error );
}

int basalt_security_identifier_copy_to_utf16_string(
     const basalt_security_identifier_t *security_identifier,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string( security_identifier, utf16_string, utf16_string_size, string_format_flags,
	 &basalt_security_identifier_copy_to_utf16_string_with_index, __func__, error );
}

int basalt_security_identifier_copy_to_utf32_string(
     const basalt_security_identifier_t *security_identifier,
     uint32_t *utf32_string,
     size_t utf32_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string( security_identifier, utf32_string, utf32_string_size, string_format_flags,
	 &basalt_security_identifier_copy_to_utf32_string_with_index, __func__, error );
}
