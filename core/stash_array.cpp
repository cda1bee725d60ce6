/*
 * The dynamic array. Capacity grows in steps of 16 entries (the next multiple
 * of 16 above the number asked for), and the table never exceeds 128 MiB of
 * entry pointers. Every slot from number_of_entries up to the capacity is null.
 * A caller that appends one entry at a time reserves first, which doubles the
 * table instead.
 */
#include "core/stash_array.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

/* The largest entry table, in bytes. */
constexpr size_t maximum_entries_size = 128 * 1024 * 1024;

// Pins the rounding rule of stash_array_capacity_for. Below the top of the range the capacity is
// always strictly above the count: 0 and 15 both get 16 slots, while exactly 16 entries already
// takes 32.
static_assert( stash_array_capacity_for( 0 ) == 16 && stash_array_capacity_for( 15 ) == 16
            && stash_array_capacity_for( 16 ) == 32 );
// The reserve ceiling plus one step equals the maximum table exactly: with 8-byte pointers,
// (16777200 + 16) slots of 8 bytes is 128 MiB. So stash_array_capacity_for(
// stash_array_maximum_reserve ) still passes check_entries_size.
static_assert( static_cast<size_t>( stash_array_maximum_reserve + STASH_ARRAY_CAPACITY_STEP ) * sizeof( intptr_t * )
            == maximum_entries_size );

// Reports a null array under the caller's name; the caller turns false into -1. Used alone where
// the entry table itself is not read.
bool check_array( stash_array_t *array, const char *function, mishap_error_t **error )
{
	if( array == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid array.", function );
		return false;
	}
	return true;
}

// For calls that read the table. Checks the array before its entries field, so that field is never
// read through a null pointer.
bool check_array_entries( stash_array_t *array, const char *function, mishap_error_t **error )
{
	if( !check_array( array, function, error ) )
	{
		return false;
	}
	if( array->entries == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid array - missing entries.", function );
		return false;
	}
	return true;
}

// Valid indexes run from 0 to number_of_entries - 1, so spare slots are rejected even though they
// exist. It reads array unchecked, so callers place it after check_array_entries in a
// short-circuit ||.
bool check_entry_index( stash_array_t *array, int32_t entry_index, const char *function, mishap_error_t **error )
{
	if( entry_index < 0 || entry_index >= array->number_of_entries )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid entry index value out of bounds.", function );
		return false;
	}
	return true;
}

// Casts to size_t before multiplying, so a capacity up to INT32_MAX cannot overflow the product.
// stash_array_capacity_for returns INT32_MAX near the top of the range, and this check rejects it.
// Example: 16777216 slots of 8 bytes is exactly 128 MiB and passes; 16777232 fails.
bool check_entries_size( int32_t capacity, const char *function, mishap_error_t **error )
{
	if( static_cast<size_t>( capacity ) * sizeof( intptr_t * ) > maximum_entries_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid entries size value exceeds maximum.", function );
		return false;
	}
	return true;
}

/* Grows the array by one entry at the end, without a free function. */
bool grow_by_one( stash_array_t *array, const char *function, mishap_error_t **error )
{
	// The INT32_MAX test keeps number_of_entries + 1 from overflowing. Either failure is reported
	// under the calling function's name, on top of any error the resize set.
	if( array->number_of_entries == INT32_MAX
	 || stash_internal_array_resize( array, array->number_of_entries + 1, nullptr, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_RESIZE_FAILED,
		 "%s: unable to resize array.", function );
		return false;
	}
	return true;
}

} // namespace

// Creates an array whose first number_of_entries slots are null entries. *array must be null on
// entry, so an existing array is never overwritten. On any failure it stays null and nothing is
// left allocated. Example: 20 entries gives a 32-slot table.
int stash_array_initialize(
	stash_array_t **array,
	int32_t number_of_entries,
	mishap_error_t **error )
{
	static const char *function = "stash_array_initialize";

	if( array == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid array.", function );
		return -1;
	}
	if( *array != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid array value already set.", function );
		return -1;
	}
	if( number_of_entries < 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_LESS_THAN_ZERO,
		 "%s: invalid number of entries value less than zero.", function );
		return -1;
	}
	auto *new_array = static_cast<stash_array_t *>( std::calloc( 1, sizeof( stash_array_t ) ) );

	if( new_array == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create array.", function );
		return -1;
	}
	const int32_t capacity = stash_array_capacity_for( number_of_entries );

	// The size limit is checked before the table is allocated, so an oversized request fails with
	// only the struct to free.
	if( !check_entries_size( capacity, function, error ) )
	{
		std::free( new_array );
		return -1;
	}
	// calloc zero-fills the table, which sets up the rule that every slot, used or spare, starts
	// as a null entry.
	new_array->entries = static_cast<intptr_t **>( std::calloc( static_cast<size_t>( capacity ), sizeof( intptr_t * ) ) );

	if( new_array->entries == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create array entries.", function );
		std::free( new_array );
		return -1;
	}
	new_array->number_of_allocated_entries = capacity;
	new_array->number_of_entries           = number_of_entries;
	*array                                 = new_array;

	return 1;
}

