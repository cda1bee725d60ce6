/*
 * The value type table: values made from type codes, the rejected codes,
 * the composed POSIX time encoding, and string data set or appended as
 * value data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "values/morsel_string.h"
#include "values/morsel_value_type.h"
#include "values/tests/morsel_test_support.h"

using morsel_test::error_handle;
using morsel_test::value_owner;

namespace {

// Each row's type code must produce a value whose numeric type, type string and description match
// the row exactly; EXPECT_STREQ compares byte for byte, so the spelling and capitalisation in the
// table must track the library's strings.
TEST( value_type, every_accepted_code_names_its_type )
{
	struct name
	{
		int32_t type;
		const char *type_string;
		const char *description;
	};
	// Codes 4 and 23 are left out on purpose: the rejected-codes test below expects both to fail.
	const name names[] = {
		{ 1, "NULL", "Null (None)" },
		{ 2, "binary-data", "Binary data" },
		{ 3, "boolean", "Boolean" },
		{ 5, "int8", "Integer 8-bit signed" },
		{ 6, "uint8", "Integer 8-bit unsigned" },
		{ 7, "int16", "Integer 16-bit signed" },
		{ 8, "uint16", "Integer 16-bit unsigned" },
		{ 9, "int32", "Integer 32-bit signed" },
		{ 10, "uint32", "Integer 32-bit unsigned" },
		{ 11, "int64", "Integer 64-bit signed" },
		{ 12, "uint64", "Integer 64-bit unsigned" },
		{ 13, "float32", "Floating point 32-bit (single precision)" },
		{ 14, "float64", "Floating point 64-bit (double precision)" },
		{ 15, "byte-stream-string", "Byte stream string" },
		{ 16, "utf8-string", "UTF-8 string" },
		{ 17, "utf16-string", "UTF-16 string" },
		{ 18, "utf32-string", "UTF-32 string" },
		{ 19, "fat-date-time", "FAT date time" },
		{ 20, "filetime", "Filetime" },
		{ 21, "floatingtime", "FLoatingtime" },
		{ 22, "nsf-timedate", "NSF timedate" },
		{ 24, "posix-time", "POSIX time" },
		{ 25, "systemtime", "Systemtime" },
		{ 26, "guid", "Globally Unique Identifier (GUID)" },
		{ 27, "nt-sid", "NT Security Identifier (SID)" },
	};
	for( const name &n : names )
	{
		value_owner value;
		error_handle error;

		ASSERT_EQ( morsel_value_type_initialize( &value, n.type, error.get() ), 1 ) << error.text();
		EXPECT_EQ( value.get()->type, static_cast<uint32_t>( n.type ) );
		EXPECT_STREQ( value.get()->type_string, n.type_string );
		EXPECT_STREQ( value.get()->type_description, n.description );
		// Tested with a bitwise AND, so other flag bits may be set as well without failing this
		// check.
		EXPECT_NE( value.get()->flags & MORSEL_VALUE_FLAG_OWNS_DATA_HANDLE, 0 );

		/* Whatever its operations, every value takes data. */
		const uint8_t data[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
		// Eight bytes with encoding 'l' and data flags 0 are accepted for every type in the table,
		// NULL and GUID included, so set_data does not validate the bytes against the type.
		EXPECT_EQ( morsel_value_set_data( value.get(), data, sizeof( data ), 'l', 0, error.get() ), 1 ) << error.text();
	}
}

// Checks which operation slots each family fills right after initialization: an integer, a string
// and a NULL value, created with a null error pointer.
TEST( value_type, instance_families_have_their_slots )
{
	value_owner integer;
	value_owner string;
	value_owner null;

	ASSERT_EQ( morsel_value_type_initialize( &integer, MORSEL_VALUE_TYPE_INT16, nullptr ), 1 );
	ASSERT_EQ( morsel_value_type_initialize( &string, MORSEL_VALUE_TYPE_UTF16_STRING, nullptr ), 1 );
	ASSERT_EQ( morsel_value_type_initialize( &null, MORSEL_VALUE_TYPE_NULL, nullptr ), 1 );

	const morsel_value_t *i = integer.get();
	EXPECT_TRUE( i->initialize_instance && i->free_instance && i->clone_instance && i->copy_from_byte_stream );
	EXPECT_TRUE( i->copy_from_integer && i->copy_to_integer );
	EXPECT_FALSE( i->copy_to_byte_stream || i->copy_from_floating_point || i->copy_to_floating_point );
	EXPECT_TRUE( i->copy_from_utf8_string_with_index && i->copy_from_utf16_string_with_index && i->copy_from_utf32_string_with_index );
	// Integer values use one function for all three string-size slots, while string values
	// (checked at the EXPECT_NE below) have a distinct function per unit width.
	EXPECT_TRUE( i->get_utf8_string_size == i->get_utf16_string_size && i->get_utf16_string_size == i->get_utf32_string_size );
	ASSERT_NE( i->value_instances, nullptr );
	// A fresh integer or string value already has an instance array with one entry before any data
	// is set.
	EXPECT_EQ( i->value_instances->number_of_entries, 1 );

	const morsel_value_t *s = string.get();
	EXPECT_TRUE( s->initialize_instance && s->free_instance && s->clone_instance && s->copy_from_byte_stream );
	EXPECT_FALSE( s->copy_from_integer || s->copy_to_integer || s->copy_to_byte_stream );
	EXPECT_TRUE( s->get_utf8_string_size && s->get_utf16_string_size && s->get_utf32_string_size );
	EXPECT_NE( reinterpret_cast<void *>( s->get_utf8_string_size ), reinterpret_cast<void *>( s->get_utf16_string_size ) );
	EXPECT_EQ( s->value_instances->number_of_entries, 1 );

	const morsel_value_t *n = null.get();
	// A NULL value gets no instance array and no instance operations at all.
	EXPECT_EQ( n->value_instances, nullptr );
	EXPECT_FALSE( n->initialize_instance || n->free_instance || n->get_utf8_string_size );
}

