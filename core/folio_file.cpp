/*
 * File access by offset over the POSIX file interface.
 *
 * Reads and writes loop over short counts and EINTR until the whole size is
 * moved, the file ends or a real error occurs: one Linux read or write moves
 * at most 2,147,479,552 bytes, so a single call could not serve a range above
 * 2 GiB.
 *
 * Block mode keeps one invariant: the descriptor stands right after the
 * loaded block, or at the start of the block holding current_offset when no
 * block is loaded (block_data_size 0, block_data_offset its position in it).
 * Opening, closing, seeking and changing the block size all re-establish it.
 */
#include "core/folio_file.h"
#include "core/folio_internal.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The largest size, block size or count accepted is INT64_MAX, so any accepted value can be added
// to the signed current_offset and returned as a non-negative ssize_t.
constexpr uint64_t maximum_size = static_cast<uint64_t>( INT64_MAX );

/* The size of the device control request that reads a device's size. */
constexpr uint32_t block_device_size_request = BLKGETSIZE64;

static_assert( block_device_size_request == 0x80081272 );

/* Larger than this, Linux moves a read or write in several calls anyway. */
constexpr size_t maximum_transfer_size = 0x7ffff000;

// Only the null check. It is used where a closed file is still a valid argument, as when closing,
// reading the recorded size or testing whether the file is open.
bool check_file( folio_file_t *file, const char *function, mishap_error_t **error )
{
	if( file == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid file.", function );
		return false;
	}
	return true;
}

// Adds the descriptor check, so a closed file fails with a value-missing error before any system
// call receives -1.
bool check_open_file( folio_file_t *file, const char *function, mishap_error_t **error )
{
	if( !check_file( file, function, error ) )
	{
		return false;
	}
	if( file->descriptor == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid file - missing descriptor.", function );
		return false;
	}
	return true;
}

/* The checks a read and a write share, in the order both report them. */
bool check_transfer_arguments(
	folio_file_t *file,
	const uint8_t *buffer,
	size_t size,
	const uint32_t *error_code,
	const char *function,
	mishap_error_t **error )
{
	if( !check_open_file( file, function, error ) )
	{
		return false;
	}
	if( buffer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid buffer.", function );
		return false;
	}
	// A larger byte count could not be returned as a non-negative ssize_t or added to
	// current_offset.
	if( size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid size value exceeds maximum.", function );
		return false;
	}
	if( error_code == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid error code.", function );
		return false;
	}
	return true;
}

/* Reads until size bytes arrived or the file ends; -1 with errno set on a
 * real error. */
ssize_t read_fully( int descriptor, uint8_t *buffer, size_t size )
{
	size_t total = 0;

	while( total < size )
	{
		// Each call asks for at most maximum_transfer_size. For a 5 GiB request the loop issues
		// two calls of 2,147,479,552 bytes and then one for the remaining 1,073,750,016, plus more
		// calls if any come back short.
		const size_t request = ( size - total < maximum_transfer_size ) ? size - total : maximum_transfer_size;
		const ssize_t count  = ::read( descriptor, &( buffer[ total ] ), request );

		if( count < 0 )
		{
			// An interrupted read moved nothing, so the same request is repeated.
			if( errno == EINTR )
			{
				continue;
			}
			return -1;
		}
		// End of file: the bytes gathered so far are returned, possibly fewer than size or zero.
		if( count == 0 )
		{
			break;
		}
		total += static_cast<size_t>( count );
	}
	return static_cast<ssize_t>( total );
}

/* Places the descriptor for block mode at the block that holds target. */
int64_t seek_block( folio_file_t *file, int64_t target )
{
	const int64_t block_size      = static_cast<int64_t>( file->block_size );
	// The target is never negative here, since the caller refuses negatives. The remainder is
	// therefore its place inside its block: target 1300 with block size 512 gives remainder 276
	// and block start 1024.
	const int64_t remainder       = target % block_size;
	const int64_t block_start     = target - remainder;

	// The descriptor goes to the block start, not to the target. The next read then loads the
	// whole block and copies from block_data_offset onward, as the block mode invariant requires.
	if( ::lseek( file->descriptor, static_cast<off_t>( block_start ), SEEK_SET ) < 0 )
	{
		return -1;
	}
	file->current_offset    = target;
	file->block_data_offset = static_cast<size_t>( remainder );
	// No block is loaded, which tells the next read to fetch one before copying.
	file->block_data_size   = 0;

	return target;
}

} // namespace

