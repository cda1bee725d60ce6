/*
 * The typed value: lifecycle and identifier, data and entries, and the
 * instance cache (built once per entry, dropped when its entry or the whole
 * data changes, never left pointing at freed data).
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "values/morsel_binary_data.h"
#include "values/morsel_integer.h"
#include "values/morsel_value.h"
#include "values/morsel_value_type.h"
#include "values/tests/morsel_test_support.h"

using morsel_test::error_handle;
using morsel_test::value_owner;

namespace {

// Returns the entry count, or -1 when the call fails, the failure already recorded by EXPECT.
int32_t number_of_entries( morsel_value_t *value )
{
	int32_t count = -1;
	error_handle error;
	EXPECT_EQ( morsel_value_get_number_of_value_entries( value, &count, error.get() ), 1 ) << error.text();
	return count;
}

// Returns the cached instance for an entry, built on first request; null when the call fails or
// the entry has no data.
intptr_t *instance_of( morsel_value_t *value, int32_t index )
{
	intptr_t *instance = nullptr;
	error_handle error;
	EXPECT_EQ( morsel_value_get_value_instance_by_index( value, index, &instance, error.get() ), 1 ) << error.text();
	return instance;
}

// Reads an integer instance's value; 0xdeadbeef stands in when there is no instance, a number no
// test expects, so a missing instance fails the comparison instead of being dereferenced.
uint64_t integer_of( morsel_value_t *value, int32_t index )
{
	const auto *integer = reinterpret_cast<const morsel_integer_t *>( instance_of( value, index ) );
	return integer == nullptr ? 0xdeadbeef : integer->value;
}

// Read little-endian these bytes give 42, read big-endian 0x2a000000; tests below rely on both.
const uint8_t four_bytes[] = { 0x2a, 0x00, 0x00, 0x00 };

TEST( value, new_value_of_an_instance_type_has_one_empty_slot )
{
	value_owner value;
	intptr_t *instance = nullptr;
	error_handle error;

	// A value of an instance type starts with one entry slot even without data.
	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_INT32, nullptr ), 1 );
	EXPECT_EQ( number_of_entries( value.get() ), 1 );
	EXPECT_EQ( morsel_value_has_data( value.get(), nullptr ), 0 );
	// Slot 0 has no data, so no instance is built and the pointer stays null.
	EXPECT_EQ( instance_of( value.get(), 0 ), nullptr );

	// Index 1 is past the single slot; the error chains the array's message and then the value's,
	// separated by a newline.
	EXPECT_EQ( morsel_value_get_value_instance_by_index( value.get(), 1, &instance, error.get() ), -1 );
	EXPECT_EQ( error.text(), "stash_array_get_entry_by_index: invalid entry index value out of bounds.\n"
	                         "morsel_value_get_value_instance_by_index: unable to retrieve entry: 1 from values instances array." );
}

TEST( value, what_one_value_stores_in_its_cache_no_other_value_sees )
{
	/* New values start alike; each step below changes the cache of one. */
	value_owner built, set, cleared, appended, untouched;

	// Five values start alike; each is then changed by one step below, checked for its own result,
	// and untouched must still look new afterwards.
	for( morsel_value_t **value : { &built, &set, &cleared, &appended, &untouched } )
	{
		ASSERT_EQ( morsel_value_type_initialize( value, MORSEL_VALUE_TYPE_UINT32, nullptr ), 1 );
		/* Unsigned decimal, for the instances set from text. */
		ASSERT_EQ( morsel_value_set_format_flags( *value, 0x201, nullptr ), 1 );
	}
	ASSERT_EQ( morsel_value_set_data( built.get(), four_bytes, 4, 'l', 0, nullptr ), 1 );
	EXPECT_EQ( integer_of( built.get(), 0 ), 42u );
	// Parsing text builds entry 0's instance; size 2 counts the terminator of "7".
	ASSERT_EQ( morsel_value_copy_from_utf8_string( set.get(), 0, reinterpret_cast<const uint8_t *>( "7" ), 2, nullptr ), 1 );
	// Clearing removes the entry slot, so cleared reports zero entries.
	ASSERT_EQ( morsel_value_clear( cleared.get(), nullptr ), 1 );
	const uint8_t five[] = { 5, 0, 0, 0 };
	int32_t index = -1;
	// Two appends give entries 0 and 1; index receives the new entry's index each time.
	ASSERT_EQ( morsel_value_append_entry_data( appended.get(), &index, four_bytes, 4, 'l', nullptr ), 1 );
	ASSERT_EQ( morsel_value_append_entry_data( appended.get(), &index, five, 4, 'l', nullptr ), 1 );

	EXPECT_EQ( integer_of( set.get(), 0 ), 7u );
	EXPECT_EQ( number_of_entries( cleared.get() ), 0 );
	EXPECT_EQ( number_of_entries( appended.get() ), 2 );
	EXPECT_EQ( integer_of( appended.get(), 1 ), 5u );

	EXPECT_EQ( number_of_entries( untouched.get() ), 1 );
	// Nothing is cached on untouched: the cache count belongs to each value, not to shared state.
	EXPECT_EQ( untouched.get()->number_of_cached_instances, 0 );
	EXPECT_EQ( instance_of( untouched.get(), 0 ), nullptr );

	/* A clone of a new value starts as new values do, and is its own. */
	value_owner clone;
	// The clone is taken from the untouched value, then given its own text.
	ASSERT_EQ( morsel_value_clone( &clone, untouched.get(), nullptr ), 1 );
	ASSERT_EQ( morsel_value_copy_from_utf8_string( clone.get(), 0, reinterpret_cast<const uint8_t *>( "9" ), 2, nullptr ), 1 );
	EXPECT_EQ( integer_of( clone.get(), 0 ), 9u );
	// The instance the clone built is not visible in its source.
	EXPECT_EQ( instance_of( untouched.get(), 0 ), nullptr );
}

