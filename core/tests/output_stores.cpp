// Which stores a file lies on, read from a sysfs tree made for the test: a
// disk with two partitions, device-mapper and md devices stacked on them,
// loop devices over a file and over another loop device; and which pairs of
// files a write to one would change the other of.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "core/folio_output_stores.h"

namespace {

namespace fs = std::filesystem;

void write_text( const fs::path &path, const std::string &text )
{
	fs::create_directories( path.parent_path() );
	std::ofstream( path ) << text << "\n";
}

// A device's folder under block/ and its link under dev/block/, as sysfs
// keeps them.
void add_device( const fs::path &root, const std::string &folder, unsigned major_number, unsigned minor_number )
{
	const std::string number = std::to_string( major_number ) + ":" + std::to_string( minor_number );

	write_text( root / "block" / folder / "dev", number );
	fs::create_directories( root / "dev/block" );
	fs::create_directory_symlink( fs::path( "../../block" ) / folder, root / "dev/block" / number );
}

void add_slave( const fs::path &root, const std::string &device, const std::string &slave )
{
	fs::create_directories( root / "block" / device / "slaves" );
	fs::create_directory_symlink( fs::path( "../.." ) / slave, root / "block" / device / "slaves" / fs::path( slave ).filename() );
}

class fake_sysfs : public testing::Test
{
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/stores-test-XXXXXX";
		scratch_       = mkdtemp( pattern );
		root_          = scratch_ / "sys";

		add_device( root_, "sda", 8, 0 );
		add_device( root_, "sda/sda1", 8, 1 );
		add_device( root_, "sda/sda2", 8, 2 );
		write_text( root_ / "block/sda/sda1/partition", "1" );
		write_text( root_ / "block/sda/sda2/partition", "2" );

		// dm-1 over dm-0 over sda2; md0 over sda1.
		add_device( root_, "dm-0", 253, 0 );
		add_slave( root_, "dm-0", "sda/sda2" );
		add_device( root_, "dm-1", 253, 1 );
		add_slave( root_, "dm-1", "dm-0" );
		add_device( root_, "md0", 9, 0 );
		add_slave( root_, "md0", "sda/sda1" );

		// Two devices that name each other, as no real sysfs would.
		add_device( root_, "dm-5", 253, 5 );
		add_device( root_, "dm-6", 253, 6 );
		add_slave( root_, "dm-5", "dm-6" );
		add_slave( root_, "dm-6", "dm-5" );

		// loop0 and loop2 over one image; loop1 over a node of loop0.
		write_text( scratch_ / "image", "image" );
		add_device( root_, "loop0", 7, 0 );
		add_device( root_, "loop2", 7, 2 );
		write_text( root_ / "block/loop0/loop/backing_file", ( scratch_ / "image" ).string() );
		write_text( root_ / "block/loop2/loop/backing_file", ( scratch_ / "image" ).string() );

		nodes_ = mknod( ( scratch_ / "loop0-node" ).c_str(), S_IFBLK | 0600, makedev( 7, 0 ) ) == 0;
		add_device( root_, "loop1", 7, 1 );
		write_text( root_ / "block/loop1/loop/backing_file", ( scratch_ / "loop0-node" ).string() );
	}

	void TearDown() override
	{
		std::error_code ignored;
		fs::remove_all( scratch_, ignored );
	}

	folio_output_stores_t of_file( const struct stat &status ) const
	{
		folio_output_stores_t stores;
		folio_output_stores_of_file( status, stores, root_.c_str() );
		return stores;
	}

	fs::path scratch_;
	fs::path root_;
	bool nodes_ = false;
};

struct stat block( unsigned major_number, unsigned minor_number )
{
	struct stat status {};
	status.st_mode = S_IFBLK | 0600;
	status.st_rdev = makedev( major_number, minor_number );
	return status;
}

struct stat character( unsigned major_number, unsigned minor_number )
{
	struct stat status = block( major_number, minor_number );
	status.st_mode     = S_IFCHR | 0600;
	return status;
}

struct stat file_on( unsigned major_number, unsigned minor_number, ino_t inode )
{
	struct stat status {};
	status.st_mode = S_IFREG | 0644;
	status.st_dev  = makedev( major_number, minor_number );
	status.st_ino  = inode;
	return status;
}

// What a target is: a file that is there, or a new file in a folder on a
// device.
struct side
{
	struct stat status;
	bool new_file;
};

