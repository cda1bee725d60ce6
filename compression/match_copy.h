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

	auto copy = [ & ]( size_t offset, auto chunk ) {
		std::memcpy( &chunk, &( source[ offset ] ), sizeof( chunk ) );
		std::memcpy( &( destination[ offset ] ), &chunk, sizeof( chunk ) );
	};
	if( distance >= 8 )
	{
		/* Short matches as two steps, one from each end: the bytes they both
		 * write get the same value twice, and with a distance of 8 or more
		 * the second step reads only bytes the first one (or the data before
		 * the match) already holds. */
		if( length >= 8 && length <= 16 )
		{
			copy( 0, uint64_t {} );
			copy( length - 8, uint64_t {} );
			return;
		}
		if( length >= 4 && length < 8 )
		{
			copy( 0, uint32_t {} );
			copy( length - 4, uint32_t {} );
			return;
		}
		if( length > 16 )
		{
			size_t offset = 0;

			for( ; length - offset >= 8; offset += 8 )
			{
				copy( offset, uint64_t {} );
			}
			if( offset < length )
			{
				copy( length - 8, uint64_t {} );
			}
			return;
		}
	}
	else if( distance == 1 )
	{
		std::memset( destination, *source, length );
		return;
	}
	for( size_t index = 0; index < length; index++ )
	{
		destination[ index ] = source[ index ];
	}
}

/* Bytes that forward_with_slack and copy_with_slack may write beyond the
 * length asked for. */
inline constexpr size_t slack = 16;

/* The match copy in whole 8-byte steps (at least two), for a distance of 8
 * or more: may write up to 15 bytes past length, which the caller has room
 * for (at least length + slack bytes from destination) and overwrites later.
 * The bytes up to length are those of the byte-at-a-time copy. */
inline void forward_with_slack(
	uint8_t *destination,
	size_t distance,
	size_t length ) noexcept
{
	const uint8_t *source = destination - distance;

	/* Most matches are short: two steps without a loop to mispredict. */
	if( length <= 16 )
	{
		uint64_t chunk;
		std::memcpy( &chunk, source, 8 );
		std::memcpy( destination, &chunk, 8 );
		std::memcpy( &chunk, &( source[ 8 ] ), 8 );
		std::memcpy( &( destination[ 8 ] ), &chunk, 8 );
		return;
	}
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
