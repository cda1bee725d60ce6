/*
 * The data handle: data set by copy, by reference and handed over; implicit
 * and explicit value entries; appended entry data, including data the handle
 * only refers to and sources inside its own buffer; the messages of refused
 * arguments.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "values/morsel_data_handle.h"
#include "values/tests/morsel_test_support.h"

using morsel_test::error_handle;

namespace {

// Owns one data handle for a test: the constructor initializes it and expects success, the
// destructor frees it, and the implicit conversion lets the wrapper be passed straight to the
// handle functions while operator-> reads the handle's fields.
struct handle_owner
{
	// Left public so the argument test can borrow the pointer for the "already set" case and then
	// clear it after freeing the handle itself.
	morsel_data_handle_t *handle = nullptr;

	handle_owner()
	{
		EXPECT_EQ( morsel_data_handle_initialize( &handle, nullptr ), 1 );
	}
	~handle_owner()
	{
		morsel_data_handle_free( &handle, nullptr );
	}
	morsel_data_handle_t *operator->() const { return handle; }
	operator morsel_data_handle_t *() const { return handle; }
};

// Starts at -1 so that a call that never writes the count shows up as a wrong count, not as zero.
int32_t number_of_entries( morsel_data_handle_t *handle )
{
	int32_t count = -1;
	EXPECT_EQ( morsel_data_handle_get_number_of_value_entries( handle, &count, nullptr ), 1 );
	return count;
}

// Both outputs start at 99 so an entry that is not written is visible in the compared pair, and
// the error text is streamed into the failure.
std::pair<uint64_t, uint64_t> entry( morsel_data_handle_t *handle, int32_t index )
{
	uint64_t offset = 99;
	uint64_t size = 99;
	error_handle error;
	EXPECT_EQ( morsel_data_handle_get_value_entry( handle, index, &offset, &size, error.get() ), 1 ) << error.text();
	return { offset, size };
}

std::string entry_text( morsel_data_handle_t *handle, int32_t index )
{
	uint8_t *data = nullptr;
	size_t size = 0;
	int32_t encoding = 0;
	error_handle error;
	EXPECT_EQ( morsel_data_handle_get_value_entry_data( handle, index, &data, &size, &encoding, error.get() ), 1 ) << error.text();
	// A null data pointer becomes the empty string, so an empty entry and a zero-size entry both
	// read as "".
	return data == nullptr ? std::string() : std::string( reinterpret_cast<const char *>( data ), size );
}

// Digits make offsets readable: the range at offset 2 of size 3 reads "234".
const uint8_t ten_bytes[] = { '0', '1', '2', '3', '4', '5', '6', '7', '8', '9' };

// Data set without any appended entry counts as one implicit entry, and every index, even 1 and 7,
// resolves to that entry's offset 0 and size 10.
TEST( data_handle, implicit_entry_covers_the_whole_data_for_every_index )
{
	handle_owner handle;

	EXPECT_EQ( number_of_entries( handle ), 0 );
	ASSERT_EQ( morsel_data_handle_set_data( handle, ten_bytes, 10, 'l', 0, nullptr ), 1 );
	EXPECT_EQ( number_of_entries( handle ), 1 );

	for( int32_t index : { 0, 1, 7 } )
	{
		EXPECT_EQ( entry( handle, index ), std::make_pair( uint64_t { 0 }, uint64_t { 10 } ) );
	}
	EXPECT_EQ( entry_text( handle, 0 ), "0123456789" );
}

TEST( data_handle, set_data_refuses_bad_arguments_and_changes_nothing )
{
	struct refusal
	{
		const uint8_t *data;
		size_t size;
		uint8_t flags;
		const char *message;
	};
	// Rows: null data with a nonzero size; a size one past INT64_MAX; and two flag values the call
	// refuses, whose message prints the flags as two hexadecimal digits.
	const refusal refusals[] = {
		{ nullptr, 5, 0, "morsel_data_handle_set_data: invalid data size value out of bounds." },
		{ ten_bytes, static_cast<size_t>( INT64_MAX ) + 1, 0, "morsel_data_handle_set_data: invalid data size value exceeds maximum." },
		{ ten_bytes, 10, 0x01, "morsel_data_handle_set_data: unsupported flags: 0x01." },
		{ ten_bytes, 10, 0x20, "morsel_data_handle_set_data: unsupported flags: 0x20." },
	};
	for( const refusal &case_ : refusals )
	{
		handle_owner handle;
		error_handle error;

		// Each case starts from 4 bytes with encoding 'b', so after the refused call entry 0 must
		// still read "0123" and the encoding must still be 'b', showing that nothing changed.
		ASSERT_EQ( morsel_data_handle_set_data( handle, ten_bytes, 4, 'b', 0, nullptr ), 1 );
		EXPECT_EQ( morsel_data_handle_set_data( handle, case_.data, case_.size, 'l', case_.flags, error.get() ), -1 );
		EXPECT_EQ( error.text(), case_.message );
		EXPECT_EQ( entry_text( handle, 0 ), "0123" );
		EXPECT_EQ( handle->encoding, 'b' );
	}
	handle_owner handle;
	error_handle error;
	// The null handle is checked on its own because it cannot go through the table's per-case
	// handle setup.
	EXPECT_EQ( morsel_data_handle_set_data( nullptr, ten_bytes, 1, 0, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_data_handle_set_data: invalid data handle." );
}

// Null data with size 0 is accepted and empties the handle: no data pointer, size 0, and no
// implicit entry left.
TEST( data_handle, null_data_of_size_zero_leaves_no_data )
{
	handle_owner handle;

	ASSERT_EQ( morsel_data_handle_set_data( handle, ten_bytes, 10, 'l', 0, nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_set_data( handle, nullptr, 0, 'b', 0, nullptr ), 1 );
	EXPECT_EQ( handle->data, nullptr );
	EXPECT_EQ( handle->data_size, 0u );
	EXPECT_EQ( number_of_entries( handle ), 0 );
}

TEST( data_handle, reference_keeps_the_callers_buffer_and_owned_hands_it_over )
{
	handle_owner handle;
	std::vector<uint8_t> caller( ten_bytes, ten_bytes + 10 );

	ASSERT_EQ( morsel_data_handle_set_data( handle, ten_bytes, 3, 'l', MORSEL_DATA_FLAG_OWNED, nullptr ), 1 );
	// OWNED without REFERENCE still copies the bytes, so the handle's pointer differs from the
	// source.
	EXPECT_NE( handle->data, ten_bytes ) << "OWNED alone copies";

	// REFERENCE alone keeps the caller's pointer as the handle's data and leaves OWNS_DATA clear,
	// so the handle will not free it.
	ASSERT_EQ( morsel_data_handle_set_data( handle, caller.data(), caller.size(), 'l', MORSEL_DATA_FLAG_REFERENCE, nullptr ), 1 );
	EXPECT_EQ( handle->data, caller.data() );
	EXPECT_EQ( handle->flags & MORSEL_DATA_HANDLE_FLAG_OWNS_DATA, 0 );

	/* Handed over: freed by the handle (the sanitizer reports a leak otherwise). */
	auto *handed = static_cast<uint8_t *>( std::malloc( 4 ) );
	std::memcpy( handed, "abcd", 4 );
	// REFERENCE together with OWNED keeps the malloc'd pointer and sets OWNS_DATA, which makes the
	// handle responsible for freeing it.
	ASSERT_EQ( morsel_data_handle_set_data( handle, handed, 4, 'l', MORSEL_DATA_FLAG_REFERENCE | MORSEL_DATA_FLAG_OWNED, nullptr ), 1 );
	EXPECT_EQ( handle->data, handed );
	EXPECT_NE( handle->flags & MORSEL_DATA_HANDLE_FLAG_OWNS_DATA, 0 );

	/* The caller's buffer stays untouched throughout. */
	EXPECT_EQ( caller, std::vector<uint8_t>( ten_bytes, ten_bytes + 10 ) );
}

