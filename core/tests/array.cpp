// The dynamic array: capacity rule and limit, growth, resize with and
// without a free function, ordered insert, search, removal, clone, reverse.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/stash_array.h"

namespace {

// Entries are heap ints; the callbacks count what they free and can fail.
int freed_entries = 0;
int failing_value = -1;

// Stores the int in a malloc block and hands it out as `intptr_t *`, the entry type the array
// stores; `value_of` reads it back.
intptr_t *new_entry( int value )
{
	auto *entry = static_cast<int *>( std::malloc( sizeof( int ) ) );
	*entry      = value;
	return reinterpret_cast<intptr_t *>( entry );
}

int value_of( intptr_t *entry )
{
	return *reinterpret_cast<int *>( entry );
}

// When the value equals `failing_value`, returns -1 and leaves the entry and counter untouched, so
// tests can check that freeing goes on past a refused entry. Otherwise it frees the entry, nulls
// the caller's slot and counts the free in `freed_entries`.
int free_entry( intptr_t **entry, mishap_error_t ** )
{
	if( value_of( *entry ) == failing_value )
	{
		return -1;
	}
	std::free( *entry );
	*entry = nullptr;
	freed_entries++;
	return 1;
}

// Checks `failing_value` before allocating, so a refused clone leaves `*destination` unset and
// allocates nothing.
int clone_entry( intptr_t **destination, intptr_t *source, mishap_error_t ** )
{
	if( value_of( source ) == failing_value )
	{
		return -1;
	}
	*destination = new_entry( value_of( source ) );
	return 1;
}

// A null second entry compares as LESS, so the first one sorts before it. Otherwise the sign of
// the difference decides: for 2 against 3 the difference is -1, which gives LESS. The test values
// are small, so the subtraction stays in range.
int compare_entries( intptr_t *first, intptr_t *second, mishap_error_t ** )
{
	if( second == nullptr )
	{
		return STASH_COMPARE_LESS;
	}
	const int difference = value_of( first ) - value_of( second );
	return difference < 0 ? STASH_COMPARE_LESS : difference == 0 ? STASH_COMPARE_EQUAL : STASH_COMPARE_GREATER;
}

// Owns an array (freed with free_entry) and an error handle for one test.
struct array_holder
{
	stash_array_t *array  = nullptr;
	mishap_error_t *error = nullptr;

