/*
 * What the kernel tells of devices, file systems and open files: sysfs and
 * the device nodes (a partition's disk, the devices under another, whether
 * one is held), a loop device's backing file, a btrfs file system's
 * identifier, the mount an open file lies in, and file leases, which tell
 * whether anything else has a file open.
 */
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/capability.h>
#include <linux/loop.h>
#include <linux/magic.h>
#include <linux/major.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <set>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "core/folio_output_stores_internal.h"

using namespace folio_output_stores_detail;

namespace folio_output_stores_detail {

namespace {

/* A bound on the loop devices looked at for what reads a device. */
constexpr size_t maximum_loops = 4096;

/* A short attribute file, its last newline cut; false where it is not there. */
bool read_attribute( const std::string &path, std::string &text )
{
	if( !read_file( path, text, PATH_MAX ) || text.empty() )
	{
		return false;
	}
	if( text.back() == '\n' )
	{
		text.pop_back();
	}
	return true;
}

bool read_device_number( const std::string &path, dev_t &device )
{
	std::string text;

	return read_attribute( path, text ) && parse_device_number( text, device );
}

/* Opens the node of the block device numbered device: the name its uevent
 * gives under /dev, else /dev/block/MAJOR:MINOR, and only where it is that
 * device. -1 with the error of the last try otherwise. */
int open_device_node( dev_t device, const char *sysfs_root, int flags, int &open_error )
{
	std::string text;
	std::string names[ 2 ];
	size_t count = 0;

	if( read_file( device_folder( sysfs_root, device ) + "/uevent", text, 4096 ) )
	{
		const size_t start = text.find( "DEVNAME=" );

		if( start != std::string::npos && ( start == 0 || text[ start - 1 ] == '\n' ) )
		{
			const size_t end = text.find( '\n', start );

			names[ count++ ] = "/dev/" + text.substr( start + 8, end == std::string::npos ? std::string::npos : end - start - 8 );
		}
	}
	names[ count++ ] = "/dev/block/" + device_text( device );
	open_error       = ENOENT;

	for( size_t index = 0; index < count; index++ )
	{
		struct stat named {};

		/* Looked at first: a node that refuses the open as busy must be
		 * known to be this device. */
		if( ::stat( names[ index ].c_str(), &named ) != 0 || !S_ISBLK( named.st_mode ) || named.st_rdev != device )
		{
			open_error = ENODEV;
			continue;
		}
		const int descriptor = ::open( names[ index ].c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY );
		struct stat status {};

		if( descriptor == -1 )
		{
			open_error = errno;

			if( open_error == EBUSY )
			{
				return -1;
			}
			continue;
		}
		if( ::fstat( descriptor, &status ) == 0 && S_ISBLK( status.st_mode ) && status.st_rdev == device )
		{
			return descriptor;
		}
		::close( descriptor );
		open_error = ENODEV;
	}
	return -1;
}

/* The devices carved out of a whole disk, whose folders sysfs nests in the
 * disk's own. */
std::vector<dev_t> partitions_of( const std::string &folder )
{
	std::vector<dev_t> numbers;

	if( DIR *listing = ::opendir( folder.c_str() ) )
	{
		while( const dirent *entry = ::readdir( listing ) )
		{
			const std::string inner = folder + "/" + entry->d_name;
			dev_t number {};

			if( entry->d_name[ 0 ] != '.' && numbers.size() <= maximum_stores
			 && ::access( ( inner + "/partition" ).c_str(), F_OK ) == 0 && read_device_number( inner + "/dev", number ) )
			{
				numbers.push_back( number );
			}
		}
		::closedir( listing );
	}
	return numbers;
}

} // namespace

/* "MAJOR:MINOR", as sysfs and the mount table write a device number. */
bool parse_device_number( std::string_view text, dev_t &device )
{
	const char *end            = text.data() + text.size();
	unsigned int major_number  = 0;
	unsigned int minor_number  = 0;
	const auto [ colon, error ] = std::from_chars( text.data(), end, major_number );

	if( error != std::errc() || colon == end || *colon != ':' )
	{
		return false;
	}
	const auto [ rest, minor_error ] = std::from_chars( colon + 1, end, minor_number );

	if( minor_error != std::errc() || rest != end )
	{
		return false;
	}
	device = ::makedev( major_number, minor_number );

	return true;
}

std::string device_text( dev_t device )
{
	return std::to_string( ::major( device ) ) + ":" + std::to_string( ::minor( device ) );
}

std::string device_folder( const char *sysfs_root, dev_t device )
{
	return std::string( sysfs_root ) + "/dev/block/" + device_text( device );
}

/* A whole small file; false where it cannot be read. */
bool read_file( const std::string &path, std::string &text, size_t limit )
{
	const int descriptor = ::open( path.c_str(), O_RDONLY | O_CLOEXEC );

	if( descriptor == -1 )
	{
		return false;
	}
	text.clear();

	char buffer[ 4096 ];
	ssize_t read_count = 0;

	while( ( read_count = ::read( descriptor, buffer, sizeof( buffer ) ) ) > 0 && text.size() < limit )
	{
		text.append( buffer, static_cast<size_t>( read_count ) );
	}
	::close( descriptor );

	return read_count == 0;
}

/* The devices of the entries of folder, each a link to a device's folder. */
std::vector<dev_t> device_numbers_in( const std::string &folder )
{
	std::vector<dev_t> numbers;

	if( DIR *listing = ::opendir( folder.c_str() ) )
	{
		while( const dirent *entry = ::readdir( listing ) )
		{
			dev_t number {};

			if( entry->d_name[ 0 ] != '.' && numbers.size() <= maximum_stores
			 && read_device_number( folder + "/" + entry->d_name + "/dev", number ) )
			{
				numbers.push_back( number );
			}
		}
		::closedir( listing );
	}
	return numbers;
}

/* The whole disk that the device numbered device is a partition of: sysfs
 * keeps a partition's folder inside its disk's. */
std::optional<dev_t> whole_disk_of( const std::string &folder )
{
	dev_t whole {};

	if( ::access( ( folder + "/partition" ).c_str(), F_OK ) == 0 && read_device_number( folder + "/../dev", whole ) )
	{
		return whole;
	}
	return std::nullopt;
}

/* The file at relative path in folder, open (O_PATH) with its status, its
 * folders never left for a link or another mount; flags add to O_PATH or
 * take its place. 1 found, 0 not there, -1 where that cannot be told. */
int open_beneath( int folder, const std::string &path, int flags, folio_descriptor &file, struct stat &status )
{
	struct open_how how {};

	how.flags   = static_cast<uint64_t>( flags | O_NOFOLLOW | O_CLOEXEC );
	how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;

	file = folio_descriptor( static_cast<int>( ::syscall( SYS_openat2, folder, path.c_str(), &how, sizeof( how ) ) ) );

	if( !file && errno == ENOSYS )
	{
		/* An older kernel: the folders on the way followed as they are. */
		file = folio_descriptor( ::openat( folder, path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC ) );
	}
	if( !file )
	{
		return errno == ENOENT ? 0 : -1;
	}
	return ::fstat( file.get(), &status ) == 0 ? 1 : -1;
}

} // namespace folio_output_stores_detail

