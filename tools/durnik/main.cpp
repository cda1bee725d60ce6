/*
 * durnik: calculates a Fletcher-64 of a byte range of a file, over little-endian
 * 32-bit words; the size must be given with -s and be a multiple of 4.
 */
#include <cstdint>
#include <cstdio>

#include "checksums/checksum_program.h"
#include "checksums/fletcher.h"

// Prints the help text to stream, and a null stream prints nothing.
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

namespace {

// The begin, update and finish functions of Fletcher-64 give the method a block-by-block form of
// the calculation, next to the one-call fletcher64_calculate.
constexpr checksums::block_functions<uint64_t> fletcher64_blocks = {
	checksums::fletcher64_begin, checksums::fletcher64_update, checksums::fletcher64_finish };

// This is the only method, so the option string has no -1 or -2 and default_method 1 picks this
// entry.
constexpr checksums::program_method<uint64_t> methods[] = {
	{ fletcher64_calculate, true, &fletcher64_blocks },
};

// given_size_first goes with the help's default of 0 for -s, rather than the file size used by
// cymbrix. The dump is always_grouped, as in bastow.
constexpr checksums::program_description<uint64_t> program = {
	.name           = "durnik",
	.option_string  = "hi:o:s:vV",
	.usage          = usage_fprint,
	.methods        = methods,
	.default_method = 1,
	.label          = "Fletcher-64",
	.order          = checksums::range_order::given_size_first,
	.dump           = checksums::data_dump::always_grouped,
};

// This is checked at compile time, so a description that is_valid rejects stops the build.
static_assert( checksums::is_valid( program ) );

} // namespace

int main( int argc, char *argv[] )
{
	// Parsing, reading and printing all happen in run_program, and its result is the exit status.
	return checksums::run_program( program, argc, argv );
}
