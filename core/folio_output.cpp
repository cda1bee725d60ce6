/*
 * Output files written whole or not at all: a temporary file beside the
 * target, put in place by a rename once it is complete, every step relative
 * to the target's directory.
 */
#include "core/folio_output.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/folio_internal.h"
#include "core/folio_output_internal.h"

int folio_output_internal_allow_unnamed = 1;

void ( *folio_output_internal_step_hook )( int step ) = nullptr;

namespace folio_output_detail {

void step( int reached )
{
	if( folio_output_internal_step_hook != nullptr )
	{
		folio_output_internal_step_hook( reached );
	}
}

/* The directory and the last component of path: "a/b" gives "a" and "b",
 * "b" gives "." and "b", "/b" gives "/" and "b". */
void split_path( const char *path, std::string &directory, std::string &name )
{
	const std::string_view whole( path );
	const size_t slash = whole.rfind( '/' );

	if( slash == std::string_view::npos )
	{
		directory.assign( 1, '.' );
		name.assign( whole );
	}
	else
	{
		directory.assign( whole.substr( 0, slash == 0 ? 1 : slash ) );
		name.assign( whole.substr( slash + 1 ) );
	}
}

/* Whether the folder has been removed since it was opened: the system then
 * refuses a new file as "not permitted" or "no such file". */
bool folder_removed( const folio_output_t &output )
{
	struct stat status {};

	return ::fstat( output.directory, &status ) == 0 && status.st_nlink == 0;
}

void set_removed_error( mishap_error_t **error, const char *function, const folio_output_t &output )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
	 "%s: the target's folder was removed: %s.", function, output.path );
}

/* The message of a temporary file that the target's directory did not take. */
void set_temporary_error( mishap_error_t **error, const char *function, const folio_output_t &output,
                          const std::string &directory, int error_number )
{
	if( folder_removed( output ) )
	{
		set_removed_error( error, function, output );
		return;
	}
	if( error_number == ENOENT || error_number == ENOTDIR )
	{
		folio_internal_set_open_error( error, function, output.path, static_cast<uint32_t>( error_number ) );
		return;
	}
	mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO,
	 error_number == EACCES ? MISHAP_IO_ERROR_ACCESS_DENIED : MISHAP_IO_ERROR_OPEN_FAILED,
	 static_cast<uint32_t>( error_number ), "%s: unable to create temporary file in directory: %s.", function,
	 directory.c_str() );
}

} // namespace folio_output_detail

using namespace folio_output_detail;

