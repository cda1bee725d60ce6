/*
 * The data handle and its value entries.
 *
 * An owned buffer has a capacity apart from its data size and grows
 * geometrically, so that appending one entry at a time (a string value that
 * collects character references, say) stays linear overall. A buffer the
 * handle only refers to is never resized: the first append copies it into a
 * buffer of the handle's own. A source that lies inside the handle's own
 * buffer is copied before that buffer is released.
 */
#include "values/morsel_data_handle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "values/morsel_internal_support.h"

namespace {

using morsel_internal::maximum_size;

/* The entry list's free and clone functions. */
int free_entry( intptr_t **entry, mishap_error_t **error )
{
	// The list stores entries as intptr_t pointers; these wrappers cast them back, so that the
	// list's free and clone hooks reach the value entry functions.
	return morsel_value_entry_free( reinterpret_cast<morsel_value_entry_t **>( entry ), error );
}

int clone_entry( intptr_t **destination_entry, intptr_t *source_entry, mishap_error_t **error )
{
	return morsel_value_entry_clone( reinterpret_cast<morsel_value_entry_t **>( destination_entry ),
	        reinterpret_cast<morsel_value_entry_t *>( source_entry ), error );
}

// Argument check shared by every public call; it only rejects a null handle and leaves the error
// set.
bool check_handle( const morsel_data_handle_t *data_handle, const char *function, mishap_error_t **error )
{
	if( data_handle == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid data handle.", function );
		return false;
	}
	return true;
}

// Used by the calls that read or change entries of existing data. A handle without data is
// reported as a runtime error, not as a bad argument.
bool check_handle_with_data( const morsel_data_handle_t *data_handle, const char *function, mishap_error_t **error )
{
	if( !check_handle( data_handle, function, error ) )
	{
		return false;
	}
	if( data_handle->data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid data handle - missing data.", function );
		return false;
	}
	return true;
}

/* The range checks of setting and appending an entry, against the data. */
bool check_entry_range( const morsel_data_handle_t *data_handle, uint64_t offset, uint64_t size, const char *function, mishap_error_t **error )
{
	// The two maximum checks come first, so the bounds checks compare values that fit. The offset
	// may equal the data size, which with size 0 names an empty range at the end.
	if( offset > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid value entry offset value exceeds maximum.", function );
		return false;
	}
	if( size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid value entry size value exceeds maximum.", function );
		return false;
	}
	if( offset > data_handle->data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid value entry offset value out of bounds.", function );
		return false;
	}
	// The subtraction cannot underflow, because the test above ensures that offset is at most
	// data_size. Example: with 10 bytes, offset 4 allows sizes up to 6 and refuses 7.
	if( size > data_handle->data_size - offset )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid value entry size value out of bounds.", function );
		return false;
	}
	return true;
}

/* Frees an owned buffer; the handle then has no data. */
void release_data( morsel_data_handle_t *data_handle )
{
	// A borrowed buffer is left to its owner, and only a buffer the handle owns is freed. Because
	// std::free is used, an owned buffer must come from the C allocator.
	if( ( data_handle->flags & MORSEL_DATA_HANDLE_FLAG_OWNS_DATA ) != 0 )
	{
		std::free( data_handle->data );
	}
	data_handle->data = nullptr;
	data_handle->data_size = 0;
	data_handle->data_capacity = 0;
	// Clearing the ownership bit stops a later borrowed buffer from being freed by the next
	// release. The other flag bits and the encoding are left as they are.
	data_handle->flags &= static_cast<uint8_t>( ~MORSEL_DATA_HANDLE_FLAG_OWNS_DATA );
}