// The same chunked loop as read_fully, with EINTR retried. A zero count ends the loop with the
// short total, which the write functions pass on as their count.
ssize_t folio_internal_write_fully(
	int descriptor,
	const uint8_t *buffer,
	size_t size )
{
	size_t total = 0;

	while( total < size )
	{
		const size_t request = ( size - total < maximum_transfer_size ) ? size - total : maximum_transfer_size;
		const ssize_t count  = ::write( descriptor, &( buffer[ total ] ), request );

		if( count < 0 )
		{
			if( errno == EINTR )
			{
				continue;
			}
			return -1;
		}
		if( count == 0 )
		{
			break;
		}
		total += static_cast<size_t>( count );
	}
	return static_cast<ssize_t>( total );
}

// ENOENT and EACCES get their own error codes naming the file; any other errno is kept as the
// system error code of a generic open failure.
void folio_internal_set_open_error(
	mishap_error_t **error,
	const char *function,
	const char *filename,
	uint32_t error_code )
{
	switch( error_code )
	{
		case ENOENT:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_INVALID_RESOURCE,
			 "%s: no such file: %s.", function, filename );
			break;

		case EACCES:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_ACCESS_DENIED,
			 "%s: access denied to file: %s.", function, filename );
			break;

		default:
			mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED, error_code,
			 "%s: unable to open file: %s.", function, filename );
			break;
	}
}

// The structure comes from calloc, so block mode is off, there is no block data and all sizes and
// offsets are zero. Only the descriptor has to be set to -1 to read as closed.
int folio_file_initialize(
	folio_file_t **file,
	mishap_error_t **error )
{
	static const char *function = "folio_file_initialize";

	if( file == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid file.", function );
		return -1;
	}
	// *file must be null on entry, so an existing object is never overwritten and leaked.
	if( *file != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid file value already set.", function );
		return -1;
	}
	auto *new_file = static_cast<folio_file_t *>( std::calloc( 1, sizeof( folio_file_t ) ) );

	if( new_file == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create file.", function );
		return -1;
	}
	new_file->descriptor = -1;
	*file                = new_file;

	return 1;
}

int folio_file_free(
	folio_file_t **file,
	mishap_error_t **error )
{
	static const char *function = "folio_file_free";

	if( file == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid file.", function );
		return -1;
	}
	// Freeing an already null object succeeds, so every exit path can call this.
	if( *file == nullptr )
	{
		return 1;
	}
	int result = 1;

	// folio_file_close returns 0 on success. If it fails, the error is reported, yet the memory is
	// still released and *file nulled, with -1 returned.
	if( ( *file )->descriptor != -1 && folio_file_close( *file, error ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_CLOSE_FAILED,
		 "%s: unable to close file.", function );
		result = -1;
	}
	std::free( ( *file )->block_data );
	std::free( *file );
	*file = nullptr;

	return result;
}

// Wraps the error-code variant; the captured errno stays local, and this adds only its own error
// line.
int folio_file_open(
	folio_file_t *file,
	const char *filename,
	uint32_t access_flags,
	mishap_error_t **error )
{
	static const char *function = "folio_file_open";
	uint32_t error_code         = 0;

	if( folio_file_open_with_error_code( file, filename, access_flags, &error_code, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
		 "%s: unable to open file.", function );
		return -1;
	}
	return 1;
}

