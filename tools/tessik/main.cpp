/*
 * tessik: determines the Shell Folder of a path. The lookup is done by the
 * Windows API; where it is absent, as here, the program parses its command
 * line and reports that it needs the API. It examines no operand.
 */
#include <cstdio>
#include <cstdlib>

#include "core/farrago.h"

void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	/* The synopsis shows -1 and -2, which the option string does not take. */
	std::fprintf( stream, "Use tessik to determine a Shell Folder from a path.\n\n" );
	std::fprintf( stream, "Usage: tessik [ -12hvV ] path\n\n" );
	std::fprintf( stream, "\tpath: the path to determine the shell folder of.\n" );
	std::fprintf( stream, "\t-h:   shows this help\n" );
	std::fprintf( stream, "\t-v:   verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:   print version\n" );
	std::fprintf( stream, "\n" );
}

int main( int argc, char *argv[] )
{
	int verbose = 0;

	farrago_output_version_fprint( stdout, "tessik" );

	if( auto exit_code = farrago::parse_options( argc, argv, "hvV", usage_fprint,
	     [ & ]( int, const char * ) {
		     verbose = 1;
		     return farrago::option_status::accepted;
	     } ) )
	{
		return *exit_code;
	}
	farrago::attach_notification( verbose );

	std::fprintf( stderr, "This program requires WINAPI.\n" );

	return EXIT_FAILURE;
}
