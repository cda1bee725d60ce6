/*
 * The stores under a file, read from stat, sysfs, the mount table, the file
 * systems and the loop devices themselves: a file's file system device (or,
 * for a file system without one, the devices and folders it is mounted
 * from), an overlay file's real file, a partition's disk, a loop device's
 * backing file or device, and the devices under a device-mapper or md device.
 */
#include "core/folio_output_stores.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/loop.h>
#include <linux/magic.h>
#include <linux/major.h>
#include <linux/openat2.h>
#include <optional>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

#include "core/folio_descriptor.h"

namespace {

/* Far beyond any real stack of layers, and a bound on the work whatever
 * sysfs or the mount table says. */
constexpr size_t maximum_stores = 256;
constexpr int maximum_depth     = 32;

/* A bound on the loop devices looked at for what reads a device. */
constexpr size_t maximum_loops = 4096;

/* A mount table larger than this is not read whole; a lookup that misses
 * then fails closed. */
constexpr size_t maximum_mount_table = 16 << 20;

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

bool read_device_number( const std::string &path, dev_t &device )
{
	std::string text;

	return read_attribute( path, text ) && parse_device_number( text, device );
}

std::string device_text( dev_t device )
{
	return std::to_string( ::major( device ) ) + ":" + std::to_string( ::minor( device ) );
}

std::string device_folder( const char *sysfs_root, dev_t device )
{
	return std::string( sysfs_root ) + "/dev/block/" + device_text( device );
}

/* The mount table escapes a space, tab, newline and backslash (and an
 * overlay option's comma or equals sign) as a backslash and three octal
 * digits; any other escaped character stands for itself. */
std::string unescape( std::string_view text )
{
	std::string result;

	for( size_t index = 0; index < text.size(); index++ )
	{
		if( text[ index ] != '\\' || index + 1 == text.size() )
		{
			result += text[ index ];
		}
		else if( index + 3 < text.size() && text[ index + 1 ] >= '0' && text[ index + 1 ] <= '3'
		      && text[ index + 2 ] >= '0' && text[ index + 2 ] <= '7' && text[ index + 3 ] >= '0' && text[ index + 3 ] <= '7' )
		{
			result += static_cast<char>( ( text[ index + 1 ] - '0' ) * 64 + ( text[ index + 2 ] - '0' ) * 8 + ( text[ index + 3 ] - '0' ) );
			index += 3;
		}
		else
		{
			result += text[ ++index ];
		}
	}
	return result;
}

/* Splits text at each separator that no backslash escapes. */
std::vector<std::string_view> split_unescaped( std::string_view text, char separator )
{
	std::vector<std::string_view> parts;
	size_t start = 0;

	for( size_t index = 0; index <= text.size(); index++ )
	{
		if( index == text.size() || text[ index ] == separator )
		{
			parts.push_back( text.substr( start, index - start ) );
			start = index + 1;
		}
		else if( text[ index ] == '\\' && index + 1 < text.size() )
		{
			index++;
		}
	}
	return parts;
}

/* ---- The mount table ---- */

/* One line of the mount table, its fields still escaped, as views into the
 * table's text. */
struct mount_line
{
	uint64_t id = 0;
	dev_t device {};
	std::string_view root;        /* the folder of the file system mounted there */
	std::string_view mount_point;
	std::string_view type;
	std::string_view source;
	std::string_view options;     /* the file system's own */
};

/* "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER-OPTIONS" */
std::optional<mount_line> parse_mount_line( std::string_view line )
{
	std::string_view fields[ 5 ];
	size_t count = 0;
	size_t start = 0;
	mount_line entry;

	auto next = [ & ]() -> std::optional<std::string_view> {
		if( start > line.size() )
		{
			return std::nullopt;
		}
		const size_t space = line.find( ' ', start );
		const size_t end   = space == std::string_view::npos ? line.size() : space;
		const std::string_view field = line.substr( start, end - start );

		start = end + 1;
		return field;
	};
	for( ; count < 5; count++ )
	{
		const std::optional<std::string_view> field = next();

		if( !field )
		{
			return std::nullopt;
		}
		fields[ count ] = *field;
	}
	/* The mount options, then optional tags up to a lone "-". */
	std::optional<std::string_view> field = next();

	do
	{
		field = next();
	}
	while( field && *field != "-" );

	const std::optional<std::string_view> type   = next();
	const std::optional<std::string_view> source = next();

	if( !field || !type || !source )
	{
		return std::nullopt;
	}
	const auto [ end, error ] = std::from_chars( fields[ 0 ].data(), fields[ 0 ].data() + fields[ 0 ].size(), entry.id );

	if( error != std::errc() || !parse_device_number( fields[ 2 ], entry.device ) )
	{
		return std::nullopt;
	}
	entry.root        = fields[ 3 ];
	entry.mount_point = fields[ 4 ];
	entry.type        = *type;
	entry.source      = *source;

	if( const std::optional<std::string_view> options = next() )
	{
		entry.options = *options;
	}
	return entry;
}

/* The mount table, read once a run and only as far as the lookups need: a
 * namespace of many mounts makes it long, and the mounts a check meets
 * mostly come early in it. Lines stay where they were read (blocks and
 * lines that never move), so that what a lookup found stays valid while
 * later ones read on. A mount made since a line was passed is not found,
 * and fails closed, as does a table larger than the bound. */
class mount_table
{
public:
	explicit mount_table( const char *path ) : path_( path ), descriptor_( ::open( path, O_RDONLY | O_CLOEXEC ) ) {}

