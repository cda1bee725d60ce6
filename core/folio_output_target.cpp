/*
 * The check of an output's target: what stands under its name, followed one
 * trusted link at a time; whether writing it could change a byte of the
 * source or the file of standard output or error; and whether the open or
 * the rename could only fail. A block device target is claimed here, for
 * the whole run.
 */
#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "core/folio_internal.h"
#include "core/folio_output_internal.h"

namespace folio_output_detail {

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

void set_unknown_error( mishap_error_t **error, const char *function, const char *what, const char *path )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
	 "%s: unable to tell whether destination is the source file (%s): %s.", function, what, path );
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
		set_unknown_error( error, function, unknown.c_str(), path );
		return true;
	}
	return false;
}

/* ---- The source and the target ---- */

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

/* Whether the regular file that checked describes is open nowhere else,
 * asked through a read-only open of its name in its folder that must lead
 * to that very file. */
bool open_nowhere_else( const checked_file &file )
{
	if( file.folder == -1 || file.name == nullptr || !S_ISREG( file.status->st_mode ) )
	{
		return false;
	}
	/* Not following a link, and not waiting for another's lease. */
	const descriptor_owner readable(
	 ::openat( file.folder, file.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC ) );
	struct stat status {};

	return readable && ::fstat( readable.get(), &status ) == 0 && same_file( status, *file.status )
	    && folio_output_open_nowhere_else( readable.get() );
}

/* Shows whether the real file that an existing overlay file's path names
 * (the one of its real files that holds its bytes) is the file the overlay
 * holds: open nowhere before the overlay file is opened, and open once it
 * is. Where that is not shown, the real file cannot be told, and held keeps
 * the overlay file open, read-only, so that the overlay holds its real file
 * open, whichever that is: a write lease on the source is then refused
 * where the source is that file. held stays closed where the overlay file
 * could not be opened as the check found it. */
void confirm_real_file( folio_output_stores_t &target, const checked_file &file, descriptor_owner &held )
{
	const folio_output_stores_t::real_file *data = nullptr;
	descriptor_owner real( -1 );

	for( const auto &candidate : target.real_files )
	{
		data = candidate.data ? &candidate : data;
	}
	const bool alone_before = data != nullptr && folio_output_open_real_file( *data, real ) != -1
	                       && folio_output_ask_lease( real.get(), FOLIO_OUTPUT_ASK_HELD ) == FOLIO_OUTPUT_LEASE_GRANTED;
	struct stat status {};

	if( file.folder != -1 && file.name != nullptr )
	{
		/* Not following a link, and not waiting for another's lease. */
		held = descriptor_owner(
		 ::openat( file.folder, file.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC ) );

		if( held && ( ::fstat( held.get(), &status ) != 0 || !same_file( status, *file.status ) ) )
		{
			held = descriptor_owner( -1 );
		}
	}
	if( alone_before && held && folio_output_ask_lease( real.get(), FOLIO_OUTPUT_ASK_HELD ) == FOLIO_OUTPUT_LEASE_REFUSED )
	{
		held = descriptor_owner( -1 );
		target.unconfirmed = false;
		return;
	}
	folio_output_real_file_unknown( target );
}

/* Whether target (what a write reaches) and the source overlap. Where a walk
 * could not tell what lies under one side, a regular file on the other lies
 * under none of it where a lease shows that: the source where nothing has
 * it open for writing (or, while an existing overlay target whose real file
 * is not known is held open, where nothing else has it open at all), the
 * target where nothing else has it open. */
