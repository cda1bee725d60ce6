/*
 * The simd method of Adler-32: the data in chunks of 16, 32 or 64 bytes, each
 * chunk's byte sum and weighted sum taken across vector lanes.
 *
 * Over n chunks of W bytes, starting from lower L and upper U:
 *   lower = L + sum of all bytes
 *   upper = U + W n L + W (sum over chunks of the byte sums of the chunks
 *           before it) + sum over chunks of the bytes weighted W .. 1
 * Every lane holds a part of that total, so a run of chunks that stays within
 * the 5552-byte bound cannot overflow a lane either. Each run is reduced; the
 * bytes after the last whole chunk go singly, followed by a final reduction.
 */
#include <cstdint>

#include "checksums/adler32_internal.h"

#if defined( __x86_64__ ) || defined( __i386__ )
#include <immintrin.h>
#define ADLER32_HAVE_X86 1
#else
#define ADLER32_HAVE_X86 0
#endif

namespace adler {

namespace {

/* Adds n chunks of Width bytes to the sums; n * Width must stay within the
 * block size. */
using chunk_function = sums ( * )( sums value, const uint8_t *data, size_t chunk_count );

template <size_t Width>
sums chunks_portable( sums value, const uint8_t *data, size_t chunk_count )
{
	for( size_t chunk = 0; chunk < chunk_count; chunk++ )
	{
		uint32_t byte_sum     = 0;
		uint32_t weighted_sum = 0;

		for( size_t index = 0; index < Width; index++ )
		{
			const uint8_t byte = data[ chunk * Width + index ];

			byte_sum += byte;
			weighted_sum += static_cast<uint32_t>( Width - index ) * byte;
		}
		value.upper += static_cast<uint32_t>( Width ) * value.lower + weighted_sum;
		value.lower += byte_sum;
	}
	return value;
}

#if ADLER32_HAVE_X86

__attribute__(( target( "sse2" ) ))
uint32_t horizontal_sum( __m128i lanes )
{
	lanes = _mm_add_epi32( lanes, _mm_shuffle_epi32( lanes, _MM_SHUFFLE( 1, 0, 3, 2 ) ) );
	lanes = _mm_add_epi32( lanes, _mm_shuffle_epi32( lanes, _MM_SHUFFLE( 2, 3, 0, 1 ) ) );

	return static_cast<uint32_t>( _mm_cvtsi128_si32( lanes ) );
}

__attribute__(( target( "sse2" ) ))
sums chunks_sse2( sums value, const uint8_t *data, size_t chunk_count )
{
	constexpr uint32_t width = 16;

	const __m128i zero         = _mm_setzero_si128();
	const __m128i weights_low  = _mm_setr_epi16( 16, 15, 14, 13, 12, 11, 10, 9 );
	const __m128i weights_high = _mm_setr_epi16( 8, 7, 6, 5, 4, 3, 2, 1 );

	__m128i byte_sums     = zero; /* two 64-bit lanes from the sums of absolute differences */
	__m128i earlier_sums  = zero; /* byte sums of the chunks before the current one */
	__m128i weighted_sums = zero;

	for( size_t chunk = 0; chunk < chunk_count; chunk++ )
	{
		const __m128i bytes = _mm_loadu_si128( reinterpret_cast<const __m128i *>( &data[ chunk * width ] ) );

		earlier_sums  = _mm_add_epi32( earlier_sums, byte_sums );
		byte_sums     = _mm_add_epi32( byte_sums, _mm_sad_epu8( bytes, zero ) );
		weighted_sums = _mm_add_epi32( weighted_sums, _mm_madd_epi16( _mm_unpacklo_epi8( bytes, zero ), weights_low ) );
		weighted_sums = _mm_add_epi32( weighted_sums, _mm_madd_epi16( _mm_unpackhi_epi8( bytes, zero ), weights_high ) );
	}
	value.upper += width * static_cast<uint32_t>( chunk_count ) * value.lower + width * horizontal_sum( earlier_sums )
	             + horizontal_sum( weighted_sums );
	value.lower += horizontal_sum( byte_sums );

	return value;
}

__attribute__(( target( "avx2" ) ))
uint32_t horizontal_sum( __m256i lanes )
{
	return horizontal_sum( _mm_add_epi32( _mm256_castsi256_si128( lanes ), _mm256_extracti128_si256( lanes, 1 ) ) );
}

__attribute__(( target( "avx2" ) ))
sums chunks_avx2( sums value, const uint8_t *data, size_t chunk_count )
{
	constexpr uint32_t width = 32;

	const __m256i zero    = _mm256_setzero_si256();
	const __m256i ones    = _mm256_set1_epi16( 1 );
	const __m256i weights = _mm256_setr_epi8( 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
	 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 );

	__m256i byte_sums     = zero; /* four 64-bit lanes from the sums of absolute differences */
	__m256i earlier_sums  = zero; /* byte sums of the chunks before the current one */
	__m256i weighted_sums = zero;

	for( size_t chunk = 0; chunk < chunk_count; chunk++ )
	{
		const __m256i bytes = _mm256_loadu_si256( reinterpret_cast<const __m256i *>( &data[ chunk * width ] ) );

		earlier_sums = _mm256_add_epi32( earlier_sums, byte_sums );
		byte_sums    = _mm256_add_epi32( byte_sums, _mm256_sad_epu8( bytes, zero ) );

		/* Pairs of bytes times weights of at most 32 stay below 2^15. */
		weighted_sums = _mm256_add_epi32( weighted_sums,
		 _mm256_madd_epi16( _mm256_maddubs_epi16( bytes, weights ), ones ) );
	}
	value.upper += width * static_cast<uint32_t>( chunk_count ) * value.lower + width * horizontal_sum( earlier_sums )
	             + horizontal_sum( weighted_sums );
	value.lower += horizontal_sum( byte_sums );

	return value;
}

/* The AVX2 kernel at twice the width: chunks of 64 bytes, weights 64 .. 1
 * (a pair of bytes times them stays below 2^15). Where the decoders sum each
 * block's output while it is still in the cache, the wider lanes halve the
 * instructions per byte. */
__attribute__(( target( "avx512f,avx512bw" ) ))
sums chunks_avx512( sums value, const uint8_t *data, size_t chunk_count )
{
	constexpr uint32_t width = 64;

	const __m512i zero    = _mm512_setzero_si512();
	const __m512i ones    = _mm512_set1_epi16( 1 );
	const __m512i weights = _mm512_set_epi8( 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
	 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52,
	 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64 );

	__m512i byte_sums     = zero;
	__m512i earlier_sums  = zero;
	__m512i weighted_sums = zero;

	for( size_t chunk = 0; chunk < chunk_count; chunk++ )
	{
		const __m512i bytes = _mm512_loadu_si512( &data[ chunk * width ] );

		earlier_sums  = _mm512_add_epi32( earlier_sums, byte_sums );
		byte_sums     = _mm512_add_epi32( byte_sums, _mm512_sad_epu8( bytes, zero ) );
		weighted_sums = _mm512_add_epi32( weighted_sums,
		 _mm512_madd_epi16( _mm512_maddubs_epi16( bytes, weights ), ones ) );
	}
	value.upper += width * static_cast<uint32_t>( chunk_count ) * value.lower
	             + width * static_cast<uint32_t>( _mm512_reduce_add_epi32( earlier_sums ) )
	             + static_cast<uint32_t>( _mm512_reduce_add_epi32( weighted_sums ) );
	value.lower += static_cast<uint32_t>( _mm512_reduce_add_epi32( byte_sums ) );

	return value;
}

#endif

struct kernel_description
{
	chunk_function chunks; /* adds whole chunks */
	size_t width;          /* bytes per chunk */
};

kernel_description describe( simd_kernel kernel )
{
	switch( kernel )
	{
#if ADLER32_HAVE_X86
		case simd_kernel::avx512:
			return { chunks_avx512, 64 };
		case simd_kernel::avx2:
			return { chunks_avx2, 32 };
		case simd_kernel::sse2:
			return { chunks_sse2, 16 };
#endif
		default:
			return { chunks_portable<16>, 16 };
	}
}

} // namespace

bool simd_kernel_supported( simd_kernel kernel )
{
	switch( kernel )
	{
		case simd_kernel::portable:
			return true;
#if ADLER32_HAVE_X86
		case simd_kernel::sse2:
			return __builtin_cpu_supports( "sse2" );
		case simd_kernel::avx2:
			return __builtin_cpu_supports( "avx2" );
		case simd_kernel::avx512:
			return __builtin_cpu_supports( "avx512f" ) && __builtin_cpu_supports( "avx512bw" );
#endif
		default:
			return false;
	}
}

simd_kernel simd_kernel_best()
{
	static const simd_kernel best = simd_kernel_supported( simd_kernel::avx512 ) ? simd_kernel::avx512
	                              : simd_kernel_supported( simd_kernel::avx2 ) ? simd_kernel::avx2
	                              : simd_kernel_supported( simd_kernel::sse2 ) ? simd_kernel::sse2
	                                                                           : simd_kernel::portable;
	return best;
}

sums simd_calculate( simd_kernel kernel, sums value, const uint8_t *data, size_t size )
{
	if( size == 0 )
	{
		return value;
	}
	const kernel_description description = describe( kernel );
	const size_t chunks_per_run          = block_size / description.width;
	size_t offset                        = 0;

	while( size - offset >= description.width )
	{
		size_t chunk_count = ( size - offset ) / description.width;

		if( chunk_count > chunks_per_run )
		{
			chunk_count = chunks_per_run;
		}
		value = description.chunks( value, &data[ offset ], chunk_count );

		value.lower = reduce_modulo( value.lower );
		value.upper = reduce_modulo( value.upper );
		offset += chunk_count * description.width;
	}
	for( ; offset < size; offset++ )
	{
		value.lower += data[ offset ];
		value.upper += value.lower;
	}
	value.lower = reduce_modulo( value.lower );
	value.upper = reduce_modulo( value.upper );

	return value;
}

} // namespace adler
