/*
 * The stores under a file, read from stat, sysfs, the mount table, the file
 * systems and the loop devices themselves: a file's file system device (or,
 * for a file system without one, the devices and folders it is mounted
 * from), an overlay file's real file, a partition's disk, a loop device's
 * backing file or device, and the devices under a device-mapper or md device.
 * The walk over them, and whether two files' stores meet.
 */
#include "core/folio_output_stores.h"

#include <cstdio>
#include <fcntl.h>
#include <linux/major.h>
#include <optional>
#include <string_view>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

#include "core/folio_descriptor.h"
#include "core/folio_output_stores_internal.h"

using namespace folio_output_stores_detail;

namespace {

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
