/*
 * The string operations that the six date-time formats share: a value that
 * cannot be printed reads as its raw fields in hexadecimal whatever the
 * flags, without touching the caller's earlier messages; the messages of
 * each format, its irregular ones included; the room of the hexadecimal
 * form. One table row per format.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "values/tempo_fat_date_time.h"
#include "values/tempo_filetime.h"
#include "values/tempo_floatingtime.h"
#include "values/tempo_nsf_timedate.h"
#include "values/tempo_posix_time.h"
#include "values/tempo_systemtime.h"
#include "values/tests/value_test_support.h"

using value_test::error_handle;
using value_test::narrow;

namespace {

/* The operations of one format on one value, by width (0, 1, 2 for UTF-8,
 * UTF-16, UTF-32), over strings held as 32-bit units for the test. */
struct format_operations
{
	// The middle of every function name of the format, which function_name puts in place of
	// "<format>".
	std::string name;     /* "filetime": the functions' middle name */
	// The noun in the "invalid …" and "unable to copy … to" messages.
	std::string noun;     /* "FILETIME": the value's message noun */
	// The words after "unable to" in the hexadecimal fallback message.
	std::string hexadecimal_noun;
	// True when the fallback value fails conversion; false when the value converts and the shared
	// formatter refuses to print it.
	bool conversion_fails; /* of the fallback value, as opposed to the formatter refusing it */
	// The hexadecimal text expected for the fallback value.
	std::string fallback_text;
	// Flags under which the valid value prints as valid_text.
	uint32_t valid_flags;
	std::string valid_text;
	// One per width; an empty string means the usual "unable to copy date time values to …
	// string." message.
	std::string set_string_message[ 3 ]; /* the formatter failure message, "" for the usual one */
	// Per width, whether the copy-with-index function refuses a null string itself before reaching
	// the fallback writer.
	bool checks_string_before_fallback[ 3 ];
	// Per width, whether the copy-with-index function refuses an oversized string size itself
	// before reaching the fallback writer.
	bool checks_size_before_fallback[ 3 ];

	// Each operation takes valid to choose between the good value and the fallback value, and the
	// width picks the UTF-8, UTF-16 or UTF-32 function.
	std::function<int( bool valid, size_t *, uint32_t, mishap_error_t ** )> size = {};
	std::function<int( bool valid, int width, void *, size_t, size_t *, uint32_t, mishap_error_t ** )> copy_with_index = {};
	std::function<int( bool valid, int width, void *, size_t, uint32_t, mishap_error_t ** )> copy = {};
	std::function<int( bool valid, int width, void *, size_t, size_t *, mishap_error_t ** )> hexadecimal = {};
	std::function<int( int width, void *, size_t, size_t *, uint32_t, mishap_error_t ** )> copy_null_value = {};
};

// Indexed by width; these give the "<width>" part of function names.
const char *width_names[ 3 ] = { "utf8", "utf16", "utf32" };
// Indexed by width; these give the unit name used in messages.
const char *unit_names[ 3 ] = { "UTF-8", "UTF-16", "UTF-32" };

