/*
 * The output of the deflate and LZX decoders, whose only window is the bytes
 * they have produced: a literal needs room for one byte, a match a distance
 * within the bytes produced and room for its length. Both decoders report a
 * failure with the same messages in their own name, from their table-driven
 * loops and from their bit-by-bit walks alike.
 */
#pragma once

#include <cstdint>

#include "compression/match_copy.h"
#include "core/mishap_error.h"

namespace output_window {

[[gnu::cold]] inline void set_full_error( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
	 "%s: invalid uncompressed data value too small.", function );
}

[[gnu::cold]] inline void set_distance_error( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
	 "%s: invalid compression offset value out of bounds.", function );
}

/* Stores a literal at offset and advances it, or fails when the output is
 * full. */
[[nodiscard]] inline bool put_literal(
	const char *function,
	uint8_t *data,
	uint64_t capacity,
	uint64_t &offset,
	uint8_t literal,
	mishap_error_t **error )
{
	if( offset >= capacity ) [[unlikely]]
	{
		set_full_error( function, error );
		return false;
	}
	data[ offset++ ] = literal;
	return true;
}

/* Copies a match of length bytes from distance back to offset and advances
 * it, or fails: first a distance beyond the bytes produced, then a length
 * beyond the room left (also when a caller's offset lies beyond the
 * capacity, which would leave no room). */
[[nodiscard]] inline bool copy_match(
	const char *function,
	uint8_t *data,
	uint64_t capacity,
	uint64_t &offset,
	uint64_t distance,
	uint64_t length,
	mishap_error_t **error )
{
	if( distance > offset ) [[unlikely]]
	{
		set_distance_error( function, error );
		return false;
	}
	if( offset > capacity || length > capacity - offset ) [[unlikely]]
	{
		set_full_error( function, error );
		return false;
	}
	match_copy::forward( &( data[ offset ] ), distance, length );
	offset += length;
	return true;
}

} // namespace output_window
