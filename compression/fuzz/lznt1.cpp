/* basalt_lznt1_decompress: any input ends in success or a clean failure (a message, the size
 * left as it was), within a capacity of what the first two bytes choose, writing nothing
 * past it; and a success is the same when the capacity is exactly the size
 * produced; and it agrees with a plain decoder of the format
 * (compression/fuzz/plain_decoders.h) on the result and the bytes. */
#include "compression/basalt_lznt1.h"
#include "compression/fuzz/fuzz_support.h"
#include "compression/fuzz/plain_decoders.h"

namespace {

fuzz_support::output_slot slot;
fuzz_support::output_slot exact_slot;
fuzz_support::output_slot plain_slot;

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	const size_t capacity = fuzz_support::capacity_from( data, size );
	const auto ours       = fuzz_support::run_and_rerun_exact( slot, exact_slot, basalt_lznt1_decompress, data + 2, size - 2, capacity );

	fuzz_support::check_plain( ours, plain_slot, plain_decoders::lznt1, data + 2, size - 2, capacity );
	return 0;
}
