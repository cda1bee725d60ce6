/* basalt_lzxpress_decompress: any input ends in success or a clean failure, within the output
 * capacity the first two bytes choose, writing nothing past it; and a success
 * is the same when the capacity is exactly the size produced (a decoder that
 * reads a byte it did not write, or stops for a reason other than the data,
 * gives other bytes there). */
#include <cstdlib>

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
	const size_t capacity = fuzz_support::capacity_from( data, size );
	const auto out        = fuzz_support::run( slot, basalt_lzxpress_decompress, data + 2, size - 2, capacity );

	if( out.result == 1 && out.size != capacity )
	{
		const auto exact = fuzz_support::run( exact_slot, basalt_lzxpress_decompress, data + 2, size - 2, out.size );

		if( !( exact == out ) )
		{
			std::abort();
		}
	}
	return 0;
}
