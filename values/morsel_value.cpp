/*
 * The typed value: lifecycle, identifier, data and value entries, and the
 * instance cache.
 *
 * Slot n of the cache holds the instance built from value entry n, or null.
 * The value counts the instances it holds, so that appending an entry (which
 * must drop them all: appending may move the buffer that binary-data
 * instances point into) skips the walk over the cache when it is empty, and
 * a long run of appends stays linear. Every operation that replaces the data
 * as a whole drops the cached instances for the same reason.
 *
 * Most values are never asked for an instance (the names and texts of a
 * document tree that is only read), so a new value starts with a shared
 * cache of one empty slot, which reads like a cache of its own, and makes
 * its own (an array record and a table of 16 slots, 176 bytes in two
 * blocks) before anything is stored into it or it is resized or emptied.
 */
#include "values/morsel_value.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "values/morsel_internal_support.h"
#include "values/morsel_internal_value.h"

namespace {

using morsel_internal::maximum_size;

using morsel_internal::check_value;

// Every path that may free a cached instance calls this first. With a cache but no free function,
// an instance could be stored that nothing can release, so callers refuse before changing
// anything.
bool check_free_instance( const morsel_value_t *value, const char *function, mishap_error_t **error )
{
	if( value->free_instance == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid value - missing free instance function.", function );
		return false;
	}
	return true;
}

/* 1 with data, 0 without, -1 after the message. */
int value_has_data( morsel_value_t *value, const char *function, mishap_error_t **error )
{
	uint8_t *data = nullptr;
	size_t data_size = 0;
	int32_t encoding = 0;

	// Only the data pointer decides the answer. A handle whose data pointer is non-null counts as
	// having data whatever its size, and the size and encoding read here are dropped.
	if( morsel_data_handle_get_data( value->data_handle, &data, &data_size, &encoding, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to determine if value has data.", function );
		return -1;
	}
	return data != nullptr ? 1 : 0;
}

/* The shared cache: one slot, null. It lies in read-only memory, so that a
 * write that missed own_cache faults at once rather than reaching every
 * value. */
intptr_t *const no_instance[ STASH_ARRAY_CAPACITY_STEP ] = {};

// The record shows one entry backed by the null table, so slot 0 of a new value reads as empty
// through the usual stash calls. Its address, not its contents, marks a value as still sharing it.
const stash_array_t shared_cache = { STASH_ARRAY_CAPACITY_STEP, 1, const_cast<intptr_t **>( no_instance ) };

// The shared record is handed out as writable only to fit the stash signatures. Comparing a cache
// pointer with this result is how the code tells a shared cache from an owned one, and own_cache
// replaces it before any write.
stash_array_t *one_empty_slot()
{
	return const_cast<stash_array_t *>( &shared_cache );
}

/* Gives the value a cache of its own, of as many slots as the shared one
 * shows, before it is written into. */
int own_cache( morsel_value_t *value, const char *function, mishap_error_t **error )
{
	// A value that already owns its cache returns at once. So does a value made without a free
	// function, whose cache is null; neither case allocates.
	if( value->value_instances != one_empty_slot() )
	{
		return 1;
	}
	stash_array_t *cache = nullptr;

	// The new array gets the shared record's count of one entry, so every index that read as an
	// empty slot before still reads as one afterwards.
	if( stash_array_initialize( &cache, shared_cache.number_of_entries, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create value instances array.", function );
		return -1;
	}
	// The pointer is switched only after creation succeeded. If creation fails, the value keeps
	// the shared cache and stays as it was.
	value->value_instances = cache;

	return 1;
}

void release_identifier( morsel_value_t *value )
{
	// A referenced identifier the value does not own is left in place. Only an owned one is freed
	// and forgotten.
	if( ( value->flags & MORSEL_VALUE_FLAG_OWNS_IDENTIFIER ) != 0 )
	{
		std::free( value->identifier );

		// Pointer, size and flag are reset together, so a later morsel_value_set_identifier, which
		// refuses a value that still has an identifier, accepts a new one.
		value->identifier = nullptr;
		value->identifier_size = 0;
		value->flags &= static_cast<uint8_t>( ~MORSEL_VALUE_FLAG_OWNS_IDENTIFIER );
	}
}

/* Reads cache slot n: a value without cache, or an index outside it, fails. */
int get_cache_slot( morsel_value_t *value, int32_t value_entry_index, intptr_t **instance, const char *function, mishap_error_t **error )
{
	// A null result means no instance has been built from that entry yet, or one was built and
	// later dropped; callers rebuild it in that case.
	if( stash_array_get_entry_by_index( value->value_instances, value_entry_index, instance, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve entry: %d from values instances array.", function, value_entry_index );
		return -1;
	}
	return 1;
}

/* Drops the instance held in slot n, if any: the slot is set to null first,
 * then the instance is freed. set_failure_format names the slot in the
 * message of a failed store. */
int drop_instance(
     morsel_value_t *value,
     int32_t value_entry_index,
     intptr_t *instance,
     const char *set_failure_format,
     const char *function,
     mishap_error_t **error )
{
	/* An instance was stored, so the cache is the value's own. */
	if( instance == nullptr )
	{
		// When the slot holds nothing there is no write, so a value still on the read-only shared
		// cache is never written through.
		return 1;
	}
	// The slot is emptied before the free call. Even when the free function fails, the cache then
	// holds no pointer to a released instance.
	if( stash_array_set_entry_by_index( value->value_instances, value_entry_index, nullptr, error ) != 1 )
	{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 set_failure_format, function, value_entry_index );
#pragma GCC diagnostic pop
		return -1;
	}
	// The count falls as soon as the slot is null. This keeps it equal to the number of non-null
	// slots, which drop_all_instances relies on to stop early.
	value->number_of_cached_instances -= 1;

	// The free function gets the local pointer; the cache slot is already null whatever it does to
	// it.
	if( value->free_instance( &instance, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free value instance: %d.", function, value_entry_index );
		return -1;
	}
	return 1;
}

// Both formats take the function name and then the slot index. Callers pass one to drop_instance,
// so a failed store names the operation that was running.
constexpr const char *set_entry_in_instances_format = "%s: unable to set entry: %d in values instances array.";
constexpr const char *set_entry_data_in_instances_format = "%s: unable to set entry: %d data in values instances array.";

/* Drops every cached instance, slot by slot from 0; nothing to walk when the
 * value holds none. */
int drop_all_instances( morsel_value_t *value, const char *function, mishap_error_t **error )
{
	// A value made without a free function has no cache and nothing to drop.
	if( value->value_instances == nullptr )
	{
		return 1;
	}
	// The slot count is read once, because dropping only nulls slots and never resizes the array.
	const int32_t number_of_slots = value->value_instances->number_of_entries;

	// The loop stops as soon as the count reaches zero. With 1000 slots and only slot 3 cached, it
	// visits slots 0 to 3 and ends; with nothing cached it never starts.
	for( int32_t slot = 0; slot < number_of_slots && value->number_of_cached_instances > 0; slot++ )
	{
		intptr_t *instance = nullptr;

		// Any failure stops the walk at once, leaving later slots and the count as they were.
		if( get_cache_slot( value, slot, &instance, function, error ) != 1
		 || drop_instance( value, slot, instance, set_entry_in_instances_format, function, error ) != 1 )
		{
			return -1;
		}
	}
	return 1;
}

/* Grows the cache to at least as many slots as the data handle has value
 * entries (and to minimum), so that every entry has its slot. */
int fit_cache_to_entries( morsel_value_t *value, int32_t minimum, const char *function, mishap_error_t **error )
{
	// A value without a cache has no slots to fit.
	if( value->value_instances == nullptr )
	{
		return 1;
	}
	int32_t number_of_entries = 0;

	// The entry count comes from the handle, not the cache, because the handle is what decides
	// which indices are valid.
	if( morsel_data_handle_get_number_of_value_entries( value->data_handle, &number_of_entries, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve number of value entries from data handle.", function );
		return -1;
	}
	// The minimum covers an index that lies past the handle's own count. For example, 3 entries
	// with a minimum of 5 gives 5 slots.
	number_of_entries = std::max( number_of_entries, minimum );

	// The cache is never shrunk here. With 5 entries and 8 slots nothing changes, and the surplus
	// slots stay null.
	if( number_of_entries <= value->value_instances->number_of_entries )
	{
		return 1;
	}
	// own_cache must come first, because reserving and resizing write to the array record and the
	// shared one is read-only. The array is reserved and then resized to exactly number_of_entries
	// slots.
	if( own_cache( value, function, error ) != 1
	 || stash_internal_array_reserve( value->value_instances, number_of_entries, error ) != 1
	 || stash_array_resize( value->value_instances, number_of_entries, value->free_instance, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to resize value instances array.", function );
		return -1;
	}
	return 1;
}

} // namespace

int morsel_value_initialize(
     morsel_value_t **value,
     const char *type_string,
     const char *type_description,
     morsel_data_handle_t *data_handle,
     morsel_value_initialize_instance_function initialize_instance,
     morsel_value_free_instance_function free_instance,
     morsel_value_clone_instance_function clone_instance,
     morsel_value_copy_from_byte_stream_function copy_from_byte_stream,
     morsel_value_copy_to_byte_stream_function copy_to_byte_stream,
     morsel_value_copy_from_integer_function copy_from_integer,
     morsel_value_copy_to_integer_function copy_to_integer,
     morsel_value_copy_from_floating_point_function copy_from_floating_point,
     morsel_value_copy_to_floating_point_function copy_to_floating_point,
     morsel_value_copy_from_utf8_string_with_index_function copy_from_utf8_string_with_index,
     morsel_value_get_utf8_string_size_function get_utf8_string_size,
     morsel_value_copy_to_utf8_string_with_index_function copy_to_utf8_string_with_index,
     morsel_value_copy_from_utf16_string_with_index_function copy_from_utf16_string_with_index,
     morsel_value_get_utf16_string_size_function get_utf16_string_size,
     morsel_value_copy_to_utf16_string_with_index_function copy_to_utf16_string_with_index,
     morsel_value_copy_from_utf32_string_with_index_function copy_from_utf32_string_with_index,
     morsel_value_get_utf32_string_size_function get_utf32_string_size,
     morsel_value_copy_to_utf32_string_with_index_function copy_to_utf32_string_with_index,
     uint8_t flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_initialize";

	if( value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value.", function );
		return -1;
	}
	// A non-null *value is refused, so an existing value is neither overwritten nor lost.
	if( *value != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid value value already set.", function );
		return -1;
	}
	if( type_string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid type string", function );
		return -1;
	}
	// calloc zeroes every field. The identifier, its size, the count of cached instances and the
	// format flags therefore start at null or zero.
	auto *new_value = static_cast<morsel_value_t *>( std::calloc( 1, sizeof( morsel_value_t ) ) );

	if( new_value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create value.", function );
		return -1;
	}
	// Only a value that can free instances gets a cache. Without free_instance the cache stays
	// null, and the helpers above then treat the value as having none.
	if( free_instance != nullptr )
	{
		new_value->value_instances = one_empty_slot();
	}
	if( data_handle == nullptr )
	{
		// A handle made here belongs to the value and is freed with it.
		if( morsel_data_handle_initialize( &data_handle, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
			 "%s: unable to create data handle.", function );
			// Only the value record exists at this point, so freeing it undoes the whole call.
			std::free( new_value );
			return -1;
		}
		// The owner flag is set before the caller's flags are merged, so a handle made here is
		// owned whatever flags holds.
		new_value->flags = MORSEL_VALUE_FLAG_OWNS_DATA_HANDLE;
	}
	new_value->type = MORSEL_VALUE_TYPE_UNDEFINED;
	// The type string and the description are stored as pointers, not copied. They must therefore
	// outlive this value and every clone of it, since clones share them.
	new_value->type_string = type_string;
	new_value->type_description = type_description;
	new_value->data_handle = data_handle;

	// Every function pointer is stored as given, null included. The operations in this file check
	// the ones they call at the time of the call.
	new_value->initialize_instance = initialize_instance;
	new_value->free_instance = free_instance;
	new_value->clone_instance = clone_instance;
	new_value->copy_from_byte_stream = copy_from_byte_stream;
	new_value->copy_to_byte_stream = copy_to_byte_stream;
	new_value->copy_from_integer = copy_from_integer;
	new_value->copy_to_integer = copy_to_integer;
	new_value->copy_from_floating_point = copy_from_floating_point;
	new_value->copy_to_floating_point = copy_to_floating_point;
	new_value->copy_from_utf8_string_with_index = copy_from_utf8_string_with_index;
	new_value->get_utf8_string_size = get_utf8_string_size;
	new_value->copy_to_utf8_string_with_index = copy_to_utf8_string_with_index;
	new_value->copy_from_utf16_string_with_index = copy_from_utf16_string_with_index;
	new_value->get_utf16_string_size = get_utf16_string_size;
	new_value->copy_to_utf16_string_with_index = copy_to_utf16_string_with_index;
	new_value->copy_from_utf32_string_with_index = copy_from_utf32_string_with_index;
	new_value->get_utf32_string_size = get_utf32_string_size;
	new_value->copy_to_utf32_string_with_index = copy_to_utf32_string_with_index;

	/* Passing MORSEL_VALUE_FLAG_OWNS_DATA_HANDLE with a handle hands it over. */
	new_value->flags |= flags;

	*value = new_value;

	return 1;
}

int morsel_value_free(
     morsel_value_t **value,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_free";

	if( value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value.", function );
		return -1;
	}
	// *value is nulled before anything is released, so the caller's pointer never points at a
	// half-freed value, even when a step below fails.
	morsel_value_t *released = *value;

	if( released == nullptr )
	{
		return 1;
	}
	*value = nullptr;
	// Failures do not stop the teardown. Each part is still released and the record freed, and the
	// result of -1 only reports that something failed.
	int result = 1;

	release_identifier( released );

	// The shared record is read-only and belongs to no value. Forgetting it here keeps
	// stash_array_free from ever being handed it.
	if( released->value_instances == one_empty_slot() )
	{
		released->value_instances = nullptr;
	}
	// Freeing the array also frees each instance still cached in it, using the value's free
	// function.
	if( released->value_instances != nullptr
	 && stash_array_free( &( released->value_instances ), released->free_instance, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free value instances array.", function );
		result = -1;
	}
	/* A handle the value was made on stays the caller's, data and all. */
	if( ( released->flags & MORSEL_VALUE_FLAG_OWNS_DATA_HANDLE ) != 0
	 && morsel_data_handle_free( &( released->data_handle ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free data handle.", function );
		result = -1;
	}
	std::free( released );

	return result;
}

int morsel_value_clear(
     morsel_value_t *value,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_clear";

	// Both checks run before any change, so a refused call leaves the identifier, the data and the
	// instances as they were.
	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( value->value_instances != nullptr && !check_free_instance( value, function, error ) )
	{
		return -1;
	}
	// The steps run in order: identifier, then data, then instances. A failed data clear returns
	// with the identifier already released.
	release_identifier( value );

	if( morsel_data_handle_clear( value->data_handle, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to clear data handle.", function );
		return -1;
	}
	if( value->value_instances != nullptr )
	{
		// Emptying writes to the array record. A value still on the shared slot therefore first
		// gets a one-slot array of its own.
		if( own_cache( value, function, error ) != 1 )
		{
			return -1;
		}
		const int result = stash_array_empty( value->value_instances, value->free_instance, error );

		/* stash_array_empty frees every instance, failing ones included. */
		value->number_of_cached_instances = 0;

		if( result != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
			 "%s: unable to empty value instances array.", function );
			return -1;
		}
	}
	return 1;
}

int morsel_value_clone(
     morsel_value_t **destination_value,
     morsel_value_t *source_value,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_clone";

	if( destination_value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid destination value.", function );
		return -1;
	}
	if( *destination_value != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: destination value already set.", function );
		return -1;
	}
	// Cloning a null source succeeds and leaves the destination null.
	if( source_value == nullptr )
	{
		return 1;
	}
	morsel_data_handle_t *data_handle = nullptr;

	// The data is cloned first and then given to the clone with
	// MORSEL_VALUE_FLAG_OWNS_DATA_HANDLE, so the clone frees it.
	if( morsel_data_handle_clone( &data_handle, source_value->data_handle, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create destination data handle.", function );
		return -1;
	}
	morsel_value_t *clone = nullptr;

	if( morsel_value_initialize( &clone, source_value->type_string, source_value->type_description, data_handle,
	     source_value->initialize_instance, source_value->free_instance, source_value->clone_instance,
	     source_value->copy_from_byte_stream, source_value->copy_to_byte_stream,
	     source_value->copy_from_integer, source_value->copy_to_integer,
	     source_value->copy_from_floating_point, source_value->copy_to_floating_point,
	     source_value->copy_from_utf8_string_with_index, source_value->get_utf8_string_size, source_value->copy_to_utf8_string_with_index,
	     source_value->copy_from_utf16_string_with_index, source_value->get_utf16_string_size, source_value->copy_to_utf16_string_with_index,
	     source_value->copy_from_utf32_string_with_index, source_value->get_utf32_string_size, source_value->copy_to_utf32_string_with_index,
	     MORSEL_VALUE_FLAG_OWNS_DATA_HANDLE, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create destination value.", function );
		// Initialisation failed, so no value owns the cloned handle yet. It is freed here, and
		// errors from that free are discarded.
		morsel_data_handle_free( &data_handle, nullptr );
		return -1;
	}
	// Type and format flags are not parameters of morsel_value_initialize, so they are copied once
	// the clone exists.
	clone->type = source_value->type;
	clone->format_flags = source_value->format_flags;

	/* One empty slot per value entry of the source: instances are built
	 * again on demand. */
	int32_t number_of_value_entries = 0;

	// Only a clone made with a free function has a cache to size. For a source with 3 entries, the
	// clone's 1 shared slot differs from 3, so own_cache runs and the array is resized to 3 null
	// slots. A source with exactly 1 entry keeps the shared slot and allocates nothing.
	if( clone->value_instances != nullptr
	 && ( morsel_value_get_number_of_value_entries( source_value, &number_of_value_entries, error ) != 1
	  || ( number_of_value_entries != clone->value_instances->number_of_entries
	    && ( own_cache( clone, function, error ) != 1
	      || stash_array_resize( clone->value_instances, number_of_value_entries, nullptr, error ) != 1 ) ) ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create destination value.", function );
		// From here on the clone owns its handle, so morsel_value_free releases the clone and the
		// handle together.
		morsel_value_free( &clone, nullptr );
		return -1;
	}
	// Passing only MORSEL_IDENTIFIER_FLAG_OWNED takes the copying branch of
	// morsel_value_set_identifier. The clone then holds its own copy, even when the source only
	// references its identifier.
	if( source_value->identifier != nullptr
	 && morsel_value_set_identifier( clone, source_value->identifier, source_value->identifier_size,
	     MORSEL_IDENTIFIER_FLAG_OWNED, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set identifier in destination value.", function );
		morsel_value_free( &clone, nullptr );
		return -1;
	}
	*destination_value = clone;

	return 1;
}

int morsel_value_get_type(
     morsel_value_t *value,
     uint32_t *value_type,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_get_type";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( value_type == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value type.", function );
		return -1;
	}
	*value_type = value->type;

	return 1;
}

int morsel_value_set_identifier(
     morsel_value_t *value,
     const uint8_t *identifier,
     size_t identifier_size,
     uint8_t flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_set_identifier";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	// An identifier is set only once. A second call fails rather than replacing the first one.
	if( value->identifier != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid value - identifier already set.", function );
		return -1;
	}
	if( identifier == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid identifier.", function );
		return -1;
	}
	// A size of zero, or any size above maximum_size, is refused before anything is stored or
	// allocated.
	if( identifier_size == 0 || identifier_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid identifier length value out of bounds.", function );
		return -1;
	}
	// Only the two identifier flags are accepted. A call with any other bit set fails and leaves
	// the value unchanged.
	if( ( flags & ~( MORSEL_IDENTIFIER_FLAG_OWNED | MORSEL_IDENTIFIER_FLAG_REFERENCE ) ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported flags: 0x%02x.", function, flags );
		return -1;
	}
	// With REFERENCE the caller's pointer is kept. Without OWNED, the caller must keep the bytes
	// alive while the value uses them. With OWNED, the value later releases them with std::free,
	// so they must come from the C allocator.
	if( ( flags & MORSEL_IDENTIFIER_FLAG_REFERENCE ) != 0 )
	{
		value->identifier = const_cast<uint8_t *>( identifier );

		if( ( flags & MORSEL_IDENTIFIER_FLAG_OWNED ) != 0 )
		{
			value->flags |= MORSEL_VALUE_FLAG_OWNS_IDENTIFIER;
		}
	}
	else
	{
		// With flags of 0, or OWNED alone, the bytes are copied, and the value always owns the
		// copy.
		auto *copy = static_cast<uint8_t *>( std::malloc( identifier_size ) );

		if( copy == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
			 "%s: unable to create identifier.", function );
			return -1;
		}
		std::memcpy( copy, identifier, identifier_size );

		value->identifier = copy;
		value->flags |= MORSEL_VALUE_FLAG_OWNS_IDENTIFIER;
	}
	value->identifier_size = identifier_size;

	return 1;
}

int morsel_value_get_identifier(
     morsel_value_t *value,
     uint8_t **identifier,
     size_t *identifier_size,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_get_identifier";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	// The caller gets the stored pointer and size, which are null and 0 when no identifier is set.
	// The value keeps ownership of the bytes.
	if( identifier == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid identifier.", function );
		return -1;
	}
	if( identifier_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid identifier size.", function );
		return -1;
	}
	*identifier = value->identifier;
	*identifier_size = value->identifier_size;

	return 1;
}

// Orders two values by identifier, as a stash comparison callback; both values must carry an
// identifier.
int morsel_compare_identifier(
     intptr_t *first_value,
     intptr_t *second_value,
     mishap_error_t **error )
{
	static const char *function = "morsel_compare_identifier";

	const auto *first = reinterpret_cast<const morsel_value_t *>( first_value );
	const auto *second = reinterpret_cast<const morsel_value_t *>( second_value );

	if( first == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid first value.", function );
		return -1;
	}
	if( second == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid second value.", function );
		return -1;
	}
	if( first->identifier == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid first value - missing identifier.", function );
		return -1;
	}
	if( second->identifier == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid second value - missing identifier.", function );
		return -1;
	}
	// The shared prefix is compared bytewise first, then the shorter identifier sorts first. For
	// example, "ab" against "abc" finds 2 equal bytes, then size 2 < 3 gives STASH_COMPARE_LESS.
	// "b" against "abc" is STASH_COMPARE_GREATER at the first byte.
	const size_t common_size = std::min( first->identifier_size, second->identifier_size );
	const int difference = std::memcmp( first->identifier, second->identifier, common_size );

	if( difference < 0 )
	{
		return STASH_COMPARE_LESS;
	}
	if( difference > 0 )
	{
		return STASH_COMPARE_GREATER;
	}
	if( first->identifier_size < second->identifier_size )
	{
		return STASH_COMPARE_LESS;
	}
	if( first->identifier_size > second->identifier_size )
	{
		return STASH_COMPARE_GREATER;
	}
	return STASH_COMPARE_EQUAL;
}

int morsel_value_get_format_flags(
     morsel_value_t *value,
     uint32_t *format_flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_get_format_flags";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( format_flags == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid format flags.", function );
		return -1;
	}
	*format_flags = value->format_flags;

	return 1;
}

int morsel_value_set_format_flags(
     morsel_value_t *value,
     uint32_t format_flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_set_format_flags";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	// Format flags are stored as given, with no check of which bits are set.
	value->format_flags = format_flags;

	return 1;
}

int morsel_value_get_data_flags(
     morsel_value_t *value,
     uint32_t *data_flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_get_data_flags";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	// Data flags belong to the data handle, not the value. A value made on a caller's handle
	// therefore reads and writes that handle's flags.
	if( morsel_data_handle_get_data_flags( value->data_handle, data_flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve data flags from data handle.", function );
		return -1;
	}
	return 1;
}

int morsel_value_set_data_flags(
     morsel_value_t *value,
     uint32_t data_flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_set_data_flags";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( morsel_data_handle_set_data_flags( value->data_handle, data_flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set data flags in data handle.", function );
		return -1;
	}
	return 1;
}

int morsel_value_get_value_instance_by_index(
     morsel_value_t *value,
     int32_t value_entry_index,
     intptr_t **value_instance,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_get_value_instance_by_index";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	// An initialize function is always needed here. The free and byte-stream copy functions are
	// needed only when the value has a cache to fill.
	if( value->initialize_instance == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid value - missing initialize instance function.", function );
		return -1;
	}
	if( value->value_instances != nullptr )
	{
		if( !check_free_instance( value, function, error ) )
		{
			return -1;
		}
		if( value->copy_from_byte_stream == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
			 "%s: invalid value - missing free copy from byte stream function.", function );
			return -1;
		}
	}
	if( value_instance == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value instance.", function );
		return -1;
	}
	if( *value_instance != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid value instance value already set.", function );
		return -1;
	}
	intptr_t *instance = nullptr;

	// The cache is asked first. A built instance is returned as it is and stays held by the cache,
	// so the caller must not free it; it is freed when the cache drops it.
	if( get_cache_slot( value, value_entry_index, &instance, function, error ) != 1 )
	{
		return -1;
	}
	if( instance != nullptr )
	{
		*value_instance = instance;

		return 1;
	}
	uint8_t *entry_data = nullptr;
	size_t entry_data_size = 0;
	int32_t encoding = 0;

	// A result of 0 means the value has no data, or the entry has no bytes.
	const int result = morsel_value_get_entry_data( value, value_entry_index, &entry_data, &entry_data_size, &encoding, error );

	if( result == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve entry data: %d.", function, value_entry_index );
		return -1;
	}
	if( result == 0 )
	{
		/* No data: no instance, and nothing to cache. */
		return 1;
	}
	// A new instance is built from the entry's bytes and stored in slot value_entry_index, so the
	// next call for that entry finds it in the cache.
	if( morsel_internal_value_cache_new_instance( value, value_entry_index, entry_data, entry_data_size, encoding,
	     MISHAP_RUNTIME_ERROR_GET_FAILED, "%s: unable to copy value instance from byte stream.", &instance, function, error ) != 1 )
	{
		return -1;
	}
	*value_instance = instance;

	return 1;
}

// Builds an instance, fills it from byte_stream when one is given, stores it in cache slot
// value_entry_index and counts it. On any failure the new instance is freed and the cache stays as
// it was. fill_failure is a format that takes only the function name.
int morsel_internal_value_cache_new_instance(
     morsel_value_t *value,
     int32_t value_entry_index,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int32_t encoding,
     int32_t fill_failure_code,
     const char *fill_failure,
     intptr_t **instance,
     const char *function,
     mishap_error_t **error )
{
	intptr_t *new_instance = nullptr;

	if( value->initialize_instance( &new_instance, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create value instance.", function );
		return -1;
	}
	// A null byte_stream leaves the instance as initialize_instance made it. A stream given with
	// no copy function counts as a fill failure.
	if( byte_stream != nullptr
	 && ( value->copy_from_byte_stream == nullptr
	  || value->copy_from_byte_stream( new_instance, byte_stream, byte_stream_size, encoding, error ) != 1 ) )
	{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, fill_failure_code, fill_failure, function );
#pragma GCC diagnostic pop
		value->free_instance( &new_instance, nullptr );
		return -1;
	}
	// The cache is made after the instance is filled, so a failed fill allocates no cache. It must
	// exist before the store, because the shared record is read-only.
	if( own_cache( value, function, error ) != 1 )
	{
		value->free_instance( &new_instance, nullptr );
		return -1;
	}
	if( stash_array_set_entry_by_index( value->value_instances, value_entry_index, new_instance, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set entry: %d in values instances array.", function, value_entry_index );
		value->free_instance( &new_instance, nullptr );
		return -1;
	}
	// The instance is counted only once the store has succeeded, keeping the count equal to the
	// number of non-null slots.
	value->number_of_cached_instances += 1;

	*instance = new_instance;

	return 1;
}

int morsel_value_get_number_of_value_entries(
     morsel_value_t *value,
     int32_t *number_of_value_entries,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_get_number_of_value_entries";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( number_of_value_entries == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid number of value entries.", function );
		return -1;
	}
	// With data, the entries are counted by the handle. Without data, they are counted by the
	// cache slots, whether the cache is shared or the value's own.
	const int has_data = value_has_data( value, function, error );

	if( has_data == -1 )
	{
		return -1;
	}
	int32_t count = 0;

	if( has_data == 1 )
	{
		if( morsel_data_handle_get_number_of_value_entries( value->data_handle, &count, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve number of value entries from data handle.", function );
			return -1;
		}
	}
	/* Without data the entries are the instances set from text or numbers. */
	else if( value->value_instances != nullptr
	      && stash_array_get_number_of_entries( value->value_instances, &count, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve number of entries from values instances array.", function );
		return -1;
	}
	// Both sources report an int32_t count, so a negative one is refused rather than handed back.
	if( count < 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid number of value entries value out of bounds.", function );
		return -1;
	}
	*number_of_value_entries = count;

	return 1;
}

int morsel_value_has_data(
     morsel_value_t *value,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_has_data";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	uint8_t *data = nullptr;
	size_t data_size = 0;
	int32_t encoding = 0;

	// Only the data pointer decides the answer. A handle whose data pointer is non-null counts as
	// having data.
	if( morsel_data_handle_get_data( value->data_handle, &data, &data_size, &encoding, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve data from data handle.", function );
		return -1;
	}
	return data != nullptr ? 1 : 0;
}

int morsel_value_initialize_data(
     morsel_value_t *value,
     size_t data_size,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_initialize_data";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	// A size of zero is refused, so data made here always has at least one byte.
	if( data_size == 0 || data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid data size value out of bounds.", function );
		return -1;
	}
	const int has_data = value_has_data( value, function, error );

	if( has_data == -1 )
	{
		return -1;
	}
	// Existing data is never replaced here; morsel_value_set_data is the call that replaces it.
	if( has_data == 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid value data already set.", function );
		return -1;
	}
	/* Zero-filled: a reader of the new data never sees unset bytes. */
	auto *data = static_cast<uint8_t *>( std::calloc( data_size, 1 ) );

	if( data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create data.", function );
		return -1;
	}
	// REFERENCE with OWNED hands the buffer to the handle, which frees it from then on. Until that
	// call succeeds, the buffer is freed here. The data is marked with ENDIAN_NATIVE.
	if( morsel_data_handle_set_data( value->data_handle, data, data_size, ENDIAN_NATIVE,
	     MORSEL_DATA_FLAG_REFERENCE | MORSEL_DATA_FLAG_OWNED, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set data in data handle.", function );
		std::free( data );
		return -1;
	}
	/* Instances set without data no longer describe the value. */
	if( drop_all_instances( value, function, error ) != 1
	 || fit_cache_to_entries( value, 0, function, error ) != 1 )
	{
		return -1;
	}
	return 1;
}

int morsel_value_get_data_size(
     morsel_value_t *value,
     size_t *data_size,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_get_data_size";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	uint8_t *data = nullptr;
	int32_t encoding = 0;

	// Only the size is wanted; the data pointer and the encoding are read and dropped.
	if( morsel_data_handle_get_data( value->data_handle, &data, data_size, &encoding, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve data from data handle.", function );
		return -1;
	}
	return 1;
}

int morsel_value_get_data(
     morsel_value_t *value,
     uint8_t **data,
     size_t *data_size,
     int32_t *encoding,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_get_data";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( morsel_data_handle_get_data( value->data_handle, data, data_size, encoding, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve data from data handle.", function );
		return -1;
	}
	return 1;
}

int morsel_value_set_data(
     morsel_value_t *value,
     const uint8_t *data,
     size_t data_size,
     int32_t encoding,
     uint8_t flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_set_data";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	// The old data pointer is taken before the call. A failed set that still changed the handle's
	// data can then be told apart from one that left it alone.
	const uint8_t *old_data = value->data_handle != nullptr ? value->data_handle->data : nullptr;

	const int result = morsel_data_handle_set_data( value->data_handle, data, data_size, encoding, flags, error );

	// A failure is recorded but not returned yet, because instances may still have to be dropped
	// below.
	if( result != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set data in data handle.", function );
	}
	/* Instances built from the old data describe bytes that are gone, and
	 * binary-data instances point into them. A refused argument leaves the
	 * data, and so the instances, as they were. */
	if( result == 1 || value->data_handle == nullptr || value->data_handle->data != old_data )
	{
		if( drop_all_instances( value, function, error ) != 1 )
		{
			return -1;
		}
	}
	// The cache is fitted only after a successful set, growing it to the new data's count of
	// entries.
	if( result != 1 || fit_cache_to_entries( value, 0, function, error ) != 1 )
	{
		return -1;
	}
	return 1;
}

int morsel_value_copy_data(
     morsel_value_t *value,
     uint8_t *data,
     size_t data_size,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_copy_data";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid data.", function );
		return -1;
	}
	if( data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid data size value exceeds maximum.", function );
		return -1;
	}
	const morsel_data_handle_t *data_handle = value->data_handle;

	// A handle with no data, or with data of size zero, counts as missing data.
	if( data_handle == nullptr || data_handle->data == nullptr || data_handle->data_size == 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: missing data in data handle.", function );
		return -1;
	}
	// The buffer must hold all of the data. For example, 16 stored bytes into a 12-byte buffer
	// fails; into a 20-byte buffer, 16 bytes are copied and the last 4 are left untouched.
	if( data_size < data_handle->data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid data size value too small.", function );
		return -1;
	}
	std::memcpy( data, data_handle->data, data_handle->data_size );

	return 1;
}

int morsel_value_get_entry(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint64_t *entry_data_offset,
     uint64_t *entry_data_size,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_get_entry";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( entry_data_offset == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid entry data offset.", function );
		return -1;
	}
	if( entry_data_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid entry data size.", function );
		return -1;
	}
	const int has_data = value_has_data( value, function, error );

	if( has_data == -1 )
	{
		return -1;
	}
	uint64_t offset = 0;
	uint64_t size = 0;

	// Without data the handle is not asked, and the entry reads as empty.
	if( has_data == 1
	 && morsel_data_handle_get_value_entry( value->data_handle, value_entry_index, &offset, &size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve entry: %d from data handle.", function, value_entry_index );
		return -1;
	}
	// An empty entry, or a value with no data, returns 0 with offset and size both zeroed,
	// whatever offset the handle holds.
	if( size == 0 )
	{
		*entry_data_offset = 0;
		*entry_data_size = 0;

		return 0;
	}
	*entry_data_offset = offset;
	*entry_data_size = size;

	return 1;
}

int morsel_value_set_entry(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint64_t entry_data_offset,
     uint64_t entry_data_size,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_set_entry";

	// The free function is checked first, because the slot's instance is freed after the handle
	// has changed.
	if( !check_value( value, function, error ) || !check_free_instance( value, function, error ) )
	{
		return -1;
	}
	intptr_t *instance = nullptr;

	// The slot is read before the handle is changed, so an index with no slot fails while
	// everything is still as it was.
	if( get_cache_slot( value, value_entry_index, &instance, function, error ) != 1 )
	{
		return -1;
	}
	if( morsel_data_handle_set_value_entry( value->data_handle, value_entry_index, entry_data_offset, entry_data_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set entry: %d in data handle.", function, value_entry_index );
		return -1;
	}
	// The cached instance was built from the old extent. Dropping it leaves the slot null, so the
	// next instance request rebuilds it from the new bytes.
	return drop_instance( value, value_entry_index, instance, set_entry_in_instances_format, function, error );
}

namespace {

/* The common steps of the two appends: drop every instance, make room in
 * the cache for the new entry, append through the handle, and make sure the
 * index handed back has its slot. */
template <typename Append>
int append_to_value( morsel_value_t *value, int32_t *value_entry_index, const char *function, mishap_error_t **error, Append &&append )
{
	if( !check_value( value, function, error ) || !check_free_instance( value, function, error ) )
	{
		return -1;
	}
	if( value_entry_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value entry index.", function );
		return -1;
	}
	int32_t number_of_entries = 0;

	// The count before the append gives the index the cache must reach.
	if( morsel_data_handle_get_number_of_value_entries( value->data_handle, &number_of_entries, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve number of value entries from data handle.", function );
		return -1;
	}
	// Every instance is dropped before the append, because appending may move the buffer that
	// binary-data instances point into.
	if( drop_all_instances( value, function, error ) != 1 )
	{
		return -1;
	}
	/* The first entry of a value has the slot a new value starts with. */
	const bool slots_fit = value->value_instances == one_empty_slot()
	                    && number_of_entries + 1 == shared_cache.number_of_entries;

	// The INT32_MAX guard keeps number_of_entries + 1 from overflowing. On a first append, 0
	// entries plus 1 matches the one shared slot, so nothing is allocated. On a second append, 2
	// slots are needed, so own_cache makes a one-slot array, which is then reserved and resized to
	// 2.
	if( number_of_entries == INT32_MAX
	 || ( !slots_fit
	   && ( own_cache( value, function, error ) != 1
	     || stash_internal_array_reserve( value->value_instances, number_of_entries + 1, error ) != 1
	     || stash_array_resize( value->value_instances, number_of_entries + 1, value->free_instance, error ) != 1 ) ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to resize value instances array.", function );
		return -1;
	}
	int32_t entry_index = 0;

	// The callback appends through the handle and writes the new entry's index.
	if( append( &entry_index ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
		 "%s: unable to append entry to data handle.", function );
		return -1;
	}
	// Normally the index equals the old count and its slot already exists. If the handle returns a
	// larger index, the cache grows to index + 1; for example, index 7 after 3 entries gives 8
	// slots.
	if( entry_index >= number_of_entries + 1
	 && fit_cache_to_entries( value, entry_index + 1, function, error ) != 1 )
	{
		return -1;
	}
	*value_entry_index = entry_index;

	return 1;
}

} // namespace

int morsel_value_append_entry(
     morsel_value_t *value,
     int32_t *value_entry_index,
     uint64_t entry_data_offset,
     uint64_t entry_data_size,
     mishap_error_t **error )
{
	// Appends an entry given by offset and size within the value's data, sharing the cache
	// handling with the data append below.
	return append_to_value( value, value_entry_index, "morsel_value_append_entry", error, [&]( int32_t *entry_index )
	{
		return morsel_data_handle_append_value_entry( value->data_handle, entry_index, entry_data_offset, entry_data_size, error );
	} );
}

int morsel_value_get_entry_data(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint8_t **entry_data,
     size_t *entry_data_size,
     int32_t *encoding,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_get_entry_data";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( entry_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid entry data.", function );
		return -1;
	}
	if( entry_data_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid entry data size.", function );
		return -1;
	}
	if( encoding == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid encoding.", function );
		return -1;
	}
	const int has_data = value_has_data( value, function, error );

	if( has_data == -1 )
	{
		return -1;
	}
	// With no data the handle is not asked: the result is null, 0 and a return value of 0, and the
	// encoding is left unset.
	if( has_data == 0 )
	{
		*entry_data = nullptr;
		*entry_data_size = 0;

		return 0;
	}
	if( morsel_data_handle_get_value_entry_data( value->data_handle, value_entry_index, entry_data, entry_data_size, encoding, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve entry: %d data from data handle.", function, value_entry_index );
		return -1;
	}
	// An entry with no bytes reads the same as a value with no data: null, 0 and a return value of
	// 0.
	if( *entry_data == nullptr || *entry_data_size == 0 )
	{
		*entry_data = nullptr;
		*entry_data_size = 0;

		return 0;
	}
	return 1;
}

int morsel_value_set_entry_data(
     morsel_value_t *value,
     int32_t value_entry_index,
     const uint8_t *entry_data,
     size_t entry_data_size,
     int32_t encoding,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_set_entry_data";

	if( !check_value( value, function, error ) || !check_free_instance( value, function, error ) )
	{
		return -1;
	}
	intptr_t *instance = nullptr;

	// As in morsel_value_set_entry, the slot is read first, then the handle is changed, then the
	// stale instance is dropped.
	if( get_cache_slot( value, value_entry_index, &instance, function, error ) != 1 )
	{
		return -1;
	}
	if( morsel_data_handle_set_value_entry_data( value->data_handle, value_entry_index, entry_data, entry_data_size, encoding, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set entry: %d in data handle.", function, value_entry_index );
		return -1;
	}
	return drop_instance( value, value_entry_index, instance, set_entry_data_in_instances_format, function, error );
}

int morsel_value_append_entry_data(
     morsel_value_t *value,
     int32_t *value_entry_index,
     const uint8_t *entry_data,
     size_t entry_data_size,
     int32_t encoding,
     mishap_error_t **error )
{
	// Appends an entry holding the given bytes and encoding through the same steps as
	// morsel_value_append_entry.
	return append_to_value( value, value_entry_index, "morsel_value_append_entry_data", error, [&]( int32_t *entry_index )
	{
		return morsel_data_handle_append_value_entry_data( value->data_handle, entry_index, entry_data, entry_data_size, encoding, error );
	} );
}

int morsel_value_copy_entry_data(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint8_t *entry_data,
     size_t entry_data_size,
     int32_t *encoding,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_copy_entry_data";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( entry_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid entry data.", function );
		return -1;
	}
	// A buffer size above maximum_size is refused before the value is read.
	if( entry_data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid entry data size value exceeds maximum.", function );
		return -1;
	}
	if( encoding == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid encoding.", function );
		return -1;
	}
	const int has_data = value_has_data( value, function, error );

	// The result is 0 for a value with no data and -1 for a failed check, and the buffer and
	// encoding are left untouched in both cases.
	if( has_data != 1 )
	{
		return has_data;
	}
	uint8_t *data = nullptr;
	size_t data_size = 0;
	int32_t data_encoding = 0;

	if( morsel_data_handle_get_value_entry_data( value->data_handle, value_entry_index, &data, &data_size, &data_encoding, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve entry: %d data from data handle.", function, value_entry_index );
		return -1;
	}
	// An empty entry returns 0 without touching the buffer or the encoding.
	if( data == nullptr || data_size == 0 )
	{
		return 0;
	}
	// The buffer must fit the whole entry. For example, a 10-byte entry into 8 bytes fails; into
	// 12 bytes, 10 are copied and 2 are left untouched.
	if( entry_data_size < data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid entry: %d data size value out of bounds.", function, value_entry_index );
		return -1;
	}
	// The encoding is written only after a successful copy.
	std::memcpy( entry_data, data, data_size );

	*encoding = data_encoding;

	return 1;
}
