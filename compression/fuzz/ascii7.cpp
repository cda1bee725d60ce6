/* ascii7_decompress: the unpacked characters against a plain reading of the
 * packing (byte 0 whole, then 7-bit characters from the bit stream of the
 * other bytes, least significant bit first) for every whole character, and
 * nothing written past the capacity: exactly the unpacked size, or one byte
 * more for the leftover bits (bit 0 of the first byte chooses). */
#include <cstdlib>

#include "compression/ascii7.h"
#include "compression/fuzz/fuzz_support.h"

namespace {

fuzz_support::output_slot slot;

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	size_t unpacked_size = 0;

	if( ascii7_get_uncompressed_data_size( data, size, &unpacked_size, nullptr ) != 1 )
	{
		if( size > 1 )
		{
			std::abort();
		}
		return 0;
	}
	if( unpacked_size != ( size - 1 ) * 8 / 7 + 1 || unpacked_size > fuzz_support::maximum_capacity - 1 )
	{
		std::abort();
	}
	const size_t capacity = unpacked_size + ( data[ 0 ] & 1 );
	uint8_t *output       = slot.open( capacity );
	const int result      = ascii7_decompress( output, capacity, data, size, nullptr );

	slot.close();

	if( result != 1 || output[ 0 ] != data[ 0 ] )
	{
		std::abort();
	}
	for( size_t character = 1; character < unpacked_size; character++ )
	{
		const size_t bit = ( character - 1 ) * 7;
		uint32_t bits    = data[ 1 + bit / 8 ];

		if( 1 + bit / 8 + 1 < size )
		{
			bits |= static_cast<uint32_t>( data[ 1 + bit / 8 + 1 ] ) << 8;
		}
		if( output[ character ] != ( ( bits >> ( bit % 8 ) ) & 0x7f ) )
		{
			std::abort();
		}
	}
	return 0;
}
