/*
 * The stores under a file, read from stat, sysfs, the mount table and the
 * loop devices themselves: a file's file system device (or, for a file
 * system without one, the devices and folders it is mounted from), a
 * partition's disk, a loop device's backing file or device, and the devices
 * under a device-mapper or md device.
 */
#include "core/folio_output_stores.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <optional>
#include <utility>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

/* Far beyond any real stack of layers, and a bound on the work whatever
 * sysfs or the mount table says. */
constexpr size_t maximum_stores = 256;
constexpr int maximum_depth     = 32;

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

/* One line of the mount table. */
struct mount_entry
{
	uint64_t id = 0;
	dev_t device {};
	std::string mount_point;
	std::string type;
	std::string source;
	std::string options; /* the file system's own, still escaped */
};

/* "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER-OPTIONS" */
std::optional<mount_entry> parse_mount_line( std::string_view line )
{
	std::vector<std::string_view> fields;
	size_t start = 0;

	while( start < line.size() )
	{
		const size_t space = line.find( ' ', start );
		const size_t end   = space == std::string_view::npos ? line.size() : space;

		fields.push_back( line.substr( start, end - start ) );
		start = end + 1;
	}
	size_t separator = 6;

	while( separator < fields.size() && fields[ separator ] != "-" )
	{
		separator++;
	}
	mount_entry entry;

	if( separator + 2 >= fields.size() )
	{
		return std::nullopt;
	}
	const auto [ end, error ] = std::from_chars( fields[ 0 ].data(), fields[ 0 ].data() + fields[ 0 ].size(), entry.id );

	if( error != std::errc() || !parse_device_number( fields[ 2 ], entry.device ) )
	{
		return std::nullopt;
	}
	entry.mount_point = unescape( fields[ 4 ] );
	entry.type        = unescape( fields[ separator + 1 ] );
	entry.source      = unescape( fields[ separator + 2 ] );

	if( separator + 3 < fields.size() )
	{
		entry.options.assign( fields[ separator + 3 ] );
	}
	return entry;
}

typedef folio_output_store_t store_t;

store_t block_store( dev_t device, bool whole ) { return { FOLIO_OUTPUT_STORE_BLOCK, whole, device, 0 }; }

class store_walk
{
public:
	store_walk( folio_output_stores_t &stores, const folio_output_layers &layers ) : stores_( stores ), layers_( layers ) {}

	/* A file, reached from the store above it (a loop device) or the first. */
	void file( const struct stat &status, uint64_t mount_id, bool whole, int depth, const store_t &above )
	{
		const store_t self { FOLIO_OUTPUT_STORE_FILE, whole, status.st_dev, status.st_ino };

		if( add( self, depth, above ) )
		{
			/* A file is a part of its file system. */
			file_system( status.st_dev, mount_id, depth + 1, self );
		}
	}

	/* A part of the file system on device, reached through the mount
	 * mount_id where that is known. */
	void file_system( dev_t device, uint64_t mount_id, int depth, const store_t &above )
	{
		if( ::major( device ) != 0 )
		{
			block( device, false, depth, above );
		}
		else if( add( block_store( device, false ), depth, above ) )
		{
			below_mount( device, mount_id, depth );
		}
	}

	void block( dev_t device, bool whole, int depth, const store_t &above )
	{
		const store_t self = block_store( device, whole );

		if( !add( self, depth, above ) )
		{
			return;
		}
		const std::string folder = device_folder( device );
		dev_t below {};

		/* sysfs keeps a partition's folder inside its disk's. */
		if( ::access( ( folder + "/partition" ).c_str(), F_OK ) == 0 && read_device_number( folder + "/../dev", below ) )
		{
			block( below, false, depth + 1, self );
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
			if( known.kind == store.kind && known.device == store.device && known.inode == store.inode )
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
			if( known.above.kind == above.kind && known.above.device == above.device && known.above.inode == above.inode )
			{
				return;
			}
		}
		stores_.unknown.push_back( { above, std::move( what ) } );
	}

