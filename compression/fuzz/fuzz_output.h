/*
 * What every decoder fuzz target shares: a bound on the output it allocates
 * and a fold of every output byte into a value the compiler must keep.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fuzz_output {

/* Outputs are capped so that a fuzzer's long inputs cannot ask for more
 * memory than the fuzzer allows. */
inline constexpr size_t maximum_size = size_t{ 1 } << 22;

inline size_t capacity_for( size_t input_size, size_t factor = 16 )
{
	return std::min( input_size * factor + 64, maximum_size );
}

/* Written after every run, so the work that fed it cannot be dropped. */
inline volatile uint32_t sink = 0;

inline void consume( const uint8_t *data, size_t size )
{
	uint32_t sum = 0;
	for( size_t index = 0; index < size; index++ )
	{
		sum = ( sum * 31 ) + data[ index ];
	}
	sink = sum;
}

} // namespace fuzz_output
