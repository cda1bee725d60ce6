/*
 * Every checksum against an independent calculation, on any data and initial
 * value: the ten Adler-32 methods against zlib (halves below 65521), the two
 * methods of XOR-32 and of XOR-64 against each other, both CRC-64 methods
 * against a bit-at-a-time register of their polynomials, Fletcher-32 and
 * Fletcher-64 against plain loops of their definitions (and Fletcher-32's sums
 * against their values modulo 65535), also when the data arrives in two
 * pieces; at the input's own start and one byte further on.
 * Input layout: bytes 0-7 the initial value (little-endian), the rest data;
 * the first byte also chooses where the data is split.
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

/* The register shifted one bit at a time, least significant first, with no
 * inversion before or after. */
uint64_t crc64_reference( uint64_t polynomial, const uint8_t *data, size_t size, uint64_t initial )
{
	uint64_t crc = initial;

	for( size_t index = 0; index < size; index++ )
	{
		crc ^= data[ index ];

		for( int bit = 0; bit < 8; bit++ )
		{
			crc = ( crc & 1 ) != 0 ? ( crc >> 1 ) ^ polynomial : crc >> 1;
		}
	}
	return crc;
}

uint32_t fold16( uint32_t value )
{
	return ( value & 0xffff ) + ( value >> 16 );
}

/* Fletcher-32 over bytes: both sums start at 0xFFFF and are folded with
 * end-around carry after every 360 bytes and once more at the end. */
uint32_t fletcher32_reference( const uint8_t *data, size_t size )
{
	uint32_t sum1 = 0xffff;
	uint32_t sum2 = 0xffff;

	for( size_t start = 0; start < size; start += 360 )
	{
		for( size_t index = start; index < size && index < start + 360; index++ )
		{
			sum1 += data[ index ];
			sum2 += sum1;
		}
		sum1 = fold16( sum1 );
		sum2 = fold16( sum2 );
	}
	sum1 = fold16( sum1 );
	sum2 = fold16( sum2 );
	return ( sum2 << 16 ) | sum1;
}

/* Folding keeps each sum's value modulo 65535: sum1 is 0xFFFF plus the bytes,
 * sum2 0xFFFF plus every running sum1. */
bool fletcher32_congruent( uint32_t checksum, const uint8_t *data, size_t size )
{
	uint64_t sum1 = 0xffff % 65535;
	uint64_t sum2 = 0xffff % 65535;

	for( size_t index = 0; index < size; index++ )
	{
		sum1 = ( sum1 + data[ index ] ) % 65535;
		sum2 = ( sum2 + sum1 ) % 65535;
	}
	return ( checksum & 0xffff ) % 65535 == sum1 && ( checksum >> 16 ) % 65535 == sum2;
}

/* Fletcher-64 over little-endian 32-bit words: sums from the halves of the
 * initial value, wrapping modulo 2^64, reduced modulo 0xFFFFFFFF at the end. */
uint64_t fletcher64_reference( const uint8_t *data, size_t size, uint64_t initial )
{
	uint64_t sum1 = initial & 0xffffffff;
	uint64_t sum2 = initial >> 32;

	for( size_t index = 0; index + 4 <= size; index += 4 )
	{
		sum1 += byte_order::load_little_endian<uint32_t>( &data[ index ] );
		sum2 += sum1;
	}
	return ( sum1 % 0xffffffff ) | ( ( sum2 % 0xffffffff ) << 32 );
}

void check( const uint8_t *data, size_t size, uint64_t initial, size_t split )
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
	uint64_t crc[ 2 ]   = {};
	uint32_t fletcher32 = 0;
	uint64_t fletcher64 = 0;

	if( crc64_calculate( &crc[ 0 ], data, size, initial, nullptr ) != 1
	 || crc[ 0 ] != crc64_reference( CRC64_METHOD1_POLYNOMIAL, data, size, initial )
	 || crc64_calculate_method2( &crc[ 1 ], data, size, initial, nullptr ) != 1
	 || crc[ 1 ] != crc64_reference( CRC64_METHOD2_POLYNOMIAL, data, size, initial ) )
	{
		std::abort();
	}
	if( fletcher32_calculate( &fletcher32, data, size, static_cast<uint32_t>( initial ), nullptr ) != 1
	 || fletcher32 != fletcher32_reference( data, size ) || !fletcher32_congruent( fletcher32, data, size ) )
	{
		std::abort();
	}
	const int fletcher64_result = fletcher64_calculate( &fletcher64, data, size, initial, nullptr );

	if( fletcher64_result != ( size % 4 == 0 ? 1 : -1 )
	 || ( fletcher64_result == 1 && fletcher64 != fletcher64_reference( data, size, initial ) ) )
	{
		std::abort();
	}
	/* The same over two pieces (Fletcher-64's first a multiple of 4). */
	checksums::fletcher_state state {};

	if( checksums::fletcher32_begin( &state, size, static_cast<uint32_t>( initial ), nullptr ) != 1 )
	{
		std::abort();
	}
	checksums::fletcher32_update( &state, data, split );
	checksums::fletcher32_update( &state, &data[ split ], size - split );

	if( checksums::fletcher32_finish( &state ) != fletcher32 )
	{
		std::abort();
	}
	if( fletcher64_result == 1 )
	{
		const size_t split64 = split - split % 4;

		if( checksums::fletcher64_begin( &state, size, initial, nullptr ) != 1 )
		{
			std::abort();
		}
		checksums::fletcher64_update( &state, data, split64 );
		checksums::fletcher64_update( &state, &data[ split64 ], size - split64 );

		if( checksums::fletcher64_finish( &state ) != fletcher64 )
		{
			std::abort();
		}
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
	const size_t split     = ( size - 8 ) * data[ 0 ] / 256;

	check( &data[ 8 ], size - 8, initial, split );

	if( size > 9 )
	{
		check( &data[ 9 ], size - 9, initial, split == 0 ? 0 : split - 1 );
	}
	return 0;
}
