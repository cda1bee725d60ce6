/*
 * The shared -o, -s and -v options.
 */
#include "core/farrago_options.h"

namespace farrago {

// Every option is accepted, known or not, so the program's own handler can see it too; an unknown
// letter changes nothing here.
option_status range_option(
	range_options &options,
	int option,
	const char *argument )
{
	switch( option )
	{
		case 'o':
			options.offset = number_from_string( argument );
			break;

		case 's':
			// The parsed number is cast to unsigned, so a negative -s wraps to a very large size,
			// which later size checks refuse.
			options.size = static_cast<uint64_t>( number_from_string( argument ) );
			break;

		case 'v':
			options.verbose = 1;
			break;

		default:
			break;
	}
	return option_status::accepted;
}

} // namespace farrago
