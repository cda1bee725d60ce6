/*
 * Output files written whole or not at all: a temporary file beside the
 * target, put in place by a rename once it is complete.
 */
#include "core/folio_output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "core/folio_internal.h"

int folio_output_internal_allow_unnamed = 1;

namespace {

constexpr mode_t output_file_mode = 0644;

/* A replacement starts readable by its owner alone, until it has taken what
 * the target it replaces allowed. */
constexpr mode_t replacement_file_mode = 0600;

constexpr mode_t permission_bits = 0777;
constexpr mode_t owner_bits      = 0700;

constexpr char access_list_attribute[] = "system.posix_acl_access";

/* The signals whose default action ends the process while a named temporary
 * file may exist. A write itself ignores SIGXFSZ, so that one only comes from
 * another process. */
constexpr int cleanup_signals[] = { SIGINT, SIGTERM, SIGHUP, SIGXFSZ };
constexpr size_t number_of_cleanup_signals = sizeof( cleanup_signals ) / sizeof( cleanup_signals[ 0 ] );

/* The named temporary file the handler removes; static storage, since the
 * handler may only make async-signal-safe calls. One output at a time has
 * one. */
char cleanup_path[ PATH_MAX ];
volatile sig_atomic_t cleanup_armed = 0;
struct sigaction previous_actions[ number_of_cleanup_signals ];
bool handler_installed[ number_of_cleanup_signals ];

extern "C" void remove_temporary_file_on_signal( int signal_number )
{
	if( cleanup_armed != 0 )
	{
		::unlink( cleanup_path );
		cleanup_armed = 0;
	}
	/* The signal is blocked while its handler runs: raised again under its
	 * default action, it ends the process as it would have. */
	::signal( signal_number, SIG_DFL );
	::raise( signal_number );
}

/* Blocks the cleanup signals for its lifetime, so that a temporary file is
 * never created, renamed or linked without the handler knowing of it. */
class signal_block
{
public:
	signal_block()
	{
		sigset_t blocked;

		sigemptyset( &blocked );

		for( const int signal_number : cleanup_signals )
		{
			sigaddset( &blocked, signal_number );
		}
		::sigprocmask( SIG_BLOCK, &blocked, &previous_mask_ );
	}
	~signal_block() { ::sigprocmask( SIG_SETMASK, &previous_mask_, nullptr ); }

	signal_block( const signal_block & ) = delete;
	signal_block &operator=( const signal_block & ) = delete;

private:
	sigset_t previous_mask_;
};

/* Ignores SIGXFSZ for its lifetime: a write past the file size limit then
 * fails with EFBIG and is reported as any failed write, instead of ending
 * the process without a word. */
class size_limit_signal_ignored
{
public:
	size_limit_signal_ignored()
	{
		struct sigaction ignore {};

		ignore.sa_handler = SIG_IGN;
		sigemptyset( &ignore.sa_mask );

		restore_ = ::sigaction( SIGXFSZ, &ignore, &previous_action_ ) == 0;
	}
	~size_limit_signal_ignored()
	{
		if( restore_ )
		{
			::sigaction( SIGXFSZ, &previous_action_, nullptr );
		}
	}

	size_limit_signal_ignored( const size_limit_signal_ignored & ) = delete;
	size_limit_signal_ignored &operator=( const size_limit_signal_ignored & ) = delete;

private:
	struct sigaction previous_action_ {};
	bool restore_ = false;
};

/* Called with the signals blocked. A signal that is ignored stays ignored,
 * and one with a handler of its own keeps it. */
void arm_cleanup( const char *path )
{
	if( std::strlen( path ) >= sizeof( cleanup_path ) )
	{
		return;
	}
	std::memcpy( cleanup_path, path, std::strlen( path ) + 1 );

	for( size_t index = 0; index < number_of_cleanup_signals; index++ )
	{
		struct sigaction current {};

		handler_installed[ index ] = false;

		if( ::sigaction( cleanup_signals[ index ], nullptr, &current ) != 0 || current.sa_handler != SIG_DFL )
		{
			continue;
		}
		struct sigaction action {};

		action.sa_handler = remove_temporary_file_on_signal;
		sigemptyset( &action.sa_mask );

		if( ::sigaction( cleanup_signals[ index ], &action, &( previous_actions[ index ] ) ) == 0 )
		{
			handler_installed[ index ] = true;
		}
	}
	cleanup_armed = 1;
}

/* Called with the signals blocked. */
void disarm_cleanup()
{
	cleanup_armed = 0;

	for( size_t index = 0; index < number_of_cleanup_signals; index++ )
	{
		if( handler_installed[ index ] )
		{
			::sigaction( cleanup_signals[ index ], &( previous_actions[ index ] ), nullptr );
			handler_installed[ index ] = false;
		}
	}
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

bool same_file( const struct stat &status, const folio_output_t &output )
{
	return output.has_source != 0 && status.st_dev == output.source_device && status.st_ino == output.source_inode;
}

/* Records the identity of an open source; false when there is none to use. */
bool source_identity( folio_file_t *source_file, dev_t &device, ino_t &inode )
{
	struct stat status {};

	if( source_file == nullptr || source_file->descriptor == -1 || ::fstat( source_file->descriptor, &status ) != 0 )
	{
		return false;
	}
	device = status.st_dev;
	inode  = status.st_ino;

	return true;
}

void set_source_error( mishap_error_t **error, const char *function, const char *path )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
	 "%s: destination is the source file: %s.", function, path );
}

