// Base32 decoding of arbitrary input under a variant and flags chosen by the
// first two bytes. The copy must never write past the size the size function
// counted; a stream that decodes is encoded again, which must write exactly
// the size promised and decode back to the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "encodings/runic_base32.h"

namespace {

constexpr uint32_t line_limits[] = { 0, 64, 76, 0x20 };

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

/* Decodes into a buffer of the counted size plus a margin filled with
 * `fill`; the margin must stay untouched. */
bool decode( const uint8_t *stream, size_t stream_size, size_t byte_stream_size, uint32_t variant, uint8_t flags, uint8_t fill, std::vector<uint8_t> &decoded )
{
	mishap_error_t *error = nullptr;

	decoded.assign( byte_stream_size + 16, fill );

	const int result = runic_base32_stream_copy_to_byte_stream( stream, stream_size, decoded.data(), decoded.size(), variant, flags, &error );

	mishap_error_free( &error );

	for( size_t index = byte_stream_size; index < decoded.size(); index++ )
	{
		if( decoded[ index ] != fill )
		{
			abort();
		}
	}
	decoded.resize( byte_stream_size );

	return result == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	const uint32_t variant = line_limits[ data[ 0 ] & 0x03 ]
	                       | ( static_cast<uint32_t>( ( data[ 0 ] >> 2 ) & 0x03 ) << 16 )
	                       | ( static_cast<uint32_t>( data[ 1 ] >> 6 ) << 24 )
	                       | ( static_cast<uint32_t>( ( data[ 0 ] >> 4 ) % 6 ) << 28 );
	const uint8_t flags = data[ 1 ] & 0x03;
	const uint8_t *stream = data + 2;
	const size_t stream_size = size - 2;

	mishap_error_t *error = nullptr;
	size_t byte_stream_size = 0;

	if( runic_base32_stream_size_to_byte_stream( stream, stream_size, &byte_stream_size, variant, flags, &error ) != 1 )
	{
		mishap_error_free( &error );
		return 0;
	}
	if( byte_stream_size > stream_size )
	{
		abort();
	}
	std::vector<uint8_t> decoded;
	std::vector<uint8_t> decoded_again;

	/* The copy is stricter than the size function (a group stands on one
	 * line, only the last one is padded), so it may still fail. */
	const bool copied = decode( stream, stream_size, byte_stream_size, variant, flags, 0x00, decoded );

	if( decode( stream, stream_size, byte_stream_size, variant, flags, 0xff, decoded_again ) != copied )
	{
		abort();
	}
	if( !copied )
	{
		return 0;
	}
	consume( decoded );

	size_t encoded_size = 0;
	if( runic_base32_stream_size_from_byte_stream( decoded.data(), decoded.size(), &encoded_size, variant, &error ) != 1 )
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
	if( runic_base32_stream_with_index_copy_from_byte_stream( encoded.data(), encoded.size(), &index, decoded.data(), decoded.size(), variant, &error ) != 1
	 || index != encoded_size )
	{
		abort();
	}
	std::vector<uint8_t> again( decoded.size() );
	if( runic_base32_stream_copy_to_byte_stream( encoded.data(), encoded.size(), again.data(), again.size(), variant, 0, &error ) != 1
	 || again != decoded )
	{
		abort();
	}
	consume( encoded );
	mishap_error_free( &error );
	return 0;
}
