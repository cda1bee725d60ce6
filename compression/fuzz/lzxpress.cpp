/* basalt_lzxpress_decompress: any input ends in success or a clean failure, within the
 * output capacity the first two bytes choose. */
#include "compression/basalt_lzxpress.h"
#include "compression/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	const size_t capacity = fuzz_support::capacity_from( data, size );
	const auto out        = fuzz_support::run( basalt_lzxpress_decompress, data + 2, size - 2, capacity );

	if( out.result == 1 && out.size > capacity )
	{
		__builtin_trap();
	}
	return 0;
}
