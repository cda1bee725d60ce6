/*
 * Floating-point values.
 *
 * The decimal text is made by this library's own digits rather than by a
 * formatted print, in double precision and in this order, so that every
 * build prints the same digits:
 *
 *   1. g is the magnitude, e its binary exponent (exponent field minus the
 *      bias; -126 or -1023 for a field of 0; 0 for zero).
 *   2. v walks 2^|e| by doubling and is divided by 10 whenever it reaches
 *      10; each such step divides g by 10 (e >= 0) or multiplies it by 10
 *      (e < 0) and counts one in the decimal exponent c. This leaves g in
 *      [v, 2v) for e >= 0 (so never below 1: the smallest, for 2^681, is
 *      1.0033) and below 2 for e < 0 (so never 10 or more); the loop of
 *      step 3 therefore always moves g toward [1, 10).
 *   3. g is brought into [1, 10) in steps of ten, each counted in c.
 *   4. Seven digits are taken by truncation; a remainder of 5 or more
 *      rounds the last one up, and a carry out of the seventh digit moves
 *      the exponent.
 *
 * The writers and the parsers are one template over the code unit.
 */
#include "values/morsel_floating_point.h"

#include <bit>
#include <cinttypes>
#include <sys/types.h>

#include "core/byte_order.h"
#include "values/value_internal_support.h"

