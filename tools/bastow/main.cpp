/*
 * bastow: calculates a Fletcher-32 of a byte range of a file, over bytes; the
 * size must be given with -s. The initial value is taken and not used.
 */
#include <cstdint>
#include <cstdio>

#include "checksums/checksum_program.h"
#include "checksums/fletcher.h"

void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use bastow to calculate a Fletcher-32 of file data.\n\n" );
	std::fprintf( stream, "Usage: bastow [ -i initial_value ] [ -o offset ] [ -s size ]\n"
	                      "                     [ -hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-i:     initial Fletcher-32 (default is 0)\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is 0)\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

namespace {

/* Fletcher-32 gets no error handle: a failure prints no backtrace. */
constexpr checksums::block_functions<uint32_t> fletcher32_blocks = {
	checksums::fletcher32_begin, checksums::fletcher32_update, checksums::fletcher32_finish };

constexpr checksums::program_method<uint32_t> methods[] = {
	{ fletcher32_calculate, false, &fletcher32_blocks },
};

constexpr checksums::program_description<uint32_t> program = {
	.name           = "bastow",
	.option_string  = "hi:o:s:vV",
	.usage          = usage_fprint,
	.methods        = methods,
	.default_method = 1,
	.label          = "Fletcher-32",
	.order          = checksums::range_order::given_size_first,
	.dump           = checksums::data_dump::always_grouped,
};

static_assert( checksums::is_valid( program ) );

} // namespace

int main( int argc, char *argv[] )
{
	return checksums::run_program( program, argc, argv );
}