int folio_output_ask_loop(
	dev_t device,
	const char *sysfs_root,
	folio_output_loop_backing_t &backing )
{
	int open_error = 0;

	/* Read-only and without blocking: asking changes nothing. */
	const int descriptor = open_device_node( device, sysfs_root, O_RDONLY, open_error );

	if( descriptor == -1 )
	{
		return -1;
	}
	struct loop_info64 information {};

	const int result      = ::ioctl( descriptor, LOOP_GET_STATUS64, &information );
	const int asked_error = errno;

	::close( descriptor );

	if( result != 0 )
	{
		return asked_error == ENXIO ? 0 : -1;
	}
	backing.device             = static_cast<dev_t>( information.lo_device );
	backing.inode              = static_cast<ino_t>( information.lo_inode );
	backing.represented_device = static_cast<dev_t>( information.lo_rdevice );
	backing.offset             = information.lo_offset;
	backing.size_limit         = information.lo_sizelimit;

	return 1;
}

int folio_output_ask_btrfs(
	int descriptor,
	const char *mount_point,
	uint64_t mount_id,
	std::string &fsid )
{
	struct btrfs_ioctl_fs_info_args information {};
	folio_descriptor reopened( -1 );
	int asked = -1;

	if( descriptor != -1 )
	{
		const int flags = ::fcntl( descriptor, F_GETFL );
		struct stat status {};

		if( flags != -1 && ( flags & O_PATH ) == 0 )
		{
			asked = descriptor;
		}
		/* A descriptor that only names its file takes no request: a folder
		 * is opened again through it, a file through its name in /proc. */
		else if( flags != -1 && ::fstat( descriptor, &status ) == 0 && S_ISDIR( status.st_mode ) )
		{
			reopened = folio_descriptor( ::openat( descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC ) );
			asked    = reopened.get();
		}
		else if( flags != -1 && S_ISREG( status.st_mode ) )
		{
			char name[ 64 ];

			std::snprintf( name, sizeof( name ), "/proc/self/fd/%d", descriptor );
			reopened = folio_descriptor( ::open( name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC ) );
			asked    = reopened.get();
		}
	}
	if( asked == -1 || ::ioctl( asked, BTRFS_IOC_FS_INFO, &information ) != 0 )
	{
		/* The mount point, where it is still that very mount. */
		reopened = folio_descriptor( mount_point == nullptr || mount_point[ 0 ] != '/'
		                             ? -1 : ::open( mount_point, O_RDONLY | O_DIRECTORY | O_CLOEXEC ) );

		if( !reopened || ( mount_id != 0 && folio_output_mount_of( reopened.get() ) != mount_id )
		 || ::ioctl( reopened.get(), BTRFS_IOC_FS_INFO, &information ) != 0 )
		{
			return -1;
		}
	}
	char text[ 37 ];
	const uint8_t *id = information.fsid;

	std::snprintf( text, sizeof( text ), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
	               id[ 0 ], id[ 1 ], id[ 2 ], id[ 3 ], id[ 4 ], id[ 5 ], id[ 6 ], id[ 7 ], id[ 8 ], id[ 9 ], id[ 10 ],
	               id[ 11 ], id[ 12 ], id[ 13 ], id[ 14 ], id[ 15 ] );
	fsid.assign( text );

	return 1;
}

