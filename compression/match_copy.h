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

} // namespace match_copy