int settle_overlap( const folio_output_t &output, folio_output_stores_t &target, const checked_file *file,
                    std::string &unknown )
{
	folio_output_source &source = *( output.source );
	descriptor_owner held( -1 );
	bool unheld = false;

	if( target.unconfirmed && file != nullptr && S_ISREG( file->status->st_mode ) )
	{
		confirm_real_file( target, *file, held );
		unheld = !held && !target.unknown.empty();
	}
	int overlap = folio_output_stores_overlap( target, source.stores, &unknown );

	if( overlap != FOLIO_OUTPUT_OVERLAP_UNKNOWN )
	{
		return overlap;
	}
	/* An overlay file is asked through its real files: an open overlay file
	 * holds those open. */
	if( !target.unknown.empty() && S_ISREG( source.status.st_mode ) && !unheld )
	{
		const uint8_t question = held ? FOLIO_OUTPUT_ASK_HELD : FOLIO_OUTPUT_ASK_WRITTEN;

		source.stores.alone = source.stores.real_files.empty()
		                    ? folio_output_ask_lease( source.descriptor.get(), question ) == FOLIO_OUTPUT_LEASE_GRANTED
		                    : folio_output_real_files_open_nowhere_else( source.stores, question );
	}
	held = descriptor_owner( -1 );

	if( !source.stores.unknown.empty() && file != nullptr )
	{
		target.alone = target.real_files.empty()
		             ? open_nowhere_else( *file )
		             : folio_output_real_files_open_nowhere_else( target, FOLIO_OUTPUT_ASK_HELD );
	}
	overlap             = folio_output_stores_overlap( target, source.stores, &unknown );
	source.stores.alone = false;

	return overlap;
}

/* Whether writing the file would change a byte of the source:
 * FOLIO_OUTPUT_OVERLAP, with what could not be told in unknown. */
int overlap_with_source( const folio_output_t &output, const checked_file &file, std::string &unknown )
{
	if( output.source == nullptr )
	{
		return FOLIO_OUTPUT_OVERLAP_APART;
	}
	folio_output_stores_t target;

	folio_output_stores_of_file( *file.status, file.mount_id, file.descriptor, FOLIO_OUTPUT_SIDE_WRITE, target );

	return settle_overlap( output, target, &file, unknown );
}

/* The same for a new file in the target's folder, which would lie on the
 * folder's file system: the source device, one built on it, or one the
 * source lies under. */
int new_file_overlap( const folio_output_t &output, std::string &unknown )
{
	struct stat folder_status {};

	if( output.source == nullptr || ::fstat( output.directory, &folder_status ) != 0 )
	{
		return FOLIO_OUTPUT_OVERLAP_APART;
	}
	folio_output_stores_t target;

	folio_output_stores_of_new_file( folder_status, folio_output_mount_of( output.directory ), output.directory,
	                                 target );

	return settle_overlap( output, target, nullptr, unknown );
}

/* One character of a name, decoded from UTF-8; a byte that starts no
 * character stands for itself, apart from every character. */
wint_t next_character( std::string_view text, size_t &index )
{
	const auto byte = static_cast<unsigned char>( text[ index++ ] );
	size_t length    = 0;
	wint_t character = 0;

	if( byte < 0x80 )
	{
		return byte;
	}
	if( byte >= 0xc2 && byte <= 0xdf )
	{
		length = 1, character = byte & 0x1f;
	}
	else if( byte >= 0xe0 && byte <= 0xef )
	{
		length = 2, character = byte & 0x0f;
	}
	else if( byte >= 0xf0 && byte <= 0xf4 )
	{
		length = 3, character = byte & 0x07;
	}
	if( length == 0 || index + length > text.size() )
	{
		return 0x110000 + byte;
	}
	for( size_t continued = 0; continued < length; continued++ )
	{
		const auto next = static_cast<unsigned char>( text[ index + continued ] );

		if( ( next & 0xc0 ) != 0x80 )
		{
			return 0x110000 + byte;
		}
		character = ( character << 6 ) | ( next & 0x3f );
	}
	index += length;

	return character;
}

} // namespace

/* Whether two names are one but for letter case, as a file system that
 * folds case takes them. Names in ASCII fold in ASCII, without the cost of
 * a locale; a name in ASCII and one that is not are taken apart. Others
 * fold character by character in Unicode, where the system has the
 * tables: two characters are one where their lower or their upper cases
 * agree (final sigma and sigma differ in lower case, not in upper). */
