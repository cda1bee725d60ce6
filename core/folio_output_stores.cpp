/*
 * The stores under a file, read from stat and sysfs: a file's file system
 * device, a partition's disk, a loop device's backing file or device, and
 * the devices under a device-mapper or md device.
 */
#include "core/folio_output_stores.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

/* Far beyond any real stack of layers, and a bound on the work whatever
 * sysfs says (it cannot loop, but a tree given by a test could). */
constexpr size_t maximum_stores = 256;
constexpr int maximum_depth     = 32;

/* A short attribute file, its last newline cut; false where it is not there. */
bool read_attribute( const std::string &path, char *buffer, size_t size )
{
	const int descriptor = ::open( path.c_str(), O_RDONLY | O_CLOEXEC );

	if( descriptor == -1 )
	{
		return false;
	}
	const ssize_t read_count = ::read( descriptor, buffer, size - 1 );

	::close( descriptor );

	if( read_count <= 0 )
	{
		return false;
	}
	size_t length = static_cast<size_t>( read_count );

	if( buffer[ length - 1 ] == '\n' )
	{
		length--;
	}
	buffer[ length ] = 0;

	return true;
}

/* A device number as sysfs writes it, "MAJOR:MINOR". */
bool read_device_number( const std::string &path, dev_t &device )
{
	char text[ 32 ];

	if( !read_attribute( path, text, sizeof( text ) ) )
	{
		return false;
	}
	const char *end            = text + std::strlen( text );
	unsigned int major_number  = 0;
	unsigned int minor_number  = 0;
	const auto [ colon, error ] = std::from_chars( text, end, major_number );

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

class store_walk
{
public:
	store_walk( folio_output_stores_t &stores, const char *sysfs_root ) : stores_( stores ), root_( sysfs_root ) {}

	void file( const struct stat &status, bool whole, int depth )
	{
		if( add( { FOLIO_OUTPUT_STORE_FILE, whole, status.st_dev, status.st_ino }, depth ) )
		{
			/* A file is a part of its file system. */
			block( status.st_dev, false, depth + 1 );
		}
	}

	void block( dev_t device, bool whole, int depth )
	{
		if( !add( { FOLIO_OUTPUT_STORE_BLOCK, whole, device, 0 }, depth ) )
		{
			return;
		}
		const std::string folder = device_folder( device );
		dev_t below {};

		/* sysfs keeps a partition's folder inside its disk's. */
		if( ::access( ( folder + "/partition" ).c_str(), F_OK ) == 0 && read_device_number( folder + "/../dev", below ) )
		{
			block( below, false, depth + 1 );
		}
		loop_backing( folder, whole, depth );
		slaves( folder, depth );
	}

	void character( dev_t device ) { add( { FOLIO_OUTPUT_STORE_CHARACTER, true, device, 0 }, 0 ); }

private:
	/* Adds a store, or widens one already there to whole. False when there
	 * is nothing new below it to walk. */
	bool add( const folio_output_store_t &store, int depth )
	{
		if( depth > maximum_depth )
		{
			return false;
		}
		for( folio_output_store_t &known : stores_.entries )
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
		if( stores_.entries.size() >= maximum_stores )
		{
			return false;
		}
		stores_.entries.push_back( store );

		return true;
	}

	std::string device_folder( dev_t device ) const
	{
		char tail[ 48 ];

		std::snprintf( tail, sizeof( tail ), "/dev/block/%u:%u", ::major( device ), ::minor( device ) );

		return root_ + tail;
	}

	/* A loop device reads all of its backing file, or of its backing device
	 * when that file is a device node: the device it stands for, not the
	 * node. The kernel names the file; the name is looked up now. */
	void loop_backing( const std::string &folder, bool whole, int depth )
	{
		char name[ PATH_MAX + 1 ];
		struct stat status {};

		if( !read_attribute( folder + "/loop/backing_file", name, sizeof( name ) ) || ::stat( name, &status ) != 0 )
		{
			return;
		}
		if( S_ISBLK( status.st_mode ) )
		{
			block( status.st_rdev, whole, depth + 1 );
		}
		else if( S_ISCHR( status.st_mode ) )
		{
			add( { FOLIO_OUTPUT_STORE_CHARACTER, whole, status.st_rdev, 0 }, depth + 1 );
		}
		else
		{
			file( status, whole, depth + 1 );
		}
	}

	/* A device-mapper or md device maps parts of the devices under it. */
	void slaves( const std::string &folder, int depth )
	{
		const std::string slaves_folder = folder + "/slaves";
		DIR *listing                    = ::opendir( slaves_folder.c_str() );

		if( listing == nullptr )
		{
			return;
		}
		std::vector<dev_t> below;

		while( const dirent *entry = ::readdir( listing ) )
		{
			dev_t device {};

			if( entry->d_name[ 0 ] != '.' && below.size() < maximum_stores
			 && read_device_number( slaves_folder + "/" + entry->d_name + "/dev", device ) )
			{
				below.push_back( device );
			}
		}
		::closedir( listing );

		for( const dev_t device : below )
		{
			block( device, false, depth + 1 );
		}
	}

	folio_output_stores_t &stores_;
	std::string root_;
};

} // namespace

void folio_output_stores_of_file(
	const struct stat &status,
	folio_output_stores_t &stores,
	const char *sysfs_root )
{
	store_walk walk( stores, sysfs_root );

	stores.entries.clear();

	if( S_ISBLK( status.st_mode ) )
	{
		walk.block( status.st_rdev, true, 0 );
	}
	else if( S_ISCHR( status.st_mode ) )
	{
		walk.character( status.st_rdev );
	}
	else
	{
		walk.file( status, true, 0 );
	}
}

void folio_output_stores_of_new_file(
	const struct stat &folder_status,
	folio_output_stores_t &stores,
	const char *sysfs_root )
{
	store_walk walk( stores, sysfs_root );

	stores.entries.clear();
	walk.block( folder_status.st_dev, false, 0 );
}

bool folio_output_stores_overlap(
	const folio_output_stores_t &first,
	const folio_output_stores_t &second )
{
	for( const folio_output_store_t &one : first.entries )
	{
		for( const folio_output_store_t &other : second.entries )
		{
			if( one.kind == other.kind && one.device == other.device && one.inode == other.inode
			 && ( one.whole != 0 || other.whole != 0 ) )
			{
				return true;
			}
		}
	}
	return false;
}
