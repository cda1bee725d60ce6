#include "compression/match_copy.h"

#include <algorithm>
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

/* The word-wide copy of the fast loops gives the byte loop's bytes for every
 * distance below, at and above the word and every length around the fixed
 * run of five words, and changes nothing past its overshoot; the guard then
 * puts back every byte past the match. */
TEST( match_copy, overshooting_form_agrees_with_the_byte_loop )
{
	constexpr size_t longest = 72;
	constexpr size_t margin  = longest + match_copy::overshoot;

	for( size_t distance = 1; distance <= 24; distance++ )
	{
		for( size_t length = 1; length <= longest; length++ )
		{
			std::vector<uint8_t> expected( 64 + margin + 16 );
			for( size_t index = 0; index < expected.size(); index++ )
			{
				expected[ index ] = static_cast<uint8_t>( index * 13 + 1 );
			}
			std::vector<uint8_t> actual = expected;

			for( size_t index = 0; index < length; index++ )
			{
				expected[ 64 + index ] = expected[ 64 + index - distance ];
			}
			/* One step from position 64, as a loop with no room for more. */
			match_copy::overshoot_guard<margin> guard( &( actual[ 64 ] ), &( actual[ 64 ] ) );
			match_copy::forward_over( &( actual[ 64 ] ), distance, length );

			ASSERT_TRUE( std::equal( expected.begin(), expected.begin() + 64 + static_cast<std::ptrdiff_t>( length ), actual.begin() ) )
			    << "distance " << distance << " length " << length;
			ASSERT_TRUE( std::equal( expected.begin() + 64 + static_cast<std::ptrdiff_t>( length + match_copy::overshoot ), expected.end(),
			                         actual.begin() + 64 + static_cast<std::ptrdiff_t>( length + match_copy::overshoot ) ) )
			    << "past the overshoot";

			EXPECT_FALSE( guard.advance( &( actual[ 64 + length ] ) ) );
			ASSERT_EQ( actual, expected ) << "distance " << distance << " length " << length;
		}
	}
}

TEST( match_copy, slack_forms_agree_with_the_byte_loop )
{
	for( size_t distance = 8; distance <= 24; distance++ )
	{
		for( size_t length = 1; length <= 40; length++ )
		{
			std::vector<uint8_t> expected( 64 + 40 + match_copy::slack, 0xee );
			for( size_t index = 0; index < 64; index++ )
			{
				expected[ index ] = static_cast<uint8_t>( index * 13 + 1 );
			}
			std::vector<uint8_t> actual = expected;

			for( size_t index = 0; index < length; index++ )
			{
				expected[ 64 + index ] = expected[ 64 + index - distance ];
			}
			match_copy::forward_with_slack( &( actual[ 64 ] ), distance, length );

			ASSERT_TRUE( std::equal( expected.begin(), expected.begin() + 64 + static_cast<std::ptrdiff_t>( length ), actual.begin() ) )
			    << "distance " << distance << " length " << length;
			/* Nothing beyond the slack. */
			ASSERT_TRUE( std::all_of( actual.begin() + 64 + static_cast<std::ptrdiff_t>( std::max<size_t>( length + 8, 16 ) ), actual.end(),
			                          []( uint8_t byte ) { return byte == 0xee; } ) );
		}
	}
	std::vector<uint8_t> source( match_copy::slack ), destination( match_copy::slack + 1, 0xee );
	for( size_t index = 0; index < source.size(); index++ )
	{
		source[ index ] = static_cast<uint8_t>( index + 1 );
	}
	match_copy::copy_with_slack( destination.data(), source.data() );
	EXPECT_TRUE( std::equal( source.begin(), source.end(), destination.begin() ) );
	EXPECT_EQ( destination.back(), 0xee );
}

} // namespace
