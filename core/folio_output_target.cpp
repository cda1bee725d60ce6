/*
 * The check of an output's target: what stands under its name, followed one
 * trusted link at a time; whether writing it could change a byte of the
 * source or the file of standard output or error; and whether the open could
 * only fail. A block device target is claimed here, for the whole run.
 */
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/folio_internal.h"
#include "core/folio_output_internal.h"

namespace folio_output_detail {

/* ---- What a file is ---- */

/* Whether writing the file that status describes, reached through the
 * mount mount_id, would change a byte of the source: FOLIO_OUTPUT_OVERLAP,
 * with what could not be told in unknown. */
int overlap_with_source( const struct stat &status, uint64_t mount_id, const folio_output_stores_t *source,
                         std::string &unknown )
{
	if( source == nullptr )
	{
		return FOLIO_OUTPUT_OVERLAP_APART;
	}
	folio_output_stores_t target;

	folio_output_stores_of_file( status, mount_id, target );

	return folio_output_stores_overlap( target, *source, &unknown );
}

namespace {

/* The same for a new file in the folder, which would lie on the folder's
 * file system: the source device, one built on it, or one the source lies
 * under. */
int new_file_overlap( int folder, const folio_output_stores_t *source, std::string &unknown )
{
	struct stat folder_status {};

	if( source == nullptr || ::fstat( folder, &folder_status ) != 0 )
	{
		return FOLIO_OUTPUT_OVERLAP_APART;
	}
	folio_output_stores_t target;

	folio_output_stores_of_new_file( folder_status, folio_output_mount_of( folder ), target );

	return folio_output_stores_overlap( target, *source, &unknown );
}

} // namespace

/* The status of what name in folder leads to, and the mount it lies in. */
bool status_of( int folder, const char *name, int flags, struct stat &status, uint64_t &mount_id )
{
	descriptor_owner file( ::openat( folder, name, O_PATH | O_CLOEXEC | flags ) );

	if( !file || ::fstat( file.get(), &status ) != 0 )
	{
		return false;
	}
	mount_id = folio_output_mount_of( file.get() );

	return true;
}

namespace {

/* True when a regular file is the one that standard output or standard error
 * writes to: its own name given as the target, or /dev/stdout. */
bool is_standard_stream( const struct stat &status )
{
	if( !S_ISREG( status.st_mode ) )
	{
		return false;
	}
	for( const int descriptor : { STDOUT_FILENO, STDERR_FILENO } )
	{
		struct stat stream_status {};

		if( ::fstat( descriptor, &stream_status ) == 0 && same_file( stream_status, status ) )
		{
			return true;
		}
	}
	return false;
}

} // namespace

bool is_written_in_place( const struct stat &status )
{
	return S_ISCHR( status.st_mode ) || S_ISBLK( status.st_mode ) || S_ISFIFO( status.st_mode );
}

namespace {

/* ---- Messages ---- */

void set_source_error( mishap_error_t **error, const char *function, const char *path )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
	 "%s: destination is the source file: %s.", function, path );
}

void set_stream_error( mishap_error_t **error, const char *function, const char *path )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
	 "%s: destination is the standard output or error: %s.", function, path );
}

void set_descriptor_file_error( mishap_error_t **error, const char *function, const char *path )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
	 "%s: destination is a regular file reached through a file descriptor: %s.", function, path );
}

void set_busy_error( mishap_error_t **error, const char *function, const char *path )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
	 "%s: destination is a device in use: %s.", function, path );
}

} // namespace

void set_changed_error( mishap_error_t **error, const char *function, const char *path )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
	 "%s: target changed while it was opened: %s.", function, path );
}

/* Refuses a target that overlaps the source, or of which that cannot be told. */
bool refuse_overlap( int overlap, const std::string &unknown, mishap_error_t **error, const char *function,
                     const char *path )
{
	if( overlap == FOLIO_OUTPUT_OVERLAP_SHARED )
	{
		set_source_error( error, function, path );
		return true;
	}
	if( overlap == FOLIO_OUTPUT_OVERLAP_UNKNOWN )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
		 "%s: unable to tell whether destination is the source file (%s): %s.", function, unknown.c_str(), path );
		return true;
	}
	return false;
}

/* The source, or the file standard output or error writes to: never a target. */
bool check_resolved_target( const struct stat &status, uint64_t mount_id, const folio_output_stores_t *source,
                            const char *function, const char *path, mishap_error_t **error )
{
	std::string unknown;

	if( refuse_overlap( overlap_with_source( status, mount_id, source, unknown ), unknown, error, function, path ) )
	{
		return false;
	}
	if( is_standard_stream( status ) )
	{
		set_stream_error( error, function, path );
		return false;
	}
	return true;
}

