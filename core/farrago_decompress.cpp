/*
 * Decompression into a file named after the source.
 */
#include "core/farrago_decompress.h"

#include <cstdio>
#include <sys/mman.h>

namespace farrago {

namespace {

/* A buffer of the data and its 16-times output, mapped rather than taken
 * with malloc: it starts on a 2 MiB boundary and the kernel may back it with
 * huge pages, so that the first touch of each 2 MiB costs one page fault
 * instead of 512, and neither the decoder nor the kernel's copy into the
 * page cache misses the TLB every 4 KiB. Pages never touched cost
 * nothing. Not cleared: only the bytes read or produced are used. */
class mapped_buffer
{
public:
	static constexpr size_t alignment = size_t { 2 } << 20;

	/* Null data() after printing failure_line. */
	mapped_buffer( uint64_t size, const char *failure_line )
	{
		if( size <= SIZE_MAX - alignment )
		{
			mapped_size_ = static_cast<size_t>( size ) + alignment;
			void *mapping = mmap( nullptr, mapped_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0 );

			if( mapping != MAP_FAILED )
			{
				mapping_ = static_cast<uint8_t *>( mapping );
			}
		}
		if( mapping_ == nullptr )
		{
			std::fputs( failure_line, stderr );
			return;
		}
		const uintptr_t start = reinterpret_cast<uintptr_t>( mapping_ );

		data_ = mapping_ + ( ( alignment - start % alignment ) % alignment );
#if defined( MADV_HUGEPAGE )
		madvise( data_, static_cast<size_t>( size ), MADV_HUGEPAGE );
#endif
	}

	mapped_buffer( const mapped_buffer & ) = delete;
	mapped_buffer &operator=( const mapped_buffer & ) = delete;

	~mapped_buffer()
	{
		if( mapping_ != nullptr )
		{
			munmap( mapping_, mapped_size_ );
		}
	}

	uint8_t *get() const { return data_; }
	bool operator==( std::nullptr_t ) const { return data_ == nullptr; }

private:
	uint8_t *mapping_   = nullptr;
	uint8_t *data_      = nullptr;
	size_t mapped_size_ = 0;
};

} // namespace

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
	const mapped_buffer compressed_data( size, "Unable to create buffer.\n" );

	if( compressed_data == nullptr )
	{
		return false;
	}
	const mapped_buffer uncompressed_data( size * expansion_factor, "Unable to create uncompressed data buffer.\n" );

	if( uncompressed_data == nullptr )
	{
		return false;
	}
	char destination_name[ destination_name_size ];
	destination target;

	if( !source_seek( source_file, offset, error ) || !set_destination_name( destination_name, destination_format, source_path )
	 || !target.check( destination_name, source_file.get(), error )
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
	return target.write( uncompressed_data.get(), uncompressed_size, error ) && source_close( source_file, error );
}

} // namespace farrago
