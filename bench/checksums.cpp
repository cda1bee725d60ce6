/*
 * Every checksum method and the digest on 4 KiB and 16 MiB buffers, with
 * baselines in the same run: zlib's adler32, a plain one-byte table CRC-64
 * loop, and OpenSSL's MD5. Compare bytes per second:
 *
 *   build/bench/bench/bench_checksums --benchmark_filter='adler32|crc64'
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include <openssl/evp.h>
#include <zlib.h>

#include "checksums/adler32.h"
#include "checksums/crc64.h"
#include "checksums/fletcher.h"
#include "checksums/mincer_md5.h"
#include "checksums/mirtle_block.h"
#include "checksums/xor_checksum.h"

namespace {

// One shared buffer of pseudo-random bytes, grown on demand and returned whole, so callers pass
// their own size. When a larger size is asked for, the whole buffer is regenerated from the same
// seed, so the first 4 KiB are the same bytes in every benchmark and at both sizes.
const std::vector<uint8_t> &data_of( size_t size )
{
	static std::vector<uint8_t> data;

	if( data.size() < size )
	{
		data.resize( size );
		// A fixed seed makes the data identical on every run and for every method.
		uint64_t state = 0x9e3779b97f4a7c15ULL;
		for( auto &byte : data )
		{
			// A 64-bit linear congruential step. Only the top 8 bits become the byte, because the
			// low bits of a step with a power-of-two modulus repeat with short periods.
			state = state * 6364136223846793005ULL + 1442695040888963407ULL;
			byte  = static_cast<uint8_t>( state >> 56 );
		}
	}
	return data;
}

void sizes( benchmark::internal::Benchmark *benchmark )
{
	// Each benchmark that applies this runs on 4096 and on 16777216 bytes. Both sizes are
	// multiples of 512, which the 512-byte block loops below rely on.
	benchmark->Arg( 4 << 10 )->Arg( 16 << 20 );
}

// Runs any checksum whose signature is (result, data, size, initial value, error) for either word
// width. Both the return code and the result go through DoNotOptimize so that the call cannot be
// dropped.
template <typename Word, int ( *Function )( Word *, const uint8_t *, size_t, Word, mishap_error_t ** )>
void checksum_method( benchmark::State &state )
{
	const size_t size = static_cast<size_t>( state.range( 0 ) );
	const auto &data  = data_of( size );
	Word checksum     = 0;

	for( auto _ : state )
	{
		// The initial value 1 is passed afresh on every call and the result is never fed back, so
		// every iteration checksums the same bytes from the same start.
		benchmark::DoNotOptimize( Function( &checksum, data.data(), size, 1, nullptr ) );
		benchmark::DoNotOptimize( checksum );
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() ) * static_cast<int64_t>( size ) );
}

void zlib_adler32( benchmark::State &state )
{
	const size_t size = static_cast<size_t>( state.range( 0 ) );
	const auto &data  = data_of( size );

	for( auto _ : state )
	{
		// The zlib baseline starts at 1, the same initial value the suite's methods are given.
		benchmark::DoNotOptimize( adler32_z( 1, data.data(), size ) );
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() ) * static_cast<int64_t>( size ) );
}

/* The plain byte-at-a-time table loop that slicing by 8 is measured against. */
void crc64_one_byte_table_loop( benchmark::State &state )
{
	const size_t size = static_cast<size_t>( state.range( 0 ) );
	const auto &data  = data_of( size );

	std::array<uint64_t, 256> table {};
	// Builds the reflected one-byte table. Each index is shifted right eight times, and the
	// polynomial is XORed in whenever the bit shifted out is 1. It uses the same polynomial
	// constant as the suite's method 1.
	for( uint64_t index = 0; index < 256; index++ )
	{
		uint64_t value = index;
		for( int bit = 0; bit < 8; bit++ )
		{
			value = ( value & 1 ) != 0 ? ( value >> 1 ) ^ CRC64_METHOD1_POLYNOMIAL : value >> 1;
		}
		table[ index ] = value;
	}
	for( auto _ : state )
	{
		// Starts from 0 with no final inversion. Each byte costs one lookup, one XOR and one
		// shift.
		uint64_t crc = 0;
		for( size_t offset = 0; offset < size; offset++ )
		{
			// The table is indexed by the low byte of the running value XORed with the next data
			// byte, and the rest of the value moves down 8 bits.
			crc = table[ ( crc ^ data[ offset ] ) & 0xff ] ^ ( crc >> 8 );
		}
		benchmark::DoNotOptimize( crc );
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() ) * static_cast<int64_t>( size ) );
}

