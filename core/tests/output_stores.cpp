// Which stores a file lies on, read from a sysfs tree, a mount table and loop
// devices made for the test: a disk with two partitions, device-mapper and md
// devices stacked on them, loop devices over a file and over another loop
// device, btrfs over two disks, overlays, a stack deeper than the walk's
// bound; and which pairs of files a write to one would change the other of,
// or of which that cannot be told.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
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

// The loop devices of the test, as the kernel would number their backing.
std::map<dev_t, folio_output_loop_backing_t> loops;

int ask_loop( dev_t device, const char *, folio_output_loop_backing_t &backing )
{
	const auto found = loops.find( device );

	if( found == loops.end() )
	{
		return -1;
	}
	backing = found->second;
	return 1;
}

void add_loop( const fs::path &root, const std::string &name, unsigned minor_number )
{
	add_device( root, name, 7, minor_number );
	fs::create_directories( root / "block" / name / "loop" );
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

		// A device-mapper device over more devices than the walk keeps.
		add_device( root_, "dm-9", 253, 9 );
		for( unsigned index = 0; index < 300; index++ )
		{
			add_device( root_, "ram" + std::to_string( index ), 1, index );
			add_slave( root_, "dm-9", "ram" + std::to_string( index ) );
		}

		// loop0 and loop2 over one image; loop1 over a node of loop0; loop3
		// bound but not to be asked; loop4 not bound.
		write_text( scratch_ / "image", "image" );
		ASSERT_EQ( stat( ( scratch_ / "image" ).c_str(), &image_ ), 0 );
		loops.clear();
		for( const unsigned minor_number : { 0u, 2u } )
		{
			add_loop( root_, "loop" + std::to_string( minor_number ), minor_number );
			loops[ makedev( 7, minor_number ) ] = { image_.st_dev, image_.st_ino, 0 };
		}
		add_loop( root_, "loop1", 1 );
		loops[ makedev( 7, 1 ) ] = { makedev( 0, 6 ), 99, makedev( 7, 0 ) };
		add_loop( root_, "loop3", 3 );
		add_device( root_, "loop4", 7, 4 );

		// loop10 to loop49, each over the next, the last over the image.
		for( unsigned minor_number = 10; minor_number < 50; minor_number++ )
		{
			add_loop( root_, "loop" + std::to_string( minor_number ), minor_number );
			loops[ makedev( 7, minor_number ) ] = minor_number == 49
			 ? folio_output_loop_backing_t { image_.st_dev, image_.st_ino, 0 }
			 : folio_output_loop_backing_t { makedev( 0, 6 ), minor_number, makedev( 7, minor_number + 1 ) };
		}

		// btrfs over sdb and sdc.
		add_device( root_, "sdb", 8, 16 );
		add_device( root_, "sdc", 8, 32 );
		for( const char *member : { "sdb", "sdc" } )
		{
			fs::create_directories( root_ / "fs/btrfs/0b5c-fs/devices" );
			fs::create_directory_symlink( fs::path( "../../../../block" ) / member, root_ / "fs/btrfs/0b5c-fs/devices" / member );
		}
		fs::create_directories( root_ / "fs/btrfs/features" );
		nodes_ = mknod( ( scratch_ / "sdb-node" ).c_str(), S_IFBLK | 0600, makedev( 8, 16 ) ) == 0;

		// The overlay's layers lie in the scratch folder, on whatever the
		// test's own file system is.
		for( const char *layer : { "lower one", "lower:two", "upper", "work" } )
		{
			fs::create_directories( scratch_ / layer );
		}
		struct stat layer {};
		ASSERT_EQ( stat( ( scratch_ / "upper" ).c_str(), &layer ), 0 );
		layers_device_ = layer.st_dev;

		const std::string s = scratch_.string();
		write_text( scratch_ / "mountinfo",
		 "60 1 0:50 / /mnt/bt rw - btrfs " + s + "/sdb-node rw,subvolid=5,subvol=/\n"
		 "61 1 0:51 / /mnt/ov rw - overlay overlay rw,lowerdir=" + s + "/lower\\040one:" + s + "/lower\\:two,upperdir=" + s
		  + "/upper,workdir=" + s + "/work\n"
		 "62 1 0:52 / /tmp rw - tmpfs tmpfs rw\n"
		 "63 1 0:53 / /mnt/gone rw - overlay overlay rw,lowerdir=/nonexistent-layer,upperdir=" + s + "/upper\n"
		 "64 1 0:54 / /mnt/with\\040space rw - btrfs none rw\n"
		 "65 1 0:57 / /mnt/relative rw - overlay overlay rw,lowerdir=lower,upperdir=" + s + "/upper\n"
		 "66 1 0:58 / /mnt/cut rw - overlay overlay rw,upperdir=" + s + "/upper,lowerdir=/cut\\\n" );

		layers_.sysfs_root  = root_.c_str();
		mount_table_         = ( scratch_ / "mountinfo" ).string();
		layers_.mount_table = mount_table_.c_str();
		layers_.ask_loop    = ask_loop;
	}

	void TearDown() override
	{
		std::error_code ignored;
		fs::remove_all( scratch_, ignored );
	}

	fs::path scratch_;
	fs::path root_;
	std::string mount_table_;
	folio_output_layers layers_;
	struct stat image_ {};
	dev_t layers_device_ {};
	bool nodes_ = false;
};