bool same_but_for_case( std::string_view one, std::string_view other )
{
	auto is_ascii = []( std::string_view text ) {
		return std::all_of( text.begin(), text.end(),
		                    []( char byte ) { return static_cast<unsigned char>( byte ) < 0x80; } );
	};
	auto ascii_lower = []( wint_t character ) -> wint_t {
		return character >= 'A' && character <= 'Z' ? character + ( 'a' - 'A' ) : character;
	};
	const bool one_ascii   = is_ascii( one );
	const bool other_ascii = is_ascii( other );

	if( one_ascii != other_ascii )
	{
		return false;
	}
	if( one_ascii )
	{
		return one.size() == other.size()
		    && std::equal( one.begin(), one.end(), other.begin(), [ & ]( char first, char second ) {
		           return ascii_lower( static_cast<unsigned char>( first ) )
		               == ascii_lower( static_cast<unsigned char>( second ) );
		       } );
	}
	static const locale_t unicode = ::newlocale( LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>( 0 ) );

	auto same = [ & ]( wint_t first, wint_t second ) {
		if( first == second )
		{
			return true;
		}
		if( first >= 0x110000 || second >= 0x110000 )
		{
			return false;
		}
		if( unicode == static_cast<locale_t>( 0 ) )
		{
			return ascii_lower( first ) == ascii_lower( second );
		}
		return ::towlower_l( first, unicode ) == ::towlower_l( second, unicode )
		    || ::towupper_l( first, unicode ) == ::towupper_l( second, unicode );
	};
	size_t one_index   = 0;
	size_t other_index = 0;

	while( one_index < one.size() && other_index < other.size() )
	{
		if( !same( next_character( one, one_index ), next_character( other, other_index ) ) )
		{
			return false;
		}
	}
	return one_index == one.size() && other_index == other.size();
}

/* Whether two whole paths are one but for letter case, name by name. */
bool same_path_but_for_case( std::string_view one, std::string_view other )
{
	const std::vector<std::string_view> one_names   = folio_path_names( one );
	const std::vector<std::string_view> other_names = folio_path_names( other );

	if( one_names.size() != other_names.size() )
	{
		return false;
	}
	for( size_t index = 0; index < one_names.size(); index++ )
	{
		if( !same_but_for_case( one_names[ index ], other_names[ index ] ) )
		{
			return false;
		}
	}
	return true;
}

namespace {

/* A name that is the source's but for letter case, of another file: a file
 * system that folds case (FAT and exFAT served by FUSE, say) may give the
 * source under that spelling another inode number. In the source's own
 * folder, on any file system; and on FUSE, whose servers may give each
 * spelling of a folder an inode of its own, along the whole path within
 * one mount. Two such files on one that does not fold case are rare. */
bool refuse_other_spelling( const folio_output_t &output, const struct stat &named, const char *function,
                            mishap_error_t **error )
{
	const folio_output_source *source = output.source;
	struct stat folder {};

	if( source == nullptr || !source->named || same_file( named, source->status )
	 || !same_but_for_case( output.name, source->name ) )
	{
		return false;
	}
	bool spelled = source->name != output.name && ::fstat( output.directory, &folder ) == 0
	            && folder.st_dev == source->folder_device && folder.st_ino == source->folder_inode;

	if( !spelled && source->fuse && source->mount_id != 0 && folio_output_mount_of( output.directory ) == source->mount_id )
	{
		const std::string folder_path = folio_descriptor_path( output.directory );

		spelled = !folder_path.empty() && same_path_but_for_case( folder_path + "/" + output.name, source->path );
	}
	if( !spelled )
	{
		return false;
	}
	set_unknown_error( error, function, "a name that differs from the source's only in letter case", output.path );

	return true;
}

/* Whether the user namespace maps id, by its map at path (/proc/self/uid_map
 * or gid_map). An ID that the namespace does not map shows as the overflow
 * ID (at overflow_path), which is then taken for unmapped unless the map is
 * the whole range of the first namespace; where the map cannot be read, the
 * namespace is taken for the first one. */
bool namespace_maps( const char *path, const char *overflow_path, unsigned long id )
{
	FILE *map = std::fopen( path, "re" );

	if( map == nullptr )
	{
		return true;
	}
	unsigned long inside   = 0;
	unsigned long outside  = 0;
	unsigned long count    = 0;
	unsigned long overflow = 65534;
	bool mapped            = false;
	bool whole             = false;

	while( std::fscanf( map, "%lu %lu %lu", &inside, &outside, &count ) == 3 )
	{
		mapped = mapped || ( id >= inside && id - inside < count );
		whole  = whole || ( inside == 0 && outside == 0 && count == 4294967295UL );
	}
	std::fclose( map );

	if( FILE *overflow_file = std::fopen( overflow_path, "re" ) )
	{
		if( std::fscanf( overflow_file, "%lu", &overflow ) != 1 )
		{
			overflow = 65534;
		}
		std::fclose( overflow_file );
	}
	return whole || ( mapped && id != overflow );
}

/* Whether the process may replace the file that named describes in folder:
 * in a sticky folder, only the file's owner, the folder's, or a process
 * that may override ownership may; the last only for a file whose owner and
 * group its user namespace maps. */
bool may_replace_in_folder( int folder, const struct stat &named )
{
	struct stat folder_status {};
	const uid_t user = ::geteuid();

	return ::fstat( folder, &folder_status ) != 0 || ( folder_status.st_mode & S_ISVTX ) == 0 || named.st_uid == user
	    || folder_status.st_uid == user
	    || ( folio_output_has_capability( CAP_FOWNER )
	      && namespace_maps( "/proc/self/uid_map", "/proc/sys/kernel/overflowuid", named.st_uid )
	      && namespace_maps( "/proc/self/gid_map", "/proc/sys/kernel/overflowgid", named.st_gid ) );
}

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
				view.end_file           = std::move( end );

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
			view.end_file   = std::move( next );
			return;
		}
		link        = std::move( next );
		link_status = next_status;
	}
}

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

