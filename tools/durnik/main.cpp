/*
 * durnik: calculates a Fletcher-64 of a byte range of a file, over little-endian
 * 32-bit words; the size must be given with -s and be a multiple of 4.
 */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "checksums/fletcher.h"
#include "core/farrago.h"
#include "core/farrago_options.h"
#include "core/tattle.h"

void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use durnik to calculate a Fletcher-64 of file data.\n\n" );
	std::fprintf( stream, "Usage: durnik [ -i initial_value ] [ -o offset ] [ -s size ]\n"
	                      "[ -hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-i:     initial Fletcher-64 (default is 0)\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is 0)\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

int main( int argc, char *argv[] )
{
	farrago::range_options range;
	uint64_t initial_value = 0;

	farrago_output_version_fprint( stdout, "durnik" );

	if( auto exit_code = farrago::parse_options( argc, argv, "hi:o:s:vV", usage_fprint,
	     [ & ]( int option, const char *argument ) {
		     if( option == 'i' )
		     {
			     initial_value = static_cast<uint64_t>( farrago::number_from_string( argument ) );
		     }
		     else
		     {
			     return farrago::range_option( range, option, argument );
		     }
		     return farrago::option_status::accepted;
	     } ) )
	{
		return *exit_code;
	}
	const char *source = farrago::operand( argc, argv, usage_fprint );

	if( source == nullptr )
	{
		return EXIT_FAILURE;
	}
	farrago::attach_notification( range.verbose );

	/* The size is never taken from the file: it is checked and the buffer
	 * allocated before the source is opened. */
	farrago::failure_report report;

	if( !farrago::check_size( range.size ) )
	{
		return report.fail();
	}
	farrago::buffer data = farrago::create_buffer( range.size );

	if( data == nullptr )
	{
		return report.fail();
	}
	farrago::file_handle source_file;

	if( !farrago::source_open( source_file, source, report.handle() )
	 || !farrago::source_seek( source_file, range.offset, report.handle() )
	 || !farrago::source_read( source_file, data.get(), range.size, report.handle() )
	 || !farrago::source_close( source_file, report.handle() ) )
	{
		return report.fail();
	}
	uint64_t checksum = 0;

	if( fletcher64_calculate( &checksum, data.get(), range.size, initial_value, report.handle() ) != 1 )
	{
		return report.fail( "Unable to calculate Fletcher-64.\n" );
	}
	/* The data is dumped on every run, runs of equal lines folded. */
	tattle_print_data( data.get(), range.size, TATTLE_PRINT_DATA_FLAG_GROUP_DATA );
	data.reset();

	std::printf( "Calculated Fletcher-64: %" PRIu64 " (0x%08" PRIx64 ")\n", checksum, checksum );

	return EXIT_SUCCESS;
}
