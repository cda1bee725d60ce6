/*
 * The Adler-32 methods against zlib and one another: random sizes, starts and
 * initial values, the overflow worst case at the 5552-byte block edges, the
 * reductions, the vector kernels and the argument tests.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>
#include <zlib.h>

#include "checksums/adler32.h"
#include "checksums/adler32_internal.h"
#include "core/mishap_error.h"
#include "test_data.h"

namespace {

struct named_method
{
	const char *name;
	adler32_calculate_function function;
};

const named_method methods[] = {
	{ "adler32_calculate_checksum_basic1", adler32_calculate_checksum_basic1 },
	{ "adler32_calculate_checksum_basic2", adler32_calculate_checksum_basic2 },
	{ "adler32_calculate_checksum_unfolded4_1", adler32_calculate_checksum_unfolded4_1 },
	{ "adler32_calculate_checksum_unfolded4_2", adler32_calculate_checksum_unfolded4_2 },
	{ "adler32_calculate_checksum_unfolded16_1", adler32_calculate_checksum_unfolded16_1 },
	{ "adler32_calculate_checksum_unfolded16_2", adler32_calculate_checksum_unfolded16_2 },
	{ "adler32_calculate_checksum_unfolded16_3", adler32_calculate_checksum_unfolded16_3 },
	{ "adler32_calculate_checksum_unfolded16_4", adler32_calculate_checksum_unfolded16_4 },
	{ "adler32_calculate_checksum_cpu_aligned", adler32_calculate_checksum_cpu_aligned },
	{ "adler32_calculate_checksum_simd", adler32_calculate_checksum_simd },
};

uint32_t zlib_adler32( const uint8_t *data, size_t size, uint32_t initial )
{
	return static_cast<uint32_t>( adler32_z( initial, data, size ) );
}

void expect_all_methods( const test_data::placed_buffer &buffer, uint32_t initial, uint32_t expected,
 const std::string &context )
{
	for( const auto &method : methods )
	{
		uint32_t checksum = 0xdeadbeef;

		// ASSERT_EQ inside this helper returns only from the helper, so a failing method skips the
		// methods after it for this call, while the caller's loop goes on with its next case.
		ASSERT_EQ( method.function( &checksum, buffer.data(), buffer.size(), initial, nullptr ), 1 );
		EXPECT_EQ( checksum, expected ) << method.name << " " << context;
	}
}

TEST( Adler32, RandomSizesStartsAndInitialValuesAgreeWithZlib )
{
	std::mt19937_64 random( 5552 );

	for( int round = 0; round < 300; round++ )
	{
		/* Mostly near block edges, some far past them. */
		const size_t size = round % 3 == 0 ? random() % 40000
		                                   : ( random() % 8 ) * 5552 + random() % 40 - ( random() % 2 ) * 20 + 20;
		const size_t misalignment = random() % 8;
		// Every fifth and seventh round forces a half to 65520, the largest reduced value, which
		// leaves the least headroom before the sums overflow.
		const uint32_t lower      = round % 5 == 0 ? 65520 : static_cast<uint32_t>( random() % 65521 );
		const uint32_t upper      = round % 7 == 0 ? 65520 : static_cast<uint32_t>( random() % 65521 );
		const uint32_t initial    = ( upper << 16 ) | lower;
		const auto data           = round % 4 == 0 ? std::vector<uint8_t>( size, 0xff )
		                                           : test_data::splitmix64_bytes( random(), size );

		// The reference is given buffer.data() rather than data.data(), so zlib and the methods
		// read the same placed bytes.
		const test_data::placed_buffer buffer( data, misalignment );

		expect_all_methods( buffer, initial, zlib_adler32( buffer.data(), size, initial ),
		 "size " + std::to_string( size ) + " misalignment " + std::to_string( misalignment ) + " initial "
		  + std::to_string( initial ) );
	}
}