namespace {

// Passed as the value's name to the shared pointer and record helpers, so their messages use it.
constexpr const char *noun = "floating point";

/* Bits that must be 0 in the format flags: all but the type byte. */
constexpr uint32_t unsupported_flags = 0xffffff00UL;

// Widths are in bits. Only single and double precision patterns are handled anywhere in the file.
bool is_value_size( size_t value_size )
{
	return value_size == 32 || value_size == 64;
}

bool check_value_size( size_t value_size, const char *function, mishap_error_t **error )
{
	if( !is_value_size( value_size ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported floating point value size.", function );
		return false;
	}
	return true;
}

// The check has two stages. It first rejects any bit above the type byte. It then requires the
// flags to equal exactly one of the two format types, so other values in the type byte also fail.
bool check_flags( uint32_t flags, const char *function, mishap_error_t **error )
{
	if( ( flags & unsupported_flags ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported string format flags: 0x%08" PRIx32 ".", function, flags );
		return false;
	}
	if( flags != MORSEL_FLOATING_POINT_FORMAT_TYPE_DECIMAL && flags != MORSEL_FLOATING_POINT_FORMAT_TYPE_HEXADECIMAL )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported string format type.", function );
		return false;
	}
	return true;
}

/* A pattern split into its sign and the rest, by its width. */
struct classified
{
	enum kind_t { finite, infinity, indeterminate, not_a_number } kind;
	bool negative;      /* the sign bit */
	uint64_t magnitude; /* the pattern without its sign bit */
};

// Splits the pattern into sign and magnitude without touching the value. For a width of 32, only
// the low 32 bits of value are read. The kinds are tested in this order: infinity, then the one
// indeterminate pattern, then any other NaN.
classified classify( uint64_t value, size_t value_size )
{
	if( value_size == 32 )
	{
		const auto pattern = static_cast<uint32_t>( value );
		const bool negative = ( pattern >> 31 ) != 0;
		const uint32_t magnitude = pattern & 0x7fffffffUL;

		// Exponent field all ones with a zero mantissa.
		if( magnitude == 0x7f800000UL )
		{
			return { classified::infinity, negative, magnitude };
		}
		/* The default NaN of x87 and SSE arithmetic, printed as Windows does. */
		if( negative && magnitude == 0x7fc00000UL )
		{
			return { classified::indeterminate, negative, magnitude };
		}
		// Tested after the indeterminate case, because that pattern is also larger than infinity's
		// magnitude and would otherwise be reported as NaN.
		if( magnitude > 0x7f800000UL )
		{
			return { classified::not_a_number, negative, magnitude };
		}
		return { classified::finite, negative, magnitude };
	}
	const bool negative = ( value >> 63 ) != 0;
	const uint64_t magnitude = value & 0x7fffffffffffffffULL;

	// The same tests as the 32-bit branch, with the double-precision masks.
	if( magnitude == 0x7ff0000000000000ULL )
	{
		return { classified::infinity, negative, magnitude };
	}
	if( negative && magnitude == 0x7ff8000000000000ULL )
	{
		return { classified::indeterminate, negative, magnitude };
	}
	if( magnitude > 0x7ff0000000000000ULL )
	{
		return { classified::not_a_number, negative, magnitude };
	}
	return { classified::finite, negative, magnitude };
}

/* Units of the text, NUL included, for checked arguments. */
size_t text_size( uint64_t value, size_t value_size, uint32_t flags )
{
	// The count is "0x", one digit per nibble, and the NUL: 11 units for 32 bits, 19 for 64.
	if( flags == MORSEL_FLOATING_POINT_FORMAT_TYPE_HEXADECIMAL )
	{
		return value_size / 4 + 3;
	}
	const classified number = classify( value, value_size );

	if( number.kind != classified::finite )
	{
		// Three letters and the NUL. No sign is written for a non-finite value, even a negative
		// one.
		return 4;
	}
	// The 13 units of d.dddddde+ddd plus the NUL, and one more for a leading '-'.
	return number.negative ? 15 : 14;
}

/* d.dddddd e sign exponent, as seven digits and a decimal exponent. */
struct decimal_form
{
	uint32_t digits;    /* 1000000 to 9999999, or 0 for zero */
	char exponent_sign; /* '+' or '-' */
	uint32_t exponent;  /* 0 to 324 */
};

// Worked example, 16.0 in 64 bits: the field is 1027, so e = 4. v runs 2, 4, 8, 16; at 16 it
// becomes 1.6 with c = 1 and g = 1.6. The seven digits are 1600000, which prints as 1.600000e+001.
decimal_form decimal_digits( uint64_t magnitude, size_t value_size )
{
	double g = 0.0;
	int64_t e = 0;

	// A zero magnitude leaves g at 0 and e at 0. Both loops are then skipped, giving digits 0 and
	// exponent +000.
	if( magnitude != 0 )
	{
		if( value_size == 32 )
		{
			// The magnitude has no sign bit, so g holds the absolute value of the number.
			g = std::bit_cast<float>( static_cast<uint32_t>( magnitude ) );
			const auto field = static_cast<int64_t>( ( magnitude >> 23 ) & 0xff );
			e = field == 0 ? -126 : field - 127;
		}
		else
		{
			g = std::bit_cast<double>( magnitude );
			const auto field = static_cast<int64_t>( ( magnitude >> 52 ) & 0x7ff );
			e = field == 0 ? -1023 : field - 1023;
		}
	}
	char sign = '+';

	// A negative binary exponent is made positive so the loop counts |e| doublings. The sign
	// records that g is scaled up rather than down.
	if( e < 0 )
	{
		sign = '-';
		e = -e;
	}
	double v = 1.0;
	int64_t c = 0;

	// Worked example, 0.5: e = -1, so there is one doubling to v = 2, which never reaches 10. The
	// loop below then multiplies g once, giving 5 with c = 1. The result is 5.000000e-001.
	for( int64_t step = 0; step < e; step++ )
	{
		v *= 2.0;

		if( v >= 10.0 )
		{
			v /= 10.0;
			c += 1;
			g = sign == '-' ? g * 10.0 : g / 10.0;
		}
	}
	if( g != 0.0 )
	{
		while( g < 1.0 || g >= 10.0 )
		{
			c += 1;
			g = sign == '-' ? g * 10.0 : g / 10.0;
		}
	}
	uint32_t digits = 0;

	// Each pass takes the integer part of g as the next digit and moves the remainder up one
	// place.
	for( int position = 0; position < 7; position++ )
	{
		const auto digit = static_cast<uint32_t>( g );

		digits = digits * 10 + digit;
		g = ( g - digit ) * 10.0;
	}
	// After seven passes, g holds the eighth digit and beyond. Example: 1.23456789 gives digits
	// 1234567 and g of about 8.9, so the digits round up to 1234568.
	if( g >= 5.0 )
	{
		digits += 1;
	}
	/* A carry out of the seventh digit, whether from the rounding or from a
	 * digit that the truncation left at 10. */
	if( digits >= 10000000 )
	{
		// Example: 9.99999999 gives 9999999 + 1 = 10000000. That is cut to 1000000, and the
		// exponent rises to give 1.000000e+001.
		digits /= 10;

		if( sign == '+' )
		{
			c += 1;
		}
		else
		{
			// Under '-', g was scaled up, so a carry lowers the exponent. Example: 0.99999999
			// starts with c = 1 and ends at c = 0. The sign then turns to '+', so it prints
			// 1.000000e+000 rather than e-000.
			c -= 1;

			if( c == 0 )
			{
				sign = '+';
			}
		}
	}
	return decimal_form { digits, sign, static_cast<uint32_t>( c ) };
}

// Copies an ASCII literal one character per unit, widening each one. No terminating NUL is
// written.
template <typename Unit>
void write_text( const char *text, Unit *string )
{
	while( *text != 0 )
	{
		*string++ = static_cast<Unit>( *text++ );
	}
}

// Fills exactly count units from the right, padding with zeros; 42 with a count of 3 gives "042".
// Digits above count are dropped.
template <typename Unit>
void write_decimal( uint32_t number, int count, Unit *string )
{
	for( int digit = count - 1; digit >= 0; digit-- )
	{
		string[ digit ] = static_cast<Unit>( '0' + number % 10 );
		number /= 10;
	}
}

/* Writes the text without its NUL; the room was checked. */
template <typename Unit>
void write_floating_point( uint64_t value, size_t value_size, uint32_t flags, Unit *string )
{
	// The whole bit pattern is written, most significant nibble first. The digit count is fixed by
	// the width, so leading zeros are kept; the 32-bit pattern of 1.0 gives 0x3f800000.
	if( flags == MORSEL_FLOATING_POINT_FORMAT_TYPE_HEXADECIMAL )
	{
		string[ 0 ] = '0';
		string[ 1 ] = 'x';

		const int digits = static_cast<int>( value_size / 4 );

		for( int digit = 0; digit < digits; digit++ )
		{
			string[ 2 + digit ] = static_cast<Unit>(
			 value_support::lower_hexadecimal_digits[ ( value >> ( 4 * ( digits - 1 - digit ) ) ) & 0x0f ] );
		}
		return;
	}
	const classified number = classify( value, value_size );

	// The non-finite kinds get fixed names with no sign. Only finite values reach the decimal
	// digits.
	switch( number.kind )
	{
		case classified::infinity:
			write_text( "Inf", string );
			return;
		case classified::indeterminate:
			write_text( "Ind", string );
			return;
		case classified::not_a_number:
			write_text( "NaN", string );
			return;
		case classified::finite:
			break;
	}
	const decimal_form form = decimal_digits( number.magnitude, value_size );

	// Advancing past the '-' keeps the offsets below the same for both signs.
	if( number.negative )
	{
		*string++ = '-';
	}
	// Offsets: lead digit at 0, point at 1, six digits at 2 to 7, 'e' at 8, exponent sign at 9,
	// exponent digits at 10 to 12.
	string[ 0 ] = static_cast<Unit>( '0' + form.digits / 1000000 );
	string[ 1 ] = '.';
	write_decimal( form.digits % 1000000, 6, &( string[ 2 ] ) );
	string[ 8 ] = 'e';
	string[ 9 ] = static_cast<Unit>( form.exponent_sign );
	write_decimal( form.exponent, 3, &( string[ 10 ] ) );
}

/* The writer and parser checks of the string, its size and the index. */
template <typename Unit>
bool check_string_and_index( const Unit *string, size_t string_size, const size_t *string_index, const char *function, mishap_error_t **error )
{
	// Also requires the index to address a unit inside the string. This lets the parsers read
	// string[index] before making any bounds test of their own.
	if( !value_support::check_string_arguments( string, string_size, string_index, function, error ) )
	{
		return false;
	}
	if( *string_index >= string_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid %s string index value out of bounds.", function, value_support::unit_name<Unit> );
		return false;
	}
	return true;
}

// The checks run in order: string and index, then width, then flags, then room for the text_size
// units. On success the index moves past the written NUL. For example, writing 1.0 at index 0 into
// 14 units leaves the index at 14.
template <typename Unit>
int copy_from_floating_point(
     Unit *string,
     size_t string_size,
     size_t *string_index,
     uint64_t value,
     size_t value_size,
     uint32_t flags,
     const char *function,
     mishap_error_t **error )
{
	if( !check_string_and_index( string, string_size, string_index, function, error )
	 || !check_value_size( value_size, function, error )
	 || !check_flags( flags, function, error ) )
	{
		return -1;
	}
	const size_t size = text_size( value, value_size, flags );

	if( !value_support::has_room( string_size, *string_index, size ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: %s string size too small.", function, value_support::unit_name<Unit> );
		return -1;
	}
	Unit *text = &( string[ *string_index ] );

	write_floating_point( value, value_size, flags, text );
	// The NUL goes on the last unit counted by text_size. That is just after the 13 or 14 decimal
	// units, or after the hexadecimal or three-letter text.
	text[ size - 1 ] = 0;

	*string_index += size;

	return 1;
}

/* "%s: unsupported character value: 0x%02x at index: %d."; the wide parsers
 * print a hexadecimal digit that fails with the prefix 0x04 or 0x08 before
 * the value, which is how their messages read. */
template <typename Unit>
void set_unsupported_character( Unit character, size_t index, bool digit_check, const char *function, mishap_error_t **error )
{
	const auto value = static_cast<uint32_t>( character );
	// Converted to a signed size so it matches the %zd conversion of the messages.
	const auto position = static_cast<ssize_t>( index );

	if( digit_check && sizeof( Unit ) == 2 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported character value: 0x04%" PRIx32 " at index: %zd.", function, value, position );
	}
	else if( digit_check && sizeof( Unit ) == 4 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported character value: 0x08%" PRIx32 " at index: %zd.", function, value, position );
	}
	else
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported character value: 0x%02" PRIx32 " at index: %zd.", function, value, position );
	}
}

void set_string_too_large( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_LARGE,
	 "%s: string too large.", function );
}

/* "0x" and at most value size / 4 digits of the pattern. */
template <typename Unit>
int parse_hexadecimal(
     const Unit *string,
     size_t string_size,
     size_t &index,
     size_t maximum_index,
     uint64_t &pattern,
     const char *function,
     mishap_error_t **error )
{
	// No bounds test is needed for this first unit, because check_string_and_index put index
	// inside the string. Only a lowercase "0x" prefix is accepted.
	if( string[ index ] != '0' )
	{
		set_unsupported_character( string[ index ], index + 1, false, function, error );
		return -1;
	}
	index++;

	// A string that ends right after the "0" is reported as too small.
	if( index >= string_size )
	{
		value_support::set_string_too_small<Unit>( function, error );
		return -1;
	}
	if( string[ index ] != 'x' )
	{
		set_unsupported_character( string[ index ], index + 1, false, function, error );
		return -1;
	}
	index++;

	// Digits end at a NUL or the string's end. "0x" with nothing after it succeeds and leaves the
	// pattern at 0.
	while( index < string_size && string[ index ] != 0 )
	{
		// maximum_index is start + value_size / 4 + 1, so digits may occupy start + 2 through that
		// index. That allows 8 digits for 32 bits, and a ninth fails as too large.
		if( index > maximum_index )
		{
			set_string_too_large( function, error );
			return -1;
		}
		const int digit = value_support::hexadecimal_digit_value( string[ index ] );

		if( digit < 0 )
		{
			set_unsupported_character( string[ index ], index, true, function, error );
			return -1;
		}
		// Each digit is shifted in below the earlier ones, so the first digit read ends up most
		// significant.
		pattern = ( pattern << 4 ) | static_cast<uint64_t>( digit );
		index++;
	}
	return 1;
}

/* Digits up to a NUL, the end of the string or (when the point ends them) a
 * point; false after recording a failure. */
template <typename Unit>
bool scan_digits( const Unit *string, size_t string_size, size_t &index, size_t maximum_index, bool stop_at_point, const char *function, mishap_error_t **error )
{
	// The index is left on the unit that stopped the scan: a NUL, a point, or string_size.
	while( index < string_size && string[ index ] != 0 )
	{
		// The length test comes before the unit test. A non-NUL unit past maximum_index therefore
		// fails as too large, even a point or a digit.
		if( index > maximum_index )
		{
			set_string_too_large( function, error );
			return false;
		}
		if( stop_at_point && string[ index ] == '.' )
		{
			break;
		}
		// No exponent part is accepted: an 'e' or a second point is reported as an unsupported
		// character.
		if( string[ index ] < '0' || string[ index ] > '9' )
		{
			set_unsupported_character( string[ index ], index, false, function, error );
			return false;
		}
		index++;
	}
	return true;
}

/* An optional sign, digits, and a point followed by digits. */
template <typename Unit>
int parse_decimal(
     const Unit *string,
     size_t string_size,
     size_t &index,
     size_t maximum_index,
     double &number,
     const char *function,
     mishap_error_t **error )
{
	bool negative = false;

	// A '+' is accepted and skipped. A '-' negates the result only at the end.
	if( string[ index ] == '-' || string[ index ] == '+' )
	{
		negative = string[ index ] == '-';
		index++;
	}
	// An empty integer part is allowed, so ".5" gives 0.5. An empty string or a lone sign gives 0
	// and still succeeds.
	const size_t integer_start = index;

	if( !scan_digits( string, string_size, index, maximum_index, true, function, error ) )
	{
		return -1;
	}
	double sum = 0.0;

	for( size_t digit = integer_start; digit < index; digit++ )
	{
		// The integer part is built in a double, so it is exact only up to 2^53.
		sum = sum * 10.0 + static_cast<double>( string[ digit ] - '0' );
	}
	// After the first scan, index sits on a NUL, the end, or the point that stopped it.
	if( index < string_size && string[ index ] == '.' )
	{
		index++;

		const size_t fraction_start = index;

		if( !scan_digits( string, string_size, index, maximum_index, false, function, error ) )
		{
			return -1;
		}
		/* From the last digit back, so that each digit is scaled once. */
		double fraction = 0.0;

		// Worked example, ".25": the loop starts at 5, giving fraction 5, then 5 / 10 + 2 = 2.5.
		// The line below adds 2.5 / 10 = 0.25.
		for( size_t digit = index; digit > fraction_start; digit-- )
		{
			fraction = fraction / 10.0 + static_cast<double>( string[ digit - 1 ] - '0' );
		}
		if( fraction != 0.0 )
		{
			sum += fraction / 10.0;
		}
	}
	// Negating a zero sum yields negative zero, so "-0" parses to -0.0.
	number = negative ? -sum : sum;

	return 1;
}

template <typename Unit>
int copy_to_floating_point(
     const Unit *string,
     size_t string_size,
     size_t *string_index,
     uint64_t *value,
     size_t value_size,
     uint32_t flags,
     const char *function,
     mishap_error_t **error )
{
	// The checks run in order: string and index, then the value pointer, then width, then flags.
	// Nothing is written to *value on any failure.
	if( !check_string_and_index( string, string_size, string_index, function, error ) )
	{
		return -1;
	}
	if( !value_support::check_pointer( value, "floating point value", function, error ) )
	{
		return -1;
	}
	if( !check_value_size( value_size, function, error )
	 || !check_flags( flags, function, error ) )
	{
		return -1;
	}
	const size_t start = *string_index;

	/* Decimal: the digits of 2^size - 1 and one more; hexadecimal: the
	 * prefix and size / 4 digits. */
	const size_t longest = flags == MORSEL_FLOATING_POINT_FORMAT_TYPE_HEXADECIMAL ? value_size / 4 + 1
	                     : value_size == 32                                        ? 11
	                     :                                                           21;

	// Compares against maximum_size - longest so that start + longest below cannot exceed
	// maximum_size.
	if( start > value_support::maximum_size - longest )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid maximum string index value exceeds maximum.", function );
		return -1;
	}
	const size_t maximum_index = start + longest;
	size_t index = start;
	uint64_t pattern = 0;