TEST( value, null_type_has_no_cache_and_no_instances )
{
	value_owner value;
	intptr_t *instance = nullptr;
	error_handle error;

	// The null type has no instance initializer, so it has no entries and every instance request
	// fails.
	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_NULL, nullptr ), 1 );
	EXPECT_EQ( number_of_entries( value.get() ), 0 );
	EXPECT_EQ( morsel_value_get_value_instance_by_index( value.get(), 0, &instance, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_get_value_instance_by_index: invalid value - missing initialize instance function." );
}

TEST( value, instance_is_built_once_from_the_entry_bytes )
{
	value_owner value;

	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UINT32, nullptr ), 1 );
	// One entry covering all four bytes.
	ASSERT_EQ( morsel_value_set_data( value.get(), four_bytes, 4, 'l', 0, nullptr ), 1 );
	EXPECT_EQ( number_of_entries( value.get() ), 1 );

	intptr_t *first = instance_of( value.get(), 0 );
	ASSERT_NE( first, nullptr );
	EXPECT_EQ( reinterpret_cast<morsel_integer_t *>( first )->value, 42u );
	// A second request returns the same pointer: the instance is cached, not rebuilt.
	EXPECT_EQ( instance_of( value.get(), 0 ), first );

	/* Big-endian, the same bytes read the other way round. */
	value_owner big;
	ASSERT_EQ( morsel_value_type_initialize( &big, MORSEL_VALUE_TYPE_UINT32, nullptr ), 1 );
	ASSERT_EQ( morsel_value_set_data( big.get(), four_bytes, 4, 'b', 0, nullptr ), 1 );
	// 'b' reads four_bytes big-endian.
	EXPECT_EQ( integer_of( big.get(), 0 ), 0x2a000000u );
}