	const std::string &path() const { return path_; }

	/* The first line that match takes, or null. */
	template <typename Match>
	const mount_line *find( Match match )
	{
		for( size_t index = 0;; index++ )
		{
			while( index >= lines_.size() )
			{
				if( !read_more() )
				{
					return nullptr;
				}
			}
			if( match( lines_[ index ] ) )
			{
				return &( lines_[ index ] );
			}
		}
	}

private:
	/* Reads on; false at the end of the table, or where it cannot be read. */
	bool read_more()
	{
		if( !descriptor_ )
		{
			return false;
		}
		char buffer[ 16384 ];
		ssize_t count = 0;

		do
		{
			count = ::read( descriptor_.get(), buffer, sizeof( buffer ) );
		}
		while( count == -1 && errno == EINTR );

		if( count < 0 || size_ + static_cast<size_t>( count ) > maximum_mount_table )
		{
			descriptor_ = folio_descriptor( -1 );
			return false;
		}
		size_ += static_cast<size_t>( count );

		if( count == 0 )
		{
			/* The last line may lack its newline. */
			descriptor_ = folio_descriptor( -1 );
			add_block( carried_.size() );
			return true;
		}
		carried_.append( buffer, static_cast<size_t>( count ) );

		const size_t last = carried_.rfind( '\n' );

		if( last != std::string::npos )
		{
			add_block( last + 1 );
		}
		return true;
	}

	/* Makes the first size bytes carried a block of their own, and its lines. */
	void add_block( size_t size )
	{
		if( size == 0 )
		{
			return;
		}
		blocks_.push_back( carried_.substr( 0, size ) );
		carried_.erase( 0, size );

		const std::string_view text( blocks_.back() );
		size_t start = 0;

		while( start < text.size() )
		{
			const size_t newline = text.find( '\n', start );
			const size_t end     = newline == std::string_view::npos ? text.size() : newline;

			if( std::optional<mount_line> entry = parse_mount_line( text.substr( start, end - start ) ) )
			{
				lines_.push_back( *entry );
			}
			start = end + 1;
		}
	}

