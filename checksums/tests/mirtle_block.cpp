/*
 * The block analyser's per-block work: distribution, entropy, result lines,
 * and the walk over a range in blocks with short reads and failures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "checksums/mirtle_block.h"
#include "core/mishap_error.h"

namespace {

std::string result_line( int32_t method, const std::vector<uint8_t> &block, uint64_t offset )
{
	char line[ MIRTLE_RESULT_LINE_SIZE ];
	const int length = mirtle_internal_block_format_result( method, block.data(), block.size(), offset, line, nullptr );

	EXPECT_GE( length, 0 );
	return std::string( line, length < 0 ? 0 : static_cast<size_t>( length ) );
}

TEST( MirtleBlock, ResultLines )
{
	std::vector<uint8_t> every_value( 256 );
	for( size_t index = 0; index < 256; index++ )
	{
		every_value[ index ] = static_cast<uint8_t>( index );
	}
	std::vector<uint8_t> every_value_twice( every_value );
	every_value_twice.insert( every_value_twice.end(), every_value.begin(), every_value.end() );

	struct line_case
	{
		int32_t method;
		std::vector<uint8_t> block;
		uint64_t offset;
		const char *expected;
	};
	const line_case cases[] = {
		{ 1, std::vector<uint8_t>( 512, 0 ), 0, "block 0x00000000 - 0x00000200: byte entropy: 0.000000\n" },
		{ 1, every_value, 0x1000, "block 0x00001000 - 0x00001100: byte entropy: 8.000000\n" },
		{ 1, every_value_twice, 0x200, "block 0x00000200 - 0x00000400: byte entropy: 8.000000\n" },
		{ 1, { 'a', 'b' }, 0, "block 0x00000000 - 0x00000002: byte entropy: 1.000000\n" },
		{ 2, std::vector<uint8_t>( 512, 0 ), 0, "block 0x00000000 - 0x00000200: MD5: bf619eac0cdf3f68d496ea9344137e8b\n" },
		{ 2, { 'a', 'b', 'c' }, 0x123456789a, "block 0x123456789a - 0x123456789d: MD5: 900150983cd24fb0d6963f7d28e17f72\n" },
		{ 3, { 1 }, 0, "" },
		{ 0, { 1 }, 0, "" },
	};
	for( const auto &test : cases )
	{
		EXPECT_EQ( result_line( test.method, test.block, test.offset ), test.expected );
	}
	/* An empty block has entropy 0. */
	char line[ MIRTLE_RESULT_LINE_SIZE ];
	const uint8_t byte = 0;
	EXPECT_EQ( mirtle_internal_block_format_result( 1, &byte, 0, 5, line, nullptr ), 54 );
	EXPECT_STREQ( line, "block 0x00000005 - 0x00000005: byte entropy: 0.000000\n" );
}

TEST( MirtleBlock, EntropyIsTheDefinition )
{
	/* 3 a, 1 b: -(3/4 log2 3/4 + 1/4 log2 1/4). */
	uint64_t distribution[ 256 ] = {};
	const uint8_t block[]        = { 'a', 'a', 'b', 'a' };
	double entropy               = -1.0;

	ASSERT_EQ( mirtle_determine_byte_distribution( block, sizeof( block ), distribution, nullptr ), 1 );
	EXPECT_EQ( distribution[ 'a' ], 3u );
	EXPECT_EQ( distribution[ 'b' ], 1u );
	ASSERT_EQ( mirtle_calculate_byte_entropy( sizeof( block ), distribution, &entropy, nullptr ), 1 );
	EXPECT_DOUBLE_EQ( entropy, -( 0.75 * std::log2( 0.75 ) + 0.25 * std::log2( 0.25 ) ) );

	/* The table is cleared first. */
	ASSERT_EQ( mirtle_determine_byte_distribution( block, 1, distribution, nullptr ), 1 );
	EXPECT_EQ( distribution[ 'a' ], 1u );
	EXPECT_EQ( distribution[ 'b' ], 0u );
}

