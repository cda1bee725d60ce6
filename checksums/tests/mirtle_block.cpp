/*
 * The block analyser's per-block work: distribution, entropy, result lines,
 * and the walk over a range in blocks with short reads and failures.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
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

/* The lines as the definition prints them: printf formats and the entropy
 * summed with a logarithm per byte value. */
double defined_entropy( const std::vector<uint8_t> &block )
{
	uint64_t distribution[ 256 ] = {};
	for( const uint8_t byte : block )
	{
		distribution[ byte ]++;
	}
	const double natural_log_of_2 = std::log( 2.0 );
	double sum                    = 0.0;

	for( const uint64_t count : distribution )
	{
		if( count != 0 )
		{
			const double probability = static_cast<double>( count ) / static_cast<double>( block.size() );

			sum += probability * ( std::log( probability ) / natural_log_of_2 );
		}
	}
	return sum < 0.0 ? -sum : sum;
}

std::string defined_entropy_line( const std::vector<uint8_t> &block, uint64_t offset )
{
	char line[ MIRTLE_RESULT_LINE_SIZE ];
	const int length = std::snprintf( line, sizeof( line ), "block 0x%08" PRIx64 " - 0x%08" PRIx64 ": byte entropy: %f\n",
	 offset, offset + block.size(), defined_entropy( block ) );

	return std::string( line, static_cast<size_t>( length ) );
}

/* Blocks of mixed sizes, one after another as a walk would give them, so that
 * the terms kept for one block size never leak into another; sizes past the
 * kept counts (a block of 70000 equal bytes) included. */
TEST( MirtleBlock, EntropyOfMixedBlockSizesIsTheDefinitionToTheLastBit )
{
	std::mt19937_64 random( 20210628 );
	const size_t sizes[] = { 512, 488, 512, 1, 2, 3, 700, 512, 65536, 65537, 70000, 512, 4096, 255, 256, 257 };

	for( int round = 0; round < 3; round++ )
	{
		for( const size_t size : sizes )
		{
			/* Narrow value ranges give the large counts, wide ones the small. */
			for( const unsigned spread : { 1u, 3u, 17u, 256u } )
			{
				std::vector<uint8_t> block( size );
				for( auto &byte : block )
				{
					byte = static_cast<uint8_t>( random() % spread );
				}
				uint64_t distribution[ 256 ];
				double entropy = -1.0;

				ASSERT_EQ( mirtle_determine_byte_distribution( block.data(), size, distribution, nullptr ), 1 );
				ASSERT_EQ( mirtle_calculate_byte_entropy( size, distribution, &entropy, nullptr ), 1 );

				const double expected = defined_entropy( block );
				EXPECT_EQ( std::memcmp( &entropy, &expected, sizeof( double ) ), 0 ) << size << " " << spread;
				EXPECT_EQ( result_line( 1, block, 0x1234 ), defined_entropy_line( block, 0x1234 ) ) << size;
			}
		}
	}
}

/* The offsets print as "%08" PRIx64 does: 8 digits at least, up to 16; the
 * end offset wraps as the unsigned sum does. */
TEST( MirtleBlock, OffsetsPrintAsPrintfPrintsThem )
{
	const std::vector<uint8_t> block = { 'a', 'b', 'c' };
	const uint64_t offsets[]         = { 0, 1, 0xfffffff, 0xfffffffc, 0xfffffffd, 0x100000000, 0x123456789abcdef,
		                                 0xfffffffffffffffc, 0xfffffffffffffffe, UINT64_MAX };

	for( const uint64_t offset : offsets )
	{
		char expected[ MIRTLE_RESULT_LINE_SIZE ];
		std::snprintf( expected, sizeof( expected ), "block 0x%08" PRIx64 " - 0x%08" PRIx64
		 ": MD5: 900150983cd24fb0d6963f7d28e17f72\n", offset, offset + 3 );

		EXPECT_EQ( result_line( 2, block, offset ), expected );
		EXPECT_EQ( result_line( 1, block, offset ), defined_entropy_line( block, offset ) );
	}
}

/* The entropy is written by to_chars with six decimals, which must give
 * printf's "%f" text: for values exactly halfway between two results (the
 * odd multiples of 2^-7, such as 0.0078125, which round to even), for those
 * just beside them (multiples of 2^-16) and for ordinary ones. */
