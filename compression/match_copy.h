/*
 * The match copy of the LZ77 decoders that use their output as the history:
 * length bytes are copied forward from distance bytes back, so a match longer
 * than its distance repeats its bytes. The caller has checked that distance is
 * 1 or more, not above the bytes produced, and that length fits the output.
 */
#pragma once

#include <algorithm>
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

/* --- Copies that may write past the match -------------------------------
 *
 * The fast decoding loops copy a match in whole pieces, most of them with one
 * fixed run of pieces, without a branch on the length. The pieces past the
 * end of the match change bytes that are not the match's: the caller has room
 * for them and keeps the caller's bytes there with an overshoot_guard. */

/* Bytes past the end of a match that forward_over may change. */
inline constexpr size_t overshoot = 64;

/* Read by the pieces of a match copy that lie past a short match: as many
 * bytes as the four 16-byte pieces reach. */
alignas( 64 ) inline constexpr uint8_t quiet_bytes[ 4 * 16 ] = {};

/* value > bound ? above : otherwise, as a conditional move rather than a
 * branch, for values that no predictor learns: the compiler would otherwise
 * make it a branch. */
inline const uint8_t *select_above(
	size_t value,
	size_t bound,
	const uint8_t *above,
	const uint8_t *otherwise ) noexcept
{
#if defined( __x86_64__ )
	asm( "cmpq %[bound], %[value]\n\tcmovbeq %[otherwise], %[above]"
	     : [above] "+r"( above )
	     : [value] "r"( value ), [bound] "re"( bound ), [otherwise] "r"( otherwise )
	     : "cc" );
	return above;
#else
	return value > bound ? above : otherwise;
#endif
}

/* The bytes up to length as the byte-at-a-time loop gives them; up to
 * overshoot bytes after them change. A distance of 16 or more copies four
 * 16-byte pieces, enough for most matches, then piece after piece (past a
 * short match, the last three copy quiet_bytes instead); a distance
 * of 8 or more five words, then word after word: each piece reads only bytes
 * that earlier pieces (or the data before the match) hold. A shorter distance
 * repeats its first distance bytes: a word of that period is stored every
 * step bytes, the largest multiple of the distance up to 8, so that every
 * store starts at the same phase. */
inline void forward_over(
	uint8_t *destination,
	size_t distance,
	size_t length ) noexcept
{
	const uint8_t *source = destination - distance;

	auto copy_word = [ & ]( size_t offset ) {
		uint64_t word;
		std::memcpy( &word, &( source[ offset ] ), 8 );
		std::memcpy( &( destination[ offset ] ), &word, 8 );
	};
	if( distance >= 16 ) [[likely]]
	{
		auto copy_pair = [ & ]( const uint8_t *from, size_t offset ) {
			uint8_t pair[ 16 ];
			std::memcpy( pair, &( from[ offset ] ), 16 );
			std::memcpy( &( destination[ offset ] ), pair, 16 );
		};
		/* A match of 16 bytes or less is the first piece alone: the other
		 * three then copy quiet bytes, which nothing stores to. Their own
		 * source would lie in the bytes just written, and a load that
		 * overlaps a store still in flight without lying inside it waits
		 * until that store is done. */
		const uint8_t *later = select_above( length, 16, source, quiet_bytes );

		copy_pair( source, 0 );
		copy_pair( later, 16 );
		copy_pair( later, 32 );
		copy_pair( later, 48 );

		for( size_t offset = 64; offset < length; offset += 16 )
		{
			copy_pair( source, offset );
		}
		return;
	}
	if( distance >= 8 )
	{
		copy_word( 0 );
		copy_word( 8 );
		copy_word( 16 );
		copy_word( 24 );
		copy_word( 32 );

		for( size_t offset = 40; offset < length; offset += 8 )
		{
			copy_word( offset );
		}
		return;
	}
	uint8_t period[ 8 ];

	for( size_t index = 0; index < 8; index++ )
	{
		period[ index ] = index < distance ? source[ index ] : period[ index - distance ];
	}
	const size_t step = 8 - 8 % distance;

	for( size_t offset = 0; offset < length; offset += step )
	{
		std::memcpy( &( destination[ offset ] ), period, 8 );
	}
}

static_assert( overshoot >= 4 * 16 - 1 && overshoot >= 5 * 8 - 1 && overshoot >= 16 - 1,
               "four pieces or five words from a match of one byte, or a last piece from its last byte" );

/* Keeps the caller's bytes of the output past a fast loop's position while it
 * writes with forward_over, region after region, and puts back those past
 * where it stopped: the bytes the loop produced are then its only change.
 *
 * The loop goes on while its position is at most limit() and writes at most
 * Margin bytes past that; once past it, advance() puts back the bytes past
 * the position and saves the next region (false when the position is past
 * the last limit the loop was given). The first regions are small, for loops
 * that stop early; the caller's bytes well ahead are asked for from memory
 * as the loop goes, so that saving them does not wait for it. */
template <size_t Margin>
class overshoot_guard
{
public:
	static constexpr size_t first_region   = 512;
	static constexpr size_t largest_region = 8192;

	/* The loop starts at position and may go on up to last_limit. */
	overshoot_guard( uint8_t *position, uint8_t *last_limit ) noexcept
	    : last_limit_( last_limit )
	{
		enter( position );
	}

	overshoot_guard( const overshoot_guard & ) = delete;
	overshoot_guard &operator=( const overshoot_guard & ) = delete;

	uint8_t *limit() const noexcept { return limit_; }

	[[nodiscard]] bool advance( uint8_t *position ) noexcept
	{
		restore( position );

		if( position > last_limit_ )
		{
			return false;
		}
		enter( position );
		return true;
	}

	/* Puts back the caller's bytes past where the loop stopped. */
	void restore( uint8_t *position ) noexcept
	{
		const size_t offset = static_cast<size_t>( position - start_ );

		if( offset < size_ )
		{
			std::memcpy( position, &( saved_[ offset ] ), std::min( overshoot, size_ - offset ) );
		}
	}

	/* A prefetch never faults: the address, which may lie past the buffer,
	 * is computed as a number. */
	static void prefetch( const uint8_t *position ) noexcept
	{
		constexpr uintptr_t distance = largest_region + 2 * Margin;

		__builtin_prefetch( reinterpret_cast<const void *>( reinterpret_cast<uintptr_t>( position ) + distance ), 1 );
	}

private:
	void enter( uint8_t *position ) noexcept
	{
		limit_ = position + std::min( region_, static_cast<size_t>( last_limit_ - position ) );
		region_ = std::min( 2 * region_, largest_region );
		start_  = position;
		size_   = static_cast<size_t>( limit_ - position ) + Margin;
		std::memcpy( saved_, position, size_ );
	}

	uint8_t saved_[ largest_region + Margin ];
	uint8_t *const last_limit_;
	uint8_t *limit_       = nullptr;
	const uint8_t *start_ = nullptr;
	size_t size_          = 0;
	size_t region_        = first_region;
};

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
