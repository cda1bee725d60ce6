// A range calculated block by block, as the checksum programs read it, gives
// exactly the checksum of one call over the whole range: every method, sizes
// just around the block edges, initial values with halves at or above the
// Adler-32 modulus, data of 0xFF runs that push every sum to its limit.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "checksums/adler32.h"
#include "checksums/checksum_program.h"
#include "checksums/crc64.h"
#include "checksums/fletcher.h"
#include "checksums/xor_checksum.h"

namespace {

using checksums::program_method;

constexpr size_t block = checksums::range_block_size;

// Random bytes with long runs of 0xFF and of 0x00.
std::vector<uint8_t> test_data( size_t size )
{
	// The fixed seed gives the same data on every call. Each run is 1 to 20000 bytes of 0xFF, of
	// 0x00 or of random bytes, and the last run is clipped at size.
	std::mt19937_64 random( 5552 );
	std::vector<uint8_t> data( size );

	for( size_t offset = 0; offset < size; )
	{
		const size_t run  = 1 + random() % 20000;
		const int kind    = static_cast<int>( random() % 3 );
		const size_t end  = std::min( size, offset + run );

		for( ; offset < end; offset++ )
		{
			data[ offset ] = kind == 0 ? 0xff : kind == 1 ? 0x00 : static_cast<uint8_t>( random() );
		}
	}
	return data;
}

// The block loop over data[offset, offset + size), each block copied into one
// block buffer as the programs read it; the dump hook sees every byte once.
template <typename Checksum>
Checksum in_blocks( const program_method<Checksum> &method, std::span<const uint8_t> range, Checksum initial )
{
	// The buffer is the smaller of one block and the range, the least calculate_in_blocks is given
	// here; an empty range gets an empty buffer.
	std::vector<uint8_t> buffer( std::min( range.size(), block ) );
	size_t read = 0;
	size_t seen = 0;
	Checksum checksum = 0;

	const checksums::block_run done = checksums::calculate_in_blocks(
	 method, initial, range.size(), buffer.data(), buffer.size(),
	 [ & ]( uint8_t *data, size_t count ) {
		 std::memcpy( data, &( range[ read ] ), count );
		 read += count;
		 return true;
	 },
	 [ & ]( const uint8_t *, size_t count ) { seen += count; }, checksum, nullptr );

	EXPECT_EQ( done, checksums::block_run::done );
	EXPECT_EQ( seen, range.size() );

	return checksum;
}

template <typename Checksum>
void check_method( const char *name, const program_method<Checksum> &method, std::span<const Checksum> initial_values,
                   size_t word )
{
	// The data is built once, because it is static. 3 * block + 4096 bytes hold the largest range,
	// up to 3 * block + 40 bytes, even at offset 63.
	static const std::vector<uint8_t> data = test_data( 3 * block + 4096 );
	std::mt19937_64 random( 1024 );

	for( size_t blocks = 1; blocks <= 3; blocks++ )
	{
		for( int round = 0; round < 3; round++ )
		{
			const size_t offset = random() % 64;
			const auto shift    = static_cast<int64_t>( random() % 81 ) - 40;
			// For n blocks the size runs from n * block - 40 to n * block + 40, so blocks end just
			// before, at and just after each edge.
			size_t size         = static_cast<size_t>( static_cast<int64_t>( blocks * block ) + shift );

			// The size is rounded down to a whole number of words, 4 for fletcher64, whose
			// whole-buffer call refuses a partial word.
			size -= size % word;

			const std::span<const uint8_t> range( &( data[ offset ] ), size );

			for( const Checksum initial : initial_values )
			{
				Checksum whole = 0;

				ASSERT_EQ( method.calculate( &whole, range.data(), range.size(), initial, nullptr ), 1 );
				EXPECT_EQ( in_blocks( method, range, initial ), whole )
				 << name << ": " << size << " bytes at offset " << offset << " from " << initial;
			}
		}
	}
}

// The lower half 0xfff0 is the largest reduced value, 0xfff1 is the modulus itself and 0xfff2 lies
// above it; 0xffff is the largest 16-bit half.
constexpr uint32_t adler_initial_values[] = { 0, 1, 0xfff0fff0, 0xfff1fff1, 0xffffffff, 0x0001fff2 };

TEST( blocks, adler32_methods_equal_one_pass )
{
	const std::pair<const char *, checksums::calculate_function<uint32_t>> methods[] = {
		{ "basic1", adler32_calculate_checksum_basic1 },
		{ "basic2", adler32_calculate_checksum_basic2 },
		{ "unfolded4_1", adler32_calculate_checksum_unfolded4_1 },
		{ "unfolded4_2", adler32_calculate_checksum_unfolded4_2 },
		{ "unfolded16_1", adler32_calculate_checksum_unfolded16_1 },
		{ "unfolded16_2", adler32_calculate_checksum_unfolded16_2 },
		{ "unfolded16_3", adler32_calculate_checksum_unfolded16_3 },
		{ "unfolded16_4", adler32_calculate_checksum_unfolded16_4 },
		{ "cpu_aligned", adler32_calculate_checksum_cpu_aligned },
		{ "simd", adler32_calculate_checksum_simd },
		{ "zlib", adler32_calculate_checksum_zlib },
	};
	for( const auto &[ name, calculate ] : methods )
	{
		check_method<uint32_t>( name, { calculate, true }, adler_initial_values, 1 );
	}
}

TEST( blocks, xor_and_crc64_methods_equal_one_pass )
{
	constexpr uint32_t initial32[] = { 0, 0x89abcdef };
	constexpr uint64_t initial64[] = { 0, 0xffffffffffffffff, 0x0123456789abcdef };

	check_method<uint32_t>( "xor32 basic", { xor32_calculate_checksum_little_endian_basic, true }, initial32, 1 );
	check_method<uint32_t>( "xor32 cpu-aligned", { xor32_calculate_checksum_little_endian_cpu_aligned, true }, initial32, 1 );
	check_method<uint64_t>( "xor64 basic", { xor64_calculate_checksum_little_endian_basic, true }, initial64, 1 );
	check_method<uint64_t>( "xor64 cpu-aligned", { xor64_calculate_checksum_little_endian_cpu_aligned, true }, initial64, 1 );
	check_method<uint64_t>( "crc64 method 1", { crc64_calculate, true }, initial64, 1 );
	check_method<uint64_t>( "crc64 method 2", { crc64_calculate_method2, true }, initial64, 1 );
}

TEST( blocks, fletcher_sums_carry_over_blocks )
{
	constexpr checksums::block_functions<uint32_t> fletcher32_blocks = {
		checksums::fletcher32_begin, checksums::fletcher32_update, checksums::fletcher32_finish };
	constexpr checksums::block_functions<uint64_t> fletcher64_blocks = {
		checksums::fletcher64_begin, checksums::fletcher64_update, checksums::fletcher64_finish };
	constexpr uint32_t initial32[] = { 0 };
	constexpr uint64_t initial64[] = { 0, 0xffffffffffffffff, 0x00000001fffffffe };

	check_method<uint32_t>( "fletcher32", { fletcher32_calculate, false, &fletcher32_blocks }, initial32, 1 );
	check_method<uint64_t>( "fletcher64", { fletcher64_calculate, true, &fletcher64_blocks }, initial64, 4 );

	// Chaining the whole-buffer function through its initial value would
	// reduce the sums between blocks and lose the wraps of one pass.
	const std::vector<uint8_t> ones( 2 * block, 0xff );
	// Two full blocks of 0xFF push the sums to where a reduction between blocks changes the
	// result.
	uint64_t first = 0;
	uint64_t chained = 0;
	uint64_t whole = 0;

	ASSERT_EQ( fletcher64_calculate( &first, ones.data(), block, 0, nullptr ), 1 );
	ASSERT_EQ( fletcher64_calculate( &chained, &( ones[ block ] ), block, first, nullptr ), 1 );
	ASSERT_EQ( fletcher64_calculate( &whole, ones.data(), ones.size(), 0, nullptr ), 1 );
	EXPECT_NE( chained, whole );
	// With its block functions the sums carry across the two blocks and match the single pass.
	EXPECT_EQ( in_blocks<uint64_t>( { fletcher64_calculate, true, &fletcher64_blocks }, ones, 0 ), whole );
}

TEST( blocks, fletcher64_refuses_a_range_of_partial_words_before_any_block )
{
	constexpr checksums::block_functions<uint64_t> fletcher64_blocks = {
		checksums::fletcher64_begin, checksums::fletcher64_update, checksums::fletcher64_finish };
	uint8_t buffer[ 8 ] = {};
	int reads = 0;
	uint64_t checksum = 7;
	mishap_error_t *error = nullptr;

	// The range is 6 bytes, not a whole number of 4-byte words. The read callback counts its calls
	// so the test can show that the refusal comes before any read.
	const checksums::block_run done = checksums::calculate_in_blocks<uint64_t>(
	 { fletcher64_calculate, true, &fletcher64_blocks }, 0, 6, buffer, sizeof( buffer ),
	 [ & ]( uint8_t *, size_t ) { return ++reads > 0; }, []( const uint8_t *, size_t ) {}, checksum, &error );

	EXPECT_EQ( done, checksums::block_run::calculation_failed );
	EXPECT_EQ( reads, 0 );
	EXPECT_EQ( checksum, 7u );
	ASSERT_NE( error, nullptr );
	EXPECT_STREQ( error->messages[ 0 ], "fletcher64_calculate: invalid data size value out of bounds." );
	mishap_error_free( &error );
}

} // namespace
