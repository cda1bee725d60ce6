/*
 * The fast decoding loops of deflate, LZX and LZXPRESS Huffman are built
 * twice on x86-64: for any processor, and for processors with BMI2, whose
 * shifts by a count in any register and whose bit-field extraction shorten
 * the loops' chains from one table lookup to the next. Each loop is an
 * always-inline template; two small functions instantiate it, the second one
 * for BMI2, and the caller picks one with compression_internal_has_bmi2(),
 * which asks the processor once per process.
 */
#pragma once

#if defined( __x86_64__ ) && ( defined( __GNUC__ ) || defined( __clang__ ) )

#define COMPRESSION_INTERNAL_BMI2_LOOPS 1

inline bool compression_internal_has_bmi2() noexcept
{
	static const bool has_bmi2 = __builtin_cpu_supports( "bmi2" );

	return has_bmi2;
}

#else

#define COMPRESSION_INTERNAL_BMI2_LOOPS 0

inline bool compression_internal_has_bmi2() noexcept
{
	return false;
}

#endif
