/*
 * sorvik: calculates an Adler-32 of a byte range of a file, by one of five
 * methods that all give the same checksum.
 */
#include <cstdint>
#include <cstdio>

#include "checksums/adler32.h"
#include "checksums/checksum_program.h"

// Prints the help text to stream, and a null stream prints nothing. The -1 to -5 lines name the
// methods entries in the same order as the array.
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

/* The calculation of each method option, -1 to -5; zlib reports nothing, so
 * it gets no error handle. */
constexpr checksums::program_method<uint32_t> methods[] = {
	{ adler32_calculate_checksum_basic2, true },
	{ adler32_calculate_checksum_unfolded16_4, true },
	{ adler32_calculate_checksum_cpu_aligned, true },
	{ adler32_calculate_checksum_simd, true },
	{ adler32_calculate_checksum_zlib, false },
};

// Options -1 to -5 name the methods entries in order, so default_method 2 picks the unfolded
// calculation, which the usage text marks as the default. The option string lists the same five
// digits.
constexpr checksums::program_description<uint32_t> program = {
	.name           = "sorvik",
	.option_string  = "12345hi:o:s:vV",
	.usage          = usage_fprint,
	.methods        = methods,
	.default_method = 2,
	.label          = "Adler-32",
	.order          = checksums::range_order::from_file,
	.dump           = checksums::data_dump::verbose_only,
};

// Any description that is_valid rejects fails the build instead of failing at run time.
static_assert( checksums::is_valid( program ) );

} // namespace

int main( int argc, char *argv[] )
{
	// run_program does all the work from the description: option parsing, reading the range,
	// calculation and output. Its return is the exit code.
	return checksums::run_program( program, argc, argv );
}
