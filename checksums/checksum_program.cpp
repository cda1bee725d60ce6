/*
 * The steps of the checksum programs' run that need no checksum type.
 */
#include "checksums/checksum_program.h"

namespace checksums {

farrago::buffer read_given_range(
	const char *path,
	int64_t offset,
	uint64_t size,
	mishap_error_t **error )
{
	if( !farrago::check_size( size ) )
	{
		return nullptr;
	}
	farrago::buffer data = farrago::create_buffer( size );

	if( data == nullptr )
	{
		return nullptr;
	}
	farrago::file_handle source_file;

	if( !farrago::source_open( source_file, path, error ) || !farrago::source_seek( source_file, offset, error )
	 || !farrago::source_read( source_file, data.get(), size, error ) || !farrago::source_close( source_file, error ) )
	{
		return nullptr;
	}
	return data;
}

} // namespace checksums
