/*
 * cymbrix: calculates a CRC-64 of a byte range of a file, by the table lookup
 * method (polynomial 0x259C84CBA6426349) or method 2 (0xAD93D23594C93659).
 */
#include <cstdint>
#include <cstdio>

#include "checksums/checksum_program.h"
#include "checksums/crc64.h"

// Prints the help text to stream, and a null stream prints nothing. The options listed here match
// the option string of the program description below.
void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use cymbrix to calculate a CRC-64 of file data.\n\n" );
	std::fprintf( stream, "Usage: cymbrix [ -i initial_value ] [ -o offset ]\n"
	                      "                [ -s size ] [ -12hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-1:     use the table lookup calculation method (default)\n" );
	std::fprintf( stream, "\t-2:     method 2\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-i:     initial CRC-64 (default is 0)\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is the file size)\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

namespace {

/* The calculation of each method option, -1 and -2. */
constexpr checksums::program_method<uint64_t> methods[] = {
	{ crc64_calculate, true },
	{ crc64_calculate_method2, true },
};

// In the option string, 1, 2, h, v and V are flags, while i, o and s each take an argument. The
// range order from_file goes with the help's default of the file size for -s.
constexpr checksums::program_description<uint64_t> program = {
	.name           = "cymbrix",
	.option_string  = "12hi:o:s:vV",
	.usage          = usage_fprint,
	.methods        = methods,
	.default_method = 1,
	.label          = "CRC-64",
	.order          = checksums::range_order::from_file,
	.dump           = checksums::data_dump::verbose_only,
};

// This is checked at compile time, so a description that is_valid rejects stops the build.
static_assert( checksums::is_valid( program ) );

} // namespace

int main( int argc, char *argv[] )
{
	// All parsing, reading and printing happens in run_program, and its return value becomes the
	// exit status.
	return checksums::run_program( program, argc, argv );
}
