// Output files written whole or not at all: replaced only when complete, never
// the source under any name, nothing left behind by a failure, a signal or a
// file size limit, the mode, owner and access list of a replaced file carried
// over (in a group folder too), a name that changes between its check and its
// open never written, a device in use never written, targets that can never
// be written refused at their check, in both the unnamed and the named
// temporary form.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <grp.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <regex>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "core/folio_file.h"
#include "core/folio_output.h"
#include "core/folio_output_internal.h"

namespace {

std::string read_file( const std::string &path )
{
	std::ifstream stream( path, std::ios::binary );
	return std::string( std::istreambuf_iterator<char>( stream ), std::istreambuf_iterator<char>() );
}

void write_file( const std::string &path, const std::string &data )
{
	std::ofstream stream( path, std::ios::binary | std::ios::trunc );
	stream << data;
}

// A fresh directory per test, removed with what is left in it.
class scratch_directory
{
public:
	scratch_directory()
	{
		char pattern[] = "/tmp/output-test-XXXXXX";
		path_          = mkdtemp( pattern );
	}
	~scratch_directory()
	{
		std::error_code ignored;
		std::filesystem::remove_all( path_, ignored );
	}
	std::string operator/( const std::string &name ) const { return path_ + "/" + name; }

	std::set<std::string> entries() const
	{
		std::set<std::string> names;
		DIR *directory = opendir( path_.c_str() );

		while( const dirent *entry = readdir( directory ) )
		{
			const std::string name = entry->d_name;

			if( name != "." && name != ".." )
			{
				names.insert( name );
			}
		}
		closedir( directory );
		return names;
	}

private:
	std::string path_;
};

// Runs a test body once with unnamed temporary files and once with named ones.
class output : public testing::TestWithParam<bool>
{
protected:
	void SetUp() override { folio_output_internal_allow_unnamed = GetParam() ? 1 : 0; }
	void TearDown() override
	{
		folio_output_internal_allow_unnamed = 1;
		folio_output_internal_step_hook     = nullptr;
	}
};

// What a test does where another process could, at a step of the output.
std::function<void( int )> step_action;

void run_step_action( int step )
{
	if( step_action )
	{
		step_action( step );
	}
}

// The exit status of a child process that runs body, a test of its own.
int in_child( const std::function<int()> &body )
{
	const pid_t child = fork();

	if( child == 0 )
	{
		// A signal with a core dump must not leave one behind.
		const rlimit no_core = { 0, 0 };
		setrlimit( RLIMIT_CORE, &no_core );
		_exit( body() );
	}
	int status = -1;
	waitpid( child, &status, 0 );
	return status;
}

INSTANTIATE_TEST_SUITE_P( forms, output, testing::Values( true, false ),
                          []( const testing::TestParamInfo<bool> &info ) { return info.param ? "unnamed" : "named"; } );

// Writes data to path in one piece; -1 at the first failing step.
int write_output( const std::string &path, const std::string &data, folio_file_t *source = nullptr,
                  mishap_error_t **error = nullptr )
{
	folio_output_t *file = nullptr;

	if( folio_output_initialize( &file, error ) != 1 )
	{
		return -1;
	}
	int result = folio_output_open( file, path.c_str(), source, error ) == 1 ? 1 : -1;

	if( result == 1 && folio_output_write_buffer( file, reinterpret_cast<const uint8_t *>( data.data() ), data.size(), error )
	                    != static_cast<ssize_t>( data.size() ) )
	{
		result = -1;
	}
	if( result == 1 && folio_output_close( file, error ) != 0 )
	{
		result = -1;
	}
	folio_output_free( &file, nullptr );

	return result;
}

// Checks path as a new output's target; the output is freed at once.
int check_destination( const char *path, folio_file_t *source, mishap_error_t **error )
{
	folio_output_t *file = nullptr;

	if( folio_output_initialize( &file, error ) != 1 )
	{
		return -1;
	}
	const int result = folio_output_check_destination( file, path, source, error );

	folio_output_free( &file, nullptr );
	return result;
}

struct open_source
{
	explicit open_source( const std::string &path )
	{
		EXPECT_EQ( folio_file_initialize( &file, nullptr ), 1 );
		EXPECT_EQ( folio_file_open( file, path.c_str(), FOLIO_ACCESS_FLAG_READ, nullptr ), 1 );
	}
	~open_source() { folio_file_free( &file, nullptr ); }
	folio_file_t *file = nullptr;
};

TEST_P( output, new_and_replaced_targets_are_whole_with_nothing_left_beside_them )
{
	scratch_directory directory;
	const mode_t mask = umask( 022 );

	ASSERT_EQ( write_output( directory / "out", "first" ), 1 );
	EXPECT_EQ( read_file( directory / "out" ), "first" );

	struct stat status {};
	ASSERT_EQ( stat( ( directory / "out" ).c_str(), &status ), 0 );
	EXPECT_EQ( status.st_mode & 07777, 0644u );

	// An older, longer target is replaced, not overwritten: no tail survives.
	write_file( directory / "old", std::string( 1000, 'x' ) );
	ASSERT_EQ( write_output( directory / "old", "new" ), 1 );
	EXPECT_EQ( read_file( directory / "old" ), "new" );

	ASSERT_EQ( write_output( directory / "empty", "" ), 1 );
	EXPECT_EQ( read_file( directory / "empty" ), "" );

	EXPECT_EQ( directory.entries(), ( std::set<std::string> { "out", "old", "empty" } ) );
	umask( mask );
}

TEST_P( output, a_failed_run_leaves_the_old_target_as_it_was )
{
	scratch_directory directory;
	write_file( directory / "out", "the complete output of an earlier run" );

	folio_output_t *file = nullptr;
	ASSERT_EQ( folio_output_initialize( &file, nullptr ), 1 );
	ASSERT_EQ( folio_output_open( file, ( directory / "out" ).c_str(), nullptr, nullptr ), 1 );
	ASSERT_EQ( folio_output_write_buffer( file, reinterpret_cast<const uint8_t *>( "partial" ), 7, nullptr ), 7 );

	// Until it is closed, the output is invisible under the target's name;
	// the named form shows as one hidden file beside it.
	EXPECT_EQ( read_file( directory / "out" ), "the complete output of an earlier run" );
	EXPECT_EQ( directory.entries().size(), GetParam() ? 1u : 2u );
	EXPECT_EQ( folio_output_free( &file, nullptr ), 1 );

	EXPECT_EQ( read_file( directory / "out" ), "the complete output of an earlier run" );
	EXPECT_EQ( directory.entries(), ( std::set<std::string> { "out" } ) );
}

TEST_P( output, the_source_is_never_the_target )
{
	scratch_directory directory;
	const std::string evidence = "evidence that must not change";

	write_file( directory / "source", evidence );
	ASSERT_EQ( symlink( ( directory / "source" ).c_str(), ( directory / "symbolic" ).c_str() ), 0 );
	ASSERT_EQ( link( ( directory / "source" ).c_str(), ( directory / "hard" ).c_str() ), 0 );

	open_source source( directory / "source" );

	for( const char *name : { "source", "symbolic", "hard" } )
	{
		const std::string path = directory / name;
		mishap_error_t *error  = nullptr;

		EXPECT_EQ( check_destination( path.c_str(), source.file, &error ), -1 ) << name;
		ASSERT_NE( error, nullptr );
		EXPECT_EQ( mishap_error_matches( error, 'I', 1 ), 1 );
		EXPECT_EQ( std::string( error->messages[ 0 ] ),
		           "folio_output_check_destination: destination is the source file: " + path + "." );
		mishap_error_free( &error );

		EXPECT_EQ( write_output( path, "output", source.file, &error ), -1 ) << name;
		ASSERT_NE( error, nullptr );
		EXPECT_EQ( std::string( error->messages[ 0 ] ), "folio_output_open: destination is the source file: " + path + "." );
		mishap_error_free( &error );
	}
	EXPECT_EQ( read_file( directory / "source" ), evidence );
	EXPECT_EQ( directory.entries(), ( std::set<std::string> { "source", "symbolic", "hard" } ) );

	// Any other target passes, and no source means no check.
	EXPECT_EQ( check_destination( ( directory / "other" ).c_str(), source.file, nullptr ), 1 );
	EXPECT_EQ( check_destination( ( directory / "source" ).c_str(), nullptr, nullptr ), 1 );
}

TEST_P( output, a_target_that_becomes_the_source_while_written_is_refused_at_the_close )
{
	scratch_directory directory;
	write_file( directory / "source", "evidence" );
	open_source source( directory / "source" );

	folio_output_t *file = nullptr;
	mishap_error_t *error = nullptr;
	ASSERT_EQ( folio_output_initialize( &file, nullptr ), 1 );
	ASSERT_EQ( folio_output_open( file, ( directory / "out" ).c_str(), source.file, nullptr ), 1 );
	ASSERT_EQ( folio_output_write_buffer( file, reinterpret_cast<const uint8_t *>( "output" ), 6, nullptr ), 6 );

	ASSERT_EQ( link( ( directory / "source" ).c_str(), ( directory / "out" ).c_str() ), 0 );
	EXPECT_EQ( folio_output_close( file, &error ), -1 );
	ASSERT_NE( error, nullptr );
	EXPECT_EQ( std::string( error->messages[ 0 ] ),
	           "folio_output_close: destination is the source file: " + ( directory / "out" ) + "." );
	mishap_error_free( &error );
	folio_output_free( &file, nullptr );

	EXPECT_EQ( read_file( directory / "source" ), "evidence" );
	EXPECT_EQ( directory.entries(), ( std::set<std::string> { "source", "out" } ) );
}

TEST_P( output, a_planted_link_is_replaced_and_its_victim_kept )
{
	scratch_directory directory;
	write_file( directory / "victim", "not yours" );
	ASSERT_EQ( symlink( ( directory / "victim" ).c_str(), ( directory / "out" ).c_str() ), 0 );
	ASSERT_EQ( symlink( ( directory / "nowhere" ).c_str(), ( directory / "dangling" ).c_str() ), 0 );

	ASSERT_EQ( write_output( directory / "out", "output" ), 1 );
	ASSERT_EQ( write_output( directory / "dangling", "output" ), 1 );

	for( const char *name : { "out", "dangling" } )
	{
		struct stat status {};
		ASSERT_EQ( lstat( ( directory / name ).c_str(), &status ), 0 );
		EXPECT_TRUE( S_ISREG( status.st_mode ) ) << name;
		EXPECT_EQ( read_file( directory / name ), "output" );
	}
	EXPECT_EQ( read_file( directory / "victim" ), "not yours" );
	EXPECT_EQ( directory.entries(), ( std::set<std::string> { "victim", "out", "dangling" } ) );
}

TEST_P( output, devices_and_links_to_them_are_written_in_place )
{
	scratch_directory directory;
	ASSERT_EQ( symlink( "/dev/null", ( directory / "null" ).c_str() ), 0 );

	EXPECT_EQ( write_output( "/dev/null", "discarded" ), 1 );
	EXPECT_EQ( write_output( directory / "null", "discarded" ), 1 );

	struct stat status {};
	ASSERT_EQ( lstat( ( directory / "null" ).c_str(), &status ), 0 );
	EXPECT_TRUE( S_ISLNK( status.st_mode ) );

	// A full device fails the write, as before.
	mishap_error_t *error = nullptr;
	EXPECT_EQ( write_output( "/dev/full", "lost", nullptr, &error ), -1 );
	ASSERT_NE( error, nullptr );
	EXPECT_EQ( std::string( error->messages[ 0 ] ), "folio_output_write_buffer: unable to write to file with error: "
	                                                 "No space left on device" );
	mishap_error_free( &error );
	EXPECT_EQ( directory.entries(), ( std::set<std::string> { "null" } ) );
}

TEST_P( output, open_failures_name_the_target )
{
	scratch_directory directory;
	mishap_error_t *error = nullptr;

	EXPECT_EQ( write_output( directory / "missing/out", "x", nullptr, &error ), -1 );
	ASSERT_NE( error, nullptr );
	EXPECT_EQ( mishap_error_matches( error, 'I', 7 ), 1 );
	EXPECT_EQ( std::string( error->messages[ 0 ] ), "folio_output_open: no such file: " + ( directory / "missing/out" ) + "." );
	mishap_error_free( &error );

	// A folder given as the target is opened as given, and refused as such.
	EXPECT_EQ( write_output( directory / "", "x", nullptr, &error ), -1 );
	ASSERT_NE( error, nullptr );
	mishap_error_free( &error );

	folio_output_t *file = nullptr;
	EXPECT_EQ( folio_output_open( nullptr, "x", nullptr, &error ), -1 );
	EXPECT_STREQ( error->messages[ 0 ], "folio_output_open: invalid output file." );
	mishap_error_free( &error );
	ASSERT_EQ( folio_output_initialize( &file, nullptr ), 1 );
	EXPECT_EQ( folio_output_close( file, &error ), -1 );
	EXPECT_STREQ( error->messages[ 0 ], "folio_output_close: invalid output file - not open." );
	mishap_error_free( &error );
	folio_output_free( &file, nullptr );
	EXPECT_TRUE( directory.entries().empty() );
}

// A child process opens an output over an old target, writes part of it and
// is ended by a signal: neither a partial target nor a temporary file stays.
TEST_P( output, a_signal_in_the_middle_of_a_write_leaves_nothing_behind )
{
	// Every signal that would end the program and that it may catch; SIGUSR1
	// once more, ignored by the caller, stays ignored until SIGTERM comes.
	const struct
	{
		int signal_number;
		bool ignored_first;
	} cases[] = { { SIGHUP, false },    { SIGINT, false },  { SIGQUIT, false },    { SIGPIPE, false },
	              { SIGALRM, false },   { SIGTERM, false }, { SIGUSR1, false },    { SIGUSR2, false },
	              { SIGXFSZ, false },   { SIGXCPU, false }, { SIGVTALRM, false },  { SIGPROF, false },
	              { SIGIO, false },     { SIGPWR, false },  { SIGSTKFLT, false },  { SIGRTMIN, false },
	              { SIGRTMIN + 1, false }, { SIGRTMAX, false }, { SIGABRT, false },  { SIGTRAP, false },
	              { SIGSYS, false },    { SIGUSR1, true } };

	for( const auto &[ signal_number, ignored_first ] : cases )
	{
		scratch_directory directory;
		write_file( directory / "out", "old" );

		int ready[ 2 ];
		ASSERT_EQ( pipe( ready ), 0 );

		const pid_t child = fork();
		ASSERT_NE( child, -1 );

		if( child == 0 )
		{
			const rlimit no_core = { 0, 0 };
			setrlimit( RLIMIT_CORE, &no_core );

			if( ignored_first )
			{
				signal( signal_number, SIG_IGN );
			}
			folio_output_t *file = nullptr;

			if( folio_output_initialize( &file, nullptr ) != 1
			 || folio_output_open( file, ( directory / "out" ).c_str(), nullptr, nullptr ) != 1
			 || folio_output_write_buffer( file, reinterpret_cast<const uint8_t *>( "partial" ), 7, nullptr ) != 7 )
			{
				_exit( 2 );
			}
			if( write( ready[ 1 ], "r", 1 ) != 1 )
			{
				_exit( 3 );
			}
			for( ;; )
			{
				pause();
			}
		}
		char byte = 0;
		ASSERT_EQ( read( ready[ 0 ], &byte, 1 ), 1 );
		ASSERT_EQ( kill( child, signal_number ), 0 );

		int status = 0;

		if( ignored_first )
		{
			// Still alive, its file still there: the caller's choice held.
			usleep( 50000 );
			EXPECT_EQ( waitpid( child, &status, WNOHANG ), 0 );
			EXPECT_EQ( directory.entries().size(), GetParam() ? 1u : 2u );
			ASSERT_EQ( kill( child, SIGTERM ), 0 );
		}
		ASSERT_EQ( waitpid( child, &status, 0 ), child );
		close( ready[ 0 ] );
		close( ready[ 1 ] );

		ASSERT_TRUE( WIFSIGNALED( status ) ) << signal_number;
		EXPECT_EQ( WTERMSIG( status ), ignored_first ? SIGTERM : signal_number );
		EXPECT_EQ( read_file( directory / "out" ), "old" );
		EXPECT_EQ( directory.entries(), ( std::set<std::string> { "out" } ) );
	}
}

// The program's own abort() removes the temporary file before it ends the
// process.
TEST_P( output, an_abort_of_the_program_leaves_nothing_behind )
{
	scratch_directory directory;
	write_file( directory / "out", "old" );

	const int status = in_child( [ & ] {
		folio_output_t *file = nullptr;

		if( folio_output_initialize( &file, nullptr ) == 1
		 && folio_output_open( file, ( directory / "out" ).c_str(), nullptr, nullptr ) == 1
		 && folio_output_write_buffer( file, reinterpret_cast<const uint8_t *>( "partial" ), 7, nullptr ) == 7 )
		{
			std::abort();
		}
		return 2;
	} );
	ASSERT_TRUE( WIFSIGNALED( status ) );
	EXPECT_EQ( WTERMSIG( status ), SIGABRT );
	EXPECT_EQ( read_file( directory / "out" ), "old" );
	EXPECT_EQ( directory.entries(), ( std::set<std::string> { "out" } ) );
}

// A file size limit makes the write fail half way, whatever the action of
// SIGXFSZ: the write reports it, the output is discarded, and the action is
// the caller's again afterwards.
TEST_P( output, a_file_size_limit_fails_the_write_and_leaves_the_signal_action_as_it_was )
{
	for( const auto action : { SIG_IGN, SIG_DFL } )
	{
		scratch_directory directory;
		write_file( directory / "out", "old" );

		const pid_t child = fork();
		ASSERT_NE( child, -1 );

		if( child == 0 )
		{
			signal( SIGXFSZ, action );

			const rlimit limit = { 4096, 4096 };
			setrlimit( RLIMIT_FSIZE, &limit );

			const std::string data( 10000, 'd' );
			mishap_error_t *error = nullptr;

			if( write_output( directory / "out", data, nullptr, &error ) != -1 || error == nullptr
			 || std::string( error->messages[ 0 ] ) != "folio_output_write_buffer: unable to write to file with error: "
			                                           "File too large" )
			{
				_exit( 1 );
			}
			struct sigaction current {};
			_exit( sigaction( SIGXFSZ, nullptr, &current ) == 0 && current.sa_handler == action ? 0 : 2 );
		}
		int status = 0;
		ASSERT_EQ( waitpid( child, &status, 0 ), child );

		ASSERT_TRUE( WIFEXITED( status ) );
		EXPECT_EQ( WEXITSTATUS( status ), 0 );
		EXPECT_EQ( read_file( directory / "out" ), "old" );
		EXPECT_EQ( directory.entries(), ( std::set<std::string> { "out" } ) );
	}
}

// The access control list user::rw-, user:65534:r--, group::r--, mask::r--,
// other::---, as its extended attribute holds it: a version, then entries of
// tag, permissions and id, little-endian.
std::string access_list_value()
{
	std::string value;

	auto put = [ &value ]( uint32_t number, size_t size ) {
		for( size_t index = 0; index < size; index++ )
		{
			value += static_cast<char>( ( number >> ( 8 * index ) ) & 0xff );
		}
	};
	constexpr uint32_t undefined_id = 0xffffffff;
	const struct
	{
		uint16_t tag;
		uint16_t permissions;
		uint32_t id;
	} entries[] = { { 0x01, 6, undefined_id }, { 0x02, 4, 65534 }, { 0x04, 4, undefined_id },
	                { 0x10, 4, undefined_id }, { 0x20, 0, undefined_id } };

	put( 2, 4 );

	for( const auto &entry : entries )
	{
		put( entry.tag, 2 );
		put( entry.permissions, 2 );
		put( entry.id, 4 );
	}
	return value;
}

std::string read_access_list( const std::string &path )
{
	char value[ 256 ];
	const ssize_t size = getxattr( path.c_str(), "system.posix_acl_access", value, sizeof( value ) );

	return size < 0 ? std::string() : std::string( value, static_cast<size_t>( size ) );
}

// A replaced file gives its permission bits, owner (where the process may
// set it) and access control list to the new file, not its set-user-ID bit;
// a list the directory's default would add to a file that had none is not
// kept.
TEST_P( output, a_replacement_takes_the_mode_owner_and_access_list_of_the_file_it_replaces )
{
	scratch_directory directory;
	const bool privileged = geteuid() == 0;
	const std::string list = access_list_value();

	write_file( directory / "plain", "old" );
	write_file( directory / "listed", "old" );

	if( privileged )
	{
		ASSERT_EQ( chown( ( directory / "plain" ).c_str(), 65534, 65534 ), 0 );
	}
	ASSERT_EQ( chmod( ( directory / "plain" ).c_str(), 04750 ), 0 );
	ASSERT_EQ( chmod( ( directory / "listed" ).c_str(), 0640 ), 0 );

	const bool lists = setxattr( ( directory / "listed" ).c_str(), "system.posix_acl_access", list.data(), list.size(), 0 ) == 0
	                && setxattr( ( directory / "" ).c_str(), "system.posix_acl_default", list.data(), list.size(), 0 ) == 0;

	ASSERT_EQ( write_output( directory / "plain", "new" ), 1 );
	ASSERT_EQ( write_output( directory / "listed", "new" ), 1 );

	struct stat status {};
	ASSERT_EQ( stat( ( directory / "plain" ).c_str(), &status ), 0 );
	EXPECT_EQ( status.st_mode & 07777, 0750u );

	if( privileged )
	{
		EXPECT_EQ( status.st_uid, 65534u );
		EXPECT_EQ( status.st_gid, 65534u );
	}
	EXPECT_EQ( read_access_list( directory / "plain" ), "" );
	EXPECT_EQ( read_file( directory / "plain" ), "new" );

	if( lists )
	{
		ASSERT_EQ( stat( ( directory / "listed" ).c_str(), &status ), 0 );
		EXPECT_EQ( status.st_mode & 07777, 0640u );
		EXPECT_EQ( read_access_list( directory / "listed" ), list );
	}
	EXPECT_EQ( directory.entries(), ( std::set<std::string> { "plain", "listed" } ) );
}

// A signal that comes while the finished file has its temporary name waits
// for the rename: the target is whole, no copy stays beside it, and the
// process still ends by that signal.
TEST_P( output, a_signal_between_naming_and_renaming_waits_for_the_rename )
{
	for( const int signal_number : { SIGQUIT, SIGPIPE, SIGUSR1, SIGRTMIN, SIGABRT, SIGTRAP, SIGSYS } )
	{
		scratch_directory directory;
		write_file( directory / "out", "old" );

		const int status = in_child( [ & ] {
			folio_output_internal_step_hook = run_step_action;
			step_action = [ & ]( int step ) {
				if( step == FOLIO_OUTPUT_STEP_RENAME )
				{
					kill( getpid(), signal_number );
				}
			};
			write_output( directory / "out", "new" );
			return 0;
		} );
		ASSERT_TRUE( WIFSIGNALED( status ) ) << signal_number;
		EXPECT_EQ( WTERMSIG( status ), signal_number );
		EXPECT_EQ( read_file( directory / "out" ), "new" );
		EXPECT_EQ( directory.entries(), ( std::set<std::string> { "out" } ) );
	}
}

// The name is checked, then opened: whatever it has become by then is not
// written unless it is the very device or FIFO that was checked.
TEST_P( output, a_name_changed_between_its_check_and_its_open_is_never_written )
{
	scratch_directory directory;
	const std::string out    = directory / "out";
	const std::string victim = directory / "victim";
	mishap_error_t *error    = nullptr;

	write_file( victim, "not yours" );
	folio_output_internal_step_hook = run_step_action;

	// Each link of a chain is read once: out leads through x to /dev/null
	// when it is looked at, and switching either link before the open
	// changes nothing that is written.
	for( const std::string &switched : { directory / "x", out } )
	{
		unlink( out.c_str() );
		unlink( ( directory / "x" ).c_str() );
		ASSERT_EQ( symlink( "x", out.c_str() ), 0 );
		ASSERT_EQ( symlink( "/dev/null", ( directory / "x" ).c_str() ), 0 );

		bool reached = false;
		step_action = [ & ]( int step ) {
			if( step == FOLIO_OUTPUT_STEP_OPEN_IN_PLACE )
			{
				reached = true;
				unlink( switched.c_str() );
				symlink( victim.c_str(), switched.c_str() );
			}
		};
		EXPECT_EQ( write_output( out, "output" ), 1 ) << switched;
		EXPECT_TRUE( reached );
		EXPECT_EQ( read_file( victim ), "not yours" );
	}

	// A device node swapped for a regular file (mknod needs privileges).
	const std::string node = directory / "node";

	if( mknod( node.c_str(), S_IFCHR | 0600, makedev( 1, 3 ) ) == 0 )
	{
		write_file( directory / "copy", "not yours either" );
		step_action = [ & ]( int step ) {
			if( step == FOLIO_OUTPUT_STEP_OPEN_IN_PLACE )
			{
				rename( ( directory / "copy" ).c_str(), node.c_str() );
			}
		};
		EXPECT_EQ( write_output( node, "output", nullptr, &error ), -1 );
		ASSERT_NE( error, nullptr );
		EXPECT_EQ( std::string( error->messages[ 0 ] ), "folio_output_open: target changed while it was opened: " + node + "." );
		mishap_error_free( &error );
		EXPECT_EQ( read_file( node ), "not yours either" );
	}
	EXPECT_EQ( read_file( victim ), "not yours" );
}

// Whoever may rename files in the directory can put another file under the
// temporary name before the rename: the run then fails instead of reporting
// a target that is not what it wrote.
TEST_P( output, a_temporary_file_swapped_before_the_rename_fails_the_run )
{
	scratch_directory directory;
	write_file( directory / "planted", "not the output" );
	folio_output_internal_step_hook = run_step_action;

	step_action = [ & ]( int step ) {
		if( step != FOLIO_OUTPUT_STEP_RENAME )
		{
			return;
		}
		for( const std::string &name : directory.entries() )
		{
			if( name.rfind( ".out.", 0 ) == 0 )
			{
				rename( ( directory / name ).c_str(), ( directory / "moved" ).c_str() );
				rename( ( directory / "planted" ).c_str(), ( directory / name ).c_str() );
			}
		}
	};
	mishap_error_t *error = nullptr;

	EXPECT_EQ( write_output( directory / "out", "output", nullptr, &error ), -1 );
	ASSERT_NE( error, nullptr );
	EXPECT_EQ( std::string( error->messages[ 0 ] ),
	           "folio_output_close: target changed while it was put in place: " + ( directory / "out" ) + "." );
	mishap_error_free( &error );
	EXPECT_EQ( read_file( directory / "moved" ), "output" );
}

// A link that another user placed under the name is replaced, even one that
// leads to a device: that user cannot choose what a privileged run writes.
TEST_P( output, a_link_of_another_user_is_replaced_not_followed )
{
	if( geteuid() != 0 )
	{
		GTEST_SKIP() << "needs root to give a link to another user";
	}
	scratch_directory directory;
	const std::string out = directory / "out";

	ASSERT_EQ( symlink( "/dev/null", out.c_str() ), 0 );
	ASSERT_EQ( lchown( out.c_str(), 65534, 65534 ), 0 );
	ASSERT_EQ( write_output( out, "output" ), 1 );

	struct stat status {};
	ASSERT_EQ( lstat( out.c_str(), &status ), 0 );
	EXPECT_TRUE( S_ISREG( status.st_mode ) );
	EXPECT_EQ( status.st_uid, 0u );
	EXPECT_EQ( read_file( out ), "output" );
}

// A link under the name is replaced by a file that gives nobody more than
// the file it led to: no more bits, and group bits only for that file's
// group.
TEST_P( output, a_replaced_link_gives_no_more_than_the_file_it_led_to )
{
	scratch_directory directory;
	const mode_t mask = umask( 022 );

	const struct
	{
		const char *name;
		mode_t mode;
		bool foreign_group;
		mode_t expected;
	} cases[] = { { "private", 0600, false, 0600 }, { "shared", 0640, false, 0640 }, { "open", 0666, false, 0644 },
	              { "foreign", 0664, true, 0604 } };

	for( const auto &[ name, mode, foreign_group, expected ] : cases )
	{
		const std::string linked = directory / name;
		const std::string out    = directory / ( std::string( name ) + ".out" );

		write_file( linked, "linked" );

		if( foreign_group && chown( linked.c_str(), static_cast<uid_t>( -1 ), 65534 ) != 0 )
		{
			continue;
		}
		ASSERT_EQ( chmod( linked.c_str(), mode ), 0 );
		ASSERT_EQ( symlink( linked.c_str(), out.c_str() ), 0 );
		ASSERT_EQ( write_output( out, "output" ), 1 );

		struct stat status {};
		ASSERT_EQ( lstat( out.c_str(), &status ), 0 );
		EXPECT_TRUE( S_ISREG( status.st_mode ) ) << name;
		EXPECT_EQ( status.st_mode & 07777, expected ) << name;
		EXPECT_EQ( read_file( out ), "output" );
		EXPECT_EQ( read_file( linked ), "linked" );
	}
	umask( mask );
}

// Two nodes of one device are one file, whatever their names and inodes.
TEST_P( output, a_second_node_of_the_source_device_is_the_source )
{
	scratch_directory directory;
	const std::string first  = directory / "first";
	const std::string second = directory / "second";

	if( mknod( first.c_str(), S_IFCHR | 0600, makedev( 1, 3 ) ) != 0
	 || mknod( second.c_str(), S_IFCHR | 0600, makedev( 1, 3 ) ) != 0 )
	{
		GTEST_SKIP() << "needs the privilege to make device nodes";
	}
	open_source source( first );
	mishap_error_t *error = nullptr;

	EXPECT_EQ( check_destination( second.c_str(), source.file, &error ), -1 );
	ASSERT_NE( error, nullptr );
	EXPECT_EQ( std::string( error->messages[ 0 ] ),
	           "folio_output_check_destination: destination is the source file: " + second + "." );
	mishap_error_free( &error );

	EXPECT_EQ( write_output( second, "output", source.file, &error ), -1 );
	ASSERT_NE( error, nullptr );
	EXPECT_EQ( std::string( error->messages[ 0 ] ), "folio_output_open: destination is the source file: " + second + "." );
	mishap_error_free( &error );

	// Another device is not the source.
	EXPECT_EQ( write_output( "/dev/zero", "output", source.file ), 1 );
}

// The regular file that standard output or error goes to is never the
// target, under its own name or as /dev/stdout; a pipe behind /dev/stdout is
// written in place.
TEST_P( output, the_file_of_standard_output_or_error_is_never_the_target )
{
	scratch_directory directory;
	const std::string stream = directory / "stream";

	for( const int descriptor : { STDOUT_FILENO, STDERR_FILENO } )
	{
		const std::string device = descriptor == STDOUT_FILENO ? "/dev/stdout" : "/dev/stderr";

		write_file( stream, "" );

		const int status = in_child( [ & ] {
			const int file = open( stream.c_str(), O_WRONLY | O_APPEND );

			if( file == -1 || dup2( file, descriptor ) == -1 )
			{
				return 10;
			}
			for( const std::string &path : { stream, device } )
			{
				mishap_error_t *error = nullptr;

				if( check_destination( path.c_str(), nullptr, &error ) != -1
				 || std::string( error->messages[ 0 ] )
				        != "folio_output_check_destination: destination is the standard output or error: " + path + "." )
				{
					return 11;
				}
				mishap_error_free( &error );

				if( write_output( path, "output", nullptr, &error ) != -1
				 || std::string( error->messages[ 0 ] )
				        != "folio_output_open: destination is the standard output or error: " + path + "." )
				{
					return 12;
				}
				mishap_error_free( &error );
			}
			return 0;
		} );
		ASSERT_TRUE( WIFEXITED( status ) );
		EXPECT_EQ( WEXITSTATUS( status ), 0 ) << device;
		EXPECT_EQ( read_file( stream ), "" );
	}
	int through[ 2 ];
	ASSERT_EQ( pipe( through ), 0 );

	const int status = in_child( [ & ] {
		close( through[ 0 ] );
		return dup2( through[ 1 ], STDOUT_FILENO ) != -1 && write_output( "/dev/stdout", "through the pipe" ) == 1 ? 0 : 1;
	} );
	close( through[ 1 ] );

	char buffer[ 64 ] {};
	const ssize_t read_count = read( through[ 0 ], buffer, sizeof( buffer ) );
	close( through[ 0 ] );

	EXPECT_EQ( WEXITSTATUS( status ), 0 );
	EXPECT_EQ( std::string( buffer, static_cast<size_t>( std::max<ssize_t>( read_count, 0 ) ) ), "through the pipe" );
	EXPECT_EQ( directory.entries(), ( std::set<std::string> { "stream" } ) );
}

// Sets or clears the append-only flag of a folder; false where the file
// system or the privileges do not allow it.
bool set_append_only( const std::string &path, bool append_only )
{
	const int descriptor = open( path.c_str(), O_RDONLY | O_DIRECTORY );
	int flags            = 0;
	bool done            = descriptor != -1 && ioctl( descriptor, FS_IOC_GETFLAGS, &flags ) == 0;

	flags = append_only ? ( flags | FS_APPEND_FL ) : ( flags & ~FS_APPEND_FL );
	done  = done && ioctl( descriptor, FS_IOC_SETFLAGS, &flags ) == 0;

	if( descriptor != -1 )
	{
		close( descriptor );
	}
	return done;
}

// An append-only folder takes a new file but lets none be renamed or
// removed: the failure names the temporary file left, so that it can be.
TEST_P( output, a_temporary_file_that_cannot_be_removed_is_named )
{
	scratch_directory directory;
	const std::string folder = directory / "append-only";

	ASSERT_EQ( mkdir( folder.c_str(), 0755 ), 0 );
	write_file( folder + "/out", "old" );

	if( !set_append_only( folder, true ) )
	{
		GTEST_SKIP() << "needs root and a file system with append-only folders";
	}
	mishap_error_t *error = nullptr;
	const int result      = write_output( folder + "/out", "new", nullptr, &error );

	set_append_only( folder, false );

	EXPECT_EQ( result, -1 );
	ASSERT_NE( error, nullptr );
	ASSERT_EQ( error->number_of_messages, 2 );
	EXPECT_EQ( std::string( error->messages[ 0 ] ),
	           "folio_output_close: unable to put file in place: " + folder + "/out with error: Operation not permitted" );

	const std::string removal = error->messages[ 1 ];
	std::smatch named;
	mishap_error_free( &error );

	ASSERT_TRUE( std::regex_match( removal, named,
	                               std::regex( "folio_output_close: unable to remove temporary file: (" + folder
	                                           + "/\\.out\\.[A-Za-z0-9]{6}) with error: Operation not permitted" ) ) )
	    << removal;

	// The file named is the one left, and holds the new output.
	EXPECT_EQ( read_file( named[ 1 ] ), "new" );
	EXPECT_EQ( read_file( folder + "/out" ), "old" );
}

// Every step works in the target's folder, so a path just within the
// system's limit is written whatever the length of the temporary name; one
// beyond it fails before any work.
TEST_P( output, a_target_path_at_the_system_limit_is_written )
{
	scratch_directory directory;
	std::string folder = directory / "";

	folder.pop_back();

	while( folder.size() < PATH_MAX - 300 )
	{
		folder += "/" + std::string( 200, 'd' );
		ASSERT_EQ( mkdir( folder.c_str(), 0755 ), 0 );
	}
	// PATH_MAX counts the terminating NUL.
	const std::string longest = folder + "/" + std::string( PATH_MAX - 1 - folder.size() - 1, 'n' );

	ASSERT_EQ( longest.size(), static_cast<size_t>( PATH_MAX - 1 ) );
	ASSERT_EQ( write_output( longest, "deep" ), 1 );
	EXPECT_EQ( read_file( longest ), "deep" );

	// The message is cut at the error object's length; its start names the path.
	const std::string too_long = longest + "n";
	mishap_error_t *error      = nullptr;

	EXPECT_EQ( check_destination( too_long.c_str(), nullptr, &error ), -1 );
	ASSERT_NE( error, nullptr );
	EXPECT_EQ( std::string( error->messages[ 0 ] ).rfind( "folio_output_check_destination: unable to open file: " + folder, 0 ), 0u );
	mishap_error_free( &error );

	EXPECT_EQ( write_output( too_long, "deep", nullptr, &error ), -1 );
	ASSERT_NE( error, nullptr );
	EXPECT_EQ( std::string( error->messages[ 0 ] ).rfind( "folio_output_open: unable to open file: " + folder, 0 ), 0u );
	mishap_error_free( &error );
	EXPECT_EQ( std::distance( std::filesystem::directory_iterator( folder ), std::filesystem::directory_iterator() ), 1 );
}

// The process's own descriptor links lead to what each descriptor is open
// on, as bash's >(command) hands a pipe over: a pipe is written in place, the
// source is refused however it is reached, and a regular file is refused,
// since it cannot be replaced whole.
TEST_P( output, descriptor_links_lead_to_what_the_descriptor_is_open_on )
{
	scratch_directory directory;
	write_file( directory / "file", "kept" );
	open_source source( "/dev/zero" );

	int through[ 2 ];
	ASSERT_EQ( pipe( through ), 0 );
	const int file = open( ( directory / "file" ).c_str(), O_WRONLY );
	const int zero = open( "/dev/zero", O_WRONLY );
	ASSERT_NE( file, -1 );
	ASSERT_NE( zero, -1 );

	for( const std::string folder : { "/dev/fd/", "/proc/self/fd/" } )
	{
		const std::string into_pipe = folder + std::to_string( through[ 1 ] );
		char buffer[ 64 ] {};

		ASSERT_EQ( write_output( into_pipe, "through the pipe", source.file ), 1 ) << into_pipe;
		EXPECT_EQ( read( through[ 0 ], buffer, sizeof( buffer ) ), 16 );
		EXPECT_STREQ( buffer, "through the pipe" );

		const struct
		{
			int descriptor;
			const char *message;
		} refusals[] = { { file, "destination is a regular file reached through a file descriptor" },
		                 { zero, "destination is the source file" } };

		for( const auto &[ descriptor, message ] : refusals )
		{
			const std::string path = folder + std::to_string( descriptor );
			mishap_error_t *error  = nullptr;

			EXPECT_EQ( check_destination( path.c_str(), source.file, &error ), -1 ) << path;
			ASSERT_NE( error, nullptr );
			EXPECT_EQ( std::string( error->messages[ 0 ] ),
			           "folio_output_check_destination: " + std::string( message ) + ": " + path + "." );
			mishap_error_free( &error );

			EXPECT_EQ( write_output( path, "output", source.file, &error ), -1 ) << path;
			ASSERT_NE( error, nullptr );
			EXPECT_EQ( std::string( error->messages[ 0 ] ), "folio_output_open: " + std::string( message ) + ": " + path + "." );
			mishap_error_free( &error );
		}
	}
	for( const int descriptor : { through[ 0 ], through[ 1 ], file, zero } )
	{
		close( descriptor );
	}
	EXPECT_EQ( read_file( directory / "file" ), "kept" );
	EXPECT_EQ( directory.entries(), ( std::set<std::string> { "file" } ) );
}

// A link is followed to a device only when every link of its chain belongs
// to the process's own user or root: one of another user's on the way is
// treated as if it stood under the name, and the name is replaced.
TEST_P( output, a_chain_through_another_users_link_is_replaced_not_followed )
{
	if( geteuid() != 0 )
	{
		GTEST_SKIP() << "needs root to give a link to another user";
	}
	for( const uid_t far_owner : { uid_t { 0 }, uid_t { 65534 } } )
	{
		scratch_directory directory;
		const std::string latest = directory / "latest";

		ASSERT_EQ( mkdir( ( directory / "run3" ).c_str(), 0777 ), 0 );
		ASSERT_EQ( symlink( "run3/out.bin", latest.c_str() ), 0 );
		ASSERT_EQ( symlink( "/dev/null", ( directory / "run3/out.bin" ).c_str() ), 0 );
		ASSERT_EQ( lchown( ( directory / "run3/out.bin" ).c_str(), far_owner, far_owner ), 0 );
		ASSERT_EQ( write_output( latest, "output" ), 1 );

		struct stat status {};
		ASSERT_EQ( lstat( latest.c_str(), &status ), 0 );
		ASSERT_EQ( lstat( ( directory / "run3/out.bin" ).c_str(), &status ), 0 );
		EXPECT_TRUE( S_ISLNK( status.st_mode ) );
		ASSERT_EQ( lstat( latest.c_str(), &status ), 0 );

		if( far_owner == 0 )
		{
			EXPECT_TRUE( S_ISLNK( status.st_mode ) ) << "root's chain is followed to the device";
		}
		else
		{
			EXPECT_TRUE( S_ISREG( status.st_mode ) );
			EXPECT_EQ( read_file( latest ), "output" );
		}
	}
}

// The target's folder is fixed when the target is checked, before the work:
// replaced by a link to another folder in the meantime, it does not change
// where the file lands.
TEST_P( output, the_folder_checked_is_the_folder_written )
{
	scratch_directory directory;
	ASSERT_EQ( mkdir( ( directory / "case" ).c_str(), 0755 ), 0 );
	ASSERT_EQ( mkdir( ( directory / "case/export" ).c_str(), 0755 ), 0 );
	ASSERT_EQ( mkdir( ( directory / "other" ).c_str(), 0755 ), 0 );
	write_file( directory / "other/out", "not yours" );

	folio_output_t *file = nullptr;
	ASSERT_EQ( folio_output_initialize( &file, nullptr ), 1 );
	ASSERT_EQ( folio_output_check_destination( file, ( directory / "case/export/out" ).c_str(), nullptr, nullptr ), 1 );

	ASSERT_EQ( rename( ( directory / "case/export" ).c_str(), ( directory / "case/moved" ).c_str() ), 0 );
	ASSERT_EQ( symlink( "../other", ( directory / "case/export" ).c_str() ), 0 );

	ASSERT_EQ( folio_output_open( file, nullptr, nullptr, nullptr ), 1 );
	ASSERT_EQ( folio_output_write_buffer( file, reinterpret_cast<const uint8_t *>( "output" ), 6, nullptr ), 6 );
	ASSERT_EQ( folio_output_close( file, nullptr ), 0 );
	EXPECT_EQ( folio_output_free( &file, nullptr ), 1 );

	EXPECT_EQ( read_file( directory / "other/out" ), "not yours" );
	EXPECT_EQ( read_file( directory / "case/moved/out" ), "output" );

	// A checked output takes no second path, and one that is not open
	// cannot be closed.
	mishap_error_t *error = nullptr;
	ASSERT_EQ( folio_output_initialize( &file, nullptr ), 1 );
	ASSERT_EQ( folio_output_check_destination( file, ( directory / "other/out" ).c_str(), nullptr, nullptr ), 1 );
	EXPECT_EQ( folio_output_open( file, ( directory / "other/out" ).c_str(), nullptr, &error ), -1 );
	EXPECT_EQ( folio_output_close( file, &error ), -1 );
	ASSERT_NE( error, nullptr );
	EXPECT_STREQ( error->messages[ 0 ], "folio_output_open: invalid output file - already open." );
	EXPECT_STREQ( error->messages[ 1 ], "folio_output_close: invalid output file - not open." );
	mishap_error_free( &error );
	EXPECT_EQ( folio_output_free( &file, nullptr ), 1 );
	EXPECT_EQ( read_file( directory / "other/out" ), "not yours" );
}

// The replaced file's access list is read from the file whose mode and owner
// were taken, in the folder fixed at the check: two folders exchanged just
// before it is read give nothing of the other folder's file.
TEST_P( output, the_access_list_comes_from_the_file_replaced )
{
	scratch_directory directory;
	const std::string list = access_list_value();
	const std::string mine = directory / "mine";
	const std::string theirs = directory / "theirs";

	ASSERT_EQ( mkdir( mine.c_str(), 0755 ), 0 );
	ASSERT_EQ( mkdir( theirs.c_str(), 0755 ), 0 );
	write_file( mine + "/out", "old" );
	write_file( theirs + "/out", "theirs" );
	ASSERT_EQ( chmod( ( mine + "/out" ).c_str(), 0640 ), 0 );

	if( setxattr( ( theirs + "/out" ).c_str(), "system.posix_acl_access", list.data(), list.size(), 0 ) != 0 )
	{
		GTEST_SKIP() << "needs a file system with access control lists";
	}
	bool exchanged = false;
	folio_output_internal_step_hook = run_step_action;
	step_action = [ & ]( int step ) {
		if( step == FOLIO_OUTPUT_STEP_TAKE_ACCESS )
		{
			exchanged = renameat2( AT_FDCWD, mine.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE ) == 0;
		}
	};
	ASSERT_EQ( write_output( mine + "/out", "new" ), 1 );
	ASSERT_TRUE( exchanged );

	// The folder written is the one that was "mine", now named "theirs".
	struct stat status {};
	ASSERT_EQ( stat( ( theirs + "/out" ).c_str(), &status ), 0 );
	EXPECT_EQ( read_file( theirs + "/out" ), "new" );
	EXPECT_EQ( status.st_mode & 07777, 0640u );
	EXPECT_EQ( read_access_list( theirs + "/out" ), "" );
	EXPECT_EQ( read_file( mine + "/out" ), "theirs" );
	EXPECT_EQ( read_access_list( mine + "/out" ), list );
}

// What the open could only refuse is refused at the check, before any of
// the program's work: a folder or a socket under the name, a descriptor the
// process does not have.
TEST_P( output, a_target_that_can_never_be_written_is_refused_at_its_check )
{
	scratch_directory directory;
	ASSERT_EQ( mkdir( ( directory / "folder" ).c_str(), 0755 ), 0 );
	ASSERT_EQ( symlink( "folder", ( directory / "to-folder" ).c_str() ), 0 );

	const int listening = socket( AF_UNIX, SOCK_STREAM, 0 );
	sockaddr_un address {};
	address.sun_family = AF_UNIX;
	const std::string socket_path = directory / "socket";
	ASSERT_LT( socket_path.size(), sizeof( address.sun_path ) );
	std::copy( socket_path.begin(), socket_path.end(), address.sun_path );
	ASSERT_EQ( bind( listening, reinterpret_cast<sockaddr *>( &address ), sizeof( address ) ), 0 );

	const struct
	{
		std::string path;
		std::string message;
	} cases[] = {
		{ directory / "folder", "unable to open file: " + ( directory / "folder" ) + " with error: Is a directory" },
		{ directory / "to-folder", "unable to open file: " + ( directory / "to-folder" ) + " with error: Is a directory" },
		{ socket_path, "unable to open file: " + socket_path + " with error: No such device or address" },
		{ "/proc/self/fd/999", "no such file: /proc/self/fd/999." },
	};
	for( const auto &test : cases )
	{
		mishap_error_t *error = nullptr;

		EXPECT_EQ( check_destination( test.path.c_str(), nullptr, &error ), -1 ) << test.path;
		ASSERT_NE( error, nullptr );
		char text[ 512 ];
		ASSERT_GT( mishap_error_sprint( error, text, sizeof( text ) ), 0 );
		EXPECT_EQ( std::string( text ), "folio_output_check_destination: " + test.message ) << test.path;
		mishap_error_free( &error );
	}
	close( listening );
	EXPECT_EQ( directory.entries(), ( std::set<std::string> { "folder", "to-folder", "socket" } ) );
}

// A folder removed while the program works is named as such, not by the
// system's answer to a file made in it.
TEST_P( output, a_removed_folder_is_named )
{
	scratch_directory directory;
	const std::string folder = directory / "export";
	const std::string target = folder + "/out";
	mishap_error_t *error    = nullptr;
	folio_output_t *file     = nullptr;

	ASSERT_EQ( mkdir( folder.c_str(), 0755 ), 0 );
	ASSERT_EQ( folio_output_initialize( &file, nullptr ), 1 );
	ASSERT_EQ( folio_output_check_destination( file, target.c_str(), nullptr, nullptr ), 1 );
	ASSERT_EQ( rmdir( folder.c_str() ), 0 );
	EXPECT_EQ( folio_output_open( file, nullptr, nullptr, &error ), -1 );
	ASSERT_NE( error, nullptr );
	EXPECT_EQ( std::string( error->messages[ 0 ] ), "folio_output_open: the target's folder was removed: " + target + "." );
	mishap_error_free( &error );
	folio_output_free( &file, nullptr );

	// An unnamed file leaves the folder empty: removed while it is written,
	// the link at the close finds it gone.
	if( GetParam() )
	{
		ASSERT_EQ( mkdir( folder.c_str(), 0755 ), 0 );
		ASSERT_EQ( folio_output_initialize( &file, nullptr ), 1 );
		ASSERT_EQ( folio_output_open( file, target.c_str(), nullptr, nullptr ), 1 );
		ASSERT_EQ( rmdir( folder.c_str() ), 0 );
		EXPECT_EQ( folio_output_close( file, &error ), -1 );
		ASSERT_NE( error, nullptr );
		EXPECT_EQ( std::string( error->messages[ 0 ] ), "folio_output_close: the target's folder was removed: " + target + "." );
		mishap_error_free( &error );
		folio_output_free( &file, nullptr );
	}
	EXPECT_TRUE( directory.entries().empty() );
}

// A loop device over a file of the test's own, detached at the end.
class loop_device
{
public:
	explicit loop_device( const std::string &image )
	{
		const int control = open( "/dev/loop-control", O_RDWR | O_CLOEXEC );
		const int backing = open( image.c_str(), O_RDWR | O_CLOEXEC );
		const int number  = control == -1 ? -1 : ioctl( control, LOOP_CTL_GET_FREE );

		if( number >= 0 && backing != -1 )
		{
			path_       = "/dev/loop" + std::to_string( number );
			descriptor_ = open( path_.c_str(), O_RDWR | O_CLOEXEC );

			if( descriptor_ != -1 && ioctl( descriptor_, LOOP_SET_FD, backing ) != 0 )
			{
				close( descriptor_ );
				descriptor_ = -1;
			}
		}
		for( const int descriptor : { control, backing } )
		{
			if( descriptor != -1 )
			{
				close( descriptor );
			}
		}
	}
	~loop_device()
	{
		if( descriptor_ != -1 )
		{
			ioctl( descriptor_, LOOP_CLR_FD, 0 );
			close( descriptor_ );
		}
	}
	explicit operator bool() const { return descriptor_ != -1; }
	const std::string &path() const { return path_; }

private:
	std::string path_;
	int descriptor_ = -1;
};

// A block device target is held exclusively from its check to the end: one
// that another holder has (a mount, say) is refused before anything is
// read, and none can be taken while the program holds it.
TEST_P( output, a_block_device_in_use_is_never_written )
{
	scratch_directory directory;
	const std::string image = directory / "image";
	write_file( image, std::string( 4096, 'i' ) );

	loop_device device( image );
	if( !device )
	{
		GTEST_SKIP() << "needs the privilege to attach a loop device";
	}
	const std::string target = directory / "device";
	ASSERT_EQ( symlink( device.path().c_str(), target.c_str() ), 0 );

	// Held by another: refused at the check and at an unchecked open.
	{
		const int held = open( device.path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC );
		ASSERT_NE( held, -1 );
		mishap_error_t *error = nullptr;

		EXPECT_EQ( check_destination( target.c_str(), nullptr, &error ), -1 );
		EXPECT_EQ( write_output( target, "output", nullptr, &error ), -1 );
		ASSERT_NE( error, nullptr );
		EXPECT_EQ( std::string( error->messages[ 0 ] ), "folio_output_check_destination: destination is a device in use: " + target + "." );
		EXPECT_EQ( std::string( error->messages[ 1 ] ), "folio_output_open: destination is a device in use: " + target + "." );
		mishap_error_free( &error );
		close( held );
	}
	EXPECT_EQ( read_file( image ), std::string( 4096, 'i' ) );

	// Held by the output from its check to its free.
	folio_output_t *file = nullptr;
	ASSERT_EQ( folio_output_initialize( &file, nullptr ), 1 );
	ASSERT_EQ( folio_output_check_destination( file, target.c_str(), nullptr, nullptr ), 1 );
	EXPECT_EQ( open( device.path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC ), -1 );
	EXPECT_EQ( errno, EBUSY );
	ASSERT_EQ( folio_output_open( file, nullptr, nullptr, nullptr ), 1 );
	ASSERT_EQ( folio_output_write_buffer( file, reinterpret_cast<const uint8_t *>( "output" ), 6, nullptr ), 6 );
	ASSERT_EQ( folio_output_close( file, nullptr ), 0 );
	folio_output_free( &file, nullptr );

	const int free_again = open( device.path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC );
	EXPECT_NE( free_again, -1 );
	close( free_again );
	// Read through the device: its cache is not yet written to the image.
	EXPECT_EQ( read_file( device.path() ).substr( 0, 7 ), "outputi" );
}

// In a shared group folder, a member who replaces another member's file
// cannot give it to that member, but keeps it the group's: the mode is
// carried with the group, and only the member who wrote it gains.
TEST_P( output, a_replacement_in_a_group_folder_keeps_the_groups_access )
{
	if( geteuid() != 0 )
	{
		GTEST_SKIP() << "needs root to act as two members of a group";
	}
	constexpr gid_t group = 54321;
	constexpr uid_t first_member = 1;
	constexpr uid_t second_member = 65534;

	scratch_directory directory;
	const std::string folder = directory / "shared";
	const std::string target = folder + "/out";
	ASSERT_EQ( chmod( ( directory / "" ).c_str(), 0755 ), 0 );
	ASSERT_EQ( mkdir( folder.c_str(), 0755 ), 0 );
	ASSERT_EQ( chown( folder.c_str(), 0, group ), 0 );
	ASSERT_EQ( chmod( folder.c_str(), 02775 ), 0 );
	write_file( target, "old" );
	ASSERT_EQ( chown( target.c_str(), first_member, group ), 0 );
	ASSERT_EQ( chmod( target.c_str(), 0664 ), 0 );

	const bool unnamed = GetParam();
	const int status = in_child( [ & ] {
		folio_output_internal_allow_unnamed = unnamed ? 1 : 0;
		umask( 002 );
		const gid_t groups[] = { group };
		if( setgroups( 1, groups ) != 0 || setresgid( 65534, 65534, 65534 ) != 0
		 || setresuid( second_member, second_member, second_member ) != 0 )
		{
			return 2;
		}
		return write_output( target, "new" ) == 1 ? 0 : 1;
	} );
	ASSERT_TRUE( WIFEXITED( status ) );
	ASSERT_EQ( WEXITSTATUS( status ), 0 );

	struct stat replaced {};
	ASSERT_EQ( stat( target.c_str(), &replaced ), 0 );
	EXPECT_EQ( read_file( target ), "new" );
	EXPECT_EQ( replaced.st_uid, second_member );
	EXPECT_EQ( replaced.st_gid, group );
	EXPECT_EQ( replaced.st_mode & 07777, 0664u );
}

// Names and paths that a file system folding letter case takes for one,
// name by name: two characters are one where their lower or upper cases
// agree; a name in ASCII and one that is not are apart.
TEST( letter_case, names_and_paths_are_one_but_for_case_name_by_name )
{
	const struct
	{
		const char *one;
		const char *other;
		bool same;
	} cases[] = {
		{ "ev.bin", "EV.BIN", true },
		{ "ev.bin", "ev.bi", false },
		{ "ev.bin", "ev_bin", false },
		{ "/m/sub/ev.bin", "/m/SUB/EV.BIN", true },
		{ "/m/sub/ev.bin", "/m//SUB/ev.bin/", true },
		{ "/m/sub/ev.bin", "/m/sub/ev.bin/more", false },
		{ "/m/sub/ev.bin", "/m/sup/ev.bin", false },
		{ "\u03c3.bin", "\u03c2.bin", true },    // sigma and final sigma: one in upper case
		{ "\u00b5", "\u03bc", true },            // micro sign and mu
		{ "\u00e9t\u00e9", "\u00c9T\u00c9", true },
		{ "\u212a.bin", "k.bin", false },         // the Kelvin sign against ASCII
		{ "stra\u00dfe", "STRASSE", false },
		{ "\xff.bin", "\xff.bin", true },        // bytes that start no character stand for themselves
		{ "\xff.bin", "\xfe.bin", false },
		{ "\xc3", "\xc3\xa9", false },
	};
	for( const auto &test : cases )
	{
		EXPECT_EQ( folio_output_detail::same_path_but_for_case( test.one, test.other ), test.same )
		 << test.one << " " << test.other;
		EXPECT_EQ( folio_output_detail::same_path_but_for_case( test.other, test.one ), test.same )
		 << test.other << " " << test.one;
	}
}

} // namespace

