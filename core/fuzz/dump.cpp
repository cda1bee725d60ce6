// Dumps arbitrary data with and without grouping and checks the character
// count against the text actually written. The first byte selects the flags.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/tattle.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size == 0 )
	{
		return 0;
	}
	const uint8_t flags = data[ 0 ] & TATTLE_PRINT_DATA_FLAG_GROUP_DATA;

	char *text       = nullptr;
	size_t text_size = 0;
	FILE *stream     = open_memstream( &text, &text_size );
	if( stream == nullptr )
	{
		return 0;
	}
	tattle_stream = stream;
	const int64_t count = tattle_print_data( data + 1, size - 1, flags );
	tattle_stream = nullptr;
	std::fclose( stream );

	// Every line ends in a newline, and the result counts every character.
	if( count < 0 || static_cast<size_t>( count ) != text_size || text_size == 0 || text[ text_size - 1 ] != '\n' )
	{
		std::abort();
	}
	std::free( text );
	return 0;
}
