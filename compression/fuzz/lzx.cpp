/* basalt_lzx_decompress: any input ends in success or a clean failure; the
 * table-driven block loop agrees with the bit-by-bit walk (the verbose path,
 * printing nowhere) on the result, every message and every byte of the
 * capacity, filled alike before the two runs; and both
 * agree with wimlib:
 * - on the input as a stream: wherever wimlib decodes it to the capacity or
 *   to the size we produced, we give the same bytes;
 * - on the input as data: wimlib compresses it into a chunk, which we decode
 *   back to the data.
 * The first two bytes choose the capacity (and bit 0 of the first wimlib's
 * faster or default parser); the rest is the stream, or the data. */
#include <cstdlib>

#include "compression/basalt_lzx.h"
#include "compression/fuzz/fuzz_support.h"
#include "compression/fuzz/wimlib_oracle.h"

namespace {

fuzz_support::output_slot fast_slot( fuzz_support::caller_bytes::filled );
fuzz_support::output_slot walk_slot( fuzz_support::caller_bytes::filled );
fuzz_support::output_slot wimlib_slot;
const wimlib_oracle::codec wimlib( WIMLIB_COMPRESSION_TYPE_LZX, wimlib_oracle::lzx_maximum_chunk_size );

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	const size_t capacity    = fuzz_support::capacity_from( data, size );
	const uint8_t *stream    = data + 2;
	const size_t stream_size = size - 2;

	const auto fast = fuzz_support::run_fast_and_walk( fast_slot, walk_slot, basalt_lzx_decompress, stream, stream_size, capacity );
	wimlib_oracle::check( wimlib, fast_slot, wimlib_slot, basalt_lzx_decompress, fast, stream, stream_size, capacity,
	                      ( data[ 0 ] & 1 ) != 0, []( size_t ) { return false; } );
	return 0;
}
