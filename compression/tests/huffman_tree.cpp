/*
 * Checks two Huffman decoders, one reading a plain bit_stream_t and one reading a
 * basalt_bit_stream_t, against fixed cases and against each other. Small wrappers own each tree
 * for one test's scope. Fixed cases check canonical code order, build results (1 when any code
 * exists, 0 when none, -1 with an error message) and the limits of initialize and free. Seeded
 * random tests then build both kinds of tree from the same valid code sizes. They compare each
 * lookup-table entry with huffman_internal_walk, a build without the table with a build that has
 * it, and the public decode with a bit-by-bit canonical walk, including stream position and error
 * text.
 */
#include "compression/huffman_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "compression/tests/support.h"

using test_support::bytes;
using test_support::error_holder;

namespace {

// Owns one basalt tree for the enclosing scope. The constructor uses EXPECT, not ASSERT, so a
// failed initialize is reported and the test goes on. The destructor frees the tree whether or not
// any build succeeded.
struct basalt_tree
{
	// Stays null until initialize fills it; free resets it through the pointer it is given.
	basalt_huffman_tree_t *tree = nullptr;

	basalt_tree( int32_t symbols, uint8_t maximum ) { EXPECT_EQ( basalt_huffman_tree_initialize( &tree, symbols, maximum, nullptr ), 1 ); }
	~basalt_tree() { basalt_huffman_tree_free( &tree, nullptr ); }
};

// Same ownership as basalt_tree, for the plain tree that decodes from bit_stream_t.
struct deflate_tree
{
	huffman_tree_t *tree = nullptr;

