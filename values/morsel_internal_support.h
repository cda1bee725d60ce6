/*
 * Helpers shared by the typed value library: the size limit of its
 * arguments, geometric growth of the arrays it appends to one entry at a
 * time, and the test whether a source lies inside a buffer about to be
 * replaced.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "core/stash_array.h"

namespace morsel_internal {

/* Sizes above the signed maximum of their width are rejected. */
inline constexpr size_t maximum_size = static_cast<size_t>( INT64_MAX );

/* The array keeps at most 128 MiB of entry pointers in capacity steps of 16,
 * so the largest capacity worth asking for is this many entries. */
inline constexpr int32_t maximum_array_capacity = ( 128 * 1024 * 1024 ) / static_cast<int32_t>( sizeof( intptr_t * ) ) - 16;

/* Makes room for number_of_entries without changing the entries: the array
 * grows its table by 16 entries at a time, so appending one entry after
 * another would copy the table once per 16 appends; asking for twice the
 * capacity and shrinking back (which keeps the table) makes it geometric. */
inline int reserve_array_entries( stash_array_t *array, int32_t number_of_entries, mishap_error_t **error )
{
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

	capacity = capacity > maximum_array_capacity / 2 ? maximum_array_capacity : capacity * 2;

	if( capacity < number_of_entries )
	{
		/* Beyond what doubling allows: the array decides. */
		capacity = number_of_entries;
	}
	const int32_t number_in_use = array->number_of_entries;

	if( stash_array_resize( array, capacity, nullptr, error ) != 1 )
	{
		return -1;
	}
	/* The slots above number_in_use are null, so shrinking frees nothing. */
	return stash_array_resize( array, number_in_use, nullptr, error );
}

/* Whether [data, data + size) shares memory with [buffer, buffer + buffer_size). */
inline bool overlaps( const uint8_t *data, size_t size, const uint8_t *buffer, size_t buffer_size )
{
	if( data == nullptr || buffer == nullptr || size == 0 || buffer_size == 0 )
	{
		return false;
	}
	const uintptr_t start = reinterpret_cast<uintptr_t>( data );
	const uintptr_t buffer_start = reinterpret_cast<uintptr_t>( buffer );

	return start < buffer_start + buffer_size && buffer_start < start + size;
}

} // namespace morsel_internal
