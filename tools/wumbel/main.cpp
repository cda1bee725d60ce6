/*
 * wumbel: calculates a 32-bit XOR-32 of a byte range of a file, the data taken
 * as little-endian 32-bit words.
 */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "checksums/xor_checksum.h"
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
	std::fprintf( stream, "Use wumbel to calculate a 32-bit XOR-32 of file data.\n\n" );
	std::fprintf( stream, "Usage: wumbel [ -i initial_value ] [ -o offset ] [ -s size ]\n"
	                      "                [ -12hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-1:     use the basic calculation method\n" );
	std::fprintf( stream, "\t-2:     use the cpu-aligned calculation method (default)\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-i:     initial XOR-32 (default is 0)\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is the file size)\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

namespace {

using calculate_function = int ( * )( uint32_t *, const uint8_t *, size_t, uint32_t, mishap_error_t ** );

/* The calculation of each method option, -1 and -2. */
constexpr calculate_function methods[] = {
	xor32_calculate_checksum_little_endian_basic,
	xor32_calculate_checksum_little_endian_cpu_aligned,
};

} // namespace

int main( int argc, char *argv[] )
{
	farrago::range_options range;
	uint32_t initial_value = 0;
	// The default 2 picks the cpu-aligned calculation, the second entry of methods.
	int method = 2;

	farrago_output_version_fprint( stdout, "wumbel" );

	if( auto exit_code = farrago::parse_options( argc, argv, "12hi:o:s:vV", usage_fprint,
	     [ & ]( int option, const char *argument ) {
		     if( option == 'i' )
		     {
			     // When number_from_string gives a wider integer, the cast keeps it modulo 2^32,
			     // so 0x100000001 becomes 1.
			     initial_value = static_cast<uint32_t>( farrago::number_from_string( argument ) );
		     }
		     else if( option >= '1' && option <= '9' )
		     {
			     // The option digit becomes the method number: -1 gives method 1 and methods[0],
			     // the basic calculation, and -2 gives methods[1].
			     method = option - '0';
		     }
		     else
		     {
			     // Every other option, -o, -s and -v among them, goes to farrago::range_option,
			     // and its status is returned as this callback's own.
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
	// size is a copy of range.size handed to read_source_range. The same variable is then the
	// length that is checksummed and dumped.
	uint64_t size        = range.size;
	farrago::buffer data = farrago::read_source_range( source, range.offset, size, report.handle() );

	// A null buffer means the read failed, and report.fail supplies the exit code.
	if( data == nullptr )
	{
		return report.fail();
	}
	/* The XOR calculations get no error handle: a failure prints no backtrace. */
	uint32_t checksum = 0;

	// The index is method - 1 because the option digits count from 1.
	if( methods[ method - 1 ]( &checksum, data.get(), size, initial_value, nullptr ) != 1 )
	{
		return report.fail( "Unable to calculate XOR-32.\n" );
	}
	// The dump comes after the calculation, so a failed calculation shows no data.
	if( tattle_verbose != 0 )
	{
		tattle_print_data( data.get(), size, 0 );
	}
	// The buffer is released before the result is printed, since checksum holds all that is still
	// needed.
	data.reset();

	// For example, a checksum of 26 prints as 26 (0x0000001a).
	std::printf( "Calculated XOR-32: %" PRIu32 " (0x%08" PRIx32 ")\n", checksum, checksum );

	return EXIT_SUCCESS;
}