void openssl_md5( benchmark::State &state )
{
	const size_t size = static_cast<size_t>( state.range( 0 ) );
	const auto &data  = data_of( size );
	unsigned char digest[ 16 ];
	unsigned int digest_size = 0;

	for( auto _ : state )
	{
		// The one-shot EVP_Digest sets up and releases its digest context on every iteration, so
		// that cost is part of the baseline.
		EVP_Digest( data.data(), size, digest, &digest_size, EVP_md5(), nullptr );
		benchmark::DoNotOptimize( digest );
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() ) * static_cast<int64_t>( size ) );
}

void mincer_md5( benchmark::State &state )
{
	const size_t size = static_cast<size_t>( state.range( 0 ) );
	const auto &data  = data_of( size );
	uint8_t digest[ 16 ];

	for( auto _ : state )
	{
		benchmark::DoNotOptimize( mincer_md5_calculate( data.data(), size, digest, sizeof( digest ), nullptr ) );
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() ) * static_cast<int64_t>( size ) );
}

/* The block analyser's work on 512-byte blocks, without its output. */
template <int32_t Method>
void mirtle_blocks_of_512( benchmark::State &state )
{
	const size_t size = static_cast<size_t>( state.range( 0 ) );
	const auto &data  = data_of( size );
	// One result line buffer is reused for every block.
	char line[ MIRTLE_RESULT_LINE_SIZE ];

	for( auto _ : state )
	{
		// 4096 bytes gives 8 blocks and 16 MiB gives 32768 blocks. Since both sizes divide by 512,
		// no block runs past the end of the data.
		for( size_t offset = 0; offset < size; offset += 512 )
		{
			// Each block's byte offset in the data is passed as its position.
			benchmark::DoNotOptimize(
			 mirtle_internal_block_format_result( Method, &data[ offset ], 512, offset, line, nullptr ) );
		}
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() ) * static_cast<int64_t>( size ) );
}

/* The program's walk over a range held in memory: reads of whole blocks
 * ahead, each block's result line gathered in the output, written to
 * /dev/null. Against mirtle_blocks_of_512 this is the cost of the walk, the
 * copies and the output. */
template <int32_t Method, uint64_t BlockSize>
void mirtle_walk( benchmark::State &state )
{
	const size_t size = static_cast<size_t>( state.range( 0 ) );
	const auto &data  = data_of( size );
	// The read buffer is sized once from the block size and the total, then reused by every
	// iteration.
	std::vector<uint8_t> buffer( static_cast<size_t>( mirtle_read_buffer_size( BlockSize, size ) ) );
	FILE *null_stream = std::fopen( "/dev/null", "w" );

	for( auto _ : state )
	{
		// A fresh output and read cursor are created each iteration, so every walk starts at
		// offset 0 of the data.
		mirtle_result_output output( null_stream );
		size_t position    = 0;
		uint64_t processed = 0;

		// There are three callbacks. The first is the read: it copies the next count bytes of data
		// into the block and reports all of them read. The second returns false for every value it
		// is given. The third formats the block at its starting offset into the output's line,
		// commits that length, and returns -1 when formatting fails and 1 otherwise.
		benchmark::DoNotOptimize( mirtle_walk_blocks(
		 std::span( buffer ), BlockSize, size, processed,
		 [ & ]( uint8_t *block, size_t count ) {
			 // The cursor advances by each count, so the reads run through data in order. The walk
			 // is given size as the total to read.
			 std::memcpy( block, &data[ position ], count );
			 position += count;
			 return static_cast<ssize_t>( count );
		 },
		 []( uint64_t ) { return false; },
		 [ & ]( const uint8_t *block, size_t count, uint64_t before ) {
			 const int length = mirtle_internal_block_format_result( Method, block, count, before, output.line(), nullptr );

			 output.commit( static_cast<size_t>( length ) );
			 return length < 0 ? -1 : 1;
		 } ) );
	}
	std::fclose( null_stream );
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() ) * static_cast<int64_t>( size ) );
}

} // namespace

