// Splits the input at NUL bytes into a command line and runs the frame's
// option loop and operand step over it, as a program's main does, with the
// number conversion on every option argument. Run libFuzzer with
// -close_fd_mask=3: the usage texts and messages go to stdout and stderr.

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/farrago.h"

namespace {

void usage_fprint( FILE *stream )
{
	std::fputs( "usage\n", stream );
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	std::vector<std::string> elements { "fuzz" };
	std::string element;
	for( size_t index = 0; index < size && elements.size() < 64; index++ )
	{
		if( data[ index ] == 0 )
		{
			elements.push_back( element );
			element.clear();
		}
		else
		{
			element.push_back( static_cast<char>( data[ index ] ) );
		}
	}
	elements.push_back( element );

	std::vector<char *> argv;
	for( std::string &item : elements )
	{
		argv.push_back( item.data() );
	}
	argv.push_back( nullptr );
	const int argc = static_cast<int>( elements.size() );

	::optind = 0; // full re-initialisation of getopt for every input

	/* Unsigned, so that adding parsed numbers wraps instead of overflowing. */
	volatile uint64_t sum = 0;
	auto exit_code = farrago::parse_options( argc, argv.data(), "12d:ho:s:t:vV", usage_fprint,
	 [ & ]( int option, const char *argument ) {
		 if( option == 'd' || option == 'o' || option == 's' )
		 {
			 sum = sum + static_cast<uint64_t>( farrago::number_from_string( argument ) );
		 }
		 return option == '2' ? farrago::option_status::rejected : farrago::option_status::accepted;
	 } );
	if( !exit_code )
	{
		const char *source = farrago::operand( argc, argv.data(), usage_fprint );
		if( source != nullptr )
		{
			sum = sum + static_cast<uint8_t>( source[ 0 ] );
		}
	}
	return 0;
}
