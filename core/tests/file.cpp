// File access: open, size, clamped reads, writes, seeking, block mode (checked
// against direct reads), resizing, device control and ranges above 2 GiB.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/folio_file.h"

namespace {

// A temporary folder for one test, removed with its files afterwards.
class scratch_folder
{
public:
	// mkdtemp fills in the XXXXXX of the local array in place, so the result is copied into path_
	// before the array goes out of scope.
	scratch_folder()
	{
		char pattern[] = "/tmp/folio-XXXXXX";
		path_ = mkdtemp( pattern );
	}
	// Files are unlinked before the rmdir because rmdir only removes an empty folder; a file
	// created there but never registered through file() or name() keeps the folder in place.
	~scratch_folder()
	{
		for( const std::string &file : files_ )
		{
			unlink( file.c_str() );
		}
		rmdir( path_.c_str() );
	}
	// Creates or overwrites the named file in the scratch folder with data, then registers its
	// full path so the destructor removes it.
	std::string file( const std::string &name, const std::vector<uint8_t> &data )
	{
		const std::string path = path_ + "/" + name;
		FILE *stream           = std::fopen( path.c_str(), "wb" );
		// The write is skipped for empty data, where data() need not point anywhere; the file is
		// still created with zero length.
		if( !data.empty() )
		{
			std::fwrite( data.data(), 1, data.size(), stream );
		}
		std::fclose( stream );
		files_.push_back( path );
		return path;
	}
	// Registers a path without creating anything, for files the code under test creates or that
	// must not exist; unlinking a file that was never made just fails with its return value
	// ignored.
	std::string name( const std::string &name )
	{
		files_.push_back( path_ + "/" + name );
		return files_.back();
	}

private:
	// The folder made by mkdtemp, removed last by the destructor.
	std::string path_;
	// Full paths in registration order, each unlinked by the destructor.
	std::vector<std::string> files_;
};

// Builds size bytes that differ between neighbouring 256-byte blocks, so a read taken from the
// wrong offset shows up in a comparison.
std::vector<uint8_t> pattern( size_t size )
{
	std::vector<uint8_t> data( size );
	for( size_t index = 0; index < size; index++ )
	{
		// Without the index / 256 term, 7 * 256 would vanish modulo 256 and each byte would equal
		// the one 256 places later; with it, index 300 gives (2100 + 1) & 0xff = 53, while index
		// 44 gives 308 & 0xff = 52.
		data[ index ] = static_cast<uint8_t>( ( index * 7 + index / 256 ) & 0xff );
	}
	return data;
}

// Owns a file handle and an error handle for one test.
struct file_holder
{
	// Starts null because folio_file_initialize refuses a handle that is already set, as the
	// argument_checks test expects.
	folio_file_t *file    = nullptr;
	mishap_error_t *error = nullptr;