TEST( value, appending_drops_every_instance_and_grows_the_cache )
{
	value_owner value;
	int32_t index = -1;

	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UINT8, nullptr ), 1 );
	// The first append on an empty value gives index 0 and, once requested, one cached instance.
	ASSERT_EQ( morsel_value_append_entry_data( value.get(), &index, reinterpret_cast<const uint8_t *>( "\x05" ), 1, 'l', nullptr ), 1 );
	EXPECT_EQ( index, 0 );
	ASSERT_NE( instance_of( value.get(), 0 ), nullptr );
	EXPECT_EQ( value.get()->number_of_cached_instances, 1 );

	// Appending drops every cached instance, not only those past the end, and grows the instance
	// array to the new entry count.
	ASSERT_EQ( morsel_value_append_entry_data( value.get(), &index, reinterpret_cast<const uint8_t *>( "\x07" ), 1, 'l', nullptr ), 1 );
	EXPECT_EQ( index, 1 );
	EXPECT_EQ( value.get()->number_of_cached_instances, 0 );
	EXPECT_EQ( number_of_entries( value.get() ), 2 );
	// The instances array has a slot per entry even before any instance is rebuilt.
	EXPECT_EQ( value.get()->value_instances->number_of_entries, 2 );
	EXPECT_EQ( integer_of( value.get(), 0 ), 5u );
	EXPECT_EQ( integer_of( value.get(), 1 ), 7u );
	// Both instances were rebuilt lazily by the two reads above.
	EXPECT_EQ( value.get()->number_of_cached_instances, 2 );
}

TEST( value, replacing_the_data_drops_the_instances_built_from_it )
{
	value_owner value;

	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UINT32, nullptr ), 1 );
	ASSERT_EQ( morsel_value_set_data( value.get(), four_bytes, 4, 'l', 0, nullptr ), 1 );
	EXPECT_EQ( integer_of( value.get(), 0 ), 42u );

	const uint8_t other[] = { 7, 0, 0, 0 };
	// New data replaces the bytes and empties the cache; the next read rebuilds from 7.
	ASSERT_EQ( morsel_value_set_data( value.get(), other, 4, 'l', 0, nullptr ), 1 );
	EXPECT_EQ( value.get()->number_of_cached_instances, 0 );
	EXPECT_EQ( integer_of( value.get(), 0 ), 7u );

	/* A refused argument leaves data and instance as they were. */
	error_handle error;
	// Flags 0x01 are refused, and the failed call leaves data and cache alone: the instance built
	// from 7 is still cached.
	EXPECT_EQ( morsel_value_set_data( value.get(), other, 4, 'l', 0x01, error.get() ), -1 );
	EXPECT_EQ( value.get()->number_of_cached_instances, 1 );
	EXPECT_EQ( integer_of( value.get(), 0 ), 7u );
}

TEST( value, string_instance_never_reads_freed_data_after_a_replacement )
{
	/* The sanitizer build reports a use after free if an instance outlives
	 * the buffer it was built from. */
	value_owner value;
	uint8_t text[ 8 ] = {};
	size_t size = 0;

	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UTF8_STRING, nullptr ), 1 );
	// Builds the string instance from three bytes, then replaces them with four; every later read
	// must come from the new bytes.
	ASSERT_EQ( morsel_value_set_data( value.get(), reinterpret_cast<const uint8_t *>( "abc" ), 3, 65001, 0, nullptr ), 1 );
	ASSERT_EQ( morsel_value_copy_to_utf8_string( value.get(), 0, text, sizeof( text ), nullptr ), 1 );
	ASSERT_EQ( morsel_value_set_data( value.get(), reinterpret_cast<const uint8_t *>( "wxyz" ), 4, 65001, 0, nullptr ), 1 );
	ASSERT_EQ( morsel_value_get_utf8_string_size( value.get(), 0, &size, nullptr ), 1 );
	ASSERT_EQ( morsel_value_copy_to_utf8_string( value.get(), 0, text, sizeof( text ), nullptr ), 1 );
	// 5 is "wxyz" plus its terminator; an instance kept from "abc" would report 4.
	EXPECT_EQ( size, 5u );
	EXPECT_STREQ( reinterpret_cast<const char *>( text ), "wxyz" );
}

