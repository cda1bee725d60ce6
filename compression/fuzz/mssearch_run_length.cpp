/* Run-length compressed UTF-16 text: the size function and the expansion
 * against a plain walk of the runs (a count, a shared high byte, the low
 * bytes; a run cut to the bytes there are; data that ends before a run's
 * high byte ends the text), and the expansion into a stream one byte too
 * small fails. */
#include <cstdlib>
#include <vector>

#include "compression/mssearch.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	std::vector<uint8_t> expected;

	for( size_t position = 0; position + 1 < size; )
	{
		size_t count       = data[ position ];
		const uint8_t high = data[ position + 1 ];

		position += 2;
		count = count < size - position ? count : size - position;

		for( size_t index = 0; index < count; index++ )
		{
			expected.push_back( data[ position + index ] );
			expected.push_back( high );
		}
		position += count;
	}
	size_t stream_size = 0;

	if( mssearch_get_run_length_uncompressed_utf16_string_size( data, size, &stream_size, nullptr ) != 1
	 || stream_size != expected.size() )
	{
		std::abort();
	}
	std::vector<uint8_t> stream( stream_size + 1, 0xa5 );

	if( mssearch_decompress_run_length_compressed_utf16_string( stream.data(), stream_size, data, size, nullptr ) != 1
	 || stream[ stream_size ] != 0xa5 )
	{
		std::abort();
	}
	stream.resize( stream_size );

	if( stream != expected )
	{
		std::abort();
	}
	if( stream_size > 0
	 && mssearch_decompress_run_length_compressed_utf16_string( stream.data(), stream_size - 1, data, size, nullptr ) != -1 )
	{
		std::abort();
	}
	return 0;
}