/* The three widths of a family of functions as one call. */
#define BY_WIDTH( prefix, suffix, value, ... ) \
	( width == 0 ? prefix##utf8##suffix( value, static_cast<uint8_t *>( string ), __VA_ARGS__ ) \
	: width == 1 ? prefix##utf16##suffix( value, static_cast<uint16_t *>( string ), __VA_ARGS__ ) \
	:              prefix##utf32##suffix( value, static_cast<uint32_t *>( string ), __VA_ARGS__ ) )

// Fills the operations of ops with lambdas that copy the good and fallback values and call the
// format's functions; token pasting builds each name, and copy_null_value passes a null value.
#define OPERATIONS( format, Type, valid_value, fallback_value ) \
	ops.size = [ = ]( bool valid, size_t *size, uint32_t flags, mishap_error_t **error ) \
	{ \
		const Type value = valid ? valid_value : fallback_value; \
		return tempo_##format##_get_string_size( &value, size, flags, error ); \
	}; \
	ops.copy_with_index = [ = ]( bool valid, int width, void *string, size_t size, size_t *index, uint32_t flags, mishap_error_t **error ) \
	{ \
		const Type value = valid ? valid_value : fallback_value; \
		return BY_WIDTH( tempo_##format##_copy_to_, _string_with_index, &value, size, index, flags, error ); \
	}; \
	ops.copy = [ = ]( bool valid, int width, void *string, size_t size, uint32_t flags, mishap_error_t **error ) \
	{ \
		const Type value = valid ? valid_value : fallback_value; \
		return BY_WIDTH( tempo_##format##_copy_to_, _string, &value, size, flags, error ); \
	}; \
	ops.hexadecimal = [ = ]( bool valid, int width, void *string, size_t size, size_t *index, mishap_error_t **error ) \
	{ \
		const Type value = valid ? valid_value : fallback_value; \
		return BY_WIDTH( tempo_internal_##format##_copy_to_, _string_in_hexadecimal, &value, size, index, error ); \
	}; \
	ops.copy_null_value = [ = ]( int width, void *string, size_t size, size_t *index, uint32_t flags, mishap_error_t **error ) \
	{ \
		return BY_WIDTH( tempo_##format##_copy_to_, _string_with_index, nullptr, size, index, flags, error ); \
	};

// Builds one row per format, six in all, each with its expected texts, messages and early-check
// flags, and its good and fallback values.
std::vector<format_operations> all_formats()
{
	std::vector<format_operations> formats;
	{
		// The fallback converts, and the formatter refuses it, so the hexadecimal text is reached
		// only under these flags.
		format_operations ops { "fat_date_time", "FAT date time", "FAT date time values", false, "(0x0000 0x0000)",
		                        0x80000302, "2021-01-05T13:42:06Z", {}, {}, {} };
		const tempo_fat_date_time_t good = { 0x5225, 0x6d43 };
		const tempo_fat_date_time_t bad = { 0, 0 };
		OPERATIONS( fat_date_time, tempo_fat_date_time_t, good, bad )
		formats.push_back( ops );
	}
	{
		// The UTF-16 copy has its own formatter-failure message and checks the string and its size
		// before falling back.
		format_operations ops { "filetime", "FILETIME", "FILETIME", true, "(0x24c85a5e 0xd1c04000)",
		                        0x80040302, "2021-01-05T13:45:07.123456700Z",
		                        { "", "unable to set UTF-16 string.", "" }, { false, true, false }, { false, true, false } };
		const tempo_filetime_t good = { 0xfa680a07, 0x01d6e368 };
		const tempo_filetime_t bad = { 0xd1c04000, 0x24c85a5e };
		OPERATIONS( filetime, tempo_filetime_t, good, bad )
		formats.push_back( ops );
	}
	{
		format_operations ops { "floatingtime", "floatingtime", "floatingtime", true, "(0x4146924100000000)",
		                        0x80000302, "2021-01-05T12:00:00Z", {}, {}, {} };
		/* 44201.5 and 2958466.0 (10000-01-01) */
		const tempo_floatingtime_t good = { 0x40e5953000000000ULL };
		const tempo_floatingtime_t bad = { 0x4146924100000000ULL };
		OPERATIONS( floatingtime, tempo_floatingtime_t, good, bad )
		formats.push_back( ops );
	}
	{
		// Only the UTF-32 copy differs: its own message and an early null-string check.
		format_operations ops { "nsf_timedate", "NSF timedate", "NSF timedate", true, "(0x0051fe2d 0x00000000)",
		                        0x80010302, "2021-01-05T13:45:07.120Z",
		                        { "", "", "unable to set UTF-32 string." }, { false, false, true }, { false, false, false } };
		const tempo_nsf_timedate_t good = { 4950712, 2459220 };
		const tempo_nsf_timedate_t bad = { 0, 5373485 };
		OPERATIONS( nsf_timedate, tempo_nsf_timedate_t, good, bad )
		formats.push_back( ops );
	}
	{
		// The UTF-32 copy checks both the string and its size before falling back.
		format_operations ops { "posix_time", "POSIX time", "POSIX time", true, "(0x7fffffffffffffff)",
		                        0x80000302, "1973-03-03T09:46:40Z",
		                        { "", "", "unable to set UTF-32 string." }, { false, false, true }, { false, false, true } };
		const tempo_posix_time_t good = { 100000000, 1 };
		const tempo_posix_time_t bad = { 0x7fffffffffffffffULL, 3 };
		OPERATIONS( posix_time, tempo_posix_time_t, good, bad )
		formats.push_back( ops );
	}
	{
		format_operations ops { "systemtime", "SYSTEMTIME", "SYSTEMTIME", true,
		                        "(0x0000 0x0000 0x0000 0x0000 0x0000 0x0000 0x0000 0x0000)",
		                        0x80010302, "2021-01-05T13:45:07.123Z", {}, {}, {} };
		const tempo_systemtime_t good = { 2021, 1, 2, 5, 13, 45, 7, 123 };
		const tempo_systemtime_t bad = {};
		OPERATIONS( systemtime, tempo_systemtime_t, good, bad )
		formats.push_back( ops );
	}
	return formats;
}

/* A string of 32-bit units, used through the width's own pointer type. */
struct test_string
{
	// 0, 1 or 2, used as a shift: units are 1, 2 or 4 bytes.
	int width;
	std::vector<uint8_t> bytes;

	/* Every unit, and one beyond the size, starts as 0x7f. */
	test_string( int width_, size_t units ) : width( width_ ), bytes( ( units + 1 ) * ( size_t { 1 } << width_ ), 0 )
	{
		const size_t unit_size = size_t { 1 } << width;
		for( size_t offset = 0; offset < bytes.size(); offset += unit_size )
		{
			const uint32_t fill = 0x7f;
			// Every unit is filled with 0x7f, so units the function never writes show up as 0x7f
			// in the text.
			std::memcpy( &bytes[ offset ], &fill, unit_size );
		}
	}
	void *data() { return bytes.data(); }
	std::string text() const
	{
		std::vector<uint32_t> units;
		const size_t unit_size = size_t { 1 } << width;
		// Reads every unit, the extra one included, widened to 32 bits before narrowing.
		for( size_t offset = 0; offset + unit_size <= bytes.size(); offset += unit_size )
		{
			uint32_t unit = 0;
			std::memcpy( &unit, &bytes[ offset ], unit_size );
			units.push_back( unit );
		}
		return narrow( units );
	}
};

// Replaces the first "<format>" and the first "<width>" in the pattern, e.g. filetime at width 1
// gives "tempo_filetime_copy_to_utf16_string_with_index".
std::string function_name( const format_operations &ops, const std::string &pattern, int width )
{
	std::string name = pattern;
	const auto replace = [ &name ]( const std::string &from, const std::string &to )
	{
		const size_t position = name.find( from );
		if( position != std::string::npos )
		{
			name.replace( position, from.size(), to );
		}
	};
	replace( "<format>", ops.name );
	replace( "<width>", width_names[ width ] );
	return name;
}

TEST( DateTimeFormats, ValidValuesUseTheFormatter )
{
	for( const format_operations &ops : all_formats() )
	{
		SCOPED_TRACE( ops.name );
		size_t size = 0;
		error_handle error;

		ASSERT_EQ( ops.size( true, &size, ops.valid_flags, error.get() ), 1 ) << error.text();
		// The size counts the terminating unit, one more than the text's length.
		EXPECT_EQ( size, ops.valid_text.size() + 1 );

		for( int width = 0; width < 3; width++ )
		{
			test_string string( width, 64 );
			size_t index = 2;

			// Starting at index 2 keeps the first two units as 0x7f, and the index then moves on
			// by the whole size, terminator included.
			ASSERT_EQ( ops.copy_with_index( true, width, string.data(), 64, &index, ops.valid_flags, error.get() ), 1 ) << error.text();
			EXPECT_EQ( index, 2 + size );
			EXPECT_EQ( string.text(), "\x7f\x7f" + ops.valid_text );

			test_string from_start( width, 64 );
			ASSERT_EQ( ops.copy( true, width, from_start.data(), 64, ops.valid_flags, error.get() ), 1 );
			EXPECT_EQ( from_start.text(), ops.valid_text );
		}
	}
}

TEST( DateTimeFormats, UnprintableValuesReadAsTheirFieldsInHexadecimal )
{
	for( const format_operations &ops : all_formats() )
	{
		SCOPED_TRACE( ops.name );

		/* A failed conversion is decided before the flags are looked at. */
		const uint32_t flags = ops.conversion_fails ? 0 : 0x80000302;
		error_handle error;

		/* The caller's earlier message survives the dropped conversion error. */
		mishap_error_set( error.get(), MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GENERIC, "%s", "earlier message" );

		size_t size = 0;
		// The fallback size is the hexadecimal text plus the terminator.
		ASSERT_EQ( ops.size( false, &size, flags, error.get() ), 1 );
		EXPECT_EQ( size, ops.fallback_text.size() + 1 );

		for( int width = 0; width < 3; width++ )
		{
			SCOPED_TRACE( width_names[ width ] );
			// Size + 1 units with index 1 leaves exactly size units for the text, so the index
			// ends at size + 1.
			test_string string( width, size + 1 );
			size_t index = 1;

			ASSERT_EQ( ops.copy_with_index( false, width, string.data(), size + 1, &index, flags, error.get() ), 1 );
			EXPECT_EQ( index, size + 1 );
			EXPECT_EQ( string.text(), "\x7f" + ops.fallback_text );

			/* The writer itself, whatever the value. */
			test_string direct( width, size );
			index = 0;
			// The hexadecimal writer fits exactly size units when started at index 0.
			ASSERT_EQ( ops.hexadecimal( false, width, direct.data(), size, &index, error.get() ), 1 );
			EXPECT_EQ( index, size );
		}
		// The dropped conversion errors must not have replaced or extended the message set before
		// the loop.
		EXPECT_EQ( error.text(), "earlier message" );
	}
}

TEST( DateTimeFormats, HexadecimalFormNeedsItsWholeSize )
{
	for( const format_operations &ops : all_formats() )
	{
		SCOPED_TRACE( ops.name );
		size_t size = 0;
		error_handle error;
		ASSERT_EQ( ops.size( false, &size, 0x80000302, error.get() ), 1 );

		for( int width = 0; width < 3; width++ )
		{
			const std::string unit = unit_names[ width ];
			const std::string writer = function_name( ops, "tempo_internal_<format>_copy_to_<width>_string_in_hexadecimal", width );
			const std::string copy_with_index = function_name( ops, "tempo_<format>_copy_to_<width>_string_with_index", width );
			const std::string copy = function_name( ops, "tempo_<format>_copy_to_<width>_string", width );
			test_string string( width, size );

			/* One unit short. */
			size_t index = 0;
			error.clear();
			// One unit short is refused, and the whole string, the extra unit included, is still
			// 0x7f.
			EXPECT_EQ( ops.hexadecimal( false, width, string.data(), size - 1, &index, error.get() ), -1 );
			EXPECT_EQ( error.text(), writer + ": " + unit + " string is too small." );
			EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL ) );
			EXPECT_EQ( string.text(), std::string( size + 1, '\x7f' ) );

			/* An index past the size minus the form's size. */
			index = 1;
			error.clear();
			// With index 1 only size - 1 units remain, so the call is refused and the index stays
			// 1.
			EXPECT_EQ( ops.hexadecimal( false, width, string.data(), size, &index, error.get() ), -1 );
			EXPECT_EQ( index, 1 );

			/* Through the copies, each adds its own message. */
			error.clear();
			index = 0;
			// Each layer adds its own line under the writer's message, while the first error code,
			// value too small, is still the one matched.
			EXPECT_EQ( ops.copy_with_index( false, width, string.data(), size - 1, &index, 0x80000302, error.get() ), -1 );
			EXPECT_EQ( error.text(), writer + ": " + unit + " string is too small.\n"
			                       + copy_with_index + ": unable to " + ops.hexadecimal_noun + " to hexadecimal " + unit + " string." );
			error.clear();
			EXPECT_EQ( ops.copy( false, width, string.data(), size - 1, 0x80000302, error.get() ), -1 );
			EXPECT_EQ( error.text(), writer + ": " + unit + " string is too small.\n"
			                       + copy_with_index + ": unable to " + ops.hexadecimal_noun + " to hexadecimal " + unit + " string.\n"
			                       + copy + ": unable to copy " + ops.noun + " to " + unit + " string." );
			EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL ) );
		}
	}
}

TEST( DateTimeFormats, FormatterFailuresAndTheirMessages )
{
	for( const format_operations &ops : all_formats() )
	{
		SCOPED_TRACE( ops.name );
		error_handle error;
		size_t size = 0;

		/* Flags that the formatter rejects fail a value it would print. */
		EXPECT_EQ( ops.size( true, &size, 0, error.get() ), -1 );
		EXPECT_EQ( error.text(), "tempo_date_time_values_get_string_size: unsupported string format flags: 0x00000000.\n"
		                         "tempo_" + ops.name + "_get_string_size: unable to get string size." );
		EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE ) );

		for( int width = 0; width < 3; width++ )
		{
			const std::string unit = unit_names[ width ];
			const std::string copy_with_index = function_name( ops, "tempo_<format>_copy_to_<width>_string_with_index", width );
			const std::string message = ops.set_string_message[ width ].empty()
			                          ? "unable to copy date time values to " + unit + " string."
			                          : ops.set_string_message[ width ];
			// 8 units are too few for any valid_text, so the formatter refuses the copy and the
			// index stays 0.
			test_string string( width, 8 );
			size_t index = 0;

			error.clear();
			EXPECT_EQ( ops.copy_with_index( true, width, string.data(), 8, &index, ops.valid_flags, error.get() ), -1 );
			EXPECT_EQ( error.text(), "tempo_date_time_values_copy_to_" + std::string( width_names[ width ] ) + "_string_with_index: "
			                       + unit + " string is too small.\n" + copy_with_index + ": " + message );
			EXPECT_EQ( index, 0 );
		}
	}
}

