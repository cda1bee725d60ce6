/*
 * selvane: unpacks 7-bit ASCII compressed data from a byte range of a file and
 * shows the packed and the unpacked bytes as hexadecimal dumps.
 */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "compression/ascii7.h"
#include "core/farrago.h"
#include "core/farrago_options.h"
#include "core/tattle.h"

// Prints the help text to stream, and a null stream prints nothing.
void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use selvane to decompress 7-bit ASCII compressed data.\n\n" );
	std::fprintf( stream, "Usage: selvane [ -o offset ] [ -s size ] [ -hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is the file size)\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

// The steps run in this order: open, size, check, buffers, seek, read, dump, decompress, dump,
// close. No failure path prints a result line, only SUCCESS at the end.
int main( int argc, char *argv[] )
{
	farrago::failure_report report;
	farrago::file_handle source_file;
	farrago::range_options options;

	farrago_output_version_fprint( stdout, "selvane" );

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

	// options.size is handed to source_size before check_size tests it, and the value left there
	// sizes both the read buffer and the read.
	if( !farrago::source_open( source_file, source, report.handle() )
	 || !farrago::source_size( source_file, options.size, report.handle() ) || !farrago::check_size( options.size ) )
	{
		return report.fail();
	}
	// A failed buffer returns EXIT_FAILURE directly, without report.fail.
	const farrago::buffer compressed_data = farrago::create_buffer( options.size );

	if( compressed_data == nullptr )
	{
		return EXIT_FAILURE;
	}
	/* The first byte plus the whole 7-bit characters of the rest. */
	const uint64_t uncompressed_size = ascii7_unpacked_size( options.size );

	const farrago::buffer uncompressed_data =
	    farrago::create_buffer( uncompressed_size, "Unable to create uncompressed data buffer.\n" );

	if( uncompressed_data == nullptr )
	{
		return EXIT_FAILURE;
	}
	if( !farrago::source_seek( source_file, options.offset, report.handle() ) )
	{
		return report.fail();
	}
	char destination_name[ farrago::destination_name_size ];

	if( !farrago::set_destination_name( destination_name, "%s.selvaneed", source ) )
	{
		return EXIT_FAILURE;
	}
	// The offset is printed signed and also as at least eight hex digits of its unsigned value, so
	// -1 prints as -1 (0xffffffffffffffff).
	std::fprintf( stdout, "Starting 7-bit ASCII decompression of: %s at offset: %" PRIi64 " (0x%08" PRIx64 ").\n", source,
	              options.offset, static_cast<uint64_t>( options.offset ) );

	if( !farrago::source_read( source_file, compressed_data.get(), options.size, report.handle() ) )
	{
		return report.fail();
	}
	std::fprintf( stderr, "Compressed data:\n" );
	// The compressed dump is printed on every run with flags 0, not only in verbose mode.
	tattle_print_data( compressed_data.get(), static_cast<size_t>( options.size ), 0 );

	/* No error handle: a failure here has no backtrace to print. */
	if( ascii7_decompress( uncompressed_data.get(), static_cast<size_t>( uncompressed_size ), compressed_data.get(),
	                       static_cast<size_t>( options.size ), nullptr ) != 1 )
	{
		// report.fail prints this line, and the return comes before any uncompressed dump.
		return report.fail( "Unable to decompress data.\n" );
	}
	std::fprintf( stderr, "Uncompressed data:\n" );
	// The dump covers the full uncompressed_size computed from the input size.
	tattle_print_data( uncompressed_data.get(), static_cast<size_t>( uncompressed_size ), 0 );

	// The source is closed only after both dumps, so a failed close still fails the run after all
	// the output has been shown.
	if( !farrago::source_close( source_file, report.handle() ) )
	{
		return report.fail();
	}
	std::fprintf( stdout, "7-bit ASCII decompression:\tSUCCESS\n" );

	return EXIT_SUCCESS;
}