// Detaches *array before clearing, so the caller's pointer is null afterwards even when an entry
// could not be freed. The table and struct are released in every case, and a failure shows only as
// -1. A null *array counts as already freed.
int stash_array_free(
	stash_array_t **array,
	entry_free_function entry_free,
	mishap_error_t **error )
{
	static const char *function = "stash_array_free";

	if( array == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid array.", function );
		return -1;
	}
	if( *array == nullptr )
	{
		return 1;
	}
	stash_array_t *released = *array;
	*array                  = nullptr;
	int result              = 1;

	if( released->entries != nullptr )
	{
		// With a null entry_free the entries are only forgotten, not released; that argument
		// decides whether the array owned them.
		if( stash_internal_array_clear( released, entry_free, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
			 "%s: unable to clear array.", function );
			result = -1;
		}
		std::free( released->entries );
	}
	std::free( released );

	return result;
}

// Frees or forgets the used entries and sets the count to 0. The table keeps its capacity, so
// later appends need no reallocation until it fills.
int stash_array_empty(
	stash_array_t *array,
	entry_free_function entry_free,
	mishap_error_t **error )
{
	static const char *function = "stash_array_empty";

	if( !check_array( array, function, error ) )
	{
		return -1;
	}
	if( stash_internal_array_clear( array, entry_free, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to clear array.", function );
		return -1;
	}
	array->number_of_entries = 0;

	return 1;
}

// Unlike stash_array_empty, the count is kept: afterwards the array holds number_of_entries null
// slots.
int stash_array_clear(
	stash_array_t *array,
	entry_free_function entry_free,
	mishap_error_t **error )
{
	static const char *function = "stash_array_clear";

	if( !check_array( array, function, error ) )
	{
		return -1;
	}
	if( stash_internal_array_clear( array, entry_free, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to clear array.", function );
		return -1;
	}
	return 1;
}

// Walks only the used slots, since the tail is null by invariant. A failing entry_free does not
// stop the walk: the rest are still freed, that slot is not nulled here, and the result is -1.
int stash_internal_array_clear(
	stash_array_t *array,
	entry_free_function entry_free,
	mishap_error_t **error )
{
	static const char *function = "stash_internal_array_clear";

	if( !check_array_entries( array, function, error ) )
	{
		return -1;
	}
	int result = 1;

	for( int32_t entry_index = 0; entry_index < array->number_of_entries; entry_index++ )
	{
		// Null slots are skipped without a call, so entry_free is never handed a null entry.
		if( array->entries[ entry_index ] == nullptr )
		{
			continue;
		}
		if( entry_free == nullptr )
		{
			array->entries[ entry_index ] = nullptr;
			continue;
		}
		if( entry_free( &( array->entries[ entry_index ] ), error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
			 "%s: unable to free array entry: %d.", function, entry_index );
			result = -1;
			continue;
		}
		array->entries[ entry_index ] = nullptr;
	}
	return result;
}

// Builds a copy of the same length through entry_clone, one entry at a time. A null source is not
// an error: the call returns 1 and *destination_array stays null. entry_free is required up front
// because a partial copy must be freed if any clone fails.
int stash_array_clone(
	stash_array_t **destination_array,
	stash_array_t *source_array,
	entry_free_function entry_free,
	entry_clone_function entry_clone,
	mishap_error_t **error )
{
	static const char *function = "stash_array_clone";

	if( destination_array == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid destination array.", function );
		return -1;
	}
	if( *destination_array != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid destination array already set.", function );
		return -1;
	}
	if( entry_free == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid entry free function.", function );
		return -1;
	}
	if( entry_clone == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid entry clone function.", function );
		return -1;
	}
	if( source_array == nullptr )
	{
		return 1;
	}
	stash_array_t *copy = nullptr;

	if( stash_array_initialize( &copy, source_array->number_of_entries, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create destination array.", function );
		return -1;
	}
	for( int32_t entry_index = 0; entry_index < source_array->number_of_entries; entry_index++ )
	{
		// Null source slots stay null in the copy, whose table was zero-filled by
		// stash_array_initialize.
		if( source_array->entries == nullptr || source_array->entries[ entry_index ] == nullptr )
		{
			continue;
		}
		if( entry_clone( &( copy->entries[ entry_index ] ), source_array->entries[ entry_index ], error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
			 "%s: unable to create destination array entry: %d.", function, entry_index );
			// The partial copy is released with entry_free and no error argument, and copy ends
			// null. *destination_array is left untouched.
			stash_array_free( &copy, entry_free, nullptr );
			return -1;
		}
	}
	*destination_array = copy;

	return 1;
}

int stash_array_resize(
	stash_array_t *array,
	int32_t number_of_entries,
	entry_free_function entry_free,
	mishap_error_t **error )
{
	static const char *function = "stash_array_resize";

	if( !check_array( array, function, error ) )
	{
		return -1;
	}
	if( stash_internal_array_resize( array, number_of_entries, entry_free, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_RESIZE_FAILED,
		 "%s: unable to resize array.", function );
		return -1;
	}
	return 1;
}

// Handles three cases. Growing past capacity reallocates the table, growing within capacity only
// raises the count, and shrinking frees the cut-off entries.
int stash_internal_array_resize(
	stash_array_t *array,
	int32_t number_of_entries,
	entry_free_function entry_free,
	mishap_error_t **error )
{
	static const char *function = "stash_internal_array_resize";

	if( !check_array_entries( array, function, error ) )
	{
		return -1;
	}
	if( number_of_entries < 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_LESS_THAN_ZERO,
		 "%s: invalid number of entries value less than zero.", function );
		return -1;
	}
	// Example: with capacity 16, asking for 17 makes stash_array_capacity_for give 32. The table
	// is reallocated to 32 slots and slots 16 to 31 are zeroed.
	if( number_of_entries > array->number_of_allocated_entries )
	{
		const int32_t capacity = stash_array_capacity_for( number_of_entries );

		if( !check_entries_size( capacity, function, error ) )
		{
			return -1;
		}
		auto *entries = static_cast<intptr_t **>(
		 std::realloc( array->entries, static_cast<size_t>( capacity ) * sizeof( intptr_t * ) ) );

		// realloc leaves the old table in place on failure, so the array is unchanged and still
		// usable.
		if( entries == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
			 "%s: unable to resize array entries.", function );
			return -1;
		}
		// Only the slots from the old capacity on are zeroed. Slots between the old count and the
		// old capacity are already null by invariant.
		std::memset( &( entries[ array->number_of_allocated_entries ] ), 0,
		 static_cast<size_t>( capacity - array->number_of_allocated_entries ) * sizeof( intptr_t * ) );

		array->entries                     = entries;
		array->number_of_allocated_entries = capacity;
		array->number_of_entries           = number_of_entries;

		return 1;
	}
	// Within capacity the newly counted slots are spare ones, and so already null; nothing is
	// written.
	if( number_of_entries > array->number_of_entries )
	{
		array->number_of_entries = number_of_entries;

		return 1;
	}
	int result = 1;

	// Each cut-off slot that holds an entry needs entry_free. The slot is nulled even when freeing
	// it failed, so the tail stays null and the result reports the failure.
	for( int32_t entry_index = number_of_entries; entry_index < array->number_of_entries; entry_index++ )
	{
		if( array->entries[ entry_index ] == nullptr )
		{
			continue;
		}
		if( entry_free == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
			 "%s: invalid entry free function.", function );
			return -1;
		}
		if( entry_free( &( array->entries[ entry_index ] ), error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
			 "%s: unable to free array entry: %d.", function, entry_index );
			result = -1;
		}
		array->entries[ entry_index ] = nullptr;
	}
	array->number_of_entries = number_of_entries;

	return result;
}

