/*
 * Decompression into a file named after the source.
 */
#include "core/farrago_decompress.h"

#include <cstdio>

namespace farrago {

bool decompress_to_named_file(
	const char *source_path,
	int64_t offset,
	uint64_t size,
	const char *destination_format,
	decompress_function decompress,
	mishap_error_t **error )
{
	file_handle source_file;

	if( !source_open( source_file, source_path, error ) || !source_size( source_file, size, error ) )
	{
		return false;
	}
	if( size == 0 )
	{
		std::fputs( "Invalid source size value is zero.\n", stderr );
		return false;
	}
	if( size > maximum_expanding_size )
	{
		std::fputs( "Invalid source size value exceeds maximum.\n", stderr );
		return false;
	}
	const buffer compressed_data = create_buffer( size );

	if( compressed_data == nullptr )
	{
		return false;
	}
	/* Not cleared: only the bytes the decompressor produced are written. */
	const buffer uncompressed_data = create_buffer( size * expansion_factor, "Unable to create uncompressed data buffer.\n" );

	if( uncompressed_data == nullptr )
	{
		return false;
	}
	char destination_name[ destination_name_size ];

	if( !source_seek( source_file, offset, error ) || !set_destination_name( destination_name, destination_format, source_path )
	 || !check_destination( destination_name, source_file, error )
	 || !source_read( source_file, compressed_data.get(), size, error ) )
	{
		return false;
	}
	size_t uncompressed_size = static_cast<size_t>( size * expansion_factor );

	if( decompress( compressed_data.get(), static_cast<size_t>( size ), uncompressed_data.get(), &uncompressed_size, error ) != 1 )
	{
		std::fputs( "Unable to decompress data.\n", stderr );
		return false;
	}
	return write_output_file( destination_name, uncompressed_data.get(), uncompressed_size, source_file.get(), error )
	    && source_close( source_file, error );
}

} // namespace farrago