TEST( value, binary_data_instance_never_reads_freed_data_after_a_replacement )
{
	/* A binary-data instance points into the value's buffer: it must be
	 * dropped with the buffer it was built from. Each step ends with the text
	 * of a value built fresh from the same bytes. */
	const auto text_of = []( morsel_value_t *value ) {
		// Prints entry 0's binary-data instance as base16: the size first, then the copy into a
		// string of that size.
		const auto *instance = reinterpret_cast<const morsel_binary_data_t *>( instance_of( value, 0 ) );
		size_t size = 0;
		size_t index = 0;
		error_handle error;
		EXPECT_EQ( morsel_binary_data_get_utf8_string_size( instance, &size, MORSEL_BINARY_DATA_FORMAT_TYPE_BASE16, error.get() ), 1 ) << error.text();
		// The string holds size bytes, terminator included, on both sides of each comparison.
		std::string text( size, '\0' );
		EXPECT_EQ( morsel_binary_data_copy_to_utf8_string_with_index( instance, reinterpret_cast<uint8_t *>( text.data() ), size, &index,
		                                                             MORSEL_BINARY_DATA_FORMAT_TYPE_BASE16, error.get() ), 1 ) << error.text();
		return text;
	};
	// Reference text from a new value built from the same bytes, so no expected text has to be
	// written by hand.
	const auto fresh_text_of = [ & ]( const std::vector<uint8_t> &bytes ) {
		value_owner fresh;
		EXPECT_EQ( morsel_value_type_initialize( &fresh, MORSEL_VALUE_TYPE_BINARY_DATA, nullptr ), 1 );
		EXPECT_EQ( morsel_value_set_data( fresh.get(), bytes.data(), bytes.size(), 0, 0, nullptr ), 1 );
		return text_of( fresh.get() );
	};
	value_owner value;
	std::vector<uint8_t> bytes = { 0xde, 0xad };

	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_BINARY_DATA, nullptr ), 1 );
	ASSERT_EQ( morsel_value_set_data( value.get(), bytes.data(), bytes.size(), 0, 0, nullptr ), 1 );
	EXPECT_EQ( text_of( value.get() ), fresh_text_of( bytes ) );

	/* Larger data: a new buffer, the old one freed. */
	bytes.assign( 4096, 0x5a );
	// A larger buffer than before: the old one is freed, so an instance kept from it would read
	// freed memory.
	ASSERT_EQ( morsel_value_set_data( value.get(), bytes.data(), bytes.size(), 0, 0, nullptr ), 1 );
	EXPECT_EQ( text_of( value.get() ), fresh_text_of( bytes ) );
}

TEST( value, redefining_or_overwriting_entry_zero_drops_its_instance )
{
	value_owner value;
	// Two little-endian 32-bit integers, 1 then 2.
	const uint8_t eight[] = { 1, 0, 0, 0, 2, 0, 0, 0 };

	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UINT32, nullptr ), 1 );
	ASSERT_EQ( morsel_value_set_data( value.get(), eight, 8, 'l', 0, nullptr ), 1 );
	// Entry 0 moved to offset 4, size 4, so it reads the second integer.
	ASSERT_EQ( morsel_value_set_entry( value.get(), 0, 4, 4, nullptr ), 1 );
	EXPECT_EQ( integer_of( value.get(), 0 ), 2u );

	// Back to offset 0: the instance built from offset 4 is dropped and rebuilt as 1.
	ASSERT_EQ( morsel_value_set_entry( value.get(), 0, 0, 4, nullptr ), 1 );
	EXPECT_EQ( integer_of( value.get(), 0 ), 1u );

	// Overwriting the entry's bytes also drops its instance.
	ASSERT_EQ( morsel_value_set_entry_data( value.get(), 0, four_bytes, 4, 'l', nullptr ), 1 );
	EXPECT_EQ( integer_of( value.get(), 0 ), 42u );

	uint64_t offset = 0;
	uint64_t size = 0;
	// After the overwrite entry 0 still covers offset 0, size 4.
	ASSERT_EQ( morsel_value_get_entry( value.get(), 0, &offset, &size, nullptr ), 1 );
	EXPECT_EQ( offset, 0u );
	EXPECT_EQ( size, 4u );
}