int folio_output_device_held(
	dev_t device,
	const char *sysfs_root )
{
	int open_error = 0;

	/* Claimed for a moment and let go: a mount, a device built on it or
	 * another exclusive holder refuses the claim. */
	const int descriptor = open_device_node( device, sysfs_root, O_RDONLY | O_EXCL, open_error );

	if( descriptor != -1 )
	{
		::close( descriptor );
		return 0;
	}
	return open_error == EBUSY ? 1 : -1;
}

uint64_t folio_output_mount_of(
	int descriptor )
{
	struct statx status {};

	if( ::statx( descriptor, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &status ) != 0
	 || ( status.stx_mask & STATX_MNT_ID ) == 0 )
	{
		return 0;
	}
	return status.stx_mnt_id;
}

namespace {

/* Takes a lease of kind on the file open as descriptor and gives it back at
 * once: 0 granted, else the error. */
int take_and_give_back( int descriptor, int kind )
{
	if( ::fcntl( descriptor, F_SETLEASE, kind ) != 0 )
	{
		return errno;
	}
	::fcntl( descriptor, F_SETLEASE, F_UNLCK );

	return 0;
}

/* The same as the file's owner: a lease is the owner's, or needs CAP_LEASE,
 * which containers do not give, while they keep CAP_SETUID. The file-system
 * user ID alone is changed, for the two calls, with every signal held off so
 * that no handler runs as another user; the capabilities that the change
 * drops and raises are set back as they were. An owner that the namespace
 * does not map cannot be taken on. */
int take_and_give_back_as( int descriptor, int kind, uid_t owner )
{
	__user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
	__user_cap_data_struct capabilities[ _LINUX_CAPABILITY_U32S_3 ] {};

	if( !folio_output_has_capability( CAP_SETUID ) || ::syscall( SYS_capget, &header, capabilities ) != 0 )
	{
		return EACCES;
	}
	sigset_t all;
	sigset_t previous_mask;

	sigfillset( &all );
	::pthread_sigmask( SIG_BLOCK, &all, &previous_mask );

	/* setfsuid answers with the ID before the call, whether or not it took:
	 * an invalid ID asks without changing it. */
	const auto previous = static_cast<uid_t>( ::setfsuid( owner ) );
	int result          = EACCES;

	if( static_cast<uid_t>( ::setfsuid( static_cast<uid_t>( -1 ) ) ) == owner )
	{
		result = take_and_give_back( descriptor, kind );
	}
	::setfsuid( previous );

	if( static_cast<uid_t>( ::setfsuid( static_cast<uid_t>( -1 ) ) ) != previous
	 || ::syscall( SYS_capset, &header, capabilities ) != 0 )
	{
		/* Going on as another user could reach files that this one may not. */
		std::abort();
	}
	::pthread_sigmask( SIG_SETMASK, &previous_mask, nullptr );

	return result;
}

} // namespace