	// Both branches read from index up to a NUL or the string's end, within maximum_index.
	if( flags == MORSEL_FLOATING_POINT_FORMAT_TYPE_HEXADECIMAL )
	{
		if( parse_hexadecimal( string, string_size, index, maximum_index, pattern, function, error ) != 1 )
		{
			return -1;
		}
	}
	else
	{
		double number = 0.0;

		if( parse_decimal( string, string_size, index, maximum_index, number, function, error ) != 1 )
		{
			return -1;
		}
		// For 32 bits, the double is rounded to a float, and the float's pattern fills the low 32
		// bits. *value and *string_index are set only after a successful parse. The index is left
		// on the NUL or at the end, not past it, unlike the writers.
		pattern = value_size == 32 ? std::bit_cast<uint32_t>( static_cast<float>( number ) )
		                           : std::bit_cast<uint64_t>( number );
	}
	*value = pattern;
	*string_index = index;

	return 1;
}

/* The callers' own functions of a width, which name themselves in the
 * messages of a failure. */
template <typename Unit>
using writer_function = int ( * )( Unit *, size_t, size_t *, uint64_t, size_t, uint32_t, mishap_error_t ** );

// Matches the public with_index parsers, which read text into a bit pattern of the given width.
template <typename Unit>
using parser_function = int ( * )( const Unit *, size_t, size_t *, uint64_t *, size_t, uint32_t, mishap_error_t ** );

