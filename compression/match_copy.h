/*
 * The match copy of the LZ77 decoders that use their output as the history:
 * length bytes are copied forward from distance bytes back, so a match longer
 * than its distance repeats its bytes. The caller has checked that distance is
 * 1 or more, not above the bytes produced, and that length fits the output.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace match_copy {

/* Same result as the byte-at-a-time loop, in wider steps where they are safe:
 * with a distance of 8 or more each 8-byte step reads only bytes that earlier
 * steps (or the data before the match) already hold. Writes exactly length
 * bytes, nothing beyond. */
inline void forward(
	uint8_t *destination,
	size_t distance,
	size_t length ) noexcept
{
	const uint8_t *source = destination - distance;

	if( distance == 1 )
	{
		std::memset( destination, *source, length );
		return;
	}
	if( distance >= 8 )
	{
		while( length >= 8 )
		{
			uint64_t chunk;
			std::memcpy( &chunk, source, 8 );
			std::memcpy( destination, &chunk, 8 );
			source      += 8;
			destination += 8;
			length      -= 8;
		}
	}
	while( length > 0 )
	{
		*destination++ = *source++;
		length--;
	}
}

/* Bytes that forward_with_slack and copy_with_slack may write beyond the
 * length asked for. */
inline constexpr size_t slack = 16;

/* The match copy in whole 8-byte steps, for a distance of 8 or more: may
 * write up to 7 bytes past length, which the caller has room for (at least
 * length + slack bytes from destination) and overwrites later. The bytes up
 * to length are those of the byte-at-a-time copy. */
inline void forward_with_slack(
	uint8_t *destination,
	size_t distance,
	size_t length ) noexcept
{
	const uint8_t *source = destination - distance;

	for( size_t offset = 0; offset < length; offset += 8 )
	{
		uint64_t chunk;
		std::memcpy( &chunk, &( source[ offset ] ), 8 );
		std::memcpy( &( destination[ offset ] ), &chunk, 8 );
	}
}

/* Copies a short run of at most slack bytes as one 16-byte move: source and
 * destination must both have slack bytes of room. */
inline void copy_with_slack(
	uint8_t *destination,
	const uint8_t *source ) noexcept
{
	uint8_t chunk[ slack ];
	std::memcpy( chunk, source, slack );
	std::memcpy( destination, chunk, slack );
}

} // namespace match_copy
