/*
 * The options that every program reading a source range shares: -o offset,
 * -s size and -v, taken inside a program's option handler:
 *
 *   if( range.take( option, argument ) ) return farrago::option_status::accepted;
 */
#pragma once

#include <cstdint>

namespace farrago {

struct range_options
{
	int64_t offset = 0; /* -o, from the start of the file */
	uint64_t size  = 0; /* -s; 0 means the size of the file; a negative -s wraps to a size above the maximum */
	int verbose    = 0; /* -v */

	/* Takes -o, -s or -v with its argument (decimal, as atol reads it);
	 * false for any other option. */
	[[nodiscard]] bool take( int option, const char *argument );
};

} // namespace farrago