// Swaps from both ends inward. For 0 or 1 entries, last is not above first and nothing moves; the
// null tail is untouched.
int stash_array_reverse(
	stash_array_t *array,
	mishap_error_t **error )
{
	static const char *function = "stash_array_reverse";

	if( !check_array_entries( array, function, error ) )
	{
		return -1;
	}
	int32_t first = 0;
	int32_t last  = array->number_of_entries - 1;

	while( first < last )
	{
		std::swap( array->entries[ first++ ], array->entries[ last-- ] );
	}
	return 1;
}

// Reads only the count, so the entry table need not exist.
int stash_array_get_number_of_entries(
	stash_array_t *array,
	int32_t *number_of_entries,
	mishap_error_t **error )
{
	static const char *function = "stash_array_get_number_of_entries";

	if( !check_array( array, function, error ) )
	{
		return -1;
	}
	if( number_of_entries == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid number of entries.", function );
		return -1;
	}
	*number_of_entries = array->number_of_entries;

	return 1;
}

// Returns the stored pointer without detaching it; the slot keeps it. An in-range slot may hold
// null.
int stash_array_get_entry_by_index(
	stash_array_t *array,
	int32_t entry_index,
	intptr_t **entry,
	mishap_error_t **error )
{
	static const char *function = "stash_array_get_entry_by_index";

	if( !check_array_entries( array, function, error ) || !check_entry_index( array, entry_index, function, error ) )
	{
		return -1;
	}
	if( entry == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid entry.", function );
		return -1;
	}
	*entry = array->entries[ entry_index ];

	return 1;
}