namespace {

/* The temporary file as the user can find it: the target's path with the
 * temporary name in place of its last component. */
std::string temporary_path( const folio_output_t &output )
{
	const std::string_view path( output.path );
	const size_t slash = path.rfind( '/' );

	std::string result( slash == std::string_view::npos ? std::string_view() : path.substr( 0, slash + 1 ) );

	return result + output.temporary_name;
}

/* A hidden name beside the target: ".<name>.<6 random characters>", the name
 * cut so that the whole fits in one path component. */
std::string temporary_name( const char *name )
{
	constexpr char characters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
	constexpr size_t suffix_size = 6;
	constexpr size_t longest_name = NAME_MAX - suffix_size - 2;

	static unsigned counter = 0;
	uint8_t random_bytes[ suffix_size ] {};

	if( ::getrandom( random_bytes, sizeof( random_bytes ), GRND_NONBLOCK ) != static_cast<ssize_t>( suffix_size ) )
	{
		/* Without random bytes, the process and a counter still make names
		 * that the exclusive create and the retries keep apart. */
		const unsigned mixed = static_cast<unsigned>( ::getpid() ) * 2654435761u + ++counter * 40503u;

		for( size_t index = 0; index < suffix_size; index++ )
		{
			random_bytes[ index ] = static_cast<uint8_t>( mixed >> ( 4 * index ) ) + static_cast<uint8_t>( counter );
		}
	}
	std::string result( 1, '.' );

	result += std::string_view( name ).substr( 0, longest_name );
	result += '.';

	for( const uint8_t byte : random_bytes )
	{
		result += characters[ byte % ( sizeof( characters ) - 1 ) ];
	}
	return result;
}

constexpr int maximum_name_attempts = 100;

/* ---- The output's life ---- */

void release( folio_output_t *output )
{
	if( output->directory != -1 )
	{
		::close( output->directory );
		output->directory = -1;
	}
	if( output->claim != -1 )
	{
		::close( output->claim );
		output->claim = -1;
	}
	std::free( output->path );
	std::free( output->name );
	std::free( output->temporary_name );
	delete output->source;
	output->path           = nullptr;
	output->name           = nullptr;
	output->temporary_name = nullptr;
	output->source         = nullptr;
	output->mode           = FOLIO_OUTPUT_MODE_NONE;
}

/* Gives up an open output: the descriptor closed, a temporary file removed,
 * or named in a failure where it cannot be. Called with the signals blocked
 * or where none is armed. False when a file was left. */
bool discard( folio_output_t *output, const char *function, mishap_error_t **error )
{
	bool removed = true;

	if( output->descriptor != -1 )
	{
		::close( output->descriptor );
		output->descriptor = -1;
	}
	if( output->temporary_name != nullptr && ::unlinkat( output->directory, output->temporary_name, 0 ) != 0
	 && errno != ENOENT )
	{
		removed = false;

		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_GENERIC, static_cast<uint32_t>( errno ),
		 "%s: unable to remove temporary file: %s.", function, temporary_path( *output ).c_str() );
	}
	if( output->mode == FOLIO_OUTPUT_MODE_NAMED )
	{
		disarm_cleanup();
	}
	release( output );

	return removed;
}

/* Opens a device or FIFO for writing in place: name in folder (a process's
 * own descriptor link, followed when through_descriptor) must still be the
 * file that checked stands for, and not the source. */
int open_in_place( folio_output_t *output, int folder, const char *name, const struct stat &checked,
                   bool through_descriptor, const char *function, mishap_error_t **error )
{
	step( FOLIO_OUTPUT_STEP_OPEN_IN_PLACE );

	/* Not truncated: a device or FIFO has nothing to cut, and whatever else
	 * the name may have become is left exactly as it was. */
	const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | ( through_descriptor ? 0 : O_NOFOLLOW );
	descriptor_owner descriptor( ::openat( folder, name, flags ) );

	if( !descriptor )
	{
		folio_internal_set_open_error( error, function, output->path, static_cast<uint32_t>( errno ) );
		return -1;
	}
	struct stat opened {};

	if( ::fstat( descriptor.get(), &opened ) != 0 )
	{
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
		 static_cast<uint32_t>( errno ), "%s: unable to open file: %s.", function, output->path );
		return -1;
	}
	if( !is_written_in_place( opened ) || !same_file( opened, checked ) )
	{
		set_changed_error( error, function, output->path );
		return -1;
	}
	checked_file file;

	file.status     = &opened;
	file.mount_id   = folio_output_mount_of( descriptor.get() );
	file.descriptor = descriptor.get();

	if( !check_resolved_target( *output, file, function, error ) )
	{
		return -1;
	}
	output->descriptor = descriptor.release();
	output->mode       = FOLIO_OUTPUT_MODE_IN_PLACE;

	return 1;
}

/* Creates the new file in the target's directory, with the access origin
 * tells. */