bool folio_output_has_capability(
	int capability )
{
	__user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
	__user_cap_data_struct data[ _LINUX_CAPABILITY_U32S_3 ] {};

	return ::syscall( SYS_capget, &header, data ) == 0
	    && ( data[ capability / 32 ].effective & ( 1u << ( capability % 32 ) ) ) != 0;
}

int folio_output_ask_lease(
	int descriptor,
	uint8_t question )
{
	struct stat status {};
	struct statfs file_system {};

	if( ::fstat( descriptor, &status ) != 0 || !S_ISREG( status.st_mode ) || ::fstatfs( descriptor, &file_system ) != 0 )
	{
		return FOLIO_OUTPUT_LEASE_UNASKED;
	}
	switch( static_cast<unsigned long>( file_system.f_type ) )
	{
		case OVERLAYFS_SUPER_MAGIC:
		case FUSE_SUPER_MAGIC:
		case ECRYPTFS_SUPER_MAGIC:
			return FOLIO_OUTPUT_LEASE_UNASKED;
		default:
			break;
	}
	/* A write lease is refused while any other open file has the file; a
	 * read lease only while one has it open for writing. */
	const int kind = question == FOLIO_OUTPUT_ASK_HELD ? F_WRLCK : F_RDLCK;

	/* Should another process open the file while the lease is held, the
	 * kernel tells of it with SIGIO, which would end the program: held off,
	 * and taken back if the lease raised it. */
	sigset_t lease_break;
	sigset_t previous_mask;
	sigset_t pending;

	sigemptyset( &lease_break );
	sigaddset( &lease_break, SIGIO );
	::pthread_sigmask( SIG_BLOCK, &lease_break, &previous_mask );

	const bool was_pending = ::sigpending( &pending ) == 0 && sigismember( &pending, SIGIO ) == 1;
	int answer             = take_and_give_back( descriptor, kind );

	if( answer == EACCES && status.st_uid != ::geteuid() )
	{
		answer = take_and_give_back_as( descriptor, kind, status.st_uid );
	}
	if( !was_pending && ::sigpending( &pending ) == 0 && sigismember( &pending, SIGIO ) == 1 )
	{
		const struct timespec now {};

		::sigtimedwait( &lease_break, nullptr, &now );
	}
	::pthread_sigmask( SIG_SETMASK, &previous_mask, nullptr );

	if( answer == 0 )
	{
		return FOLIO_OUTPUT_LEASE_GRANTED;
	}
	return answer == EAGAIN || answer == EBUSY ? FOLIO_OUTPUT_LEASE_REFUSED : FOLIO_OUTPUT_LEASE_UNASKED;
}

bool folio_output_open_nowhere_else(
	int descriptor )
{
	return folio_output_ask_lease( descriptor, FOLIO_OUTPUT_ASK_HELD ) == FOLIO_OUTPUT_LEASE_GRANTED;
}

int folio_output_open_real_file(
	const folio_output_stores_t::real_file &real,
	folio_descriptor &file )
{
	const folio_descriptor folder( real.folder.empty() || real.folder[ 0 ] != '/'
	                               ? -1 : ::open( real.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC ) );
	struct stat status {};

	if( !folder || open_beneath( folder.get(), real.place, O_RDONLY | O_NONBLOCK | O_NOCTTY, file, status ) != 1
	 || status.st_dev != real.store.device || status.st_ino != real.store.inode )
	{
		file = folio_descriptor( -1 );
		return -1;
	}
	return file.get();
}

bool folio_output_real_files_open_nowhere_else(
	const folio_output_stores_t &stores,
	uint8_t question )
{
	size_t asked = 0;

	for( const auto &real : stores.real_files )
	{
		folio_descriptor file( -1 );

		if( !real.stored )
		{
			/* Not a store of the file: only looked up to be confirmed. */
			continue;
		}
		if( folio_output_open_real_file( real, file ) == -1
		 || folio_output_ask_lease( file.get(), question ) != FOLIO_OUTPUT_LEASE_GRANTED )
		{
			return false;
		}
		asked++;
	}
	return asked != 0;
}

