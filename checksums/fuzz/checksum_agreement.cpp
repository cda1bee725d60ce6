/*
 * All methods of one checksum must agree on any data and initial value:
 * the ten Adler-32 methods with zlib (halves below 65521), the two methods of
 * XOR-32 and of XOR-64, at the input's own start and one byte further on.
 * Input layout: bytes 0-7 the initial value (little-endian), the rest data.
 */
#include <cstdint>
#include <cstdlib>
#include <zlib.h>

#include "checksums/adler32.h"
#include "checksums/crc64.h"
#include "checksums/fletcher.h"
#include "checksums/xor_checksum.h"
#include "core/byte_order.h"

namespace {

volatile uint64_t folded = 0;

void check( const uint8_t *data, size_t size, uint64_t initial )
{
	const uint32_t adler_initial = static_cast<uint32_t>( ( ( ( initial >> 16 ) & 0xffff ) % 65521 ) << 16
	                                                      | ( ( initial & 0xffff ) % 65521 ) );
	const uint32_t expected      = static_cast<uint32_t>( adler32_z( adler_initial, data, size ) );

	for( auto method : { adler32_calculate_checksum_basic1, adler32_calculate_checksum_basic2,
	      adler32_calculate_checksum_unfolded4_1, adler32_calculate_checksum_unfolded4_2,
	      adler32_calculate_checksum_unfolded16_1, adler32_calculate_checksum_unfolded16_2,
	      adler32_calculate_checksum_unfolded16_3, adler32_calculate_checksum_unfolded16_4,
	      adler32_calculate_checksum_cpu_aligned, adler32_calculate_checksum_simd } )
	{
		uint32_t checksum = 0;

		if( method( &checksum, data, size, adler_initial, nullptr ) != 1 || checksum != expected )
		{
			std::abort();
		}
	}
	uint32_t xor32[ 2 ] = {};
	uint64_t xor64[ 2 ] = {};

	if( xor32_calculate_checksum_little_endian_basic( &xor32[ 0 ], data, size, static_cast<uint32_t>( initial ), nullptr )
	     != 1
	 || xor32_calculate_checksum_little_endian_cpu_aligned( &xor32[ 1 ], data, size, static_cast<uint32_t>( initial ),
	     nullptr ) != 1
	 || xor32[ 0 ] != xor32[ 1 ] )
	{
		std::abort();
	}
	if( xor64_calculate_checksum_little_endian_basic( &xor64[ 0 ], data, size, initial, nullptr ) != 1
	 || xor64_calculate_checksum_little_endian_cpu_aligned( &xor64[ 1 ], data, size, initial, nullptr ) != 1
	 || xor64[ 0 ] != xor64[ 1 ] )
	{
		std::abort();
	}
	uint64_t crc[ 2 ]    = {};
	uint32_t fletcher32  = 0;
	uint64_t fletcher64  = 0;

	if( crc64_calculate( &crc[ 0 ], data, size, initial, nullptr ) != 1
	 || crc64_calculate_method2( &crc[ 1 ], data, size, initial, nullptr ) != 1
	 || fletcher32_calculate( &fletcher32, data, size, 0, nullptr ) != 1 )
	{
		std::abort();
	}
	const int fletcher64_result = fletcher64_calculate( &fletcher64, data, size, initial, nullptr );

	if( fletcher64_result != ( size % 4 == 0 ? 1 : -1 ) )
	{
		std::abort();
	}
	folded = folded ^ crc[ 0 ] ^ crc[ 1 ] ^ fletcher32 ^ fletcher64;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 8 )
	{
		return 0;
	}
	const uint64_t initial = byte_order::load_little_endian<uint64_t>( data );

	check( &data[ 8 ], size - 8, initial );

	if( size > 9 )
	{
		check( &data[ 9 ], size - 9, initial );
	}
	return 0;
}
