/*
 * The stores under a file, read from stat, sysfs, the mount table, the file
 * systems and the loop devices themselves: a file's file system device (or,
 * for a file system without one, the devices and folders it is mounted
 * from), an overlay file's real file, a partition's disk, a loop device's
 * backing file or device, and the devices under a device-mapper or md device.
 * The walk over them, and whether two files' stores meet.
 */
#include "core/folio_output_stores.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/major.h>
#include <optional>
#include <string_view>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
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

/* One folder of an overlay, as its options name it. */
struct overlay_layer
{
	std::string folder;
	bool upper     = false;
	bool data_only = false; /* reached only through another file's metadata, never by a path */
};

/* An overlay, as its options and the module's defaults set it up. */
struct overlay_layout
{
	std::vector<overlay_layer> layers; /* the upper folder first, then the lower ones in order */
	bool redirects = false; /* a folder renamed in it, or a metadata-only file, leads elsewhere by an attribute */
	bool metacopy  = false; /* a file may hold its metadata alone, its bytes lying in a lower one */
};

/* The overlay's attributes, as the kernel keeps them on a layer's files.
 * Only a process that may administer the system reads them: to any other,
 * the kernel answers as if there were none. */
constexpr const char *overlay_redirect = "trusted.overlay.redirect";
constexpr const char *overlay_metacopy = "trusted.overlay.metacopy";

bool overlay_attributes_readable()
{
	/* The first user namespace's number, fixed in the kernel. */
	constexpr ino_t first_user_namespace = 0xeffffffd;

	static const bool readable = [] {
		struct stat user_namespace {};

		return folio_output_has_capability( CAP_SYS_ADMIN ) && ::stat( "/proc/self/ns/user", &user_namespace ) == 0
		    && user_namespace.st_ino == first_user_namespace;
	}();
	return readable;
}

/* An overlay attribute of the file open (O_PATH) as descriptor: 1 with
 * value, 0 where it has none, -1 where that cannot be read. */
int overlay_attribute( int descriptor, const char *name, std::string &value )
{
	char path[ 64 ];
	char buffer[ PATH_MAX ];

	if( !overlay_attributes_readable() )
	{
		return -1;
	}
	/* A descriptor that only names its file takes no attribute request: its
	 * name in /proc leads to the very file. */
	std::snprintf( path, sizeof( path ), "/proc/self/fd/%d", descriptor );

	const ssize_t length = ::getxattr( path, name, buffer, sizeof( buffer ) );

	if( length < 0 )
	{
		return errno == ENODATA || errno == ENOTSUP ? 0 : -1;
	}
	value.assign( buffer, static_cast<size_t>( length ) );

	return 1;
}

/* A file found in an overlay's folder on the way to an overlay file. */
struct overlay_found
{
	size_t layer;            /* its folder, by its index in the layout */
	std::string place;       /* its path there */
	struct stat status;
	folio_descriptor file;   /* open (O_PATH) */
	bool data = true;        /* it holds the bytes; not where it holds the metadata alone */
};

/* One folder of the overlay that a path is looked up in: a layer, and the
 * path of the folder reached in it so far. */
struct overlay_step
{
	size_t layer;
	std::string folder;
};

/* Follows the redirect attribute of a file found at step, where the overlay
 * follows them: an absolute one leads every lower folder to a path from its
 * root, a relative one to another name in the same folder. False where it
 * cannot be read or makes no sense. */
bool follow_redirect( int descriptor, bool redirects, std::string &name, std::optional<std::string> &absolute )
{
	std::string value;
	const int read = redirects ? overlay_attribute( descriptor, overlay_redirect, value ) : 0;

	if( read != 1 )
	{
		return read == 0;
	}
	if( value.empty() || value.find( '\0' ) != std::string::npos )
	{
		return false;
	}
	if( value[ 0 ] == '/' )
	{
		const size_t first = value.find_first_not_of( '/' );

		if( first == std::string::npos )
		{
			return false;
		}
		absolute = value.substr( first );
		return true;
	}
	if( value.find( '/' ) != std::string::npos || value == "." || value == ".." )
	{
		return false;
	}
	name = value;
	return true;
}

/* Looks place up in the overlay's folders (folders[i] open on
 * layout.layers[i], -1 where it cannot be looked in) as the overlay looks
 * it up: name by name, each from the top folder that has it down, a
 * whiteout or a file ending the way down, a redirected folder leading the
 * folders below it elsewhere. The file: the first found, and with it,
 * where that holds its metadata alone, the lower one that holds its bytes.
 * 1 with those, 0 where no folder has the file, -1 where that cannot be
 * told. */