namespace {

/* ---- What stands under the target's name ---- */

/* The most links a name may lead through, as the system's own limit. */
constexpr int maximum_links = 40;

/* The folder of this process's own descriptor links: /proc/self/fd (or the
 * calling thread's), whose links lead to what each descriptor is open on,
 * a pipe or terminal as well as a file. */
bool is_own_descriptor_folder( int folder )
{
	struct stat folder_status {};
	struct stat own {};

	if( ::fstat( folder, &folder_status ) != 0 )
	{
		return false;
	}
	for( const char *path : { "/proc/self/fd", "/proc/thread-self/fd" } )
	{
		if( ::stat( path, &own ) == 0 && same_file( folder_status, own ) )
		{
			return true;
		}
	}
	return false;
}

bool is_trusted_link( const struct stat &link_status )
{
	return link_status.st_uid == ::geteuid() || link_status.st_uid == 0;
}

/* Follows the link open as link, in folder, one step at a time: each link
 * on the way must belong to the process's own user or root, and each is read
 * from the very descriptor whose owner was checked. The folders in a link's
 * text are followed as the system follows them. A chain that passes through
 * another user's link, or that leads nowhere, is not followed. */
void follow_link( int folder, const char *name, descriptor_owner link, struct stat link_status, target_view &view )
{
	descriptor_owner held_folder( -1 );
	std::string current_name( name );

	for( int hop = 0; hop < maximum_links; hop++ )
	{
		const int current_folder = held_folder ? held_folder.get() : folder;

		/* What the descriptor is open on, whatever the link's text says
		 * ("pipe:[N]" for a pipe). */
		if( is_own_descriptor_folder( current_folder ) )
		{
			descriptor_owner end( ::openat( current_folder, current_name.c_str(), O_PATH | O_CLOEXEC ) );

			if( end && ::fstat( end.get(), &view.status ) == 0 )
			{
				view.mount_id           = folio_output_mount_of( end.get() );
				view.resolved           = true;
				view.followed           = true;
				view.through_descriptor = true;
				view.end_folder         = std::move( held_folder );
				view.end_name           = current_name;

				if( !view.end_folder )
				{
					view.end_folder = descriptor_owner( ::fcntl( folder, F_DUPFD_CLOEXEC, 0 ) );
				}
			}
			return;
		}
		if( !is_trusted_link( link_status ) )
		{
			return;
		}
		char text[ PATH_MAX ];
		const ssize_t length = ::readlinkat( link.get(), "", text, sizeof( text ) - 1 );

		if( length <= 0 )
		{
			return;
		}
		const std::string_view whole( text, static_cast<size_t>( length ) );
		const size_t slash = whole.rfind( '/' );
		std::string next_folder_path( slash == std::string_view::npos ? std::string_view( "." )
		                              : whole.substr( 0, slash == 0 ? 1 : slash ) );
		std::string next_name( slash == std::string_view::npos ? whole : whole.substr( slash + 1 ) );

		/* A text that ends in a folder ("..", "dir/") names the folder. */
		if( next_name.empty() || next_name == "." || next_name == ".." )
		{
			next_folder_path.assign( whole );
			next_name.assign( 1, '.' );
		}
		/* An absolute text ignores the folder it is resolved in. */
		descriptor_owner next_folder(
		 ::openat( current_folder, next_folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC ) );

		if( !next_folder )
		{
			return;
		}
		descriptor_owner next( ::openat( next_folder.get(), next_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC ) );
		struct stat next_status {};

		if( !next || ::fstat( next.get(), &next_status ) != 0 )
		{
			return;
		}
		held_folder  = std::move( next_folder );
		current_name = next_name;

		if( !S_ISLNK( next_status.st_mode ) )
		{
			view.status     = next_status;
			view.mount_id   = folio_output_mount_of( next.get() );
			view.resolved   = true;
			view.followed   = true;
			view.end_folder = std::move( held_folder );
			view.end_name   = current_name;
			return;
		}
		link        = std::move( next );
		link_status = next_status;
	}
}

} // namespace

/* Looks at what stands under the target's name, without following it. -1
 * after an error other than that nothing is there. */
int inspect_target( const folio_output_t *output, target_view &view, const char *function, mishap_error_t **error )
{
	descriptor_owner named( ::openat( output->directory, output->name, O_PATH | O_NOFOLLOW | O_CLOEXEC ) );

	if( !named )
	{
		if( errno != ENOENT )
		{
			folio_internal_set_open_error( error, function, output->path, static_cast<uint32_t>( errno ) );
			return -1;
		}
		return 1;
	}
	if( ::fstat( named.get(), &view.named ) != 0 )
	{
		folio_internal_set_open_error( error, function, output->path, static_cast<uint32_t>( errno ) );
		return -1;
	}
	view.exists = true;

	if( !S_ISLNK( view.named.st_mode ) )
	{
		view.status   = view.named;
		view.mount_id = folio_output_mount_of( named.get() );
		view.resolved = true;
		return 1;
	}
	follow_link( output->directory, output->name, std::move( named ), view.named, view );

	/* A link that is not followed is replaced; where it leads still decides
	 * what the new file may allow, and the source is never its far end. */
	if( !view.followed )
	{
		view.resolved = status_of( output->directory, output->name, 0, view.status, view.mount_id );
	}
	return 1;
}

