// The frame's number conversion, destination names and output files. The
// option loop and the source-range steps are tested end to end through the
// programs (tools/*/cases.py).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/farrago.h"

namespace {

TEST( frame, numbers_convert_as_atol_does )
{
	struct number_case
	{
		const char *text;
		int64_t value;
	};
	for( const number_case &test : {
	      number_case { "12", 12 }, number_case { "abc", 0 }, number_case { "12kb", 12 }, number_case { "-1", -1 },
	      number_case { "  +7", 7 }, number_case { "\t-0x10", 0 }, number_case { "", 0 },
	      number_case { "9223372036854775807", INT64_MAX }, number_case { "99999999999999999999", INT64_MAX },
	      number_case { "-99999999999999999999", INT64_MIN }, number_case { "0012", 12 } } )
	{
		EXPECT_EQ( farrago::number_from_string( test.text ), test.value ) << test.text;
	}
	EXPECT_EQ( farrago::number_from_string( nullptr ), 0 );
	// A negative size becomes the corresponding large unsigned size.
	EXPECT_EQ( static_cast<uint64_t>( farrago::number_from_string( "-1" ) ), UINT64_MAX );
}

TEST( frame, destination_names_fit_in_128_bytes )
{
	char name[ farrago::destination_name_size ];
	ASSERT_TRUE( farrago::set_destination_name( name, "%s.decompressed", "data.bin" ) );
	EXPECT_STREQ( name, "data.bin.decompressed" );

	// 114 characters and the 13-character suffix need 128 bytes with the NUL.
	const std::string longest( 114, 'a' );
	EXPECT_TRUE( farrago::set_destination_name( name, "%s.decompressed", longest.c_str() ) );
	testing::internal::CaptureStderr();
	EXPECT_FALSE( farrago::set_destination_name( name, "%s.decompressed", ( longest + "a" ).c_str() ) );
	EXPECT_EQ( testing::internal::GetCapturedStderr(), "Unable to set destination filename.\n" );
}

// Checks path as a destination, then writes data to it.
bool write_destination( const char *path, const uint8_t *data, size_t size, mishap_error_t **error )
{
	farrago::destination target;

	return target.check( path, nullptr, error ) && target.write( data, size, error );
}

TEST( frame, output_files_are_truncated )
{
	char path[] = "/tmp/frame-output-XXXXXX";
	const int descriptor = mkstemp( path );
	ASSERT_NE( descriptor, -1 );
	ASSERT_EQ( write( descriptor, "an older, longer file", 21 ), 21 );
	close( descriptor );

	mishap_error_t *error = nullptr;
	ASSERT_TRUE( write_destination( path, reinterpret_cast<const uint8_t *>( "new" ), 3, &error ) );
	struct stat statistics {};
	ASSERT_EQ( stat( path, &statistics ), 0 );
	EXPECT_EQ( statistics.st_size, 3 );

	ASSERT_TRUE( write_destination( path, nullptr, 0, &error ) );
	ASSERT_EQ( stat( path, &statistics ), 0 );
	EXPECT_EQ( statistics.st_size, 0 );
	unlink( path );

	testing::internal::CaptureStderr();
	EXPECT_FALSE( write_destination( "/nonexistent-folder/out.bin", reinterpret_cast<const uint8_t *>( "x" ), 1, &error ) );
	EXPECT_EQ( testing::internal::GetCapturedStderr(), "Unable to open destination file.\n" );
	ASSERT_NE( error, nullptr );
	EXPECT_EQ( error->number_of_messages, 1 );
	EXPECT_STREQ( error->messages[ 0 ], "folio_output_check_destination: no such file: /nonexistent-folder/out.bin." );
	mishap_error_free( &error );
}

// The destination is checked before the work and written after it in the
// folder it had at the check, whatever stands under its path by then.
TEST( frame, a_destination_is_written_in_the_folder_it_was_checked_in )
{
	namespace fs = std::filesystem;
	char pattern[] = "/tmp/frame-destination-XXXXXX";
	const fs::path directory = mkdtemp( pattern );
	fs::create_directories( directory / "case/export" );
	fs::create_directories( directory / "other" );
	std::ofstream( directory / "other/out" ) << "not yours";

	mishap_error_t *error = nullptr;
	{
		farrago::destination target;
		ASSERT_TRUE( target.check( ( directory / "case/export/out" ).c_str(), nullptr, &error ) );
		fs::rename( directory / "case/export", directory / "case/moved" );
		fs::create_directory_symlink( "../other", directory / "case/export" );
		ASSERT_TRUE( target.write( reinterpret_cast<const uint8_t *>( "new" ), 3, &error ) );
	}
	auto get = []( const fs::path &path ) {
		std::ifstream stream( path, std::ios::binary );
		return std::string( std::istreambuf_iterator<char>( stream ), std::istreambuf_iterator<char>() );
	};
	EXPECT_EQ( get( directory / "case/moved/out" ), "new" );
	EXPECT_EQ( get( directory / "other/out" ), "not yours" );
	EXPECT_EQ( error, nullptr );
	fs::remove_all( directory );
}

} // namespace
