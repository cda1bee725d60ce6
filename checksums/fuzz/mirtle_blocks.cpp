/*
 * The block analyser's walk over a range: the method, the block size, the
 * size asked for and the source come from the input. Input layout:
 *   byte 0: method (1 entropy, 2 MD5, anything else prints nothing)
 *   bytes 1-2: block size, little-endian, 0 taken as 1 (the program rejects 0)
 *   bytes 3-4: size asked for, little-endian, 0 taken as the source size;
 *              a size past the source makes the last read come up short
 *   the rest: the source
 * The range is walked one block per read and again reading ahead 1 to 5
 * whole blocks at once (the count from the source size): both walks must
 * give the same lines, end and position. Every line must equal one written
 * here with snprintf from the block: its range, and its entropy (from a plain
 * count of the bytes) or its MD5 (OpenSSL's one-shot digest); every entropy lies
 * within 0 to 8.
 */
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <openssl/evp.h>
#include <cstring>
#include <string>
#include <vector>

#include "checksums/mirtle_block.h"
#include "core/byte_order.h"

namespace {

/* The result line of a block, from printf and OpenSSL alone. */
std::string reference_line( int32_t method, const uint8_t *block, size_t count, uint64_t offset )
{
	char line[ 256 ];
	int length = 0;

	if( method == MIRTLE_METHOD_BYTE_ENTROPY )
	{
		uint64_t distribution[ 256 ] = {};
		double sum                   = 0.0;

		for( size_t index = 0; index < count; index++ )
		{
			distribution[ block[ index ] ]++;
		}
		for( uint64_t occurrences : distribution )
		{
			if( occurrences != 0 )
			{
				const double probability = static_cast<double>( occurrences ) / static_cast<double>( count );

				sum += probability * ( std::log( probability ) / std::log( 2.0 ) );
			}
		}
		length = std::snprintf( line, sizeof( line ), "block 0x%08" PRIx64 " - 0x%08" PRIx64 ": byte entropy: %f\n",
		                        offset, offset + count, sum < 0.0 ? -sum : sum );
	}
	else if( method == MIRTLE_METHOD_MD5 )
	{
		uint8_t digest[ EVP_MAX_MD_SIZE ];
		unsigned int digest_size = 0;
		char hexadecimal[ 2 * EVP_MAX_MD_SIZE + 1 ] = {};

		/* Fetched once: a fetch for every block costs more than the digest. */
		static EVP_MD *const md5 = EVP_MD_fetch( nullptr, "MD5", nullptr );

		if( md5 == nullptr || EVP_Digest( block, count, digest, &digest_size, md5, nullptr ) != 1 )
		{
			std::abort();
		}
		for( size_t index = 0; index < digest_size; index++ )
		{
			std::snprintf( &hexadecimal[ 2 * index ], 3, "%02x", digest[ index ] );
		}
		length = std::snprintf( line, sizeof( line ), "block 0x%08" PRIx64 " - 0x%08" PRIx64 ": MD5: %s\n", offset,
		                        offset + count, hexadecimal );
	}
	return std::string( line, length > 0 ? static_cast<size_t>( length ) : 0 );
}

struct walk_outcome
{
	mirtle_walk_end end;
	uint64_t processed;
	std::string lines;
	std::string expected; /* the reference lines of the same blocks */
};

walk_outcome walk(
	bool with_reference,
	int32_t method,
	const uint8_t *source,
	size_t source_size,
	size_t block_size,
	uint64_t range_size,
	size_t buffer_size )
{
	std::vector<uint8_t> buffer( buffer_size );
	size_t position = 0;
	walk_outcome outcome { mirtle_walk_end::completed, 0, {}, {} };

	outcome.end = mirtle_walk_blocks(
	 buffer, block_size, range_size, outcome.processed,
	 [ & ]( uint8_t *data, size_t count ) -> ssize_t {
		 const size_t taken = count < source_size - position ? count : source_size - position;

		 if( taken > 0 )
		 {
			 std::memcpy( data, &source[ position ], taken );
		 }
		 position += taken;
		 return static_cast<ssize_t>( taken );
	 },
	 [ & ]( uint64_t start ) {
		 position = static_cast<size_t>( start );
		 return true;
	 },
	 [ & ]( const uint8_t *block, size_t count, uint64_t before ) {
		 char line[ MIRTLE_RESULT_LINE_SIZE ];
		 const int length = mirtle_internal_block_format_result( method, block, count, before, line, nullptr );

		 if( length < 0 )
		 {
			 return -1;
		 }
		 outcome.lines.append( line, static_cast<size_t>( length ) );
		 if( with_reference )
		 {
			 outcome.expected += reference_line( method, block, count, before );
		 }

		 if( method == MIRTLE_METHOD_BYTE_ENTROPY )
		 {
			 uint64_t distribution[ 256 ];
			 double entropy = -1.0;

			 if( mirtle_determine_byte_distribution( block, count, distribution, nullptr ) != 1
			  || mirtle_calculate_byte_entropy( count, distribution, &entropy, nullptr ) != 1 || !( entropy >= 0.0 )
			  || entropy > 8.0 + 1e-9 )
			 {
				 std::abort();
			 }
		 }
		 return 1;
	 } );

	return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	constexpr size_t header_size = 5;

	if( size < header_size )
	{
		return 0;
	}
	const int32_t method     = data[ 0 ];
	size_t block_size        = byte_order::load_little_endian<uint16_t>( &data[ 1 ] );
	uint64_t range_size      = byte_order::load_little_endian<uint16_t>( &data[ 3 ] );
	const uint8_t *source    = &data[ header_size ];
	const size_t source_size = size - header_size;

	if( block_size == 0 )
	{
		block_size = 1;
	}
	if( range_size == 0 )
	{
		range_size = source_size;
	}
	if( range_size == 0 )
	{
		return 0;
	}
	/* As the program does: the buffer holds no more than the range. */
	const size_t blocks_per_read = 1 + source_size % 5;
	const size_t one_block       = block_size < range_size ? block_size : static_cast<size_t>( range_size );
	const size_t read_ahead      = blocks_per_read * block_size < range_size ? blocks_per_read * block_size
	                             : static_cast<size_t>( range_size );

	const walk_outcome expected = walk( true, method, source, source_size, block_size, range_size, one_block );
	const walk_outcome actual   = walk( false, method, source, source_size, block_size, range_size, read_ahead );

	/* A walk fails only on a short read, exactly when the range passes the source. */
	if( ( expected.end == mirtle_walk_end::read_failed ) != ( range_size > source_size )
	 || expected.end == mirtle_walk_end::analyze_failed || actual.end != expected.end
	 || actual.processed != expected.processed || actual.lines != expected.lines || actual.lines != expected.expected )
	{
		std::abort();
	}
	volatile uint32_t folded = 0;

	for( const char character : actual.lines )
	{
		folded = folded * 31 + static_cast<uint8_t>( character );
	}
	return 0;
}