/* The write at index 0, through the public writer of the width. */
template <typename Unit>
int copy_from_floating_point_at_start(
     Unit *string,
     size_t string_size,
     uint64_t value,
     size_t value_size,
     uint32_t flags,
     writer_function<Unit> writer,
     const char *function,
     mishap_error_t **error )
{
	// The write always starts at index 0, and the caller never sees where it ended.
	size_t string_index = 0;

	// The writer records its own failure message. This adds a second one that names the caller's
	// function.
	if( writer( string, string_size, &string_index, value, value_size, flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy floating point value to %s string.", function, value_support::unit_name<Unit> );
		return -1;
	}
	return 1;
}

template <typename Unit>
int instance_copy_from_string(
     morsel_floating_point_t *floating_point,
     const Unit *string,
     size_t string_size,
     size_t *string_index,
     uint32_t flags,
     parser_function<Unit> parser,
     const char *function,
     mishap_error_t **error )
{
	// The value is parsed into a local, so the instance keeps its old value on failure. The width
	// comes from the instance, so a width other than 32 or 64 fails inside the parser.
	if( !value_support::check_pointer( floating_point, noun, function, error ) )
	{
		return -1;
	}
	uint64_t value = 0;

	if( parser( string, string_size, string_index, &value, floating_point->value_size, flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy %zd-bit floating point from %s string.", function,
		 static_cast<ssize_t>( floating_point->value_size ), value_support::unit_name<Unit> );
		return -1;
	}
	// Only the value is stored; value_size is left as it was.
	floating_point->value = value;

	return 1;
}

template <typename Unit>
int instance_copy_to_string(
     const morsel_floating_point_t *floating_point,
     Unit *string,
     size_t string_size,
     size_t *string_index,
     uint32_t flags,
     writer_function<Unit> writer,
     const char *function,
     mishap_error_t **error )
{
	if( !value_support::check_pointer( floating_point, noun, function, error ) )
	{
		return -1;
	}
	// The writer gets the instance's pattern and width, and advances the caller's index itself.
	if( writer( string, string_size, string_index, floating_point->value, floating_point->value_size, flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy %zd-bit floating point to %s string.", function,
		 static_cast<ssize_t>( floating_point->value_size ), value_support::unit_name<Unit> );
		return -1;
	}
	return 1;
}

/* The number an instance holds, a single-precision one widened. */
double number_of( const morsel_floating_point_t &floating_point )
{
	// For 32 bits, only the low 32 bits of the stored value are read. Widening a float to double
	// is exact.
	if( floating_point.value_size == 32 )
	{
		return std::bit_cast<float>( static_cast<uint32_t>( floating_point.value ) );
	}
	return std::bit_cast<double>( floating_point.value );
}

} // namespace

