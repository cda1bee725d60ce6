/*
 * The steps of the checksum programs' run that need no checksum type.
 */
#include "checksums/checksum_program.h"

namespace checksums {

farrago::buffer open_range(
	range_order order,
	const char *path,
	int64_t offset,
	uint64_t &size,
	farrago::file_handle &source_file,
	mishap_error_t **error )
{
	farrago::buffer block;

	/* Either the size is checked and the buffer taken before the source is
	 * opened, or the size may come from the file. */
	if( order == range_order::given_size_first )
	{
		if( !farrago::check_size( size ) )
		{
			return nullptr;
		}
		block = farrago::create_buffer( std::min<uint64_t>( size, range_block_size ) );

		if( block == nullptr || !farrago::source_open( source_file, path, error ) )
		{
			return nullptr;
		}
	}
	else
	{
		if( !farrago::source_open( source_file, path, error ) || !farrago::source_size( source_file, size, error )
		 || !farrago::check_size( size ) )
		{
			return nullptr;
		}
		block = farrago::create_buffer( std::min<uint64_t>( size, range_block_size ) );

		if( block == nullptr )
		{
			return nullptr;
		}
	}
	if( !farrago::source_seek( source_file, offset, error ) || !farrago::source_check_range( source_file, offset, size ) )
	{
		return nullptr;
	}
	return block;
}

} // namespace checksums
