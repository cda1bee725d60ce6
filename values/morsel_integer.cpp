/*
 * Integer values and the integer text forms.
 *
 * Text forms, all ASCII: decimal ("255", and with the signed flag "-1" for
 * an 8-bit 0xFF: the two's-complement magnitude within the value size),
 * hexadecimal ("0x" and value size / 4 lower-case digits, leading zeros
 * kept; the prefix can be left out) and boolean ("true" for any value but 0,
 * "false"). The writers and parsers are one template over the code unit, so
 * the three widths produce and accept the same characters.
 *
 * The parsers accept only numbers that fit the value size: unsigned decimal
 * and hexadecimal up to 2^n - 1, signed decimal from -2^(n-1) to
 * 2^(n-1) - 1 (the magnitude is tested before it is negated, and a negative
 * number is stored as its 64-bit two's complement, so "-5" at 8 bits is
 * 0xFFFFFFFFFFFFFFFB). A parse that fails leaves the value and the index as
 * they were.
 */
#include "values/morsel_integer.h"

#include <cinttypes>
#include <cstdlib>
#include <sys/types.h>

#include "core/byte_order.h"
#include "values/morsel_internal_support.h"

namespace {

using morsel_internal::maximum_size;

// Any flag bit outside this mask makes read_format fail before the format type is looked at, so a
// new flag has to be added here as well as handled below.
constexpr uint32_t supported_format_flags = 0x000103ffUL;

// The hexadecimal prefix, matched one character at a time by the parser; the writer writes the
// same two characters itself.
constexpr char base_indicator[] = { '0', 'x' };

/* The messages that name the width of the string. */
template <typename Unit>
struct text_width
{
	// Only 8-, 16- and 32-bit code units are allowed, so every instantiation of the writers and
	// parsers is one of the three string widths.
	static_assert( sizeof( Unit ) == 1 || sizeof( Unit ) == 2 || sizeof( Unit ) == 4 );

	// Picked at compile time from the unit size and used in every message that names the string
	// width.
	static constexpr const char *name = sizeof( Unit ) == 1 ? "UTF-8" : sizeof( Unit ) == 2 ? "UTF-16" : "UTF-32";

