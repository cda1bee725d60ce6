/*
 * vospar: decompresses LZFSE compressed data from a byte range of a file into
 * the file named after the source with ".vospared" appended.
 */
#include <cstdio>
#include <cstdlib>

#include "compression/lzfse.h"
#include "core/farrago.h"
#include "core/farrago_decompress.h"

// Prints the help text to stream, and a null stream prints nothing.
void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use vospar to decompress data as LZFSE compressed data.\n\n" );
	std::fprintf( stream, "Usage: vospar [ -o offset ] [ -s size ] [ -hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is the file size)\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

int main( int argc, char *argv[] )
{
	farrago::failure_report report;
	farrago::range_options options;

	farrago_output_version_fprint( stdout, "vospar" );

	// -o, -s and -v reach options only through farrago::range_option.
	if( auto exit_code = farrago::parse_options( argc, argv, "ho:s:vV", usage_fprint,
	     [ & ]( int option, const char *argument ) { return farrago::range_option( options, option, argument ); } ) )
	{
		return *exit_code;
	}
	const char *source = farrago::operand( argc, argv, usage_fprint );

	if( source == nullptr )
	{
		return EXIT_FAILURE;
	}
	farrago::attach_notification( options.verbose );

	// The output name is the source path with .vospared appended through the %s format.
	// lzfse_decompress is handed in as the function that does the decompression.
	if( !farrago::decompress_to_named_file( source, options.offset, options.size, "%s.vospared", lzfse_decompress, report.handle() ) )
	{
		// Any failure in the helper ends here, with report.fail giving the exit code and no
		// SUCCESS line printed.
		return report.fail();
	}
	std::fprintf( stdout, "LZFSE decompression:\tSUCCESS\n" );

	return EXIT_SUCCESS;
}