	deflate_tree( int32_t symbols, uint8_t maximum ) { EXPECT_EQ( huffman_tree_initialize( &tree, symbols, maximum, nullptr ), 1 ); }
	~deflate_tree() { huffman_tree_free( &tree, nullptr ); }
};

/* Decodes every symbol it can from a basalt stream over data. */
std::vector<uint32_t> decode_basalt( basalt_huffman_tree_t *tree, const std::vector<uint8_t> &data, int count, error_holder &error )
{
	basalt_bit_stream_t *stream = nullptr;
	std::vector<uint32_t> symbols;

	EXPECT_EQ( basalt_bit_stream_initialize( &stream, data.data(), data.size(), nullptr ), 1 );

	// Stops at the first result other than 1, so the returned vector holds only the symbols
	// decoded before a failure. The failure's message is left in error for the caller to check.
	for( int index = 0; index < count; index++ )
	{
		uint32_t symbol = 0;

		if( basalt_huffman_tree_get_symbol_from_bit_stream( tree, stream, &symbol, error.handle() ) != 1 )
		{
			break;
		}
		symbols.push_back( symbol );
	}
	// The stream is local to this call, so every call decodes from the first bit of data.
	basalt_bit_stream_free( &stream, nullptr );
	return symbols;
}

TEST( HuffmanTree, CanonicalCodes )
{
	// Sizes 2, 1, 3, 3 give canonical codes by size, then by symbol: symbol 1 gets 0, symbol 0
	// gets 10, symbol 2 gets 110 and symbol 3 gets 111.
	basalt_tree tree( 4, 3 );
	const auto sizes = bytes( { 2, 1, 3, 3 } );
	error_holder error;

	ASSERT_EQ( basalt_huffman_tree_build( tree.tree, sizes.data(), 4, nullptr ), 1 );

	/* 0 10 110 111, most significant bit first in one little-endian word. */
	EXPECT_EQ( decode_basalt( tree.tree, bytes( { 0x80, 0x5b } ), 4, error ), ( std::vector<uint32_t> { 1, 0, 2, 3 } ) );
	EXPECT_EQ( error.text(), "" );
}

TEST( HuffmanTree, BuildResults )
{
	// One build call and the exact result and error text expected from it.
	struct build_case
	{
		const char *name;
		std::vector<uint8_t> sizes;
		// Kept apart from sizes.size() so that zero and negative counts can be passed with a
		// non-empty buffer.
		int32_t number_of_sizes;
		int expected;
		// The whole accumulated error text; empty means no message is expected.
		const char *message;
	};
	// Over-subscribed means the Kraft sum is above 1: three 1-bit codes sum to 3/2. Sizes 8, 8, 1
	// sum to 2/256 + 1/2, so they are accepted at the maximum of 8. Nine sizes exceed the tree's 8
	// symbols.
	const build_case cases[] = {
		{ "over-subscribed", { 1, 1, 1 }, 3, -1, "basalt_huffman_tree_build: code sizes are over-subscribed.\n" },
		{ "single code is incomplete", { 1 }, 1, 1, "" },
		{ "all zero has no codes", { 0, 0, 0 }, 3, 0, "" },
		{ "no sizes at all", { 0 }, 0, 0, "" },
		{ "size equal to the maximum", { 8, 8, 1 }, 3, 1, "" },
		{ "size above the maximum", { 1, 9 }, 2, -1,
		  "basalt_huffman_tree_build: invalid symbol: 1 code size: 9 value out of bounds.\n" },
		{ "more sizes than symbols", { 1, 1, 1, 1, 1, 1, 1, 1, 1 }, 9, -1,
		  "basalt_huffman_tree_build: invalid number of code sizes value out of bounds.\n" },
		{ "negative number of sizes", { 1 }, -1, -1,
		  "basalt_huffman_tree_build: invalid number of code sizes value out of bounds.\n" },
	};
	for( const auto &test : cases )
	{
		// Names the case in any failure message from this iteration.
		SCOPED_TRACE( test.name );
		// A fresh tree and error holder per case, so no state from an earlier build is carried
		// into the next one.
		basalt_tree tree( 8, 8 );
		error_holder error;

		EXPECT_EQ( basalt_huffman_tree_build( tree.tree, test.sizes.data(), test.number_of_sizes, error.handle() ), test.expected );
		EXPECT_EQ( error.text(), test.message );
	}
}

TEST( HuffmanTree, InvalidCodes )
{
	/* One code of size 1: bit 0 is the symbol, bit 1 is no code. The basalt
	 * stream supplies zero bits, so its walk always takes the longest size. */
	basalt_tree tree( 2, 4 );
	// Symbol 0 has no code and symbol 1 gets the single 1-bit code 0.
	const auto sizes = bytes( { 0, 1 } );
	error_holder error;

	ASSERT_EQ( basalt_huffman_tree_build( tree.tree, sizes.data(), 2, nullptr ), 1 );
	// The first bit is 0, which is symbol 1's code, so the decode returns it without a message.
	EXPECT_EQ( decode_basalt( tree.tree, bytes( { 0x00, 0x00 } ), 1, error ), ( std::vector<uint32_t> { 1 } ) );
	// Word 0x8000 starts with bit 1. No code matches it, and the 4 bits walked, 1000, give the
	// code 0x8 in the message.
	EXPECT_EQ( decode_basalt( tree.tree, bytes( { 0x00, 0x80 } ), 1, error ), ( std::vector<uint32_t> {} ) );
	EXPECT_EQ( error.text(), "basalt_huffman_tree_get_symbol_from_bit_stream: invalid Huffman code: 0x00000008.\n" );

	/* A tree whose build found no codes fails every decode. */
	const auto zeros = bytes( { 0, 0 } );
	// The holder collects messages across calls, so it is emptied here to leave only the next
	// failure.
	error.clear();
	// Both sizes are zero, so the build returns 0 and the tree is left with no codes.
	ASSERT_EQ( basalt_huffman_tree_build( tree.tree, zeros.data(), 2, nullptr ), 0 );
	EXPECT_EQ( decode_basalt( tree.tree, bytes( { 0xff, 0xff } ), 1, error ), ( std::vector<uint32_t> {} ) );
	// Four 1 bits are walked up to the maximum size, giving code 0xf.
	EXPECT_EQ( error.text(), "basalt_huffman_tree_get_symbol_from_bit_stream: invalid Huffman code: 0x0000000f.\n" );
}

TEST( HuffmanTree, ThirtyTwoBitCodesWithoutAnyCode )
{
	/* Codes of up to 32 bits and a build that found none: the lookup table
	 * has no index bits, and the decode walks all 32 bits and fails. */
	basalt_tree tree( 2, 32 );
	const auto zeros = bytes( { 0, 0 } );
	error_holder error;

	ASSERT_EQ( basalt_huffman_tree_build( tree.tree, zeros.data(), 2, nullptr ), 0 );
	// The first two little-endian words, 0x1234 and 0x5678, are read most significant bit first.
	// They supply the 32 walked bits, which is why the message shows 0x12345678.
	EXPECT_EQ( decode_basalt( tree.tree, bytes( { 0x34, 0x12, 0x78, 0x56, 0xff, 0xff } ), 1, error ), ( std::vector<uint32_t> {} ) );
	EXPECT_EQ( error.text(), "basalt_huffman_tree_get_symbol_from_bit_stream: invalid Huffman code: 0x12345678.\n" );
}

TEST( HuffmanTree, ByteStreamEndingInsideACode )
{
	/* Sizes 1, 2, 3, 3 with maximum 15: a stream of one byte 0xff holds
	 * 111 111 11; the third code has only 2 bits left, so the walk's limit
	 * shrinks to them and the code value is 0b11. */
	deflate_tree tree( 4, 15 );
	// Canonical codes: symbol 0 is 0, symbol 1 is 10, symbol 2 is 110 and symbol 3 is 111.
	const auto sizes = bytes( { 1, 2, 3, 3 } );
	const auto data  = bytes( { 0xff } );
	bit_stream_t *stream = nullptr;
	error_holder error;
	uint32_t symbol = 0;

	ASSERT_EQ( huffman_tree_build( tree.tree, sizes.data(), 4, nullptr ), 1 );
	ASSERT_EQ( bit_stream_initialize( &stream, data.data(), data.size(), nullptr ), 1 );
	// The first three 1 bits match 111, so the result is symbol 3. The second call takes the next
	// three.
	ASSERT_EQ( huffman_tree_get_symbol_from_bit_stream( tree.tree, stream, &symbol, nullptr ), 1 );
	EXPECT_EQ( symbol, 3u );
	ASSERT_EQ( huffman_tree_get_symbol_from_bit_stream( tree.tree, stream, &symbol, nullptr ), 1 );
	EXPECT_EQ( symbol, 3u );
	// Only two bits remain, and neither 0 nor 10 matches 11. The call returns -1 and reports value
	// 3.
	EXPECT_EQ( huffman_tree_get_symbol_from_bit_stream( tree.tree, stream, &symbol, error.handle() ), -1 );
	EXPECT_EQ( error.text(), "huffman_tree_get_symbol_from_bit_stream: invalid Huffman code: 0x00000003.\n" );
	bit_stream_free( &stream, nullptr );
}

TEST( HuffmanTree, InitializeLimits )
{
	huffman_tree_t *tree = nullptr;
	error_holder error;

	// 1024 symbols and a maximum code size of 32 are the largest accepted.
	ASSERT_EQ( huffman_tree_initialize( &tree, 1024, 32, nullptr ), 1 );
	// Fails because tree is already set by the previous call; the tree is kept.
	EXPECT_EQ( huffman_tree_initialize( &tree, 10, 10, error.handle() ), -1 );
	EXPECT_EQ( huffman_tree_free( &tree, nullptr ), 1 );
	EXPECT_EQ( tree, nullptr );
	EXPECT_EQ( huffman_tree_free( &tree, nullptr ), 1 );
	EXPECT_EQ( huffman_tree_initialize( &tree, 1025, 15, error.handle() ), -1 );
	EXPECT_EQ( huffman_tree_initialize( &tree, -1, 15, error.handle() ), -1 );
	EXPECT_EQ( huffman_tree_initialize( &tree, 10, 33, error.handle() ), -1 );
	EXPECT_EQ( huffman_tree_initialize( nullptr, 10, 15, error.handle() ), -1 );
	EXPECT_EQ( huffman_tree_free( nullptr, error.handle() ), -1 );
	// The messages appear in call order, one per failing call, because a single holder collects
	// them all.
	EXPECT_EQ( error.text(),
	           "huffman_tree_initialize: invalid Huffman tree value already set.\n"
	           "huffman_tree_initialize: invalid number of symbols value out of bounds.\n"
	           "huffman_tree_initialize: invalid number of symbols value out of bounds.\n"
	           "huffman_tree_initialize: invalid maximum code size value out of bounds.\n"
	           "huffman_tree_initialize: invalid Huffman tree.\n"
	           "huffman_tree_free: invalid Huffman tree.\n" );
}

/* Random valid code-size lists: Kraft sums at most 1, complete or not. */
std::vector<uint8_t> random_code_sizes( std::mt19937 &random, int number_of_symbols, unsigned maximum )
{
	// Sizes start at 0, so any symbol whose draw is rejected keeps no code.
	std::vector<uint8_t> sizes( number_of_symbols, 0 );
	uint64_t used        = 0;
	// Code space measured in units of 2^-maximum: a code of size s takes total >> s of them. With
	// maximum 3, total is 8; size 1 takes 4, size 2 takes 2 and size 3 takes 1. Keeping used at or
	// below total keeps the Kraft sum at most 1.
	const uint64_t total = uint64_t { 1 } << maximum;
	std::uniform_int_distribution<unsigned> size_of( 0, maximum );

	for( auto &size : sizes )
	{
		const unsigned candidate = size_of( random );

		// A draw of 0, or one that would push the sum past total, leaves the symbol without a
		// code. The result may therefore be incomplete or even all zero.
		if( candidate != 0 && used + ( total >> candidate ) <= total )
		{
			size = static_cast<uint8_t>( candidate );
			used += total >> candidate;
		}
	}
	return sizes;
}

/* Every table entry must agree with the walk over the same bits. */
template <typename Tree>
void check_table_against_walk( const Tree *tree, bool reversed )
{
	// The table has 2^lookup_bits entries. Each entry packs the symbol in its low 16 bits and the
	// code size above them.
	const unsigned bits = tree->lookup_bits;

	for( uint32_t index = 0; index < ( uint32_t { 1 } << bits ); index++ )
	{
		// For the plain tree, a table index is the bit-reversed code over lookup_bits. For the
		// basalt tree, the index is the code itself.
		const uint32_t code_bits = reversed ? huffman_internal_reverse_bits( index, bits ) : index;
		uint32_t symbol          = 0;
		unsigned code_size       = 0;
		uint32_t code            = 0;
		const uint32_t entry     = tree->lookup_table[ index ];

		// When a code of at most lookup_bits bits matches, the entry must hold exactly that symbol
		// and size.
		if( huffman_internal_walk( tree, code_bits, bits, symbol, code_size, code ) )
		{
			ASSERT_EQ( entry, symbol | ( code_size << 16 ) ) << "index " << index;
		}
		else
		{
			// With no code that short, the size half must be zero; the low half is not checked.
			ASSERT_EQ( entry >> 16, 0u ) << "index " << index;
		}
	}
}

/* Where the table holds no code, a walk from past its sizes gives what the
 * walk from the first size gives: the symbol and size, or the invalid code. */
void check_started_walk( const basalt_huffman_tree_t *tree, unsigned maximum )
{
	const unsigned lookup_bits     = tree->lookup_bits;
	// Walk state positioned just past the sizes that the lookup table already covers.
	const huffman_walk_start start = huffman_internal_walk_start( tree, lookup_bits );

	// Tries every pattern of maximum bits, up to 65536 when maximum is 16.
	for( uint32_t code_bits = 0; code_bits < ( uint32_t { 1 } << maximum ); code_bits++ )
	{
		// The table is indexed by the top lookup_bits of the pattern. Patterns it resolves are
		// skipped, because only the rest reach the started walk.
		if( ( tree->lookup_table[ code_bits >> ( maximum - lookup_bits ) ] >> 16 ) != 0 )
		{
			continue;
		}
		uint32_t symbol[ 2 ]    = {};
		unsigned code_size[ 2 ] = {};
		uint32_t code[ 2 ]      = {};

		const bool whole = huffman_internal_walk( tree, code_bits, maximum, symbol[ 0 ], code_size[ 0 ], code[ 0 ] );
		// Must agree with the full walk in success, symbol, size and the reported invalid code
		// value.
		const bool later = huffman_internal_walk( tree, code_bits, maximum, symbol[ 1 ], code_size[ 1 ], code[ 1 ], start );

		ASSERT_EQ( whole, later ) << "bits " << code_bits;
		ASSERT_EQ( symbol[ 0 ], symbol[ 1 ] );
		ASSERT_EQ( code_size[ 0 ], code_size[ 1 ] );
		ASSERT_EQ( code[ 0 ], code[ 1 ] );
	}
}

TEST( HuffmanTree, LookupTableAgreesWithTheWalk )
{
	// A fixed seed makes every run draw the same code sizes.
	std::mt19937 random( 20210628 );

	for( int round = 0; round < 300; round++ )
	{
		// Cycles maximum through 1 to 16, so each size limit is tried about 19 times.
		const unsigned maximum = 1 + round % 16;
		const int symbols      = 2 + static_cast<int>( random() % 500 );
		const auto sizes       = random_code_sizes( random, symbols, maximum );
		deflate_tree plain( symbols, static_cast<uint8_t>( maximum ) );
		basalt_tree basalt( symbols, static_cast<uint8_t>( maximum ) );

		const int result = huffman_tree_build( plain.tree, sizes.data(), symbols, nullptr );
		// Both builds must accept or reject the same sizes alike. Valid random sizes never give
		// -1, but all-zero draws may give 0.
		ASSERT_EQ( basalt_huffman_tree_build( basalt.tree, sizes.data(), symbols, nullptr ), result );
		ASSERT_NE( result, -1 );
		check_table_against_walk( plain.tree, true );
		check_table_against_walk( basalt.tree, false );
		check_started_walk( basalt.tree, maximum );
	}
}

/* A build without the lookup table gives the same result, messages and
 * counts, and every decode through it the same symbol, bits and messages as
 * through a tree with the table. */
TEST( HuffmanTree, BuildWithoutLookupDecodesAlike )
{
	std::mt19937 random( 4116 );

	for( int round = 0; round < 200; round++ )
	{
		const int symbols = 2 + static_cast<int>( random() % 300 );
		auto sizes        = random_code_sizes( random, symbols, 15 );
		// Every tenth round forces three 1-bit codes, a Kraft sum of at least 3/2, so both builds
		// must fail with the same message.
		if( round % 10 == 0 && symbols >= 3 )
		{
			/* Over-subscribed: both builds fail alike. */
			sizes[ 0 ] = sizes[ 1 ] = 1;
			sizes[ 2 ]              = 1;
		}
		std::vector<uint8_t> data( 1 + random() % 40 );
		for( auto &byte : data )
		{
			byte = static_cast<uint8_t>( random() );
		}
		deflate_tree with( symbols, 15 );
		deflate_tree without( symbols, 15 );
		error_holder with_error, without_error;

		const int built = huffman_tree_build( with.tree, sizes.data(), symbols, with_error.handle() );
		ASSERT_EQ( huffman_internal_tree_build_without_lookup( without.tree, sizes.data(), symbols, without_error.handle() ), built );
		ASSERT_EQ( with_error.text(), without_error.text() );
		// Entries 0 through 15 are compared, matching the maximum size of 15 used here.
		ASSERT_TRUE( std::equal( with.tree->code_size_counts, with.tree->code_size_counts + 16, without.tree->code_size_counts ) );
		// A build without the table must leave no index bits, so every decode through it takes the
		// walk.
		EXPECT_EQ( without.tree->lookup_bits, 0 );

		bit_stream_t *streams[ 2 ] = {};
		ASSERT_EQ( bit_stream_initialize( &( streams[ 0 ] ), data.data(), data.size(), nullptr ), 1 );
		ASSERT_EQ( bit_stream_initialize( &( streams[ 1 ] ), data.data(), data.size(), nullptr ), 1 );

		for( int step = 0; step < 64; step++ )
		{
			uint32_t symbols_read[ 2 ] = {};
			error_holder errors[ 2 ];
			const int results[ 2 ] = {
				huffman_tree_get_symbol_from_bit_stream( with.tree, streams[ 0 ], &( symbols_read[ 0 ] ), errors[ 0 ].handle() ),
				huffman_tree_get_symbol_from_bit_stream( without.tree, streams[ 1 ], &( symbols_read[ 1 ] ), errors[ 1 ].handle() ) };

			// Both trees read the same bytes, so results, messages, symbols and stream positions
			// must match after each step.
			ASSERT_EQ( results[ 0 ], results[ 1 ] ) << "round " << round << " step " << step;
			ASSERT_EQ( errors[ 0 ].text(), errors[ 1 ].text() );
			ASSERT_EQ( symbols_read[ 0 ], symbols_read[ 1 ] );
			ASSERT_EQ( streams[ 0 ]->bit_buffer_size, streams[ 1 ]->bit_buffer_size );
			ASSERT_EQ( streams[ 0 ]->byte_stream_offset, streams[ 1 ]->byte_stream_offset );
			// The first failure ends the comparison, because both streams have then stopped at the
			// same point.
			if( results[ 0 ] != 1 )
			{
				break;
			}
		}
		bit_stream_free( &( streams[ 0 ] ), nullptr );
		bit_stream_free( &( streams[ 1 ] ), nullptr );
	}
}

} // namespace