int overlay_look_up( const overlay_layout &layout, const std::vector<folio_descriptor> &folders,
                     const std::string &place, std::vector<overlay_found> &found )
{
	std::vector<std::string_view> names;

	/* The place is a path as the system names it, not the mount table's
	 * escaped text. */
	for( const std::string_view name : folio_path_names( place ) )
	{
		if( name != "." )
		{
			names.emplace_back( name );
		}
	}
	std::vector<overlay_step> steps;

	for( size_t index = 0; index < layout.layers.size(); index++ )
	{
		if( !layout.layers[ index ].data_only )
		{
			steps.push_back( { index, {} } );
		}
	}
	if( names.empty() || names.size() > PATH_MAX / 2 )
	{
		return -1;
	}
	std::optional<std::string> absolute;

	for( size_t depth = 0; depth < names.size(); depth++ )
	{
		const bool last = depth + 1 == names.size();
		std::string name( names[ depth ] );
		std::vector<overlay_step> next;

		absolute.reset();

		for( size_t index = 0; index < steps.size(); index++ )
		{
			const overlay_step &step = steps[ index ];
			const int root           = folders[ step.layer ].get();
			const std::string path   = absolute ? *absolute : step.folder.empty() ? name : step.folder + "/" + name;
			folio_descriptor file( -1 );
			struct stat status {};

			if( root == -1 )
			{
				return -1;
			}
			const int looked = open_beneath( root, path, O_PATH, file, status );

			if( looked == 0 )
			{
				continue;
			}
			if( looked == -1 )
			{
				return -1;
			}
			/* A whiteout hides the lower folders' files of that name. */
			if( S_ISCHR( status.st_mode ) && status.st_rdev == 0 )
			{
				break;
			}
			const std::optional<std::string> before = absolute;

			if( !last )
			{
				/* A file hides the lower folders of that name. */
				if( !S_ISDIR( status.st_mode ) )
				{
					break;
				}
				if( !follow_redirect( file.get(), layout.redirects, name, absolute ) )
				{
					return -1;
				}
				next.push_back( { step.layer, path } );
			}
			else
			{
				if( S_ISDIR( status.st_mode ) )
				{
					return -1;
				}
				std::string value;
				const int metadata_only = layout.metacopy && S_ISREG( status.st_mode )
				                        ? overlay_attribute( file.get(), overlay_metacopy, value ) : 0;

				if( metadata_only == -1 )
				{
					return -1;
				}
				found.push_back( { step.layer, path, status, std::move( file ), metadata_only == 0 } );

				if( metadata_only == 0 )
				{
					return 1;
				}
				if( !follow_redirect( found.back().file.get(), layout.redirects, name, absolute ) )
				{
					return -1;
				}
			}
			/* An absolute redirect leads on through every folder below this
			 * one, from its root. */
			if( absolute && absolute != before )
			{
				std::vector<overlay_step> below;

				for( size_t lower = step.layer + 1; lower < layout.layers.size(); lower++ )
				{
					if( !layout.layers[ lower ].data_only )
					{
						below.push_back( { lower, {} } );
					}
				}
				steps.erase( steps.begin() + static_cast<std::ptrdiff_t>( index ) + 1, steps.end() );
				steps.insert( steps.end(), below.begin(), below.end() );
			}
		}
		if( !last )
		{
			if( next.empty() )
			{
				return 0;
			}
			steps = std::move( next );
		}
	}
	if( found.empty() )
	{
		return 0;
	}
	/* Metadata alone, and no lower folder with the bytes: a data-only folder
	 * has them at the absolute path the redirect names. */
	for( size_t index = 0; absolute && index < layout.layers.size(); index++ )
	{
		folio_descriptor file( -1 );
		struct stat status {};

		if( !layout.layers[ index ].data_only )
		{
			continue;
		}
		const int looked = folders[ index ] ? open_beneath( folders[ index ].get(), *absolute, O_PATH, file, status ) : -1;

		if( looked == -1 || ( looked == 1 && !S_ISREG( status.st_mode ) ) )
		{
			return -1;
		}
		if( looked == 1 )
		{
			found.push_back( { index, *absolute, status, std::move( file ), true } );
			return 1;
		}
	}
	return -1;
}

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
			return;
		}
		const store_t self      = block_store( device, false );
		const mount_line *entry = find_mount( device, mount_id );

		/* An overlay whose folders lie on more than one file system shows
		 * each folder's files with a device number of its own: they lie on
		 * the overlay that its mount numbers, as its folders and new files
		 * do. */
		if( entry != nullptr && entry->type == "overlay" && entry->device != device )
		{
			add( self, depth, above );
			file_system( entry->device, mount_id, depth + 1, self, reached );
		}
		else if( add( self, depth, above ) )
		{
			below_mount( self, entry, depth, reached );
		}
		else if( reached.file != nullptr && entry != nullptr && entry->type == "overlay" )
		{
			/* The file system was walked before, but an overlay file's real
			 * file is its own. */
			overlay( self, *entry, depth, reached );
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

	void below_mount( const store_t &self, const mount_line *entry, int depth, const probe &reached )
	{
		if( entry == nullptr )
		{
			unknown( self, "no mount of device " + device_text( self.device ) );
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

		const bool named = !source_name.empty() && source_name[ 0 ] == '/' && ::stat( source_name.c_str(), &source ) == 0;

		if( named && S_ISBLK( source.st_mode ) )
		{
			block( source.st_rdev, false, depth + 1, self );
		}
		else if( entry->type == "erofs" )
		{
			/* Mounted straight from its image, which the kernel holds open:
			 * a name that is relative, or leads nowhere from here, cannot
			 * tell which file that is. */
			if( named && S_ISREG( source.st_mode ) )
			{
				file( source, 0, false, depth + 1, self );
			}
			else
			{
				unknown( self, "the backing file of the erofs mount at " + unescape( entry->mount_point )
				               + " cannot be told" );
			}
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

	/* Whether the module's parameter name is set by default: 1 yes, 0 no,
	 * -1 where that cannot be read. */
	int overlay_default( const char *name ) const
	{
		std::string text;

		if( !read_file( std::string( layers_.sysfs_root ) + "/module/overlay/parameters/" + name, text, 16 )
		 || text.empty() )
		{
			return -1;
		}
		return text[ 0 ] == 'Y' ? 1 : 0;
	}

	/* The mount table shows redirect_dir and metacopy only where they differ
	 * from the defaults the module had at the mount; defaults that cannot be
	 * read count as set, so that the attributes are followed. userxattr
	 * turns both off. */
	overlay_layout overlay_setup( const mount_line &entry ) const
	{
		overlay_layout layout;
		std::optional<bool> redirects;
		std::optional<bool> metacopy;
		bool user_attributes = false;

		for( const std::string_view option : split_unescaped( entry.options, ',' ) )
		{
			const size_t equals        = option.find( '=' );
			const std::string_view key = option.substr( 0, equals );
			const std::string_view value = equals == std::string_view::npos ? std::string_view() : option.substr( equals + 1 );

			if( key == "userxattr" )
			{
				user_attributes = true;
			}
			else if( equals == std::string_view::npos )
			{
				continue;
			}
			else if( key == "upperdir" )
			{
				layout.layers.insert( layout.layers.begin(), { unescape( value ), true, false } );
			}
			else if( key == "lowerdir+" || key == "datadir+" )
			{
				layout.layers.push_back( { unescape( value ), false, key == "datadir+" } );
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
					layout.layers.push_back( { unescape( layer ), false, data_only } );
				}
			}
			else if( key == "metacopy" )
			{
				metacopy = value == "on";
			}
			else if( key == "redirect_dir" )
			{
				redirects = value == "on" || value == "follow";
			}
		}
		if( !redirects )
		{
			redirects = overlay_default( "redirect_dir" ) != 0 || overlay_default( "redirect_always_follow" ) != 0;
		}
		if( !metacopy )
		{
			metacopy = overlay_default( "metacopy" ) != 0;
		}
		layout.redirects = *redirects && !user_attributes;
		layout.metacopy  = *metacopy && !user_attributes;

		return layout;
	}

	/* An overlay lies on parts of the file systems of its folders: all of
	 * them where it is read, the upper one alone where it is written. A
	 * file on it lies on its real file as well. */
	void overlay( const store_t &self, const mount_line &entry, int depth, const probe &reached )
	{
		const overlay_layout layout = overlay_setup( entry );
		std::vector<folio_descriptor> folders;
		bool hidden = false;

		for( const overlay_layer &layer : layout.layers )
		{
			/* A relative name was relative to whoever mounted it, not to this
			 * process: it cannot be looked at. */
			folio_descriptor folder( layer.folder.empty() || layer.folder[ 0 ] != '/'
			                         ? -1 : ::open( layer.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC ) );
			struct stat status {};
			const bool written = side_ == FOLIO_OUTPUT_SIDE_READ || layer.upper;

			if( !folder || ::fstat( folder.get(), &status ) != 0 )
			{
				if( written )
				{
					unknown( self, "overlay layer " + layer.folder + " cannot be looked at" );
					hidden = true;
				}
				folders.emplace_back( -1 );
				continue;
			}
			/* A lower folder is never written: where the file is, it is only
			 * looked in. */
			if( written )
			{
				file_system( status.st_dev, folio_output_mount_of( folder.get() ), depth + 1, self, { folder.get() } );
			}
			folders.push_back( std::move( folder ) );
		}
		if( reached.file == nullptr || S_ISDIR( reached.file->st_mode ) )
		{
			return;
		}
		const store_t &top      = stores_.entries.front();
		const bool first        = top.kind == FOLIO_OUTPUT_STORE_FILE && top.device == reached.file->st_dev
		                       && top.inode == reached.file->st_ino;
		const std::string place = place_in_mount( reached.descriptor, entry );

		if( hidden || !real_file( self, entry, depth, reached, layout, folders, place ) )
		{
			/* Its real file unknown, the file may be any file with its number. */
			stores_.overlay_files.push_back( { FOLIO_OUTPUT_STORE_FILE, reached.whole, reached.file->st_dev,
			                                   reached.file->st_ino } );
		}
		else if( first )
		{
			/* A folder under a layer's name may not be that layer: which
			 * file the overlay holds is for a lease to show. */
			stores_.unconfirmed = true;
		}
		if( first )
		{
			stores_.overlay       = self;
			stores_.overlay_mount = unescape( entry.mount_point );
			stores_.place         = place;
			stores_.unconfirmed   = stores_.unconfirmed || ( hidden && side_ == FOLIO_OUTPUT_SIDE_WRITE );
		}
	}

	/* The files that an overlay file lies on, found as the overlay finds
	 * them: the first folder from the top that has its path, else the
	 * first lower one that has it; with metacopy, a file that holds its
	 * metadata alone takes its bytes from the next lower one (or, by an
	 * absolute redirect, from a data-only folder). Read, it lies on each;
	 * written, on the one in the upper folder alone, as a lower one is never
	 * written: the others are kept to show which file the overlay holds.
	 * False where they cannot be told. */
	bool real_file( const store_t &self, const mount_line &entry, int depth, const probe &reached,
	                const overlay_layout &layout, const std::vector<folio_descriptor> &folders,
	                const std::string &place )
	{
		const std::string mount_point = unescape( entry.mount_point );

		if( place.empty() )
		{
			unknown( self, "the place of a file in the overlay at " + mount_point + " cannot be told" );
			return false;
		}
		std::vector<overlay_found> found;
		const int looked = overlay_look_up( layout, folders, place, found );

		if( looked == 1 )
		{
			for( const overlay_found &one : found )
			{
				const overlay_layer &layer = layout.layers[ one.layer ];
				const bool stored          = side_ == FOLIO_OUTPUT_SIDE_READ || layer.upper;

				stores_.real_files.push_back( { { FOLIO_OUTPUT_STORE_FILE, reached.whole, one.status.st_dev,
				                                  one.status.st_ino },
				                                layer.folder, one.place, stored, one.data } );
				if( stored )
				{
					file( one.status, folio_output_mount_of( one.file.get() ), reached.whole, depth + 1, self,
					      one.file.get() );
				}
			}
		}
		else if( side_ == FOLIO_OUTPUT_SIDE_READ )
		{
			unknown( self, "the real file of " + place + " in the overlay at " + mount_point
			               + ( looked == 0 ? " cannot be found" : " cannot be told" ) );
			return false;
		}
		return true;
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

void folio_output_real_file_unknown(
	folio_output_stores_t &stores )
{
	const std::string what = "the real file of " + stores.place + " in the overlay at " + stores.overlay_mount
	                       + " cannot be told";
	bool noted             = false;

	for( const auto &known : stores.unknown )
	{
		noted = noted || same_store( known.above, stores.overlay );
	}
	if( !noted )
	{
		stores.unknown.push_back( { stores.overlay, what } );
	}
	if( !stores.entries.empty() )
	{
		stores.overlay_files.push_back( stores.entries.front() );
	}
	/* No lease on the files the path named speaks for the overlay file. */
	stores.real_files.clear();
	stores.unconfirmed = false;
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