// A linear search for the first slot where entry_compare reports STASH_COMPARE_EQUAL. It returns 1
// with *existing_entry set, or 0 when nothing matches (leaving *existing_entry untouched), or -1
// when a compare fails. The compare may be handed null slots.
int stash_array_get_entry_by_value(
	stash_array_t *array,
	intptr_t *entry,
	entry_compare_function entry_compare,
	intptr_t **existing_entry,
	mishap_error_t **error )
{
	static const char *function = "stash_array_get_entry_by_value";

	if( !check_array_entries( array, function, error ) )
	{
		return -1;
	}
	if( entry_compare == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid entry compare function.", function );
		return -1;
	}
	if( existing_entry == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid existing entry.", function );
		return -1;
	}
	for( int32_t entry_index = 0; entry_index < array->number_of_entries; entry_index++ )
	{
		const int result = entry_compare( entry, array->entries[ entry_index ], error );

		if( result == -1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to compare entry: %d.", function, entry_index );
			return -1;
		}
		if( result == STASH_COMPARE_EQUAL )
		{
			*existing_entry = array->entries[ entry_index ];
			return 1;
		}
	}
	return 0;
}

// Overwrites the slot without freeing what was there, so the old entry must be fetched first if it
// needs releasing. The index must already be in use; this never grows the array.
int stash_array_set_entry_by_index(
	stash_array_t *array,
	int32_t entry_index,
	intptr_t *entry,
	mishap_error_t **error )
{
	static const char *function = "stash_array_set_entry_by_index";

	if( !check_array_entries( array, function, error ) || !check_entry_index( array, entry_index, function, error ) )
	{
		return -1;
	}
	array->entries[ entry_index ] = entry;

	return 1;
}

int stash_array_prepend_entry(
	stash_array_t *array,
	intptr_t *entry,
	mishap_error_t **error )
{
	static const char *function = "stash_array_prepend_entry";

	if( !check_array_entries( array, function, error ) || !grow_by_one( array, function, error ) )
	{
		return -1;
	}
	// After growing, the count includes the new slot, so number_of_entries - 1 old entries move
	// up. memmove is used because source and destination overlap. For an array that was empty,
	// zero bytes move.
	std::memmove( &( array->entries[ 1 ] ), &( array->entries[ 0 ] ),
	 static_cast<size_t>( array->number_of_entries - 1 ) * sizeof( intptr_t * ) );

	array->entries[ 0 ] = entry;

	return 1;
}

int stash_array_append_entry(
	stash_array_t *array,
	int32_t *entry_index,
	intptr_t *entry,
	mishap_error_t **error )
{
	static const char *function = "stash_array_append_entry";

	if( !check_array_entries( array, function, error ) )
	{
		return -1;
	}
	if( entry_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid entry index.", function );
		return -1;
	}
	if( !grow_by_one( array, function, error ) )
	{
		return -1;
	}
	// The new index is the old count. Example: with 3 entries, the append fills index 3 and the
	// count becomes 4.
	const int32_t new_index = array->number_of_entries - 1;

	array->entries[ new_index ] = entry;
	*entry_index                = new_index;

	return 1;
}

