/*
 * sorvik: calculates an Adler-32 of a byte range of a file, by one of five
 * methods that all give the same checksum.
 */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "checksums/adler32.h"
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
	std::fprintf( stream, "Use sorvik to calculate an Adler-32 of file data.\n\n" );
	std::fprintf( stream, "Usage: sorvik [ -i initial_value ] [ -o offset ] [ -s size ]\n"
	                      "                  [ -12345hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-1:     use the basic calculation method\n" );
	std::fprintf( stream, "\t-2:     use the unfolded calculation method (default)\n" );
	std::fprintf( stream, "\t-3:     use the cpu-aligned calculation method\n" );
	std::fprintf( stream, "\t-4:     use the SIMD calculation method\n" );
	std::fprintf( stream, "\t-5:     use the zlib calculation method\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-i:     initial Adler-32 (default is 0)\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is the file size)\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

namespace {

/* The calculation of each method option, -1 to -5. */
constexpr adler32_calculate_function methods[] = {
	adler32_calculate_checksum_basic2,
	adler32_calculate_checksum_unfolded16_4,
	adler32_calculate_checksum_cpu_aligned,
	adler32_calculate_checksum_simd,
	adler32_calculate_checksum_zlib,
};

constexpr int zlib_method = 5;

} // namespace

int main( int argc, char *argv[] )
{
	farrago::range_options range;
	uint32_t initial_value = 0;
	int method             = 2;

	farrago_output_version_fprint( stdout, "sorvik" );

	if( auto exit_code = farrago::parse_options( argc, argv, "12345hi:o:s:vV", usage_fprint,
	     [ & ]( int option, const char *argument ) {
		     if( option == 'i' )
		     {
			     initial_value = static_cast<uint32_t>( farrago::number_from_string( argument ) );
		     }
		     else if( option >= '1' && option <= '9' )
		     {
			     method = option - '0';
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

	farrago::failure_report report;
	uint64_t size        = range.size;
	farrago::buffer data = farrago::read_source_range( source, range.offset, size, report.handle() );

	if( data == nullptr )
	{
		return report.fail();
	}
	/* zlib reports nothing, so it gets no error handle. */
	uint32_t checksum = 0;

	if( methods[ method - 1 ]( &checksum, data.get(), size, initial_value,
	     method == zlib_method ? nullptr : report.handle() ) != 1 )
	{
		return report.fail( "Unable to calculate Adler-32.\n" );
	}
	if( tattle_verbose != 0 )
	{
		tattle_print_data( data.get(), size, 0 );
	}
	data.reset();

	std::printf( "Calculated Adler-32: %" PRIu32 " (0x%08" PRIx32 ")\n", checksum, checksum );

	return EXIT_SUCCESS;
}
