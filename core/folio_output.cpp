/*
 * Output files written whole or not at all: a temporary file beside the
 * target, put in place by a rename once it is complete, every step relative
 * to the target's directory.
 */
#include "core/folio_output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "core/folio_internal.h"

int folio_output_internal_allow_unnamed = 1;

void ( *folio_output_internal_step_hook )( int step ) = nullptr;

namespace {

constexpr mode_t output_file_mode = 0644;

/* A replacement starts readable by its owner alone, until it has taken what
 * the target it replaces allowed. */
constexpr mode_t replacement_file_mode = 0600;

constexpr mode_t permission_bits = 0777;
constexpr mode_t owner_bits      = 0700;
constexpr mode_t group_bits      = 0070;

constexpr char access_list_attribute[] = "system.posix_acl_access";

/* Owns a file descriptor for a scope. */
class descriptor_owner
{
public:
	explicit descriptor_owner( int descriptor ) : descriptor_( descriptor ) {}
	~descriptor_owner()
	{
		if( descriptor_ != -1 )
		{
			::close( descriptor_ );
		}
	}
	descriptor_owner( const descriptor_owner & ) = delete;
	descriptor_owner &operator=( const descriptor_owner & ) = delete;
	descriptor_owner( descriptor_owner &&other ) noexcept : descriptor_( other.release() ) {}
	descriptor_owner &operator=( descriptor_owner &&other ) noexcept
	{
		if( this != &other )
		{
			if( descriptor_ != -1 )
			{
				::close( descriptor_ );
			}
			descriptor_ = other.release();
		}
		return *this;
	}

	int get() const { return descriptor_; }
	explicit operator bool() const { return descriptor_ != -1; }

