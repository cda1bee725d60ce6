/*
 * Helpers shared by the typed value library: the size limit of its
 * arguments and the test whether a source lies inside a buffer about to be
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