	std::string path_;
	folio_descriptor descriptor_;
	size_t size_ = 0;
	std::string carried_;
	std::deque<std::string> blocks_;
	std::deque<mount_line> lines_;
};

/* The mount table at path, one a run (tests name tables of their own). */
mount_table &mounts( const char *path )
{
	static std::optional<mount_table> table;

	if( !table || table->path() != path )
	{
		table.emplace( path );
	}
	return *table;
}

/* ---- Devices ---- */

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

/* The partition devices of a whole disk, whose folders sysfs nests in the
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

/* ---- Files in a layer ---- */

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

/* The path of the file open as descriptor within the file system mounted by
 * entry: its name as this process sees it, less the mount point, under the
 * folder the mount shows. Empty where that cannot be told. */
std::string place_in_mount( int descriptor, const mount_line &entry )
{
	const std::string name = folio_descriptor_path( descriptor );

	if( name.empty() )
	{
		return {};
	}
	const std::string_view whole( name );
	const std::string mount_point = unescape( entry.mount_point );
	std::string_view rest;

	if( mount_point == "/" )
	{
		rest = whole;
	}
	else if( whole.substr( 0, mount_point.size() ) == mount_point
	      && ( whole.size() == mount_point.size() || whole[ mount_point.size() ] == '/' ) )
	{
		rest = whole.substr( mount_point.size() );
	}
	else
	{
		return {};
	}
	std::string place = unescape( entry.root );

	place += rest;

	const size_t first = place.find_first_not_of( '/' );

	return first == std::string::npos ? std::string() : place.substr( first );
}

typedef folio_output_store_t store_t;

store_t block_store( dev_t device, bool whole ) { return { FOLIO_OUTPUT_STORE_BLOCK, whole, device, 0 }; }

bool same_store( const store_t &one, const store_t &other )
{
	return one.kind == other.kind && one.device == other.device && one.inode == other.inode;
}

/* An open descriptor on a file system that a walk reaches: of the file
 * itself, whose place in an overlay it then names, or of a folder on it. */
struct probe
{
	int descriptor            = -1;
	const struct stat *file   = nullptr; /* the file the walk came from, where it did */
	bool whole                = false;   /* that file is covered whole */
};

class store_walk
{
public:
	store_walk( folio_output_stores_t &stores, const folio_output_layers &layers, uint8_t side )
	 : stores_( stores ), layers_( layers ), side_( side ) {}

	/* A file, reached from the store above it (a loop device) or the first,
	 * open as descriptor where that is known. */
	void file( const struct stat &status, uint64_t mount_id, bool whole, int depth, const store_t &above,
	           int descriptor = -1 )
	{
		const store_t self { FOLIO_OUTPUT_STORE_FILE, whole, status.st_dev, status.st_ino };

		if( add( self, depth, above ) )
		{
			/* A file is a part of its file system. */
			file_system( status.st_dev, mount_id, depth + 1, self, { descriptor, &status, whole } );
		}
	}

	/* A part of the file system on device, reached through the mount
	 * mount_id where that is known. */
	void file_system( dev_t device, uint64_t mount_id, int depth, const store_t &above, const probe &reached )
	{
		if( ::major( device ) != 0 )
		{
			block( device, false, depth, above );
		}
		else if( add( block_store( device, false ), depth, above ) )
		{
			below_mount( device, mount_id, depth, reached );
		}
		else if( reached.file != nullptr )
		{
			/* The file system was walked before, but an overlay file's real
			 * file is its own. */
			if( const mount_line *entry = find_mount( device, mount_id ); entry != nullptr && entry->type == "overlay" )
			{
				overlay( block_store( device, false ), *entry, depth, reached );
			}
		}
	}

	void block( dev_t device, bool whole, int depth, const store_t &above )
	{
		const store_t self = block_store( device, whole );

		if( !add( self, depth, above ) )
		{
			return;
		}
		const std::string folder = device_folder( layers_.sysfs_root, device );

		if( const std::optional<dev_t> disk = whole_disk_of( folder ) )
		{
			block( *disk, false, depth + 1, self );
		}
		loop_backing( self, folder, depth );
		slaves( self, folder, depth );
	}

	void character( dev_t device ) { add( { FOLIO_OUTPUT_STORE_CHARACTER, true, device, 0 }, 0, {} ); }