	int release()
	{
		const int descriptor = descriptor_;

		descriptor_ = -1;
		return descriptor;
	}

private:
	int descriptor_;
};

/* ---- Signals ----
 *
 * Every signal whose default action ends the process and that a process may
 * catch, but the faults that the program raises itself (SEGV, BUS, FPE, ILL,
 * which a handler could not return from), and every real-time signal. ABRT,
 * TRAP and SYS are among them: another process may send them, and abort()
 * raises ABRT where a handler can still run. While a named temporary file
 * exists, each one that is not ignored and has no handler of the program's
 * own removes the file, then ends the process as it would have. A write
 * itself ignores SIGXFSZ, so that one only comes from another process. */
constexpr int terminating_signals[] = {
	SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF,
	SIGIO,   SIGPWR,  SIGABRT, SIGTRAP, SIGSYS,
#ifdef SIGSTKFLT
	SIGSTKFLT,
#endif
#ifdef SIGEMT
	SIGEMT,
#endif
};

template <typename Visit>
void for_each_cleanup_signal( Visit visit )
{
	for( const int signal_number : terminating_signals )
	{
		visit( signal_number );
	}
	/* SIGRTMIN is a call in glibc: the first real-time signals are its own. */
	for( int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; signal_number++ )
	{
		visit( signal_number );
	}
}

/* The named temporary file the handler removes; static storage, since the
 * handler may only make async-signal-safe calls. One output at a time has
 * one. */
int cleanup_directory = -1;
char cleanup_name[ NAME_MAX + 1 ];
volatile sig_atomic_t cleanup_armed = 0;
struct sigaction previous_actions[ NSIG ];
bool handler_installed[ NSIG ];

extern "C" void remove_temporary_file_on_signal( int signal_number )
{
	if( cleanup_armed != 0 )
	{
		::unlinkat( cleanup_directory, cleanup_name, 0 );
		cleanup_armed = 0;
	}
	/* The signal is blocked while its handler runs: raised again under its
	 * default action, it ends the process as it would have. */
	::signal( signal_number, SIG_DFL );
	::raise( signal_number );
}

/* Blocks the cleanup signals for its lifetime, so that a temporary file is
 * never created, named or renamed without the handler knowing of it. */
class signal_block
{
public:
	signal_block()
	{
		sigset_t blocked;

		sigemptyset( &blocked );
		for_each_cleanup_signal( [ &blocked ]( int signal_number ) { sigaddset( &blocked, signal_number ); } );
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
void arm_cleanup( int directory, const char *name )
{
	std::memcpy( cleanup_name, name, std::strlen( name ) + 1 );
	cleanup_directory = directory;

	for_each_cleanup_signal( []( int signal_number ) {
		struct sigaction current {};

		handler_installed[ signal_number ] = false;

		if( ::sigaction( signal_number, nullptr, &current ) != 0 || current.sa_handler != SIG_DFL )
		{
			return;
		}
		struct sigaction action {};

		action.sa_handler = remove_temporary_file_on_signal;
		sigemptyset( &action.sa_mask );

		handler_installed[ signal_number ] = ::sigaction( signal_number, &action, &( previous_actions[ signal_number ] ) ) == 0;
	} );
	cleanup_armed = 1;
}

/* Called with the signals blocked. */
void disarm_cleanup()
{
	cleanup_armed = 0;

	for_each_cleanup_signal( []( int signal_number ) {
		if( handler_installed[ signal_number ] )
		{
			::sigaction( signal_number, &( previous_actions[ signal_number ] ), nullptr );
			handler_installed[ signal_number ] = false;
		}
	} );
}

void step( int reached )
{
	if( folio_output_internal_step_hook != nullptr )
	{
		folio_output_internal_step_hook( reached );
	}
}

/* ---- What a file is ---- */

/* One file: the same device and inode. */
bool same_file( const struct stat &first, const struct stat &second )
{
	return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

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

bool is_written_in_place( const struct stat &status )
{
	return S_ISCHR( status.st_mode ) || S_ISBLK( status.st_mode ) || S_ISFIFO( status.st_mode );
}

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

/* ---- Access ---- */

/* The name of an open file in /proc, where that name leads to this very file:
 * a /proc of another process namespace, or none, leaves the file unnamed. */
bool descriptor_path( int descriptor, char ( &path )[ 64 ] )
{
	struct stat named {};
	struct stat opened {};

	std::snprintf( path, sizeof( path ), "/proc/self/fd/%d", descriptor );

	return ::stat( path, &named ) == 0 && ::fstat( descriptor, &opened ) == 0 && same_file( named, opened );
}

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

/* What the new file is to take its access from: the regular file it
 * replaces, or the file a replaced link led to. */
struct access_origin
{
	const struct stat *replaced = nullptr; /* a regular file under the target's name */
	const struct stat *linked   = nullptr; /* the file a link under the name led to */

	bool any() const { return replaced != nullptr || linked != nullptr; }
};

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
	if( !check_resolved_target( opened, folio_output_mount_of( descriptor.get() ), output->source, function,
	                            output->path, error ) )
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

/* What the target's name leads to, found one link at a time. */
struct target_view
{
	bool exists = false;         /* something, a link at least, stands under the name */
	struct stat named {};        /* that, not followed */
	bool resolved = false;       /* the far end of the name is known */
	struct stat status {};       /* that far end: the file itself when the name is no link */
	uint64_t mount_id = 0;       /* the mount that far end lies in, where known */
	bool followed = false;       /* a link walked to its end through trusted links only */
	bool through_descriptor = false; /* the end is reached through a descriptor link of the process */
	descriptor_owner end_folder { -1 }; /* where the end lies, when a link was followed */
	std::string end_name;        /* its name there */
};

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
	struct stat source_status {};

	if( source_file != nullptr && source_file->descriptor != -1 && ::fstat( source_file->descriptor, &source_status ) == 0 )
	{
		output->source = new( std::nothrow ) folio_output_stores_t;

		if( output->source == nullptr )
		{
			release( output );
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
			 "%s: unable to create source stores.", function );
			return false;
		}
		folio_output_stores_of_file( source_status, folio_output_mount_of( source_file->descriptor ), *( output->source ) );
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
		struct stat status {};
		uint64_t mount_id = 0;
		std::string unknown;

		if( status_of( output->directory, output->name, 0, status, mount_id )
		 && refuse_overlap( overlap_with_source( status, mount_id, output->source, unknown ), unknown, error, function,
		                    output->path ) )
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
