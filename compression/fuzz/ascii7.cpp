#include <vector>

#include "compression/ascii7.h"
#include "compression/fuzz/fuzz_output.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	size_t unpacked_size = 0;

	if( ascii7_get_uncompressed_data_size( data, size, &unpacked_size, nullptr ) != 1 )
	{
		return 0;
	}
	/* The first byte chooses between the exact size and one byte of room
	 * for leftover bits. */
	const size_t capacity = unpacked_size + ( data[ 0 ] & 1 );
	std::vector<uint8_t> output( capacity );

	if( ascii7_decompress( output.data(), capacity, data, size, nullptr ) == 1 )
	{
		fuzz_output::consume( output.data(), unpacked_size );
	}
	return 0;
}