/* A new entry with the range, or null after the message. */
morsel_value_entry_t *create_entry( uint64_t offset, uint64_t size, const char *function, mishap_error_t **error )
{
	// The entry belongs to the caller until it is stored in the list, so every caller frees it on
	// a failure before that point.
	morsel_value_entry_t *value_entry = nullptr;

	if( morsel_value_entry_initialize( &value_entry, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create value entry.", function );
		return nullptr;
	}
	value_entry->offset = offset;
	value_entry->size = size;

	return value_entry;
}

/* Appends the entry to the list, which takes it over; on failure it is freed. */
int append_entry( morsel_data_handle_t *data_handle, morsel_value_entry_t *value_entry, int32_t *value_entry_index, const char *function, mishap_error_t **error )
{
	stash_array_t *entries = data_handle->value_entries;
	int32_t entry_index = 0;

	// The INT32_MAX test comes before the +1, so the count cannot overflow. On any failure in this
	// chain the entry is freed here, so callers must not free it again.
	if( entries->number_of_entries == INT32_MAX
	 || stash_internal_array_reserve( entries, entries->number_of_entries + 1, error ) != 1
	 || stash_array_append_entry( entries, &entry_index, reinterpret_cast<intptr_t *>( value_entry ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
		 "%s: unable to append entry to values entries array.", function );
		morsel_value_entry_free( &value_entry, nullptr );
		return -1;
	}
	*value_entry_index = entry_index;

	return 1;
}

/* Makes room for size more bytes after the data in a buffer the handle owns,
 * growing it geometrically; a referenced buffer is copied, never resized.
 * The old buffer is released only after its bytes are in the new one, and
 * only then, so a source inside it stays readable until the caller has
 * copied it: old_buffer receives the buffer to free afterwards (or null). */
bool grow_data( morsel_data_handle_t *data_handle, size_t size, uint8_t **old_buffer )
{
	*old_buffer = nullptr;

	// This sum cannot overflow, because the only caller has already checked that size fits below
	// maximum_size minus the data size.
	const size_t needed = data_handle->data_size + size;
	const bool owned = ( data_handle->flags & MORSEL_DATA_HANDLE_FLAG_OWNS_DATA ) != 0;

	// An owned buffer with spare capacity is used in place and nothing moves. A borrowed buffer is
	// never written to, so it always takes the copy path below.
	if( owned && needed <= data_handle->data_capacity )
	{
		return true;
	}
	/* Doubling from a start of 64 bytes, within the signed maximum. */
	size_t capacity = std::max<size_t>( data_handle->data_size, 32 );

	// Doubling is capped at maximum_size instead of overflowing, and the result is then raised to
	// the size needed. Examples: 10 bytes appending 5 gives max(10, 32) * 2 = 64; 10 bytes
	// appending 100 gives 110; 100 bytes appending 1 gives 200.
	capacity = capacity > maximum_size / 2 ? maximum_size : capacity * 2;
	capacity = std::max( capacity, needed );

	auto *buffer = static_cast<uint8_t *>( std::malloc( capacity ) );

	if( buffer == nullptr )
	{
		/* Once more at the exact size: doubling may ask for too much. */
		capacity = needed;
		buffer = static_cast<uint8_t *>( std::malloc( capacity ) );

		if( buffer == nullptr )
		{
			return false;
		}
	}
	// memcpy is skipped for empty data, so an old pointer that is null never reaches it.
	if( data_handle->data_size > 0 )
	{
		std::memcpy( buffer, data_handle->data, data_handle->data_size );
	}
	// Only an owned buffer is handed back for freeing. A borrowed one stays with its owner, and
	// the handle works on its own copy from now on.
	if( owned )
	{
		*old_buffer = data_handle->data;
	}
	data_handle->data = buffer;
	data_handle->data_capacity = capacity;
	// From here on the handle owns the data, whatever it was before, so release_data will free
	// this buffer.
	data_handle->flags |= MORSEL_DATA_HANDLE_FLAG_OWNS_DATA;

	return true;
}

/* The range of an entry, checked again against the data: the entry was
 * checked when it was stored, but the data may have changed since. */
bool lookup_entry_range( morsel_data_handle_t *data_handle, int32_t value_entry_index, uint64_t *offset, uint64_t *size, const char *function, mishap_error_t **error )
{
	// When the handle has no entry list, the lookup gives the whole data for any index.
	if( morsel_data_handle_get_value_entry( data_handle, value_entry_index, offset, size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve value entry: %d.", function, value_entry_index );
		return false;
	}
	// Example: an entry (8, 4) that was stored against 16 bytes fails the size test below once
	// set_data has put 10 bytes in place, since 4 > 10 - 8. Both set_data and clear keep the list.
	if( *offset > data_handle->data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: value entry: %d offset out of bounds.", function, value_entry_index );
		return false;
	}
	if( *size > data_handle->data_size - *offset )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: value entry: %d size out of bounds.", function, value_entry_index );
		return false;
	}
	return true;
}

} // namespace

int morsel_data_handle_initialize(
     morsel_data_handle_t **data_handle,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_initialize";

	if( data_handle == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid data handle.", function );
		return -1;
	}
	// An existing handle is refused, so that its pointer is not overwritten and lost.
	if( *data_handle != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid data handle value already set.", function );
		return -1;
	}
	// calloc leaves the handle with no data, no ownership, encoding 0, data flags 0 and no entry
	// list, which every other function reads as an empty handle.
	auto *new_handle = static_cast<morsel_data_handle_t *>( std::calloc( 1, sizeof( morsel_data_handle_t ) ) );

	if( new_handle == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create data handle.", function );
		return -1;
	}
	*data_handle = new_handle;

	return 1;
}

int morsel_data_handle_free(
     morsel_data_handle_t **data_handle,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_free";

	if( data_handle == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid data handle.", function );
		return -1;
	}
	morsel_data_handle_t *released = *data_handle;

	// Freeing a null handle succeeds and does nothing.
	if( released == nullptr )
	{
		return 1;
	}
	*data_handle = nullptr;
	// A failure to free the entry list is reported but does not stop the rest: the data and the
	// handle are still released and -1 is returned.
	int result = 1;

	if( released->value_entries != nullptr
	 && stash_array_free( &( released->value_entries ), free_entry, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free value entries array.", function );
		result = -1;
	}
	release_data( released );
	std::free( released );

	return result;
}

int morsel_data_handle_clone(
     morsel_data_handle_t **destination_data_handle,
     morsel_data_handle_t *source_data_handle,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_clone";

	if( destination_data_handle == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid destination data handle.", function );
		return -1;
	}
	if( *destination_data_handle != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: destination data handle already set.", function );
		return -1;
	}
	// A null source clones to a null destination, with success.
	if( source_data_handle == nullptr )
	{
		return 1;
	}
	morsel_data_handle_t *clone = nullptr;

	if( morsel_data_handle_initialize( &clone, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create destination data handle.", function );
		return -1;
	}
	// OWNED without REFERENCE takes set_data's copy path, so the clone gets its own buffer, sized
	// exactly to the data, and never shares the source's bytes.
	if( source_data_handle->data != nullptr
	 && morsel_data_handle_set_data( clone, source_data_handle->data, source_data_handle->data_size,
	     source_data_handle->encoding, MORSEL_DATA_FLAG_OWNED, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set data in destination data handle.", function );
		morsel_data_handle_free( &clone, nullptr );
		return -1;
	}
	// This also covers a source without data, where set_data is not called.
	clone->encoding = source_data_handle->encoding;

	// Entries are deep-copied through clone_entry. The data flags are not copied and stay 0 from
	// initialize.
	if( source_data_handle->value_entries != nullptr
	 && stash_array_clone( &( clone->value_entries ), source_data_handle->value_entries, free_entry, clone_entry, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create destination value entries array.", function );
		morsel_data_handle_free( &clone, nullptr );
		return -1;
	}
	*destination_data_handle = clone;

	return 1;
}

int morsel_data_handle_set_data(
     morsel_data_handle_t *data_handle,
     const uint8_t *data,
     size_t data_size,
     int32_t encoding,
     uint8_t flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_set_data";

	if( !check_handle( data_handle, function, error ) )
	{
		return -1;
	}
	// A null pointer is allowed only with size 0, which leaves the handle without data.
	if( data == nullptr && data_size != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid data size value out of bounds.", function );
		return -1;
	}
	if( data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid data size value exceeds maximum.", function );
		return -1;
	}
	// Only REFERENCE and OWNED may be set. REFERENCE keeps the caller's pointer, and OWNED
	// together with it hands that buffer over to the handle.
	if( ( flags & ~( MORSEL_DATA_FLAG_REFERENCE | MORSEL_DATA_FLAG_OWNED ) ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported flags: 0x%02x.", function, flags );
		return -1;
	}
	uint8_t *new_data = nullptr;
	bool owns_new_data = false;
	size_t new_capacity = 0;

	// Nothing is stored for a null pointer or size 0; the handle then ends with no data and only
	// the new encoding.
	if( data != nullptr && data_size > 0 )
	{
		/* Data inside the owned buffer is copied whatever the flags say: that
		 * buffer is released below. */
		const bool inside_own_buffer = ( data_handle->flags & MORSEL_DATA_HANDLE_FLAG_OWNS_DATA ) != 0
		 && morsel_internal::overlaps( data, data_size, data_handle->data, data_handle->data_capacity );

		// With REFERENCE the caller's pointer is kept. Adding OWNED makes the handle free it later
		// with std::free, and its capacity is the data size, so the first append grows it. Without
		// OWNED, capacity 0 marks the buffer as borrowed.
		if( ( flags & MORSEL_DATA_FLAG_REFERENCE ) != 0 && !inside_own_buffer )
		{
			new_data = const_cast<uint8_t *>( data );
			owns_new_data = ( flags & MORSEL_DATA_FLAG_OWNED ) != 0;
			new_capacity = owns_new_data ? data_size : 0;
		}
		else
		{
			// Without REFERENCE, or with a source inside the owned buffer, the bytes are copied
			// into an owned buffer of exactly the data size.
			new_data = static_cast<uint8_t *>( std::malloc( data_size ) );

			if( new_data == nullptr )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
				 "%s: unable to create data.", function );
				// On this failure the old data is released too, so the handle is left without data
				// when the error returns.
				release_data( data_handle );
				return -1;
			}
			std::memcpy( new_data, data, data_size );

			owns_new_data = true;
			new_capacity = data_size;
		}
	}
	// The old buffer is released only now, after any copy, so a source inside it was still
	// readable. The entry list is not touched here, which is why entries are checked again when
	// they are read.
	release_data( data_handle );

	if( new_data != nullptr )
	{
		data_handle->data = new_data;
		data_handle->data_size = data_size;
		data_handle->data_capacity = new_capacity;

		if( owns_new_data )
		{
			data_handle->flags |= MORSEL_DATA_HANDLE_FLAG_OWNS_DATA;
		}
	}
	// The encoding is stored even when no data was set.
	data_handle->encoding = encoding;

	return 1;
}

int morsel_data_handle_clear(
     morsel_data_handle_t *data_handle,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_clear";

	if( !check_handle( data_handle, function, error ) )
	{
		return -1;
	}
	int result = 1;

	// The list is emptied but kept, so after a clear the handle has an entry list with no entries
	// and no data; append_value_entry_data depends on this.
	if( data_handle->value_entries != nullptr
	 && stash_array_empty( data_handle->value_entries, free_entry, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to empty value entries array.", function );
		result = -1;
	}
	release_data( data_handle );

	data_handle->encoding = 0;
	// Unlike set_data, a clear also resets the data flags.
	data_handle->data_flags = 0;

	return result;
}

int morsel_data_handle_get_data(
     morsel_data_handle_t *data_handle,
     uint8_t **data,
     size_t *data_size,
     int32_t *encoding,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_get_data";

	if( !check_handle( data_handle, function, error ) )
	{
		return -1;
	}
	// The data handed back is the handle's own buffer, not a copy. It stays valid only until the
	// next set, clear or append, any of which may free or move the buffer.
	if( data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid data.", function );
		return -1;
	}
	if( data_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid data size.", function );
		return -1;
	}
	if( encoding == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte order.", function );
		return -1;
	}
	*data = data_handle->data;
	*data_size = data_handle->data_size;
	*encoding = data_handle->encoding;

	return 1;
}

int morsel_data_handle_get_data_flags(
     morsel_data_handle_t *data_handle,
     uint32_t *data_flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_get_data_flags";

	if( !check_handle( data_handle, function, error ) )
	{
		return -1;
	}
	if( data_flags == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid data flags.", function );
		return -1;
	}
	*data_flags = data_handle->data_flags;

	return 1;
}

int morsel_data_handle_set_data_flags(
     morsel_data_handle_t *data_handle,
     uint32_t data_flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_set_data_flags";

	if( !check_handle( data_handle, function, error ) )
	{
		return -1;
	}
	// The data flags are stored as given, with no bits checked; only clear resets them.
	data_handle->data_flags = data_flags;

	return 1;
}

int morsel_data_handle_get_number_of_value_entries(
     morsel_data_handle_t *data_handle,
     int32_t *number_of_value_entries,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_get_number_of_value_entries";

	if( !check_handle( data_handle, function, error ) )
	{
		return -1;
	}
	if( number_of_value_entries == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid number of value entries.", function );
		return -1;
	}
	// There are three cases. No data counts 0, even if a list kept through a clear exists. Data
	// without a list counts the one implicit entry that covers all of it. Otherwise the list's own
	// count is used.
	if( data_handle->data == nullptr )
	{
		*number_of_value_entries = 0;
	}
	else if( data_handle->value_entries == nullptr )
	{
		*number_of_value_entries = 1;
	}
	else if( stash_array_get_number_of_entries( data_handle->value_entries, number_of_value_entries, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve number of entries from value entries array.", function );
		return -1;
	}
	return 1;
}

int morsel_data_handle_get_value_entry(
     morsel_data_handle_t *data_handle,
     int32_t value_entry_index,
     uint64_t *value_entry_offset,
     uint64_t *value_entry_size,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_get_value_entry";

	// Reading an entry needs data; a handle without data is refused even if its list survived a
	// clear.
	if( !check_handle_with_data( data_handle, function, error ) )
	{
		return -1;
	}
	if( value_entry_offset == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value entry offset.", function );
		return -1;
	}
	if( value_entry_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value entry size.", function );
		return -1;
	}
	// Without a list there is one implicit entry, the whole data. The index is not checked, so any
	// index returns that entry.
	if( data_handle->value_entries == nullptr )
	{
		*value_entry_offset = 0;
		*value_entry_size = data_handle->data_size;

		return 1;
	}
	intptr_t *entry = nullptr;

	// The list checks the index itself, and a failure there is reported together with the index.
	if( stash_array_get_entry_by_index( data_handle->value_entries, value_entry_index, &entry, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve entry: %d from values entries array.", function, value_entry_index );
		return -1;
	}
	if( entry == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: missing value entry: %d.", function, value_entry_index );
		return -1;
	}
	const auto *value_entry = reinterpret_cast<const morsel_value_entry_t *>( entry );

	*value_entry_offset = value_entry->offset;
	*value_entry_size = value_entry->size;

	return 1;
}

int morsel_data_handle_set_value_entry(
     morsel_data_handle_t *data_handle,
     int32_t value_entry_index,
     uint64_t value_entry_offset,
     uint64_t value_entry_size,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_set_value_entry";

	if( !check_handle_with_data( data_handle, function, error ) )
	{
		return -1;
	}
	// Only entry 0 can be set here; any further entry can only be appended.
	if( value_entry_index != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid value entry index value out of bounds.", function );
		return -1;
	}
	if( !check_entry_range( data_handle, value_entry_offset, value_entry_size, function, error ) )
	{
		return -1;
	}
	// With a list, entry 0 is overwritten in place and any later entries are kept as they are.
	if( data_handle->value_entries != nullptr )
	{
		intptr_t *entry = nullptr;

		if( stash_array_get_entry_by_index( data_handle->value_entries, 0, &entry, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve entry: %d from values entries array.", function, value_entry_index );
			return -1;
		}
		if( entry == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
			 "%s: missing value entry.", function );
			return -1;
		}
		auto *value_entry = reinterpret_cast<morsel_value_entry_t *>( entry );

		value_entry->offset = value_entry_offset;
		value_entry->size = value_entry_size;

		return 1;
	}
	/* The implicit entry already covers the whole data. */
	if( value_entry_offset == 0 && value_entry_size == data_handle->data_size )
	{
		return 1;
	}
	// Any other range needs an explicit entry, so a list of one slot is created with the new entry
	// at 0. Example: with 10 bytes, setting (2, 5) creates entry 0 = (2, 5).
	morsel_value_entry_t *value_entry = create_entry( value_entry_offset, value_entry_size, function, error );

	if( value_entry == nullptr )
	{
		return -1;
	}
	if( stash_array_initialize( &( data_handle->value_entries ), 1, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create value entries array.", function );
		morsel_value_entry_free( &value_entry, nullptr );
		return -1;
	}
	if( stash_array_set_entry_by_index( data_handle->value_entries, 0, reinterpret_cast<intptr_t *>( value_entry ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set entry: 0 in values entries array.", function );
		morsel_value_entry_free( &value_entry, nullptr );
		// The entry was already freed just above, so the list is freed without an entry free
		// function, which would otherwise free it a second time.
		stash_array_free( &( data_handle->value_entries ), nullptr, nullptr );
		return -1;
	}
	return 1;
}

int morsel_data_handle_append_value_entry(
     morsel_data_handle_t *data_handle,
     int32_t *value_entry_index,
     uint64_t value_entry_offset,
     uint64_t value_entry_size,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_append_value_entry";

	// Unlike setting an entry, appending one is allowed without data, though only the empty range
	// (0, 0) then passes the range check.
	if( !check_handle( data_handle, function, error ) )
	{
		return -1;
	}
	if( value_entry_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value entry index.", function );
		return -1;
	}
	if( !check_entry_range( data_handle, value_entry_offset, value_entry_size, function, error ) )
	{
		return -1;
	}
	/* The implicit whole-data entry is not carried over into a new list. */
	if( data_handle->value_entries == nullptr
	 && stash_array_initialize( &( data_handle->value_entries ), 0, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create value entries array.", function );
		return -1;
	}
	morsel_value_entry_t *value_entry = create_entry( value_entry_offset, value_entry_size, function, error );

	if( value_entry == nullptr )
	{
		return -1;
	}
	// append_entry frees the entry on failure, so nothing is left to clean up here.
	return append_entry( data_handle, value_entry, value_entry_index, function, error );
}

int morsel_data_handle_get_value_entry_data(
     morsel_data_handle_t *data_handle,
     int32_t value_entry_index,
     uint8_t **value_entry_data,
     size_t *value_entry_data_size,
     int32_t *encoding,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_get_value_entry_data";

	if( !check_handle_with_data( data_handle, function, error ) )
	{
		return -1;
	}
	if( value_entry_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value entry data.", function );
		return -1;
	}
	if( value_entry_data_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value entry data size.", function );
		return -1;
	}
	if( encoding == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid encoding.", function );
		return -1;
	}
	uint64_t offset = 0;
	uint64_t size = 0;

	// The range is checked against the current data before use. An empty range gives a null
	// pointer rather than one at its offset, and a non-empty range points into the handle's
	// buffer, valid until that buffer is next replaced or grown.
	if( !lookup_entry_range( data_handle, value_entry_index, &offset, &size, function, error ) )
	{
		return -1;
	}
	*value_entry_data = size == 0 ? nullptr : &( data_handle->data[ offset ] );
	*value_entry_data_size = static_cast<size_t>( size );
	*encoding = data_handle->encoding;

	return 1;
}

int morsel_data_handle_set_value_entry_data(
     morsel_data_handle_t *data_handle,
     int32_t value_entry_index,
     const uint8_t *value_entry_data,
     size_t value_entry_data_size,
     int32_t encoding,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_set_value_entry_data";

	if( !check_handle_with_data( data_handle, function, error ) )
	{
		return -1;
	}
	// Only entry 0 can be rewritten here.
	if( value_entry_index != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid value entry index value out of bounds.", function );
		return -1;
	}
	if( value_entry_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value entry data.", function );
		return -1;
	}
	if( value_entry_data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid value entry data size value exceeds maximum.", function );
		return -1;
	}
	// The encoding must match the handle's, because the bytes are not converted.
	if( encoding != data_handle->encoding )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid encoding value out of bounds.", function );
		return -1;
	}
	uint64_t offset = 0;
	uint64_t size = 0;

	if( !lookup_entry_range( data_handle, value_entry_index, &offset, &size, function, error ) )
	{
		return -1;
	}
	// Only a replacement of the same size is allowed, so the data cannot grow or shrink and other
	// entries keep their ranges. Example: if entry 0 is (0, 10), writing 9 or 11 bytes is refused.
	if( value_entry_data_size != size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid value entry data size value out of bounds.", function );
		return -1;
	}
	/* The source may be a range of this very buffer. */
	if( value_entry_data_size > 0 )
	{
		std::memmove( &( data_handle->data[ offset ] ), value_entry_data, value_entry_data_size );
	}
	return 1;
}

int morsel_data_handle_append_value_entry_data(
     morsel_data_handle_t *data_handle,
     int32_t *value_entry_index,
     const uint8_t *value_entry_data,
     size_t value_entry_data_size,
     int32_t encoding,
     mishap_error_t **error )
{
	static const char *function = "morsel_data_handle_append_value_entry_data";

	// Appending works on a handle without data as well; the first bytes then become the data.
	if( !check_handle( data_handle, function, error ) )
	{
		return -1;
	}
	if( value_entry_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value entry index.", function );
		return -1;
	}
	if( value_entry_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value entry data.", function );
		return -1;
	}
	if( value_entry_data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid value entry data size value exceeds maximum.", function );
		return -1;
	}
	// The first append into a handle without data copies the bytes into an owned buffer of exact
	// size, which becomes the implicit entry 0. With size 0 the handle still has no data
	// afterwards.
	if( data_handle->data == nullptr )
	{
		if( morsel_data_handle_set_data( data_handle, value_entry_data, value_entry_data_size, encoding, MORSEL_DATA_FLAG_OWNED, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
			 "%s: unable to set data in data handle.", function );
			return -1;
		}
		/* A list kept through a clear gets the new data as its next entry, so
		 * that the index given back names an entry that exists. */
		if( data_handle->value_entries != nullptr && data_handle->data != nullptr )
		{
			// The new entry (0, size) covers the fresh data, which is the whole buffer.
			morsel_value_entry_t *value_entry = create_entry( 0, value_entry_data_size, function, error );

			if( value_entry == nullptr )
			{
				return -1;
			}
			return append_entry( data_handle, value_entry, value_entry_index, function, error );
		}
		*value_entry_index = 0;

		return 1;
	}
	// Later appends must use the encoding the data already has.
	if( encoding != data_handle->encoding )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid encoding value out of bounds.", function );
		return -1;
	}
	// Written as a subtraction so that the sum cannot overflow; the data size is at most
	// maximum_size, so the right side cannot underflow. This also bounds the size that grow_data
	// computes.
	if( value_entry_data_size > maximum_size - data_handle->data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid value entry data size value exceeds maximum.", function );
		return -1;
	}
	// The implicit entry is made explicit as entry 0 over the present data before the new entry is
	// added. Example: 10 bytes with no list, appending 5, give entry 0 = (0, 10), entry 1 = (10,
	// 5) and 15 bytes of data.
	if( data_handle->value_entries == nullptr )
	{
		morsel_value_entry_t *first_entry = create_entry( 0, data_handle->data_size, function, error );

		if( first_entry == nullptr )
		{
			return -1;
		}
		if( stash_array_initialize( &( data_handle->value_entries ), 1, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
			 "%s: unable to create value entries array.", function );
			morsel_value_entry_free( &first_entry, nullptr );
			return -1;
		}
		if( stash_array_set_entry_by_index( data_handle->value_entries, 0, reinterpret_cast<intptr_t *>( first_entry ), error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
			 "%s: unable to set entry: 0 in values entries array.", function );
			morsel_value_entry_free( &first_entry, nullptr );
			stash_array_free( &( data_handle->value_entries ), nullptr, nullptr );
			return -1;
		}
	}
	// The new entry starts at the current end of the data, where the bytes will land. It is made
	// before the buffer grows, so a failure here leaves the data untouched.
	morsel_value_entry_t *value_entry = create_entry( data_handle->data_size, value_entry_data_size, function, error );

	if( value_entry == nullptr )
	{
		return -1;
	}
	uint8_t *old_buffer = nullptr;

	// If growing fails, the data stays as it was, and a list made just above for the implicit
	// entry is kept.
	if( !grow_data( data_handle, value_entry_data_size, &old_buffer ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to resize array entries.", function );
		morsel_value_entry_free( &value_entry, nullptr );
		return -1;
	}
	/* When the buffer did not move the source may lie inside it, below the
	 * data size, where nothing is written. */
	if( value_entry_data_size > 0 )
	{
		std::memmove( &( data_handle->data[ data_handle->data_size ] ), value_entry_data, value_entry_data_size );
	}
	// Freed only after the copy: when the buffer moved, a source inside the old buffer was read
	// from it just above. old_buffer is null when nothing moved or the old buffer was borrowed.
	std::free( old_buffer );

	// The size grows only after the copy, so the target of that copy was the old end.
	data_handle->data_size += value_entry_data_size;

	return append_entry( data_handle, value_entry, value_entry_index, function, error );
}

int morsel_value_entry_initialize(
     morsel_value_entry_t **value_entry,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_entry_initialize";

	if( value_entry == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value entry.", function );
		return -1;
	}
	if( *value_entry != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid value entry value already set.", function );
		return -1;
	}
	// calloc gives an entry whose offset and size are 0.
	auto *new_entry = static_cast<morsel_value_entry_t *>( std::calloc( 1, sizeof( morsel_value_entry_t ) ) );

	if( new_entry == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create value entry.", function );
		return -1;
	}
	*value_entry = new_entry;

	return 1;
}

int morsel_value_entry_free(
     morsel_value_entry_t **value_entry,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_entry_free";

	if( value_entry == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value entry.", function );
		return -1;
	}
	// std::free accepts null, so freeing an already cleared entry does no harm, and clearing the
	// pointer keeps it from being freed twice.
	std::free( *value_entry );
	*value_entry = nullptr;

	return 1;
}

int morsel_value_entry_clone(
     morsel_value_entry_t **destination_value_entry,
     morsel_value_entry_t *source_value_entry,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_entry_clone";

	if( destination_value_entry == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid destination value entry.", function );
		return -1;
	}
	if( *destination_value_entry != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: destination value entry already set.", function );
		return -1;
	}
	// A null source clones to a null destination, with success.
	if( source_value_entry == nullptr )
	{
		return 1;
	}
	// The whole entry struct is copied as it is into new memory, so the clone has the same offset
	// and size.
	auto *new_entry = static_cast<morsel_value_entry_t *>( std::malloc( sizeof( morsel_value_entry_t ) ) );

	if( new_entry == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create destination value entry.", function );
		return -1;
	}
	*new_entry = *source_value_entry;
	*destination_value_entry = new_entry;

	return 1;
}