	void leaf( const struct stat &status ) { add( { FOLIO_OUTPUT_STORE_FILE, true, status.st_dev, status.st_ino }, 0, {} ); }

private:
	/* Adds a store, or widens one already there to whole. False when there
	 * is nothing new below it to walk. A bound reached is noted against the
	 * store above, whose layers below are then not all known. */
	bool add( const store_t &store, int depth, const store_t &above )
	{
		for( store_t &known : stores_.entries )
		{
			if( same_store( known, store ) )
			{
				if( known.whole != 0 || store.whole == 0 )
				{
					return false;
				}
				known.whole = 1;
				return true;
			}
		}
		if( depth > maximum_depth )
		{
			unknown( above, "more than " + std::to_string( maximum_depth ) + " layers of devices" );
			return false;
		}
		if( stores_.entries.size() >= maximum_stores )
		{
			unknown( above, "more than " + std::to_string( maximum_stores ) + " stores" );
			return false;
		}
		stores_.entries.push_back( store );

		return true;
	}

	void unknown( const store_t &above, std::string what )
	{
		for( const auto &known : stores_.unknown )
		{
			if( same_store( known.above, above ) )
			{
				return;
			}
		}
		stores_.unknown.push_back( { above, std::move( what ) } );
	}

	/* A loop device reads all of its backing file, or all of the device that
	 * a backing node stands for. The kernel tells them by their numbers: a
	 * name can lead elsewhere, or nowhere, by the time it is looked up. */
	void loop_backing( const store_t &self, const std::string &folder, int depth )
	{
		const bool listed = ::access( folder.c_str(), F_OK ) == 0;
		const bool bound  = listed && ::access( ( folder + "/loop" ).c_str(), F_OK ) == 0;

		/* sysfs shows a loop device's settings only while it is bound. */
		if( !bound && ( listed || ::major( self.device ) != LOOP_MAJOR ) )
		{
			return;
		}
		folio_output_loop_backing_t backing {};
		const int asked = layers_.ask_loop( self.device, layers_.sysfs_root, backing );

		if( asked == -1 )
		{
			unknown( self, "loop device " + device_text( self.device ) + " cannot be asked for its backing file" );
			return;
		}
		if( asked == 0 )
		{
			return;
		}
		if( backing.represented_device != 0 )
		{
			block( backing.represented_device, self.whole != 0, depth + 1, self );
			return;
		}
		struct stat status {};

		status.st_mode = S_IFREG;
		status.st_dev  = backing.device;
		status.st_ino  = backing.inode;

		file( status, 0, self.whole != 0, depth + 1, self );
	}

	/* A device-mapper or md device maps parts of the devices under it. */
	void slaves( const store_t &self, const std::string &folder, int depth )
	{
		for( const dev_t device : device_numbers_in( folder + "/slaves" ) )
		{
			block( device, false, depth + 1, self );
		}
	}

	/* ---- File systems with no block device of their own ---- */

	/* The mount a file system is reached through: by its identifier, or by
	 * the device number it shows. A btrfs subvolume shows a number of its
	 * own, which only its mount point's status tells. */
	const mount_line *find_mount( dev_t device, uint64_t mount_id ) const
	{
		mount_table &table = mounts( layers_.mount_table );
		const mount_line *found = nullptr;

		if( mount_id != 0 )
		{
			found = table.find( [ mount_id ]( const mount_line &entry ) { return entry.id == mount_id; } );
		}
		if( found == nullptr )
		{
			found = table.find( [ device ]( const mount_line &entry ) { return entry.device == device; } );
		}
		if( found == nullptr )
		{
			found = table.find( [ device ]( const mount_line &entry ) {
				struct stat status {};

				return entry.type == "btrfs" && ::stat( unescape( entry.mount_point ).c_str(), &status ) == 0
				    && status.st_dev == device;
			} );
		}
		return found;
	}

