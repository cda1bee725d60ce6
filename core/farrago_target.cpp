/*
 * Decompression to a -t target or to hexadecimal dumps.
 */
#include "core/farrago_target.h"

#include <cinttypes>
#include <cstdio>

#include "core/tattle.h"

namespace farrago {

// A zero size means the rest of the file after the offset. The output buffer has a fixed capacity,
// -d or default_uncompressed_size, rather than a multiple of the input. Without a target, both the
// input and the output are dumped as hexadecimal.
bool decompress_to_target(
	const target_request &request,
	decompress_function decompress,
	mishap_error_t **error )
{
	file_handle source_file;
	uint64_t size = request.size;

	if( !source_open( source_file, request.source_path, error ) )
	{
		return false;
	}
	if( size == 0 )
	{
		uint64_t file_size = 0;

		if( folio_file_get_size( source_file.get(), &file_size, error ) != 1 )
		{
			std::fputs( "Unable to determine size of source file.\n", stderr );
			return false;
		}
		/* A negative offset compares as a very large one. */
		if( file_size <= static_cast<uint64_t>( request.offset ) )
		{
			std::fputs( "Invalid source size value is less equal than source offset.\n", stderr );
			return false;
		}
		// With a file size of 1000 and offset 200, the range is 800 bytes; an offset of 1000 or
		// more was refused just above.
		size = file_size - static_cast<uint64_t>( request.offset );
	}
	if( !check_size( size ) )
	{
		return false;
	}
	const buffer compressed_data = create_buffer( size );

	if( compressed_data == nullptr )
	{
		return false;
	}
	// The capacity is also what the decompressor is told it may fill.
	const uint64_t capacity = request.uncompressed_size != 0 ? request.uncompressed_size : default_uncompressed_size;

	/* Cleared: after a failure the whole buffer is dumped, zeros beyond what
	 * the decompressor produced. */
	const buffer uncompressed_data = allocate_zeroed( capacity );

	if( uncompressed_data == nullptr )
	{
		std::fputs( "Unable to create uncompressed data buffer.\n", stderr );
		return false;
	}
	if( !source_seek( source_file, request.offset, error ) )
	{
		return false;
	}
	// Flushed at once so this line appears before any dump or failure line written to standard
	// error.
	std::fprintf( stdout, "Starting %s decompression of: %s at offset: %jd (0x%08jx).\n", request.format_name,
	              request.source_path, static_cast<intmax_t>( request.offset ), static_cast<uintmax_t>( request.offset ) );
	std::fflush( stdout );

	destination target;

	// The target is checked before the data is read, and only when -t was given; without it,
	// output goes to the dumps.
	if( ( request.target_path != nullptr && !target.check( request.target_path, source_file.get(), error ) )
	 || !source_read( source_file, compressed_data.get(), size, error ) )
	{
		return false;
	}
	if( request.target_path == nullptr )
	{
		std::fputs( "Compressed data:\n", stderr );
		tattle_print_data( compressed_data.get(), static_cast<size_t>( size ), TATTLE_PRINT_DATA_FLAG_GROUP_DATA );
	}
	// On entry the capacity, on return the number of bytes produced.
	size_t uncompressed_size = static_cast<size_t>( capacity );

	// Only -1 counts as failure here; any other result goes on to deliver uncompressed_size bytes.
	if( decompress( compressed_data.get(), static_cast<size_t>( size ), uncompressed_data.get(), &uncompressed_size, error ) == -1 )
	{
		std::fputs( "Unable to decompress data.\n", stderr );
		// The whole capacity is dumped, so whatever was produced shows, followed by the cleared
		// zeros.
		tattle_print_data( uncompressed_data.get(), static_cast<size_t>( capacity ), TATTLE_PRINT_DATA_FLAG_GROUP_DATA );
		return false;
	}
	// Without a target, the produced bytes are dumped; with one, they are written to it.
	if( request.target_path == nullptr )
	{
		std::fputs( "Uncompressed data:\n", stderr );
		tattle_print_data( uncompressed_data.get(), uncompressed_size, TATTLE_PRINT_DATA_FLAG_GROUP_DATA );
	}
	else if( !target.write( uncompressed_data.get(), uncompressed_size, error ) )
	{
		return false;
	}
	// The source is closed only on the success path; each early return leaves it to file_handle.
	return source_close( source_file, error );
}

} // namespace farrago
