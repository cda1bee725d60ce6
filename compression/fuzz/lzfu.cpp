#include <vector>

#include "compression/fuzz/fuzz_output.h"
#include "compression/lzfu.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	size_t needed = 0;

	if( lzfu_get_uncompressed_data_size( data, size, &needed, nullptr ) != 1 )
	{
		needed = 0;
	}
	/* The header's size when it is modest, else a bounded buffer that
	 * makes the decoder stop at its capacity. */
	std::vector<uint8_t> output( std::min( needed, fuzz_output::capacity_for( size ) ) + 1 );
	size_t output_size    = output.size();
	mishap_error_t *error = nullptr;

	if( lzfu_decompress( data, size, output.data(), &output_size, &error ) == 1 )
	{
		fuzz_output::consume( output.data(), output_size );
	}
	mishap_error_free( &error );

	return 0;
}