	/* The UTF-16 and UTF-32 forms print "0x04" and "0x08" before the
	 * character in hexadecimal: that is how these messages read. */
	static constexpr const char *unsupported_character = sizeof( Unit ) == 1
	 ? "%s: unsupported character value: 0x%02x at index: %d."
	 : sizeof( Unit ) == 2
	 ? "%s: unsupported character value: 0x04%x at index: %d."
	 : "%s: unsupported character value: 0x08%x at index: %d.";
};

/* Number of decimal digits of 2^n - 1, which bounds the digits a decimal
 * number of n bits needs. */
constexpr size_t decimal_digits_of_maximum( size_t value_size )
{
	// The counts are the digits of 255, 65535, 4294967295 and 2^64 - 1. Any size other than 8, 16
	// or 32 gets 20, which is only right for 64; check_value_size has already turned away every
	// other size.
	switch( value_size )
	{
		case 8:  return 3;
		case 16: return 5;
		case 32: return 10;
		default: return 20;
	}
}

// Checks the 64-bit count against the digits of 2^64 - 1. The minus 1 leaves out the NUL that
// sizeof counts.
static_assert( decimal_digits_of_maximum( 64 ) == sizeof( "18446744073709551615" ) - 1 );

/* The format word taken apart. */
struct text_format
{
	uint32_t type;        /* MORSEL_INTEGER_FORMAT_TYPE_* */
	bool is_signed;       /* decimal form is signed */
	bool base_indicator;  /* hexadecimal form starts with "0x" */
};

// The only accepted widths are 8, 16, 32 and 64 bits. The shifts in decimal_of, text_size and
// parse_integer depend on this, because a size of 0 or above 64 would shift by an invalid amount.
bool check_value_size( size_t value_size, const char *function, mishap_error_t **error )
{
	if( value_size != 8 && value_size != 16 && value_size != 32 && value_size != 64 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported integer value size.", function );
		return false;
	}
	return true;
}

// Splits the flags into a text_format and fails on unknown bits or an unknown type, so an unset
// bit can never reach the writers or parsers.
bool read_format( uint32_t string_format_flags, text_format &format, const char *function, mishap_error_t **error )
{
	if( ( string_format_flags & ~supported_format_flags ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported string format flags: 0x%08" PRIx32 ".", function, string_format_flags );
		return false;
	}
	// The type is the low byte. The higher bits that pass the mask only carry the signed and
	// prefix options.
	format.type = string_format_flags & 0x000000ffUL;

	if( format.type != MORSEL_INTEGER_FORMAT_TYPE_DECIMAL
	 && format.type != MORSEL_INTEGER_FORMAT_TYPE_HEXADECIMAL
	 && format.type != MORSEL_INTEGER_FORMAT_TYPE_BOOLEAN )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported string format type.", function );
		return false;
	}
	/* Signed wins when both flags are given. */
	format.is_signed = ( string_format_flags & MORSEL_INTEGER_FORMAT_FLAG_SIGNED ) != 0;
	// The "0x" prefix is on by default and is turned off only by the no-base-indicator flag. The
	// flag has no effect on the decimal and boolean forms.
	format.base_indicator = ( string_format_flags & MORSEL_INTEGER_FORMAT_FLAG_NO_BASE_INDICATOR ) == 0;

	return true;
}

/* The decimal form of a value: its sign and the magnitude to print. */
struct decimal_form
{
	bool negative;
	uint64_t magnitude;
};

// A value is negative only when it is signed and bit n - 1 is set. For 8-bit 0xFB that gives
// low_bits 0xFB and magnitude 256 - 251 = 5, so the text is "-5". An unsigned value is returned
// whole, with any bits above n included.
constexpr decimal_form decimal_of( uint64_t value, size_t value_size, bool is_signed )
{
	// value_size must be 8 to 64 here, because a shift by 64 or more would be undefined.
	const uint64_t sign_bit = uint64_t { 1 } << ( value_size - 1 );

	if( !is_signed || ( value & sign_bit ) == 0 )
	{
		return { false, value };
	}
	/* 2^n minus the low n bits, computed without 2^64 for n = 64. */
	const uint64_t low_bits = value_size == 64 ? value : value & ( ( uint64_t { 1 } << value_size ) - 1 );
	// For n = 64, ~x + 1 is 2^64 - x in 64-bit arithmetic. For 0x8000000000000000 that gives the
	// value itself, which is the magnitude of -2^63.
	const uint64_t magnitude = value_size == 64 ? ( ~low_bits + 1 ) : ( ( uint64_t { 1 } << value_size ) - low_bits );

	return { true, magnitude };
}

// These compile-time checks cover the smallest negative value, the most negative 8-bit value
// (-128) and the most negative 64-bit value (-2^63).
static_assert( decimal_of( 0xff, 8, true ).negative && decimal_of( 0xff, 8, true ).magnitude == 1 );
static_assert( decimal_of( 0x80, 8, true ).magnitude == 128 );
static_assert( decimal_of( 0x8000000000000000ULL, 64, true ).magnitude == 0x8000000000000000ULL );

/* The largest power of ten not above the magnitude (1 for 0 to 9). */
constexpr uint64_t leading_divisor( uint64_t magnitude )
{
	uint64_t divisor = 1;

	// The loop stops as soon as the quotient drops below 10. For the largest magnitude, about
	// 1.8e19, it stops at 10^19, so the divisor never grows past what 64 bits can hold. For 255 it
	// returns 100.
	while( magnitude / divisor >= 10 )
	{
		divisor *= 10;
	}
	return divisor;
}

/* Characters plus the NUL. */
size_t text_size( uint64_t value, size_t value_size, const text_format &format )
{
	if( format.type == MORSEL_INTEGER_FORMAT_TYPE_BOOLEAN )
	{
		// "true" is 4 characters plus NUL, and "false" is 5 plus NUL.
		return value != 0 ? 5 : 6;
	}
	if( format.type == MORSEL_INTEGER_FORMAT_TYPE_HEXADECIMAL )
	{
		// The hexadecimal size does not depend on the value, because leading zeros are written. A
		// 16-bit value with the prefix needs 4 + 1 + 2 = 7 units.
		return value_size / 4 + 1 + ( format.base_indicator ? 2 : 0 );
	}
	const decimal_form decimal = decimal_of( value, value_size, format.is_signed );
	// Starts at one digit plus the NUL, and adds one more for a minus sign. For signed 8-bit 0x80
	// the magnitude is 128: the loop adds 2 for divisors 1 and 10, giving 5 units for "-128" and
	// its NUL.
	size_t size = decimal.negative ? 3 : 2;

	// This counts the same digits that write_integer produces with leading_divisor, so the size
	// and the written text always agree.
	for( uint64_t divisor = 1; decimal.magnitude / divisor >= 10; divisor *= 10 )
	{
		size++;
	}
	return size;
}

template <typename Unit>
bool check_string( const Unit *string, size_t string_size, const size_t *string_index, const char *function, mishap_error_t **error )
{
	using width = text_width<Unit>;

	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s string.", function, width::name );
		return false;
	}
	if( string_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid %s string size value exceeds maximum.", function, width::name );
		return false;
	}
	if( string_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s string index.", function, width::name );
		return false;
	}
	// The index must point inside the string, so a string of size 0 always fails and a writer
	// cannot begin at the very end of a buffer.
	if( *string_index >= string_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid %s string index value out of bounds.", function, width::name );
		return false;
	}
	return true;
}