	void below_mount( dev_t device, uint64_t mount_id, int depth, const probe &reached )
	{
		const store_t self       = block_store( device, false );
		const mount_line *entry  = find_mount( device, mount_id );

		if( entry == nullptr )
		{
			unknown( self, "no mount of device " + device_text( device ) );
			return;
		}
		if( entry->type == "overlay" )
		{
			overlay( self, *entry, depth, reached );
			return;
		}
		if( entry->type == "btrfs" )
		{
			btrfs_devices( self, *entry, depth, reached );
			return;
		}
		const std::string source_name = unescape( entry->source );
		struct stat source {};

		if( !source_name.empty() && source_name[ 0 ] == '/' && ::stat( source_name.c_str(), &source ) == 0
		 && S_ISBLK( source.st_mode ) )
		{
			block( source.st_rdev, false, depth + 1, self );
		}
		/* Otherwise nothing below that a file could name: tmpfs, proc,
		 * network and FUSE file systems. */
	}

	/* Every device of the btrfs file system, as sysfs lists them under the
	 * identifier that the file system gives itself: no device node or
	 * privilege is needed to ask. */
	void btrfs_devices( const store_t &self, const mount_line &entry, int depth, const probe &reached )
	{
		const std::string mount_point = unescape( entry.mount_point );
		std::string fsid;
		std::vector<dev_t> members;

		if( layers_.ask_btrfs( reached.descriptor, mount_point.c_str(), entry.id, fsid ) == 1 && !fsid.empty()
		 && fsid.find_first_not_of( "0123456789abcdefghijklmnopqrstuvwxyz-" ) == std::string::npos )
		{
			members = device_numbers_in( std::string( layers_.sysfs_root ) + "/fs/btrfs/" + fsid + "/devices" );
		}
		if( members.empty() )
		{
			unknown( self, "devices under btrfs mount at " + mount_point + " cannot be told" );
			return;
		}
		for( const dev_t member : members )
		{
			block( member, false, depth + 1, self );
		}
	}

	/* One folder of an overlay, as its options name it. */
	struct overlay_layer
	{
		std::string folder;
		bool upper     = false;
		bool data_only = false; /* reached only through another file's metadata, never by a path */
	};

	static std::vector<overlay_layer> overlay_layers( const mount_line &entry, bool &metacopy )
	{
		std::vector<overlay_layer> layers;

		metacopy = false;

		for( const std::string_view option : split_unescaped( entry.options, ',' ) )
		{
			const size_t equals = option.find( '=' );

			if( equals == std::string_view::npos )
			{
				continue;
			}
			const std::string_view key   = option.substr( 0, equals );
			const std::string_view value = option.substr( equals + 1 );

			if( key == "upperdir" )
			{
				layers.insert( layers.begin(), { unescape( value ), true, false } );
			}
			else if( key == "lowerdir+" || key == "datadir+" )
			{
				layers.push_back( { unescape( value ), false, key == "datadir+" } );
			}
			else if( key == "lowerdir" )
			{
				/* Layers part at a colon; "::" marks where data-only layers begin. */
				bool data_only = false;

				for( const std::string_view layer : split_unescaped( value, ':' ) )
				{
					if( layer.empty() )
					{
						data_only = true;
						continue;
					}
					layers.push_back( { unescape( layer ), false, data_only } );
				}
			}
			else if( key == "metacopy" )
			{
				metacopy = value == "on";
			}
		}
		return layers;
	}

