/*
 * The typed value's accessors: numbers in and out with their bounds, text
 * in and out in three widths, and the printed and written forms of a value.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/tattle.h"
#include "values/morsel_integer.h"
#include "values/morsel_string.h"
#include "values/morsel_value_type.h"
#include "values/tests/morsel_test_support.h"

using morsel_test::error_handle;
using morsel_test::value_owner;

namespace {

// Creates a value of the given type in the owner and, only when bytes are given, sets them as its
// data under the encoding ('l' by default); an ASSERT here returns from this helper alone, so the
// calling test goes on after a failure that gtest still records.
void make( value_owner &value, int32_t type, const std::vector<uint8_t> &data = {}, int32_t encoding = 'l' )
{
	ASSERT_EQ( morsel_value_type_initialize( &value, type, nullptr ), 1 );

	// An empty vector leaves the value without data, which the tests use to get a value with no
	// entries to read or set.
	if( !data.empty() )
	{
		ASSERT_EQ( morsel_value_set_data( value.get(), data.data(), data.size(), encoding, 0, nullptr ), 1 );
	}
}

// Rewinds the stream and reads it to its end in 256-byte pieces, so the result is everything
// written since the file was opened, whatever the position was before.
std::string read_file( FILE *file )
{
	std::string text;
	char buffer[ 256 ];

	std::rewind( file );
	// fread returns 0 at end of file or on error, which ends the loop; a short read appends just
	// the count it got.
	for( size_t count; ( count = std::fread( buffer, 1, sizeof( buffer ), file ) ) > 0; )
	{
		text.append( buffer, count );
	}
	return text;
}

// The little-endian bytes 0x2c 0x01 make 0x012c, 300: it fits 16, 32 and 64 bits and reads as
// true, but exceeds 255, so the 8-bit copy returns -1 with an out-of-bounds error.
TEST( accessors, numbers_out_of_a_uint16 )
{
	value_owner value;
	make( value, MORSEL_VALUE_TYPE_UINT16, { 0x2c, 0x01 } );

	// 9 is a sentinel: it must survive the failed 8-bit copy, showing the target is written only
	// on success.
	uint8_t value_8bit = 9;
	uint16_t value_16bit = 0;
	uint32_t value_32bit = 0;
	uint64_t value_64bit = 0;
	uint8_t boolean = 0;
	error_handle error;

	EXPECT_EQ( morsel_value_copy_to_16bit( value.get(), 0, &value_16bit, nullptr ), 1 );
	EXPECT_EQ( value_16bit, 300 );
	EXPECT_EQ( morsel_value_copy_to_32bit( value.get(), 0, &value_32bit, nullptr ), 1 );
	EXPECT_EQ( value_32bit, 300u );
	EXPECT_EQ( morsel_value_copy_to_64bit( value.get(), 0, &value_64bit, nullptr ), 1 );
	EXPECT_EQ( value_64bit, 300u );
	EXPECT_EQ( morsel_value_copy_to_boolean( value.get(), 0, &boolean, nullptr ), 1 );
	EXPECT_EQ( boolean, 1 );
	EXPECT_EQ( morsel_value_copy_to_8bit( value.get(), 0, &value_8bit, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_copy_to_8bit: integer value out of bounds." );
	EXPECT_EQ( value_8bit, 9 );
}

// An int32 value with no data has no entries, and a UTF-8 string value has no number form; both
// return 0 rather than -1, and every sentinel of 7 must come back unchanged.
TEST( accessors, nothing_to_read_gives_zero_and_leaves_the_target )
{
	value_owner empty;
	value_owner string;
	make( empty, MORSEL_VALUE_TYPE_INT32 );
	make( string, MORSEL_VALUE_TYPE_UTF8_STRING, { 'a', 0 }, MORSEL_CODEPAGE_UTF8 );

	uint8_t value_8bit = 7;
	uint16_t value_16bit = 7;
	uint32_t value_32bit = 7;
	uint64_t value_64bit = 7;
	uint8_t boolean = 7;
	float value_float = 7.0f;
	double value_double = 7.0;
	size_t size = 7;

	EXPECT_EQ( morsel_value_copy_to_boolean( empty.get(), 0, &boolean, nullptr ), 0 );
	EXPECT_EQ( morsel_value_copy_to_8bit( empty.get(), 0, &value_8bit, nullptr ), 0 );
	EXPECT_EQ( morsel_value_copy_to_16bit( empty.get(), 0, &value_16bit, nullptr ), 0 );
	EXPECT_EQ( morsel_value_copy_to_32bit( empty.get(), 0, &value_32bit, nullptr ), 0 );
	EXPECT_EQ( morsel_value_copy_to_64bit( empty.get(), 0, &value_64bit, nullptr ), 0 );
	EXPECT_EQ( morsel_value_copy_to_float( empty.get(), 0, &value_float, nullptr ), 0 );
	EXPECT_EQ( morsel_value_copy_to_double( empty.get(), 0, &value_double, nullptr ), 0 );
	EXPECT_EQ( morsel_value_get_utf8_string_size( empty.get(), 0, &size, nullptr ), 0 );
	// Setters on the empty value return 0 too, since there is no entry at index 0 to change.
	EXPECT_EQ( morsel_value_copy_from_32bit( empty.get(), 0, 5, nullptr ), 0 );

	/* A string has no number slots at all. */
	EXPECT_EQ( morsel_value_copy_to_float( string.get(), 0, &value_float, nullptr ), 0 );
	EXPECT_EQ( morsel_value_copy_to_32bit( string.get(), 0, &value_32bit, nullptr ), 0 );
	EXPECT_EQ( morsel_value_copy_from_64bit( string.get(), 0, 5, nullptr ), 0 );

	EXPECT_EQ( boolean, 7 );
	EXPECT_EQ( value_8bit, 7 );
	EXPECT_EQ( value_16bit, 7 );
	EXPECT_EQ( value_32bit, 7u );
	EXPECT_EQ( value_64bit, 7u );
	EXPECT_EQ( value_float, 7.0f );
	EXPECT_EQ( value_double, 7.0 );
	EXPECT_EQ( size, 7u );
}