namespace {

/* The walk of the format, one bit at a time through get_value. */
template <typename Tree, typename Stream, typename GetValue>
int reference_symbol( const Tree *tree, Stream *stream, unsigned limit, GetValue get_value, uint32_t &symbol, uint32_t &code )
{
	// Signed 64-bit values keep value - count from wrapping when count exceeds value.
	int64_t value = 0, first = 0, index = 0;

	for( unsigned size = 1; size <= limit; size++ )
	{
		uint32_t bit = 0;
		if( get_value( stream, 1, &bit, nullptr ) != 1 )
		{
			return -1;
		}
		// Bits are taken most significant first into the candidate code. Codes of this size run
		// from first to first + count - 1. For sizes 1, 2, 3, 3 and bits 111, value and first go 1
		// and 0, then 3 and 2, then 7 and 6. The last step matches and picks symbols[2 + 7 - 6].
		value = value * 2 + bit;
		const int64_t count = tree->code_size_counts[ size ];
		if( value - count < first )
		{
			symbol = static_cast<uint32_t>( tree->symbols[ index + value - first ] );
			return 1;
		}
		// index skips the symbols of this size, and first becomes the lowest code of the next
		// size.
		index += count;
		first  = ( first + count ) * 2;
	}
	// Reached only after limit bits with no match; code holds the bits the failure message
	// reports.
	code = static_cast<uint32_t>( value );
	return 0;
}

/* The public decode (table first) against the bit-by-bit walk on random
 * codes and random data, to the end of the data and past it. */
TEST( HuffmanTree, PublicDecodeMatchesTheBitWalk )
{
	std::mt19937 random( 4106 );

	for( int round = 0; round < 200; round++ )
	{
		// Alternates maximum between 15 and 16.
		const unsigned maximum = 15 + round % 2;
		const int symbols      = 2 + static_cast<int>( random() % 300 );
		const auto sizes       = random_code_sizes( random, symbols, maximum );
		std::vector<uint8_t> data( 1 + random() % 40 );
		for( auto &byte : data )
		{
			byte = static_cast<uint8_t>( random() );
		}
		deflate_tree plain( symbols, static_cast<uint8_t>( maximum ) );
		basalt_tree basalt( symbols, static_cast<uint8_t>( maximum ) );
		ASSERT_NE( huffman_tree_build( plain.tree, sizes.data(), symbols, nullptr ), -1 );
		ASSERT_NE( basalt_huffman_tree_build( basalt.tree, sizes.data(), symbols, nullptr ), -1 );

		bit_stream_t *fast = nullptr, *slow = nullptr;
		ASSERT_EQ( bit_stream_initialize( &fast, data.data(), data.size(), nullptr ), 1 );
		ASSERT_EQ( bit_stream_initialize( &slow, data.data(), data.size(), nullptr ), 1 );

		for( int step = 0; step < 64; step++ )
		{
			uint32_t expected = 0, code = 0, actual = 0;
			// Fills the slow stream's buffer to maximum bits, or until a read fails at the end of
			// data. The loop needs no body.
			while( slow->bit_buffer_size < maximum && bit_stream_read( slow, static_cast<uint8_t>( maximum ), nullptr ) == 1 )
			{
			}
			// Near the end of data the walk may use only the buffered bits, as in
			// ByteStreamEndingInsideACode.
			const unsigned limit = std::min<unsigned>( maximum, slow->bit_buffer_size );
			const int walked     = reference_symbol( plain.tree, slow, limit, bit_stream_get_value, expected, code );
			error_holder error;
			const int result = huffman_tree_get_symbol_from_bit_stream( plain.tree, fast, &actual, error.handle() );

			// The public call returns -1 both when no code matches and when the bits run out.
			ASSERT_EQ( result, walked == 1 ? 1 : -1 ) << "round " << round << " step " << step;
			// Both streams must have consumed the same bits, whether the decode found a symbol or
			// failed.
			ASSERT_EQ( fast->bit_buffer_size, slow->bit_buffer_size );
			ASSERT_EQ( fast->byte_stream_offset, slow->byte_stream_offset );
			if( walked != 1 )
			{
				char text[ 100 ];
				std::snprintf( text, sizeof( text ), "huffman_tree_get_symbol_from_bit_stream: invalid Huffman code: 0x%08x.\n", code );
				ASSERT_EQ( error.text(), text );
				break;
			}
			ASSERT_EQ( actual, expected );
		}
		bit_stream_free( &fast, nullptr );
		bit_stream_free( &slow, nullptr );

		basalt_bit_stream_t *basalt_fast = nullptr, *basalt_slow = nullptr;
		ASSERT_EQ( basalt_bit_stream_initialize( &basalt_fast, data.data(), data.size(), nullptr ), 1 );
		ASSERT_EQ( basalt_bit_stream_initialize( &basalt_slow, data.data(), data.size(), nullptr ), 1 );

		for( int step = 0; step < 64; step++ )
		{
			uint32_t expected = 0, code = 0, actual = 0;
			while( basalt_slow->bit_buffer_size < maximum )
			{
				// Reads here must always succeed, because the basalt stream keeps supplying bits
				// past the end of data, so the walk limit stays at maximum.
				ASSERT_EQ( basalt_bit_stream_read( basalt_slow, static_cast<uint8_t>( maximum ), nullptr ), 1 );
			}
			const int walked = reference_symbol( basalt.tree, basalt_slow, maximum, basalt_bit_stream_get_value, expected, code );
			error_holder error;
			const int result = basalt_huffman_tree_get_symbol_from_bit_stream( basalt.tree, basalt_fast, &actual, error.handle() );

			ASSERT_EQ( result, walked == 1 ? 1 : -1 ) << "round " << round << " step " << step;
			ASSERT_EQ( basalt_fast->bit_buffer_size, basalt_slow->bit_buffer_size );
			// The buffered bits are compared too, not only their count.
			ASSERT_EQ( basalt_fast->bit_buffer, basalt_slow->bit_buffer );
			if( walked != 1 )
			{
				char text[ 100 ];
				std::snprintf( text, sizeof( text ), "basalt_huffman_tree_get_symbol_from_bit_stream: invalid Huffman code: 0x%08x.\n", code );
				ASSERT_EQ( error.text(), text );
				break;
			}
			ASSERT_EQ( actual, expected );
		}
		basalt_bit_stream_free( &basalt_fast, nullptr );
		basalt_bit_stream_free( &basalt_slow, nullptr );
	}
}

} // namespace