/* True when path, followed through links, is the source. */
bool path_is_source( const char *path, const folio_output_t &output )
{
	struct stat status {};

	return ::stat( path, &status ) == 0 && same_file( status, output );
}

/* True when the file is the one standard output or standard error writes to:
 * /dev/stdout given as the target, with the output sent to a file. */
bool is_standard_stream( const struct stat &status )
{
	for( const int descriptor : { STDOUT_FILENO, STDERR_FILENO } )
	{
		struct stat stream_status {};

		if( ::fstat( descriptor, &stream_status ) == 0 && stream_status.st_dev == status.st_dev
		 && stream_status.st_ino == status.st_ino )
		{
			return true;
		}
	}
	return false;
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

/* A hidden name beside the target: ".<name>.<6 random characters>", the name
 * cut so that the whole fits in one path component. */
std::string temporary_name( const std::string &directory, const std::string &name )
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
	std::string result = directory;

	if( result.back() != '/' )
	{
		result += '/';
	}
	result += '.';
	result += name.substr( 0, longest_name );
	result += '.';

	for( const uint8_t byte : random_bytes )
	{
		result += characters[ byte % ( sizeof( characters ) - 1 ) ];
	}
	return result;
}

constexpr int maximum_name_attempts = 100;

/* The access control list of the file at path, as its attribute value; empty
 * where it has none. False where it cannot be told. */