int folio_output_loops_held_over(
	dev_t device,
	std::string &what,
	const folio_output_layers &layers )
{
	/* Every bound loop device, and what it reads, asked once. */
	struct loop_reading
	{
		dev_t loop;
		folio_output_loop_backing_t backing;
		bool joined;
	};
	std::vector<loop_reading> loops;
	const std::string listing_folder = std::string( layers.sysfs_root ) + "/dev/block";

	if( DIR *listing = ::opendir( listing_folder.c_str() ) )
	{
		while( const dirent *entry = ::readdir( listing ) )
		{
			dev_t number {};

			if( entry->d_name[ 0 ] == '.' || !parse_device_number( entry->d_name, number ) || ::major( number ) != LOOP_MAJOR
			 || ::access( ( listing_folder + "/" + entry->d_name + "/loop" ).c_str(), F_OK ) != 0 )
			{
				continue;
			}
			if( loops.size() >= maximum_loops )
			{
				::closedir( listing );
				what = "more than " + std::to_string( maximum_loops ) + " loop devices";
				return -1;
			}
			folio_output_loop_backing_t backing {};
			const int asked = layers.ask_loop( number, layers.sysfs_root, backing );

			/* One that cannot be asked what it reads might read the device. */
			if( asked == -1 )
			{
				::closedir( listing );
				what = "loop device " + device_text( number ) + " cannot be asked for its backing file";
				return -1;
			}
			if( asked == 1 )
			{
				loops.push_back( { number, backing, false } );
			}
		}
		::closedir( listing );
	}
	/* Two loop devices that read one backing file, or one device, over
	 * ranges that meet: a write through one shows through the other. */
	auto shares = []( const folio_output_loop_backing_t &one, const folio_output_loop_backing_t &other ) {
		const bool same = one.represented_device != 0
		                ? one.represented_device == other.represented_device
		                : other.represented_device == 0 && one.device == other.device && one.inode == other.inode;
		auto ends_after = []( const folio_output_loop_backing_t &range, uint64_t offset ) {
			return range.size_limit == 0 || range.size_limit > offset - range.offset;
		};
		return same && ( one.offset <= other.offset ? ends_after( one, other.offset ) : ends_after( other, one.offset ) );
	};
	/* The devices whose bytes are the device's, walked from it: its
	 * partitions and the whole disk it is a partition of; the loop devices
	 * that read any of them, and those that share what a loop device among
	 * them reads, with their partitions in turn; and the device a loop
	 * device among them reads, which must not be held either. */
	std::set<dev_t> reached;
	std::deque<dev_t> waiting;
	auto reach = [ & ]( dev_t number ) {
		if( reached.insert( number ).second )
		{
			waiting.push_back( number );
		}
	};
	reach( device );

	const std::optional<dev_t> disk = whole_disk_of( device_folder( layers.sysfs_root, device ) );

	if( disk )
	{
		reach( *disk );
	}

	while( !waiting.empty() )
	{
		const dev_t current = waiting.front();

		waiting.pop_front();

		/* The whole disk's other partitions are not the device's bytes. */
		for( const dev_t partition : partitions_of( device_folder( layers.sysfs_root, current ) ) )
		{
			if( current != disk )
			{
				reach( partition );
			}
		}
		const loop_reading *current_loop = nullptr;

		for( const loop_reading &loop : loops )
		{
			current_loop = loop.loop == current ? &loop : current_loop;
		}
		if( current_loop != nullptr && current_loop->backing.represented_device != 0
		 && reached.count( current_loop->backing.represented_device ) == 0 )
		{
			const dev_t below = current_loop->backing.represented_device;
			const int held    = layers.held( below, layers.sysfs_root );

			if( held != 0 )
			{
				what = "device " + device_text( below ) + ( held == 1 ? "" : " cannot be asked whether it is held" );
				return held;
			}
			reach( below );
		}
		for( loop_reading &loop : loops )
		{
			if( loop.joined || loop.loop == current
			 || ( loop.backing.represented_device != current
			   && ( current_loop == nullptr || !shares( loop.backing, current_loop->backing ) ) ) )
			{
				continue;
			}
			const int held = layers.held( loop.loop, layers.sysfs_root );

			if( held != 0 )
			{
				what = "loop device " + device_text( loop.loop ) + ( held == 1 ? "" : " cannot be asked whether it is held" );
				return held;
			}
			loop.joined = true;
			reach( loop.loop );
		}
	}
	return 0;
}
