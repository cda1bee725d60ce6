// Which stores a file lies on, read from a sysfs tree, a mount table, loop
// devices and btrfs file systems made for the test: a disk with two
// partitions, device-mapper and md devices stacked on them, loop devices over
// a file and over another loop device, btrfs over two disks, overlays (their
// real files in folders of the test), a stack deeper than the walk's bound;
// which pairs of files a write to one would change the other of, or of which
// that cannot be told; which held loop devices read a device; and which files
// are open nowhere else.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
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

// The btrfs file systems of the test, by mount point: one whose identifier
// can be asked, one whose cannot.
int ask_btrfs( int, const char *mount_point, uint64_t, std::string &fsid )
{
	if( std::string( mount_point ) != "/mnt/bt" )
	{
		return -1;
	}
	fsid = "0b5c-fs";
	return 1;
}

// The loop devices that are held (mounted, say), and one that cannot be asked.
std::set<dev_t> held;
dev_t unasked_held {};

int device_held( dev_t device, const char * )
{
	return device == unasked_held ? -1 : held.count( device ) != 0 ? 1 : 0;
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
			loops[ makedev( 7, minor_number ) ] = { image_.st_dev, image_.st_ino, 0, 0, 0 };
		}
		add_loop( root_, "loop1", 1 );
		loops[ makedev( 7, 1 ) ] = { makedev( 0, 6 ), 99, makedev( 7, 0 ), 0, 0 };
		add_loop( root_, "loop3", 3 );
		add_device( root_, "loop4", 7, 4 );

		// loop10 to loop49, each over the next, the last over the image.
		for( unsigned minor_number = 10; minor_number < 50; minor_number++ )
		{
			add_loop( root_, "loop" + std::to_string( minor_number ), minor_number );
			loops[ makedev( 7, minor_number ) ] = minor_number == 49
			 ? folio_output_loop_backing_t { image_.st_dev, image_.st_ino, 0, 0, 0 }
			 : folio_output_loop_backing_t { makedev( 0, 6 ), minor_number, makedev( 7, minor_number + 1 ), 0, 0 };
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

		// The overlay module's defaults, as a kernel built without redirects
		// or metacopy has them.
		for( const char *parameter : { "redirect_dir", "redirect_always_follow", "metacopy" } )
		{
			write_text( root_ / "module/overlay/parameters" / parameter, "N" );
		}

		// loop5 over sda2, loop6 over loop5's node.
		add_loop( root_, "loop5", 5 );
		loops[ makedev( 7, 5 ) ] = { makedev( 0, 6 ), 5, makedev( 8, 2 ), 0, 0 };
		add_loop( root_, "loop6", 6 );
		loops[ makedev( 7, 6 ) ] = { makedev( 0, 6 ), 6, makedev( 7, 5 ), 0, 0 };
		held.clear();
		unasked_held = {};

		// The overlay's layers lie in the scratch folder, on whatever the
		// test's own file system is.
		for( const char *layer : { "lower one", "lower:two", "upper", "work", "merged" } )
		{
			fs::create_directories( scratch_ / layer );
		}
		// The overlay at merged: ev.bin only in the lower folder, ev2.bin
		// copied up, gone.bin nowhere. A file under the same name in merged
		// stands for each overlay file, as the process names it.
		for( const char *file : { "lower one/ev.bin", "lower one/ev2.bin", "upper/ev2.bin", "merged/ev.bin",
		                          "merged/ev2.bin", "merged/gone.bin" } )
		{
			write_text( scratch_ / file, file );
		}
		struct stat layer {};
		ASSERT_EQ( stat( ( scratch_ / "upper" ).c_str(), &layer ), 0 );
		layers_device_ = layer.st_dev;

		const std::string s = scratch_.string();
		write_text( scratch_ / "mountinfo",
		 "60 1 0:50 / /mnt/bt rw - btrfs /dev/sdb rw,subvolid=5,subvol=/\n"
		 "61 1 0:51 / /mnt/ov rw - overlay overlay rw,lowerdir=" + s + "/lower\\040one:" + s + "/lower\\:two,upperdir=" + s
		  + "/upper,workdir=" + s + "/work\n"
		 "62 1 0:52 / /tmp rw - tmpfs tmpfs rw\n"
		 "63 1 0:53 / /mnt/gone rw - overlay overlay rw,lowerdir=/nonexistent-layer,upperdir=" + s + "/upper\n"
		 "64 1 0:54 / /mnt/with\\040space rw - btrfs none rw\n"
		 "65 1 0:57 / /mnt/relative rw - overlay overlay rw,lowerdir=lower,upperdir=" + s + "/upper\n"
		 "66 1 0:58 / /mnt/cut rw - overlay overlay rw,upperdir=" + s + "/upper,lowerdir=/cut\\\n"
		 "67 1 0:59 / /mnt/unseen rw - overlay overlay rw,lowerdir=/proc,upperdir=" + s + "/upper,workdir=" + s + "/work\n"
		 "68 1 0:60 / " + s + "/merged rw - overlay overlay rw,lowerdir=" + s + "/lower\\040one,upperdir=" + s
		  + "/upper,workdir=" + s + "/work\n" );

		layers_.sysfs_root  = root_.c_str();
		mount_table_         = ( scratch_ / "mountinfo" ).string();
		layers_.mount_table = mount_table_.c_str();
		layers_.ask_loop    = ask_loop;
		layers_.ask_btrfs   = ask_btrfs;
		layers_.held        = device_held;
	}

	struct stat status_of( const char *name ) const
	{
		struct stat status {};
		EXPECT_EQ( stat( ( scratch_ / name ).c_str(), &status ), 0 ) << name;
		return status;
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
// folder on a device, reached through a mount where one is named, and open
// where the test's folder has a file of that name.
struct side
{
	struct stat status;
	bool new_file;
	uint64_t mount_id;
	const char *opened = nullptr;
};

side existing( const struct stat &status, uint64_t mount_id = 0 ) { return { status, false, mount_id }; }
side new_file_on( unsigned major_number, unsigned minor_number, uint64_t mount_id = 0 )
{
	return { file_on( major_number, minor_number, 2 ), true, mount_id };
}

// A file of the overlay at merged (or of another overlay, by its device's
// minor number), open under its name there.
side overlay_file( const char *name, ino_t inode, unsigned minor_number = 60 )
{
	return { file_on( 0, minor_number, inode ), false, 0, name };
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
		// btrfs over sdb and sdc, as its identifier lists them; a subvolume
		// found by its mount.
		{ "a file on btrfs and its first device", existing( file_on( 0, 50, 12 ) ), existing( block( 8, 16 ) ), shared },
		{ "a file on btrfs and its second device", existing( file_on( 0, 50, 12 ) ), existing( block( 8, 32 ) ), shared },
		{ "a file in a btrfs subvolume and a device", existing( file_on( 0, 55, 12 ), 60 ), existing( block( 8, 32 ) ), shared },
		{ "a new file on btrfs over the source device", new_file_on( 0, 55, 60 ), existing( block( 8, 16 ) ), shared },
		{ "a new file beside a source on btrfs", new_file_on( 0, 55, 60 ), existing( file_on( 0, 55, 12 ), 60 ), apart },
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
		// A write reaches an overlay's upper folder alone; here its lower
		// folder cannot be told.
		{ "a new file on an overlay whose lower folder cannot be told, and a disk", new_file_on( 0, 59 ),
		  existing( block( 8, 0 ) ), apart },
		{ "a file read from that overlay, and a disk", existing( block( 8, 0 ) ), existing( file_on( 0, 59, 12 ) ), unknown },
		// An overlay file lies on its real file where it is read, and on one
		// in its upper folder where it is written.
		{ "the lower file under an overlay file read", existing( status_of( "lower one/ev.bin" ) ),
		  overlay_file( "merged/ev.bin", 12 ), shared },
		{ "the upper file under a copied-up overlay file read", existing( status_of( "upper/ev2.bin" ) ),
		  overlay_file( "merged/ev2.bin", 13 ), shared },
		{ "the lower file that a copied-up overlay file hides", existing( status_of( "lower one/ev2.bin" ) ),
		  overlay_file( "merged/ev2.bin", 13 ), apart },
		{ "an overlay file written, and the lower file under it", overlay_file( "merged/ev.bin", 12 ),
		  existing( status_of( "lower one/ev.bin" ) ), apart },
		{ "an overlay file written, and the upper file under it", overlay_file( "merged/ev2.bin", 13 ),
		  existing( status_of( "upper/ev2.bin" ) ), shared },
		{ "an overlay file read whose real file is nowhere, and a file", existing( status_of( "lower one/ev2.bin" ) ),
		  overlay_file( "merged/gone.bin", 14 ), unknown },
	};
	for( const auto &test : cases )
	{
		folio_output_stores_t stores[ 2 ];
		const side *sides[ 2 ] = { &test.target, &test.source };
		const uint8_t roles[ 2 ] = { FOLIO_OUTPUT_SIDE_WRITE, FOLIO_OUTPUT_SIDE_READ };

		for( int index = 0; index < 2; index++ )
		{
			const side &one      = *sides[ index ];
			const int descriptor = one.opened == nullptr ? -1 : open( ( scratch_ / one.opened ).c_str(), O_PATH | O_CLOEXEC );

			if( one.new_file )
			{
				folio_output_stores_of_new_file( one.status, one.mount_id, descriptor, stores[ index ], layers_ );
			}
			else
			{
				folio_output_stores_of_file( one.status, one.mount_id, descriptor, roles[ index ], stores[ index ], layers_ );
			}
			if( descriptor != -1 )
			{
				close( descriptor );
			}
		}
		EXPECT_EQ( folio_output_stores_overlap( stores[ 0 ], stores[ 1 ] ), test.overlap ) << test.name;
		EXPECT_EQ( folio_output_stores_overlap( stores[ 1 ], stores[ 0 ] ), test.overlap ) << test.name;
	}
}