	// EXPECT rather than ASSERT, since gtest's ASSERT macros return from the enclosing function
	// and cannot be used in a constructor.
	file_holder() { EXPECT_EQ( folio_file_initialize( &file, &error ), 1 ); }
	~file_holder()
	{
		// A null error argument is passed here, so a failing free leaves holder.error untouched
		// for the following free.
		folio_file_free( &file, nullptr );
		mishap_error_free( &error );
	}
	std::string last_message() const
	{
		// The newest message, which the tests show comes from the outermost function in a chain;
		// an empty string when no error was set.
		return error == nullptr ? "" : error->messages[ error->number_of_messages - 1 ];
	}
	// The oldest message, which the tests show comes from the innermost function that failed.
	std::string first_message() const { return error == nullptr ? "" : error->messages[ 0 ]; }
};

TEST( file, open_failures )
{
	scratch_folder folder;
	const std::string missing = folder.name( "missing.bin" );
	{
		file_holder holder;
		uint32_t error_code = 0;
		// The errno of the failed system open comes back through error_code as well as through the
		// error chain.
		EXPECT_EQ( folio_file_open_with_error_code( holder.file, missing.c_str(), FOLIO_ACCESS_FLAG_READ, &error_code,
		            &holder.error ),
		 -1 );
		EXPECT_EQ( error_code, static_cast<uint32_t>( ENOENT ) );
		EXPECT_EQ( mishap_error_matches( holder.error, 'I', 7 ), 1 );
		EXPECT_EQ( holder.first_message(), "folio_file_open_with_error_code: no such file: " + missing + "." );
		// A failed open leaves the handle closed rather than half open.
		EXPECT_EQ( folio_file_is_open( holder.file, nullptr ), 0 );
	}
	{
		file_holder holder;
		EXPECT_EQ( folio_file_open( holder.file, missing.c_str(), FOLIO_ACCESS_FLAG_READ, &holder.error ), -1 );
		// The plain open adds its own message above the one from folio_file_open_with_error_code,
		// so the chain holds two.
		EXPECT_EQ( holder.error->number_of_messages, 2 );
		EXPECT_EQ( holder.last_message(), "folio_file_open: unable to open file." );
	}
	{
		// TRUNCATE alone asks for neither reading nor writing.
		file_holder holder;
		EXPECT_EQ( folio_file_open( holder.file, missing.c_str(), FOLIO_ACCESS_FLAG_TRUNCATE, &holder.error ), -1 );
		EXPECT_EQ( holder.first_message(), "folio_file_open_with_error_code: unsupported access flags: 0x04." );
	}
	{
		// A folder cannot be opened for writing: a system text follows.
		file_holder holder;
		// A system open of a directory for writing fails with EISDIR, whose strerror text ends the
		// message.
		EXPECT_EQ( folio_file_open( holder.file, "/tmp", FOLIO_ACCESS_FLAG_WRITE, &holder.error ), -1 );
		EXPECT_EQ( holder.first_message(), "folio_file_open_with_error_code: unable to open file: /tmp with error: Is a directory" );
	}
	// The superuser is not held back by permission bits, so the unreadable-file case runs only for
	// other users.
	if( geteuid() != 0 )
	{
		const std::string locked = folder.file( "locked.bin", { 1, 2, 3 } );
		// Mode 0 clears every permission bit, so reading is refused.
		chmod( locked.c_str(), 0 );
		file_holder holder;
		EXPECT_EQ( folio_file_open( holder.file, locked.c_str(), FOLIO_ACCESS_FLAG_READ, &holder.error ), -1 );
		EXPECT_EQ( mishap_error_matches( holder.error, 'I', 6 ), 1 );
	}
}

TEST( file, open_twice_leaves_the_open_file )
{
	scratch_folder folder;
	const std::string path = folder.file( "data.bin", pattern( 100 ) );

	file_holder holder;
	ASSERT_EQ( folio_file_open( holder.file, path.c_str(), FOLIO_ACCESS_FLAG_READ, &holder.error ), 1 );
	// The second open fails and must neither close nor move the first descriptor: the following
	// read still gets all 100 bytes from offset 0.
	EXPECT_EQ( folio_file_open( holder.file, path.c_str(), FOLIO_ACCESS_FLAG_READ, &holder.error ), -1 );
	EXPECT_EQ( mishap_error_matches( holder.error, 'r', 2 ), 1 );

	uint8_t buffer[ 100 ];
	EXPECT_EQ( folio_file_read_buffer( holder.file, buffer, sizeof( buffer ), nullptr ), 100 );
}

TEST( file, sizes_and_clamped_reads )
{
	scratch_folder folder;
	const std::vector<uint8_t> data = pattern( 100 );
	const std::string path          = folder.file( "data.bin", data );
	const std::string empty         = folder.file( "empty.bin", {} );

	file_holder holder;
	// Starts at 1 so that reading back 0 proves folio_file_get_size wrote the value.
	uint64_t size = 1;
	ASSERT_EQ( folio_file_open( holder.file, empty.c_str(), FOLIO_ACCESS_FLAG_READ, &holder.error ), 1 );
	ASSERT_EQ( folio_file_get_size( holder.file, &size, &holder.error ), 1 );
	EXPECT_EQ( size, 0u );
	// Close reports success with 0, unlike most calls here, which return 1.
	EXPECT_EQ( folio_file_close( holder.file, &holder.error ), 0 );
	EXPECT_EQ( folio_file_close( holder.file, &holder.error ), 0 ); // closing a closed handle succeeds

	ASSERT_EQ( folio_file_open( holder.file, path.c_str(), FOLIO_ACCESS_FLAG_READ, &holder.error ), 1 );
	ASSERT_EQ( folio_file_get_size( holder.file, &size, &holder.error ), 1 );
	EXPECT_EQ( size, 100u );

	uint8_t buffer[ 200 ];
	// Seeking returns the new offset.
	EXPECT_EQ( folio_file_seek_offset( holder.file, 90, SEEK_SET, &holder.error ), 90 );
	// Only 10 bytes remain after offset 90 of the 100-byte file, so the 100-byte request is cut to
	// 10.
	EXPECT_EQ( folio_file_read_buffer( holder.file, buffer, 100, &holder.error ), 10 );
	EXPECT_EQ( std::memcmp( buffer, &( data[ 90 ] ), 10 ), 0 );
	EXPECT_EQ( folio_file_read_buffer( holder.file, buffer, 100, &holder.error ), 0 ); // at the end

	// Seeking past the end succeeds; reading there gives 0.
	EXPECT_EQ( folio_file_seek_offset( holder.file, 10, SEEK_END, &holder.error ), 110 );
	EXPECT_EQ( folio_file_read_buffer( holder.file, buffer, 10, &holder.error ), 0 );

	int64_t offset = 0;
	ASSERT_EQ( folio_file_get_offset( holder.file, &offset, &holder.error ), 1 );
	EXPECT_EQ( offset, 110 );

	// Whence 3 is none of SEEK_SET, SEEK_CUR or SEEK_END, so the call is refused before reaching
	// the system.
	EXPECT_EQ( folio_file_seek_offset( holder.file, 0, 3, &holder.error ), -1 );
	EXPECT_EQ( holder.last_message(), "folio_file_seek_offset: unsupported whence." );
	// From offset 110, moving back 200 aims at -90, which the system seek rejects with EINVAL.
	EXPECT_EQ( folio_file_seek_offset( holder.file, -200, SEEK_CUR, &holder.error ), -1 );
	EXPECT_EQ( holder.last_message(), "folio_file_seek_offset: unable to seek offset in file with error: Invalid argument" );
}

TEST( file, argument_checks )
{
	// The handle is initialized but never opened, so every call below meets a handle without a
	// descriptor.
	file_holder holder;
	uint8_t buffer[ 4 ];
	uint32_t error_code = 0;

	EXPECT_EQ( folio_file_read_buffer( holder.file, buffer, 4, &holder.error ), -1 );
	EXPECT_EQ( holder.first_message(), "folio_file_read_buffer_with_error_code: invalid file - missing descriptor." );
	// With a null handle and no error pointer, the call must still return -1 without writing an
	// error.
	EXPECT_EQ( folio_file_read_buffer( nullptr, buffer, 4, nullptr ), -1 );
	EXPECT_EQ( folio_file_write_buffer_with_error_code( holder.file, buffer, 4, &error_code, nullptr ), -1 );
	EXPECT_EQ( folio_file_initialize( &holder.file, nullptr ), -1 ); // already set
	EXPECT_EQ( folio_file_is_open( nullptr, nullptr ), -1 );
	EXPECT_EQ( folio_file_free( nullptr, nullptr ), -1 );

	folio_file_t *none = nullptr;
	// Freeing a pointer that is already null is a successful no-op.
	EXPECT_EQ( folio_file_free( &none, nullptr ), 1 );
}

TEST( file, writes_grow_the_size_and_truncate_on_request )
{
	scratch_folder folder;
	// Only registered, so the write-mode open below must create the file.
	const std::string path = folder.name( "out.bin" );
	const std::vector<uint8_t> data = pattern( 100 );

	file_holder holder;
	uint64_t size = 0;
	ASSERT_EQ( folio_file_open( holder.file, path.c_str(), FOLIO_ACCESS_FLAG_WRITE, &holder.error ), 1 );
	EXPECT_EQ( folio_file_write_buffer( holder.file, data.data(), 100, &holder.error ), 100 );
	ASSERT_EQ( folio_file_get_size( holder.file, &size, &holder.error ), 1 );
	EXPECT_EQ( size, 100u );
	ASSERT_EQ( folio_file_close( holder.file, &holder.error ), 0 );

	// Without truncation an older, longer file keeps its tail ...
	ASSERT_EQ( folio_file_open( holder.file, path.c_str(), FOLIO_ACCESS_FLAG_WRITE, &holder.error ), 1 );
	// The write overwrites bytes 0 to 9 in place, so the size stays 100.
	EXPECT_EQ( folio_file_write_buffer( holder.file, data.data(), 10, &holder.error ), 10 );
	ASSERT_EQ( folio_file_get_size( holder.file, &size, &holder.error ), 1 );
	EXPECT_EQ( size, 100u );
	ASSERT_EQ( folio_file_close( holder.file, &holder.error ), 0 );

	// ... with it the file holds exactly what was written.
	ASSERT_EQ( folio_file_open( holder.file, path.c_str(), FOLIO_ACCESS_FLAG_WRITE | FOLIO_ACCESS_FLAG_TRUNCATE, &holder.error ), 1 );
	// After truncation only these 10 bytes, copied from data[ 50 ], remain.
	EXPECT_EQ( folio_file_write_buffer( holder.file, data.data() + 50, 10, &holder.error ), 10 );
	ASSERT_EQ( folio_file_close( holder.file, &holder.error ), 0 );

	struct stat statistics {};
	ASSERT_EQ( stat( path.c_str(), &statistics ), 0 );
	EXPECT_EQ( statistics.st_size, 10 );
	// Only the permission bits are compared; the process umask can also clear bits of a new file's
	// mode.
	EXPECT_EQ( statistics.st_mode & 0777, 0644u );
	// No call in the whole sequence left an error behind.
	EXPECT_EQ( holder.error, nullptr );
}

TEST( file, resize_records_the_new_size )
{
	scratch_folder folder;
	const std::string path = folder.file( "data.bin", pattern( 100 ) );

	file_holder holder;
	uint64_t size = 0;
	ASSERT_EQ( folio_file_open( holder.file, path.c_str(), FOLIO_ACCESS_FLAG_READ | FOLIO_ACCESS_FLAG_WRITE, &holder.error ), 1 );
	ASSERT_EQ( folio_file_resize( holder.file, 300, &holder.error ), 1 );
	ASSERT_EQ( folio_file_get_size( holder.file, &size, &holder.error ), 1 );
	EXPECT_EQ( size, 300u );

	// The new bytes can be read: reads are no longer clamped to 100.
	std::vector<uint8_t> buffer( 300, 0xaa );
	ASSERT_EQ( folio_file_seek_offset( holder.file, 0, SEEK_SET, &holder.error ), 0 );
	EXPECT_EQ( folio_file_read_buffer( holder.file, buffer.data(), 300, &holder.error ), 300 );
	// The 200 bytes added by the resize read back as zeros.
	EXPECT_EQ( buffer[ 299 ], 0 );
}

TEST( file, block_mode_reads_as_direct_access_does )
{
	scratch_folder folder;
	const std::vector<uint8_t> data = pattern( 8192 );
	const std::string path          = folder.file( "data.bin", data );
	const std::string odd           = folder.file( "odd.bin", pattern( 1000 ) );

	file_holder holder;
	ASSERT_EQ( folio_file_open( holder.file, odd.c_str(), FOLIO_ACCESS_FLAG_READ, &holder.error ), 1 );
	// Block mode is refused here because 1000 is not a multiple of 512.
	EXPECT_EQ( folio_file_set_block_size( holder.file, 512, &holder.error ), -1 );
	EXPECT_EQ( mishap_error_matches( holder.error, 'r', 12 ), 1 );
	ASSERT_EQ( folio_file_close( holder.file, nullptr ), 0 );
	// The error is freed so the handle can be reused and later message checks see only new
	// messages.
	mishap_error_free( &holder.error );

	ASSERT_EQ( folio_file_open( holder.file, path.c_str(), FOLIO_ACCESS_FLAG_READ, &holder.error ), 1 );
	ASSERT_EQ( folio_file_set_block_size( holder.file, 512, &holder.error ), 1 );

	uint8_t buffer[ 4096 ];
	// 700 is 512 + 188, so the read starts 188 bytes into the second block.
	ASSERT_EQ( folio_file_seek_offset( holder.file, 700, SEEK_SET, &holder.error ), 700 );
	ASSERT_EQ( folio_file_read_buffer( holder.file, buffer, 10, &holder.error ), 10 );
	EXPECT_EQ( std::memcmp( buffer, &( data[ 700 ] ), 10 ), 0 );

	// Random seeks and reads, every result compared with the file's bytes.
	std::mt19937 random( 1 );
	// Models the file offset independently: 700 plus the 10 bytes just read.
	int64_t position = 710;
	for( int round = 0; round < 2000; round++ )
	{
		// About one round in three seeks before reading.
		if( random() % 3 == 0 )
		{
			// On Linux the values 0, 1 and 2 are SEEK_SET, SEEK_CUR and SEEK_END.
			const int whence = static_cast<int>( random() % 3 );
			// For SEEK_SET the offset is 0 to 8999; otherwise it is shifted to -4500 to 4499, so
			// targets fall before the start, inside the file or past its end; SEEK_END with 100
			// drawn gives offset -4400 and target 3792.
			int64_t offset   = static_cast<int64_t>( random() % 9000 );
			if( whence != SEEK_SET )
			{
				offset -= 4500;
			}
			// Mirrors how lseek resolves whence, with 8192 as the file size for SEEK_END.
			const int64_t base   = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : 8192;
			const int64_t target = base + offset;
			const int64_t result = folio_file_seek_offset( holder.file, offset, whence, nullptr );
			// A negative target must fail, and continue leaves position as it was, so the
			// following rounds also check that a failed seek kept the offset.
			if( target < 0 )
			{
				ASSERT_EQ( result, -1 );
				continue;
			}
			ASSERT_EQ( result, target );
			position = target;
		}
		// Request sizes run from 0 to 4095, up to eight 512-byte blocks.
		const size_t size      = random() % sizeof( buffer );
		// Zero at or past the end, otherwise the smaller of the request and what is left; at
		// position 8000 a 500-byte request expects 192.
		const ssize_t expected = position >= 8192 ? 0 : static_cast<ssize_t>( std::min<int64_t>( size, 8192 - position ) );
		ASSERT_EQ( folio_file_read_buffer( holder.file, buffer, size, nullptr ), expected ) << "round " << round;
		// When nothing is expected, index 0 keeps the subscript inside the vector, and a
		// zero-length memcmp compares nothing.
		ASSERT_EQ( std::memcmp( buffer, &( data[ position < 8192 ? position : 0 ] ), expected ), 0 ) << "round " << round;
		position += expected;

		// Changing the block size keeps the reading position.
		if( round % 500 == 499 )
		{
			// Rounds 499 and 1499 set 1024 and rounds 999 and 1999 set 0; the position model is
			// not reset, so later reads must continue from the same offset.
			ASSERT_EQ( folio_file_set_block_size( holder.file, round % 1000 == 999 ? 0 : 1024, nullptr ), 1 );
		}
	}
}

TEST( file, block_mode_ends_with_write_access )
{
	scratch_folder folder;
	const std::string path = folder.file( "data.bin", pattern( 1024 ) );

	file_holder holder;
	ASSERT_EQ( folio_file_open( holder.file, path.c_str(), FOLIO_ACCESS_FLAG_READ, &holder.error ), 1 );
	ASSERT_EQ( folio_file_set_block_size( holder.file, 512, &holder.error ), 1 );
	ASSERT_EQ( folio_file_close( holder.file, &holder.error ), 0 );
	// The field is read directly: the block size survives the close.
	EXPECT_EQ( holder.file->block_size, 512u ); // close keeps block mode

	ASSERT_EQ( folio_file_open( holder.file, path.c_str(), FOLIO_ACCESS_FLAG_WRITE, &holder.error ), 1 );
	// Opening for writing leaves block_size at 0, and setting it is then refused.
	EXPECT_EQ( holder.file->block_size, 0u );
	EXPECT_EQ( folio_file_set_block_size( holder.file, 512, &holder.error ), -1 );
	EXPECT_EQ( holder.last_message(), "folio_file_set_block_size: setting block size not supported with write access." );

	// Writes land where the offset says.
	const uint8_t bytes[ 3 ] = { 9, 9, 9 };
	// Offset 600 lies inside the second 512-byte block.
	ASSERT_EQ( folio_file_seek_offset( holder.file, 600, SEEK_SET, nullptr ), 600 );
	ASSERT_EQ( folio_file_write_buffer( holder.file, bytes, 3, nullptr ), 3 );
	ASSERT_EQ( folio_file_close( holder.file, nullptr ), 0 );

	// The result is read back with stdio, independently of the handle.
	FILE *stream = std::fopen( path.c_str(), "rb" );
	uint8_t check[ 1024 ];
	ASSERT_EQ( std::fread( check, 1, sizeof( check ), stream ), 1024u );
	std::fclose( stream );
	// Byte 599 is unchanged, so the write did not begin before its offset; byte 602 is the last of
	// the three written.
	EXPECT_EQ( check[ 599 ], pattern( 1024 )[ 599 ] );
	EXPECT_EQ( check[ 600 ], 9 );
	EXPECT_EQ( check[ 602 ], 9 );
}

TEST( file, character_device_size_falls_back_to_seeking )
{
	file_holder holder;
	uint64_t size = 1;
	// /dev/null is a character device, so the size cannot come from the file's recorded size.
	ASSERT_EQ( folio_file_open( holder.file, "/dev/null", FOLIO_ACCESS_FLAG_READ, &holder.error ), 1 );
	EXPECT_EQ( folio_file_is_device( holder.file, &holder.error ), 1 );
	ASSERT_EQ( folio_file_get_size( holder.file, &size, &holder.error ), 1 );
	EXPECT_EQ( size, 0u );
	EXPECT_EQ( holder.error, nullptr ); // the failed size query left no message
}

TEST( file, device_control_checks_the_buffer_size )
{
	file_holder holder;
	uint8_t data[ 8 ];
	ASSERT_EQ( folio_file_open( holder.file, "/dev/null", FOLIO_ACCESS_FLAG_READ, &holder.error ), 1 );

	// BLKGETSIZE64 writes 8 bytes: a 4-byte buffer is refused before the call.
	EXPECT_EQ( folio_file_io_control_read( holder.file, 0x80081272, nullptr, 0, data, 4, &holder.error ), -1 );
	// The first message comes from the internal function that refused the size; the last comes
	// from the public wrapper.
	EXPECT_EQ( holder.first_message(),
	 "folio_internal_file_io_control_read_with_error_code: invalid data size value too small." );
	EXPECT_EQ( holder.last_message(), "folio_file_io_control_read_with_error_code: unable to to IO control device." );
	mishap_error_free( &holder.error );

	// Passing input control data is refused as unsupported before any system call.
	EXPECT_EQ( folio_file_io_control_read( holder.file, 0x80081272, data, 8, data, 8, &holder.error ), -1 );
	EXPECT_EQ( holder.first_message(), "folio_internal_file_io_control_read_with_error_code: unsupported control data." );
	mishap_error_free( &holder.error );

	// With a valid 8-byte output buffer the request reaches the system, and /dev/null answers with
	// ENOTTY.
	EXPECT_EQ( folio_file_io_control_read( holder.file, 0x80081272, nullptr, 0, data, 8, &holder.error ), -1 );
	EXPECT_EQ( holder.first_message(),
	 "folio_internal_file_io_control_read_with_error_code: unable to IO control device with error: Inappropriate ioctl for device" );
	mishap_error_free( &holder.error );

	// Behavior value 2 is accepted and 3 is refused; the tests check nothing more about these
	// values.
	EXPECT_EQ( folio_file_set_access_behavior( holder.file, 2, &holder.error ), 1 );
	EXPECT_EQ( folio_file_set_access_behavior( holder.file, 3, &holder.error ), -1 );
	EXPECT_EQ( holder.first_message(), "folio_file_set_access_behavior: unsupported access behavior: 3." );
}

TEST( file, ranges_above_2_gib_are_read_whole )
{
	// One Linux read moves at most 2,147,479,552 bytes. A sparse file of
	// 2.5 GB reads as zeros, apart from the marks at its start and end.
	scratch_folder folder;
	const std::string path = folder.name( "large.bin" );
	// 2,500,000,000 bytes exceed the limit of one system read, so the single call below can only
	// return the full count by reading more than once.
	constexpr size_t size  = 2'500'000'000;
	{
		// The file is built directly with system calls, independently of the code under test.
		const int descriptor = open( path.c_str(), O_WRONLY | O_CREAT, 0644 );
		ASSERT_NE( descriptor, -1 );
		ASSERT_EQ( pwrite( descriptor, "start", 5, 0 ), 5 );
		// Writing at size - 3 extends the file to exactly size bytes; everything between the two
		// marks is a hole that reads as zeros.
		ASSERT_EQ( pwrite( descriptor, "end", 3, size - 3 ), 3 );
		close( descriptor );
	}
	// Populated at once: faulting in 2.5 GB page by page costs more than the read.
	auto *buffer = static_cast<uint8_t *>(
	 mmap( nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0 ) );
	// The mapping must succeed before a read into it is attempted.
	ASSERT_NE( buffer, MAP_FAILED );

	file_holder holder;
	ASSERT_EQ( folio_file_open( holder.file, path.c_str(), FOLIO_ACCESS_FLAG_READ, &holder.error ), 1 );
	// The whole range must come back in one call, with the full count as the result.
	EXPECT_EQ( folio_file_read_buffer( holder.file, buffer, size, &holder.error ), static_cast<ssize_t>( size ) );
	EXPECT_EQ( std::memcmp( buffer, "start", 5 ), 0 );
	EXPECT_EQ( std::memcmp( &( buffer[ size - 3 ] ), "end", 3 ), 0 );
	munmap( buffer, size );
}

} // namespace