	// `freed_entries` and `failing_value` are globals shared by every test, so each holder resets
	// them before counting its own frees.
	explicit array_holder( int32_t number_of_entries = 0 )
	{
		freed_entries = 0;
		failing_value = -1;
		EXPECT_EQ( stash_array_initialize( &array, number_of_entries, &error ), 1 );
	}
	// Clears `failing_value` first so that `free_entry` frees every remaining entry; otherwise an
	// entry holding that value would be left allocated.
	~array_holder()
	{
		failing_value = -1;
		stash_array_free( &array, free_entry, nullptr );
		mishap_error_free( &error );
	}
	// `ASSERT_EQ` inside this void helper only returns from `append`; the calling test keeps
	// running after a failed append.
	void append( std::initializer_list<int> values )
	{
		for( int value : values )
		{
			int32_t index = -1;
			ASSERT_EQ( stash_array_append_entry( array, &index, new_entry( value ), &error ), 1 );
		}
	}
	// Null slots read as -1, so cleared or grown arrays can be compared as plain vectors; stored
	// values are never negative.
	std::vector<int> values() const
	{
		std::vector<int> result;
		for( int32_t index = 0; index < array->number_of_entries; index++ )
		{
			result.push_back( array->entries[ index ] == nullptr ? -1 : value_of( array->entries[ index ] ) );
		}
		return result;
	}
	// `messages[0]` is the first message set on the error, which names the innermost failing
	// function.
	std::string first_message() const { return error == nullptr ? "" : error->messages[ 0 ]; }
};

// The table fits a capacity of (entries / 16 + 1) * 16, always one block beyond the count: 0 and
// 15 give 16, 16 gives 32, and 16777215 gives 16777216.
TEST( array, capacity_rule_and_limit )
{
	struct capacity_case
	{
		int32_t entries;
		int32_t capacity;
	};
	for( const capacity_case &test :
	 { capacity_case { 0, 16 }, capacity_case { 15, 16 }, capacity_case { 16, 32 }, capacity_case { 16777215, 16777216 } } )
	{
		array_holder holder( test.entries );
		EXPECT_EQ( holder.array->number_of_allocated_entries, test.capacity );
		EXPECT_EQ( holder.array->number_of_entries, test.entries );
	}
	stash_array_t *array  = nullptr;
	mishap_error_t *error = nullptr;
	// 16777216 entries, one past the largest accepted count, is refused with domain 'r' code 13. A
	// negative count gets 'a' 2, and after both failures the array pointer stays null.
	EXPECT_EQ( stash_array_initialize( &array, 16777216, &error ), -1 );
	EXPECT_EQ( mishap_error_matches( error, 'r', 13 ), 1 );
	EXPECT_STREQ( error->messages[ 0 ], "stash_array_initialize: invalid entries size value exceeds maximum." );
	mishap_error_free( &error );
	EXPECT_EQ( stash_array_initialize( &array, -1, &error ), -1 );
	EXPECT_EQ( mishap_error_matches( error, 'a', 2 ), 1 );
	mishap_error_free( &error );
	EXPECT_EQ( array, nullptr );
}

// Each append returns the new entry's position as its index. The 17th append (value 16) is the
// first one that moves the capacity from 16 to 32.
TEST( array, appending_grows_every_16_entries )
{
	array_holder holder;
	for( int value = 0; value < 17; value++ )
	{
		int32_t index = -1;
		ASSERT_EQ( stash_array_append_entry( holder.array, &index, new_entry( value ), &holder.error ), 1 );
		EXPECT_EQ( index, value );
		EXPECT_EQ( holder.array->number_of_allocated_entries, value < 16 ? 16 : 32 );
	}
	// Slot 17 lies past the count in the grown block and reads as null.
	EXPECT_EQ( holder.array->entries[ 17 ], nullptr );
}

TEST( array, resize_frees_or_refuses )
{
	array_holder holder;
	holder.append( { 0, 1, 2, 3, 4 } );

	// Shrinking from 5 to 3 without a free function is refused before anything changes, so the
	// count stays 5.
	ASSERT_EQ( stash_array_resize( holder.array, 3, nullptr, &holder.error ), -1 );
	EXPECT_EQ( holder.first_message(), "stash_internal_array_resize: invalid entry free function." );
	EXPECT_EQ( holder.array->number_of_entries, 5 );

	// With `free_entry`, the two dropped entries (values 3 and 4) are freed and slot 3 is nulled;
	// the error address may be null.
	ASSERT_EQ( stash_array_resize( holder.array, 3, free_entry, nullptr ), 1 );
	EXPECT_EQ( freed_entries, 2 );
	EXPECT_EQ( holder.values(), ( std::vector<int> { 0, 1, 2 } ) );
	EXPECT_EQ( holder.array->entries[ 3 ], nullptr );

	// Growing to 40 needs no free function and allocates (40 / 16 + 1) * 16 = 48 slots, with the
	// new ones null.
	ASSERT_EQ( stash_array_resize( holder.array, 40, nullptr, nullptr ), 1 );
	EXPECT_EQ( holder.array->number_of_allocated_entries, 48 );
	EXPECT_EQ( holder.array->entries[ 39 ], nullptr );
}

TEST( array, insert_keeps_order )
{
	array_holder holder;
	int32_t index = -1;

	ASSERT_EQ( stash_array_insert_entry( holder.array, &index, new_entry( 5 ), compare_entries, 0, &holder.error ), 1 );
	EXPECT_EQ( index, 0 );
	// An empty list appends nothing. The following `empty` frees the entry holding 5, so ordered
	// inserts start from 1, 2, 3.
	holder.append( {} );
	ASSERT_EQ( stash_array_empty( holder.array, free_entry, nullptr ), 1 );
	holder.append( { 1, 2, 3 } );

	// An equal entry lands after the existing one.
	intptr_t *two = new_entry( 2 );
	// Into 1, 2, 3 the new 2 goes after the existing 2, at index 2, and the array stores the
	// caller's pointer itself.
	ASSERT_EQ( stash_array_insert_entry( holder.array, &index, two, compare_entries, 0, &holder.error ), 1 );
	EXPECT_EQ( index, 2 );
	EXPECT_EQ( holder.array->entries[ 2 ], two );

	// With the unique flag nothing is inserted and the index is untouched.
	intptr_t *another_two = new_entry( 2 );
	// 77 is a marker: with the unique flag the insert returns 0 and leaves both the index and the
	// entry with the caller, so the test frees `another_two`.
	index                 = 77;
	EXPECT_EQ( stash_array_insert_entry( holder.array, &index, another_two, compare_entries,
	            STASH_INSERT_FLAG_UNIQUE_ENTRIES, &holder.error ), 0 );
	EXPECT_EQ( index, 77 );
	std::free( another_two );

	intptr_t *zero = new_entry( 0 );
	// 0 sorts before everything and lands at index 0; 9 sorts after all five remaining entries and
	// lands at index 5.
	ASSERT_EQ( stash_array_insert_entry( holder.array, &index, zero, compare_entries, 0, &holder.error ), 1 );
	EXPECT_EQ( index, 0 );
	intptr_t *nine = new_entry( 9 );
	ASSERT_EQ( stash_array_insert_entry( holder.array, &index, nine, compare_entries, 0, &holder.error ), 1 );
	EXPECT_EQ( index, 5 );
	EXPECT_EQ( holder.values(), ( std::vector<int> { 0, 1, 2, 2, 3, 9 } ) );

	// Any flag other than the unique one is refused with -1 and a message naming the flag value.
	EXPECT_EQ( stash_array_insert_entry( holder.array, &index, nine, compare_entries, 0x02, &holder.error ), -1 );
	EXPECT_EQ( holder.first_message(), "stash_array_insert_entry: unsupported insert flags: 0x02." );
}

TEST( array, search_remove_reverse_and_prepend )
{
	array_holder holder;
	holder.append( { 4, 7, 9 } );

	intptr_t *found  = nullptr;
	intptr_t *seven  = new_entry( 7 );
	intptr_t *eight  = new_entry( 8 );
	// A match returns 1 and points `found` at the array's own entry, not at the search key. A miss
	// returns 0. The key `seven` stays with the caller, while `eight` is handed to the array by
	// the prepend below.
	EXPECT_EQ( stash_array_get_entry_by_value( holder.array, seven, compare_entries, &found, &holder.error ), 1 );
	EXPECT_EQ( found, holder.array->entries[ 1 ] );
	EXPECT_EQ( stash_array_get_entry_by_value( holder.array, eight, compare_entries, &found, &holder.error ), 0 );
	std::free( seven );

	ASSERT_EQ( stash_array_prepend_entry( holder.array, eight, &holder.error ), 1 );
	EXPECT_EQ( holder.values(), ( std::vector<int> { 8, 4, 7, 9 } ) );

	ASSERT_EQ( stash_array_reverse( holder.array, &holder.error ), 1 );
	EXPECT_EQ( holder.values(), ( std::vector<int> { 9, 7, 4, 8 } ) );

	intptr_t *removed = nullptr;
	// Removal hands the entry to the caller, who must free it. The entries after it move down one
	// slot, the old last slot becomes null, and the capacity stays 16.
	ASSERT_EQ( stash_array_remove_entry( holder.array, 0, &removed, &holder.error ), 1 );
	EXPECT_EQ( value_of( removed ), 9 );
	std::free( removed );
	EXPECT_EQ( holder.values(), ( std::vector<int> { 7, 4, 8 } ) );
	EXPECT_EQ( holder.array->entries[ 3 ], nullptr );
	EXPECT_EQ( holder.array->number_of_allocated_entries, 16 );

	intptr_t *entry = nullptr;
	// Index 3 equals the count, so it is out of bounds. A negative index is refused as well, even
	// with a null error address.
	EXPECT_EQ( stash_array_get_entry_by_index( holder.array, 3, &entry, &holder.error ), -1 );
	EXPECT_EQ( holder.first_message(), "stash_array_get_entry_by_index: invalid entry index value out of bounds." );
	EXPECT_EQ( stash_array_set_entry_by_index( holder.array, -1, nullptr, nullptr ), -1 );

	int32_t count = 0;
	ASSERT_EQ( stash_array_get_number_of_entries( holder.array, &count, nullptr ), 1 );
	EXPECT_EQ( count, 3 );
}

TEST( array, clone_copies_deeply_and_cleans_up )
{
	array_holder holder;
	holder.append( { 1, 2, 3 } );
	// Growing by one without a free function leaves slot 3 null, which the clone must carry over
	// as null.
	ASSERT_EQ( stash_array_resize( holder.array, 4, nullptr, nullptr ), 1 ); // a null slot

	stash_array_t *copy = nullptr;
	// Entries are copied through `clone_entry`, so the copy holds new pointers with equal values
	// and the same count.
	ASSERT_EQ( stash_array_clone( &copy, holder.array, free_entry, clone_entry, &holder.error ), 1 );
	ASSERT_NE( copy, nullptr );
	EXPECT_EQ( copy->number_of_entries, 4 );
	EXPECT_NE( copy->entries[ 0 ], holder.array->entries[ 0 ] );
	EXPECT_EQ( value_of( copy->entries[ 2 ] ), 3 );
	EXPECT_EQ( copy->entries[ 3 ], nullptr );
	ASSERT_EQ( stash_array_free( &copy, free_entry, nullptr ), 1 );

	stash_array_t *none = nullptr;
	// Cloning a null source succeeds and yields a null destination.
	ASSERT_EQ( stash_array_clone( &copy, none, free_entry, clone_entry, nullptr ), 1 );
	EXPECT_EQ( copy, nullptr );

	// A failing clone frees the partial copy and leaves the destination null.
	failing_value = 3;
	freed_entries = 0;
	EXPECT_EQ( stash_array_clone( &copy, holder.array, free_entry, clone_entry, &holder.error ), -1 );
	EXPECT_EQ( copy, nullptr );
	EXPECT_EQ( freed_entries, 2 );
	EXPECT_EQ( holder.first_message(), "stash_array_clone: unable to create destination array entry: 2." );
	failing_value = -1;
}

TEST( array, free_goes_on_after_a_failing_entry )
{
	stash_array_t *array  = nullptr;
	mishap_error_t *error = nullptr;
	ASSERT_EQ( stash_array_initialize( &array, 0, &error ), 1 );
	intptr_t *kept = new_entry( 2 );
	for( int value : { 1, 2, 3 } )
	{
		int32_t index = 0;
		// The entry holding 2 is kept in `kept` so the test can free it after the array refuses
		// to.
		ASSERT_EQ( stash_array_append_entry( array, &index, value == 2 ? kept : new_entry( value ), &error ), 1 );
	}
	failing_value = 2;
	freed_entries = 0;
	// Freeing reports -1 but still frees entries 1 and 3 and nulls the array pointer. The error
	// chain starts with the clear step's message, naming index 1, followed by the free step's.
	EXPECT_EQ( stash_array_free( &array, free_entry, &error ), -1 );
	EXPECT_EQ( array, nullptr );
	EXPECT_EQ( freed_entries, 2 );
	ASSERT_NE( error, nullptr );
	EXPECT_STREQ( error->messages[ 0 ], "stash_internal_array_clear: unable to free array entry: 1." );
	EXPECT_STREQ( error->messages[ 1 ], "stash_array_free: unable to clear array." );
	mishap_error_free( &error );
	std::free( kept );
	failing_value = -1;
}

TEST( array, clear_keeps_the_count_and_empty_drops_it )
{
	array_holder holder;
	holder.append( { 1, 2 } );
	// `clear` frees the entries but keeps the count, leaving null slots. `empty` then drops the
	// count to 0 without freeing again, so the total stays 2.
	ASSERT_EQ( stash_array_clear( holder.array, free_entry, nullptr ), 1 );
	EXPECT_EQ( holder.values(), ( std::vector<int> { -1, -1 } ) );
	ASSERT_EQ( stash_array_empty( holder.array, free_entry, nullptr ), 1 );
	EXPECT_EQ( holder.array->number_of_entries, 0 );
	EXPECT_EQ( freed_entries, 2 );
}

} // namespace