TEST( Adler32, LargestHalvesAndAllOnesAtTheBlockEdges )
{
	/* The worst case for overflow: reduced sums at their largest and every
	 * byte 0xFF. A reduction one byte late wraps the upper sum. */
	for( size_t size : { 1, 2, 5551, 5552, 5553, 5554, 11103, 11104, 11105, 11106, 16656, 16657 } )
	{
		// The five initial values are both halves zero, the conventional 1, the lower half at its
		// largest, both halves at their largest, and only the upper half at its largest.
		for( uint32_t initial : { 0u, 1u, 65520u, ( 65520u << 16 ) | 65520u, 65520u << 16 } )
		{
			const std::vector<uint8_t> data( size, 0xff );

			for( size_t misalignment : { 0, 3 } )
			{
				const test_data::placed_buffer buffer( data, misalignment );

				expect_all_methods( buffer, initial, zlib_adler32( buffer.data(), size, initial ),
				 "size " + std::to_string( size ) + " initial " + std::to_string( initial ) );
			}
		}
	}
}

TEST( Adler32, KnownValues )
{
	const std::vector<uint8_t> abc = { 'a', 'b', 'c' };
	// Trace from 1: A = 1 + 97 + 98 + 99 = 295 = 0x127 and B = 98 + 196 + 295 = 589 = 0x24d. From
	// 0: A = 294 = 0x126 and B = 97 + 195 + 294 = 586 = 0x24a.
	const test_data::placed_buffer buffer( abc, 0 );

	/* Conventional Adler-32 starts from 1; the programs' default is 0. */
	expect_all_methods( buffer, 1, 0x024d0127, "abc from 1" );
	expect_all_methods( buffer, 0, 0x024a0126, "abc from 0" );

	/* A late first reduction gave 0x61e69c89 here. */
	const std::vector<uint8_t> ones( 5553, 0xff );
	const test_data::placed_buffer ones_buffer( ones, 0 );
	expect_all_methods( ones_buffer, 65520, 0x62c79c89, "5553 bytes 0xFF from 65520" );

	/* A single byte is reduced too: 65520 + 0xFF passes the modulus. */
	const std::vector<uint8_t> one( 1, 0xff );
	const test_data::placed_buffer one_buffer( one, 0 );
	expect_all_methods( one_buffer, 65520, zlib_adler32( one_buffer.data(), 1, 65520 ), "one byte from 65520" );
	// Trace: A = 65520 + 255 = 65775, which mod 65521 is 254 = 0xfe. B starts at 0, so B = 254 as
	// well, giving 0x00fe00fe.
	EXPECT_EQ( zlib_adler32( one_buffer.data(), 1, 65520 ), 0x00fe00feu );
}

TEST( Adler32, SizeZeroGivesTheInitialValueUnchanged )
{
	const uint8_t byte = 0;

	// 0xffffffff and 0xfff1fff1 have halves at or above the modulus; with no data they must come
	// back as given, with no reduction.
	for( uint32_t initial : { 0u, 1u, 0xffffffffu, 0xfff1fff1u } )
	{
		for( const auto &method : methods )
		{
			uint32_t checksum = 0;

			// A real one-byte buffer is passed because a null buffer is refused, as the argument
			// tests show.
			ASSERT_EQ( method.function( &checksum, &byte, 0, initial, nullptr ), 1 );
			EXPECT_EQ( checksum, initial ) << method.name;
		}
	}
}

TEST( Adler32, FoldingReductionEqualsModulo )
{
	// A 64-bit counter lets the loop end once x passes UINT32_MAX. The stride of 251 samples the
	// whole 32-bit range.
	for( uint64_t x = 0; x <= UINT32_MAX; x += 251 )
	{
		ASSERT_EQ( adler::reduce_folding( static_cast<uint32_t>( x ) ), x % 65521 ) << x;
	}
	for( uint64_t base : { 0ull, 65521ull, 65536ull, 2ull * 65521, 983025ull, 1048560ull, 0xffff0000ull, 0xfffffff0ull } )
	{
		// The base >= 64 guard keeps base 0 from wrapping below zero. Each window covers base - 64
		// to base + 64, clipped at UINT32_MAX.
		for( uint64_t x = base >= 64 ? base - 64 : 0; x <= base + 64 && x <= UINT32_MAX; x++ )
		{
			ASSERT_EQ( adler::reduce_folding( static_cast<uint32_t>( x ) ), x % 65521 ) << x;
		}
	}
}