	/* An overlay lies on parts of the file systems of its folders: all of
	 * them where it is read, the upper one alone where it is written. A
	 * file on it lies on its real file as well. */
	void overlay( const store_t &self, const mount_line &entry, int depth, const probe &reached )
	{
		bool metacopy = false;
		std::vector<folio_descriptor> opened;
		std::vector<const overlay_layer *> looked_at;
		const std::vector<overlay_layer> layers = overlay_layers( entry, metacopy );
		bool hidden = false;

		for( const overlay_layer &layer : layers )
		{
			if( side_ == FOLIO_OUTPUT_SIDE_WRITE && !layer.upper )
			{
				continue;
			}
			/* A relative name was relative to whoever mounted it, not to this
			 * process: it cannot be looked at. */
			folio_descriptor folder( layer.folder.empty() || layer.folder[ 0 ] != '/'
			                         ? -1 : ::open( layer.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC ) );
			struct stat status {};

			if( !folder || ::fstat( folder.get(), &status ) != 0 )
			{
				unknown( self, "overlay layer " + layer.folder + " cannot be looked at" );
				hidden = true;
				continue;
			}
			const uint64_t layer_mount = folio_output_mount_of( folder.get() );

			file_system( status.st_dev, layer_mount, depth + 1, self, { folder.get() } );
			looked_at.push_back( &layer );
			opened.push_back( std::move( folder ) );
		}
		if( reached.file == nullptr || S_ISDIR( reached.file->st_mode ) )
		{
			return;
		}
		if( !hidden && real_file( self, entry, depth, reached, looked_at, opened, metacopy ) )
		{
			return;
		}
		/* Its real file unknown, the file may be any file with its number. */
		stores_.overlay_files.push_back( { FOLIO_OUTPUT_STORE_FILE, reached.whole, reached.file->st_dev, reached.file->st_ino } );
	}

	/* The file that holds an overlay file's bytes: the same path in the upper
	 * folder, else in the first lower folder that has it (with metacopy, the
	 * lower one holds the data of a file whose metadata alone was copied
	 * up). Where it is written, only one in the upper folder counts: a lower
	 * one is never written. False where it cannot be found. */
	bool real_file( const store_t &self, const mount_line &entry, int depth, const probe &reached,
	                const std::vector<const overlay_layer *> &layers, const std::vector<folio_descriptor> &folders,
	                bool metacopy )
	{
		const std::string place = place_in_mount( reached.descriptor, entry );

		if( place.empty() )
		{
			unknown( self, "the place of a file in the overlay at " + unescape( entry.mount_point ) + " cannot be told" );
			return false;
		}
		bool found = false;

		for( size_t index = 0; index < layers.size(); index++ )
		{
			if( layers[ index ]->data_only )
			{
				continue;
			}
			struct stat status {};
			folio_descriptor real( -1 );
			const int looked = open_beneath( folders[ index ].get(), place, O_PATH, real, status );

			if( looked == 0 )
			{
				continue;
			}
			if( looked == -1 || ( status.st_mode & S_IFMT ) != ( reached.file->st_mode & S_IFMT ) )
			{
				unknown( self, "the real file of " + place + " in overlay layer " + layers[ index ]->folder + " cannot be told" );
				return false;
			}
			stores_.real_files.push_back( { { FOLIO_OUTPUT_STORE_FILE, reached.whole, status.st_dev, status.st_ino },
			                                layers[ index ]->folder, place } );
			file( status, folio_output_mount_of( real.get() ), reached.whole, depth + 1, self, real.get() );

			/* With metacopy, an upper file may hold the metadata alone: the
			 * data lies in the first lower file of that path. */
			if( !layers[ index ]->upper || !metacopy )
			{
				return true;
			}
			found = true;
		}
		if( found || side_ == FOLIO_OUTPUT_SIDE_WRITE )
		{
			/* Written, a file that is not in the upper folder is copied up:
			 * the lower one keeps its bytes. */
			return true;
		}
		unknown( self, "the real file of " + place + " in the overlay at " + unescape( entry.mount_point )
		               + " cannot be found" );
		return false;
	}