template <typename Unit>
int write_integer(
     const char *function,
     Unit *string,
     size_t string_size,
     size_t *string_index,
     uint64_t value,
     size_t value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The format is filled in by read_format. The checks are short-circuited, so each failure sets
	// only its own error.
	text_format format {};

	if( !check_string( string, string_size, string_index, function, error )
	 || !check_value_size( value_size, function, error )
	 || !read_format( string_format_flags, format, function, error ) )
	{
		return -1;
	}
	// needed already includes the terminating NUL.
	const size_t needed = text_size( value, value_size, format );
	size_t index = *string_index;

	// The test is written as a subtraction so that index + needed cannot wrap. With size 11,
	// 32-bit hexadecimal needs 11, which passes at index 0 and fails at index 1.
	if( needed > string_size || index > string_size - needed )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: %s string size too small.", function, text_width<Unit>::name );
		return -1;
	}
	if( format.type == MORSEL_INTEGER_FORMAT_TYPE_BOOLEAN )
	{
		// The word is written without its NUL. The NUL shared by all three forms is written below.
		for( const char *character = value != 0 ? "true" : "false"; *character != 0; character++ )
		{
			string[ index++ ] = static_cast<Unit>( *character );
		}
	}
	else if( format.type == MORSEL_INTEGER_FORMAT_TYPE_HEXADECIMAL )
	{
		if( format.base_indicator )
		{
			string[ index++ ] = static_cast<Unit>( '0' );
			string[ index++ ] = static_cast<Unit>( 'x' );
		}
		// Nibbles are taken from the top of the value size down. 16-bit 0x1a2b gives '1', 'a',
		// '2', 'b'. Bits above value_size are never written.
		for( size_t shift = value_size; shift > 0; shift -= 4 )
		{
			const auto nibble = static_cast<uint8_t>( ( value >> ( shift - 4 ) ) & 0x0f );

			// Digits above 9 are always written in lower case. The parser accepts either case.
			string[ index++ ] = static_cast<Unit>( nibble < 10 ? '0' + nibble : 'a' + nibble - 10 );
		}
	}
	else
	{
		const decimal_form decimal = decimal_of( value, value_size, format.is_signed );
		uint64_t magnitude = decimal.magnitude;

		if( decimal.negative )
		{
			string[ index++ ] = static_cast<Unit>( '-' );
		}
		// The divisor goes down by one power of ten on each pass until it reaches 0. For magnitude
		// 255 the divisors are 100, 10 and 1, writing '2' (remainder 55), '5' (5), '5' (0). Zero
		// writes a single '0'.
		for( uint64_t divisor = leading_divisor( magnitude ); divisor > 0; divisor /= 10 )
		{
			string[ index++ ] = static_cast<Unit>( '0' + magnitude / divisor );
			magnitude %= divisor;
		}
	}
	// The index is left just past the NUL, so a following write into the same buffer starts after
	// the terminator.
	string[ index++ ] = 0;

	*string_index = index;

	return 1;
}

template <typename Unit>
void set_unsupported_character( Unit character, size_t index, const char *function, mishap_error_t **error )
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	// The format string depends on the width, which is why the nonliteral-format warning is turned
	// off. The character is widened to 32 bits and the index is narrowed to int to match the %x
	// and %d conversions.
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
	 text_width<Unit>::unsupported_character, function, static_cast<uint32_t>( character ), static_cast<int>( index ) );
#pragma GCC diagnostic pop
}

void set_too_large( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_LARGE,
	 "%s: string too large.", function );
}

/* The digit value of a hexadecimal digit of either case, or 16. */
template <typename Unit>
constexpr uint32_t hexadecimal_digit( Unit character )
{
	// Upper- and lower-case letters are both accepted. Returning 16 lets the caller reject any
	// non-digit with a single test against 15.
	if( character >= '0' && character <= '9' )
	{
		return static_cast<uint32_t>( character - '0' );
	}
	if( character >= 'a' && character <= 'f' )
	{
		return static_cast<uint32_t>( character - 'a' + 10 );
	}
	if( character >= 'A' && character <= 'F' )
	{
		return static_cast<uint32_t>( character - 'A' + 10 );
	}
	return 16;
}