// copy_from_32bit changes the instance at index 0 to 7, while get_data still returns the four
// bytes given to make, so the raw data and the instance are kept apart.
TEST( accessors, setters_change_the_instance_not_the_data )
{
	value_owner value;
	make( value, MORSEL_VALUE_TYPE_INT32, { 0x2a, 0, 0, 0 } );

	uint32_t value_32bit = 0;
	ASSERT_EQ( morsel_value_copy_from_32bit( value.get(), 0, 7, nullptr ), 1 );
	ASSERT_EQ( morsel_value_copy_to_32bit( value.get(), 0, &value_32bit, nullptr ), 1 );
	EXPECT_EQ( value_32bit, 7u );

	uint8_t *data = nullptr;
	size_t size = 0;
	int32_t encoding = 0;
	ASSERT_EQ( morsel_value_get_data( value.get(), &data, &size, &encoding, nullptr ), 1 );
	EXPECT_EQ( std::vector<uint8_t>( data, data + size ), ( std::vector<uint8_t> { 0x2a, 0, 0, 0 } ) );
}

// copy_from_boolean stores 1 but keeps the instance's value_size from its type: 8 for uint8, 32
// for the boolean type here, 64 for int64, even though the int64 held 9 before.
TEST( accessors, boolean_setter_keeps_the_instance_width )
{
	struct case_
	{
		int32_t type;
		std::vector<uint8_t> data;
		size_t width;
	};
	const case_ cases[] = {
		{ MORSEL_VALUE_TYPE_UINT8, { 0 }, 8 },
		{ MORSEL_VALUE_TYPE_BOOLEAN, { 0, 0, 0, 0 }, 32 },
		{ MORSEL_VALUE_TYPE_INT64, { 9, 0, 0, 0, 0, 0, 0, 0 }, 64 },
	};
	for( const case_ &c : cases )
	{
		value_owner value;
		make( value, c.type, c.data );

		ASSERT_EQ( morsel_value_copy_from_boolean( value.get(), 0, 1, nullptr ), 1 );

		intptr_t *instance = nullptr;
		ASSERT_EQ( morsel_value_get_value_instance_by_index( value.get(), 0, &instance, nullptr ), 1 );
		// The instance pointer is reinterpreted as morsel_integer_t to read value and value_size
		// directly; each type in the cases is expected to keep such an integer instance.
		const auto *integer = reinterpret_cast<const morsel_integer_t *>( instance );
		EXPECT_EQ( integer->value, 1u );
		EXPECT_EQ( integer->value_size, c.width );
	}
}

