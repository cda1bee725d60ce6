/* adc_decompress: any input ends in success or a clean failure (a message, the size
 * left as it was), within a capacity of 256 times the input (up to 1 MiB), writing nothing
 * past it; and a success is the same when the capacity is exactly the size
 * produced. */
#include "compression/adc.h"
#include "compression/fuzz/fuzz_support.h"

namespace {

fuzz_support::output_slot slot;
fuzz_support::output_slot exact_slot;

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	fuzz_support::run_and_rerun_exact( slot, exact_slot, adc_decompress, data, size, fuzz_support::capacity_for( size ) );
	return 0;
}
