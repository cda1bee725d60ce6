#include <vector>

#include "compression/fuzz/fuzz_output.h"
#include "compression/mssearch.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	std::vector<uint8_t> decoded( size + 1 );

	if( mssearch_decode( decoded.data(), size, data, size, nullptr ) == 1 )
	{
		fuzz_output::consume( decoded.data(), size );
	}
	return 0;
}
