/* deflate_decompress: any input ends in success or a clean failure; the
 * table-driven decoder agrees with the bit-by-bit walk (the verbose path,
 * here printing nowhere) on the result, every message and every byte of the
 * capacity, filled alike before the two runs; and both
 * agree with zlib's inflate on the same bytes, within the rules of
 * zlib_oracle::check_blocks. The first two bytes choose the capacity. */
#include <cstdlib>

#include "compression/deflate.h"
#include "compression/fuzz/fuzz_support.h"
#include "compression/fuzz/zlib_oracle.h"

namespace {

fuzz_support::output_slot fast_slot( fuzz_support::caller_bytes::filled );
fuzz_support::output_slot walk_slot( fuzz_support::caller_bytes::filled );
fuzz_support::output_slot zlib_slot;

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	const size_t capacity = fuzz_support::capacity_from( data, size );
	const uint8_t *stream = data + 2;
	const size_t stream_size = size - 2;

	const auto fast = fuzz_support::run_fast_and_walk( fast_slot, walk_slot, deflate_decompress, stream, stream_size, capacity );

	if( stream_size == 0 )
	{
		/* Nothing to decode is refused; zlib would ask for more. */
		if( fast.result == 1 )
		{
			std::abort();
		}
		return 0;
	}
	zlib_oracle::check_blocks( fast, zlib_oracle::inflate_data( zlib_slot, stream, stream_size, capacity, -15 ), stream_size );
	return 0;
}