struct stat block( dev_t device )
{
	struct stat status {};
	status.st_mode = S_IFBLK | 0600;
	status.st_rdev = device;
	return status;
}

struct stat block( unsigned major_number, unsigned minor_number ) { return block( makedev( major_number, minor_number ) ); }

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

// What a target or source is: a file that is there, or a new file in a
// folder on a device, reached through a mount where one is named.
struct side
{
	struct stat status;
	bool new_file;
	uint64_t mount_id;
};

side existing( const struct stat &status, uint64_t mount_id = 0 ) { return { status, false, mount_id }; }
side new_file_on( unsigned major_number, unsigned minor_number, uint64_t mount_id = 0 )
{
	return { file_on( major_number, minor_number, 2 ), true, mount_id };
}

constexpr int shared  = FOLIO_OUTPUT_OVERLAP_SHARED;
constexpr int apart   = FOLIO_OUTPUT_OVERLAP_APART;
constexpr int unknown = FOLIO_OUTPUT_OVERLAP_UNKNOWN;

TEST_F( fake_sysfs, a_write_changes_the_source_only_where_they_meet_on_a_whole_store )
{
	const struct
	{
		const char *name;
		side target;
		side source;
		int overlap;
		bool needs_nodes = false;
	} cases[] = {
		{ "two partitions of one disk", existing( block( 8, 1 ) ), existing( block( 8, 2 ) ), apart },
		{ "a disk and its partition", existing( block( 8, 0 ) ), existing( block( 8, 1 ) ), shared },
		{ "device mapper over sda2, and sda2", existing( block( 253, 0 ) ), existing( block( 8, 2 ) ), shared },
		{ "device mapper two layers over a partition", existing( block( 253, 1 ) ), existing( block( 8, 2 ) ), shared },
		{ "device mapper two layers over a disk", existing( block( 253, 1 ) ), existing( block( 8, 0 ) ), shared },
		{ "a device-mapper device and the other partition", existing( block( 253, 0 ) ), existing( block( 8, 1 ) ), apart },
		{ "an md device and its member", existing( block( 9, 0 ) ), existing( block( 8, 1 ) ), shared },
		{ "md and device mapper on two partitions", existing( block( 9, 0 ) ), existing( block( 253, 1 ) ), apart },
		{ "two devices that name each other", existing( block( 253, 5 ) ), existing( block( 8, 0 ) ), apart },
		{ "a file on sda1, and sda1", existing( file_on( 8, 1, 12 ) ), existing( block( 8, 1 ) ), shared },
		{ "a file and the disk it lies on", existing( file_on( 8, 1, 12 ) ), existing( block( 8, 0 ) ), shared },
		{ "a file and the other partition", existing( file_on( 8, 1, 12 ) ), existing( block( 8, 2 ) ), apart },
		{ "a file on device mapper over sda2, and sda2", existing( file_on( 253, 1, 12 ) ), existing( block( 8, 2 ) ), shared },
		{ "two files on one file system", existing( file_on( 8, 1, 12 ) ), existing( file_on( 8, 1, 13 ) ), apart },
		{ "a new file on a file system built on the source", new_file_on( 253, 1 ), existing( block( 253, 0 ) ), shared },
		{ "a new file beside the source", new_file_on( 8, 1 ), existing( file_on( 8, 1, 12 ) ), apart },
		{ "a loop device and its backing file", existing( block( 7, 0 ) ), existing( image_ ), shared },
		{ "two loop devices over one file", existing( block( 7, 0 ) ), existing( block( 7, 2 ) ), shared },
		{ "a new file on a loop device over the source", new_file_on( 7, 0 ), existing( image_ ), shared },
		{ "a file on a loop device and its backing file", existing( file_on( 7, 0, 12 ) ), existing( image_ ), shared },
		{ "a loop device over a loop device and the file below", existing( block( 7, 1 ) ), existing( image_ ), shared },
		{ "a loop device over a loop device and the loop below", existing( block( 7, 1 ) ), existing( block( 7, 0 ) ), shared },
		{ "a new file on a loop over a loop over the source", new_file_on( 7, 1 ), existing( image_ ), shared },
		{ "a character and a block device of one number", existing( character( 8, 1 ) ), existing( block( 8, 1 ) ), apart },
		{ "two nodes of one character device", existing( character( 1, 3 ) ), existing( character( 1, 3 ) ), shared },
		{ "a loop device that is not bound, and a file", existing( block( 7, 4 ) ), existing( image_ ), apart },
		// btrfs over sdb and sdc, a subvolume found by its mount.
		{ "a file on btrfs and its first device", existing( file_on( 0, 50, 12 ) ), existing( block( 8, 16 ) ), shared, true },
		{ "a file on btrfs and its second device", existing( file_on( 0, 50, 12 ) ), existing( block( 8, 32 ) ), shared, true },
		{ "a file in a btrfs subvolume and a device", existing( file_on( 0, 55, 12 ), 60 ), existing( block( 8, 32 ) ), shared, true },
		{ "a new file on btrfs over the source device", new_file_on( 0, 55, 60 ), existing( block( 8, 16 ) ), shared, true },
		{ "a new file beside a source on btrfs", new_file_on( 0, 55, 60 ), existing( file_on( 0, 55, 12 ), 60 ), apart, true },
		// An overlay whose layers lie on the scratch folder's device.
		{ "a file on an overlay and the device under its layers", existing( block( layers_device_ ) ),
		  existing( file_on( 0, 51, 12 ) ), shared },
		{ "a new file beside a source on an overlay", new_file_on( 0, 51 ), existing( file_on( 0, 51, 12 ) ), apart },
		{ "a file on tmpfs and a disk", existing( file_on( 0, 52, 12 ) ), existing( block( 8, 0 ) ), apart },
		// Layers that cannot be told: what the other covers whole could be there.
		{ "a file on an overlay with a layer missing, and a disk", existing( block( 8, 0 ) ),
		  existing( file_on( 0, 53, 12 ) ), unknown },
		{ "two files on an overlay with a layer missing", existing( file_on( 0, 53, 13 ) ), existing( file_on( 0, 53, 12 ) ), apart },
		{ "a new file on an overlay with a layer missing, and a file there", new_file_on( 0, 53 ),
		  existing( file_on( 0, 53, 12 ) ), apart },
		{ "a file on a file system of no known mount, and a disk", existing( file_on( 0, 56, 12 ) ), existing( block( 8, 0 ) ), unknown },
		{ "a file on btrfs of unknown devices, and a disk", existing( file_on( 0, 54, 12 ) ), existing( block( 8, 0 ) ), unknown },
		{ "a new file on a loop device not to be asked, and a file", new_file_on( 7, 3 ), existing( image_ ), unknown },
		{ "a new file and a file on a loop device not to be asked", new_file_on( 7, 3 ), existing( file_on( 7, 3, 12 ) ), apart },
		{ "a stack of 40 loop devices and the file at its bottom", existing( block( 7, 10 ) ), existing( image_ ), unknown },
		{ "a device over more devices than are kept, and a disk", existing( block( 253, 9 ) ), existing( block( 8, 0 ) ), unknown },
		{ "a character device and a file of no known mount", existing( character( 1, 3 ) ), existing( file_on( 0, 56, 12 ) ), apart },
	};
	for( const auto &test : cases )
	{
		if( test.needs_nodes && !nodes_ )
		{
			continue;
		}
		folio_output_stores_t stores[ 2 ];
		const side *sides[ 2 ] = { &test.target, &test.source };

		for( int index = 0; index < 2; index++ )
		{
			if( sides[ index ]->new_file )
			{
				folio_output_stores_of_new_file( sides[ index ]->status, sides[ index ]->mount_id, stores[ index ], layers_ );
			}
			else
			{
				folio_output_stores_of_file( sides[ index ]->status, sides[ index ]->mount_id, stores[ index ], layers_ );
			}
		}
		EXPECT_EQ( folio_output_stores_overlap( stores[ 0 ], stores[ 1 ] ), test.overlap ) << test.name;
		EXPECT_EQ( folio_output_stores_overlap( stores[ 1 ], stores[ 0 ] ), test.overlap ) << test.name;
	}
	if( !nodes_ )
	{
		GTEST_SKIP() << "btrfs's device node needs the privilege to make device nodes";
	}
}

