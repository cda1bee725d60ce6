#include <vector>

#include "compression/fuzz/fuzz_output.h"
#include "compression/lzfse.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	std::vector<uint8_t> output( fuzz_output::capacity_for( size ) );
	size_t output_size = output.size();
	mishap_error_t *error = nullptr;

	if( lzfse_decompress( data, size, output.data(), &output_size, &error ) == 1 )
	{
		fuzz_output::consume( output.data(), output_size );
	}
	mishap_error_free( &error );

	/* The frequency code on its own, over the same bytes. */
	uint16_t frequencies[ LZFSE_NUMBER_OF_FREQUENCIES ];
	if( lzfse_decode_frequency_table_stream( data, size, frequencies, nullptr ) == 1 )
	{
		fuzz_output::consume( reinterpret_cast<const uint8_t *>( frequencies ), sizeof( frequencies ) );
	}
	return 0;
}
