/* basalt_lzxpress_decompress: any input ends in success or a clean failure (a message, the size
 * left as it was), within a capacity of what the first two bytes choose, writing nothing
 * past it; and a success is the same when the capacity is exactly the size
 * produced. */
#include "compression/basalt_lzxpress.h"
#include "compression/fuzz/fuzz_support.h"

namespace {

fuzz_support::output_slot slot;
fuzz_support::output_slot exact_slot;

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	fuzz_support::run_and_rerun_exact( slot, exact_slot, basalt_lzxpress_decompress, data + 2, size - 2,
	                                   fuzz_support::capacity_from( data, size ) );
	return 0;
}