// Places the entry by scanning with entry_compare. It returns 1 with *entry_index set, 0 when
// unique entries are asked for and an equal one exists (nothing changes), or -1 on error.
int stash_array_insert_entry(
	stash_array_t *array,
	int32_t *entry_index,
	intptr_t *entry,
	entry_compare_function entry_compare,
	uint8_t insert_flags,
	mishap_error_t **error )
{
	static const char *function = "stash_array_insert_entry";

	if( !check_array_entries( array, function, error ) )
	{
		return -1;
	}
	if( entry_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid entry index.", function );
		return -1;
	}
	if( entry_compare == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid entry compare function.", function );
		return -1;
	}
	// Any bit besides the unique-entries flag is refused rather than ignored.
	if( ( insert_flags & ~STASH_INSERT_FLAG_UNIQUE_ENTRIES ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported insert flags: 0x%02x.", function, insert_flags );
		return -1;
	}
	// The end is used when no existing entry makes the compare report LESS.
	int32_t insert_index = array->number_of_entries;

	for( int32_t index = 0; index < array->number_of_entries; index++ )
	{
		const int result = entry_compare( entry, array->entries[ index ], error );

		if( result == -1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to compare entry: %d.", function, index );
			return -1;
		}
		// The entry goes before the first slot for which the compare reports LESS. Equal entries
		// are stepped over, so a duplicate lands after its run of equals. Example: with results
		// GREATER, EQUAL, EQUAL, LESS for slots 0 to 3, insert_index is 3.
		if( result == STASH_COMPARE_LESS )
		{
			insert_index = index;
			break;
		}
		if( result == STASH_COMPARE_EQUAL )
		{
			if( ( insert_flags & STASH_INSERT_FLAG_UNIQUE_ENTRIES ) != 0 )
			{
				return 0;
			}
			continue;
		}
		if( result != STASH_COMPARE_GREATER )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: unsupported entry compare function return value: %d.", function, result );
			return -1;
		}
	}
	// Growing only after the scan means a failed compare or a rejected duplicate leaves the array
	// untouched.
	if( !grow_by_one( array, function, error ) )
	{
		return -1;
	}
	// Moves the count - 1 - insert_index entries from insert_index on up one slot; inserting at
	// the end moves zero bytes.
	std::memmove( &( array->entries[ insert_index + 1 ] ), &( array->entries[ insert_index ] ),
	 static_cast<size_t>( array->number_of_entries - 1 - insert_index ) * sizeof( intptr_t * ) );

	array->entries[ insert_index ] = entry;
	*entry_index                   = insert_index;

	return 1;
}

// Hands the entry to the caller without freeing it. Later entries shift down, so their indexes
// drop by one.
int stash_array_remove_entry(
	stash_array_t *array,
	int32_t entry_index,
	intptr_t **entry,
	mishap_error_t **error )
{
	static const char *function = "stash_array_remove_entry";

	if( !check_array_entries( array, function, error ) || !check_entry_index( array, entry_index, function, error ) )
	{
		return -1;
	}
	if( entry == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid entry.", function );
		return -1;
	}
	*entry = array->entries[ entry_index ];

	std::memmove( &( array->entries[ entry_index ] ), &( array->entries[ entry_index + 1 ] ),
	 static_cast<size_t>( array->number_of_entries - 1 - entry_index ) * sizeof( intptr_t * ) );

	array->number_of_entries -= 1;
	// After the shift, the last used slot still holds a copy of the final pointer. Nulling it
	// restores the rule that spare slots are null.
	array->entries[ array->number_of_entries ] = nullptr;

	return 1;
}

int stash_internal_array_reserve(
	stash_array_t *array,
	int32_t number_of_entries,
	mishap_error_t **error )
{
	// A null array goes on to stash_array_resize, so the failure is reported through its
	// invalid-array error.
	if( array == nullptr )
	{
		/* Reported by the array. */
		return stash_array_resize( array, number_of_entries, nullptr, error );
	}
	if( number_of_entries <= array->number_of_allocated_entries )
	{
		return 1;
	}
	int32_t capacity = array->number_of_allocated_entries;

	// Doubling is capped at stash_array_maximum_reserve. Comparing with half the maximum before
	// multiplying keeps capacity * 2 within int32_t.
	capacity = capacity > stash_array_maximum_reserve / 2 ? stash_array_maximum_reserve : capacity * 2;

	if( capacity < number_of_entries )
	{
		/* Beyond what doubling allows: the array decides. */
		capacity = number_of_entries;
	}
	// Resizing to the reserve capacity overwrites the count, so the count is saved here to be
	// restored.
	const int32_t number_in_use = array->number_of_entries;

	// Example: capacity 16 holding 16 entries, reserving 17. Doubling asks for 32,
	// stash_array_capacity_for turns that into a 48-slot table, and the count then goes back to
	// 16.
	if( stash_array_resize( array, capacity, nullptr, error ) != 1 )
	{
		return -1;
	}
	/* The slots above number_in_use are null, so shrinking frees nothing. */
	return stash_array_resize( array, number_in_use, nullptr, error );
}

stash_array_t *stash_array_or_empty(
	stash_array_t *array )
{
	static intptr_t *no_entries[ 1 ] = { nullptr };
	// The fields in order are capacity 1, count 0, and a one-slot null table. So
	// check_array_entries passes and every loop over the entries sees none. This one static array
	// is shared by all callers.
	static stash_array_t empty_array = { 1, 0, no_entries };

	return array != nullptr ? array : &empty_array;
}