int open_temporary( folio_output_t *output, const std::string &directory, const access_origin &origin,
                    const char *function, mishap_error_t **error )
{
	const mode_t creation_mode = origin.any() ? replacement_file_mode : output_file_mode;

	if( folio_output_internal_allow_unnamed != 0 )
	{
		const int descriptor = ::openat( output->directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, creation_mode );
		char name[ 64 ];

		/* Linking an unnamed file takes its name in /proc; without one, the
		 * file vanishes as it is closed and a named file is used. */
		if( descriptor != -1 && descriptor_path( descriptor, name ) )
		{
			output->descriptor = descriptor;
			output->mode       = FOLIO_OUTPUT_MODE_UNNAMED;

			give_access( descriptor, *output, origin );
			return 1;
		}
		if( descriptor != -1 )
		{
			::close( descriptor );
		}
		/* Without support in the kernel or the file system, a named file. */
		else if( errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL )
		{
			set_temporary_error( error, function, *output, directory, errno );
			return -1;
		}
	}
	signal_block blocked;

	for( int attempt = 0; attempt < maximum_name_attempts; attempt++ )
	{
		const std::string temporary = temporary_name( output->name );
		const int descriptor        = ::openat( output->directory, temporary.c_str(),
		                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creation_mode );
		if( descriptor == -1 )
		{
			if( errno == EEXIST )
			{
				continue;
			}
			set_temporary_error( error, function, *output, directory, errno );
			return -1;
		}
		output->temporary_name = ::strdup( temporary.c_str() );

		if( output->temporary_name == nullptr )
		{
			::close( descriptor );
			::unlinkat( output->directory, temporary.c_str(), 0 );
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
			 "%s: unable to create temporary file name.", function );
			return -1;
		}
		output->descriptor = descriptor;
		output->mode       = FOLIO_OUTPUT_MODE_NAMED;
		arm_cleanup( output->directory, output->temporary_name );

		give_access( descriptor, *output, origin );
		return 1;
	}
	set_temporary_error( error, function, *output, directory, EEXIST );

	return -1;
}

/* Decides from what stands under the target's name how the output is
 * written. */
int open_target( folio_output_t *output, const std::string &directory, const char *function, mishap_error_t **error )
{
	target_view view;

	if( inspect_target( output, view, function, error ) != 1 || !check_target( output, view, function, error ) )
	{
		return -1;
	}
	if( !view.exists )
	{
		return open_temporary( output, directory, access_origin {}, function, error );
	}
	if( S_ISREG( view.named.st_mode ) )
	{
		access_origin origin;

		origin.replaced = &( view.named );

		return open_temporary( output, directory, origin, function, error );
	}
	if( S_ISLNK( view.named.st_mode ) )
	{
		/* A device or FIFO at the end of a trusted chain is written in
		 * place; a folder or socket there fails the open as such. */
		if( view.followed && !S_ISREG( view.status.st_mode ) )
		{
			return open_in_place( output, view.end_folder.get(), view.end_name.c_str(), view.status,
			                      view.through_descriptor, function, error );
		}
		access_origin origin;

		if( view.resolved )
		{
			origin.linked = &( view.status );
		}
		return open_temporary( output, directory, origin, function, error );
	}
	/* A device or FIFO; a folder or socket fails the open as such. */
	return open_in_place( output, output->directory, output->name, view.named, false, function, error );
}

/* Gives the unnamed file a hidden name beside the target, so that it can be
 * closed before it replaces the target. Called with the signals blocked. */
bool link_unnamed( folio_output_t *output )
{
	char descriptor_path[ 64 ];

	std::snprintf( descriptor_path, sizeof( descriptor_path ), "/proc/self/fd/%d", output->descriptor );

	for( int attempt = 0; attempt < maximum_name_attempts; attempt++ )
	{
		const std::string temporary = temporary_name( output->name );

		if( ::linkat( AT_FDCWD, descriptor_path, output->directory, temporary.c_str(), AT_SYMLINK_FOLLOW ) == 0 )
		{
			output->temporary_name = ::strdup( temporary.c_str() );

			if( output->temporary_name == nullptr )
			{
				::unlinkat( output->directory, temporary.c_str(), 0 );
				errno = ENOMEM;
				return false;
			}
			return true;
		}
		if( errno != EEXIST )
		{
			return false;
		}
	}
	errno = EEXIST;

	return false;
}

bool check_output( folio_output_t *output, const char *function, mishap_error_t **error )
{
	if( output == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid output file.", function );
		return false;
	}
	return true;
}

/* Takes path as the output's target: its folder opened and held, and the
 * source's stores worked out. On a failure the output is new again. */