TEST_F( fake_sysfs, an_overlay_file_read_lies_on_the_lower_file_its_redirects_lead_to )
{
	// One overlay at r/follow that follows redirects and metacopy, one at
	// r/plain over the same folders that does neither (as the module's
	// defaults here have it). b.bin holds a.bin's metadata alone, as a
	// rename after chown leaves it; d2 is the lower d1 renamed; stub.bin's
	// bytes lie in a data-only folder, as composefs makes them.
	for( const char *file : { "r/lower/a.bin", "r/lower/d1/ev.bin", "r/lower/stub.bin", "r/lower/plain.bin",
	                          "r/upper/b.bin", "r/upper/plain.bin", "r/upper/bad.bin", "r/data/blob" } )
	{
		write_text( scratch_ / file, file );
	}
	fs::create_directories( scratch_ / "r/upper/d2" );

	const struct
	{
		const char *file;
		const char *name;
		const char *value;
	} attributes[] = {
		{ "r/upper/b.bin", "trusted.overlay.metacopy", "" },
		{ "r/upper/b.bin", "trusted.overlay.redirect", "/a.bin" },
		{ "r/upper/d2", "trusted.overlay.redirect", "d1" },
		{ "r/lower/stub.bin", "trusted.overlay.metacopy", "" },
		{ "r/lower/stub.bin", "trusted.overlay.redirect", "/blob" },
		{ "r/upper/bad.bin", "trusted.overlay.metacopy", "" },
		{ "r/upper/bad.bin", "trusted.overlay.redirect", "../a.bin" },
	};
	for( const auto &attribute : attributes )
	{
		if( setxattr( ( scratch_ / attribute.file ).c_str(), attribute.name, attribute.value,
		              std::string( attribute.value ).size(), 0 ) != 0 )
		{
			GTEST_SKIP() << "overlay attributes (trusted.overlay.*) can be set by root alone";
		}
	}
	for( const char *overlay : { "follow", "plain" } )
	{
		for( const char *file : { "b.bin", "d2/ev.bin", "stub.bin", "plain.bin", "bad.bin" } )
		{
			write_text( scratch_ / "r" / overlay / file, file );
		}
	}
	const std::string s = scratch_.string();
	const std::string layers = "lowerdir=" + s + "/r/lower::" + s + "/r/data,upperdir=" + s + "/r/upper,workdir=" + s
	                         + "/r/work";
	std::ofstream( mount_table_, std::ios::app )
	 << "69 1 0:61 / " << s << "/r/follow rw - overlay overlay rw," << layers << ",redirect_dir=on,metacopy=on\n"
	 << "70 1 0:62 / " << s << "/r/plain rw - overlay overlay rw," << layers << "\n";

	const struct
	{
		const char *name;
		side target;
		side source;
		int overlap;
	} cases[] = {
		{ "a metadata-only file renamed, and the lower file with its bytes", existing( status_of( "r/lower/a.bin" ) ),
		  overlay_file( "r/follow/b.bin", 20, 61 ), shared },
		{ "a file in a renamed folder, and the lower file", existing( status_of( "r/lower/d1/ev.bin" ) ),
		  overlay_file( "r/follow/d2/ev.bin", 21, 61 ), shared },
		{ "a metacopy file, and its bytes in a data-only folder", existing( status_of( "r/data/blob" ) ),
		  overlay_file( "r/follow/stub.bin", 22, 61 ), shared },
		{ "a copied-up file, and the lower file it hides", existing( status_of( "r/lower/plain.bin" ) ),
		  overlay_file( "r/follow/plain.bin", 23, 61 ), apart },
		{ "a redirect that leaves its folder, and a disk", existing( block( 8, 0 ) ),
		  overlay_file( "r/follow/bad.bin", 24, 61 ), unknown },
		{ "no redirects followed: the upper file alone", existing( status_of( "r/lower/a.bin" ) ),
		  overlay_file( "r/plain/b.bin", 20, 62 ), apart },
		{ "no redirects followed: the upper file", existing( status_of( "r/upper/b.bin" ) ),
		  overlay_file( "r/plain/b.bin", 20, 62 ), shared },
	};
	for( const auto &test : cases )
	{
		folio_output_stores_t target;
		folio_output_stores_t source;
		const int descriptor = open( ( scratch_ / test.source.opened ).c_str(), O_PATH | O_CLOEXEC );

		folio_output_stores_of_file( test.target.status, 0, -1, FOLIO_OUTPUT_SIDE_WRITE, target, layers_ );
		folio_output_stores_of_file( test.source.status, 0, descriptor, FOLIO_OUTPUT_SIDE_READ, source, layers_ );
		close( descriptor );

		EXPECT_EQ( folio_output_stores_overlap( target, source ), test.overlap ) << test.name;
	}
	// Written, a file is copied up: the lower file its redirect leads to
	// keeps its bytes, but is looked up to show which file the overlay holds.
	folio_output_stores_t written;
	folio_output_stores_t lower;
	const int descriptor = open( ( scratch_ / "r/follow/b.bin" ).c_str(), O_PATH | O_CLOEXEC );

	folio_output_stores_of_file( file_on( 0, 61, 20 ), 0, descriptor, FOLIO_OUTPUT_SIDE_WRITE, written, layers_ );
	folio_output_stores_of_file( status_of( "r/lower/a.bin" ), 0, -1, FOLIO_OUTPUT_SIDE_READ, lower, layers_ );
	close( descriptor );

	EXPECT_EQ( folio_output_stores_overlap( written, lower ), apart );
	EXPECT_TRUE( written.unconfirmed );
	ASSERT_EQ( written.real_files.size(), 2u );
	EXPECT_TRUE( written.real_files[ 0 ].stored );
	EXPECT_FALSE( written.real_files[ 0 ].data );
	EXPECT_EQ( written.real_files[ 1 ].place, "a.bin" );
	EXPECT_FALSE( written.real_files[ 1 ].stored );
	EXPECT_TRUE( written.real_files[ 1 ].data );
}