TEST( Adler32, EveryVectorKernelAgreesWithZlib )
{
	std::mt19937_64 random( 32 );

	for( auto kernel : { adler::simd_kernel::portable, adler::simd_kernel::sse2, adler::simd_kernel::avx2, adler::simd_kernel::avx512 } )
	{
		// Kernels this CPU lacks are skipped, so the test passes without checking them.
		if( !adler::simd_kernel_supported( kernel ) )
		{
			continue;
		}
		for( int round = 0; round < 200; round++ )
		{
			// The first 100 rounds take every size from 0 to 99 in turn; misalignments run up to
			// 63.
			const size_t size         = round < 100 ? static_cast<size_t>( round ) : random() % 30000;
			const size_t misalignment = random() % 64;
			const auto data           = round % 5 == 0 ? std::vector<uint8_t>( size, 0xff )
			                                           : test_data::splitmix64_bytes( random(), size );
			const test_data::placed_buffer buffer( data, misalignment );
			const uint32_t initial = static_cast<uint32_t>( ( random() % 65521 ) << 16 | ( random() % 65521 ) );

			const adler::sums result = adler::simd_calculate( kernel, adler::sums_from_value( initial ), buffer.data(), size );

			EXPECT_EQ( adler::value_from_sums( result ), zlib_adler32( buffer.data(), size, initial ) )
			 << "kernel " << static_cast<int>( kernel ) << " size " << size;
		}
	}
}

TEST( Adler32, ArgumentTestsInOrder )
{
	const uint8_t byte = 0;

	struct argument_case
	{
		bool null_checksum;
		const uint8_t *buffer;
		size_t size;
		int32_t code;
		const char *text;
	};
	// Each case has every argument after the faulty one bad as well, so the expected message
	// proves the order of the tests: checksum, then buffer, then size. INT64_MAX + 1 is the
	// smallest size refused.
	const argument_case cases[] = {
		{ true, nullptr, SIZE_MAX, MISHAP_ARGUMENT_ERROR_INVALID_VALUE, "invalid checksum value." },
		{ false, nullptr, SIZE_MAX, MISHAP_ARGUMENT_ERROR_INVALID_VALUE, "invalid buffer." },
		{ false, &byte, static_cast<size_t>( INT64_MAX ) + 1, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		  "invalid size value exceeds maximum." },
	};
	for( const auto &method : methods )
	{
		for( const auto &argument : cases )
		{
			uint32_t checksum      = 0x12345678;
			mishap_error_t *error  = nullptr;

			EXPECT_EQ( method.function( argument.null_checksum ? nullptr : &checksum, argument.buffer, argument.size, 1,
			            &error ),
			 -1 );
			ASSERT_NE( error, nullptr );
			EXPECT_EQ( error->domain, MISHAP_ERROR_DOMAIN_ARGUMENTS );
			EXPECT_EQ( error->code, argument.code );
			ASSERT_EQ( error->number_of_messages, 1 );
			EXPECT_EQ( std::string( error->messages[ 0 ] ), std::string( method.name ) + ": " + argument.text );
			// A refused call leaves the checksum untouched.
			EXPECT_EQ( checksum, 0x12345678u );
			mishap_error_free( &error );

			/* Without an error handle the result alone tells. */
			EXPECT_EQ( method.function( argument.null_checksum ? nullptr : &checksum, argument.buffer, argument.size, 1,
			            nullptr ),
			 -1 );
		}
	}
}

TEST( Adler32, ZlibMethodAgreesWithZlibOnSplitCalls )
{
	/* The wrapper is adler32_z itself; its 64-bit length is checked at compile
	 * time. Here: chained calls give the checksum of the whole. */
	const auto data = test_data::splitmix64_bytes( 7, 100000 );
	uint32_t first  = 0;
	uint32_t whole  = 0;

	// The first 40000 bytes are taken from 1; the checksum they give is then passed as the initial
	// value for the remaining 60000 bytes.
	ASSERT_EQ( adler32_calculate_checksum_zlib( &first, data.data(), 40000, 1, nullptr ), 1 );
	ASSERT_EQ( adler32_calculate_checksum_zlib( &whole, data.data() + 40000, 60000, first, nullptr ), 1 );
	EXPECT_EQ( whole, zlib_adler32( data.data(), data.size(), 1 ) );
}

} // namespace