TEST( MirtleBlock, ArgumentTestsAndMessagesOfTheAnalysis )
{
	uint64_t distribution[ 256 ];
	double entropy        = 0;
	const uint8_t byte    = 0;
	mishap_error_t *error = nullptr;

	EXPECT_EQ( mirtle_determine_byte_distribution( nullptr, 1, nullptr, &error ), -1 );
	EXPECT_STREQ( error->messages[ 0 ], "mirtle_determine_byte_distribution: invalid block buffer." );
	mishap_error_free( &error );
	EXPECT_EQ( mirtle_determine_byte_distribution( &byte, 1, nullptr, &error ), -1 );
	EXPECT_STREQ( error->messages[ 0 ], "mirtle_determine_byte_distribution: invalid distribution table." );
	mishap_error_free( &error );
	EXPECT_EQ( mirtle_calculate_byte_entropy( 1, nullptr, nullptr, &error ), -1 );
	EXPECT_STREQ( error->messages[ 0 ], "mirtle_calculate_byte_entropy: invalid distribution table." );
	mishap_error_free( &error );
	EXPECT_EQ( mirtle_calculate_byte_entropy( 1, distribution, nullptr, &error ), -1 );
	EXPECT_STREQ( error->messages[ 0 ], "mirtle_calculate_byte_entropy: invalid byte entropy." );
	mishap_error_free( &error );
	( void ) entropy;

	EXPECT_EQ( mirtle_analyze_block( 1, nullptr, 1, 0, &error ), -1 );
	ASSERT_EQ( error->number_of_messages, 2 );
	EXPECT_STREQ( error->messages[ 1 ], "mirtle_analyze_block: unable to determine byte distribution." );
	EXPECT_EQ( error->domain, MISHAP_ERROR_DOMAIN_ARGUMENTS );
	mishap_error_free( &error );

	EXPECT_EQ( mirtle_analyze_block( 2, nullptr, 1, 0, &error ), -1 );
	ASSERT_EQ( error->number_of_messages, 3 );
	EXPECT_STREQ( error->messages[ 0 ], "mincer_md5_update: invalid buffer." );
	EXPECT_STREQ( error->messages[ 1 ], "mincer_md5_calculate: unable to update context." );
	EXPECT_STREQ( error->messages[ 2 ], "mirtle_analyze_block: unable to calculate MD5." );
	mishap_error_free( &error );
}

/* A source of size bytes that yields at most limit of them. */
struct memory_source
{
	std::vector<uint8_t> data;
	size_t position = 0;

	ssize_t read( uint8_t *buffer, size_t count )
	{
		const size_t available = data.size() - position;
		const size_t taken     = count < available ? count : available;

		if( taken > 0 )
		{
			std::memcpy( buffer, data.data() + position, taken );
		}
		position += taken;
		return static_cast<ssize_t>( taken );
	}
};

TEST( MirtleBlock, WalkOverBlocks )
{
	struct walk_case
	{
		size_t data_size;
		uint64_t size;
		size_t block_size;
		mirtle_walk_end end;
		std::vector<std::pair<uint64_t, size_t>> blocks; /* processed before, count */
		uint64_t processed;
	};
	const walk_case cases[] = {
		{ 1000, 1000, 512, mirtle_walk_end::completed, { { 0, 512 }, { 512, 488 } }, 1000 },
		{ 1024, 1024, 512, mirtle_walk_end::completed, { { 0, 512 }, { 512, 512 } }, 1024 },
		{ 3, 3, 1, mirtle_walk_end::completed, { { 0, 1 }, { 1, 1 }, { 2, 1 } }, 3 },
		{ 10, 10, 64, mirtle_walk_end::completed, { { 0, 10 } }, 10 },
		/* The block that crosses the end of the source comes up short. */
		{ 1000, 1100, 512, mirtle_walk_end::read_failed, { { 0, 512 } }, 512 },
		{ 0, 5, 512, mirtle_walk_end::read_failed, {}, 0 },
	};
	for( const auto &test : cases )
	{
		memory_source source { std::vector<uint8_t>( test.data_size, 7 ) };
		std::vector<uint8_t> block_buffer( test.block_size );
		std::vector<std::pair<uint64_t, size_t>> blocks;
		uint64_t processed = 99;

		const mirtle_walk_end end = mirtle_walk_blocks(
		 block_buffer, test.size, processed,
		 [ & ]( uint8_t *data, size_t count ) { return source.read( data, count ); },
		 [ & ]( const uint8_t *, size_t count, uint64_t before ) {
			 blocks.emplace_back( before, count );
			 return 1;
		 } );

		EXPECT_EQ( end, test.end ) << test.data_size << " " << test.size << " " << test.block_size;
		EXPECT_EQ( blocks, test.blocks ) << test.data_size << " " << test.size << " " << test.block_size;
		EXPECT_EQ( processed, test.processed );
	}
}

TEST( MirtleBlock, WalkStopsAtAFailedAnalysisAndClearsTheBuffer )
{
	memory_source source { std::vector<uint8_t>( 100, 0xee ) };
	std::vector<uint8_t> block_buffer( 64, 0x55 );
	uint64_t processed = 0;
	int calls          = 0;

	const mirtle_walk_end end = mirtle_walk_blocks(
	 block_buffer, 100, processed,
	 [ & ]( uint8_t *data, size_t count ) {
		 /* The whole buffer is cleared before each read. */
		 for( size_t index = 0; index < block_buffer.size(); index++ )
		 {
			 EXPECT_EQ( data[ index ], 0 );
		 }
		 return source.read( data, count );
	 },
	 [ & ]( const uint8_t *, size_t, uint64_t ) { return ++calls == 2 ? -1 : 1; } );

	EXPECT_EQ( end, mirtle_walk_end::analyze_failed );
	EXPECT_EQ( processed, 64u );
	EXPECT_EQ( calls, 2 );
}

} // namespace