TEST_F( fake_sysfs, what_cannot_be_told_is_named )
{
	const struct
	{
		struct stat status;
		const char *what;
	} cases[] = {
		{ block( 7, 10 ), "more than 32 layers of devices" },
		{ block( 253, 9 ), "more than 256 stores" },
		{ file_on( 7, 3, 12 ), "loop device 7:3 cannot be asked for its backing file" },
		{ file_on( 0, 56, 12 ), "no mount of device 0:56" },
		{ file_on( 0, 53, 12 ), "overlay layer /nonexistent-layer cannot be looked at" },
		{ file_on( 0, 54, 12 ), "devices under btrfs mount at /mnt/with space cannot be told" },
		{ file_on( 0, 57, 12 ), "overlay layer lower cannot be looked at" },
		{ file_on( 0, 58, 12 ), "overlay layer /cut\\ cannot be looked at" },
	};
	folio_output_stores_t disk;
	folio_output_stores_of_file( block( 8, 0 ), 0, disk, layers_ );

	for( const auto &test : cases )
	{
		folio_output_stores_t stores;
		std::string what;

		folio_output_stores_of_file( test.status, 0, stores, layers_ );

		EXPECT_EQ( folio_output_stores_overlap( stores, disk, &what ), unknown ) << test.what;
		EXPECT_EQ( what, test.what );
	}
}

} // namespace