// A string value made without data gets one entry from copy_from_utf8_string, yet has_data stays
// 0: the text is held in the instance, not in the data. The size of 4 counts the NUL.
TEST( accessors, text_sets_a_value_without_data )
{
	value_owner value;
	make( value, MORSEL_VALUE_TYPE_UTF8_STRING );

	const uint8_t abc[] = { 'a', 'b', 'c', 0 };
	ASSERT_EQ( morsel_value_copy_from_utf8_string( value.get(), 0, abc, 4, nullptr ), 1 );

	int32_t entries = 0;
	size_t size = 0;
	ASSERT_EQ( morsel_value_get_number_of_value_entries( value.get(), &entries, nullptr ), 1 );
	EXPECT_EQ( entries, 1 );
	EXPECT_EQ( morsel_value_has_data( value.get(), nullptr ), 0 );
	ASSERT_EQ( morsel_value_get_utf8_string_size( value.get(), 0, &size, nullptr ), 1 );
	EXPECT_EQ( size, 4u );

	/* The other widths give the same text. */
	uint16_t utf16[ 4 ] = {};
	uint32_t utf32[ 4 ] = {};
	ASSERT_EQ( morsel_value_copy_to_utf16_string( value.get(), 0, utf16, 4, nullptr ), 1 );
	ASSERT_EQ( morsel_value_copy_to_utf32_string( value.get(), 0, utf32, 4, nullptr ), 1 );
	EXPECT_EQ( std::vector<uint16_t>( utf16, utf16 + 4 ), ( std::vector<uint16_t> { 'a', 'b', 'c', 0 } ) );
	EXPECT_EQ( std::vector<uint32_t>( utf32, utf32 + 4 ), ( std::vector<uint32_t> { 'a', 'b', 'c', 0 } ) );
}