TEST( value_type, rejected_codes_leave_the_handle_null )
{
	// Covers codes just outside the accepted range (0, 28), the gaps inside it (4, 23), a negative
	// code and a byte-wide one.
	for( int32_t type : { 0, 4, 23, 28, -1, 255 } )
	{
		morsel_value_t *value = nullptr;
		error_handle error;
		char hex[ 16 ];

		// The code is printed through an unsigned cast with at least two hex digits: 4 gives
		// "0x04", 255 gives "0xff" and -1 gives "0xffffffff", which is what the expected message
		// must contain.
		std::snprintf( hex, sizeof( hex ), "0x%02x", static_cast<unsigned int>( type ) );

		EXPECT_EQ( morsel_value_type_initialize( &value, type, error.get() ), -1 );
		EXPECT_EQ( value, nullptr );
		// A rejected code yields a three-line chain from the innermost call outward, and the
		// output handle stays null.
		EXPECT_EQ( error.text(), "morsel_value_type_initialize_with_data_handle: unsupported type: " + std::string( hex ) + ".\n"
		                         "morsel_value_type_initialize_with_data_handle: unable to create value.\n"
		                         "morsel_value_type_initialize: unable to create value with data handle." );
	}
	error_handle error;
	// A null output pointer fails with a single line, before the type is looked at.
	EXPECT_EQ( morsel_value_type_initialize_with_data_handle( nullptr, 1, nullptr, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_type_initialize_with_data_handle: invalid value." );
}

// The value type shown in each message is the encoding word with its low byte cleared: 0x86c gives
// 0x800 and 0x8000026c gives 0x80000200, while the low byte alone is checked as the byte order
// ('n' 0x6e and 0 fail).
TEST( value_type, posix_time_encoding_word_is_checked_before_reading )
{
	const uint8_t zero[ 4 ] = {};
	struct case_
	{
		int32_t encoding;
		const char *message;
	};
	const case_ cases[] = {
		{ 0x6e, "morsel_value_type_posix_time_copy_from_byte_stream: unsupported byte order: 0x6e in encoding: 0x0000006e." },
		{ 0x86c, "morsel_value_type_posix_time_copy_from_byte_stream: unsupported value type: 0x00000800 in encoding: 0x0000086c." },
		{ static_cast<int32_t>( 0x8000026cUL ), "morsel_value_type_posix_time_copy_from_byte_stream: unsupported value type: 0x80000200 in encoding: 0x8000026c." },
		{ 0x0, "morsel_value_type_posix_time_copy_from_byte_stream: unsupported byte order: 0x00 in encoding: 0x00000000." },
	};
	for( const case_ &c : cases )
	{
		error_handle error;

		// The destination is null and only four zero bytes are passed, yet the errors name the
		// encoding, so the word is validated before the destination or data are used.
		EXPECT_EQ( morsel_value_type_posix_time_copy_from_byte_stream( nullptr, zero, 4, c.encoding, error.get() ), -1 );
		EXPECT_EQ( error.text(), c.message );
	}
	/* A POSIX time value reads its bytes through the word: 'l' alone is 32-bit
	 * seconds, 0x26C 64-bit seconds. */
	struct reading
	{
		int32_t encoding;
		size_t size;
		int result;
	};
	const uint8_t bytes[ 8 ] = {};
	// 'l' reads 4 bytes, 0x26c reads 8, 'b' reads 4; the 0x6e and 0x86c words fail only when the
	// instance is built.
	const reading readings[] = { { 0x6c, 4, 1 }, { 0x26c, 8, 1 }, { 0x62, 4, 1 }, { 0x6e, 4, -1 }, { 0x86c, 4, -1 } };

	for( const reading &r : readings )
	{
		value_owner value;
		intptr_t *instance = nullptr;

		ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_POSIX_TIME, nullptr ), 1 );
		// set_data accepts every encoding here; the bad word is only reported when the instance is
		// made at index 0.
		ASSERT_EQ( morsel_value_set_data( value.get(), bytes, r.size, r.encoding, 0, nullptr ), 1 );
		EXPECT_EQ( morsel_value_get_value_instance_by_index( value.get(), 0, &instance, nullptr ), r.result ) << r.encoding;
		// The instance pointer is filled only when building it succeeds.
		EXPECT_EQ( instance != nullptr, r.result == 1 );
	}
}