side existing( const struct stat &status ) { return { status, false }; }
side new_file_on( unsigned major_number, unsigned minor_number ) { return { file_on( major_number, minor_number, 2 ), true }; }

TEST_F( fake_sysfs, a_write_changes_the_source_only_where_they_meet_on_a_whole_store )
{
	struct stat image {};
	ASSERT_EQ( stat( ( scratch_ / "image" ).c_str(), &image ), 0 );

	const struct
	{
		const char *name;
		side target;
		side source;
		bool overlap;
		bool needs_nodes;
	} cases[] = {
		{ "two partitions of one disk", existing( block( 8, 1 ) ), existing( block( 8, 2 ) ), false, false },
		{ "a disk and its partition", existing( block( 8, 0 ) ), existing( block( 8, 1 ) ), true, false },
		{ "device mapper over sda2, and sda2", existing( block( 253, 0 ) ), existing( block( 8, 2 ) ), true, false },
		{ "device mapper two layers over a partition", existing( block( 253, 1 ) ), existing( block( 8, 2 ) ), true, false },
		{ "device mapper two layers over a disk", existing( block( 253, 1 ) ), existing( block( 8, 0 ) ), true, false },
		{ "a device-mapper device and the other partition", existing( block( 253, 0 ) ), existing( block( 8, 1 ) ), false, false },
		{ "an md device and its member", existing( block( 9, 0 ) ), existing( block( 8, 1 ) ), true, false },
		{ "md and device mapper on two partitions", existing( block( 9, 0 ) ), existing( block( 253, 1 ) ), false, false },
		{ "two devices that name each other", existing( block( 253, 5 ) ), existing( block( 8, 0 ) ), false, false },
		{ "a file on sda1, and sda1", existing( file_on( 8, 1, 12 ) ), existing( block( 8, 1 ) ), true, false },
		{ "a file and the disk it lies on", existing( file_on( 8, 1, 12 ) ), existing( block( 8, 0 ) ), true, false },
		{ "a file and the other partition", existing( file_on( 8, 1, 12 ) ), existing( block( 8, 2 ) ), false, false },
		{ "a file on device mapper over sda2, and sda2", existing( file_on( 253, 1, 12 ) ), existing( block( 8, 2 ) ), true, false },
		{ "two files on one file system", existing( file_on( 8, 1, 12 ) ), existing( file_on( 8, 1, 13 ) ), false, false },
		{ "a new file on a file system built on the source", new_file_on( 253, 1 ), existing( block( 253, 0 ) ), true, false },
		{ "a new file beside the source", new_file_on( 8, 1 ), existing( file_on( 8, 1, 12 ) ), false, false },
		{ "a loop device and its backing file", existing( block( 7, 0 ) ), existing( image ), true, false },
		{ "two loop devices over one file", existing( block( 7, 0 ) ), existing( block( 7, 2 ) ), true, false },
		{ "a new file on a loop device over the source", new_file_on( 7, 0 ), existing( image ), true, false },
		{ "a file on a loop device and its backing file", existing( file_on( 7, 0, 12 ) ), existing( image ), true, false },
		{ "a loop device over a loop device and the file below", existing( block( 7, 1 ) ), existing( image ), true, true },
		{ "a loop device over a loop device and the loop below", existing( block( 7, 1 ) ), existing( block( 7, 0 ) ), true, true },
		{ "a new file on a loop over a loop over the source", new_file_on( 7, 1 ), existing( image ), true, true },
		{ "a character and a block device of one number", existing( character( 8, 1 ) ), existing( block( 8, 1 ) ), false, false },
		{ "two nodes of one character device", existing( character( 1, 3 ) ), existing( character( 1, 3 ) ), true, false },
	};
	for( const auto &test : cases )
	{
		if( test.needs_nodes && !nodes_ )
		{
			continue;
		}
		const folio_output_stores_t source = of_file( test.source.status );
		folio_output_stores_t target;

		if( test.target.new_file )
		{
			folio_output_stores_of_new_file( test.target.status, target, root_.c_str() );
		}
		else
		{
			target = of_file( test.target.status );
		}
		EXPECT_EQ( folio_output_stores_overlap( target, source ), test.overlap ) << test.name;
		EXPECT_EQ( folio_output_stores_overlap( source, target ), test.overlap ) << test.name;
	}
	if( !nodes_ )
	{
		GTEST_SKIP() << "the loop device over a loop device needs the privilege to make device nodes";
	}
}

} // namespace