TEST( value, entry_data_is_a_pointer_into_the_values_own_data )
{
	value_owner value;
	uint8_t *data = nullptr;
	size_t size = 99;
	int32_t encoding = 0;

	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UINT32, nullptr ), 1 );
	// Without data the call returns 0, not -1, and still sets data to null and size to 0,
	// overwriting 99.
	EXPECT_EQ( morsel_value_get_entry_data( value.get(), 0, &data, &size, &encoding, nullptr ), 0 );
	EXPECT_EQ( data, nullptr );
	EXPECT_EQ( size, 0u );

	ASSERT_EQ( morsel_value_set_data( value.get(), four_bytes, 4, 'b', 0, nullptr ), 1 );
	EXPECT_EQ( morsel_value_get_entry_data( value.get(), 0, &data, &size, &encoding, nullptr ), 1 );
	// The pointer equals the data handle's buffer, so no copy is made.
	EXPECT_EQ( data, value.get()->data_handle->data );
	EXPECT_EQ( size, 4u );
	// The entry reports the encoding given to set_data.
	EXPECT_EQ( encoding, 'b' );

	uint8_t copy[ 4 ] = {};
	encoding = 0;
	error_handle error;
	// A buffer of 3 is smaller than the 4-byte entry and is refused.
	EXPECT_EQ( morsel_value_copy_entry_data( value.get(), 0, copy, 3, &encoding, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_copy_entry_data: invalid entry: 0 data size value out of bounds." );
	// A buffer of exactly the entry size succeeds and returns the encoding too.
	EXPECT_EQ( morsel_value_copy_entry_data( value.get(), 0, copy, 4, &encoding, nullptr ), 1 );
	EXPECT_EQ( std::memcmp( copy, four_bytes, 4 ), 0 );
	EXPECT_EQ( encoding, 'b' );
}

TEST( value, copy_data_needs_room_for_all_of_it )
{
	value_owner value;
	uint8_t copy[ 4 ] = {};
	error_handle error;

	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UINT32, nullptr ), 1 );
	// Copying fails while there is no data at all.
	EXPECT_EQ( morsel_value_copy_data( value.get(), copy, 4, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_copy_data: missing data in data handle." );
	// Cleared before the handle is reused, so the next comparison sees only the next call's
	// messages.
	error.clear();

	ASSERT_EQ( morsel_value_set_data( value.get(), four_bytes, 4, 'l', 0, nullptr ), 1 );
	// Room for 3 bytes of 4 is refused.
	EXPECT_EQ( morsel_value_copy_data( value.get(), copy, 3, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_copy_data: invalid data size value too small." );
	EXPECT_EQ( morsel_value_copy_data( value.get(), copy, 4, nullptr ), 1 );
	EXPECT_EQ( std::memcmp( copy, four_bytes, 4 ), 0 );
}

TEST( value, initialize_data_gives_zeroed_owned_bytes_once )
{
	value_owner value;
	error_handle error;

	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UINT64, nullptr ), 1 );
	// Allocates 8 bytes for the value.
	ASSERT_EQ( morsel_value_initialize_data( value.get(), 8, nullptr ), 1 );

	const morsel_data_handle_t *handle = value.get()->data_handle;
	// The new bytes are zero, encoded 'n' and marked as owned, so the integer reads 0.
	EXPECT_EQ( handle->encoding, 'n' );
	EXPECT_NE( handle->flags & MORSEL_DATA_HANDLE_FLAG_OWNS_DATA, 0 );
	EXPECT_EQ( std::vector<uint8_t>( handle->data, handle->data + 8 ), std::vector<uint8_t>( 8, 0 ) );
	EXPECT_EQ( integer_of( value.get(), 0 ), 0u );

	// Only once: a second call while data is set fails.
	EXPECT_EQ( morsel_value_initialize_data( value.get(), 8, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_initialize_data: invalid value data already set." );
	error.clear();

	value_owner other;
	ASSERT_EQ( morsel_value_type_initialize( &other, MORSEL_VALUE_TYPE_UINT64, nullptr ), 1 );
	// A size of 0 is refused.
	EXPECT_EQ( morsel_value_initialize_data( other.get(), 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_initialize_data: invalid data size value out of bounds." );
}

TEST( value, identifiers_compare_bytewise_then_by_size )
{
	struct comparison
	{
		std::string first;
		std::string second;
		int result;
	};
	// Bytes compare as unsigned until one differs, then the shorter identifier is less: "ab" is
	// less than "abc", "ac" is greater than "abc" because 'c' beats 'b' before length counts, and
	// 0x80 above 0x7f shows the bytes are unsigned.
	const comparison comparisons[] = {
		{ "ab", "abc", STASH_COMPARE_LESS },
		{ "abc", "ab", STASH_COMPARE_GREATER },
		{ "abc", "abc", STASH_COMPARE_EQUAL },
		{ "ac", "abc", STASH_COMPARE_GREATER },
		{ std::string( "a\x80", 2 ), "a\x7f", STASH_COMPARE_GREATER },
	};
	for( const comparison &case_ : comparisons )
	{
		value_owner first;
		value_owner second;

		ASSERT_EQ( morsel_value_type_initialize( &first, MORSEL_VALUE_TYPE_NULL, nullptr ), 1 );
		ASSERT_EQ( morsel_value_type_initialize( &second, MORSEL_VALUE_TYPE_NULL, nullptr ), 1 );
		ASSERT_EQ( morsel_value_set_identifier( first.get(), reinterpret_cast<const uint8_t *>( case_.first.data() ), case_.first.size(), 0, nullptr ), 1 );
		ASSERT_EQ( morsel_value_set_identifier( second.get(), reinterpret_cast<const uint8_t *>( case_.second.data() ), case_.second.size(), 0, nullptr ), 1 );
		// The values are passed as intptr_t pointers.
		EXPECT_EQ( morsel_compare_identifier( reinterpret_cast<intptr_t *>( first.get() ), reinterpret_cast<intptr_t *>( second.get() ), nullptr ), case_.result )
		 << case_.first << " " << case_.second;
	}
	value_owner named;
	value_owner anonymous;
	error_handle error;
	ASSERT_EQ( morsel_value_type_initialize( &named, MORSEL_VALUE_TYPE_NULL, nullptr ), 1 );
	ASSERT_EQ( morsel_value_type_initialize( &anonymous, MORSEL_VALUE_TYPE_NULL, nullptr ), 1 );
	ASSERT_EQ( morsel_value_set_identifier( named.get(), reinterpret_cast<const uint8_t *>( "a" ), 1, 0, nullptr ), 1 );
	// A value without an identifier makes the comparison fail with -1 rather than order it.
	EXPECT_EQ( morsel_compare_identifier( reinterpret_cast<intptr_t *>( named.get() ), reinterpret_cast<intptr_t *>( anonymous.get() ), error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_compare_identifier: invalid second value - missing identifier." );
}

TEST( value, identifier_is_set_once_and_by_the_flags )
{
	value_owner value;
	error_handle error;
	const uint8_t name[] = { 'n', 'a', 'm', 'e', 0 };
	uint8_t *identifier = nullptr;
	size_t size = 0;

	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_NULL, nullptr ), 1 );
	// Flag 0x02 is not supported.
	EXPECT_EQ( morsel_value_set_identifier( value.get(), name, 5, 0x02, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_set_identifier: unsupported flags: 0x02." );
	error.clear();

	// With the reference flag the value keeps the caller's pointer itself.
	ASSERT_EQ( morsel_value_set_identifier( value.get(), name, 5, MORSEL_IDENTIFIER_FLAG_REFERENCE, nullptr ), 1 );
	ASSERT_EQ( morsel_value_get_identifier( value.get(), &identifier, &size, nullptr ), 1 );
	EXPECT_EQ( identifier, name );
	EXPECT_EQ( size, 5u );

	// A second set fails while an identifier exists.
	EXPECT_EQ( morsel_value_set_identifier( value.get(), name, 5, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_set_identifier: invalid value - identifier already set." );

	/* A copy is owned and freed by the value; a handed-over one too. */
	value_owner copied;
	ASSERT_EQ( morsel_value_type_initialize( &copied, MORSEL_VALUE_TYPE_NULL, nullptr ), 1 );
	// The owned flag makes a copy, so the stored pointer differs from name.
	ASSERT_EQ( morsel_value_set_identifier( copied.get(), name, 5, MORSEL_IDENTIFIER_FLAG_OWNED, nullptr ), 1 );
	EXPECT_NE( copied.get()->identifier, name );

	value_owner handed;
	// Allocated with malloc because with both flags the value keeps this pointer and frees it
	// itself; the test never frees it.
	auto *handed_name = static_cast<uint8_t *>( std::malloc( 2 ) );
	handed_name[ 0 ] = 'x';
	handed_name[ 1 ] = 0;
	ASSERT_EQ( morsel_value_type_initialize( &handed, MORSEL_VALUE_TYPE_NULL, nullptr ), 1 );
	ASSERT_EQ( morsel_value_set_identifier( handed.get(), handed_name, 2, MORSEL_IDENTIFIER_FLAG_REFERENCE | MORSEL_IDENTIFIER_FLAG_OWNED, nullptr ), 1 );

	/* Clearing forgets an owned identifier, so that a new one can be set. */
	ASSERT_EQ( morsel_value_clear( copied.get(), nullptr ), 1 );
	EXPECT_EQ( copied.get()->identifier, nullptr );
	// After clearing a new identifier is accepted; size 2 takes "na".
	EXPECT_EQ( morsel_value_set_identifier( copied.get(), name, 2, 0, nullptr ), 1 );
}

TEST( value, clone_is_independent_and_rebuilds_instances )
{
	value_owner value;
	value_owner clone;
	int32_t index = -1;
	const uint8_t name[] = { 'c', 'o', 'u', 'n', 't', 0 };

	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UINT16, nullptr ), 1 );
	// Three entries of two bytes each, 1, 2 and 3 little-endian.
	for( uint8_t number : { 1, 2, 3 } )
	{
		const uint8_t bytes[] = { number, 0 };
		ASSERT_EQ( morsel_value_append_entry_data( value.get(), &index, bytes, 2, 'l', nullptr ), 1 );
	}
	// sizeof includes the terminator, so the identifier reads back below as a C string.
	ASSERT_EQ( morsel_value_set_identifier( value.get(), name, sizeof( name ), 0, nullptr ), 1 );
	ASSERT_EQ( morsel_value_set_format_flags( value.get(), 0x201, nullptr ), 1 );
	// Builds one cached instance before cloning.
	ASSERT_NE( instance_of( value.get(), 1 ), nullptr );

	// The source is freed before the clone is checked, showing the clone shares no data,
	// identifier or cache with it; released takes the pointer and value is nulled so neither owner
	// frees it twice.
	ASSERT_EQ( morsel_value_clone( &clone, value.get(), nullptr ), 1 );
	value_owner released;
	released.value = value.value;
	value.value = nullptr;
	morsel_value_free( &released.value, nullptr );

	EXPECT_EQ( clone.get()->type, static_cast<uint32_t>( MORSEL_VALUE_TYPE_UINT16 ) );
	EXPECT_EQ( clone.get()->format_flags, 0x201u );
	EXPECT_EQ( std::string( reinterpret_cast<const char *>( clone.get()->identifier ) ), "count" );
	EXPECT_EQ( number_of_entries( clone.get() ), 3 );
	// No cached instances are copied; the reads below rebuild them.
	EXPECT_EQ( clone.get()->number_of_cached_instances, 0 );
	EXPECT_EQ( integer_of( clone.get(), 0 ), 1u );
	EXPECT_EQ( integer_of( clone.get(), 1 ), 2u );
	EXPECT_EQ( integer_of( clone.get(), 2 ), 3u );

	morsel_value_t *none = nullptr;
	// Cloning null succeeds and gives null.
	EXPECT_EQ( morsel_value_clone( &none, nullptr, nullptr ), 1 );
	EXPECT_EQ( none, nullptr );
}

TEST( value, freeing_a_value_leaves_the_callers_data_handle_alone )
{
	morsel_data_handle_t *handle = nullptr;
	morsel_value_t *value = nullptr;

	ASSERT_EQ( morsel_data_handle_initialize( &handle, nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_set_data( handle, four_bytes, 4, 'l', 0, nullptr ), 1 );
	// Without the owns flag the value borrows the caller's handle.
	ASSERT_EQ( morsel_value_type_initialize_with_data_handle( &value, MORSEL_VALUE_TYPE_UINT32, handle, 0, nullptr ), 1 );
	EXPECT_EQ( integer_of( value, 0 ), 42u );
	ASSERT_EQ( morsel_value_free( &value, nullptr ), 1 );
	// Freeing sets the caller's pointer to null.
	EXPECT_EQ( value, nullptr );

	// The handle and its bytes outlive the value.
	ASSERT_NE( handle->data, nullptr );
	EXPECT_EQ( handle->data_size, 4u );
	EXPECT_EQ( std::memcmp( handle->data, four_bytes, 4 ), 0 );

	/* Handed over with the flag, the value frees it (no leak reported). */
	ASSERT_EQ( morsel_value_type_initialize_with_data_handle( &value, MORSEL_VALUE_TYPE_UINT32, handle, MORSEL_VALUE_FLAG_OWNS_DATA_HANDLE, nullptr ), 1 );
	// Here the value owns the handle and frees it with itself, so the test frees it no further.
	ASSERT_EQ( morsel_value_free( &value, nullptr ), 1 );
}

TEST( value, clearing_empties_data_and_cache_and_the_value_works_again )
{
	value_owner value;

	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UINT32, nullptr ), 1 );
	ASSERT_EQ( morsel_value_set_data( value.get(), four_bytes, 4, 'l', 0, nullptr ), 1 );
	ASSERT_NE( instance_of( value.get(), 0 ), nullptr );
	// Clearing after an instance was built.
	ASSERT_EQ( morsel_value_clear( value.get(), nullptr ), 1 );

	// No data, no entries and no cache remain.
	EXPECT_EQ( morsel_value_has_data( value.get(), nullptr ), 0 );
	EXPECT_EQ( number_of_entries( value.get() ), 0 );
	EXPECT_EQ( value.get()->number_of_cached_instances, 0 );

	// Setting data again restores one entry and rebuilds the instance.
	ASSERT_EQ( morsel_value_set_data( value.get(), four_bytes, 4, 'l', 0, nullptr ), 1 );
	EXPECT_EQ( number_of_entries( value.get() ), 1 );
	EXPECT_EQ( integer_of( value.get(), 0 ), 42u );
}

TEST( value, argument_messages )
{
	struct failure
	{
		int result;
		const char *message;
	};
	value_owner value;
	ASSERT_EQ( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UINT32, nullptr ), 1 );
	morsel_value_t *existing = value.get();
	// One error handle per case, so each message is checked alone without clearing in between.
	error_handle errors[ 8 ];
	uint32_t type = 0;
	int32_t index = 0;

	// The calls run in order while the array is initialized, each recording into its own handle;
	// the initialize case is refused because existing already holds a value, and the append_entry
	// case asks for offset 1, size 1 of a value without data.
	const failure failures[] = {
		{ morsel_value_get_type( nullptr, &type, errors[ 0 ].get() ), "morsel_value_get_type: invalid value." },
		{ morsel_value_get_type( existing, nullptr, errors[ 1 ].get() ), "morsel_value_get_type: invalid value type." },
		{ morsel_value_initialize( &existing, "t", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
		   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, errors[ 2 ].get() ), "morsel_value_initialize: invalid value value already set." },
		{ morsel_value_append_entry_data( existing, nullptr, four_bytes, 4, 'l', errors[ 3 ].get() ), "morsel_value_append_entry_data: invalid value entry index." },
		{ morsel_value_get_format_flags( existing, nullptr, errors[ 4 ].get() ), "morsel_value_get_format_flags: invalid format flags." },
		{ morsel_value_get_number_of_value_entries( existing, nullptr, errors[ 5 ].get() ), "morsel_value_get_number_of_value_entries: invalid number of value entries." },
		{ morsel_value_append_entry( existing, &index, 1, 1, errors[ 6 ].get() ), "morsel_data_handle_append_value_entry: invalid value entry offset value out of bounds.\n"
		                                                                      "morsel_value_append_entry: unable to append entry to data handle." },
	};
	// Seven cases use seven of the eight handles.
	for( size_t case_index = 0; case_index < std::size( failures ); case_index++ )
	{
		EXPECT_EQ( failures[ case_index ].result, -1 ) << case_index;
		EXPECT_EQ( errors[ case_index ].text(), failures[ case_index ].message );
	}
	morsel_value_t *created = nullptr;
	error_handle error;
	// A null type string is refused and the output pointer stays null.
	EXPECT_EQ( morsel_value_initialize( &created, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
	           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_initialize: invalid type string" );
	EXPECT_EQ( created, nullptr );
}

} // namespace