template <typename Unit>
int parse_integer(
     const char *function,
     const Unit *string,
     size_t string_size,
     size_t *string_index,
     uint64_t *integer_value,
     size_t value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The checks run before anything is read, so string[*string_index] is known to lie inside the
	// string when the first character is tested.
	if( !check_string( string, string_size, string_index, function, error ) )
	{
		return -1;
	}
	if( integer_value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid integer value.", function );
		return -1;
	}
	text_format format {};

	if( !check_value_size( value_size, function, error )
	 || !read_format( string_format_flags, format, function, error ) )
	{
		return -1;
	}
	const size_t start = *string_index;
	size_t index = start;
	uint64_t value = 0;

	/* The end of the text: the string size or the first NUL. */
	auto at_end = [&]( size_t position ) { return position >= string_size || string[ position ] == 0; };

	if( format.type == MORSEL_INTEGER_FORMAT_TYPE_BOOLEAN )
	{
		// The first character decides which word is expected. Anything other than 't' is matched
		// against "false", so "yes" fails at its first character.
		const char *word = string[ index ] == 't' ? "true" : "false";

		for( ; *word != 0; word++, index++ )
		{
			// Running out of string is reported as character 0 at the index where the word was cut
			// short.
			if( index >= string_size || string[ index ] != static_cast<Unit>( *word ) )
			{
				set_unsupported_character<Unit>( index < string_size ? string[ index ] : 0, index, function, error );
				return -1;
			}
		}
		// The word must end the text. "trueX" fails at 'X', while "true" followed by a NUL or the
		// end of the string passes.
		if( !at_end( index ) )
		{
			set_unsupported_character<Unit>( string[ index ], index, function, error );
			return -1;
		}
		*integer_value = string[ start ] == 't' ? 1 : 0;
		*string_index = index;

		// The index is left on the NUL or at the string size and is not moved past it, unlike the
		// writer.
		return 1;
	}
	/* The last index a digit may take: a bound on the number of characters
	 * that also keeps leading zeros in check. */
	const size_t extra = format.type == MORSEL_INTEGER_FORMAT_TYPE_DECIMAL
	 ? decimal_digits_of_maximum( value_size ) + 1
	 : value_size / 4 + ( format.base_indicator ? 2 : 0 );

	// Keeps start + extra within maximum_size, so the addition below cannot wrap.
	if( start > maximum_size - extra )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid maximum string index value exceeds maximum.", function );
		return -1;
	}
	// A digit is accepted at any index up to start + extra. For 8-bit decimal at start 0 that is
	// 4, so "00255" (indexes 0 to 4) passes and "000255" fails at index 5 with "string too large".
	// Overflow is caught separately by the value tests.
	const size_t maximum_index = start + extra;

	/* 2^n - 1 */
	const uint64_t value_mask = value_size == 64 ? UINT64_MAX : ( uint64_t { 1 } << value_size ) - 1;

	// For 32 bits with the prefix, maximum_index is start + 10. That allows "0x" and nine digits;
	// the value test rejects any of them that would not fit.
	if( format.type == MORSEL_INTEGER_FORMAT_TYPE_HEXADECIMAL )
	{
		if( format.base_indicator )
		{
			/* Each prefix character is reported with the index after it. */
			for( const char expected : base_indicator )
			{
				// The prefix is required unless the flag turns it off. Without the flag, a bare
				// "ff" fails at its first 'f'.
				if( index >= string_size || string[ index ] != static_cast<Unit>( expected ) )
				{
					set_unsupported_character<Unit>( index < string_size ? string[ index ] : 0, index + 1, function, error );
					return -1;
				}
				index++;
			}
		}
		// Parsing stops at the first NUL or at the string size, and a NUL right after the prefix
		// ends the loop at once.
		for( ; !at_end( index ); index++ )
		{
			if( index > maximum_index )
			{
				set_too_large( function, error );
				return -1;
			}
			const uint32_t digit = hexadecimal_digit( string[ index ] );

			if( digit > 15 )
			{
				set_unsupported_character<Unit>( string[ index ], index, function, error );
				return -1;
			}
			// A further shift would push bits past the mask. At 8 bits the mask shifted right by 4
			// is 0x0f, so after "ff" the value 0xff rejects a third digit.
			if( value > ( value_mask >> 4 ) )
			{
				set_too_large( function, error );
				return -1;
			}
			value = ( value << 4 ) | digit;
		}
	}
	else
	{
		bool negative = false;

		// A sign is read only in signed mode. In unsigned mode a leading '-' or '+' reaches the
		// digit test and is reported as an unsupported character.
		if( format.is_signed && ( string[ index ] == '-' || string[ index ] == '+' ) )
		{
			negative = string[ index ] == '-';
			index++;
		}
		/* The largest magnitude: 2^(n-1) below zero, 2^(n-1) - 1 above it
		 * when signed, 2^n - 1 unsigned. */
		const uint64_t limit = !format.is_signed ? value_mask : ( value_mask >> 1 ) + ( negative ? 1 : 0 );

		// Each step checks the index bound first, then the character, then overflow, so the error
		// reported is the first of these to fail.
		for( ; !at_end( index ); index++ )
		{
			if( index > maximum_index )
			{
				set_too_large( function, error );
				return -1;
			}
			const Unit character = string[ index ];

			if( character < '0' || character > '9' )
			{
				set_unsupported_character<Unit>( character, index, function, error );
				return -1;
			}
			const auto digit = static_cast<uint64_t>( character - '0' );

			// This tests value * 10 + digit > limit without overflowing. At 8 bits unsigned (limit
			// 255), "256" has value 25 before digit 6, and (255 - 6) / 10 = 24 is below 25, so it
			// fails. With "255" the bound is 25 and the value is kept.
			if( value > ( limit - digit ) / 10 )
			{
				set_too_large( function, error );
				return -1;
			}
			value = value * 10 + digit;
		}
		if( negative )
		{
			// The magnitude is negated in 64 bits. "-128" at 8 bits becomes 0xFFFFFFFFFFFFFF80,
			// whose low byte 0x80 is -128 again when written in signed form.
			value = ~value + 1;
		}
	}
	*integer_value = value;
	*string_index = index;

	return 1;
}