/* The far end of the target's name, as the check of the source sees it. */
checked_file resolved_end( const folio_output_t &output, const target_view &view )
{
	checked_file file;

	file.status     = &( view.status );
	file.mount_id   = view.mount_id;
	file.descriptor = view.end_file.get();
	file.folder     = view.end_folder ? view.end_folder.get() : output.directory;
	file.name       = view.end_folder ? view.end_name.c_str() : output.name;

	return file;
}

/* A block device that a held loop device reads, directly or through other
 * loop devices, is in use as much as a mounted one: the loop device does
 * not claim it. */
bool refuse_loops_held_over( const folio_output_t &output, const struct stat &end, const char *function,
                             mishap_error_t **error )
{
	std::string what;
	const int held = folio_output_loops_held_over( end.st_rdev, what );

	if( held == 1 )
	{
		set_busy_error( error, function, output.path );
	}
	else if( held == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
		 "%s: unable to tell whether destination is a device in use (%s): %s.", function, what.c_str(), output.path );
	}
	return held == 0;
}

/* Holds a block device target exclusively from the check to the end, so
 * that a device that is mounted or otherwise held is never written and
 * none is mounted while it is; nor one that a held loop device reads. */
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
		return refuse_loops_held_over( *output, end, function, error );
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

	return refuse_loops_held_over( *output, end, function, error );
}

/* An overlay source holds its real file open: the file its path names is
 * not that one where nothing else has it open. */
void confirm_source_real_file( folio_output_stores_t &stores )
{
	if( !stores.unconfirmed )
	{
		return;
	}
	stores.unconfirmed = false;

	for( const auto &real : stores.real_files )
	{
		descriptor_owner file( -1 );

		if( real.data && folio_output_open_real_file( real, file ) != -1
		 && folio_output_ask_lease( file.get(), FOLIO_OUTPUT_ASK_HELD ) == FOLIO_OUTPUT_LEASE_GRANTED )
		{
			folio_output_real_file_unknown( stores );
			return;
		}
	}
}

} // namespace

void set_changed_error( mishap_error_t **error, const char *function, const char *path )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
	 "%s: target changed while it was opened: %s.", function, path );
}

bool is_written_in_place( const struct stat &status )
{
	return S_ISCHR( status.st_mode ) || S_ISBLK( status.st_mode ) || S_ISFIFO( status.st_mode );
}