int folio_file_open_with_error_code(
	folio_file_t *file,
	const char *filename,
	uint32_t access_flags,
	uint32_t *error_code,
	mishap_error_t **error )
{
	static const char *function = "folio_file_open_with_error_code";

	if( !check_file( file, function, error ) )
	{
		return -1;
	}
	// An object holds one descriptor at a time; it must be closed before it is opened again.
	if( file->descriptor != -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid file - descriptor value already set.", function );
		return -1;
	}
	if( filename == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid filename.", function );
		return -1;
	}
	const bool read_access  = ( access_flags & FOLIO_ACCESS_FLAG_READ ) != 0;
	const bool write_access = ( access_flags & FOLIO_ACCESS_FLAG_WRITE ) != 0;
	int open_flags          = 0;

	// Any write access creates a missing file; read-only access never does.
	if( read_access && write_access )
	{
		open_flags = O_RDWR | O_CREAT;
	}
	else if( read_access )
	{
		open_flags = O_RDONLY;
	}
	else if( write_access )
	{
		open_flags = O_WRONLY | O_CREAT;
	}
	else
	{
		// Neither read nor write was requested.
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported access flags: 0x%02" PRIx32 ".", function, access_flags );
		return -1;
	}
	if( error_code == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid error code.", function );
		return -1;
	}
	// Truncation applies only together with write access; with read access alone the flag is
	// ignored.
	if( write_access && ( access_flags & FOLIO_ACCESS_FLAG_TRUNCATE ) != 0 )
	{
		open_flags |= O_TRUNC;
	}
	// O_CLOEXEC keeps the descriptor from passing into programs started later; mode 0644 applies
	// only when O_CREAT creates the file.
	const int descriptor = ::open( filename, open_flags | O_CLOEXEC, 0644 );

	if( descriptor == -1 )
	{
		*error_code = static_cast<uint32_t>( errno );

		folio_internal_set_open_error( error, function, filename, *error_code );

		return -1;
	}
	// The fresh descriptor stands at offset 0. A block mode kept from before, for read-only
	// access, thus starts at block 0 with block_data_offset 0 and nothing loaded, matching the
	// invariant.
	file->descriptor        = descriptor;
	file->current_offset    = 0;
	file->block_data_offset = 0;
	file->block_data_size   = 0;

	/* Writes bypass the block buffer, so block mode ends with write access. */
	if( write_access && file->block_size != 0 )
	{
		std::free( file->block_data );
		file->block_data = nullptr;
		file->block_size = 0;
	}
	// The recorded size is taken once here. Afterwards only writes, resize and close change it,
	// and every read is clamped to it.
	if( folio_internal_file_get_size( file, &( file->size ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve size.", function );
		return -1;
	}
	file->access_flags   = access_flags;
	file->current_offset = 0;

	return 1;
}

int folio_file_close(
	folio_file_t *file,
	mishap_error_t **error )
{
	static const char *function = "folio_file_close";

	if( !check_file( file, function, error ) )
	{
		return -1;
	}
	// Closing an already closed file succeeds. Unlike most functions here, success is 0, not 1.
	if( file->descriptor != -1 )
	{
		// On a failed close the descriptor value is kept, so the object still reads as open.
		if( ::close( file->descriptor ) != 0 )
		{
			mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_CLOSE_FAILED,
			 static_cast<uint32_t>( errno ), "%s: unable to close file.", function );
			return -1;
		}
		file->descriptor     = -1;
		file->access_flags   = 0;
		file->size           = 0;
		file->current_offset = 0;
	}
	// The block buffer and block size survive a close, so block mode carries over to a later
	// read-only open; only the buffer's contents are cleared.
	if( file->block_data != nullptr )
	{
		std::memset( file->block_data, 0, file->block_size );
	}
	file->block_data_offset = 0;
	file->block_data_size   = 0;

	return 0;
}

ssize_t folio_file_read_buffer(
	folio_file_t *file,
	uint8_t *buffer,
	size_t size,
	mishap_error_t **error )
{
	static const char *function = "folio_file_read_buffer";
	uint32_t error_code         = 0;

	// The errno captured by the variant stays local; on failure this adds its own error line above
	// the variant's.
	const ssize_t read_count = folio_file_read_buffer_with_error_code( file, buffer, size, &error_code, error );

	if( read_count == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read from file.", function );
		return -1;
	}
	return read_count;
}

ssize_t folio_file_read_buffer_with_error_code(
	folio_file_t *file,
	uint8_t *buffer,
	size_t size,
	uint32_t *error_code,
	mishap_error_t **error )
{
	static const char *function = "folio_file_read_buffer_with_error_code";

	if( !check_transfer_arguments( file, buffer, size, error_code, function, error ) )
	{
		return -1;
	}
	// Block mode reads through block_data. A non-zero block size without a buffer is refused,
	// which is the state left when allocating a new block buffer fails.
	if( file->block_size != 0 && file->block_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid file - missing block data.", function );
		return -1;
	}
	// A negative position could not be compared with the unsigned recorded size.
	if( file->current_offset < 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid file - current offset value out of bounds.", function );
		return -1;
	}
	const uint64_t current_offset = static_cast<uint64_t>( file->current_offset );

	// A zero-byte request, or a position past the recorded end, reads nothing and never touches
	// the descriptor. Exactly at the end, the clamp below reduces size to 0.
	if( size == 0 || current_offset > file->size )
	{
		return 0;
	}
	// Clamp to the recorded size: with size 1000, position 900 and a request of 500, only 100
	// bytes are read.
	if( size > file->size - current_offset )
	{
		size = static_cast<size_t>( file->size - current_offset );
	}
	// errno from the failed read becomes the error code, so it must be read before any other call
	// can change it.
	auto read_failed = [ & ]() -> ssize_t {
		*error_code = static_cast<uint32_t>( errno );
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED, *error_code,
		 "%s: unable to read from file.", function );
		return -1;
	};
	/* A block that comes back short is as much a failure as a failed read. */
	auto short_block = [ & ]() -> ssize_t {
		*error_code = 0;
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read from file.", function );
		return -1;
	};
	// Plain mode makes one chunked read from where the descriptor stands. A short count at end of
	// file is returned as it is, and the position advances by that count.
	if( file->block_size == 0 )
	{
		const ssize_t read_count = read_fully( file->descriptor, buffer, size );

		if( read_count < 0 )
		{
			return read_failed();
		}
		file->current_offset += read_count;

		return read_count;
	}
	// Block mode works in up to three parts: the rest of the current block, then whole blocks read
	// straight into the caller's buffer, then one block loaded into block_data for the tail.
	const size_t block_size = file->block_size;
	size_t copied           = 0;

	// The position lies inside a block that is not yet loaded, as after a seek or a block size
	// change. The descriptor stands at that block's start, so the whole block is loaded first.
	if( file->block_data_offset > 0 && file->block_data_size == 0 )
	{
		std::memset( file->block_data, 0, block_size );

		const ssize_t read_count = read_fully( file->descriptor, file->block_data, block_size );

		if( read_count < 0 )
		{
			return read_failed();
		}
		if( static_cast<size_t>( read_count ) != block_size )
		{
			return short_block();
		}
		file->block_data_size = block_size;
	}
	// Copy what remains of the loaded block. An offset of 0 means the position is on a block
	// boundary, and an offset equal to the loaded size means the block is used up; in both cases
	// nothing is copied from it. Example: block size 512 and position 1300 load bytes 1024 to
	// 1535, then up to 236 bytes are copied from offset 276.
	if( file->block_data_offset > 0 && file->block_data_offset < file->block_data_size )
	{
		size_t copy_size = file->block_data_size - file->block_data_offset;

		if( copy_size > size )
		{
			copy_size = size;
		}
		std::memcpy( buffer, &( file->block_data[ file->block_data_offset ] ), copy_size );

		file->block_data_offset += copy_size;
		file->current_offset    += static_cast<int64_t>( copy_size );
		copied                  += copy_size;
		size                    -= copy_size;

		if( size == 0 )
		{
			return static_cast<ssize_t>( copied );
		}
	}
	// What is left starts on a block boundary. With block size 512 and 1300 bytes left, 1024 are
	// read directly and the last 276 go through block_data.
	const size_t remainder    = size % block_size;
	const size_t blocks_size  = size - remainder;

	if( blocks_size > 0 )
	{
		const ssize_t read_count = read_fully( file->descriptor, &( buffer[ copied ] ), blocks_size );

		if( read_count < 0 )
		{
			return read_failed();
		}
		// In block mode a short count fails the whole call with -1, even though bytes were already
		// copied into the buffer.
		if( static_cast<size_t>( read_count ) != blocks_size )
		{
			return short_block();
		}
		file->current_offset += static_cast<int64_t>( blocks_size );
		copied               += blocks_size;
	}
	// The tail loads the whole next block, so the descriptor ends right after the loaded block as
	// the invariant requires. Only remainder bytes are copied, and block_data_offset stays at
	// remainder for the next call.
	if( remainder > 0 )
	{
		std::memset( file->block_data, 0, block_size );

		const ssize_t read_count = read_fully( file->descriptor, file->block_data, block_size );

		if( read_count < 0 )
		{
			return read_failed();
		}
		if( static_cast<size_t>( read_count ) != block_size )
		{
			return short_block();
		}
		file->block_data_offset = 0;
		file->block_data_size   = block_size;

		std::memcpy( &( buffer[ copied ] ), file->block_data, remainder );

		file->block_data_offset += remainder;
		file->current_offset    += static_cast<int64_t>( remainder );
		copied                  += remainder;
	}
	return static_cast<ssize_t>( copied );
}