bool take_target( folio_output_t *output, const char *path, folio_file_t *source_file, const char *function,
                  mishap_error_t **error )
{
	if( path == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid path.", function );
		return false;
	}
	/* "" and "dir/" name no file to put in place: opened as given, they fail
	 * as such (a folder is never opened for writing). */
	const size_t length = std::strlen( path );

	if( length == 0 || path[ length - 1 ] == '/' )
	{
		const int descriptor = ::open( path, O_WRONLY | O_CLOEXEC | O_NOCTTY );
		const int open_error = descriptor == -1 ? errno : EISDIR;

		if( descriptor != -1 )
		{
			::close( descriptor );
		}
		folio_internal_set_open_error( error, function, path, static_cast<uint32_t>( open_error ) );
		return false;
	}
	/* The steps in the target's directory could take a longer path than the
	 * system does; it fails as the system would fail it. */
	if( length >= PATH_MAX )
	{
		folio_internal_set_open_error( error, function, path, ENAMETOOLONG );
		return false;
	}
	std::string directory;
	std::string name;

	split_path( path, directory, name );

	output->path = ::strdup( path );
	output->name = ::strdup( name.c_str() );

	if( output->path == nullptr || output->name == nullptr )
	{
		release( output );
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create path.", function );
		return false;
	}
	if( source_file != nullptr && !take_source( output, source_file->descriptor ) )
	{
		release( output );
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create source stores.", function );
		return false;
	}
	/* Opened once: every later step is relative to it. */
	output->directory = ::open( directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC );

	if( output->directory == -1 )
	{
		folio_internal_set_open_error( error, function, path, static_cast<uint32_t>( errno ) );
		release( output );
		return false;
	}
	return true;
}

} // namespace

int folio_output_initialize(
	folio_output_t **output,
	mishap_error_t **error )
{
	static const char *function = "folio_output_initialize";

	if( output == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid output file.", function );
		return -1;
	}
	if( *output != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid output file value already set.", function );
		return -1;
	}
	auto *new_output = static_cast<folio_output_t *>( std::calloc( 1, sizeof( folio_output_t ) ) );

	if( new_output == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create output file.", function );
		return -1;
	}
	new_output->descriptor = -1;
	new_output->directory  = -1;
	new_output->claim      = -1;
	*output                = new_output;

	return 1;
}

int folio_output_free(
	folio_output_t **output,
	mishap_error_t **error )
{
	static const char *function = "folio_output_free";

	if( output == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid output file.", function );
		return -1;
	}
	if( *output == nullptr )
	{
		return 1;
	}
	bool removed = true;
	{
		signal_block blocked;

		removed = discard( *output, function, error );
	}
	std::free( *output );
	*output = nullptr;

	return removed ? 1 : -1;
}

int folio_output_check_destination(
	folio_output_t *output,
	const char *path,
	folio_file_t *source_file,
	mishap_error_t **error )
{
	static const char *function = "folio_output_check_destination";

	if( !check_output( output, function, error ) )
	{
		return -1;
	}
	if( output->mode != FOLIO_OUTPUT_MODE_NONE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid output file - already checked.", function );
		return -1;
	}
	if( !take_target( output, path, source_file, function, error ) )
	{
		return -1;
	}
	target_view view;

	if( inspect_target( output, view, function, error ) != 1 || !check_target( output, view, function, error ) )
	{
		release( output );
		return -1;
	}
	output->mode = FOLIO_OUTPUT_MODE_CHECKED;

	return 1;
}