namespace {

/* A new file takes the name: nothing stands there, a regular file, or a link
 * that is not followed to a device or FIFO. */
bool makes_new_file( const target_view &view )
{
	return !view.exists || S_ISREG( view.named.st_mode )
	    || ( S_ISLNK( view.named.st_mode ) && ( !view.followed || S_ISREG( view.status.st_mode ) ) );
}

/* What is written in place, where nothing new takes the name: the file
 * under it, or at the end of a chain of trusted links; null otherwise. */
const struct stat *in_place_end( const target_view &view )
{
	if( !view.exists || makes_new_file( view ) )
	{
		return nullptr;
	}
	return S_ISLNK( view.named.st_mode ) ? &( view.status ) : &( view.named );
}

/* Holds a block device target exclusively from the check to the end, so
 * that a device that is mounted or otherwise held is never written and
 * none is mounted while it is. */
bool claim_device( folio_output_t *output, const target_view &view, const struct stat &end, const char *function,
                   mishap_error_t **error )
{
	if( output->claim != -1 )
	{
		struct stat claimed {};

		if( ::fstat( output->claim, &claimed ) != 0 || !same_file( claimed, end ) )
		{
			set_changed_error( error, function, output->path );
			return false;
		}
		return true;
	}
	const bool linked  = S_ISLNK( view.named.st_mode );
	const int folder   = linked ? view.end_folder.get() : output->directory;
	const char *name   = linked ? view.end_name.c_str() : output->name;
	const int flags    = O_WRONLY | O_EXCL | O_CLOEXEC | O_NOCTTY | ( view.through_descriptor ? 0 : O_NOFOLLOW );
	descriptor_owner claimed( ::openat( folder, name, flags ) );
	struct stat status {};

	if( !claimed )
	{
		if( errno == EBUSY )
		{
			set_busy_error( error, function, output->path );
		}
		else
		{
			folio_internal_set_open_error( error, function, output->path, static_cast<uint32_t>( errno ) );
		}
		return false;
	}
	if( ::fstat( claimed.get(), &status ) != 0 || !same_file( status, end ) )
	{
		set_changed_error( error, function, output->path );
		return false;
	}
	output->claim = claimed.release();

	return true;
}

} // namespace

/* Refuses a target that would change the source or the file of standard
 * output or error, that is a regular file only a descriptor leads to, or
 * that the open could only refuse: a folder, a socket, a descriptor the
 * process does not have, a folder that takes no new file, a device in use. */
bool check_target( folio_output_t *output, const target_view &view, const char *function, mishap_error_t **error )
{
	if( view.resolved
	 && !check_resolved_target( view.status, view.mount_id, output->source, function, output->path, error ) )
	{
		return false;
	}
	if( makes_new_file( view ) )
	{
		std::string unknown;

		if( refuse_overlap( new_file_overlap( output->directory, output->source, unknown ), unknown, error, function,
		                    output->path ) )
		{
			return false;
		}
	}
	if( view.followed && view.through_descriptor && S_ISREG( view.status.st_mode ) )
	{
		set_descriptor_file_error( error, function, output->path );
		return false;
	}
	if( const struct stat *end = in_place_end( view ) )
	{
		if( S_ISDIR( end->st_mode ) || S_ISSOCK( end->st_mode ) )
		{
			folio_internal_set_open_error( error, function, output->path, S_ISDIR( end->st_mode ) ? EISDIR : ENXIO );
			return false;
		}
		return !S_ISBLK( end->st_mode ) || claim_device( output, view, *end, function, error );
	}
	/* A name in /proc/self/fd that is not there is a descriptor the process
	 * does not have: nothing can be made under it. */
	if( !view.exists && is_own_descriptor_folder( output->directory ) )
	{
		folio_internal_set_open_error( error, function, output->path, ENOENT );
		return false;
	}
	if( ::faccessat( output->directory, ".", W_OK | X_OK, AT_EACCESS ) != 0 )
	{
		std::string directory;
		std::string name;

		split_path( output->path, directory, name );
		set_temporary_error( error, function, *output, directory, errno );
		return false;
	}
	return true;
}

} // namespace folio_output_detail
