/* lzfse_decompress: any input ends in success or a clean failure (a message,
 * the size left as it was), within a capacity of 256 times the input (up to
 * 1 MiB), writing nothing past it; and a success is the same when the
 * capacity is exactly the size produced. The frequency code of a version 2
 * block header is also decoded on its own over the same bytes. */
#include "compression/fuzz/fuzz_output.h"
#include "compression/fuzz/fuzz_support.h"
#include "compression/lzfse.h"

namespace {

fuzz_support::output_slot slot;
fuzz_support::output_slot exact_slot;

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	fuzz_support::run_and_rerun_exact( slot, exact_slot, lzfse_decompress, data, size, fuzz_support::capacity_for( size ) );

	uint16_t frequencies[ LZFSE_NUMBER_OF_FREQUENCIES ];

	if( lzfse_decode_frequency_table_stream( data, size, frequencies, nullptr ) == 1 )
	{
		fuzz_output::consume( reinterpret_cast<const uint8_t *>( frequencies ), sizeof( frequencies ) );
	}
	return 0;
}
