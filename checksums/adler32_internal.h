/*
 * Pieces of the Adler-32 methods shared between their source files and
 * reachable by the tests: the sums, the two reductions and the vector kernels.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace adler {

/* The largest prime below 2^16. */
inline constexpr uint32_t modulus = 65521;

/* The most bytes that can be summed from reduced sums before the upper sum
 * could pass 32 bits: 255 n (n + 1) / 2 + (n + 1) (modulus - 1) < 2^32. */
inline constexpr size_t block_size = 5552;

static_assert( 255ull * block_size * ( block_size + 1 ) / 2 + ( block_size + 1 ) * ( modulus - 1 ) <= UINT32_MAX );
static_assert( 255ull * ( block_size + 1 ) * ( block_size + 2 ) / 2 + ( block_size + 2 ) * ( modulus - 1 ) > UINT32_MAX );
static_assert( block_size % 16 == 0 && block_size / 16 == 347 && block_size / 8 == 694 );

struct sums
{
	uint32_t lower; /* sum of the bytes */
	uint32_t upper; /* sum of the lower sums */
};

constexpr sums sums_from_value( uint32_t value )
{
	return { value & 0xffff, value >> 16 };
}

constexpr uint32_t value_from_sums( sums value )
{
	return ( value.upper << 16 ) | value.lower;
}

/* Reduction by division. */
constexpr uint32_t reduce_modulo( uint32_t x )
{
	return x % modulus;
}

/* Reduction by folding, using 2^16 = 15 modulo 65521: equal to x % 65521 for
 * every 32-bit x. One fold leaves at most 65535 + 15 * 65535; a second at most
 * 65535 + 15 * 15, which one subtraction brings below the modulus. */
constexpr uint32_t reduce_folding( uint32_t x )
{
	x = ( x & 0xffff ) + ( x >> 16 ) * 15;

	if( x > modulus )
	{
		x = ( x & 0xffff ) + ( x >> 16 ) * 15;
	}
	if( x >= modulus )
	{
		x -= modulus;
	}
	return x;
}

/* The vector kernels of the simd method. */
enum class simd_kernel
{
	portable, /* sixteen-byte groups in plain code */
	sse2,
	avx2,
	avx512, /* AVX-512 F and BW */
};

/* Whether this CPU can run the kernel. */
bool simd_kernel_supported( simd_kernel kernel );

/* The best kernel this CPU runs; the simd method uses it. */
simd_kernel simd_kernel_best();

/* Runs the simd method's sums over the data with the given kernel, which the
 * CPU must support. Size 0 leaves the sums as they are. */
sums simd_calculate( simd_kernel kernel, sums value, const uint8_t *data, size_t size );

} // namespace adler