int morsel_floating_point_initialize(
     morsel_floating_point_t **floating_point,
     mishap_error_t **error )
{
	// Delegated to the shared record helper, with noun for its messages.
	return value_support::record_initialize( floating_point, noun, __func__, error );
}

int morsel_floating_point_free(
     morsel_floating_point_t **floating_point,
     mishap_error_t **error )
{
	return value_support::record_free( floating_point, noun, __func__, error );
}

int morsel_floating_point_clone(
     morsel_floating_point_t **destination_floating_point,
     const morsel_floating_point_t *source_floating_point,
     mishap_error_t **error )
{
	// Both pointers are handed unchanged to the shared clone helper.
	return value_support::record_clone( destination_floating_point, source_floating_point, noun, __func__, error );
}

int morsel_floating_point_copy_from_byte_stream(
     morsel_floating_point_t *floating_point,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int encoding,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( floating_point, noun, function, error ) )
	{
		return -1;
	}
	if( !value_support::check_pointer( byte_stream, "byte stream", function, error ) )
	{
		return -1;
	}
	// The maximum-size test comes before the encoding and size tests. Only sizes 4 and 8 pass in
	// the end.
	if( byte_stream_size > value_support::maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid byte stream size value exceeds maximum.", function );
		return -1;
	}
	if( encoding != ENDIAN_BIG && encoding != ENDIAN_LITTLE && encoding != ENDIAN_NATIVE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported encoding.", function );
		return -1;
	}
	if( byte_stream_size != 4 && byte_stream_size != 8 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported byte stream size: %zd.", function, static_cast<ssize_t>( byte_stream_size ) );
		return -1;
	}
	// The native encoding is resolved to the host's order through std::endian. The loader
	// therefore only receives big or little.
	const int byte_order = encoding != ENDIAN_NATIVE                      ? encoding
	                     : std::endian::native == std::endian::big       ? ENDIAN_BIG
	                     :                                                  ENDIAN_LITTLE;

	// Four bytes fill the low 32 bits of the value. The width follows the byte count: 4 bytes give
	// 32, 8 bytes give 64.
	floating_point->value = byte_stream_size == 4 ? value_support::load<uint32_t>( byte_stream, byte_order )
	                                              : value_support::load<uint64_t>( byte_stream, byte_order );
	floating_point->value_size = 8 * byte_stream_size;

	return 1;
}