	folio_output_stores_t &stores_;
	const folio_output_layers &layers_;
	uint8_t side_;
};

/* Whether stores lies on store, so that anything below it lies below them. */
bool lies_on( const folio_output_stores_t &stores, const store_t &store )
{
	for( const store_t &known : stores.entries )
	{
		if( same_store( known, store ) )
		{
			return true;
		}
	}
	return false;
}

/* Whether stores covers a store whole that could lie under a layer: not its
 * own regular files where those are open nowhere else. */
bool covers_any_whole( const folio_output_stores_t &stores )
{
	if( stores.leaf )
	{
		return false;
	}
	for( size_t index = 0; index < stores.entries.size(); index++ )
	{
		const store_t &store = stores.entries[ index ];
		bool own             = index == 0;

		for( const auto &real : stores.real_files )
		{
			own = own || same_store( real.store, store );
		}
		if( store.whole != 0 && !( own && stores.alone ) )
		{
			return true;
		}
	}
	return false;
}

/* What of one's unknown layers could hold a store that other covers whole,
 * or null. None can lie below a store that other lies on itself: no layer
 * lies below what is built on it. */
const std::string *hidden_from( const folio_output_stores_t &one, const folio_output_stores_t &other )
{
	if( !covers_any_whole( other ) )
	{
		return nullptr;
	}
	for( const auto &layer : one.unknown )
	{
		if( !lies_on( other, layer.above ) )
		{
			return &( layer.what );
		}
	}
	return nullptr;
}

/* An overlay file of one whose real file is unknown, and which has the
 * inode number of a file that other covers whole, on another device: it may
 * be that file, whether or not that is open elsewhere. */
std::optional<std::string> maybe_same( const folio_output_stores_t &one, const folio_output_stores_t &other )
{
	for( const store_t &overlay_file : one.overlay_files )
	{
		for( const store_t &store : other.entries )
		{
			if( store.kind == FOLIO_OUTPUT_STORE_FILE && store.whole != 0 && store.inode == overlay_file.inode
			 && store.device != overlay_file.device )
			{
				return "overlay file " + std::to_string( overlay_file.inode ) + " on " + device_text( overlay_file.device )
				     + " may be file " + std::to_string( store.inode ) + " on " + device_text( store.device );
			}
		}
	}
	return std::nullopt;
}

} // namespace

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

void folio_output_stores_of_file(
	const struct stat &status,
	uint64_t mount_id,
	int descriptor,
	uint8_t side,
	folio_output_stores_t &stores,
	const folio_output_layers &layers )
{
	store_walk walk( stores, layers, side );

	stores = folio_output_stores_t {};

	if( S_ISBLK( status.st_mode ) )
	{
		walk.block( status.st_rdev, true, 0, {} );
	}
	else if( S_ISCHR( status.st_mode ) )
	{
		stores.leaf = true;
		walk.character( status.st_rdev );
	}
	else if( S_ISFIFO( status.st_mode ) || S_ISSOCK( status.st_mode ) )
	{
		/* A pipe's or socket's bytes lie on no store that a write could reach. */
		stores.leaf = true;
		walk.leaf( status );
	}
	else
	{
		walk.file( status, mount_id, true, 0, {}, descriptor );
	}
}

void folio_output_stores_of_new_file(
	const struct stat &folder_status,
	uint64_t mount_id,
	int descriptor,
	folio_output_stores_t &stores,
	const folio_output_layers &layers )
{
	store_walk walk( stores, layers, FOLIO_OUTPUT_SIDE_WRITE );

	stores = folio_output_stores_t {};
	walk.file_system( folder_status.st_dev, mount_id, 0, {}, { descriptor } );
}

bool folio_output_open_nowhere_else(
	int descriptor )
{
	struct stat status {};
	struct statfs file_system {};

	if( ::fstat( descriptor, &status ) != 0 || !S_ISREG( status.st_mode ) || ::fstatfs( descriptor, &file_system ) != 0 )
	{
		return false;
	}
	switch( static_cast<unsigned long>( file_system.f_type ) )
	{
		case OVERLAYFS_SUPER_MAGIC:
		case FUSE_SUPER_MAGIC:
		case ECRYPTFS_SUPER_MAGIC:
			return false;
		default:
			break;
	}
	/* Should another process open the file while the lease is held, the
	 * kernel tells of it with SIGIO, which would end the program: held off,
	 * and taken back if the lease raised it. */
	sigset_t lease_break;
	sigset_t previous_mask;
	sigset_t pending;

	sigemptyset( &lease_break );
	sigaddset( &lease_break, SIGIO );
	::sigprocmask( SIG_BLOCK, &lease_break, &previous_mask );

	const bool was_pending = ::sigpending( &pending ) == 0 && sigismember( &pending, SIGIO ) == 1;
	const bool granted     = ::fcntl( descriptor, F_SETLEASE, F_WRLCK ) == 0;

	if( granted )
	{
		::fcntl( descriptor, F_SETLEASE, F_UNLCK );
	}
	if( !was_pending && ::sigpending( &pending ) == 0 && sigismember( &pending, SIGIO ) == 1 )
	{
		const struct timespec now {};

		::sigtimedwait( &lease_break, nullptr, &now );
	}
	::sigprocmask( SIG_SETMASK, &previous_mask, nullptr );

	return granted;
}

