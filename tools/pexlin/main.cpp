/*
 * pexlin: calculates a 64-bit XOR-64 of a byte range of a file, the data taken
 * as little-endian 64-bit words.
 */
#include <cstdint>
#include <cstdio>

#include "checksums/checksum_program.h"
#include "checksums/xor_checksum.h"

void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use pexlin to calculate a 64-bit XOR-64 of file data.\n\n" );
	std::fprintf( stream, "Usage: pexlin [ -i initial_value ] [ -o offset ] [ -s size ]\n"
	                      "                [ -12hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-1:     use the basic calculation method\n" );
	std::fprintf( stream, "\t-2:     use the cpu-aligned calculation method (default)\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-i:     initial XOR-64 (default is 0)\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is the file size)\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

namespace {

/* The calculation of each method option, -1 and -2; they get no error handle,
 * so a failure prints no backtrace. */
constexpr checksums::program_method<uint64_t> methods[] = {
	{ xor64_calculate_checksum_little_endian_basic, false },
	{ xor64_calculate_checksum_little_endian_cpu_aligned, false },
};

constexpr checksums::program_description<uint64_t> program = {
	.name           = "pexlin",
	.option_string  = "12hi:o:s:vV",
	.usage          = usage_fprint,
	.methods        = methods,
	.default_method = 2,
	.label          = "XOR-64",
	.order          = checksums::range_order::from_file,
	.dump           = checksums::data_dump::verbose_only,
};

static_assert( checksums::is_valid( program ) );

} // namespace

int main( int argc, char *argv[] )
{
	return checksums::run_program( program, argc, argv );
}
