#include "compression/match_copy.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

/* The wide steps must give what the byte-at-a-time copy gives, for every
 * distance around the 8-byte step and every length around its multiples,
 * and write nothing beyond the match. */
TEST( match_copy, agrees_with_the_byte_loop )
{
	for( size_t distance = 1; distance <= 20; distance++ )
	{
		for( size_t length = 0; length <= 40; length++ )
		{
			std::vector<uint8_t> expected( 64 + 48, 0xee );
			for( size_t index = 0; index < 64; index++ )
			{
				expected[ index ] = static_cast<uint8_t>( index * 13 + 1 );
			}
			std::vector<uint8_t> actual = expected;

			for( size_t index = 0; index < length; index++ )
			{
				expected[ 64 + index ] = expected[ 64 + index - distance ];
			}
			match_copy::forward( &( actual[ 64 ] ), distance, length );

			ASSERT_EQ( actual, expected ) << "distance " << distance << " length " << length;
		}
	}
}

} // namespace
