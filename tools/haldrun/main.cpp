/*
 * haldrun: decompresses LZXPRESS data (plain LZ77 with -1, LZ77+Huffman with
 * -2) from a byte range of a file into a -t target or hexadecimal dumps.
 */
#include <cstdio>
#include <cstdlib>

#include "compression/basalt_lzxpress.h"
#include "core/farrago.h"
#include "core/farrago_target.h"

void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use haldrun to decompress LZXPRESS compressed data.\n\n" );
	std::fprintf( stream, "Usage: haldrun [ -d size ] [ -o offset ] [ -s size ]\n"
	                      "                          [ -t target ] [ -12hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-1:     use the LZ77 + DIRECT2 decompression method (default)\n" );
	std::fprintf( stream, "\t-2:     use the Huffman decompression method\n" );
	std::fprintf( stream, "\t-d:     size of the decompressed data (default is 65536).\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is the file size)\n" );
	std::fprintf( stream, "\t-t:     specify the target file to write the output data,\n"
	                      "\t        by default the data will be written to stdout in\n"
	                      "\t        hexadecimal representation\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

int main( int argc, char *argv[] )
{
	farrago::failure_report report;
	farrago::range_options options;
	// Value-initialized, so target_path stays null unless -t is given and uncompressed_size stays
	// 0 unless -d is given.
	farrago::target_request request {};
	// 1 selects plain LZXPRESS and 2 selects LZ77+Huffman, and 1 is the default as the help
	// states.
	uint32_t method = 1;

	farrago_output_version_fprint( stdout, "haldrun" );

	// In the option string, d, o, s and t take an argument, while 1, 2, h, v and V are flags.
	if( auto exit_code = farrago::parse_options( argc, argv, "d:ho:s:t:vV12", usage_fprint,
	     [ & ]( int option, const char *argument ) {
		     switch( option )
		     {
			     case '1':
				     method = 1;
				     break;
			     case '2':
				     method = 2;
				     break;
			     case 'd':
				     // The parsed number is cast to uint64_t and stored as the expected
				     // decompressed size.
				     request.uncompressed_size = static_cast<uint64_t>( farrago::number_from_string( argument ) );
				     break;
			     case 't':
				     request.target_path = argument;
				     break;
			     default:
				     break;
		     }
		     // Every option, including those handled in the switch, is passed on to range_option,
		     // and its status is the one returned to the parser.
		     return farrago::range_option( options, option, argument );
	     } ) )
	{
		return *exit_code;
	}
	// The first operand is the source path. Without one, the program ends with failure.
	request.source_path = farrago::operand( argc, argv, usage_fprint );

	if( request.source_path == nullptr )
	{
		return EXIT_FAILURE;
	}
	farrago::attach_notification( options.verbose );

	// The range is copied into the request only after all options are parsed, so the order of -o
	// and -s on the command line does not matter.
	request.offset      = options.offset;
	request.size        = options.size;
	request.format_name = "LZXPRESS";

	// method 2 picks the Huffman decompressor, and any other value picks the plain one; only 1 and
	// 2 can be set.
	if( !farrago::decompress_to_target( request, method == 2 ? basalt_lzxpress_huffman_decompress : basalt_lzxpress_decompress,
	                                    report.handle() ) )
	{
		// Here report.fail() is called only for its output. The exit status is EXIT_FAILURE,
		// returned after the FAILURE line.
		report.fail();
		std::fprintf( stdout, "LZXPRESS decompression:\tFAILURE\n" );
		return EXIT_FAILURE;
	}
	// The success line is printed only after decompress_to_target returns true.
	std::fprintf( stdout, "LZXPRESS decompression:\tSUCCESS\n" );

	return EXIT_SUCCESS;
}
