#include <vector>

#include "compression/fuzz/fuzz_output.h"
#include "compression/mssearch.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	size_t stream_size = 0;

	if( mssearch_get_run_length_uncompressed_utf16_string_size( data, size, &stream_size, nullptr ) != 1 )
	{
		__builtin_trap();
	}
	/* Runs never expand beyond two bytes per input byte. */
	if( stream_size > 2 * size )
	{
		__builtin_trap();
	}
	std::vector<uint8_t> stream( stream_size + 1 );

	if( mssearch_decompress_run_length_compressed_utf16_string( stream.data(), stream_size, data, size, nullptr ) != 1 )
	{
		__builtin_trap();
	}
	fuzz_output::consume( stream.data(), stream_size );

	return 0;
}