TEST( MirtleBlock, SixDecimalsAsPrintfRoundsThem )
{
	auto check = []( double value ) {
		char expected[ 64 ];
		char text[ 64 ];
		std::snprintf( expected, sizeof( expected ), "%f", value );
		const auto result = std::to_chars( text, text + sizeof( text ) - 1, value, std::chars_format::fixed, 6 );
		*result.ptr       = 0;
		ASSERT_STREQ( text, expected ) << value;
	};
	for( int64_t numerator = 0; numerator <= ( int64_t { 8 } << 16 ); numerator += 1 )
	{
		check( std::ldexp( static_cast<double>( numerator ), -16 ) );
	}
	std::mt19937_64 random( 5 );
	std::uniform_real_distribution<double> entropies( 0.0, 8.0 );
	for( int index = 0; index < 200000; index++ )
	{
		check( entropies( random ) );
	}
}

/* Lines kept in the output come out whole and in order, whatever the
 * capacity; one too small for a line writes each line on its own. */
TEST( MirtleBlock, ResultOutputKeepsTheLinesInOrder )
{
	for( const size_t capacity : { size_t { 0 }, size_t { 127 }, size_t { 128 }, size_t { 200 }, size_t { 4096 } } )
	{
		FILE *stream = std::tmpfile();
		ASSERT_NE( stream, nullptr );
		std::string expected;
		{
			mirtle_result_output output( stream, capacity );

			for( uint64_t index = 0; index < 300; index++ )
			{
				const std::vector<uint8_t> block( 1 + index % 7, static_cast<uint8_t>( index ) );
				const int length = mirtle_internal_block_format_result( 1 + index % 2, block.data(), block.size(),
				 index * 7, output.line(), nullptr );
				ASSERT_GT( length, 0 );
				output.commit( static_cast<size_t>( length ) );
				expected += result_line( 1 + index % 2, block, index * 7 );

				if( index == 150 )
				{
					/* After a flush the stream holds every line so far. */
					output.flush();
					EXPECT_EQ( static_cast<size_t>( std::ftell( stream ) ), expected.size() );
				}
			}
		}
		std::string written( expected.size() + 1, '\0' );
		std::rewind( stream );
		written.resize( std::fread( written.data(), 1, written.size(), stream ) );
		std::fclose( stream );

		EXPECT_EQ( written, expected ) << capacity;
	}
}

/* A source that fails, as a disk with an unreadable sector does, every read
 * that covers the bad position. */
struct failing_source
{
	std::vector<uint8_t> data;
	size_t bad_position = SIZE_MAX;
	size_t position     = 0;
	int rewinds         = 0;

	ssize_t read( uint8_t *buffer, size_t count )
	{
		const size_t available = data.size() - position;
		const size_t taken     = count < available ? count : available;

		if( bad_position >= position && bad_position - position < taken )
		{
			position = SIZE_MAX / 2; /* somewhere: the walk must rewind */
			return -1;
		}
		if( taken > 0 )
		{
			std::memcpy( buffer, data.data() + position, taken );
		}
		position += taken;
		return static_cast<ssize_t>( taken );
	}
};

struct walk_result
{
	mirtle_walk_end end;
	uint64_t processed;
	std::vector<std::string> blocks; /* position in the range, count and the bytes */

	bool operator==( const walk_result & ) const = default;
};

/* The walk that reads one block at a time, as the definition reads. */
walk_result walk_one_block_at_a_time( failing_source source, uint64_t size, size_t block_size, size_t analyze_failure )
{
	walk_result result { mirtle_walk_end::completed, 0, {} };

	for( result.processed = 0; result.processed < size; )
	{
		const size_t count = static_cast<size_t>( std::min<uint64_t>( block_size, size - result.processed ) );
		std::vector<uint8_t> block( block_size, 0 );

		if( source.read( block.data(), count ) != static_cast<ssize_t>( count ) )
		{
			result.end = mirtle_walk_end::read_failed;
			return result;
		}
		if( result.blocks.size() == analyze_failure )
		{
			result.end = mirtle_walk_end::analyze_failed;
			return result;
		}
		result.blocks.push_back( std::to_string( result.processed ) + ":" + std::to_string( count ) + ":"
		 + std::string( block.begin(), block.begin() + static_cast<ptrdiff_t>( count ) ) );
		result.processed += count;
	}
	return result;
}

