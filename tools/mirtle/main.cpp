/*
 * mirtle: analyses a byte range of a file block by block and prints one line
 * per block, its byte entropy or its MD5 digest.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "checksums/mirtle_block.h"
#include "core/farrago.h"
#include "core/farrago_options.h"
#include "core/folio_file.h"

// Prints the help text to stream, and a null stream prints nothing.
void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use mirtle to analyze blocks of data.\n\n" );
	std::fprintf( stream, "Usage: mirtle [-b block_size] [ -o offset ] [ -s size ] [-12hrvV] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-1:     calculate block entropy (default)\n" );
	std::fprintf( stream, "\t-2:     calculate block message digest hashes\n" );
	std::fprintf( stream, "\t-b:     specify the block size (default is: 512)\n" );
	std::fprintf( stream, "\t-h:     shows this usage information\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-r:     output the offset relative from the data offset instead of the data\n"
	                      "\t        offset.\n" );
	std::fprintf( stream, "\t-s:     size of data (default is the file size)\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

namespace {

/* A block size of 0 would never move through the range. */
bool check_block_size( uint64_t block_size )
{
	// These messages go straight to stderr rather than into the error report. In main, this
	// failure still ends through report.fail().
	if( block_size == 0 )
	{
		std::fputs( "Invalid block size value is zero.\n", stderr );
		return false;
	}
	// Sizes up to farrago::maximum_size, inclusive, are accepted.
	if( block_size > farrago::maximum_size )
	{
		std::fputs( "Invalid block size value exceeds maximum.\n", stderr );
		return false;
	}
	return true;
}

} // namespace

