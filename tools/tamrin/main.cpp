/*
 * tamrin: tells by its exit code whether a byte range of a file holds an XML
 * property list that can be read. On success it prints only the version
 * line; on failure the failed step and the backtrace.
 */
#include <cstdio>

#include "core/farrago.h"
#include "core/farrago_probe.h"
#include "plist/sorrel_property_list.h"

void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use tamrin to determine information about a Property List (plist) file.\n\n" );
	std::fprintf( stream, "Usage: tamrin [ -o offset ] [ -s size ] [ -hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is the file size)\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

int main( int argc, char *argv[] )
{
	constexpr farrago::probed_object<sorrel_property_list_t> property_list = {
		.check_size     = sorrel_property_list_check_byte_stream_size,
		.initialize     = sorrel_property_list_initialize,
		.read           = sorrel_property_list_copy_from_byte_stream,
		.create_failure = "Unable to create property list.\n",
		.read_failure   = "Unable to read property list.\n",
		.free_failure   = "Unable to free property list.\n",
	};
	return farrago::probe_range<sorrel_property_list_t, sorrel_property_list_free>(
		argc, argv, "tamrin", usage_fprint, property_list );
}
