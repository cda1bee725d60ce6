/* lzfu_decompress: any input ends in success or a clean failure (a message;
 * on failure the size variable tells the size needed, as the decoder
 * defines), writing nothing past the capacity: the header's uncompressed
 * size (up to 1 MiB) plus 0 to 3 bytes that the last input byte chooses, so
 * that the end marker's bytes fit or do not. */
#include "compression/fuzz/fuzz_support.h"
#include "compression/lzfu.h"

namespace {

fuzz_support::output_slot slot;

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	size_t needed = 0;

	if( size == 0 || lzfu_get_uncompressed_data_size( data, size, &needed, nullptr ) != 1 )
	{
		needed = fuzz_support::capacity_for( size );
	}
	const size_t extra    = size == 0 ? 0 : data[ size - 1 ] % 4;
	const size_t capacity = needed < fuzz_support::maximum_capacity - extra ? needed + extra : fuzz_support::maximum_capacity;

	fuzz_support::run( slot, lzfu_decompress, data, size, capacity, false );
	return 0;
}
