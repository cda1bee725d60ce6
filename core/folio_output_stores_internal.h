/*
 * Shared by the files that find a file's stores: the mount table
 * (folio_output_mounts.cpp), the kernel's answers about devices, file
 * systems and open files (folio_output_kernel.cpp), and the walk over the
 * stores itself (folio_output_stores.cpp).
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "core/folio_descriptor.h"
#include "core/folio_output_stores.h"

namespace folio_output_stores_detail {

/* Far beyond any real stack of layers, and a bound on the work whatever
 * sysfs or the mount table says. */
constexpr size_t maximum_stores = 256;
constexpr int maximum_depth     = 32;

/* ---- Small files and device numbers (folio_output_kernel.cpp) ---- */

/* A whole small file; false where it cannot be read. */
bool read_file( const std::string &path, std::string &text, size_t limit );

/* "MAJOR:MINOR", as sysfs and the mount table write a device number. */
bool parse_device_number( std::string_view text, dev_t &device );

std::string device_text( dev_t device );

/* The sysfs folder of the block device numbered device. */
std::string device_folder( const char *sysfs_root, dev_t device );

/* The devices of the entries of folder, each a link to a device's folder. */
std::vector<dev_t> device_numbers_in( const std::string &folder );

/* The whole disk that the device whose sysfs folder is folder is a
 * partition of. */
std::optional<dev_t> whole_disk_of( const std::string &folder );

/* The file at relative path in folder, open (O_PATH) with its status, its
 * folders never left for a link or another mount; flags add to O_PATH or
 * take its place. 1 found, 0 not there, -1 where that cannot be told. */
int open_beneath( int folder, const std::string &path, int flags, folio_descriptor &file, struct stat &status );

/* ---- The mount table (folio_output_mounts.cpp) ---- */

/* The mount table escapes a space, tab, newline and backslash (and an
 * overlay option's comma or equals sign) as a backslash and three octal
 * digits; any other escaped character stands for itself. */
std::string unescape( std::string_view text );

/* Splits text at each separator that no backslash escapes. */
std::vector<std::string_view> split_unescaped( std::string_view text, char separator );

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

/* The mount table, read once a run and only as far as the lookups need: a
 * namespace of many mounts makes it long, and the mounts a check meets
 * mostly come early in it. Lines stay where they were read (blocks and
 * lines that never move), so that what a lookup found stays valid while
 * later ones read on. A mount made since a line was passed is not found,
 * and fails closed, as does a table larger than the bound. */
class mount_table
{
public:
	explicit mount_table( const char *path );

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
	bool read_more();

	/* Makes the first size bytes carried a block of their own, and its lines. */
	void add_block( size_t size );

	std::string path_;
	folio_descriptor descriptor_;
	size_t size_ = 0;
	std::string carried_;
	std::deque<std::string> blocks_;
	std::deque<mount_line> lines_;
};

/* The mount table at path, one a run (tests name tables of their own). */
mount_table &mounts( const char *path );

/* The path of the file open as descriptor within the file system mounted by
 * entry: its name as this process sees it, less the mount point, under the
 * folder the mount shows. Empty where that cannot be told. */
std::string place_in_mount( int descriptor, const mount_line &entry );

} // namespace folio_output_stores_detail