ssize_t folio_file_write_buffer(
	folio_file_t *file,
	const uint8_t *buffer,
	size_t size,
	mishap_error_t **error )
{
	static const char *function = "folio_file_write_buffer";
	uint32_t error_code         = 0;

	// The errno captured by the variant stays local; on failure this adds its own error line.
	const ssize_t write_count = folio_file_write_buffer_with_error_code( file, buffer, size, &error_code, error );

	if( write_count == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_WRITE_FAILED,
		 "%s: unable to write to file.", function );
		return -1;
	}
	return write_count;
}

ssize_t folio_file_write_buffer_with_error_code(
	folio_file_t *file,
	const uint8_t *buffer,
	size_t size,
	uint32_t *error_code,
	mishap_error_t **error )
{
	static const char *function = "folio_file_write_buffer_with_error_code";

	if( !check_transfer_arguments( file, buffer, size, error_code, function, error ) )
	{
		return -1;
	}
	// Writes go straight to the descriptor at its position. Block mode never applies here, because
	// opening with write access turns it off and folio_file_set_block_size refuses files opened
	// for writing.
	const ssize_t write_count = folio_internal_write_fully( file->descriptor, buffer, size );

	if( write_count < 0 )
	{
		*error_code = static_cast<uint32_t>( errno );
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_WRITE_FAILED, *error_code,
		 "%s: unable to write to file.", function );
		return -1;
	}
	file->current_offset += write_count;

	// The recorded size grows when a write passes the old end, so later reads, which are clamped
	// to it, can reach the new bytes.
	if( file->current_offset > 0 && static_cast<uint64_t>( file->current_offset ) > file->size )
	{
		file->size = static_cast<uint64_t>( file->current_offset );
	}
	return write_count;
}