int morsel_floating_point_copy_from_integer(
     morsel_floating_point_t *floating_point,
     uint64_t integer_value,
     size_t integer_value_size,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( floating_point, noun, function, error ) )
	{
		return -1;
	}
	// integer_value_size is only validated. The conversion below uses all 64 bits of integer_value
	// whatever the size.
	if( !is_value_size( integer_value_size ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported integer value size.", function );
		return -1;
	}
	// Converting a uint64_t to double rounds above 2^53; for example, 2^53 + 1 becomes 2^53. The
	// result is always stored as a 64-bit pattern.
	floating_point->value = std::bit_cast<uint64_t>( static_cast<double>( integer_value ) );
	floating_point->value_size = 64;

	return 1;
}

int morsel_floating_point_copy_to_integer(
     const morsel_floating_point_t *floating_point,
     uint64_t *integer_value,
     size_t *integer_value_size,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( floating_point, noun, function, error ) )
	{
		return -1;
	}
	if( !value_support::check_pointer( integer_value, "integer value", function, error ) )
	{
		return -1;
	}
	if( !value_support::check_pointer( integer_value_size, "integer value size", function, error ) )
	{
		return -1;
	}
	/* 2^64 as a double; casting anything from it on, a negative number or a
	 * NaN to an unsigned integer is undefined, so those are decided here. */
	constexpr double two_to_64 = 18446744073709551616.0;
	const double number = number_of( *floating_point );

	// !(number > 0.0) is true for zero, negative numbers and NaN, since every comparison with NaN
	// is false.
	if( !( number > 0.0 ) )
	{
		*integer_value = 0;
	}
	else if( number >= two_to_64 )
	{
		*integer_value = UINT64_MAX;
	}
	else
	{
		*integer_value = static_cast<uint64_t>( number );
	}
	*integer_value_size = 64;

	return 1;
}

