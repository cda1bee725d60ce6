/*
 * ombrel: decompresses zlib compressed data from a byte range of a file into
 * the file named after the source with ".ombreled" appended, with this
 * suite's deflate decoder (-2, the default) or with zlib's (-1).
 */
#include <cstdio>
#include <cstdlib>

#include <zlib.h>

#include "compression/deflate.h"
#include "core/farrago.h"
#include "core/farrago_decompress.h"

namespace {

/* zlib's one-call decompression in the decompressors' calling convention.
 * It reports only its status, so nothing is added to the error object. */
int ombrel_zlib_uncompress(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	uint8_t *uncompressed_data,
	size_t *uncompressed_data_size,
	mishap_error_t ** )
{
	uLongf destination_length = *uncompressed_data_size;

	if( uncompress( uncompressed_data, &destination_length, compressed_data, compressed_data_size ) != Z_OK )
	{
		return -1;
	}
	*uncompressed_data_size = destination_length;

	return 1;
}

} // namespace

void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use ombrel to decompress data as zlib compressed data.\n\n" );
	std::fprintf( stream, "Usage: ombrel [ -o offset ] [ -s size ] [ -12hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-1:     use the zlib decompression method\n" );
	std::fprintf( stream, "\t-2:     use the internal decompression method (default)\n" );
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
	int method = 2;

	farrago_output_version_fprint( stdout, "ombrel" );

	if( auto exit_code = farrago::parse_options( argc, argv, "12ho:s:vV", usage_fprint,
	     [ & ]( int option, const char *argument ) {
		     if( option == '1' || option == '2' )
		     {
			     method = option - '0';
		     }
		     return farrago::range_option( options, option, argument );
	     } ) )
	{
		return *exit_code;
	}
	const char *source = farrago::operand( argc, argv, usage_fprint );

	if( source == nullptr )
	{
		return EXIT_FAILURE;
	}
	farrago::attach_notification( options.verbose );

	const farrago::decompress_function decompress = ( method == 1 ) ? ombrel_zlib_uncompress : deflate_decompress_zlib;

	if( !farrago::decompress_to_named_file( source, options.offset, options.size, "%s.ombreled", decompress, report.handle() ) )
	{
		return report.fail();
	}
	std::fprintf( stdout, "Z decompression:\tSUCCESS\n" );

	return EXIT_SUCCESS;
}
