/* basalt_lzx_decompress: any input ends in success or a clean failure, and
 * the table-driven block loop agrees with the bit-by-bit walk (the verbose
 * path, printing nowhere) on the result, the bytes and every message. */
#include <cstdlib>

#include "compression/basalt_lzx.h"
#include "compression/fuzz/fuzz_support.h"
#include "core/tattle.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	const size_t capacity = fuzz_support::capacity_from( data, size );

	tattle_verbose = 0;
	const auto fast = fuzz_support::run( basalt_lzx_decompress, data + 2, size - 2, capacity );
	tattle_verbose = 1;
	const auto walk = fuzz_support::run( basalt_lzx_decompress, data + 2, size - 2, capacity );
	tattle_verbose = 0;

	if( !( fast == walk ) )
	{
		std::abort();
	}
	return 0;
}