int64_t folio_file_seek_offset(
	folio_file_t *file,
	int64_t offset,
	int whence,
	mishap_error_t **error )
{
	static const char *function = "folio_file_seek_offset";

	if( !check_open_file( file, function, error ) )
	{
		return -1;
	}
	if( whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported whence.", function );
		return -1;
	}
	int64_t new_offset = -1;

	// In plain mode lseek does the arithmetic and the range check itself.
	if( file->block_size == 0 )
	{
		new_offset = static_cast<int64_t>( ::lseek( file->descriptor, static_cast<off_t>( offset ), whence ) );
	}
	else
	{
		// Block mode computes the target from current_offset or the recorded size, because the
		// descriptor stands at a block start rather than at the logical position. Example:
		// position 1300 and SEEK_CUR -100 give 1200; the descriptor goes to 1024 with
		// block_data_offset 176.
		int64_t base = 0;

		if( whence == SEEK_CUR )
		{
			base = file->current_offset;
		}
		else if( whence == SEEK_END )
		{
			base = static_cast<int64_t>( file->size );
		}
		int64_t target = 0;

		/* A target before the start, or beyond the signed range, is invalid
		 * exactly as lseek would find it. */
		if( __builtin_add_overflow( base, offset, &target ) || target < 0 )
		{
			// errno is set so the shared error path below reports EINVAL; new_offset stays -1.
			errno = EINVAL;
		}
		else
		{
			new_offset = seek_block( file, target );
		}
	}
	if( new_offset < 0 )
	{
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_SEEK_FAILED,
		 static_cast<uint32_t>( errno ), "%s: unable to seek offset in file.", function );
		return -1;
	}
	// Both modes record the logical position.
	file->current_offset = new_offset;

	return new_offset;
}

int folio_file_get_offset(
	folio_file_t *file,
	int64_t *offset,
	mishap_error_t **error )
{
	static const char *function = "folio_file_get_offset";

	if( !check_open_file( file, function, error ) )
	{
		return -1;
	}
	// The position returned is the logical one, which in block mode differs from where the
	// descriptor stands.
	if( offset == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid offset.", function );
		return -1;
	}
	*offset = file->current_offset;

	return 1;
}