TEST_F( fake_sysfs, a_file_open_nowhere_else_lies_under_no_layer_unless_an_overlay_file_may_be_it )
{
	// The overlay at /mnt/gone has a layer that cannot be looked at: a file
	// there may lie on anything, and may be a file of its inode number.
	folio_output_stores_t overlay_source;
	folio_output_stores_of_file( file_on( 0, 53, 77 ), 0, -1, FOLIO_OUTPUT_SIDE_READ, overlay_source, layers_ );

	for( const ino_t inode : { 77, 78 } )
	{
		folio_output_stores_t target;
		folio_output_stores_of_file( file_on( 8, 1, inode ), 0, -1, FOLIO_OUTPUT_SIDE_WRITE, target, layers_ );

		EXPECT_EQ( folio_output_stores_overlap( target, overlay_source ), unknown ) << inode;
		target.alone = true;
		EXPECT_EQ( folio_output_stores_overlap( target, overlay_source ), inode == 77 ? unknown : apart ) << inode;
	}
}

TEST_F( fake_sysfs, a_device_is_in_use_where_a_held_loop_device_reads_it )
{
	// loop5 reads sda2, loop6 reads loop5; loop0 to loop2 and loop10 to
	// loop49 read files.
	loops[ makedev( 7, 3 ) ] = { image_.st_dev, image_.st_ino, 0, 0, 0 };

	const struct
	{
		const char *name;
		dev_t device;
		std::set<dev_t> held_loops;
		dev_t unasked;
		int in_use;
		const char *what;
	} cases[] = {
		{ "sda2, nothing held", makedev( 8, 2 ), {}, {}, 0, "" },
		{ "sda2, the loop device over it held", makedev( 8, 2 ), { makedev( 7, 5 ) }, {}, 1, "loop device 7:5" },
		{ "sda2, a loop device over that held", makedev( 8, 2 ), { makedev( 7, 6 ) }, {}, 1, "loop device 7:6" },
		{ "the disk of sda2", makedev( 8, 0 ), { makedev( 7, 6 ) }, {}, 1, "loop device 7:6" },
		{ "sda1 beside it", makedev( 8, 1 ), { makedev( 7, 5 ) }, {}, 0, "" },
		{ "sda2, loop devices over a file held", makedev( 8, 2 ), { makedev( 7, 0 ), makedev( 7, 1 ) }, {}, 0, "" },
		{ "sda2, the loop device over it not to be asked whether it is held", makedev( 8, 2 ), {}, makedev( 7, 5 ), -1,
		  "loop device 7:5 cannot be asked whether it is held" },
	};
	for( const auto &test : cases )
	{
		std::string what;

		held         = test.held_loops;
		unasked_held = test.unasked;
		EXPECT_EQ( folio_output_loops_held_over( test.device, what, layers_ ), test.in_use ) << test.name;
		EXPECT_EQ( what, test.what ) << test.name;
	}
	// Loop devices that share what they read: loop0 and loop2 read one image
	// (so do loop3, and loop49 under loop48); loop7 reads sda2 as loop5 does.
	add_loop( root_, "loop7", 7 );
	loops[ makedev( 7, 7 ) ] = { makedev( 0, 6 ), 7, makedev( 8, 2 ), 0, 0 };

	const struct
	{
		const char *name;
		dev_t device;
		dev_t held_device;
		uint64_t first_size;   /* how much of the image loop0 reads; 0: all */
		uint64_t second_start; /* where loop2 starts reading it */
		int in_use;
		const char *what;
	} sharing[] = {
		{ "loop0, nothing held", makedev( 7, 0 ), {}, 0, 0, 0, "" },
		{ "loop0, another loop device over its image held", makedev( 7, 0 ), makedev( 7, 2 ), 0, 0, 1, "loop device 7:2" },
		{ "loop0, a loop device over one that shares its image held", makedev( 7, 0 ), makedev( 7, 48 ), 0, 0, 1,
		  "loop device 7:48" },
		{ "loop0, another over its image from where it ends held", makedev( 7, 0 ), makedev( 7, 2 ), 4096, 4096, 0, "" },
		{ "loop0, another over its image from before it ends held", makedev( 7, 0 ), makedev( 7, 2 ), 4096, 4095, 1,
		  "loop device 7:2" },
		{ "loop2 from 4096 on, another over all of its image held", makedev( 7, 2 ), makedev( 7, 0 ), 0, 4096, 1,
		  "loop device 7:0" },
		{ "loop5, another loop device over its device held", makedev( 7, 5 ), makedev( 7, 7 ), 0, 0, 1, "loop device 7:7" },
		{ "loop5, the device it reads held", makedev( 7, 5 ), makedev( 8, 2 ), 0, 0, 1, "device 8:2" },
		{ "loop6 over loop5, the device loop5 reads held", makedev( 7, 6 ), makedev( 8, 2 ), 0, 0, 1, "device 8:2" },
	};
	for( const auto &test : sharing )
	{
		std::string what;

		loops[ makedev( 7, 0 ) ].size_limit = test.first_size;
		loops[ makedev( 7, 2 ) ].offset     = test.second_start;
		loops[ makedev( 7, 3 ) ]            = loops[ makedev( 7, 2 ) ];
		loops[ makedev( 7, 49 ) ]           = loops[ makedev( 7, 2 ) ];
		held                                = { test.held_device };
		unasked_held                        = {};
		EXPECT_EQ( folio_output_loops_held_over( test.device, what, layers_ ), test.in_use ) << test.name;
		EXPECT_EQ( what, test.what ) << test.name;
	}
	loops.erase( makedev( 7, 7 ) );
	fs::remove_all( root_ / "block/loop7/loop" );

	// A bound loop device that cannot be asked what it reads might read it.
	std::string what;

	loops.erase( makedev( 7, 3 ) );
	held.clear();
	unasked_held = {};
	EXPECT_EQ( folio_output_loops_held_over( makedev( 8, 1 ), what, layers_ ), -1 );
	EXPECT_EQ( what, "loop device 7:3 cannot be asked for its backing file" );
}