bool folio_output_real_files_open_nowhere_else(
	const folio_output_stores_t &stores )
{
	for( const auto &real : stores.real_files )
	{
		const folio_descriptor folder( real.folder.empty() || real.folder[ 0 ] != '/'
		                               ? -1 : ::open( real.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC ) );
		folio_descriptor file( -1 );
		struct stat status {};

		if( !folder || open_beneath( folder.get(), real.place, O_RDONLY | O_NONBLOCK | O_NOCTTY, file, status ) != 1
		 || status.st_dev != real.store.device || status.st_ino != real.store.inode
		 || !folio_output_open_nowhere_else( file.get() ) )
		{
			return false;
		}
	}
	return !stores.real_files.empty();
}

int folio_output_loops_held_over(
	dev_t device,
	std::string &what,
	const folio_output_layers &layers )
{
	/* The devices whose bytes are the device's: it, its partitions, and the
	 * whole disk it is a partition of. Loop devices over any of them join. */
	std::vector<dev_t> reached;
	auto reach = [ & ]( dev_t number ) {
		const std::string folder = device_folder( layers.sysfs_root, number );

		reached.push_back( number );
		for( const dev_t partition : partitions_of( folder ) )
		{
			reached.push_back( partition );
		}
	};
	reach( device );

	if( const std::optional<dev_t> disk = whole_disk_of( device_folder( layers.sysfs_root, device ) ) )
	{
		reached.push_back( *disk );
	}
	/* Every bound loop device, and what it reads, asked once. */
	struct loop_reading
	{
		dev_t loop;
		dev_t reads;
		bool asked;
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

			if( asked != 0 )
			{
				loops.push_back( { number, backing.represented_device, asked == 1, false } );
			}
		}
		::closedir( listing );
	}
	for( bool joined = true; joined; )
	{
		joined = false;

		for( loop_reading &loop : loops )
		{
			if( loop.joined )
			{
				continue;
			}
			if( !loop.asked )
			{
				what = "loop device " + device_text( loop.loop ) + " cannot be asked for its backing file";
				return -1;
			}
			if( loop.reads == 0 || std::find( reached.begin(), reached.end(), loop.reads ) == reached.end() )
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
			joined      = true;
			reach( loop.loop );
		}
	}
	return 0;
}

int folio_output_stores_overlap(
	const folio_output_stores_t &first,
	const folio_output_stores_t &second,
	std::string *unknown )
{
	for( const store_t &one : first.entries )
	{
		for( const store_t &other : second.entries )
		{
			if( same_store( one, other ) && ( one.whole != 0 || other.whole != 0 ) )
			{
				return FOLIO_OUTPUT_OVERLAP_SHARED;
			}
		}
	}
	for( const auto &[ one, other ] : { std::pair( &first, &second ), std::pair( &second, &first ) } )
	{
		std::optional<std::string> what = maybe_same( *one, *other );

		if( !what )
		{
			if( const std::string *hidden = hidden_from( *one, *other ) )
			{
				what = *hidden;
			}
		}
		if( what )
		{
			if( unknown != nullptr )
			{
				*unknown = std::move( *what );
			}
			return FOLIO_OUTPUT_OVERLAP_UNKNOWN;
		}
	}
	return FOLIO_OUTPUT_OVERLAP_APART;
}