walk_result walk_read_ahead( failing_source &source, uint64_t size, size_t block_size, size_t buffer_size,
 size_t analyze_failure )
{
	walk_result result { mirtle_walk_end::completed, 0, {} };
	std::vector<uint8_t> buffer( buffer_size );

	result.end = mirtle_walk_blocks(
	 std::span( buffer ), block_size, size, result.processed,
	 [ & ]( uint8_t *data, size_t count ) { return source.read( data, count ); },
	 [ & ]( uint64_t position ) {
		 source.rewinds++;
		 source.position = static_cast<size_t>( position );
		 return true;
	 },
	 [ & ]( const uint8_t *data, size_t count, uint64_t before ) {
		 if( result.blocks.size() == analyze_failure )
		 {
			 return -1;
		 }
		 result.blocks.push_back( std::to_string( before ) + ":" + std::to_string( count ) + ":"
		  + std::string( data, data + count ) );
		 return 1;
	 } );
	return result;
}

/* Reading ahead changes nothing a walk does: the same blocks in the same
 * order, the same end and the same position of the failing block, for short
 * ranges, ranges that pass the end of the source, unreadable positions and
 * failed analyses, at any buffer of whole blocks. */
TEST( MirtleBlock, ReadingAheadWalksAsOneBlockAtATime )
{
	std::mt19937_64 random( 99 );
	int rewound_walks = 0;

	for( int round = 0; round < 3000; round++ )
	{
		failing_source source;
		source.data.resize( random() % 5000 );
		for( auto &byte : source.data )
		{
			byte = static_cast<uint8_t>( random() );
		}
		const size_t block_size = 1 + random() % ( round % 2 == 0 ? 700 : 40 );
		const size_t blocks     = 1 + random() % 9;
		const uint64_t size     = random() % 4 == 0 ? source.data.size() + random() % 1000
		                        : source.data.empty() ? 0 : random() % ( source.data.size() + 1 );

		if( size == 0 )
		{
			continue;
		}
		if( random() % 3 == 0 && !source.data.empty() )
		{
			source.bad_position = random() % source.data.size();
		}
		const size_t analyze_failure = random() % 4 == 0 ? random() % 20 : SIZE_MAX;

		/* As the program takes it: whole blocks, no more than the range. */
		const size_t buffer_size = static_cast<size_t>( std::min<uint64_t>( blocks * block_size, size ) );

		const walk_result expected = walk_one_block_at_a_time( source, size, block_size, analyze_failure );
		const walk_result actual   = walk_read_ahead( source, size, block_size, buffer_size, analyze_failure );

		ASSERT_EQ( actual, expected ) << "round " << round << ": source " << source.data.size() << ", size " << size
		                              << ", block " << block_size << ", buffer " << buffer_size << ", bad "
		                              << source.bad_position;
		rewound_walks += source.rewinds > 0 ? 1 : 0;
	}
	/* The unreadable positions did make reads of several blocks fail. */
	EXPECT_GT( rewound_walks, 100 );
}

/* When the source cannot be set back, the walk ends at the start of the read
 * that failed. */
TEST( MirtleBlock, WalkEndsWhenTheSourceCannotBeSetBack )
{
	failing_source source;
	source.data.assign( 4000, 1 );
	source.bad_position = 2100;
	std::vector<uint8_t> buffer( 1024 );
	uint64_t processed = 0;
	int blocks         = 0;

	const mirtle_walk_end end = mirtle_walk_blocks(
	 std::span( buffer ), 256, 4000, processed,
	 [ & ]( uint8_t *data, size_t count ) { return source.read( data, count ); },
	 []( uint64_t ) { return false; },
	 [ & ]( const uint8_t *, size_t, uint64_t ) {
		 blocks++;
		 return 1;
	 } );

	EXPECT_EQ( end, mirtle_walk_end::read_failed );
	EXPECT_EQ( processed, 2048u );
	EXPECT_EQ( blocks, 8 );
}

} // namespace