// Every instance entry point calls this before touching the instance's fields.
bool check_integer( const morsel_integer_t *integer, const char *function, mishap_error_t **error )
{
	if( integer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid integer.", function );
		return false;
	}
	return true;
}

/* The instance text operations: the bare functions on the instance's fields. */
template <typename Unit>
int instance_parse( const char *function, const char *parser_function, morsel_integer_t *integer, const Unit *string, size_t string_size, size_t *string_index, uint32_t string_format_flags, mishap_error_t **error )
{
	// The parser writes straight into integer->value and takes its width from integer->value_size.
	// A new calloc'd instance has size 0 and fails check_value_size, so a size must first be set
	// through copy_from_byte_stream or copy_from_integer.
	if( !check_integer( integer, function, error ) )
	{
		return -1;
	}
	// A failed parse leaves the instance unchanged, because the parser writes value and index only
	// after the whole text has been accepted.
	if( parse_integer( parser_function, string, string_size, string_index, &( integer->value ), integer->value_size, string_format_flags, error ) != 1 )
	{
		// A second error naming the instance function and its bit width is set on top of the one
		// from the parser.
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy %zd-bit integer from %s string.", function, static_cast<ssize_t>( integer->value_size ), text_width<Unit>::name );
		return -1;
	}
	return 1;
}