int folio_file_get_size(
	folio_file_t *file,
	uint64_t *size,
	mishap_error_t **error )
{
	static const char *function = "folio_file_get_size";

	// Only the null check is done, so a closed file reports its recorded size, which is 0 after
	// close or before open.
	if( !check_file( file, function, error ) )
	{
		return -1;
	}
	if( size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid size.", function );
		return -1;
	}
	*size = file->size;

	return 1;
}

int folio_file_resize(
	folio_file_t *file,
	uint64_t size,
	mishap_error_t **error )
{
	static const char *function = "folio_file_resize";

	if( !check_open_file( file, function, error ) )
	{
		return -1;
	}
	if( size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid size value exceeds maximum.", function );
		return -1;
	}
	// ftruncate shortens the file or extends it with zeros.
	if( ::ftruncate( file->descriptor, static_cast<off_t>( size ) ) != 0 )
	{
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_GENERIC,
		 static_cast<uint32_t>( errno ), "%s: unable to resize file.", function );
		return -1;
	}
	/* Reads are clamped to the recorded size, so it follows the file. */
	file->size = size;

	// ftruncate does not move the descriptor. Its position is read back so plain mode's
	// current_offset matches it.
	const off_t position = ::lseek( file->descriptor, 0, SEEK_CUR );

	if( position < 0 )
	{
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_SEEK_FAILED,
		 static_cast<uint32_t>( errno ), "%s: unable to seek offset in file.", function );
		return -1;
	}
	// In block mode the descriptor stands at a block start, not at the logical position, so
	// current_offset is left as it was.
	if( file->block_size == 0 )
	{
		file->current_offset = static_cast<int64_t>( position );
	}
	return 1;
}

int folio_file_is_open(
	folio_file_t *file,
	mishap_error_t **error )
{
	static const char *function = "folio_file_is_open";

	if( !check_file( file, function, error ) )
	{
		return -1;
	}
	// 1 when open and 0 when closed; -1 only for a null object.
	return file->descriptor != -1 ? 1 : 0;
}

int folio_file_is_device(
	folio_file_t *file,
	mishap_error_t **error )
{
	static const char *function = "folio_file_is_device";

	if( !check_open_file( file, function, error ) )
	{
		return -1;
	}
	struct stat file_statistics {};

	if( ::fstat( file->descriptor, &file_statistics ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve file statistics.", function );
		return -1;
	}
	// Block and character devices both count as devices.
	return ( S_ISBLK( file_statistics.st_mode ) || S_ISCHR( file_statistics.st_mode ) ) ? 1 : 0;
}

ssize_t folio_file_io_control_read(
	folio_file_t *file,
	uint32_t control_code,
	uint8_t *control_data,
	size_t control_data_size,
	uint8_t *data,
	size_t data_size,
	mishap_error_t **error )
{
	uint32_t error_code = 0;

	// The error-code variant does all the work; the code is discarded and no error line of its own
	// is added.
	return folio_file_io_control_read_with_error_code(
	        file, control_code, control_data, control_data_size, data, data_size, &error_code, error );
}

ssize_t folio_file_io_control_read_with_error_code(
	folio_file_t *file,
	uint32_t control_code,
	uint8_t *control_data,
	size_t control_data_size,
	uint8_t *data,
	size_t data_size,
	uint32_t *error_code,
	mishap_error_t **error )
{
	static const char *function = "folio_file_io_control_read_with_error_code";

	if( !check_file( file, function, error ) )
	{
		return -1;
	}
	// On failure, an error line naming this function is added above the internal one.
	const ssize_t read_count = folio_internal_file_io_control_read_with_error_code(
	                            file, control_code, control_data, control_data_size, data, data_size, error_code, error );

	if( read_count == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_IOCTL_FAILED,
		 "%s: unable to to IO control device.", function );
		return -1;
	}
	return read_count;
}

