/*
 * Checks the CRC-32 routines against known values, against each other, and on bad arguments. A
 * local calculate wrapper runs crc32_calculate or crc32_calculate_modulo2 and fails the test on
 * any result but 1. Over random sizes, start offsets and initial values, the two forms must give
 * equal results. The CRC of a first part, used as the initial value, must carry on over the rest.
 * crc32_validate and crc32_locate_error_offset are covered by bit-difference and argument tests.
 */
#include "compression/crc32.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compression/tests/decoder_test_support.h"

namespace {

using decoder_test::error_capture;

/* The pattern byte i = (7i + 3) mod 256. */
std::vector<uint8_t> pattern( size_t size )
{
	std::vector<uint8_t> data( size );
	for( size_t index = 0; index < size; index++ )
	{
		// The cast keeps the low 8 bits: index 37 gives 262, which is stored as 6.
		data[ index ] = static_cast<uint8_t>( index * 7 + 3 );
	}
	return data;
}

uint32_t calculate( const std::vector<uint8_t> &data, uint32_t initial_value, uint8_t weak, bool modulo2 = false )
{
	uint32_t crc = 0;
	error_capture error;
	static const uint8_t no_data = 0;
	// An empty vector's data() may be null, so a pointer to a real byte is passed instead,
	// together with size 0.
	const uint8_t *buffer        = data.empty() ? &no_data : data.data();

	const int result = modulo2 ? crc32_calculate_modulo2( &crc, buffer, data.size(), initial_value, weak, error.handle() )
	                           : crc32_calculate( &crc, buffer, data.size(), initial_value, weak, error.handle() );
	// On failure, the innermost error message is printed with the assertion.
	EXPECT_EQ( result, 1 ) << error.first();
	return crc;
}

TEST( crc32, values_of_python_zlib )
{
	/* Expected values from Python: zlib.crc32(data, initial) for the usual
	 * CRC and ~zlib.crc32(data, ~initial) & 0xFFFFFFFF for the weak one. */
	const std::vector<uint8_t> digits( { '1', '2', '3', '4', '5', '6', '7', '8', '9' } );
	const auto data = pattern( 1000 );

	// The struct holds references, which stay valid because digits and data outlive the array.
	const struct
	{
		const std::vector<uint8_t> &data;
		uint32_t initial_value;
		uint8_t weak;
		uint32_t expected;
	} cases[] = {
		{ digits, 0, 0, 0xcbf43926UL },
		{ digits, 0, 1, 0x2dfd2d88UL },
		{ digits, 0x12345678UL, 0, 0x01f4807bUL },
		{ digits, 0x12345678UL, 1, 0xe7fd94d5UL },
		{ data, 0, 0, 0x17bc2a46UL },
		{ data, 0, 1, 0x11b73dc6UL },
		{ data, 0xdeadbeefUL, 0, 0x6003a3dbUL },
	};
	for( const auto &test_case : cases )
	{
		EXPECT_EQ( calculate( test_case.data, test_case.initial_value, test_case.weak ), test_case.expected );
	}
	// After the calls, the shared table is marked computed and holds the standard reflected CRC-32
	// entries, such as 0x77073096 at index 1.
	EXPECT_EQ( crc32_table_computed, 1 );
	EXPECT_EQ( crc32_table[ 1 ], 0x77073096UL );
	EXPECT_EQ( crc32_table[ 255 ], 0x2d02ef8dUL );
}

TEST( crc32, table_and_bitwise_forms_agree_over_sizes_alignments_and_split_calls )
{
	// A fixed seed makes every run test the same sizes, offsets and splits.
	std::mt19937 random( 20210628 );
	// 64 spare bytes cover the largest offset (15) plus the largest size (4095).
	const auto data = pattern( 4096 + 64 );

	for( int round = 0; round < 300; round++ )
	{
		const size_t offset = random() % 16;
		const size_t size   = random() % 4096;
		// Offsets 0 to 15 start the piece at every alignment within 16 bytes.
		const std::vector<uint8_t> piece( data.begin() + offset, data.begin() + offset + size );

		for( const uint32_t initial_value : { 0x00000000UL, 0xffffffffUL } )
		{
			for( const uint8_t weak : { 0, 1 } )
			{
				EXPECT_EQ( calculate( piece, initial_value, weak ), calculate( piece, initial_value, weak, true ) )
				    << "size " << size << " offset " << offset;
			}
		}
		/* The result of a first part is the initial value of the rest. */
		const size_t split = size == 0 ? 0 : random() % size;
		// The split is drawn below size, or is 0 for an empty piece, where % size would divide by
		// zero. Head and tail together cover the piece exactly.
		const std::vector<uint8_t> head( piece.begin(), piece.begin() + split );
		const std::vector<uint8_t> tail( piece.begin() + split, piece.end() );

		// Chaining holds for both the plain and the weak form, each starting from initial value 0.
		EXPECT_EQ( calculate( tail, calculate( head, 0, 0 ), 0 ), calculate( piece, 0, 0 ) );
		EXPECT_EQ( calculate( tail, calculate( head, 0, 1 ), 1 ), calculate( piece, 0, 1 ) );
	}
}

TEST( crc32, validate_finds_a_single_bit_difference )
{
	uint8_t bit_index = 0xff;
	error_capture error;

	// 0x5678 and 0x5478 differ only in 0x0200, so the single differing bit is 9.
	EXPECT_EQ( crc32_validate( 0x12345678UL, 0x12345478UL, &bit_index, error.handle() ), 1 );
	EXPECT_EQ( bit_index, 9 );
	// Equal values return 0 and set the index to 32, one past the last bit.
	EXPECT_EQ( crc32_validate( 0x12345678UL, 0x12345678UL, &bit_index, error.handle() ), 0 );
	EXPECT_EQ( bit_index, 32 );
	EXPECT_EQ( crc32_validate( 0x00000000UL, 0x80000000UL, &bit_index, error.handle() ), 1 );
	EXPECT_EQ( bit_index, 31 );
	// Values that differ in two bits (0 and 1) return 0 and index 32, the same as equal values.
	EXPECT_EQ( crc32_validate( 0x00000000UL, 0x00000003UL, &bit_index, error.handle() ), 0 );
	EXPECT_EQ( bit_index, 32 );
}

TEST( crc32, argument_checks )
{
	uint32_t crc        = 0;
	uint8_t buffer[ 1 ] = { 0 };
	// A size just above INT64_MAX is refused as exceeding the maximum.
	const size_t too_large = static_cast<size_t>( INT64_MAX ) + 1;

	for( const bool modulo2 : { false, true } )
	{
		// The lambda runs the same checks against either function, with initial value 0 and weak
		// 0.
		const auto call = [ & ]( uint32_t *result, const uint8_t *data, size_t size, mishap_error_t **error ) {
			return modulo2 ? crc32_calculate_modulo2( result, data, size, 0, 0, error ) : crc32_calculate( result, data, size, 0, 0, error );
		};
		const std::string name = modulo2 ? "crc32_calculate_modulo2" : "crc32_calculate";
		// Each call gets its own capture, so first() returns that call's message alone.
		error_capture first, second, third;

		EXPECT_EQ( call( nullptr, buffer, 1, first.handle() ), -1 );
		EXPECT_EQ( first.first(), name + ": invalid CRC-32." );
		EXPECT_EQ( call( &crc, nullptr, 1, second.handle() ), -1 );
		EXPECT_EQ( second.first(), name + ": invalid buffer." );
		EXPECT_EQ( call( &crc, buffer, too_large, third.handle() ), -1 );
		EXPECT_EQ( third.first(), name + ": invalid size value exceeds maximum." );
		EXPECT_TRUE( third.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM ) );
	}
	error_capture validate, locate_buffer, locate_size;

	EXPECT_EQ( crc32_validate( 1, 2, nullptr, validate.handle() ), -1 );
	EXPECT_EQ( validate.first(), "crc32_validate: invalid bit index." );
	EXPECT_EQ( crc32_locate_error_offset( 1, 2, nullptr, 1, 0, locate_buffer.handle() ), -1 );
	EXPECT_EQ( locate_buffer.first(), "crc32_locate_error_offset: invalid buffer." );
	EXPECT_EQ( crc32_locate_error_offset( 1, 2, buffer, too_large, 0, locate_size.handle() ), -1 );
	EXPECT_EQ( locate_size.first(), "crc32_locate_error_offset: invalid size value exceeds maximum." );
	// With valid arguments and no error handle, the call returns 0.
	EXPECT_EQ( crc32_locate_error_offset( 1, 2, buffer, 1, 0, nullptr ), 0 );
}

} // namespace