int folio_output_open(
	folio_output_t *output,
	const char *path,
	folio_file_t *source_file,
	mishap_error_t **error )
{
	static const char *function = "folio_output_open";

	if( !check_output( output, function, error ) )
	{
		return -1;
	}
	const bool checked = output->mode == FOLIO_OUTPUT_MODE_CHECKED;

	if( ( output->mode != FOLIO_OUTPUT_MODE_NONE && !checked ) || ( checked && ( path != nullptr || source_file != nullptr ) ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid output file - already open.", function );
		return -1;
	}
	/* What stands under the name is looked at, and checked, as it is opened. */
	if( !checked && !take_target( output, path, source_file, function, error ) )
	{
		return -1;
	}
	std::string directory;
	std::string name;

	split_path( output->path, directory, name );

	output->mode = FOLIO_OUTPUT_MODE_NONE;

	if( open_target( output, directory, function, error ) != 1 )
	{
		release( output );
		return -1;
	}
	return 1;
}

ssize_t folio_output_write_buffer(
	folio_output_t *output,
	const uint8_t *buffer,
	size_t size,
	mishap_error_t **error )
{
	static const char *function = "folio_output_write_buffer";

	if( !check_output( output, function, error ) )
	{
		return -1;
	}
	if( output->descriptor == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid output file - missing descriptor.", function );
		return -1;
	}
	if( buffer == nullptr && size > 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid buffer.", function );
		return -1;
	}
	if( size > static_cast<size_t>( SSIZE_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid size value exceeds maximum.", function );
		return -1;
	}
	ssize_t write_count = 0;
	int write_error     = 0;

	if( size > 0 )
	{
		size_limit_signal_ignored ignored;

		write_count = folio_internal_write_fully( output->descriptor, buffer, size );
		write_error = errno;
	}
	if( write_count < 0 )
	{
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_WRITE_FAILED,
		 static_cast<uint32_t>( write_error ), "%s: unable to write to file.", function );

		/* The output is lost: its temporary file goes now, while a failure
		 * to remove it can still be told. */
		signal_block blocked;

		discard( output, function, error );
		return -1;
	}
	return write_count;
}

int folio_output_close(
	folio_output_t *output,
	mishap_error_t **error )
{
	static const char *function = "folio_output_close";

	if( !check_output( output, function, error ) )
	{
		return -1;
	}
	if( output->mode == FOLIO_OUTPUT_MODE_NONE || output->mode == FOLIO_OUTPUT_MODE_CHECKED )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid output file - not open.", function );
		return -1;
	}
	signal_block blocked;

	auto fail = [ & ]( int error_number, const char *text ) {
		if( folder_removed( *output ) )
		{
			set_removed_error( error, function, *output );
		}
		else
		{
			mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_CLOSE_FAILED,
			 static_cast<uint32_t>( error_number ), "%s: %s: %s.", function, text, output->path );
		}
		discard( output, function, error );
		return -1;
	};
	if( output->mode == FOLIO_OUTPUT_MODE_UNNAMED && !link_unnamed( output ) )
	{
		return fail( errno, "unable to link file" );
	}
	const int descriptor = output->descriptor;
	struct stat written {};

	output->descriptor = -1;

	if( ::fstat( descriptor, &written ) != 0 )
	{
		::close( descriptor );
		return fail( errno, "unable to close file" );
	}
	if( ::close( descriptor ) != 0 )
	{
		return fail( errno, "unable to close file" );
	}
	if( output->mode != FOLIO_OUTPUT_MODE_IN_PLACE )
	{
		step( FOLIO_OUTPUT_STEP_RENAME );

		/* The target may have become the source since it was opened. */
		if( !check_placed_target( *output, function, error ) )
		{
			discard( output, function, error );
			return -1;
		}
		if( ::renameat( output->directory, output->temporary_name, output->directory, output->name ) != 0 )
		{
			return fail( errno, "unable to put file in place" );
		}
		/* The name is the target's now: nothing is left to remove. */
		std::free( output->temporary_name );
		output->temporary_name = nullptr;

		if( output->mode == FOLIO_OUTPUT_MODE_NAMED )
		{
			disarm_cleanup();
		}
		/* Whoever may rename files in the directory could have put another
		 * file under the temporary name: the target must be the file written. */
		struct stat status {};

		if( ::fstatat( output->directory, output->name, &status, AT_SYMLINK_NOFOLLOW ) != 0
		 || !same_file( status, written ) )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_CLOSE_FAILED,
			 "%s: target changed while it was put in place: %s.", function, output->path );
			release( output );
			return -1;
		}
	}
	release( output );

	return 0;
}
