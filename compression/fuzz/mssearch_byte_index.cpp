#include <vector>

#include "compression/fuzz/fuzz_output.h"
#include "compression/mssearch.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	size_t uncompressed_size = 0;

	if( mssearch_get_byte_index_uncompressed_size( data, size, &uncompressed_size, nullptr ) != 1 )
	{
		return 0;
	}
	/* Zeroed, as the decoding stage allocates it: bytes the data does not
	 * produce keep their zeros. */
	std::vector<uint8_t> output( uncompressed_size + 1, 0 );
	mishap_error_t *error = nullptr;

	if( mssearch_decompress_byte_indexed_compressed_data( output.data(), uncompressed_size, data, size, &error ) == 1 )
	{
		fuzz_output::consume( output.data(), uncompressed_size );
	}
	mishap_error_free( &error );

	return 0;
}