ssize_t folio_internal_file_io_control_read_with_error_code(
	folio_file_t *file,
	uint32_t control_code,
	uint8_t *control_data,
	size_t control_data_size,
	uint8_t *data,
	size_t data_size,
	uint32_t *error_code,
	mishap_error_t **error )
{
	static const char *function = "folio_internal_file_io_control_read_with_error_code";

	if( !check_open_file( file, function, error ) )
	{
		return -1;
	}
	// Sizes must fit in 32 bits, and a non-zero size without a buffer is refused.
	if( ( control_data == nullptr && control_data_size != 0 ) || control_data_size > UINT32_MAX )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid control data size value exceeds maximum.", function );
		return -1;
	}
	if( ( data == nullptr && data_size != 0 ) || data_size > UINT32_MAX )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid data size value exceeds maximum.", function );
		return -1;
	}
	if( error_code == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid error code.", function );
		return -1;
	}
	// Only requests that return data are supported. Input control data is refused even when its
	// size is 0.
	if( control_data != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported control data.", function );
		return -1;
	}
	/* The request encodes how many bytes the kernel writes: never more than
	 * the buffer holds. */
	if( _IOC_SIZE( control_code ) > data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid data size value too small.", function );
		return -1;
	}
	// The kernel writes into data. On success the count returned is data_size, whatever the
	// request actually filled.
	if( ::ioctl( file->descriptor, static_cast<unsigned long>( control_code ), data ) == -1 )
	{
		*error_code = static_cast<uint32_t>( errno );
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_IOCTL_FAILED, *error_code,
		 "%s: unable to IO control device.", function );
		return -1;
	}
	return static_cast<ssize_t>( data_size );
}

int folio_file_set_access_behavior(
	folio_file_t *file,
	int access_behavior,
	mishap_error_t **error )
{
	static const char *function = "folio_file_set_access_behavior";

	if( !check_open_file( file, function, error ) )
	{
		return -1;
	}
	int advice = 0;

	// Each access behavior maps to one posix_fadvise advice; any other value is refused before the
	// descriptor is touched.
	switch( access_behavior )
	{
		case FOLIO_ACCESS_BEHAVIOR_NORMAL:
			advice = POSIX_FADV_NORMAL;
			break;

		case FOLIO_ACCESS_BEHAVIOR_RANDOM:
			advice = POSIX_FADV_RANDOM;
			break;

		case FOLIO_ACCESS_BEHAVIOR_SEQUENTIAL:
			advice = POSIX_FADV_SEQUENTIAL;
			break;

		default:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: unsupported access behavior: %d.", function, access_behavior );
			return -1;
	}
	// Offset 0 and length 0 apply the advice to the whole file.
	const int result = ::posix_fadvise( file->descriptor, 0, 0, advice );

	// posix_fadvise returns the error number itself instead of setting errno. ENODEV is taken as
	// success.
	if( result != 0 && result != ENODEV )
	{
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_GENERIC, static_cast<uint32_t>( result ),
		 "%s: unable to advice file descriptor on access behavior.", function );
		return -1;
	}
	return 1;
}

