// Records arbitrary text as messages, plain and with a system text, and
// checks that every stored message is a NUL-terminated text whose recorded
// size matches it and never exceeds 4096 bytes. The input is repeated to
// reach the cut at 4095 characters.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/mishap_error.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	const size_t repeat       = data[ 0 ] % 64 + 1;
	const uint32_t error_code = data[ 1 ];
	std::string text;
	for( size_t count = 0; count < repeat; count++ )
	{
		text.append( reinterpret_cast<const char *>( data + 2 ), size - 2 );
	}
	text = text.c_str(); // up to the first NUL

	mishap_error_t *error = nullptr;
	mishap_error_set( &error, 'a', 1, "%s", text.c_str() );
	mishap_system_set_error( &error, 'I', 4, error_code, "%s", text.c_str() );

	for( int32_t slot = 0; slot < error->number_of_messages; slot++ )
	{
		const size_t length = std::strlen( error->messages[ slot ] );
		if( length + 1 != error->sizes[ slot ] || error->sizes[ slot ] > MISHAP_MESSAGE_MAXIMUM_SIZE )
		{
			std::abort();
		}
	}
	char joined[ 2 * MISHAP_MESSAGE_MAXIMUM_SIZE + 2 ];
	if( mishap_error_backtrace_sprint( error, joined, sizeof( joined ) ) <= 0 )
	{
		std::abort();
	}
	mishap_error_free( &error );
	return 0;
}