bool read_access_list( const char *path, std::vector<uint8_t> &list )
{
	/* The list may grow between asking its size and reading it. */
	for( int attempt = 0; attempt < 3; attempt++ )
	{
		const ssize_t size = ::lgetxattr( path, access_list_attribute, nullptr, 0 );

		if( size < 0 )
		{
			list.clear();

			/* No list, or a file system without lists: the mode says all. */
			return errno == ENODATA || errno == EOPNOTSUPP;
		}
		list.resize( static_cast<size_t>( size ) );

		const ssize_t read_size = ::lgetxattr( path, access_list_attribute, list.data(), list.size() );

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

/* Gives the new file what the regular file it replaces allowed: that file's
 * permission bits (without set-user-ID, set-group-ID and sticky), its owner
 * and group, and its access control list. Where any of these cannot be
 * carried over, the file is left to its owner alone, so that nobody gains
 * access the old file did not give. The mode comes last: a change of owner
 * may clear bits, and a list sets the group bits as its mask. */
void take_attributes( int descriptor, const char *path, const struct stat &replaced )
{
	struct stat current {};
	std::vector<uint8_t> list;

	bool carried = ::fstat( descriptor, &current ) == 0;

	/* Only a privileged process may give the file to another owner; any
	 * owner may give it one of their own groups. */
	if( carried && ( current.st_uid != replaced.st_uid || current.st_gid != replaced.st_gid ) )
	{
		carried = ::fchown( descriptor, replaced.st_uid, replaced.st_gid ) == 0;
	}
	carried = carried && read_access_list( path, list );

	if( carried && !list.empty() )
	{
		carried = ::fsetxattr( descriptor, access_list_attribute, list.data(), list.size(), 0 ) == 0;
	}
	else if( carried )
	{
		/* A list inherited from the directory's default would give access
		 * that the old file did not. */
		carried = ::fremovexattr( descriptor, access_list_attribute ) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
	}
	/* Should this fail, the file keeps the mode it was created with, its
	 * owner's alone. */
	static_cast<void>( ::fchmod( descriptor, replaced.st_mode & ( carried ? permission_bits : owner_bits ) ) );
}

/* The message of a temporary file that the target's directory did not take. A
 * folder on the way that is missing is the target's path that is wrong. */
void set_temporary_error( mishap_error_t **error, const char *function, const char *path, const std::string &directory,
                          int error_number )
{
	if( error_number == ENOENT || error_number == ENOTDIR )
	{
		folio_internal_set_open_error( error, function, path, static_cast<uint32_t>( error_number ) );
		return;
	}
	mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO,
	 error_number == EACCES ? MISHAP_IO_ERROR_ACCESS_DENIED : MISHAP_IO_ERROR_OPEN_FAILED,
	 static_cast<uint32_t>( error_number ), "%s: unable to create temporary file in directory: %s.", function,
	 directory.c_str() );
}

void free_paths( folio_output_t *output )
{
	std::free( output->path );
	std::free( output->temporary_path );
	output->path           = nullptr;
	output->temporary_path = nullptr;
}

/* Gives up an open output: the descriptor closed, a named temporary file
 * removed. Called with the signals blocked or where none is armed. */
void discard( folio_output_t *output )
{
	if( output->descriptor != -1 )
	{
		::close( output->descriptor );
		output->descriptor = -1;
	}
	if( output->temporary_path != nullptr )
	{
		::unlink( output->temporary_path );
	}
	if( output->mode == FOLIO_OUTPUT_MODE_NAMED )
	{
		disarm_cleanup();
	}
	output->mode = FOLIO_OUTPUT_MODE_NONE;
	free_paths( output );
}

int open_in_place( folio_output_t *output, const char *path, bool follow_link, const char *function,
                   mishap_error_t **error )
{
	/* Truncated, as a target always was; a device or FIFO ignores it. */
	const int flags      = O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | ( follow_link ? 0 : O_NOFOLLOW );
	const int descriptor = ::open( path, flags );

	if( descriptor == -1 )
	{
		folio_internal_set_open_error( error, function, path, static_cast<uint32_t>( errno ) );
		return -1;
	}
	output->descriptor = descriptor;
	output->mode       = FOLIO_OUTPUT_MODE_IN_PLACE;

	return 1;
}

/* Creates the new file beside the target; replaced is the regular file that
 * stands under the target's name, or null. */
int open_temporary( folio_output_t *output, const char *path, const struct stat *replaced, const char *function,
                    mishap_error_t **error )
{
	std::string directory;
	std::string name;

	split_path( path, directory, name );

	const mode_t creation_mode = replaced != nullptr ? replacement_file_mode : output_file_mode;

	/* Linking an unnamed file takes its name in /proc. */
	if( folio_output_internal_allow_unnamed != 0 && ::access( "/proc/self/fd", X_OK ) == 0 )
	{
		const int descriptor = ::open( directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, creation_mode );

		if( descriptor != -1 )
		{
			output->descriptor = descriptor;
			output->mode       = FOLIO_OUTPUT_MODE_UNNAMED;

			if( replaced != nullptr )
			{
				take_attributes( descriptor, path, *replaced );
			}
			return 1;
		}
		/* Without support in the kernel or the file system, a named file. */
		if( errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL )
		{
			set_temporary_error( error, function, path, directory, errno );
			return -1;
		}
	}
	signal_block blocked;

	for( int attempt = 0; attempt < maximum_name_attempts; attempt++ )
	{
		const std::string temporary = temporary_name( directory, name );
		const int descriptor        = ::open( temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
		                                      creation_mode );
		if( descriptor == -1 )
		{
			if( errno == EEXIST )
			{
				continue;
			}
			set_temporary_error( error, function, path, directory, errno );
			return -1;
		}
		output->temporary_path = ::strdup( temporary.c_str() );

		if( output->temporary_path == nullptr )
		{
			::close( descriptor );
			::unlink( temporary.c_str() );
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
			 "%s: unable to create temporary file name.", function );
			return -1;
		}
		output->descriptor = descriptor;
		output->mode       = FOLIO_OUTPUT_MODE_NAMED;
		arm_cleanup( output->temporary_path );

		if( replaced != nullptr )
		{
			take_attributes( descriptor, path, *replaced );
		}
		return 1;
	}
	set_temporary_error( error, function, path, directory, EEXIST );

	return -1;
}

/* Gives the unnamed file a hidden name beside the target, so that it can be
 * closed before it replaces the target. Called with the signals blocked. */