int morsel_floating_point_copy_from_floating_point(
     morsel_floating_point_t *floating_point,
     double floating_point_value,
     size_t floating_point_value_size,
     mishap_error_t **error )
{
	static const char *function = __func__;

	// A width of 32 is accepted, but the value is stored as the double's 64-bit pattern with width
	// 64.
	if( !value_support::check_pointer( floating_point, noun, function, error )
	 || !check_value_size( floating_point_value_size, function, error ) )
	{
		return -1;
	}
	floating_point->value = std::bit_cast<uint64_t>( floating_point_value );
	floating_point->value_size = 64;

	return 1;
}

int morsel_floating_point_copy_to_floating_point(
     const morsel_floating_point_t *floating_point,
     double *floating_point_value,
     size_t *floating_point_value_size,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( floating_point, noun, function, error ) )
	{
		return -1;
	}
	if( !value_support::check_pointer( floating_point_value, "floating point value", function, error ) )
	{
		return -1;
	}
	if( !value_support::check_pointer( floating_point_value_size, "floating point value size", function, error ) )
	{
		return -1;
	}
	*floating_point_value = number_of( *floating_point );
	*floating_point_value_size = 64;

	return 1;
}

int morsel_floating_point_get_string_size(
     const morsel_floating_point_t *floating_point,
     size_t *string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( floating_point, noun, function, error ) )
	{
		return -1;
	}
	// Uses the instance's own pattern and width, so the count matches what its to-string calls
	// write.
	if( morsel_string_size_from_floating_point( string_size, floating_point->value, floating_point->value_size, string_format_flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to determine size of string of %zd-bit floating point.", function,
		 static_cast<ssize_t>( floating_point->value_size ) );
		return -1;
	}
	return 1;
}

int morsel_floating_point_copy_from_utf8_string_with_index(
     morsel_floating_point_t *floating_point,
     const uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The public with_index parser is passed in, so a parse failure gives its message and this
	// function's message.
	return instance_copy_from_string( floating_point, utf8_string, utf8_string_size, utf8_string_index, string_format_flags,
	 &morsel_utf8_string_with_index_copy_to_floating_point, __func__, error );
}

int morsel_floating_point_copy_to_utf8_string_with_index(
     const morsel_floating_point_t *floating_point,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The writer advances utf8_string_index past the NUL it writes.
	return instance_copy_to_string( floating_point, utf8_string, utf8_string_size, utf8_string_index, string_format_flags,
	 &morsel_utf8_string_with_index_copy_from_floating_point, __func__, error );
}

int morsel_floating_point_copy_from_utf16_string_with_index(
     morsel_floating_point_t *floating_point,
     const uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The same path as the UTF-8 variant, with 16-bit code units.
	return instance_copy_from_string( floating_point, utf16_string, utf16_string_size, utf16_string_index, string_format_flags,
	 &morsel_utf16_string_with_index_copy_to_floating_point, __func__, error );
}