bool take_source( folio_output_t *output, int descriptor )
{
	struct stat status {};

	if( descriptor == -1 || ::fstat( descriptor, &status ) != 0 )
	{
		return true;
	}
	auto *source = new( std::nothrow ) folio_output_source;

	if( source == nullptr )
	{
		return false;
	}
	output->source     = source;
	source->status     = status;
	source->descriptor = descriptor_owner( ::fcntl( descriptor, F_DUPFD_CLOEXEC, 0 ) );

	folio_output_stores_of_file( status, folio_output_mount_of( descriptor ), source->descriptor.get(),
	                             FOLIO_OUTPUT_SIDE_READ, source->stores );

	/* Its folder and name as this process sees them, where they still lead
	 * to it. */
	const std::string name = folio_descriptor_path( descriptor );

	if( !name.empty() )
	{
		std::string folder_path;
		std::string file_name;

		split_path( name.c_str(), folder_path, file_name );

		const descriptor_owner folder( ::open( folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC ) );
		struct stat folder_status {};
		struct stat named {};

		if( folder && ::fstat( folder.get(), &folder_status ) == 0
		 && ::fstatat( folder.get(), file_name.c_str(), &named, AT_SYMLINK_NOFOLLOW ) == 0 && same_file( named, status ) )
		{
			struct statfs file_system {};

			source->named         = true;
			source->folder_device = folder_status.st_dev;
			source->folder_inode  = folder_status.st_ino;
			source->name          = std::move( file_name );
			source->path          = name;
			source->mount_id      = folio_output_mount_of( descriptor );
			source->fuse          = ::fstatfs( descriptor, &file_system ) == 0
			                     && static_cast<unsigned long>( file_system.f_type ) == FUSE_SUPER_MAGIC;
		}
	}
	confirm_source_real_file( source->stores );

	return true;
}

bool check_resolved_target( const folio_output_t &output, const checked_file &file, const char *function,
                            mishap_error_t **error )
{
	std::string unknown;

	if( refuse_overlap( overlap_with_source( output, file, unknown ), unknown, error, function, output.path ) )
	{
		return false;
	}
	if( is_standard_stream( *file.status ) )
	{
		set_stream_error( error, function, output.path );
		return false;
	}
	return true;
}

bool check_placed_target( const folio_output_t &output, const char *function, mishap_error_t **error )
{
	const descriptor_owner placed( ::openat( output.directory, output.name, O_PATH | O_CLOEXEC ) );
	struct stat status {};
	struct stat named {};
	std::string unknown;

	if( !placed || ::fstat( placed.get(), &status ) != 0 )
	{
		return true;
	}
	checked_file file;

	file.status     = &status;
	file.mount_id   = folio_output_mount_of( placed.get() );
	file.descriptor = placed.get();
	file.folder     = output.directory;
	file.name       = output.name;

	if( refuse_overlap( overlap_with_source( output, file, unknown ), unknown, error, function, output.path ) )
	{
		return false;
	}
	return ::fstatat( output.directory, output.name, &named, AT_SYMLINK_NOFOLLOW ) != 0
	    || !refuse_other_spelling( output, named, function, error );
}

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
		view.end_file = std::move( named );
		return 1;
	}
	follow_link( output->directory, output->name, std::move( named ), view.named, view );

	/* A link that is not followed is replaced; where it leads still decides
	 * what the new file may allow, and the source is never its far end. */
	if( !view.followed )
	{
		view.end_file = descriptor_owner( ::openat( output->directory, output->name, O_PATH | O_CLOEXEC ) );
		view.resolved = view.end_file && ::fstat( view.end_file.get(), &view.status ) == 0;
		view.mount_id = view.resolved ? folio_output_mount_of( view.end_file.get() ) : 0;
	}
	return 1;
}

/* Refuses a target that would change the source or the file of standard
 * output or error, that is a regular file only a descriptor leads to, or
 * that the open could only refuse: a folder, a socket, a descriptor the
 * process does not have, a folder that takes no new file, a device in use. */
bool check_target( folio_output_t *output, const target_view &view, const char *function, mishap_error_t **error )
{
	if( view.resolved && !check_resolved_target( *output, resolved_end( *output, view ), function, error ) )
	{
		return false;
	}
	if( view.exists && refuse_other_spelling( *output, view.named, function, error ) )
	{
		return false;
	}
	if( makes_new_file( view ) )
	{
		std::string unknown;

		if( refuse_overlap( new_file_overlap( *output, unknown ), unknown, error, function, output->path ) )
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
	/* A file in a sticky folder is replaced only by its owner, the folder's
	 * or a process that may override that: the rename would fail after the
	 * whole source is read. */
	if( view.exists && !may_replace_in_folder( output->directory, view.named ) )
	{
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED, EPERM,
		 "%s: unable to put file in place: %s.", function, output->path );
		return false;
	}
	return true;
}
} // namespace folio_output_detail
