// The value formats of floating point, binary data, GUIDs, security
// identifiers and the six date-time formats, with the date-time formatter.
//
// The first byte picks the format, the second the byte order, the format
// flags and a start index; the rest is the value's bytes (every byte pattern
// of each width and byte order) or, for the parsers, text. A value that
// reads is written as text in all three widths into a string of exactly the
// size its size function gives, which must succeed, end in a NUL and move
// the index by the size; one unit less must fail. Texts that a parser exists
// for are parsed back and must give the value again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "values/basalt_security_identifier.h"
#include "values/morsel_binary_data.h"
#include "values/morsel_floating_point.h"
#include "values/onyx_identifier.h"
#include "values/tempo_date_time_values.h"
#include "values/tempo_fat_date_time.h"
#include "values/tempo_filetime.h"
#include "values/tempo_floatingtime.h"
#include "values/tempo_nsf_timedate.h"
#include "values/tempo_posix_time.h"
#include "values/tempo_systemtime.h"

namespace {

// A volatile store cannot be optimised away, so the folded text counts as used and the writes that
// produced it are kept.
volatile uint32_t sink;

template <typename Unit>
void consume( const std::vector<Unit> &units )
{
	// Folds every unit into one 32-bit hash, including the zeroed units before the start index and
	// the NUL. For units 1, 2 the result is (0·31 + 1)·31 + 2 = 33.
	uint32_t folded = 0;
	for( Unit unit : units )
	{
		folded = folded * 31 + unit;
	}
	sink = folded;
}

/* Format flags drawn from one byte: mostly valid words of each family, now
 * and then anything. */
constexpr uint32_t date_time_flags[] = {
	0x80040302, 0x80010302, 0x80020302, 0x00000301, 0x80070301, 0x00000102, 0x00000201, 0x80000001,
	0x00001001, 0x00000000, 0x00000300, 0x00010202, 0x00000101, 0x80000302, 0x00040502, 0xffffffff,
};

// Each fuzzer receives the bytes after the two leading ones, plus the second byte as a selector
// whose bits it reads in its own way.
struct input
{
	const uint8_t *data;
	size_t size;
	uint8_t selector;
};

/* Writes with the three members of a width family into a string of exactly
 * size units from a start index, then into one unit less. The writer is
 * called as writer( string, string_size, &index, error ). */
template <typename Unit>
void check_writer( size_t size, size_t start, const std::function<int( Unit *, size_t, size_t *, mishap_error_t ** )> &writer )
{
	mishap_error_t *error = nullptr;
	// The string holds start zeroed units ahead of the text, so the writer must place its text
	// from the given index and not from 0.
	std::vector<Unit> string( start + size );
	size_t index = start;

	// Success must move the index by exactly size and leave a NUL in the last unit. For example,
	// size 13 from start 2 in a 15-unit string must end with the index at 15.
	if( writer( string.data(), string.size(), &index, &error ) != 1 || index != start + size || string.back() != 0 )
	{
		abort();
	}
	consume( string );

	// One unit less than needed must be refused with -1 and must leave the index at start.
	std::vector<Unit> short_string( start + size - 1 );
	index = start;

	if( writer( short_string.data(), short_string.size(), &index, &error ) != -1 || index != start )
	{
		abort();
	}
	// Both calls share one error slot, which is released once at the end.
	mishap_error_free( &error );
}

/* A date-time format: the size for the flags, then the three writers. */
template <typename Value>
void check_date_time_format(
     const Value &value,
     uint32_t flags,
     size_t start,
     int ( *get_size )( const Value *, size_t *, uint32_t, mishap_error_t ** ),
     int ( *write8 )( const Value *, uint8_t *, size_t, size_t *, uint32_t, mishap_error_t ** ),
     int ( *write16 )( const Value *, uint16_t *, size_t, size_t *, uint32_t, mishap_error_t ** ),
     int ( *write32 )( const Value *, uint32_t *, size_t, size_t *, uint32_t, mishap_error_t ** ) )
{
	mishap_error_t *error = nullptr;
	size_t size = 0;

	// A failed size is taken as rejected flags; the writers are then not exercised for this value.
	if( get_size( &value, &size, flags, &error ) != 1 )
	{
		/* Only flags the formatter rejects, for a value it could print. */
		mishap_error_free( &error );
		return;
	}
	// A successful size must lie between 1 and 64 units, or the run aborts.
	if( size == 0 || size > 64 )
	{
		abort();
	}
	// Each lambda binds value and flags, reducing the writer to the four-argument shape
	// check_writer calls.
	check_writer<uint8_t>( size, start, [ & ]( uint8_t *s, size_t n, size_t *i, mishap_error_t **e ) { return write8( &value, s, n, i, flags, e ); } );
	check_writer<uint16_t>( size, start, [ & ]( uint16_t *s, size_t n, size_t *i, mishap_error_t **e ) { return write16( &value, s, n, i, flags, e ); } );
	check_writer<uint32_t>( size, start, [ & ]( uint32_t *s, size_t n, size_t *i, mishap_error_t **e ) { return write32( &value, s, n, i, flags, e ); } );
}

// Expands to four function pointers in the order size, UTF-8, UTF-16 and UTF-32 writer, matching
// the last four parameters of check_date_time_format.
#define DATE_TIME_WRITERS( name ) \
	&tempo_##name##_get_string_size, &tempo_##name##_copy_to_utf8_string_with_index, \
	&tempo_##name##_copy_to_utf16_string_with_index, &tempo_##name##_copy_to_utf32_string_with_index

/* Reads a date-time value from the bytes with the reader given, in the byte
 * order chosen, and checks its text. */
template <typename Value, typename Reader>
void fuzz_date_time( const input &in, Reader read, void ( *check )( const Value &, uint32_t, size_t ) )
{
	mishap_error_t *error = nullptr;
	Value value {};
	// Bit 0 picks 'b' or 'l', and bit 7 replaces either with 'n'. Bits 1 to 4 pick the flags and
	// bits 5 and 6 the start index. Selector 0x83, for example, gives order 'n', flags entry 1
	// (0x80010302) and start 0.
	const int byte_order = ( in.selector & 0x01 ) != 0 ? 'b' : 'l';

	// A refused stream is an expected outcome: the error is dropped and nothing more is checked.
	if( read( &value, in.data, in.size, ( in.selector & 0x80 ) != 0 ? 'n' : byte_order, &error ) != 1 )
	{
		mishap_error_free( &error );
		return;
	}
	check( value, date_time_flags[ ( in.selector >> 1 ) & 0x0f ], ( in.selector >> 5 ) & 0x03 );
}

void fuzz_formatter( const input &in )
{
	// Needs 17 bytes: the year at 0–1 and month to seconds at 2–6. Milli, micro and nano seconds
	// follow at 7–8, 9–10 and 11–12, and the flags word at 13–16.
	if( in.size < 17 )
	{
		return;
	}
	tempo_date_time_values_t values {};
	// Fields are copied raw in host byte order, so out-of-range dates and times reach the
	// formatter.
	std::memcpy( &values.year, in.data, 2 );
	values.month = in.data[ 2 ];
	values.day = in.data[ 3 ];
	values.hours = in.data[ 4 ];
	values.minutes = in.data[ 5 ];
	values.seconds = in.data[ 6 ];
	std::memcpy( &values.milli_seconds, in.data + 7, 2 );
	std::memcpy( &values.micro_seconds, in.data + 9, 2 );
	std::memcpy( &values.nano_seconds, in.data + 11, 2 );

	uint32_t flags = 0;
	std::memcpy( &flags, in.data + 13, 4 );
	// With bit 0 set, the raw word is replaced by a table entry picked by the low nibble of byte
	// 13, so valid flags come up often. Otherwise any 32-bit word is tried.
	if( ( in.selector & 0x01 ) != 0 )
	{
		flags = date_time_flags[ in.data[ 13 ] & 0x0f ];
	}
	mishap_error_t *error = nullptr;
	size_t size = 0;

	// Values or flags the formatter refuses end the run; only a size it counted is checked.
	if( tempo_date_time_values_get_string_size( &values, &size, flags, &error ) != 1 )
	{
		mishap_error_free( &error );
		return;
	}
	// Bits 1 and 2 give a start index of 0 to 3.
	const size_t start = ( in.selector >> 1 ) & 0x03;
	check_writer<uint8_t>( size, start, [ & ]( uint8_t *s, size_t n, size_t *i, mishap_error_t **e ) { return tempo_date_time_values_copy_to_utf8_string_with_index( &values, s, n, i, flags, e ); } );
	check_writer<uint16_t>( size, start, [ & ]( uint16_t *s, size_t n, size_t *i, mishap_error_t **e ) { return tempo_date_time_values_copy_to_utf16_string_with_index( &values, s, n, i, flags, e ); } );
	check_writer<uint32_t>( size, start, [ & ]( uint32_t *s, size_t n, size_t *i, mishap_error_t **e ) { return tempo_date_time_values_copy_to_utf32_string_with_index( &values, s, n, i, flags, e ); } );
}

void fuzz_posix_time( const input &in )
{
	mishap_error_t *error = nullptr;
	tempo_posix_time_t value {};
	// The low nibble modulo 9 gives value types 0 to 8, and bit 4 picks the byte order.
	const uint8_t value_type = static_cast<uint8_t>( ( in.selector & 0x0f ) % 9 );

	if( tempo_posix_time_copy_from_byte_stream( &value, in.data, in.size, ( in.selector & 0x10 ) != 0 ? 'b' : 'l', value_type, &error ) != 1 )
	{
		mishap_error_free( &error );
		return;
	}
	// (selector >> 5) * 2 % 16 reaches only the even entries 0 to 14; selector 0x60, for example,
	// gives entry 6, 0x00000201. Bit 7 alone gives the start, 0 or 1.
	check_date_time_format( value, date_time_flags[ ( in.selector >> 5 ) * 2 % 16 ], in.selector >> 7, DATE_TIME_WRITERS( posix_time ) );
}

void fuzz_floating_point( const input &in )
{
	mishap_error_t *error = nullptr;
	morsel_floating_point_t value {};
	// Bit 0 picks a 4- or 8-byte pattern, and bits 1 and 2 pick one of four byte order values. Bit
	// 3 picks hexadecimal or decimal, and bits 4 and 5 the start.
	const size_t byte_count = ( in.selector & 0x01 ) != 0 ? 8 : 4;
	const int byte_orders[ 4 ] = { 'b', 'l', 'n', 'x' };

	// Only the first byte_count bytes reach the reader. Shorter inputs and refused orders end the
	// run.
	if( in.size < byte_count
	 || morsel_floating_point_copy_from_byte_stream( &value, in.data, byte_count, byte_orders[ ( in.selector >> 1 ) & 0x03 ], &error ) != 1 )
	{
		mishap_error_free( &error );
		return;
	}
	const uint32_t flags = ( in.selector & 0x08 ) != 0 ? MORSEL_FLOATING_POINT_FORMAT_TYPE_HEXADECIMAL : MORSEL_FLOATING_POINT_FORMAT_TYPE_DECIMAL;
	const size_t start = ( in.selector >> 4 ) & 0x03;
	size_t size = 0;

	// Every pattern the reader accepted must have a size in the chosen format.
	if( morsel_floating_point_get_string_size( &value, &size, flags, &error ) != 1 )
	{
		abort();
	}
	check_writer<uint8_t>( size, start, [ & ]( uint8_t *s, size_t n, size_t *i, mishap_error_t **e ) { return morsel_floating_point_copy_to_utf8_string_with_index( &value, s, n, i, flags, e ); } );
	check_writer<uint16_t>( size, start, [ & ]( uint16_t *s, size_t n, size_t *i, mishap_error_t **e ) { return morsel_floating_point_copy_to_utf16_string_with_index( &value, s, n, i, flags, e ); } );
	check_writer<uint32_t>( size, start, [ & ]( uint32_t *s, size_t n, size_t *i, mishap_error_t **e ) { return morsel_floating_point_copy_to_utf32_string_with_index( &value, s, n, i, flags, e ); } );

	/* The hexadecimal text reads back as the pattern. */
	std::vector<uint16_t> text( size );
	size_t index = 0;
	// The buffer was sized for the chosen format, so when that format is decimal the hexadecimal
	// text may not fit. The round trip is checked only when this write succeeds.
	if( morsel_floating_point_copy_to_utf16_string_with_index( &value, text.data(), size, &index, MORSEL_FLOATING_POINT_FORMAT_TYPE_HEXADECIMAL, &error ) == 1 )
	{
		morsel_floating_point_t parsed = value;
		index = 0;
		// Starting the target at the complement of the pattern makes a parse that stores nothing
		// fail the comparison.
		parsed.value = ~value.value;

		if( morsel_floating_point_copy_from_utf16_string_with_index( &parsed, text.data(), size, &index, MORSEL_FLOATING_POINT_FORMAT_TYPE_HEXADECIMAL, &error ) != 1
		 || parsed.value != value.value )
		{
			abort();
		}
	}
	uint64_t integer = 0;
	double number = 0.0;
	// Both conversions must succeed for every pattern the reader accepted.
	if( morsel_floating_point_copy_to_integer( &value, &integer, &size, &error ) != 1
	 || morsel_floating_point_copy_to_floating_point( &value, &number, &size, &error ) != 1 )
	{
		abort();
	}
	sink = static_cast<uint32_t>( integer );
	mishap_error_free( &error );
}

void fuzz_binary_data( const input &in )
{
	mishap_error_t *error = nullptr;
	morsel_binary_data_t value {};

	// Any byte string must be accepted as binary data, so a refusal aborts.
	if( morsel_binary_data_copy_from_byte_stream( &value, in.data, in.size, 0, &error ) != 1 )
	{
		abort();
	}
	// Bits 0 and 1 give base word 1, 2, 3, or 1 again, since 3 % 3 is 0. Bit 2 adds 0x200, and
	// bits 3 and 4 give the start.
	const uint32_t flags = ( 1 + ( in.selector & 0x03 ) % 3 ) | ( ( in.selector & 0x04 ) != 0 ? 0x200 : 0 );
	const size_t start = ( in.selector >> 3 ) & 0x03;
	size_t size8 = 0;
	size_t size16 = 0;
	size_t size32 = 0;

	// All three widths must count the same number of units, which lets size8 serve every writer.
	if( morsel_binary_data_get_utf8_string_size( &value, &size8, flags, &error ) != 1
	 || morsel_binary_data_get_utf16_string_size( &value, &size16, flags, &error ) != 1
	 || morsel_binary_data_get_utf32_string_size( &value, &size32, flags, &error ) != 1
	 || size8 != size16 || size8 != size32 )
	{
		abort();
	}
	check_writer<uint8_t>( size8, start, [ & ]( uint8_t *s, size_t n, size_t *i, mishap_error_t **e ) { return morsel_binary_data_copy_to_utf8_string_with_index( &value, s, n, i, flags, e ); } );
	check_writer<uint16_t>( size8, start, [ & ]( uint16_t *s, size_t n, size_t *i, mishap_error_t **e ) { return morsel_binary_data_copy_to_utf16_string_with_index( &value, s, n, i, flags, e ); } );
	check_writer<uint32_t>( size8, start, [ & ]( uint32_t *s, size_t n, size_t *i, mishap_error_t **e ) { return morsel_binary_data_copy_to_utf32_string_with_index( &value, s, n, i, flags, e ); } );
}

void fuzz_guid( const input &in )
{
	mishap_error_t *error = nullptr;
	onyx_identifier_t value {};

	if( onyx_identifier_copy_from_byte_stream( &value, in.data, in.size, ( in.selector & 0x01 ) != 0 ? 'b' : 'l', &error ) != 1 )
	{
		mishap_error_free( &error );
		return;
	}
	constexpr uint32_t guid_flags[ 6 ] = { 0x01, 0x02, 0x03, 0x05, 0x06, 0x07 };
	// Selector >> 1 modulo 6 picks a word; selector 0x0a, for example, gives 5, which is 0x07.
	// Bits 4 and 5 give the start.
	const uint32_t flags = guid_flags[ ( in.selector >> 1 ) % 6 ];
	const size_t start = ( in.selector >> 4 ) & 0x03;
	size_t size = 0;

	if( onyx_identifier_get_string_size( &value, &size, flags, &error ) != 1 )
	{
		abort();
	}
	check_writer<uint8_t>( size, start, [ & ]( uint8_t *s, size_t n, size_t *i, mishap_error_t **e ) { return onyx_identifier_copy_to_utf8_string_with_index( &value, s, n, i, flags, e ); } );
	check_writer<uint16_t>( size, start, [ & ]( uint16_t *s, size_t n, size_t *i, mishap_error_t **e ) { return onyx_identifier_copy_to_utf16_string_with_index( &value, s, n, i, flags, e ); } );
	check_writer<uint32_t>( size, start, [ & ]( uint32_t *s, size_t n, size_t *i, mishap_error_t **e ) { return onyx_identifier_copy_to_utf32_string_with_index( &value, s, n, i, flags, e ); } );

	/* The text reads back as the identifier; the NUL is not needed. */
	{
		std::vector<uint32_t> text( size );
		size_t index = 0;
		onyx_identifier_t parsed {};
		uint8_t original[ 16 ];
		uint8_t again[ 16 ];

		if( onyx_identifier_copy_to_utf32_string_with_index( &value, text.data(), size, &index, flags, &error ) != 1 )
		{
			abort();
		}
		index = 0;
		// The parse gets size - 1 units, the text without its NUL, and must consume all of them.
		// The two identifiers are then compared through their 16-byte little-endian forms.
		if( onyx_identifier_copy_from_utf32_string_with_index( &parsed, text.data(), size - 1, &index, flags, &error ) != 1
		 || index != size - 1
		 || onyx_identifier_copy_to_byte_stream( &value, original, 16, 'l', &error ) != 1
		 || onyx_identifier_copy_to_byte_stream( &parsed, again, 16, 'l', &error ) != 1
		 || std::memcmp( original, again, 16 ) != 0 )
		{
			abort();
		}
	}
	mishap_error_free( &error );
}

void fuzz_security_identifier( const input &in )
{
	mishap_error_t *error = nullptr;
	basalt_security_identifier_t value {};

	// Bit 0 picks 'b' or 'l'. An order the reader refuses ends the run here, like any other
	// refused stream.
	if( basalt_security_identifier_copy_from_byte_stream( &value, in.data, in.size, ( in.selector & 0x01 ) != 0 ? 'b' : 'l', &error ) != 1 )
	{
		mishap_error_free( &error );
		return;
	}
	const size_t start = ( in.selector >> 1 ) & 0x03;
	size_t size = 0;

	// A successful read must hold at most 15 sub-authorities. Flags 0 is the only word the size
	// function and the writers accept.
	if( value.number_of_sub_authorities > 15
	 || basalt_security_identifier_get_string_size( &value, &size, 0, &error ) != 1 )
	{
		abort();
	}
	check_writer<uint8_t>( size, start, [ & ]( uint8_t *s, size_t n, size_t *i, mishap_error_t **e ) { return basalt_security_identifier_copy_to_utf8_string_with_index( &value, s, n, i, 0, e ); } );
	check_writer<uint16_t>( size, start, [ & ]( uint16_t *s, size_t n, size_t *i, mishap_error_t **e ) { return basalt_security_identifier_copy_to_utf16_string_with_index( &value, s, n, i, 0, e ); } );
	check_writer<uint32_t>( size, start, [ & ]( uint32_t *s, size_t n, size_t *i, mishap_error_t **e ) { return basalt_security_identifier_copy_to_utf32_string_with_index( &value, s, n, i, 0, e ); } );
}

/* The parsers over the bytes as text in a width, from a start index. */
template <typename Unit>
void fuzz_parsers_in_width( const input &in )
{
	// Trailing bytes that do not fill a whole unit are dropped, and the units are copied in host
	// byte order.
	const size_t units = in.size / sizeof( Unit );
	if( units == 0 )
	{
		return;
	}
	std::vector<Unit> text( units );
	std::memcpy( text.data(), in.data, units * sizeof( Unit ) );

	mishap_error_t *error = nullptr;
	// Bits 2 and up, modulo the unit count, give a start inside the text. Bit 6 picks a 32- or
	// 64-bit value and bit 7 hexadecimal or decimal.
	const size_t start = ( in.selector >> 2 ) % units;
	const size_t value_size = ( in.selector & 0x40 ) != 0 ? 64 : 32;
	const uint32_t float_flags = ( in.selector & 0x80 ) != 0 ? MORSEL_FLOATING_POINT_FORMAT_TYPE_HEXADECIMAL : MORSEL_FLOATING_POINT_FORMAT_TYPE_DECIMAL;
	uint64_t pattern = 0;
	size_t index = start;
	int result = 0;

	if constexpr( sizeof( Unit ) == 1 )
	{
		result = morsel_utf8_string_with_index_copy_to_floating_point( text.data(), units, &index, &pattern, value_size, float_flags, &error );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		result = morsel_utf16_string_with_index_copy_to_floating_point( text.data(), units, &index, &pattern, value_size, float_flags, &error );
	}
	else
	{
		result = morsel_utf32_string_with_index_copy_to_floating_point( text.data(), units, &index, &pattern, value_size, float_flags, &error );
	}
	// On success the index must not move back or past the end. A 32-bit parse must also leave the
	// upper half of the pattern clear.
	if( result == 1 && ( index < start || index > units || ( value_size == 32 && pattern > 0xffffffffULL ) ) )
	{
		abort();
	}
	mishap_error_free( &error );

	onyx_identifier_t identifier {};
	// Bits 0 and 1 give 1 to 4, and bit 5 adds 4, so the words range from 1 to 8.
	const uint32_t guid_flags = 1 + ( in.selector & 0x03 ) + ( ( in.selector & 0x20 ) != 0 ? 4 : 0 );
	index = start;

	if constexpr( sizeof( Unit ) == 1 )
	{
		result = onyx_identifier_copy_from_utf8_string_with_index( &identifier, text.data(), units, &index, guid_flags, &error );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		result = onyx_identifier_copy_from_utf16_string_with_index( &identifier, text.data(), units, &index, guid_flags, &error );
	}
	else
	{
		result = onyx_identifier_copy_from_utf32_string_with_index( &identifier, text.data(), units, &index, guid_flags, &error );
	}
	// A successful parse must stay within the text, and a failed one must leave the index at
	// start.
	if( ( result == 1 && index > units ) || ( result != 1 && index != start ) )
	{
		abort();
	}
	mishap_error_free( &error );
}

// These adapters have the plain signature fuzz_date_time expects; each binds one format's size
// function and writers.
void check_fat( const tempo_fat_date_time_t &value, uint32_t flags, size_t start ) { check_date_time_format( value, flags, start, DATE_TIME_WRITERS( fat_date_time ) ); }
void check_filetime( const tempo_filetime_t &value, uint32_t flags, size_t start ) { check_date_time_format( value, flags, start, DATE_TIME_WRITERS( filetime ) ); }
void check_floatingtime( const tempo_floatingtime_t &value, uint32_t flags, size_t start ) { check_date_time_format( value, flags, start, DATE_TIME_WRITERS( floatingtime ) ); }
void check_nsf( const tempo_nsf_timedate_t &value, uint32_t flags, size_t start ) { check_date_time_format( value, flags, start, DATE_TIME_WRITERS( nsf_timedate ) ); }
void check_systemtime( const tempo_systemtime_t &value, uint32_t flags, size_t start ) { check_date_time_format( value, flags, start, DATE_TIME_WRITERS( systemtime ) ); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	/* Texts and values longer than this add nothing. */
	if( size < 2 || size > 4096 )
	{
		return 0;
	}
	// Byte 0 chooses the fuzzer, byte 1 becomes the selector and the rest is its data.
	const input in { data + 2, size - 2, data[ 1 ] };

	// Thirteen cases: 0 is the formatter, 1 to 6 the date-time readers, 7 to 10 the value formats
	// and 11 and 12 the text parsers.
	switch( data[ 0 ] % 13 )
	{
		case 0: fuzz_formatter( in ); break;
		case 1: fuzz_date_time( in, &tempo_fat_date_time_copy_from_byte_stream, &check_fat ); break;
		case 2: fuzz_date_time( in, &tempo_filetime_copy_from_byte_stream, &check_filetime ); break;
		case 3: fuzz_date_time( in, &tempo_floatingtime_copy_from_byte_stream, &check_floatingtime ); break;
		case 4: fuzz_date_time( in, &tempo_nsf_timedate_copy_from_byte_stream, &check_nsf ); break;
		case 5: fuzz_posix_time( in ); break;
		case 6: fuzz_date_time( in, &tempo_systemtime_copy_from_byte_stream, &check_systemtime ); break;
		case 7: fuzz_floating_point( in ); break;
		case 8: fuzz_binary_data( in ); break;
		case 9: fuzz_guid( in ); break;
		case 10: fuzz_security_identifier( in ); break;
		case 11: fuzz_parsers_in_width<uint8_t>( in ); break;
		default:
			// Case 12: bit 0 picks 16- or 32-bit units, and bits 2 and up still set the start.
			if( ( in.selector & 0x01 ) != 0 )
			{
				fuzz_parsers_in_width<uint16_t>( in );
			}
			else
			{
				fuzz_parsers_in_width<uint32_t>( in );
			}
			break;
	}
	return 0;
}
