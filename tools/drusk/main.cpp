/*
 * drusk: decodes a Windows Search encoded property value from a byte range of
 * a file: descrambles it, decompresses a byte-index compressed payload, and
 * shows the value as run-length UTF-16 text, code page 1252 text or raw
 * bytes, all through the notification stream.
 */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "compression/mssearch.h"
#include "compression/mssearch_value.h"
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
	std::fprintf( stream, "Use drusk to decode MS Search encoded data.\n\n" );
	std::fprintf( stream, "Usage: drusk [ -o offset ] [ -s size ] [ -hvV ] source\n\n" );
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
	// Errors are collected through report.handle(), and report.fail() turns them into the exit
	// status. The check_size and buffer failures below return EXIT_FAILURE without going through
	// the report.
	farrago::failure_report report;
	farrago::file_handle source_file;
	farrago::range_options options;

	/* Diagnostics are on from the start, before the options say otherwise. */
	farrago::attach_notification( 1 );
	farrago_output_version_fprint( stdout, "drusk" );

	if( auto exit_code = farrago::parse_options( argc, argv, "ho:s:vV", usage_fprint,
	     [ & ]( int option, const char *argument ) { return farrago::range_option( options, option, argument ); } ) )
	{
		return *exit_code;
	}
	// The first operand is the source path. Without one, the program ends with failure before
	// anything is opened.
	const char *source = farrago::operand( argc, argv, usage_fprint );

	if( source == nullptr )
	{
		return EXIT_FAILURE;
	}
	// After parsing, the verbosity chosen by -v replaces the one set at the start.
	farrago::attach_notification( options.verbose );

	// After this step, options.size is the size used for both buffers, the read and every decoding
	// stage.
	if( !farrago::source_open( source_file, source, report.handle() )
	 || !farrago::source_size( source_file, options.size, report.handle() ) )
	{
		return report.fail();
	}
	if( !farrago::check_size( options.size ) )
	{
		return EXIT_FAILURE;
	}
	// Both buffers have the same size, so the decoded output can hold at most as many bytes as
	// were read.
	const farrago::buffer encoded_data = farrago::create_buffer( options.size );

	if( encoded_data == nullptr )
	{
		return EXIT_FAILURE;
	}
	farrago::buffer decoded_data = farrago::create_buffer( options.size, "Unable to create decoded data buffer.\n" );

	if( decoded_data == nullptr )
	{
		return report.fail();
	}
	char destination_name[ farrago::destination_name_size ];

	// The source is positioned at the offset before the single read below.
	if( !farrago::source_seek( source_file, options.offset, report.handle() )
	 || !farrago::set_destination_name( destination_name, "%s.mssearch.decoded", source ) )
	{
		return report.fail();
	}
	// The offset is printed twice, once as signed decimal and once cast to unsigned for
	// hexadecimal. For example, an offset of 4096 prints "4096 (0x00001000)".
	std::fprintf( stdout, "Starting MS Search decoding data of: %s at offset: %" PRIi64 " (0x%08" PRIx64 ").\n", source,
	              options.offset, static_cast<uint64_t>( options.offset ) );

	if( !farrago::source_read( source_file, encoded_data.get(), options.size, report.handle() ) )
	{
		return report.fail();
	}
	// The size is converted to size_t once and then shared by the dumps, the decode and the value
	// stage.
	const size_t value_size = static_cast<size_t>( options.size );

	std::fprintf( stderr, "Encoded data:\n" );
	// The encoded bytes are dumped before decoding, so they appear even when decoding fails.
	tattle_print_data( encoded_data.get(), value_size, 0 );

	// Only a return value of 1 counts as success; any other value fails with the added message.
	if( mssearch_decode( decoded_data.get(), value_size, encoded_data.get(), value_size, report.handle() ) != 1 )
	{
		return report.fail( "Unable to decode data.\n" );
	}
	std::fprintf( stderr, "Decoded data:\n" );
	tattle_print_data( decoded_data.get(), value_size, 0 );

	/* The stage's messages carry the name of the function that runs it. */
	if( mssearch_decode_value( decoded_data.get(), value_size, "main", stderr, report.handle() ) != 1 )
	{
		return report.fail();
	}
	// The close is reached only when every earlier step has succeeded.
	if( !farrago::source_close( source_file, report.handle() ) )
	{
		return report.fail();
	}
	// The success line goes to stdout, while the dumps and the decoded value went to stderr.
	std::fprintf( stdout, "MS Search decoding:\tSUCCESS\n" );

	return EXIT_SUCCESS;
}
