/*
 * The shared -o, -s and -v options of the programs that read a source range.
 */
#include "core/farrago_options.h"

#include "core/farrago.h"

namespace farrago {

bool range_options::take( int option, const char *argument )
{
	switch( option )
	{
		case 'o':
			offset = number_from_string( argument );
			return true;

		case 's':
			size = static_cast<uint64_t>( number_from_string( argument ) );
			return true;

		case 'v':
			verbose = 1;
			return true;

		default:
			return false;
	}
}

} // namespace farrago