int folio_file_set_block_size(
	folio_file_t *file,
	size_t block_size,
	mishap_error_t **error )
{
	static const char *function = "folio_file_set_block_size";

	if( !check_file( file, function, error ) )
	{
		return -1;
	}
	// Block mode and write access exclude each other; open enforces the same rule from the other
	// side.
	if( ( file->access_flags & FOLIO_ACCESS_FLAG_WRITE ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: setting block size not supported with write access.", function );
		return -1;
	}
	if( file->descriptor == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid file - missing descriptor.", function );
		return -1;
	}
	if( block_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid block size value exceeds maximum.", function );
		return -1;
	}
	// The recorded size must be a whole number of blocks: size 4096 accepts block size 512, size
	// 1000 does not. Block size 0 turns block mode off and always passes.
	if( block_size != 0 && ( file->size % block_size ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid block size value out of bounds.", function );
		return -1;
	}
	// The internal setter repeats only the null and maximum checks, so the access and alignment
	// rules above are enforced only here.
	if( folio_internal_file_set_block_size( file, block_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set block size.", function );
		return -1;
	}
	return 1;
}

int folio_internal_file_set_block_size(
	folio_file_t *file,
	size_t block_size,
	mishap_error_t **error )
{
	static const char *function = "folio_internal_file_set_block_size";

	if( !check_file( file, function, error ) )
	{
		return -1;
	}
	if( block_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid block size value exceeds maximum.", function );
		return -1;
	}
	// A buffer of a different size is released, which includes turning block mode off with 0; a
	// buffer of the same size is kept.
	if( file->block_data != nullptr && file->block_size != block_size )
	{
		std::free( file->block_data );
		file->block_data      = nullptr;
		file->block_data_size = 0;
	}
	// A new buffer starts zeroed. If allocation fails, the old block size remains set but without
	// a buffer.
	if( file->block_data == nullptr && block_size != 0 )
	{
		file->block_data = static_cast<uint8_t *>( std::calloc( 1, block_size ) );

		if( file->block_data == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
			 "%s: unable to create block data.", function );
			return -1;
		}
	}
	// From here on the new mode is in force, even if the re-alignment seek below fails.
	file->block_size = block_size;

	/* Re-align the descriptor with the current offset under the new mode, so
	 * the next read starts where the caller stands. */
	if( file->descriptor != -1 && file->current_offset >= 0 )
	{
		off_t position = 0;

		if( block_size == 0 )
		{
			position = static_cast<off_t>( file->current_offset );
		}
		else
		{
			// The start of the block holding the current offset: offset 1300 with block size 512
			// places the descriptor at 1024, with block_data_offset 276 and nothing loaded.
			position = static_cast<off_t>( file->current_offset - file->current_offset % static_cast<int64_t>( block_size ) );
		}
		if( ::lseek( file->descriptor, position, SEEK_SET ) < 0 )
		{
			mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_SEEK_FAILED,
			 static_cast<uint32_t>( errno ), "%s: unable to seek offset in file.", function );
			return -1;
		}
		if( block_size != 0 )
		{
			file->block_data_offset = static_cast<size_t>( file->current_offset % static_cast<int64_t>( block_size ) );
			file->block_data_size   = 0;
		}
		else
		{
			// Plain mode: the descriptor stands at the logical position and no block state
			// remains.
			file->block_data_offset = 0;
			file->block_data_size   = 0;
		}
	}
	return 1;
}

int folio_internal_file_get_size(
	folio_file_t *file,
	uint64_t *size,
	mishap_error_t **error )
{
	static const char *function = "folio_internal_file_get_size";

	if( !check_open_file( file, function, error ) )
	{
		return -1;
	}
	if( size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid size.", function );
		return -1;
	}
	struct stat file_statistics {};

	if( ::fstat( file->descriptor, &file_statistics ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve file statistics.", function );
		return -1;
	}
	// Anything that is not a block or character device takes its size from st_size.
	if( !S_ISBLK( file_statistics.st_mode ) && !S_ISCHR( file_statistics.st_mode ) )
	{
		*size = static_cast<uint64_t>( file_statistics.st_size );
		return 1;
	}
	// The device size request writes 8 bytes, which memcpy then reads as a native uint64_t.
	uint8_t size_data[ 8 ] = {};
	uint32_t error_code    = 0;

	/* A failed query is not a failure of the caller: it works on an error
	 * object of its own, and the size comes from seeking instead. */
	mishap_error_t *query_error = nullptr;

	// A result above 0 means success, because the function returns data_size.
	if( folio_internal_file_io_control_read_with_error_code(
	     file, block_device_size_request, nullptr, 0, size_data, sizeof( size_data ), &error_code, &query_error ) > 0 )
	{
		uint64_t device_size = 0;
		std::memcpy( &device_size, size_data, sizeof( device_size ) );
		*size = device_size;
		return 1;
	}
	mishap_error_set( &query_error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_IOCTL_FAILED,
	 "%s: unable to query device for: BLKGETSIZE64.", function );
	mishap_error_free( &query_error );

	/* Seek on the descriptor itself: in block mode the recorded size, which is
	 * being determined here, would decide where the end lies. */
	const off_t current_position = ::lseek( file->descriptor, 0, SEEK_CUR );

	// The position is saved so it can be restored after seeking to the end, leaving the descriptor
	// where block mode's invariant expects it.
	if( current_position < 0 )
	{
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 static_cast<uint32_t>( errno ), "%s: unable to retrieve current offset.", function );
		return -1;
	}
	const off_t end_offset = ::lseek( file->descriptor, 0, SEEK_END );

	if( end_offset < 0 )
	{
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_SEEK_FAILED,
		 static_cast<uint32_t>( errno ), "%s: unable to seek end of file.", function );
		return -1;
	}
	*size = static_cast<uint64_t>( end_offset );

	// A failure here leaves *size already set but the descriptor at the end, and -1 is returned.
	if( ::lseek( file->descriptor, current_position, SEEK_SET ) < 0 )
	{
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_SEEK_FAILED,
		 static_cast<uint32_t>( errno ), "%s: unable to seek offset: %" PRIi64 ".", function,
		 static_cast<int64_t>( current_position ) );
		return -1;
	}
	return 1;
}
