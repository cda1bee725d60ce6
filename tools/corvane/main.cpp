/*
 * corvane: saves a Windows Registry key to a Registry hive file. The saving is
 * done by the Windows API; where it is absent, as here, the program parses its
 * command line and reports that it needs the API.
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
	std::fprintf( stream, "Use corvane to save a Windows Registry key to a Registry hive file.\n\n" );
	std::fprintf( stream, "Usage: corvane [ -12hvV ] key_path target\n\n" );
	std::fprintf( stream, "\tkey_path: the path of the Windows Registry key.\n" );
	std::fprintf( stream, "\ttarget:   specify the target file to write the output data.\n\n" );
	std::fprintf( stream, "\t-1:       write output in REG_STANDARD_FORMAT (default)\n" );
	std::fprintf( stream, "\t-2:       write output in REG_LATEST_FORMAT\n" );
	std::fprintf( stream, "\t-h:       shows this help\n" );
	std::fprintf( stream, "\t-v:       verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:       print version\n" );
	std::fprintf( stream, "\n" );
}

int main( int argc, char *argv[] )
{
	int verbose = 0;

	farrago_output_version_fprint( stdout, "corvane" );

	if( auto exit_code = farrago::parse_options( argc, argv, "12hvV", usage_fprint,
	     [ & ]( int option, const char * ) {
		     if( option == 'v' )
		     {
			     verbose = 1;
		     }
		     /* -1 and -2 choose a hive format, which only the API writes. */
		     return farrago::option_status::accepted;
	     } ) )
	{
		return *exit_code;
	}
	if( farrago::operand( argc, argv, usage_fprint, "Missing key path.\n" ) == nullptr
	 || farrago::operand( argc, argv, usage_fprint, "Missing target file.\n", 1 ) == nullptr )
	{
		return EXIT_FAILURE;
	}
	farrago::attach_notification( verbose );

	std::fprintf( stderr, "This program requires WINAPI.\n" );

	return EXIT_FAILURE;
}
