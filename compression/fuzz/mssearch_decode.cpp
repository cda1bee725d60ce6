/* mssearch_decode: the descrambled bytes against the definition (byte i XOR
 * key byte i mod 4 XOR i mod 256, the key being the low 32 bits of the size
 * XOR 0x4A7C92E6), and descrambling twice gives the input back. */
#include <cstdlib>
#include <vector>

#include "compression/mssearch.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	std::vector<uint8_t> decoded( size + 1 );
	std::vector<uint8_t> again( size + 1 );

	if( mssearch_decode( decoded.data(), size, data, size, nullptr ) != 1
	 || mssearch_decode( again.data(), size, decoded.data(), size, nullptr ) != 1 )
	{
		std::abort();
	}
	const uint32_t key = static_cast<uint32_t>( size ) ^ 0x4a7c92e6;

	for( size_t index = 0; index < size; index++ )
	{
		const uint8_t expected = static_cast<uint8_t>( data[ index ] ^ ( key >> ( 8 * ( index % 4 ) ) ) ^ ( index % 256 ) );

		if( decoded[ index ] != expected || again[ index ] != data[ index ] )
		{
			std::abort();
		}
	}
	return 0;
}