// Builds a value of the given type and returns its string size for the bytes; when message is
// given it receives the error text.
ssize_t string_size( int32_t type, const std::vector<uint8_t> &data, std::string *message = nullptr )
{
	value_owner value;
	error_handle error;

	EXPECT_EQ( morsel_value_type_initialize( &value, type, nullptr ), 1 );

	const ssize_t size = morsel_value_type_get_string_size( value.get(), data.data(), data.size(), error.get() );

	if( message != nullptr )
	{
		*message = error.text();
	}
	return size;
}

TEST( value_type, string_size_by_unit_width )
{
	struct case_
	{
		int32_t type;
		std::vector<uint8_t> data;
		ssize_t size;
	};
	// The size is in bytes up to and including the first zero unit at a unit-aligned offset;
	// without one it is the data rounded down to whole units, so three UTF-16 bytes give 2 and
	// seven UTF-32 bytes give 4.
	const case_ cases[] = {
		{ 16, { 0x61, 0x62, 0x00, 0x63 }, 3 },
		{ 16, { 0x61, 0x62 }, 2 },
		{ 15, { 0x00, 0x62 }, 1 },
		{ 17, { 0x61, 0x00, 0x00, 0x00, 0x62, 0x00 }, 4 },
		{ 17, { 0x61, 0x00, 0x62 }, 2 },
		/* A zero pair at an odd offset is no terminator. */
		{ 17, { 0x61, 0x00, 0x00, 0x62, 0x00, 0x00 }, 6 },
		{ 18, { 0x61, 0, 0, 0, 0, 0, 0, 0, 0x62 }, 8 },
		{ 18, { 0x61, 0, 0, 0, 0x62, 0, 0 }, 4 },
		{ 18, { 0, 0x61, 0, 0, 0, 0, 0, 0 }, 8 },
	};
	for( const case_ &c : cases )
	{
		EXPECT_EQ( string_size( c.type, c.data ), c.size ) << c.type << " " << c.data.size();
	}
	std::string message;
	// Fewer bytes than one unit fail: one byte for UTF-16, three for UTF-32.
	EXPECT_EQ( string_size( 17, { 0x61 }, &message ), -1 );
	EXPECT_EQ( message, "morsel_value_type_get_string_size: invalid data size value too small." );
	EXPECT_EQ( string_size( 18, { 0x61, 0, 0 }, &message ), -1 );
	EXPECT_EQ( message, "morsel_value_type_get_string_size: invalid data size value too small." );
	// Non-string types such as int32 (9) are refused with the code printed in hex.
	EXPECT_EQ( string_size( 9, { 0x61, 0 }, &message ), -1 );
	EXPECT_EQ( message, "morsel_value_type_get_string_size: unsupported type: 0x09." );

	value_owner value;
	ASSERT_EQ( morsel_value_type_initialize( &value, 17, nullptr ), 1 );
	// Null data with a nonzero size returns 0 instead of failing.
	EXPECT_EQ( morsel_value_type_get_string_size( value.get(), nullptr, 9, nullptr ), 0 );
}

// Collects each entry's offset and size in index order; both are byte positions within the value's
// data.
std::vector<std::pair<uint64_t, uint64_t>> entries_of( morsel_value_t *value )
{
	int32_t count = 0;
	std::vector<std::pair<uint64_t, uint64_t>> entries;

	EXPECT_EQ( morsel_value_get_number_of_value_entries( value, &count, nullptr ), 1 );

	for( int32_t index = 0; index < count; index++ )
	{
		uint64_t offset = 0;
		uint64_t size = 0;
		EXPECT_EQ( morsel_value_get_entry( value, index, &offset, &size, nullptr ), 1 );
		entries.emplace_back( offset, size );
	}
	return entries;
}