// Each append adds its bytes to the end of one buffer and returns the new entry's index, so the
// entries become (0, 4) and (4, 2), and entry 1 reads "45".
TEST( data_handle, appended_entry_data_grows_one_buffer )
{
	handle_owner handle;
	int32_t index = -1;
	error_handle error;

	ASSERT_EQ( morsel_data_handle_append_value_entry_data( handle, &index, ten_bytes, 4, 'l', nullptr ), 1 );
	EXPECT_EQ( index, 0 );
	ASSERT_EQ( morsel_data_handle_append_value_entry_data( handle, &index, ten_bytes + 4, 2, 'l', nullptr ), 1 );
	EXPECT_EQ( index, 1 );
	EXPECT_EQ( handle->data_size, 6u );
	EXPECT_EQ( number_of_entries( handle ), 2 );
	EXPECT_EQ( entry( handle, 0 ), std::make_pair( uint64_t { 0 }, uint64_t { 4 } ) );
	EXPECT_EQ( entry( handle, 1 ), std::make_pair( uint64_t { 4 }, uint64_t { 2 } ) );
	EXPECT_EQ( entry_text( handle, 1 ), "45" );

	// The earlier appends used encoding 'l', so an append with 'b' is refused and the buffer keeps
	// its 6 bytes.
	EXPECT_EQ( morsel_data_handle_append_value_entry_data( handle, &index, ten_bytes, 1, 'b', error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_data_handle_append_value_entry_data: invalid encoding value out of bounds." );
	EXPECT_EQ( handle->data_size, 6u );
}

// 5000 appends of the decimal counter force the buffer to grow many times; the whole buffer must
// equal the concatenation, and each index must still match its piece.
TEST( data_handle, thousands_of_appends_keep_every_entry )
{
	handle_owner handle;
	std::string expected;

	for( int32_t count = 0; count < 5000; count++ )
	{
		const std::string piece = std::to_string( count );
		int32_t index = -1;

		ASSERT_EQ( morsel_data_handle_append_value_entry_data( handle, &index, reinterpret_cast<const uint8_t *>( piece.data() ), piece.size(), 'l', nullptr ), 1 );
		ASSERT_EQ( index, count );
		expected += piece;
	}
	EXPECT_EQ( std::string( reinterpret_cast<const char *>( handle->data ), handle->data_size ), expected );
	// Entry 4321 holds exactly its own digits, so the offsets stayed right across every
	// reallocation.
	EXPECT_EQ( entry_text( handle, 4321 ), "4321" );
	// Capacity is never below the used size after the buffer grows.
	EXPECT_GE( handle->data_capacity, handle->data_size );
}

// Referenced data counts as the implicit entry 0, so the first append gets index 1, and the handle
// must first copy the referenced bytes into a buffer it owns.
TEST( data_handle, referenced_data_is_copied_before_the_first_append )
{
	handle_owner handle;
	const std::vector<uint8_t> caller( ten_bytes, ten_bytes + 10 );
	int32_t index = -1;

	ASSERT_EQ( morsel_data_handle_set_data( handle, caller.data(), 3, 'l', MORSEL_DATA_FLAG_REFERENCE, nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_append_value_entry_data( handle, &index, reinterpret_cast<const uint8_t *>( "xy" ), 2, 'l', nullptr ), 1 );

	EXPECT_EQ( index, 1 );
	EXPECT_NE( handle->data, caller.data() );
	EXPECT_NE( handle->flags & MORSEL_DATA_HANDLE_FLAG_OWNS_DATA, 0 );
	// The three referenced bytes "012" are followed by the appended "xy".
	EXPECT_EQ( std::string( reinterpret_cast<const char *>( handle->data ), handle->data_size ), "012xy" );
	EXPECT_EQ( caller, std::vector<uint8_t>( ten_bytes, ten_bytes + 10 ) ) << "the caller's buffer is never written";
}

TEST( data_handle, sources_inside_the_handles_own_buffer )
{
	/* Appending the whole data to itself, many times: the buffer moves
	 * while its own bytes are the source. */
	handle_owner handle;
	int32_t index = -1;
	std::string expected = "ab";

	ASSERT_EQ( morsel_data_handle_append_value_entry_data( handle, &index, reinterpret_cast<const uint8_t *>( "ab" ), 2, 'l', nullptr ), 1 );

	for( int round = 0; round < 12; round++ )
	{
		// The source is the handle's own buffer, which can move while growing; the data doubles
		// each round, from 2 bytes to 2 × 2^12 = 8192 bytes.
		ASSERT_EQ( morsel_data_handle_append_value_entry_data( handle, &index, handle->data, handle->data_size, 'l', nullptr ), 1 );
		expected += expected;
	}
	EXPECT_EQ( std::string( reinterpret_cast<const char *>( handle->data ), handle->data_size ), expected );

	/* Setting the data from its own middle, by copy and by reference. */
	for( uint8_t flags : { uint8_t { 0 }, MORSEL_DATA_FLAG_REFERENCE, uint8_t( MORSEL_DATA_FLAG_REFERENCE | MORSEL_DATA_FLAG_OWNED ) } )
	{
		handle_owner own;
		ASSERT_EQ( morsel_data_handle_set_data( own, ten_bytes, 10, 'l', 0, nullptr ), 1 );
		ASSERT_EQ( morsel_data_handle_set_data( own, own->data + 2, 5, 'l', flags, nullptr ), 1 );
		EXPECT_EQ( std::string( reinterpret_cast<const char *>( own->data ), own->data_size ), "23456" );
		EXPECT_NE( own->flags & MORSEL_DATA_HANDLE_FLAG_OWNS_DATA, 0 );
	}
}

// An appended range replaces the implicit entry rather than following it, so it gets index 0 and
// the count stays 1.
TEST( data_handle, appended_range_replaces_the_implicit_entry )
{
	handle_owner handle;
	int32_t index = -1;

	ASSERT_EQ( morsel_data_handle_set_data( handle, ten_bytes, 10, 'l', 0, nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_append_value_entry( handle, &index, 2, 3, nullptr ), 1 );
	EXPECT_EQ( index, 0 );
	EXPECT_EQ( number_of_entries( handle ), 1 );
	EXPECT_EQ( entry_text( handle, 0 ), "234" );

	/* Without data only the empty range fits. */
	handle_owner empty;
	error_handle error;
	// A handle without data has size 0, so a range of size 1 at offset 0 runs past it and is
	// refused.
	EXPECT_EQ( morsel_data_handle_append_value_entry( empty, &index, 0, 1, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_data_handle_append_value_entry: invalid value entry size value out of bounds." );
}

// Each row redefines an entry of 10 bytes of data and states whether an explicit entry list is
// created.
TEST( data_handle, redefining_entry_zero )
{
	struct redefinition
	{
		int32_t index;
		uint64_t offset;
		uint64_t size;
		int result;
		bool creates_list;
		const char *message;
	};
	// (0, 10) matches the implicit entry and needs no list; (2, 8) ends at 10 and creates one; (3,
	// 8) ends at 11 and is refused for its size; offset 11 is past the data; index 1 does not
	// exist; and an offset past INT64_MAX is refused before the bounds check.
	const redefinition redefinitions[] = {
		{ 0, 0, 10, 1, false, "" },
		{ 0, 2, 8, 1, true, "" },
		{ 0, 3, 8, -1, false, "morsel_data_handle_set_value_entry: invalid value entry size value out of bounds." },
		{ 0, 11, 0, -1, false, "morsel_data_handle_set_value_entry: invalid value entry offset value out of bounds." },
		{ 1, 0, 10, -1, false, "morsel_data_handle_set_value_entry: invalid value entry index value out of bounds." },
		{ 0, static_cast<uint64_t>( INT64_MAX ) + 1, 0, -1, false, "morsel_data_handle_set_value_entry: invalid value entry offset value exceeds maximum." },
	};
	for( const redefinition &case_ : redefinitions )
	{
		handle_owner handle;
		error_handle error;

		ASSERT_EQ( morsel_data_handle_set_data( handle, ten_bytes, 10, 'l', 0, nullptr ), 1 );
		EXPECT_EQ( morsel_data_handle_set_value_entry( handle, case_.index, case_.offset, case_.size, error.get() ), case_.result );
		EXPECT_EQ( error.text(), case_.message );
		// The offset and size are printed to show which row failed.
		EXPECT_EQ( handle->value_entries != nullptr, case_.creates_list ) << case_.offset << " " << case_.size;
	}
	handle_owner handle;
	error_handle error;
	// A handle with no data refuses even the empty range at offset 0.
	EXPECT_EQ( morsel_data_handle_set_value_entry( handle, 0, 0, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_data_handle_set_value_entry: invalid data handle - missing data." );
}

// Entries are kept when new data is set and are checked again only when read: (0, 4) fits the new
// 4 bytes, but (4, 2) ends at 6 and is refused.
TEST( data_handle, entries_are_checked_again_against_new_data )
{
	handle_owner handle;
	int32_t index = -1;
	uint8_t *data = nullptr;
	size_t size = 0;
	int32_t encoding = 0;
	error_handle error;

	ASSERT_EQ( morsel_data_handle_append_value_entry_data( handle, &index, ten_bytes, 4, 'l', nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_append_value_entry_data( handle, &index, ten_bytes, 2, 'l', nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_set_data( handle, ten_bytes, 4, 'l', 0, nullptr ), 1 );

	EXPECT_EQ( entry_text( handle, 0 ), "0123" );
	EXPECT_EQ( morsel_data_handle_get_value_entry_data( handle, 1, &data, &size, &encoding, error.get() ), -1 );
	// Only the first message is compared, the one from the reading function itself.
	EXPECT_EQ( error.first(), "morsel_data_handle_get_value_entry_data: value entry: 1 size out of bounds." );
	error.clear();

	/* An empty entry gives a null pointer and size 0. */
	ASSERT_EQ( morsel_data_handle_append_value_entry( handle, &index, 4, 0, nullptr ), 1 );
	EXPECT_EQ( morsel_data_handle_get_value_entry_data( handle, index, &data, &size, &encoding, nullptr ), 1 );
	EXPECT_EQ( data, nullptr );
	EXPECT_EQ( size, 0u );
}

// Writing entry data overwrites its range in place: entry (6, 3) turns bytes 6 to 8 of
// "0123456789" into "abc".
TEST( data_handle, overwriting_entry_zero_in_place )
{
	handle_owner handle;
	error_handle error;

	ASSERT_EQ( morsel_data_handle_set_data( handle, ten_bytes, 10, 'l', 0, nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_set_value_entry( handle, 0, 6, 3, nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_set_value_entry_data( handle, 0, reinterpret_cast<const uint8_t *>( "abc" ), 3, 'l', nullptr ), 1 );
	EXPECT_EQ( std::string( reinterpret_cast<const char *>( handle->data ), 10 ), "012345abc9" );

	// The new data must have exactly the entry's size, and its encoding must match the handle's
	// 'l'.
	EXPECT_EQ( morsel_data_handle_set_value_entry_data( handle, 0, reinterpret_cast<const uint8_t *>( "ab" ), 2, 'l', error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_data_handle_set_value_entry_data: invalid value entry data size value out of bounds." );
	error.clear();
	EXPECT_EQ( morsel_data_handle_set_value_entry_data( handle, 0, reinterpret_cast<const uint8_t *>( "abc" ), 3, 'b', error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_data_handle_set_value_entry_data: invalid encoding value out of bounds." );
	error.clear();

	/* From an overlapping range of its own buffer. */
	ASSERT_EQ( morsel_data_handle_set_value_entry_data( handle, 0, handle->data + 5, 3, 'l', nullptr ), 1 );
	// The source bytes 5 to 7 were "5ab" before the write and land at offsets 6 to 8, so the
	// overlapping copy must behave like memmove and give "0123455ab9".
	EXPECT_EQ( std::string( reinterpret_cast<const char *>( handle->data ), 10 ), "0123455ab9" );
}

// The clone gets its own copy of the data, the encoding and both entries, but its data flags start
// at 0 even though the source's are 0x55.
TEST( data_handle, clone_owns_a_copy_of_data_and_entries_but_not_the_data_flags )
{
	handle_owner handle;
	int32_t index = -1;
	morsel_data_handle_t *clone = nullptr;

	ASSERT_EQ( morsel_data_handle_append_value_entry_data( handle, &index, ten_bytes, 4, 'b', nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_append_value_entry_data( handle, &index, ten_bytes + 4, 3, 'b', nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_set_data_flags( handle, 0x55, nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_clone( &clone, handle, nullptr ), 1 );

	EXPECT_NE( clone->data, handle->data );
	EXPECT_EQ( clone->encoding, 'b' );
	EXPECT_EQ( clone->data_flags, 0u );
	EXPECT_EQ( number_of_entries( clone ), 2 );
	EXPECT_EQ( entry_text( clone, 1 ), "456" );
	// Freeing through the pointer also sets it to null.
	ASSERT_EQ( morsel_data_handle_free( &clone, nullptr ), 1 );
	EXPECT_EQ( clone, nullptr );

	// Cloning a null source succeeds and leaves the destination null.
	EXPECT_EQ( morsel_data_handle_clone( &clone, nullptr, nullptr ), 1 );
	EXPECT_EQ( clone, nullptr );
}

// Clearing drops the data, the encoding and the data flags but keeps an entry list that now holds
// no entries.
TEST( data_handle, clear_keeps_an_empty_entry_list_and_appending_still_names_a_real_entry )
{
	handle_owner handle;
	int32_t index = -1;

	ASSERT_EQ( morsel_data_handle_append_value_entry_data( handle, &index, ten_bytes, 4, 'l', nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_append_value_entry_data( handle, &index, ten_bytes, 2, 'l', nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_set_data_flags( handle, 7, nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_clear( handle, nullptr ), 1 );

	EXPECT_EQ( handle->data, nullptr );
	EXPECT_EQ( handle->encoding, 0 );
	EXPECT_EQ( handle->data_flags, 0u );
	ASSERT_NE( handle->value_entries, nullptr );

	/* Data set after the clear has no entries until some are appended. */
	ASSERT_EQ( morsel_data_handle_set_data( handle, ten_bytes, 3, 'l', 0, nullptr ), 1 );
	// Because the empty list remains, new data shows 0 entries instead of the single implicit
	// entry that a fresh handle reports.
	EXPECT_EQ( number_of_entries( handle ), 0 );

	handle_owner cleared;
	ASSERT_EQ( morsel_data_handle_append_value_entry_data( cleared, &index, ten_bytes, 4, 'l', nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_append_value_entry_data( cleared, &index, ten_bytes, 4, 'l', nullptr ), 1 );
	ASSERT_EQ( morsel_data_handle_clear( cleared, nullptr ), 1 );
	// After a clear, the next append starts again at index 0, and its entry holds the 5 new bytes.
	ASSERT_EQ( morsel_data_handle_append_value_entry_data( cleared, &index, ten_bytes, 5, 'l', nullptr ), 1 );
	EXPECT_EQ( index, 0 );
	EXPECT_EQ( number_of_entries( cleared ), 1 );
	EXPECT_EQ( entry_text( cleared, 0 ), "01234" );
}

TEST( data_handle, argument_messages )
{
	morsel_data_handle_t *handle = nullptr;
	handle_owner owner;
	error_handle error;

	EXPECT_EQ( morsel_data_handle_initialize( nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_data_handle_initialize: invalid data handle." );
	error.clear();
	// Borrowing the owner's live handle makes the pointer non-null, so initialize refuses it.
	handle = owner.handle;
	EXPECT_EQ( morsel_data_handle_initialize( &handle, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_data_handle_initialize: invalid data handle value already set." );
	error.clear();

	uint8_t *data = nullptr;
	size_t size = 0;
	// A null encoding output is refused with the "invalid byte order" message.
	EXPECT_EQ( morsel_data_handle_get_data( owner, &data, &size, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_data_handle_get_data: invalid byte order." );
	error.clear();

	int32_t index = 0;
	EXPECT_EQ( morsel_data_handle_append_value_entry_data( owner, &index, nullptr, 1, 'l', error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_data_handle_append_value_entry_data: invalid value entry data." );
	error.clear();
	EXPECT_EQ( morsel_data_handle_append_value_entry_data( owner, nullptr, ten_bytes, 1, 'l', error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_data_handle_append_value_entry_data: invalid value entry index." );
	error.clear();

	morsel_value_entry_t *entry = nullptr;
	// Cloning a null value entry succeeds and yields null, while freeing through a null pointer is
	// refused.
	EXPECT_EQ( morsel_value_entry_clone( &entry, nullptr, nullptr ), 1 );
	EXPECT_EQ( entry, nullptr );
	EXPECT_EQ( morsel_value_entry_free( nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_value_entry_free: invalid value entry." );

	// The handle is freed through the borrowed pointer, and the owner's copy is cleared so its
	// destructor does not pass the freed pointer again.
	EXPECT_EQ( morsel_data_handle_free( &handle, nullptr ), 1 );
	EXPECT_EQ( handle, nullptr );
	owner.handle = nullptr;
}

} // namespace