int main( int argc, char *argv[] )
{
	farrago::range_options range;
	uint64_t block_size = 512;
	// The default matches -1, byte entropy, as the help states.
	int32_t method      = MIRTLE_METHOD_BYTE_ENTROPY;
	bool relative       = false;

	farrago_output_version_fprint( stdout, "mirtle" );

	// In the option string, b, o and s take an argument, while 1, 2, h, r, v and V are flags.
	if( auto exit_code = farrago::parse_options( argc, argv, "12b:ho:rs:vV", usage_fprint,
	     [ & ]( int option, const char *argument ) {
		     switch( option )
		     {
			     case '1':
				     method = MIRTLE_METHOD_BYTE_ENTROPY;
				     break;
			     case '2':
				     method = MIRTLE_METHOD_MD5;
				     break;
			     case 'b':
				     block_size = static_cast<uint64_t>( farrago::number_from_string( argument ) );
				     break;
			     case 'r':
				     relative = true;
				     break;
			     default:
				     // Only options that the switch does not handle go to range_option. The
				     // handled ones are accepted directly.
				     return farrago::range_option( range, option, argument );
		     }
		     return farrago::option_status::accepted;
	     } ) )
	{
		return *exit_code;
	}
	const char *source = farrago::operand( argc, argv, usage_fprint );

	if( source == nullptr )
	{
		return EXIT_FAILURE;
	}
	farrago::attach_notification( range.verbose );

	farrago::failure_report report;
	farrago::file_handle source_file;
	// This is a copy of the -s value. It is handed to source_size and then checked against the
	// maximum.
	uint64_t size = range.size;

	// The checks run in order and stop at the first failure, so the block size is checked only
	// once the source is open and its size is valid.
	if( !farrago::source_open( source_file, source, report.handle() )
	 || !farrago::source_size( source_file, size, report.handle() ) || !farrago::check_size( size )
	 || !check_block_size( block_size ) )
	{
		return report.fail();
	}
	/* Whole blocks are read ahead, never more than the range; when that much
	 * memory is not there, one block at a time. */
	const uint64_t block_buffer_size = std::min( block_size, size );
	uint64_t buffer_size             = mirtle_read_buffer_size( block_size, size );
	farrago::buffer block_buffer     = farrago::allocate( buffer_size );

	// The retry happens only when the first request was larger than one block. For example, with
	// block size 512 and range size 100, block_buffer_size is 100, and if the first request was
	// also 100 there is no second attempt.
	if( block_buffer == nullptr && buffer_size > block_buffer_size )
	{
		buffer_size  = block_buffer_size;
		block_buffer = farrago::allocate( buffer_size );
	}
	// This failure is reported directly to stderr, not through report.fail().
	if( block_buffer == nullptr )
	{
		std::fputs( "Unable to create buffer.\n", stderr );
		return EXIT_FAILURE;
	}
	if( !farrago::source_seek( source_file, range.offset, report.handle() ) )
	{
		return report.fail();
	}
	// The offset is kept unsigned for the additions below and for hexadecimal printing.
	const uint64_t offset = static_cast<uint64_t>( range.offset );

	std::printf( "Starting block analysis of: %s at offset: %" PRIi64 " (0x%08" PRIx64 ").\n", source, range.offset,
	 offset );

	// Each block's line is formatted into output.line(), kept by commit() and written by flush().
	mirtle_result_output output( stdout );
	// The walk advances this past each finished block. After an analysis failure it gives the
	// failed block's position within the range.
	uint64_t processed = 0;

	// The walk takes the buffer, the block and range sizes and three callbacks: one reads the next
	// bytes, one moves back to a position in the range, and one formats a block's result.
	const mirtle_walk_end end = mirtle_walk_blocks(
	 std::span( block_buffer.get(), static_cast<size_t>( buffer_size ) ), block_size, size, processed,
	 [ & ]( uint8_t *data, size_t count ) {
		 // Reads count bytes from the current file position into data.
		 return folio_file_read_buffer( source_file.get(), data, count, report.handle() );
	 },
	 [ & ]( uint64_t position ) {
		 /* The blocks are read again one at a time: the failed read's messages
		  * would otherwise stand before those of the block that fails. */
		 mishap_error_free( report.handle() );

		 // Positions are relative to the range, so the absolute file offset is the data offset
		 // plus position.
		 return folio_file_seek_offset( source_file.get(), static_cast<int64_t>( offset + position ), SEEK_SET,
		         report.handle() ) != -1;
	 },
	 [ & ]( const uint8_t *data, size_t count, uint64_t before ) {
		 // With -r, the offset printed is the block's position within the range; without it, the
		 // file offset. For example, with offset 4096 and block size 512, the second block prints
		 // 512 with -r and 4608 without.
		 const int length = mirtle_internal_block_format_result( method, data, count,
		  relative ? before : offset + before, output.line(), report.handle() );

		 // A negative length means formatting failed, and -1 reports the failed block to the walk.
		 if( length < 0 )
		 {
			 return -1;
		 }
		 // Only the length actually written is kept, so the next line starts right after it.
		 output.commit( static_cast<size_t>( length ) );
		 return 1;
	 } );

	/* The lines of the blocks before a failure come before its line. */
	output.flush();

	// A read failure adds its own message to those already collected in the report.
	if( end == mirtle_walk_end::read_failed )
	{
		return report.fail( "Unable to read block from source file.\n" );
	}
	if( end == mirtle_walk_end::analyze_failed )
	{
		/* The file offset, also with -r. */
		const uint64_t block_offset = offset + processed;

		// For example, with offset 1024 and processed at 1536, this prints "2560 (0x00000a00)".
		std::fprintf( stderr, "Unable to analyze block at offset: %" PRIi64 " (0x%08" PRIx64 ").\n",
		 static_cast<int64_t>( block_offset ), block_offset );
		return report.fail();
	}
	// The close is reached only when the walk ended without a read or analysis failure.
	if( !farrago::source_close( source_file, report.handle() ) )
	{
		return report.fail();
	}
	// No summary line is printed on success; the output is the start line and one line per block.
	return EXIT_SUCCESS;
}
