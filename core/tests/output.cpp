// Output files written whole or not at all: replaced only when complete, never
// the source, nothing left behind by a failure, a signal or a file size limit,
// the mode, owner and access list of a replaced file carried over, in both the
// unnamed and the named temporary form.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "core/folio_file.h"
#include "core/folio_output.h"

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
		for( const std::string &name : entries() )
		{
			unlink( ( path_ + "/" + name ).c_str() );
		}
		rmdir( path_.c_str() );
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
	void TearDown() override { folio_output_internal_allow_unnamed = 1; }
};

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

		EXPECT_EQ( folio_output_check_destination( path.c_str(), source.file, &error ), -1 ) << name;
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
	EXPECT_EQ( folio_output_check_destination( ( directory / "other" ).c_str(), source.file, nullptr ), 1 );
	EXPECT_EQ( folio_output_check_destination( ( directory / "source" ).c_str(), nullptr, nullptr ), 1 );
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
	for( const int signal_number : { SIGINT, SIGTERM, SIGHUP } )
	{
		scratch_directory directory;
		write_file( directory / "out", "old" );

		int ready[ 2 ];
		ASSERT_EQ( pipe( ready ), 0 );

		const pid_t child = fork();
		ASSERT_NE( child, -1 );

		if( child == 0 )
		{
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
		ASSERT_EQ( waitpid( child, &status, 0 ), child );
		close( ready[ 0 ] );
		close( ready[ 1 ] );

		ASSERT_TRUE( WIFSIGNALED( status ) ) << signal_number;
		EXPECT_EQ( WTERMSIG( status ), signal_number );
		EXPECT_EQ( read_file( directory / "out" ), "old" );
		EXPECT_EQ( directory.entries(), ( std::set<std::string> { "out" } ) );
	}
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

} // namespace
