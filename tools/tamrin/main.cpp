/*
 * tamrin: tells by its exit code whether a byte range of a file holds an XML
 * property list that can be read. On success it prints only the version
 * line; on failure the failed step and the backtrace.
 */
#include <cstdio>
#include <cstdlib>

#include "core/farrago.h"
#include "core/farrago_options.h"
#include "core/handle_owner.h"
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

/* Frees the property list, without an error handle, on the failure path. */
using property_list_handle = handle_owner<sorrel_property_list_t, sorrel_property_list_free>;

int main( int argc, char *argv[] )
{
	farrago::failure_report report;
	farrago::file_handle source_file;
	farrago::range_options options;

	/* Diagnostics are on from the start, before the options say otherwise. */
	farrago::attach_notification( 1 );
	farrago_output_version_fprint( stdout, "tamrin" );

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

	if( !farrago::source_open( source_file, source, report.handle() )
	 || !farrago::source_size( source_file, options.size, report.handle() ) )
	{
		return report.fail();
	}
	if( !farrago::check_size( options.size ) )
	{
		return EXIT_FAILURE;
	}
	/* A range the property list would refuse is refused before it is read. */
	if( sorrel_property_list_check_byte_stream_size( static_cast<size_t>( options.size ), report.handle() ) != 1 )
	{
		return report.fail( "Unable to read property list.\n" );
	}
	const farrago::buffer data = farrago::create_buffer( options.size );

	if( data == nullptr )
	{
		return EXIT_FAILURE;
	}
	if( !farrago::source_seek( source_file, options.offset, report.handle() ) )
	{
		return report.fail();
	}
	property_list_handle property_list;

	if( sorrel_property_list_initialize( property_list.address(), report.handle() ) != 1 )
	{
		return report.fail( "Unable to create property list.\n" );
	}
	if( !farrago::source_read( source_file, data.get(), options.size, report.handle() ) )
	{
		return report.fail();
	}
	if( sorrel_property_list_copy_from_byte_stream( property_list.get(), data.get(), static_cast<size_t>( options.size ),
	                                                report.handle() ) != 1 )
	{
		return report.fail( "Unable to read property list.\n" );
	}
	if( sorrel_property_list_free( property_list.address(), report.handle() ) != 1 )
	{
		return report.fail( "Unable to free property list.\n" );
	}
	if( !farrago::source_close( source_file, report.handle() ) )
	{
		return report.fail();
	}
	return EXIT_SUCCESS;
}