TEST_F( fake_sysfs, what_cannot_be_told_is_named )
{
	const struct
	{
		struct stat status;
		std::string what;
	} cases[] = {
		{ block( 7, 10 ), "more than 32 layers of devices" },
		{ block( 253, 9 ), "more than 256 stores" },
		{ file_on( 7, 3, 12 ), "loop device 7:3 cannot be asked for its backing file" },
		{ file_on( 0, 56, 12 ), "no mount of device 0:56" },
		{ file_on( 0, 53, 12 ), "overlay layer /nonexistent-layer cannot be looked at" },
		{ file_on( 0, 54, 12 ), "devices under btrfs mount at /mnt/with space cannot be told" },
		{ file_on( 0, 57, 12 ), "overlay layer lower cannot be looked at" },
		{ file_on( 0, 58, 12 ), "overlay layer /cut\\ cannot be looked at" },
		{ file_on( 0, 60, 12 ), "the place of a file in the overlay at " + scratch_.string() + "/merged cannot be told" },
	};
	folio_output_stores_t disk;
	folio_output_stores_of_file( block( 8, 0 ), 0, -1, FOLIO_OUTPUT_SIDE_WRITE, disk, layers_ );

	for( const auto &test : cases )
	{
		folio_output_stores_t stores;
		std::string what;

		folio_output_stores_of_file( test.status, 0, -1, FOLIO_OUTPUT_SIDE_READ, stores, layers_ );

		EXPECT_EQ( folio_output_stores_overlap( stores, disk, &what ), unknown ) << test.what;
		EXPECT_EQ( what, test.what );
	}
}

TEST( open_nowhere_else, a_lease_tells_a_file_open_once_from_one_open_twice )
{
	char path[] = "/tmp/lease-test-XXXXXX";
	const int created = mkstemp( path );
	ASSERT_NE( created, -1 );
	close( created );

	const int reading = open( path, O_RDONLY | O_CLOEXEC );
	EXPECT_TRUE( folio_output_open_nowhere_else( reading ) );

	const int again = open( path, O_RDONLY | O_CLOEXEC );
	EXPECT_FALSE( folio_output_open_nowhere_else( reading ) );
	close( again );
	EXPECT_TRUE( folio_output_open_nowhere_else( reading ) );

	// Only a regular file.
	const int folder = open( "/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC );
	EXPECT_FALSE( folio_output_open_nowhere_else( folder ) );

	close( folder );
	close( reading );
	unlink( path );
}

} // namespace