bool link_unnamed( folio_output_t *output )
{
	std::string directory;
	std::string name;

	split_path( output->path, directory, name );

	char descriptor_path[ 64 ];

	std::snprintf( descriptor_path, sizeof( descriptor_path ), "/proc/self/fd/%d", output->descriptor );

	for( int attempt = 0; attempt < maximum_name_attempts; attempt++ )
	{
		const std::string temporary = temporary_name( directory, name );

		if( ::linkat( AT_FDCWD, descriptor_path, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW ) == 0 )
		{
			output->temporary_path = ::strdup( temporary.c_str() );

			if( output->temporary_path == nullptr )
			{
				::unlink( temporary.c_str() );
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
	{
		signal_block blocked;

		discard( *output );
	}
	std::free( *output );
	*output = nullptr;

	return 1;
}

int folio_output_check_destination(
	const char *path,
	folio_file_t *source_file,
	mishap_error_t **error )
{
	static const char *function = "folio_output_check_destination";

	if( path == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid path.", function );
		return -1;
	}
	folio_output_t source {};

	source.has_source = source_identity( source_file, source.source_device, source.source_inode ) ? 1 : 0;

	if( path_is_source( path, source ) )
	{
		set_source_error( error, function, path );
		return -1;
	}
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
	if( output->mode != FOLIO_OUTPUT_MODE_NONE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid output file - already open.", function );
		return -1;
	}
	if( path == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid path.", function );
		return -1;
	}
	output->has_source = source_identity( source_file, output->source_device, output->source_inode ) ? 1 : 0;

	struct stat name_status {};
	struct stat target_status {};
	bool in_place           = false;
	bool follow_link        = false;
	const bool name_exists  = ::lstat( path, &name_status ) == 0;

	if( !name_exists && errno != ENOENT )
	{
		folio_internal_set_open_error( error, function, path, static_cast<uint32_t>( errno ) );
		return -1;
	}
	if( name_exists )
	{
		const bool resolved = ::stat( path, &target_status ) == 0;

		if( resolved && same_file( target_status, *output ) )
		{
			set_source_error( error, function, path );
			return -1;
		}
		if( S_ISLNK( name_status.st_mode ) )
		{
			/* A link to a device or to the program's own output is followed;
			 * a link to a regular file, or to nothing, is replaced. */
			in_place    = resolved && ( !S_ISREG( target_status.st_mode ) || is_standard_stream( target_status ) );
			follow_link = in_place;
		}
		else
		{
			in_place = !S_ISREG( name_status.st_mode );
		}
	}
	/* "dir/" names no file to put in place: opened as given, it fails as such. */
	in_place = in_place || path[ 0 ] == 0 || path[ std::strlen( path ) - 1 ] == '/';

	output->path = ::strdup( path );

	if( output->path == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create path.", function );
		return -1;
	}
	/* A regular file under the name, not a link, is what the output replaces. */
	const struct stat *replaced = name_exists && S_ISREG( name_status.st_mode ) ? &name_status : nullptr;
	const int result            = in_place ? open_in_place( output, path, follow_link, function, error )
	                                       : open_temporary( output, path, replaced, function, error );
	if( result != 1 )
	{
		free_paths( output );
		output->mode = FOLIO_OUTPUT_MODE_NONE;
	}
	return result;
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
	if( output->mode == FOLIO_OUTPUT_MODE_NONE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid output file - not open.", function );
		return -1;
	}
	signal_block blocked;

	auto fail = [ & ]( int error_number, const char *text ) {
		mishap_system_set_error( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_CLOSE_FAILED,
		 static_cast<uint32_t>( error_number ), "%s: %s: %s.", function, text, output->path );
		discard( output );
		return -1;
	};
	if( output->mode == FOLIO_OUTPUT_MODE_UNNAMED && !link_unnamed( output ) )
	{
		return fail( errno, "unable to link file" );
	}
	const int descriptor = output->descriptor;

	output->descriptor = -1;

	if( ::close( descriptor ) != 0 )
	{
		return fail( errno, "unable to close file" );
	}
	if( output->mode != FOLIO_OUTPUT_MODE_IN_PLACE )
	{
		/* The target may have become the source since it was opened. */
		if( path_is_source( output->path, *output ) )
		{
			set_source_error( error, function, output->path );
			discard( output );
			return -1;
		}
		if( ::rename( output->temporary_path, output->path ) != 0 )
		{
			return fail( errno, "unable to put file in place" );
		}
		/* The name is the target's now: nothing is left to remove. */
		std::free( output->temporary_path );
		output->temporary_path = nullptr;

		if( output->mode == FOLIO_OUTPUT_MODE_NAMED )
		{
			disarm_cleanup();
		}
	}
	output->mode = FOLIO_OUTPUT_MODE_NONE;
	free_paths( output );

	return 0;
}