TEST( DateTimeFormats, ArgumentMessages )
{
	for( const format_operations &ops : all_formats() )
	{
		SCOPED_TRACE( ops.name );

		for( int width = 0; width < 3; width++ )
		{
			const std::string unit = unit_names[ width ];
			const std::string writer = function_name( ops, "tempo_internal_<format>_copy_to_<width>_string_in_hexadecimal", width );
			const std::string copy_with_index = function_name( ops, "tempo_<format>_copy_to_<width>_string_with_index", width );
			/* The string is checked by the writer that the value reaches: the
			 * hexadecimal one, or the formatter for a value that converts. */
			const std::string checker = ops.conversion_fails ? writer : "tempo_date_time_values_copy_to_" + std::string( width_names[ width ] ) + "_string_with_index";
			// The line added by copy_with_index names the path that failed: the hexadecimal
			// writer, or the formatter for a value that converts.
			const std::string fallback = ops.conversion_fails
			                           ? copy_with_index + ": unable to " + ops.hexadecimal_noun + " to hexadecimal " + unit + " string."
			                           : copy_with_index + ": unable to copy date time values to " + unit + " string.";
			test_string string( width, 64 );
			size_t index = 0;
			error_handle error;

			// A null value is refused by copy_with_index itself with a single line naming the
			// format's noun.
			EXPECT_EQ( ops.copy_null_value( width, string.data(), 64, &index, 0x80000302, error.get() ), -1 );
			EXPECT_EQ( error.text(), copy_with_index + ": invalid " + ops.noun + "." );

			/* A null string: some members check it before their fallback. */
			error.clear();
			EXPECT_EQ( ops.copy_with_index( false, width, nullptr, 64, &index, 0x80000302, error.get() ), -1 );
			if( ops.checks_string_before_fallback[ width ] )
			{
				EXPECT_EQ( error.text(), copy_with_index + ": invalid " + unit + " string." );
			}
			else
			{
				EXPECT_EQ( error.text(), checker + ": invalid " + unit + " string.\n" + fallback );
			}
			error.clear();
			// SIZE_MAX is above the accepted maximum for every width, so it is refused either
			// early or by the checker.
			EXPECT_EQ( ops.copy_with_index( false, width, string.data(), SIZE_MAX, &index, 0x80000302, error.get() ), -1 );
			if( ops.checks_size_before_fallback[ width ] )
			{
				EXPECT_EQ( error.text(), copy_with_index + ": invalid " + unit + " string size value exceeds maximum." );
			}
			else
			{
				EXPECT_EQ( error.text(), checker + ": invalid " + unit + " string size value exceeds maximum.\n" + fallback );
			}
			error.clear();
			// A null index is never checked early: the checker's message always comes first,
			// followed by the fallback line.
			EXPECT_EQ( ops.copy_with_index( false, width, string.data(), 64, nullptr, 0x80000302, error.get() ), -1 );
			EXPECT_EQ( error.text(), checker + ": invalid " + unit + " string index.\n" + fallback );
		}
		error_handle error;
		// A null size output is refused by the size function itself.
		EXPECT_EQ( ops.size( true, nullptr, 0x80000302, error.get() ), -1 );
		EXPECT_EQ( error.text(), "tempo_" + ops.name + "_get_string_size: invalid string size." );
	}
}

} // namespace