int morsel_floating_point_copy_to_utf16_string_with_index(
     const morsel_floating_point_t *floating_point,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The same path as the UTF-8 variant, with 16-bit code units.
	return instance_copy_to_string( floating_point, utf16_string, utf16_string_size, utf16_string_index, string_format_flags,
	 &morsel_utf16_string_with_index_copy_from_floating_point, __func__, error );
}

int morsel_floating_point_copy_from_utf32_string_with_index(
     morsel_floating_point_t *floating_point,
     const uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The same path as the UTF-8 variant, with 32-bit code units.
	return instance_copy_from_string( floating_point, utf32_string, utf32_string_size, utf32_string_index, string_format_flags,
	 &morsel_utf32_string_with_index_copy_to_floating_point, __func__, error );
}

int morsel_floating_point_copy_to_utf32_string_with_index(
     const morsel_floating_point_t *floating_point,
     uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The same path as the UTF-8 variant, with 32-bit code units.
	return instance_copy_to_string( floating_point, utf32_string, utf32_string_size, utf32_string_index, string_format_flags,
	 &morsel_utf32_string_with_index_copy_from_floating_point, __func__, error );
}

int morsel_string_size_from_floating_point(
     size_t *string_size,
     uint64_t value,
     size_t value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( string_size, "string size", function, error ) )
	{
		return -1;
	}
	// These are the same width and flag checks the writers make. Only the string checks are
	// absent.
	if( !check_value_size( value_size, function, error )
	 || !check_flags( string_format_flags, function, error ) )
	{
		return -1;
	}
	*string_size = text_size( value, value_size, string_format_flags );

	return 1;
}

int morsel_utf8_string_copy_from_floating_point(
     uint8_t *utf8_string,
     size_t utf8_string_size,
     uint64_t value,
     size_t value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Writes at index 0 through the with_index writer, so the size check and the NUL follow the
	// same rules.
	return copy_from_floating_point_at_start( utf8_string, utf8_string_size, value, value_size, string_format_flags,
	 &morsel_utf8_string_with_index_copy_from_floating_point, __func__, error );
}

int morsel_utf8_string_with_index_copy_from_floating_point(
     uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint64_t value,
     size_t value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The public name is passed down so that messages from the shared template name this function.
	return copy_from_floating_point( utf8_string, utf8_string_size, utf8_string_index, value, value_size, string_format_flags, __func__, error );
}

int morsel_utf8_string_with_index_copy_to_floating_point(
     const uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint64_t *value,
     size_t value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The public name is passed down so that messages from the shared parser name this function.
	return copy_to_floating_point( utf8_string, utf8_string_size, utf8_string_index, value, value_size, string_format_flags, __func__, error );
}

int morsel_utf16_string_copy_from_floating_point(
     uint16_t *utf16_string,
     size_t utf16_string_size,
     uint64_t value,
     size_t value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The same as the UTF-8 variant, with 16-bit code units.
	return copy_from_floating_point_at_start( utf16_string, utf16_string_size, value, value_size, string_format_flags,
	 &morsel_utf16_string_with_index_copy_from_floating_point, __func__, error );
}

int morsel_utf16_string_with_index_copy_from_floating_point(
     uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint64_t value,
     size_t value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The same as the UTF-8 variant, with 16-bit code units.
	return copy_from_floating_point( utf16_string, utf16_string_size, utf16_string_index, value, value_size, string_format_flags, __func__, error );
}

int morsel_utf16_string_with_index_copy_to_floating_point(
     const uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint64_t *value,
     size_t value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The same as the UTF-8 variant, with 16-bit code units.
	return copy_to_floating_point( utf16_string, utf16_string_size, utf16_string_index, value, value_size, string_format_flags, __func__, error );
}

int morsel_utf32_string_copy_from_floating_point(
     uint32_t *utf32_string,
     size_t utf32_string_size,
     uint64_t value,
     size_t value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The same as the UTF-8 variant, with 32-bit code units.
	return copy_from_floating_point_at_start( utf32_string, utf32_string_size, value, value_size, string_format_flags,
	 &morsel_utf32_string_with_index_copy_from_floating_point, __func__, error );
}

int morsel_utf32_string_with_index_copy_from_floating_point(
     uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint64_t value,
     size_t value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The same as the UTF-8 variant, with 32-bit code units.
	return copy_from_floating_point( utf32_string, utf32_string_size, utf32_string_index, value, value_size, string_format_flags, __func__, error );
}

int morsel_utf32_string_with_index_copy_to_floating_point(
     const uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint64_t *value,
     size_t value_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The same as the UTF-8 variant, with 32-bit code units.
	return copy_to_floating_point( utf32_string, utf32_string_size, utf32_string_index, value, value_size, string_format_flags, __func__, error );
}