// The flags set on the value choose how text is parsed; each case gives the text, the expected
// result and the 64-bit value. "256" into uint8 fails because it exceeds 255, and the boolean text
// "yes" is refused where "true" is taken.
TEST( accessors, numbers_parse_from_text_at_their_types_width )
{
	struct case_
	{
		int32_t type;
		uint32_t format_flags;
		const char *text;
		int result;
		uint64_t value;
	};
	const case_ cases[] = {
		{ MORSEL_VALUE_TYPE_INT32, 0x101, "-42", 1, static_cast<uint64_t>( -42 ) },
		{ MORSEL_VALUE_TYPE_UINT8, 0x201, "255", 1, 255 },
		{ MORSEL_VALUE_TYPE_UINT8, 0x201, "256", -1, 0 },
		{ MORSEL_VALUE_TYPE_INT16, 0x02, "0x7fff", 1, 0x7fff },
		{ MORSEL_VALUE_TYPE_UINT64, 0x201, "18446744073709551615", 1, UINT64_MAX },
		{ MORSEL_VALUE_TYPE_BOOLEAN, 0x03, "true", 1, 1 },
		{ MORSEL_VALUE_TYPE_BOOLEAN, 0x03, "yes", -1, 0 },
	};
	for( const case_ &c : cases )
	{
		value_owner value;
		error_handle error;
		make( value, c.type );
		ASSERT_EQ( morsel_value_set_format_flags( value.get(), c.format_flags, nullptr ), 1 );

		const std::string text( c.text );
		// The size is text.size() + 1 so the NUL is part of the string passed.
		EXPECT_EQ( morsel_value_copy_from_utf8_string( value.get(), 0, reinterpret_cast<const uint8_t *>( text.c_str() ), text.size() + 1, error.get() ), c.result ) << c.text << error.text();

		uint64_t value_64bit = 0;
		// Only successful parses are checked: the value must match, and writing it back under the
		// same flags must give the input text exactly, so "0x7fff" and "-42" return in their given
		// form.
		if( c.result == 1 )
		{
			ASSERT_EQ( morsel_value_copy_to_64bit( value.get(), 0, &value_64bit, nullptr ), 1 );
			EXPECT_EQ( value_64bit, c.value ) << c.text;

			/* And back to text in the value's own format. */
			uint8_t written[ 32 ] = {};
			ASSERT_EQ( morsel_value_copy_to_utf8_string( value.get(), 0, written, sizeof( written ), nullptr ), 1 );
			EXPECT_EQ( std::string( reinterpret_cast<char *>( written ) ), text );
		}
	}
	/* Without format flags the integer text has no form. */
	value_owner value;
	error_handle error;
	// Without format flags the parse fails; the expected error text is the chain from the inner
	// integer parser up to the value call, one line per level, innermost first.
	make( value, MORSEL_VALUE_TYPE_INT32 );
	EXPECT_EQ( morsel_value_copy_from_utf8_string( value.get(), 0, reinterpret_cast<const uint8_t *>( "1" ), 2, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_utf8_string_with_index_copy_to_integer: unsupported string format type.\n"
	                         "morsel_integer_copy_from_utf8_string_with_index: unable to copy 32-bit integer from UTF-8 string.\n"
	                         "morsel_value_copy_from_utf8_string: unable to copy instance from UTF-8 string." );
}

// The expected UTF-32 result is 'h', 0xe9, 0x1f600 and NUL: 4 UTF-32 units, 5 UTF-16 units since
// 0x1f600 takes two, and 8 UTF-8 bytes, 1 + 2 + 4 + 1.
TEST( accessors, text_out_of_a_utf16_value_in_three_widths )
{
	value_owner value;
	make( value, MORSEL_VALUE_TYPE_UTF16_STRING, { 'h', 0, 0xe9, 0, 0x3d, 0xd8, 0x00, 0xde, 0, 0 }, MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN );

	size_t utf8_size = 0;
	size_t utf16_size = 0;
	size_t utf32_size = 0;
	ASSERT_EQ( morsel_value_get_utf8_string_size( value.get(), 0, &utf8_size, nullptr ), 1 );
	ASSERT_EQ( morsel_value_get_utf16_string_size( value.get(), 0, &utf16_size, nullptr ), 1 );
	ASSERT_EQ( morsel_value_get_utf32_string_size( value.get(), 0, &utf32_size, nullptr ), 1 );
	EXPECT_EQ( utf8_size, 8u );
	EXPECT_EQ( utf16_size, 5u );
	EXPECT_EQ( utf32_size, 4u );

	std::vector<uint32_t> utf32( utf32_size );
	size_t index = 0;
	ASSERT_EQ( morsel_value_copy_to_utf32_string_with_index( value.get(), 0, utf32.data(), utf32.size(), &index, nullptr ), 1 );
	// The index moves past all 4 units written, NUL included.
	EXPECT_EQ( index, 4u );
	EXPECT_EQ( utf32, ( std::vector<uint32_t> { 'h', 0xe9, 0x1f600, 0 } ) );

	// Four bytes cannot hold the 8-byte UTF-8 text, so the copy fails; find is used so any
	// lower-level lines ahead of the checked chain do not matter.
	uint8_t small[ 4 ] = {};
	error_handle error;
	EXPECT_EQ( morsel_value_copy_to_utf8_string( value.get(), 0, small, sizeof( small ), error.get() ), -1 );
	const std::string text = error.text();
	EXPECT_NE( text.find( "morsel_string_copy_to_utf8_string_with_index: unable to copy UTF-16 stream to UTF-8 string.\n"
	                      "morsel_value_copy_to_utf8_string_with_index: unable to copy instance to UTF-8 string.\n"
	                      "morsel_value_copy_to_utf8_string: unable to copy value: 0 to UTF-8 string." ), std::string::npos ) << text;
}

// Printing goes to tattle_stream, pointed at a temporary file and restored before reading; flag
// 0x02 is refused, the type-description flag adds the type name, a tab and two closing newlines,
// and an empty value prints that prefix with nothing after the colon.
TEST( accessors, print_through_the_notification_stream )
{
	FILE *stream = std::tmpfile();
	ASSERT_NE( stream, nullptr );
	FILE *saved = tattle_stream;
	tattle_stream = stream;

	value_owner value;
	value_owner empty;
	error_handle error;
	make( value, MORSEL_VALUE_TYPE_INT32, { 0x2a, 0, 0, 0 } );
	make( empty, MORSEL_VALUE_TYPE_INT32 );
	ASSERT_EQ( morsel_value_set_format_flags( value.get(), 0x101, nullptr ), 1 );

	EXPECT_EQ( morsel_value_print( value.get(), 0, 0x02, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_print: unsupported flags: 0x02." );
	EXPECT_EQ( morsel_value_print( value.get(), 0, MORSEL_PRINT_FLAG_WITH_TYPE_DESCRIPTION, nullptr ), 1 );
	EXPECT_EQ( morsel_value_print( empty.get(), 0, MORSEL_PRINT_FLAG_WITH_TYPE_DESCRIPTION, nullptr ), 1 );
	EXPECT_EQ( morsel_value_print( value.get(), 0, 0, nullptr ), 1 );

	tattle_stream = saved;
	// The plain print writes only "42" with no newline, so it ends the captured text.
	EXPECT_EQ( read_file( stream ), "Integer 32-bit signed\t: 42\n\nInteger 32-bit signed\t: \n\n42" );
	std::fclose( stream );
}

// write_to_file_stream refuses a value without an identifier; once one is set it writes one
// element per entry, each wrapped in the identifier and type name, and returns the count of bytes
// written.
TEST( accessors, write_to_file_stream_one_element_per_entry )
{
	FILE *stream = std::tmpfile();
	ASSERT_NE( stream, nullptr );

	value_owner value;
	error_handle error;
	// Receives the entry index from each append_entry_data call.
	int32_t index = 0;
	make( value, MORSEL_VALUE_TYPE_INT32 );
	ASSERT_EQ( morsel_value_set_format_flags( value.get(), 0x101, nullptr ), 1 );

	EXPECT_EQ( morsel_value_write_to_file_stream( value.get(), stream, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_write_to_file_stream: invalid value - missing identifier." );
	error.clear();

	const uint8_t name[] = { 'c', 'o', 'u', 'n', 't', 0 };
	ASSERT_EQ( morsel_value_set_identifier( value.get(), name, sizeof( name ), 0, nullptr ), 1 );
	const uint8_t one[] = { 1, 0, 0, 0 };
	const uint8_t minus_two[] = { 0xfe, 0xff, 0xff, 0xff };
	ASSERT_EQ( morsel_value_append_entry_data( value.get(), &index, one, 4, 'l', nullptr ), 1 );
	ASSERT_EQ( morsel_value_append_entry_data( value.get(), &index, minus_two, 4, 'l', nullptr ), 1 );

	const std::string expected = "<count type=\"int32\"><value_entry>1</value_entry></count>"
	                             "<count type=\"int32\"><value_entry>-2</value_entry></count>";
	// The return must equal expected.size(), so it counts exactly the bytes written for both
	// entries.
	EXPECT_EQ( morsel_value_write_to_file_stream( value.get(), stream, nullptr ), static_cast<int64_t>( expected.size() ) );
	EXPECT_EQ( read_file( stream ), expected );
	std::fclose( stream );

	/* An identifier without NUL is printed up to its size. */
	stream = std::tmpfile();
	value_owner single;
	make( single, MORSEL_VALUE_TYPE_UTF8_STRING, { 'x', '<', 0 }, MORSEL_CODEPAGE_UTF8 );
	// The identifier size 4 cuts "namesake" to "name"; the expected text shows "x<" written as it
	// stands, the "<" not escaped.
	ASSERT_EQ( morsel_value_set_identifier( single.get(), reinterpret_cast<const uint8_t *>( "namesake" ), 4, 0, nullptr ), 1 );
	const std::string single_expected = "<name type=\"utf8-string\">x<</name>";
	EXPECT_EQ( morsel_value_write_to_file_stream( single.get(), stream, nullptr ), static_cast<int64_t>( single_expected.size() ) );
	EXPECT_EQ( read_file( stream ), single_expected );
	std::fclose( stream );
}

// The null type lacks instance functions, so text-setting and printing fail naming the missing
// function; null targets fail with a per-type message, and index 3 lies outside the single-entry
// array.
TEST( accessors, missing_operations_and_targets )
{
	value_owner null;
	value_owner integer;
	error_handle error;
	make( null, MORSEL_VALUE_TYPE_NULL );
	make( integer, MORSEL_VALUE_TYPE_UINT32, { 1, 0, 0, 0 } );

	EXPECT_EQ( morsel_value_copy_from_utf8_string( null.get(), 0, reinterpret_cast<const uint8_t *>( "1" ), 2, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_copy_from_utf8_string: invalid value - missing initialize instance function." );
	error.clear();
	EXPECT_EQ( morsel_value_print( null.get(), 0, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_print: invalid value - missing get string size function." );
	error.clear();
	EXPECT_EQ( morsel_value_copy_to_32bit( integer.get(), 0, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_copy_to_32bit: missing value 32-bit." );
	error.clear();
	EXPECT_EQ( morsel_value_copy_to_boolean( integer.get(), 0, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_copy_to_boolean: missing value boolean." );
	error.clear();
	EXPECT_EQ( morsel_value_copy_to_double( integer.get(), 0, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_copy_to_double: invalid value double." );
	error.clear();

	uint32_t target = 0;
	EXPECT_EQ( morsel_value_copy_to_32bit( integer.get(), 3, &target, error.get() ), -1 );
	EXPECT_EQ( error.text(), "stash_array_get_entry_by_index: invalid entry index value out of bounds.\n"
	                         "morsel_value_get_value_instance_by_index: unable to retrieve entry: 3 from values instances array.\n"
	                         "morsel_value_copy_to_32bit: unable to retrieve value instance: 3." );
	error.clear();
	// The 16-bit and 8-bit setters both write into the 32-bit instance, and the last value, 5,
	// reads back at 32 bits.
	EXPECT_EQ( morsel_value_copy_from_16bit( integer.get(), 0, 5, nullptr ), 1 );
	EXPECT_EQ( morsel_value_copy_from_8bit( integer.get(), 0, 5, nullptr ), 1 );
	EXPECT_EQ( morsel_value_copy_to_32bit( integer.get(), 0, &target, nullptr ), 1 );
	EXPECT_EQ( target, 5u );
}

} // namespace
