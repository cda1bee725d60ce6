/*
 * Runs lzvn_decompress on any input into a buffer that fuzz_output::capacity_for sizes, and hands
 * on only the bytes a success produced.
 */
#include <vector>

#include "compression/fuzz/fuzz_output.h"
#include "compression/lzvn.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	std::vector<uint8_t> output( fuzz_output::capacity_for( size ) );
	// Goes in as the capacity and is read back after a success as the size produced.
	size_t output_size = output.size();

	if( lzvn_decompress( data, size, output.data(), &output_size, nullptr ) == 1 )
	{
		fuzz_output::consume( output.data(), output_size );
	}
	return 0;
}