template <typename Unit>
int instance_write( const char *function, const char *writer_function, morsel_integer_t *integer, Unit *string, size_t string_size, size_t *string_index, uint32_t string_format_flags, mishap_error_t **error )
{
	if( !check_integer( integer, function, error ) )
	{
		return -1;
	}
	// The writer is given the instance's value and size, so text written from an instance uses the
	// width it was loaded with.
	if( write_integer( writer_function, string, string_size, string_index, integer->value, integer->value_size, string_format_flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy %zd-bit integer to %s string.", function, static_cast<ssize_t>( integer->value_size ), text_width<Unit>::name );
		return -1;
	}
	return 1;
}

/* The index-0 forms of the bare functions. */
template <typename Unit>
int write_from_start( const char *function, const char *with_index_function, Unit *string, size_t string_size, uint64_t value, size_t value_size, uint32_t string_format_flags, mishap_error_t **error )
{
	// The local index starts at 0 and is thrown away afterwards, so the caller learns neither how
	// many units were written nor where the NUL ended up.
	size_t index = 0;

	if( write_integer( with_index_function, string, string_size, &index, value, value_size, string_format_flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy integer value to %s string.", function, text_width<Unit>::name );
		return -1;
	}
	return 1;
}

template <typename Unit>
int parse_from_start( const char *function, const char *with_index_function, const Unit *string, size_t string_size, uint64_t *value, size_t value_size, uint32_t string_format_flags, mishap_error_t **error )
{
	// Parsing starts at the beginning of the string, and the end position is not returned, so the
	// number must fill the text up to its NUL or its size.
	size_t index = 0;

	if( parse_integer( with_index_function, string, string_size, &index, value, value_size, string_format_flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy %s string to integer value.", function, text_width<Unit>::name );
		return -1;
	}
	return 1;
}

} // namespace

int morsel_integer_initialize(
     morsel_integer_t **integer,
     mishap_error_t **error )
{
	static const char *function = "morsel_integer_initialize";

	if( integer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid integer.", function );
		return -1;
	}
	if( *integer != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid integer value already set.", function );
		return -1;
	}
	// calloc sets every field to zero, so a new instance holds 0 with value size 0 until it is
	// loaded.
	auto *new_integer = static_cast<morsel_integer_t *>( std::calloc( 1, sizeof( morsel_integer_t ) ) );

	if( new_integer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create integer.", function );
		return -1;
	}
	*integer = new_integer;

	return 1;
}

int morsel_integer_free(
     morsel_integer_t **integer,
     mishap_error_t **error )
{
	static const char *function = "morsel_integer_free";

	if( integer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid integer.", function );
		return -1;
	}
	// *integer may already be null, because free does nothing on a null pointer. Either way the
	// caller's pointer is cleared, so repeated calls cannot free the same block twice.
	std::free( *integer );
	*integer = nullptr;

	return 1;
}

int morsel_integer_clone(
     morsel_integer_t **destination_integer,
     morsel_integer_t *source_integer,
     mishap_error_t **error )
{
	static const char *function = "morsel_integer_clone";

	if( destination_integer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid destination integer.", function );
		return -1;
	}
	if( *destination_integer != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: destination integer already set.", function );
		return -1;
	}
	// A null source succeeds and leaves the destination null, so callers have to check the
	// destination as well as the return value.
	if( source_integer == nullptr )
	{
		return 1;
	}
	auto *clone = static_cast<morsel_integer_t *>( std::malloc( sizeof( morsel_integer_t ) ) );

	if( clone == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create destination integer.", function );
		return -1;
	}
	*clone = *source_integer;
	*destination_integer = clone;

	return 1;
}

int morsel_integer_copy_from_byte_stream(
     morsel_integer_t *integer,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int32_t encoding,
     mishap_error_t **error )
{
	static const char *function = "morsel_integer_copy_from_byte_stream";

	if( !check_integer( integer, function, error ) )
	{
		return -1;
	}
	if( byte_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte stream.", function );
		return -1;
	}
	if( byte_stream_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid byte stream size value exceeds maximum.", function );
		return -1;
	}
	// The encoding is checked before the size, so a stream that is wrong in both ways reports the
	// encoding.
	if( encoding != ENDIAN_BIG && encoding != ENDIAN_LITTLE && encoding != ENDIAN_NATIVE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported encoding.", function );
		return -1;
	}
	// Only the four integer widths are accepted, and these give value sizes 8, 16, 32 and 64
	// below.
	if( byte_stream_size != 1 && byte_stream_size != 2 && byte_stream_size != 4 && byte_stream_size != 8 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported byte stream size: %zd.", function, static_cast<ssize_t>( byte_stream_size ) );
		return -1;
	}
	const bool big_endian = encoding == ENDIAN_BIG
	 || ( encoding == ENDIAN_NATIVE && std::endian::native == std::endian::big );
	uint64_t value = 0;

	for( size_t byte_index = 0; byte_index < byte_stream_size; byte_index++ )
	{
		// Bytes are shifted in from the most significant end. For little-endian input the stream
		// is walked backwards, so {0x12, 0x34} gives 0x3412.
		const size_t position = big_endian ? byte_index : byte_stream_size - 1 - byte_index;

		value = ( value << 8 ) | byte_stream[ position ];
	}
	integer->value = value;
	// Any size that passed the check above gives a width that check_value_size accepts, so a
	// loaded instance can be used with the text functions.
	integer->value_size = byte_stream_size * 8;

	return 1;
}

int morsel_integer_copy_from_integer(
     morsel_integer_t *integer,
     uint64_t integer_value,
     size_t integer_value_size,
     mishap_error_t **error )
{
	static const char *function = "morsel_integer_copy_from_integer";

	// Only the width is checked. The 64-bit value is stored as given and is not narrowed to
	// integer_value_size.
	if( !check_integer( integer, function, error ) || !check_value_size( integer_value_size, function, error ) )
	{
		return -1;
	}
	integer->value = integer_value;
	integer->value_size = integer_value_size;

	return 1;
}

int morsel_integer_copy_to_integer(
     morsel_integer_t *integer,
     uint64_t *integer_value,
     size_t *integer_value_size,
     mishap_error_t **error )
{
	static const char *function = "morsel_integer_copy_to_integer";

	if( !check_integer( integer, function, error ) )
	{
		return -1;
	}
	if( integer_value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid integer value.", function );
		return -1;
	}
	if( integer_value_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid integer value size.", function );
		return -1;
	}
	*integer_value = integer->value;
	*integer_value_size = integer->value_size;

	return 1;
}

// Returns the same count that the writer checks against, including the NUL. The count varies with
// the value only in decimal and boolean form.
int morsel_integer_get_string_size(
     morsel_integer_t *integer,
     size_t *string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_integer_get_string_size";

	if( !check_integer( integer, function, error ) )
	{
		return -1;
	}
	if( morsel_string_size_from_integer( string_size, integer->value, integer->value_size, string_format_flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to determine size of string of %zd-bit integer.", function, static_cast<ssize_t>( integer->value_size ) );
		return -1;
	}
	return 1;
}

int morsel_integer_copy_from_utf8_string_with_index(
     morsel_integer_t *integer,
     const uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Two names are passed: the outer one for the error set here, and the bare function's name for
	// errors raised inside the parser.
	return instance_parse( "morsel_integer_copy_from_utf8_string_with_index", "morsel_utf8_string_with_index_copy_to_integer", integer, utf8_string, utf8_string_size, utf8_string_index, string_format_flags, error );
}

int morsel_integer_copy_to_utf8_string_with_index(
     morsel_integer_t *integer,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Writes at *utf8_string_index and moves the index past the NUL it writes.
	return instance_write( "morsel_integer_copy_to_utf8_string_with_index", "morsel_utf8_string_with_index_copy_from_integer", integer, utf8_string, utf8_string_size, utf8_string_index, string_format_flags, error );
}

int morsel_integer_copy_from_utf16_string_with_index(
     morsel_integer_t *integer,
     const uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Uses the same parser template as the UTF-8 form, so it accepts exactly the same characters,
	// each in one 16-bit unit.
	return instance_parse( "morsel_integer_copy_from_utf16_string_with_index", "morsel_utf16_string_with_index_copy_to_integer", integer, utf16_string, utf16_string_size, utf16_string_index, string_format_flags, error );
}

int morsel_integer_copy_to_utf16_string_with_index(
     morsel_integer_t *integer,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Writes the same characters as the UTF-8 form, one 16-bit unit each.
	return instance_write( "morsel_integer_copy_to_utf16_string_with_index", "morsel_utf16_string_with_index_copy_from_integer", integer, utf16_string, utf16_string_size, utf16_string_index, string_format_flags, error );
}

int morsel_integer_copy_from_utf32_string_with_index(
     morsel_integer_t *integer,
     const uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Each 32-bit unit is compared with ASCII characters, so a unit above 0x7f is always rejected
	// as unsupported.
	return instance_parse( "morsel_integer_copy_from_utf32_string_with_index", "morsel_utf32_string_with_index_copy_to_integer", integer, utf32_string, utf32_string_size, utf32_string_index, string_format_flags, error );
}

int morsel_integer_copy_to_utf32_string_with_index(
     morsel_integer_t *integer,
     uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return instance_write( "morsel_integer_copy_to_utf32_string_with_index", "morsel_utf32_string_with_index_copy_from_integer", integer, utf32_string, utf32_string_size, utf32_string_index, string_format_flags, error );
}

// Works on a bare value and size without an instance. Its result is the buffer size the matching
// writer needs when it starts at index 0.
int morsel_string_size_from_integer(
     size_t *string_size,
     uint64_t integer_value,
     size_t integer_value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_string_size_from_integer";

	if( string_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid string size.", function );
		return -1;
	}
	text_format format {};

	// Done in the same order as the writer, so a width or flag rejected here is rejected there
	// too.
	if( !check_value_size( integer_value_size, function, error )
	 || !read_format( string_format_flags, format, function, error ) )
	{
		return -1;
	}
	*string_size = text_size( integer_value, integer_value_size, format );

	return 1;
}

int morsel_utf8_string_copy_from_integer(
     uint8_t *utf8_string,
     size_t utf8_string_size,
     uint64_t integer_value,
     size_t integer_value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The text goes at the start of the buffer, and the buffer must hold the whole text plus its
	// NUL.
	return write_from_start( "morsel_utf8_string_copy_from_integer", "morsel_utf8_string_with_index_copy_from_integer", utf8_string, utf8_string_size, integer_value, integer_value_size, string_format_flags, error );
}

int morsel_utf8_string_with_index_copy_from_integer(
     uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint64_t integer_value,
     size_t integer_value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The index must already lie inside the buffer. It is updated only when the whole text fits.
	return write_integer( "morsel_utf8_string_with_index_copy_from_integer", utf8_string, utf8_string_size, utf8_string_index, integer_value, integer_value_size, string_format_flags, error );
}

int morsel_utf8_string_copy_to_integer(
     const uint8_t *utf8_string,
     size_t utf8_string_size,
     uint64_t *integer_value,
     size_t integer_value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The number must run from index 0 to the first NUL or the string size. Any other character
	// makes the parse fail.
	return parse_from_start( "morsel_utf8_string_copy_to_integer", "morsel_utf8_string_with_index_copy_to_integer", utf8_string, utf8_string_size, integer_value, integer_value_size, string_format_flags, error );
}

int morsel_utf8_string_with_index_copy_to_integer(
     const uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint64_t *integer_value,
     size_t integer_value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The index is advanced to the NUL or to the string size on success and left alone on failure.
	return parse_integer( "morsel_utf8_string_with_index_copy_to_integer", utf8_string, utf8_string_size, utf8_string_index, integer_value, integer_value_size, string_format_flags, error );
}

int morsel_utf16_string_copy_from_integer(
     uint16_t *utf16_string,
     size_t utf16_string_size,
     uint64_t integer_value,
     size_t integer_value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Same writer as the UTF-8 form with 16-bit units, so the string size is counted in units, not
	// bytes.
	return write_from_start( "morsel_utf16_string_copy_from_integer", "morsel_utf16_string_with_index_copy_from_integer", utf16_string, utf16_string_size, integer_value, integer_value_size, string_format_flags, error );
}

int morsel_utf16_string_with_index_copy_from_integer(
     uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint64_t integer_value,
     size_t integer_value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Units are written as plain ASCII values, so the output is the same text as the UTF-8 writer
	// produces.
	return write_integer( "morsel_utf16_string_with_index_copy_from_integer", utf16_string, utf16_string_size, utf16_string_index, integer_value, integer_value_size, string_format_flags, error );
}

int morsel_utf16_string_copy_to_integer(
     const uint16_t *utf16_string,
     size_t utf16_string_size,
     uint64_t *integer_value,
     size_t integer_value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The number must fill the text from its first unit up to the NUL or the size.
	return parse_from_start( "morsel_utf16_string_copy_to_integer", "morsel_utf16_string_with_index_copy_to_integer", utf16_string, utf16_string_size, integer_value, integer_value_size, string_format_flags, error );
}

int morsel_utf16_string_with_index_copy_to_integer(
     const uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint64_t *integer_value,
     size_t integer_value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Same checks and limits as the UTF-8 parser, including the bound on leading zeros set by the
	// digit count.
	return parse_integer( "morsel_utf16_string_with_index_copy_to_integer", utf16_string, utf16_string_size, utf16_string_index, integer_value, integer_value_size, string_format_flags, error );
}

int morsel_utf32_string_copy_from_integer(
     uint32_t *utf32_string,
     size_t utf32_string_size,
     uint64_t integer_value,
     size_t integer_value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Sizes are in 32-bit units, and the same number of units is needed as in the other widths.
	return write_from_start( "morsel_utf32_string_copy_from_integer", "morsel_utf32_string_with_index_copy_from_integer", utf32_string, utf32_string_size, integer_value, integer_value_size, string_format_flags, error );
}

int morsel_utf32_string_with_index_copy_from_integer(
     uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint64_t integer_value,
     size_t integer_value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Writes ASCII values into 32-bit units and moves the index past the NUL.
	return write_integer( "morsel_utf32_string_with_index_copy_from_integer", utf32_string, utf32_string_size, utf32_string_index, integer_value, integer_value_size, string_format_flags, error );
}

int morsel_utf32_string_copy_to_integer(
     const uint32_t *utf32_string,
     size_t utf32_string_size,
     uint64_t *integer_value,
     size_t integer_value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Starts at unit 0 and ignores where the parse stopped.
	return parse_from_start( "morsel_utf32_string_copy_to_integer", "morsel_utf32_string_with_index_copy_to_integer", utf32_string, utf32_string_size, integer_value, integer_value_size, string_format_flags, error );
}

int morsel_utf32_string_with_index_copy_to_integer(
     const uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint64_t *integer_value,
     size_t integer_value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// This is the index-taking 32-bit parser that the other UTF-32 parsing entry points name in
	// their errors. It leaves value and index as they were when it fails.
	return parse_integer( "morsel_utf32_string_with_index_copy_to_integer", utf32_string, utf32_string_size, utf32_string_index, integer_value, integer_value_size, string_format_flags, error );
}
