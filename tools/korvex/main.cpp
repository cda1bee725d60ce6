/*
 * korvex: tells by its exit code whether a byte range of a file is a
 * readable Windows Event Log binary XML document (names and template
 * definitions at offsets relative to the range, byte-stream strings in
 * Windows-1252). On success it prints only the version line; on failure the
 * failed step and the backtrace.
 */
#include <cstdio>
#include <cstdlib>

#include "binxml/kestrel_xml_document.h"
#include "core/farrago.h"
#include "core/farrago_options.h"
#include "core/handle_owner.h"
#include "encodings/runic_codepage.h"

void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use korvex to determine information about a Windows Event Log binary XML document file.\n\n" );
	std::fprintf( stream, "Usage: korvex [ -o offset ] [ -s size ] [ -hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is the file size)\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

/* Frees the document, without an error handle, on the failure path. */
using document_handle = handle_owner<kestrel_xml_document_t, kestrel_xml_document_free>;

int main( int argc, char *argv[] )
{
	farrago::failure_report report;
	farrago::file_handle source_file;
	farrago::range_options options;

	/* Diagnostics are on from the start, before the options say otherwise. */
	farrago::attach_notification( 1 );
	farrago_output_version_fprint( stdout, "korvex" );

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
	/* A range the reader would refuse is refused before it is read. */
	if( kestrel_xml_document_check_data_size( static_cast<size_t>( options.size ), report.handle() ) != 1 )
	{
		return report.fail( "Unable to read XML document.\n" );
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
	document_handle document;

	if( kestrel_xml_document_initialize( document.address(), report.handle() ) != 1 )
	{
		return report.fail( "Unable to create XML document.\n" );
	}
	if( !farrago::source_read( source_file, data.get(), options.size, report.handle() ) )
	{
		return report.fail();
	}
	if( kestrel_xml_document_read( document.get(), data.get(), static_cast<size_t>( options.size ), 0,
	     RUNIC_CODEPAGE_WINDOWS_1252, KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS, report.handle() ) != 1 )
	{
		return report.fail( "Unable to read XML document.\n" );
	}
	if( kestrel_xml_document_free( document.address(), report.handle() ) != 1 )
	{
		return report.fail( "Unable to free XML document.\n" );
	}
	if( !farrago::source_close( source_file, report.handle() ) )
	{
		return report.fail();
	}
	return EXIT_SUCCESS;
}