TEST( value_type, strings_array_appends_one_entry_per_string )
{
	using ranges = std::vector<std::pair<uint64_t, uint64_t>>;
	struct case_
	{
		std::vector<uint8_t> data;
		ssize_t consumed;
		ranges entries;
	};
	// Each string becomes one entry including its terminator; a last string without one takes the
	// remaining bytes, as in (2, 1), and two zero bytes give two one-byte empty strings.
	const case_ cases[] = {
		{ { 0x61, 0x00, 0x62, 0x63, 0x00 }, 5, { { 0, 2 }, { 2, 3 } } },
		{ { 0x61, 0x00, 0x62 }, 3, { { 0, 2 }, { 2, 1 } } },
		{ { 0x00, 0x00 }, 2, { { 0, 1 }, { 1, 1 } } },
	};
	for( const case_ &c : cases )
	{
		value_owner value;

		ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UTF8_STRING, nullptr ), 1 );
		EXPECT_EQ( morsel_value_type_set_data_strings_array( value.get(), c.data.data(), c.data.size(), MORSEL_CODEPAGE_UTF8, nullptr ), c.consumed );
		EXPECT_EQ( entries_of( value.get() ), c.entries );
	}
	/* UTF-16 strings "a" and "bc": two entries whose instances give the two strings. */
	value_owner value;
	const uint8_t utf16[] = { 'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0 };
	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UTF16_STRING, nullptr ), 1 );
	// UTF-16 "a" with terminator takes 4 bytes and "bc" with terminator 6, so all 10 bytes are
	// consumed.
	EXPECT_EQ( morsel_value_type_set_data_strings_array( value.get(), utf16, sizeof( utf16 ), MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN, nullptr ), 10 );

	uint8_t text[ 8 ] = {};
	// The second argument selects the entry, so indexes 0 and 1 read back the two strings
	// separately.
	ASSERT_EQ( morsel_value_copy_to_utf8_string( value.get(), 0, text, sizeof( text ), nullptr ), 1 );
	EXPECT_STREQ( reinterpret_cast<char *>( text ), "a" );
	ASSERT_EQ( morsel_value_copy_to_utf8_string( value.get(), 1, text, sizeof( text ), nullptr ), 1 );
	EXPECT_STREQ( reinterpret_cast<char *>( text ), "bc" );

	/* A failure keeps the entries appended so far. */
	value_owner odd;
	error_handle error;
	// "a" plus terminator becomes entry (0, 4); the lone 'b' is shorter than one UTF-16 unit, so
	// the size check fails and the call returns -1 with that first entry left in place.
	const uint8_t trailing[] = { 'a', 0, 0, 0, 'b' };
	ASSERT_EQ( morsel_value_type_initialize( &odd, MORSEL_VALUE_TYPE_UTF16_STRING, nullptr ), 1 );
	EXPECT_EQ( morsel_value_type_set_data_strings_array( odd.get(), trailing, sizeof( trailing ), MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_type_get_string_size: invalid data size value too small.\n"
	                         "morsel_value_type_set_data_strings_array: unable to determine data string size." );
	EXPECT_EQ( entries_of( odd.get() ), ( std::vector<std::pair<uint64_t, uint64_t>> { { 0, 4 } } ) );
}

TEST( value_type, set_and_append_data_strings )
{
	value_owner value;
	const uint8_t first[] = { 'a', 'b', 0, 'x' };
	const uint8_t second[] = { 'c', 0, 'y' };

	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_BYTE_STREAM_STRING, nullptr ), 1 );
	// Returns the bytes consumed, 3 for "ab" and its terminator; the trailing 'x' is not stored.
	EXPECT_EQ( morsel_value_type_set_data_string( value.get(), first, sizeof( first ), 1252, 0, nullptr ), 3 );
	// With data flags 0 the value holds its own copy, so the handle's data pointer differs from
	// the caller's array.
	EXPECT_NE( value.get()->data_handle->data, first ) << "data flags 0 keep a copy";
	EXPECT_EQ( morsel_value_type_append_data_string( value.get(), second, sizeof( second ), 1252, nullptr ), 2 );
	// The appended string "c" plus terminator is placed after the first at offset 3, so entries
	// are ranges into the joined data.
	EXPECT_EQ( entries_of( value.get() ), ( std::vector<std::pair<uint64_t, uint64_t>> { { 0, 3 }, { 3, 2 } } ) );

	uint8_t text[ 8 ] = {};
	ASSERT_EQ( morsel_value_copy_to_utf8_string( value.get(), 1, text, sizeof( text ), nullptr ), 1 );
	EXPECT_STREQ( reinterpret_cast<char *>( text ), "c" );

	error_handle error;
	// The data handle refuses this encoding value for an appended entry, and the three messages
	// run from the data handle up to the append call.
	EXPECT_EQ( morsel_value_type_append_data_string( value.get(), second, sizeof( second ), 1200, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_data_handle_append_value_entry_data: invalid encoding value out of bounds.\n"
	                         "morsel_value_append_entry_data: unable to append entry to data handle.\n"
	                         "morsel_value_type_append_data_string: unable to append value entry." );
}

} // namespace
