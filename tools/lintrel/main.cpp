/*
 * lintrel: determines the Shell Link of a path. The lookup is done by the
 * Windows API; where it is absent, as here, the program parses its command
 * line and reports that it needs the API.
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
	std::fprintf( stream, "Use lintrel to determine a Shell Link from a path.\n\n" );
	std::fprintf( stream, "Usage: lintrel [ -12hvV ] path\n\n" );
	std::fprintf( stream, "\tpath: the path to determine the shell link of.\n" );
	std::fprintf( stream, "\t-h:   shows this help\n" );
	std::fprintf( stream, "\t-v:   verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:   print version\n" );
	std::fprintf( stream, "\n" );
}

int main( int argc, char *argv[] )
{
	int verbose = 0;

	farrago_output_version_fprint( stdout, "lintrel" );

	if( auto exit_code = farrago::parse_options( argc, argv, "hvV", usage_fprint,
	     [ & ]( int, const char * ) {
		     verbose = 1;
		     return farrago::option_status::accepted;
	     } ) )
	{
		return *exit_code;
	}
	if( farrago::operand( argc, argv, usage_fprint, "Missing path.\n" ) == nullptr )
	{
		return EXIT_FAILURE;
	}
	farrago::attach_notification( verbose );

	std::fprintf( stderr, "This program requires WINAPI.\n" );

	return EXIT_FAILURE;
}