	std::string device_folder( dev_t device ) const
	{
		return std::string( layers_.sysfs_root ) + "/dev/block/" + device_text( device );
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

		status.st_dev = backing.device;
		status.st_ino = backing.inode;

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

	const std::vector<mount_entry> *mount_table()
	{
		if( !mounts_read_ )
		{
			mounts_read_ = true;

			std::string text;

			if( read_file( layers_.mount_table, text, maximum_mount_table ) )
			{
				size_t start = 0;

				while( start < text.size() )
				{
					const size_t newline = text.find( '\n', start );
					const size_t end     = newline == std::string::npos ? text.size() : newline;

					if( std::optional<mount_entry> entry = parse_mount_line( std::string_view( text ).substr( start, end - start ) ) )
					{
						mounts_.push_back( std::move( *entry ) );
					}
					start = end + 1;
				}
				mounts_known_ = true;
			}
		}
		return mounts_known_ ? &mounts_ : nullptr;
	}

	/* The mount a file system is reached through: by its identifier, or by
	 * the device number it shows. A btrfs subvolume shows a number of its
	 * own, which only its mount point's status tells. */
	const mount_entry *find_mount( dev_t device, uint64_t mount_id )
	{
		const std::vector<mount_entry> *mounts = mount_table();

		if( mounts == nullptr )
		{
			return nullptr;
		}
		for( const mount_entry &entry : *mounts )
		{
			if( mount_id != 0 && entry.id == mount_id )
			{
				return &entry;
			}
		}
		for( const mount_entry &entry : *mounts )
		{
			if( entry.device == device )
			{
				return &entry;
			}
		}
		for( const mount_entry &entry : *mounts )
		{
			struct stat status {};

			if( entry.type == "btrfs" && ::stat( entry.mount_point.c_str(), &status ) == 0 && status.st_dev == device )
			{
				return &entry;
			}
		}
		return nullptr;
	}

	void below_mount( dev_t device, uint64_t mount_id, int depth )
	{
		const store_t self       = block_store( device, false );
		const mount_entry *found = find_mount( device, mount_id );

		if( found == nullptr )
		{
			unknown( self, "no mount of device " + device_text( device ) );
			return;
		}
		/* Copied: the walk below may read the table again. */
		const mount_entry entry = *found;

		if( entry.type == "overlay" )
		{
			overlay_layers( self, entry, depth );
			return;
		}
		struct stat source {};
		const bool source_device = !entry.source.empty() && entry.source[ 0 ] == '/'
		                        && ::stat( entry.source.c_str(), &source ) == 0 && S_ISBLK( source.st_mode );

		if( entry.type == "btrfs" )
		{
			if( !source_device )
			{
				unknown( self, "devices under btrfs mount at " + entry.mount_point + " cannot be told" );
				return;
			}
			btrfs_devices( self, source.st_rdev, depth );
		}
		else if( source_device )
		{
			block( source.st_rdev, false, depth + 1, self );
		}
		/* Otherwise nothing below that a file could name: tmpfs, proc,
		 * network and FUSE file systems. */
	}

	/* Every device of the btrfs file system that device belongs to, as
	 * sysfs lists them under the file system's identifier. */
	void btrfs_devices( const store_t &self, dev_t device, int depth )
	{
		const std::string root = std::string( layers_.sysfs_root ) + "/fs/btrfs";
		std::vector<dev_t> found { device };

		if( DIR *listing = ::opendir( root.c_str() ) )
		{
			while( const dirent *entry = ::readdir( listing ) )
			{
				if( entry->d_name[ 0 ] == '.' )
				{
					continue;
				}
				std::vector<dev_t> members = device_numbers_in( root + "/" + entry->d_name + "/devices" );

				for( const dev_t member : members )
				{
					if( member == device )
					{
						found = std::move( members );
						break;
					}
				}
			}
			::closedir( listing );
		}
		for( const dev_t member : found )
		{
			block( member, false, depth + 1, self );
		}
	}

	/* ---- Helpers ---- */

	/* The devices of the entries of folder, each a link to a device's folder. */
	std::vector<dev_t> device_numbers_in( const std::string &folder ) const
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

	/* An overlay lies on parts of the file systems of its upper and lower
	 * folders, as its options name them. */
	void overlay_layers( const store_t &self, const mount_entry &entry, int depth )
	{
		std::vector<std::string> folders;

		for( const std::string_view option : split_unescaped( entry.options, ',' ) )
		{
			const size_t equals = option.find( '=' );

			if( equals == std::string_view::npos )
			{
				continue;
			}
			const std::string_view key   = option.substr( 0, equals );
			const std::string_view value = option.substr( equals + 1 );

			if( key == "upperdir" || key == "lowerdir+" || key == "datadir+" )
			{
				folders.push_back( unescape( value ) );
			}
			else if( key == "lowerdir" )
			{
				/* Layers part at a colon; "::" marks where data-only layers begin. */
				for( const std::string_view layer : split_unescaped( value, ':' ) )
				{
					if( !layer.empty() )
					{
						folders.push_back( unescape( layer ) );
					}
				}
			}
		}
		for( const std::string &folder : folders )
		{
			/* A relative name was relative to whoever mounted it, not to this
			 * process: it cannot be looked at. */
			const int descriptor = folder.empty() || folder[ 0 ] != '/'
			                     ? -1 : ::open( folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC );
			struct stat status {};

			if( descriptor == -1 || ::fstat( descriptor, &status ) != 0 )
			{
				if( descriptor != -1 )
				{
					::close( descriptor );
				}
				unknown( self, "overlay layer " + folder + " cannot be looked at" );
				continue;
			}
			const uint64_t layer_mount = folio_output_mount_of( descriptor );

			::close( descriptor );
			file_system( status.st_dev, layer_mount, depth + 1, self );
		}
	}

	folio_output_stores_t &stores_;
	const folio_output_layers &layers_;
	std::vector<mount_entry> mounts_;
	bool mounts_read_  = false;
	bool mounts_known_ = false;
};

bool same_store( const store_t &one, const store_t &other )
{
	return one.kind == other.kind && one.device == other.device && one.inode == other.inode;
}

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

bool covers_any_whole( const folio_output_stores_t &stores )
{
	if( stores.leaf )
	{
		return false;
	}
	for( const store_t &store : stores.entries )
	{
		if( store.whole != 0 )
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

} // namespace

int folio_output_ask_loop(
	dev_t device,
	const char *sysfs_root,
	folio_output_loop_backing_t &backing )
{
	const std::string number = device_text( device );
	std::string text;
	std::vector<std::string> names;

	if( read_file( std::string( sysfs_root ) + "/dev/block/" + number + "/uevent", text, 4096 ) )
	{
		const size_t start = text.find( "DEVNAME=" );

		if( start != std::string::npos && ( start == 0 || text[ start - 1 ] == '\n' ) )
		{
			const size_t end = text.find( '\n', start );

			names.push_back( "/dev/" + text.substr( start + 8, end == std::string::npos ? std::string::npos : end - start - 8 ) );
		}
	}
	names.push_back( "/dev/block/" + number );

	for( const std::string &name : names )
	{
		/* Read-only and without blocking: asking changes nothing. */
		const int descriptor = ::open( name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY );

		if( descriptor == -1 )
		{
			continue;
		}
		struct stat status {};
		struct loop_info64 information {};

		if( ::fstat( descriptor, &status ) != 0 || !S_ISBLK( status.st_mode ) || status.st_rdev != device )
		{
			::close( descriptor );
			continue;
		}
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
	return -1;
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
	folio_output_stores_t &stores,
	const folio_output_layers &layers )
{
	store_walk walk( stores, layers );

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
		walk.file( status, mount_id, true, 0, {} );
	}
}

void folio_output_stores_of_new_file(
	const struct stat &folder_status,
	uint64_t mount_id,
	folio_output_stores_t &stores,
	const folio_output_layers &layers )
{
	store_walk walk( stores, layers );

	stores = folio_output_stores_t {};
	walk.file_system( folder_status.st_dev, mount_id, 0, {} );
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
		if( const std::string *what = hidden_from( *one, *other ) )
		{
			if( unknown != nullptr )
			{
				*unknown = *what;
			}
			return FOLIO_OUTPUT_OVERLAP_UNKNOWN;
		}
	}
	return FOLIO_OUTPUT_OVERLAP_APART;
}
