// Base64 decoding of arbitrary input under a variant and flags chosen by the
// first two bytes. A stream that decodes must decode to exactly the size the
// size function reported (checked by decoding twice over buffers filled
// differently); it is then encoded again, which must write exactly the size
// promised, and decoded back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "encodings/runic_base64.h"

namespace {

constexpr uint32_t line_limits[] = { 0, 64, 76, 0x10 };

volatile uint8_t sink;

void consume( const std::vector<uint8_t> &data )
{
	uint8_t folded = 0;
	for( uint8_t byte : data )
	{
		folded = static_cast<uint8_t>( folded * 31 + byte );
	}
	sink = folded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 3 )
	{
		return 0;
	}
	const uint32_t variant = line_limits[ data[ 0 ] & 0x03 ]
	                       | ( static_cast<uint32_t>( 1 + ( ( data[ 0 ] >> 2 ) & 0x01 ) ) << 16 )
	                       | ( static_cast<uint32_t>( ( data[ 0 ] >> 3 ) % 5 ) << 24 )
	                       | ( static_cast<uint32_t>( data[ 1 ] % 6 ) << 28 );
	const uint8_t flags = data[ 2 ] & 0x03;
	const uint8_t *stream = data + 3;
	const size_t stream_size = size - 3;

	mishap_error_t *error = nullptr;
	size_t byte_stream_size = 0;

	if( runic_base64_stream_size_to_byte_stream( stream, stream_size, &byte_stream_size, variant, flags, &error ) != 1 )
	{
		mishap_error_free( &error );
		return 0;
	}
	if( byte_stream_size > stream_size )
	{
		abort();
	}
	constexpr size_t slack = 4;
	std::vector<uint8_t> zeros( byte_stream_size + slack, 0x00 );
	std::vector<uint8_t> ones( byte_stream_size + slack, 0xff );

	if( runic_base64_stream_copy_to_byte_stream( stream, stream_size, zeros.data(), zeros.size(), variant, flags, &error ) != 1 )
	{
		/* The copy is stricter than the size function (groups, padding mode). */
		mishap_error_free( &error );
		return 0;
	}
	if( runic_base64_stream_copy_to_byte_stream( stream, stream_size, ones.data(), ones.size(), variant, flags, &error ) != 1 )
	{
		abort();
	}
	for( size_t index = 0; index < byte_stream_size + slack; index++ )
	{
		const bool counted = index < byte_stream_size;
		/* Every counted byte written, nothing written past the count. */
		if( counted ? zeros[ index ] != ones[ index ] : ( zeros[ index ] != 0x00 || ones[ index ] != 0xff ) )
		{
			abort();
		}
	}
	zeros.resize( byte_stream_size );
	consume( zeros );

	/* The encoders take padding modes 1 to 3. */
	uint32_t encode_variant = variant;
	if( ( ( variant >> 24 ) & 0x0f ) == 4 || ( ( variant >> 24 ) & 0x0f ) == 0 )
	{
		encode_variant = ( variant & 0xf0ffffffUL ) | 0x03000000UL;
	}
	size_t encoded_size = 0;
	if( runic_base64_stream_size_from_byte_stream( zeros.data(), zeros.size(), &encoded_size, encode_variant, &error ) != 1 )
	{
		abort();
	}
	if( encoded_size == 0 )
	{
		mishap_error_free( &error );
		return 0;
	}
	std::vector<uint8_t> encoded( encoded_size );
	size_t index = 0;
	if( runic_base64_stream_with_index_copy_from_byte_stream( encoded.data(), encoded.size(), &index, zeros.data(), zeros.size(), encode_variant, &error ) != 1
	 || index != encoded_size )
	{
		abort();
	}
	size_t again_size = 0;
	std::vector<uint8_t> again( zeros.size() + 1 );
	if( runic_base64_stream_size_to_byte_stream( encoded.data(), encoded.size(), &again_size, encode_variant, 0, &error ) != 1
	 || again_size != zeros.size()
	 || runic_base64_stream_copy_to_byte_stream( encoded.data(), encoded.size(), again.data(), again.size(), encode_variant, 0, &error ) != 1 )
	{
		abort();
	}
	again.resize( zeros.size() );
	if( again != zeros )
	{
		abort();
	}
	consume( encoded );
	mishap_error_free( &error );
	return 0;
}