BENCHMARK( zlib_adler32 )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, adler32_calculate_checksum_basic1> )->Name( "adler32_basic1" )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, adler32_calculate_checksum_basic2> )->Name( "adler32_basic2 (sorvik -1)" )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, adler32_calculate_checksum_unfolded4_1> )->Name( "adler32_unfolded4_1" )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, adler32_calculate_checksum_unfolded4_2> )->Name( "adler32_unfolded4_2" )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, adler32_calculate_checksum_unfolded16_1> )->Name( "adler32_unfolded16_1" )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, adler32_calculate_checksum_unfolded16_2> )->Name( "adler32_unfolded16_2" )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, adler32_calculate_checksum_unfolded16_3> )->Name( "adler32_unfolded16_3" )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, adler32_calculate_checksum_unfolded16_4> )->Name( "adler32_unfolded16_4 (sorvik -2)" )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, adler32_calculate_checksum_cpu_aligned> )->Name( "adler32_cpu_aligned (sorvik -3)" )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, adler32_calculate_checksum_simd> )->Name( "adler32_simd (sorvik -4)" )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, adler32_calculate_checksum_zlib> )->Name( "adler32_zlib (sorvik -5)" )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, xor32_calculate_checksum_little_endian_basic> )->Name( "xor32_basic" )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, xor32_calculate_checksum_little_endian_cpu_aligned> )->Name( "xor32_cpu_aligned" )->Apply( sizes );
BENCHMARK( checksum_method<uint64_t, xor64_calculate_checksum_little_endian_basic> )->Name( "xor64_basic" )->Apply( sizes );
BENCHMARK( checksum_method<uint64_t, xor64_calculate_checksum_little_endian_cpu_aligned> )->Name( "xor64_cpu_aligned" )->Apply( sizes );
BENCHMARK( crc64_one_byte_table_loop )->Apply( sizes );
BENCHMARK( checksum_method<uint64_t, crc64_calculate> )->Name( "crc64_method1" )->Apply( sizes );
BENCHMARK( checksum_method<uint64_t, crc64_calculate_method2> )->Name( "crc64_method2" )->Apply( sizes );
BENCHMARK( checksum_method<uint32_t, fletcher32_calculate> )->Name( "fletcher32" )->Apply( sizes );
BENCHMARK( checksum_method<uint64_t, fletcher64_calculate> )->Name( "fletcher64" )->Apply( sizes );
BENCHMARK( openssl_md5 )->Apply( sizes );
BENCHMARK( mincer_md5 )->Apply( sizes );
BENCHMARK( mirtle_blocks_of_512<MIRTLE_METHOD_BYTE_ENTROPY> )->Name( "mirtle_entropy_blocks_of_512" )->Apply( sizes );
BENCHMARK( mirtle_blocks_of_512<MIRTLE_METHOD_MD5> )->Name( "mirtle_md5_blocks_of_512" )->Apply( sizes );
BENCHMARK( mirtle_walk<MIRTLE_METHOD_BYTE_ENTROPY, 512> )->Name( "mirtle_walk_entropy_blocks_of_512" )->Apply( sizes );
BENCHMARK( mirtle_walk<MIRTLE_METHOD_MD5, 512> )->Name( "mirtle_walk_md5_blocks_of_512" )->Apply( sizes );
// 64 KiB blocks run only on 16 MiB, which makes 256 blocks. The 4 KiB size would be smaller than a
// single block.
BENCHMARK( mirtle_walk<MIRTLE_METHOD_BYTE_ENTROPY, 65536> )->Name( "mirtle_walk_entropy_blocks_of_65536" )->Arg( 16 << 20 );
BENCHMARK( mirtle_walk<MIRTLE_METHOD_MD5, 65536> )->Name( "mirtle_walk_md5_blocks_of_65536" )->Arg( 16 << 20 );
