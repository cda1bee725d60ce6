/*
 * quintar: decompresses LZX data from a byte range of a file into a -t target
 * or hexadecimal dumps, reading and writing through a decompression handle
 * that parses -o and -s strictly.
 */
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "compression/basalt_lzx.h"
#include "compression/decompression_handle.h"
#include "core/farrago.h"
#include "core/folio_output.h"
#include "core/tattle.h"

/* The handle an interrupt would signal, and the interrupt flag. */
decompression_handle_t *quintar_decompression_handle = nullptr;
// Set to 1 by quintar_signal_handler. Being volatile sig_atomic_t makes that write allowed from
// inside a signal handler.
volatile sig_atomic_t quintar_abort                  = 0;

/* Size of the output buffer when -d is absent or 0. */
constexpr uint64_t quintar_default_uncompressed_size = 32768;

// Prints the help text to stream, and a null stream prints nothing. The same function is handed to
// farrago::parse_options and farrago::operand.
void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use quintar to decompress LZX compressed data.\n\n" );
	std::fprintf( stream, "Usage: quintar [ -d size ] [ -o offset ] [ -s size ]\n"
	                      "                     [ -t target ] [ -hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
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

/* Records an interrupt and asks the handle to abort; not attached by main. */
void quintar_signal_handler(
	int signal_number )
{
	static const char *function = "quintar_signal_handler";
	mishap_error_t *error       = nullptr;

	( void ) signal_number;

	// The flag is set first, so it is recorded even when there is no handle to signal or the abort
	// request fails.
	quintar_abort = 1;

	// The null test skips the abort request while no handle exists, and then only the flag is set.
	if( quintar_decompression_handle != nullptr
	 && decompression_handle_signal_abort( quintar_decompression_handle, &error ) != 1 )
	{
		tattle_printf( "%s: unable to signal decompression handle to abort.\n", function );
		// A failed abort request prints its backtrace, and then the error is freed, so no error is
		// kept between signals.
		tattle_print_error_backtrace( error );
		mishap_error_free( &error );
	}
	// Closing descriptor 0 is tried on every call, whether or not a handle was signalled, and a
	// failure is only reported.
	if( close( 0 ) != 0 )
	{
		tattle_printf( "%s: unable to close stdin.\n", function );
	}
}

int main( int argc, char *argv[] )
{
	farrago::failure_report report;
	const char *offset_string  = nullptr;
	const char *size_string    = nullptr;
	const char *target_path    = nullptr;
	uint64_t uncompressed_size = 0;
	int verbose                = 0;

	// The version line goes to stdout before options are parsed, so it comes ahead of help, errors
	// and results alike.
	farrago_output_version_fprint( stdout, "quintar" );

	// A value in exit_code means parsing has ended the run, and main returns that value unchanged.
	if( auto exit_code = farrago::parse_options( argc, argv, "d:ho:s:t:vV", usage_fprint,
	     [ & ]( int option, const char *argument ) {
		     switch( option )
		     {
			     case 'd':
				     // The -d value is cast to uint64_t as given. A value of 0, like an absent -d,
				     // later selects quintar_default_uncompressed_size.
				     uncompressed_size = static_cast<uint64_t>( farrago::number_from_string( argument ) );
				     break;
			     case 'o':
				     // The -o and -s values are kept as strings, and the handle parses them once
				     // it exists.
				     offset_string = argument;
				     break;
			     case 's':
				     size_string = argument;
				     break;
			     case 't':
				     target_path = argument;
				     break;
			     case 'v':
				     verbose = 1;
				     break;
			     default:
				     break;
		     }
		     // The callback accepts every option it is given, and -h and -V set nothing here.
		     return farrago::option_status::accepted;
	     } ) )
	{
		return *exit_code;
	}
	// A null operand ends the run with failure and prints no result line.
	const char *source = farrago::operand( argc, argv, usage_fprint );

	if( source == nullptr )
	{
		return EXIT_FAILURE;
	}
	farrago::attach_notification( verbose );

	/* Owns the handle and runs the failure path: backtrace, release, FAILURE line. */
	struct handle_guard
	{
		// Runs at every return after this point, on success or failure, so the handle is freed
		// even on paths that do not call fail.
		~handle_guard() { decompression_handle_free( &quintar_decompression_handle, nullptr ); }
	} guard;

	// The order is fixed: the failure line goes to stderr, report.fail runs, the handle is
	// released, then the FAILURE result line goes to stdout, so the result line comes last.
	auto fail = [ & ]( const char *failure_line ) {
		if( failure_line != nullptr )
		{
			std::fputs( failure_line, stderr );
		}
		report.fail();
		decompression_handle_free( &quintar_decompression_handle, nullptr );
		std::fprintf( stdout, "LZX decompression:\tFAILURE\n" );
		return EXIT_FAILURE;
	};
	if( decompression_handle_initialize( &quintar_decompression_handle, report.handle() ) != 1 )
	{
		return fail( "Unable to initialize decompression handle.\n" );
	}
	// Offset and size are handed to the handle before the input is opened, and input_offset and
	// input_size are read from it only after opening.
	if( offset_string != nullptr
	 && decompression_handle_set_input_offset( quintar_decompression_handle, offset_string, report.handle() ) != 1 )
	{
		return fail( "Unable to set source offset.\n" );
	}
	if( size_string != nullptr
	 && decompression_handle_set_input_size( quintar_decompression_handle, size_string, report.handle() ) != 1 )
	{
		return fail( "Unable to set source size.\n" );
	}
	if( decompression_handle_open_input( quintar_decompression_handle, source, report.handle() ) != 1 )
	{
		std::fprintf( stderr, "Unable to open: %s.\n", source );
		return fail( nullptr );
	}
	// size comes from the handle after opening, not from the -s string.
	const uint64_t size = quintar_decompression_handle->input_size;

	if( !farrago::check_size( size ) )
	{
		return fail( nullptr );
	}
	const farrago::buffer compressed_data = farrago::create_buffer( size );

	if( compressed_data == nullptr )
	{
		return fail( nullptr );
	}
	// For example, no -d or -d 0 gives a 32768-byte output buffer, and -d 4096 gives a 4096-byte
	// one.
	const uint64_t capacity = uncompressed_size != 0 ? uncompressed_size : quintar_default_uncompressed_size;

	/* Cleared: after a failure the whole buffer is dumped. */
	const farrago::buffer uncompressed_data = farrago::allocate_zeroed( capacity );

	if( uncompressed_data == nullptr )
	{
		return fail( "Unable to create uncompressed data buffer.\n" );
	}
	// The signed offset is printed in decimal and as at least eight hex digits, so 4096 prints as
	// 4096 (0x00001000).
	const int64_t offset = quintar_decompression_handle->input_offset;

	std::fprintf( stdout, "Starting LZX decompression of: %s at offset: %jd (0x%08jx).\n", source,
	              static_cast<intmax_t>( offset ), static_cast<uintmax_t>( offset ) );

	// The target is checked before any data is read, so a bad target fails without the source
	// being read.
	if( target_path != nullptr
	 && decompression_handle_check_target( quintar_decompression_handle, target_path, report.handle() ) != 1 )
	{
		return fail( "Unable to write data.\n" );
	}
	if( decompression_handle_read_data( quintar_decompression_handle, compressed_data.get(), static_cast<size_t>( size ),
	                                    report.handle() ) != 1 )
	{
		return fail( "Unable to read from source file.\n" );
	}
	// The compressed dump goes to stderr only when no target is given.
	if( target_path == nullptr )
	{
		std::fputs( "Compressed data:\n", stderr );
		tattle_print_data( compressed_data.get(), static_cast<size_t>( size ), TATTLE_PRINT_DATA_FLAG_GROUP_DATA );
	}
	// produced goes into the call as the buffer capacity, and after the call it is the byte count
	// passed to the write.
	uint64_t produced = capacity;

	// Only a return of -1 is treated as failure. On failure the whole zeroed buffer of capacity
	// bytes is dumped, not just what was produced.
	if( basalt_lzx_decompress( compressed_data.get(), size, uncompressed_data.get(), &produced, report.handle() ) == -1 )
	{
		std::fputs( "Unable to decompress data.\n", stderr );
		tattle_print_data( uncompressed_data.get(), static_cast<size_t>( capacity ), TATTLE_PRINT_DATA_FLAG_GROUP_DATA );
		return fail( nullptr );
	}
	// target_path is passed unchanged, null included.
	if( decompression_handle_write_data( quintar_decompression_handle, target_path, uncompressed_data.get(),
	                                     static_cast<size_t>( produced ), report.handle() ) != 1 )
	{
		return fail( "Unable to write data.\n" );
	}
	if( decompression_handle_close_input( quintar_decompression_handle, report.handle() ) != 0 )
	{
		return fail( "Unable to close source file.\n" );
	}
	// This free uses the report handle so that a failure is reported. The guard's destructor still
	// runs at the return that follows.
	if( decompression_handle_free( &quintar_decompression_handle, report.handle() ) != 1 )
	{
		return fail( "Unable to free decompression handle.\n" );
	}
	std::fprintf( stdout, "LZX decompression:\tSUCCESS\n" );

	return EXIT_SUCCESS;
}
