/*
 * A new file that replaces another takes what the old one allowed: its
 * permission bits, owner, group and access control list, read from the very
 * file replaced; one that replaces a link allows no more than the file the
 * link led to.
 */
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "core/folio_output_internal.h"

namespace folio_output_detail {

namespace {

constexpr mode_t permission_bits = 0777;
constexpr mode_t owner_bits      = 0700;
constexpr mode_t group_bits      = 0070;

constexpr char access_list_attribute[] = "system.posix_acl_access";

/* The access control list of an open file, as its attribute value; empty
 * where it has none. False where it cannot be told. */
bool read_access_list( int descriptor, std::vector<uint8_t> &list )
{
	/* The list may grow between asking its size and reading it. */
	for( int attempt = 0; attempt < 3; attempt++ )
	{
		const ssize_t size = ::fgetxattr( descriptor, access_list_attribute, nullptr, 0 );

		if( size < 0 )
		{
			list.clear();

			/* No list, or a file system without lists: the mode says all. */
			return errno == ENODATA || errno == EOPNOTSUPP;
		}
		list.resize( static_cast<size_t>( size ) );

		const ssize_t read_size = ::fgetxattr( descriptor, access_list_attribute, list.data(), list.size() );

		if( read_size >= 0 )
		{
			list.resize( static_cast<size_t>( read_size ) );
			return true;
		}
		if( errno != ERANGE )
		{
			return false;
		}
	}
	return false;
}

/* The access control list of the replaced file whose mode and owner were
 * taken: read through a descriptor of that very file, opened in the target's
 * folder without following a link, never by a path that another account could
 * point elsewhere. False where it cannot be opened (a user's own write-only
 * file) or is no longer that file. */
bool read_replaced_access_list( const folio_output_t &output, const struct stat &replaced, std::vector<uint8_t> &list )
{
	/* Non-blocking, in case the name has become a FIFO. */
	descriptor_owner file(
	 ::openat( output.directory, output.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC ) );
	struct stat opened {};

	return file && ::fstat( file.get(), &opened ) == 0 && same_file( opened, replaced )
	    && read_access_list( file.get(), list );
}

/* Takes away a list inherited from the directory's default, which would give
 * access that the file replaced did not. */
bool remove_access_list( int descriptor )
{
	return ::fremovexattr( descriptor, access_list_attribute ) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
}

/* Gives the new file what the regular file it replaces allowed: that file's
 * permission bits (without set-user-ID, set-group-ID and sticky), its owner
 * and group, and its access control list. An owner that cannot be carried
 * over (only a privileged process may give a file away) leaves the new file
 * with the user who wrote it; where the group is carried, the bits and the
 * list still are, so that a group folder stays the group's and nobody but
 * that user gains access. Where the group or the list cannot be carried
 * over, the file is left to its owner alone. The mode comes last: a change
 * of owner may clear bits, and a list sets the group bits as its mask. */
void take_attributes( int descriptor, const folio_output_t &output, const access_origin &origin )
{
	const struct stat &replaced = *origin.replaced;
	struct stat current {};
	std::vector<uint8_t> list;

	bool carried = ::fstat( descriptor, &current ) == 0;

	if( carried && ( current.st_uid != replaced.st_uid || current.st_gid != replaced.st_gid )
	 && ::fchown( descriptor, replaced.st_uid, replaced.st_gid ) != 0 )
	{
		/* Any owner may give the file one of their own groups. */
		carried = current.st_gid == replaced.st_gid
		       || ::fchown( descriptor, static_cast<uid_t>( -1 ), replaced.st_gid ) == 0;
	}
	step( FOLIO_OUTPUT_STEP_TAKE_ACCESS );

	carried = carried && read_replaced_access_list( output, replaced, list );

	if( carried && !list.empty() )
	{
		carried = ::fsetxattr( descriptor, access_list_attribute, list.data(), list.size(), 0 ) == 0;
	}
	else if( carried )
	{
		carried = remove_access_list( descriptor );
	}
	/* Should this fail, the file keeps the mode it was created with, its
	 * owner's alone. */
	static_cast<void>( ::fchmod( descriptor, replaced.st_mode & ( carried ? permission_bits : owner_bits ) ) );
}

/* A link under the target's name is replaced, not followed, and never
 * decides who the new file belongs to; but the new file gives nobody a
 * permission that the file it led to did not: its bits are those of a new
 * file, within the linked file's, with group bits only for that file's
 * group. */
void narrow_to_linked_file( int descriptor, const struct stat &linked )
{
	const mode_t mask = ::umask( 0 );

	::umask( mask );

	struct stat current {};
	mode_t mode = output_file_mode & ~mask & linked.st_mode & permission_bits;

	if( ::fstat( descriptor, &current ) != 0 || current.st_gid != linked.st_gid )
	{
		mode &= ~group_bits;
	}
	if( !remove_access_list( descriptor ) )
	{
		mode &= owner_bits;
	}
	static_cast<void>( ::fchmod( descriptor, mode ) );
}

} // namespace

/* The name of an open file in /proc, where that name leads to this very file:
 * a /proc of another process namespace, or none, leaves the file unnamed. */
bool descriptor_path( int descriptor, char ( &path )[ 64 ] )
{
	struct stat named {};
	struct stat opened {};

	std::snprintf( path, sizeof( path ), "/proc/self/fd/%d", descriptor );

	return ::stat( path, &named ) == 0 && ::fstat( descriptor, &opened ) == 0 && same_file( named, opened );
}

void give_access( int descriptor, const folio_output_t &output, const access_origin &origin )
{
	if( origin.replaced != nullptr )
	{
		take_attributes( descriptor, output, origin );
	}
	else if( origin.linked != nullptr )
	{
		narrow_to_linked_file( descriptor, *origin.linked );
	}
}

} // namespace folio_output_detail
