/*
 * Tests the decompression handle, which holds an input file, an offset and a size. It covers
 * decimal option parsing, opening and reading input from the offset, writing to a target, the
 * abort flag, the signal hooks, and the target check made before the read. set_input_offset relies
 * on farrago_system_string_copy_from_64_bit_in_decimal, so a parse failure leaves the parser's
 * message and its own. open_input uses the offset set before it: the size becomes the file length
 * minus the offset, and an offset at or past the end is refused. Files are created in the working
 * directory or a new temporary folder and removed at the end.
 */
#include "compression/decompression_handle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "compression/tests/support.h"

using test_support::error_holder;

namespace {

TEST( DecimalParser, Values )
{
	struct parse_case
	{
		const char *text;
		int result;
		uint64_t value;
		const char *messages;
	};
	// A leading '-' wraps to two's complement, so -12 gives 2^64 - 12, and the empty string and a
	// lone sign parse as 0. At most 21 digits are read, leading zeros included and the sign not
	// counted: 21 digits spelling 12 pass, while 22 digits fail as too large.
	const parse_case cases[] = {
		{ "12", 1, 12, "" },
		{ "+12", 1, 12, "" },
		{ "-12", 1, 0 - uint64_t { 12 }, "" },
		{ "", 1, 0, "" },
		{ "-", 1, 0, "" },
		{ "1x", -1, 0, "farrago_system_string_copy_from_64_bit_in_decimal: unsupported character value: x at index: 1.\n" },
		{ "000000000000000000012", 1, 12, "" },
		{ "0000000000000000000012", -1, 0, "farrago_system_string_copy_from_64_bit_in_decimal: string too large.\n" },
		{ "+000000000000000000012", 1, 12, "" },
		{ "18446744073709551615", 1, UINT64_MAX, "" },
		/* 2^64 and twenty nines do not fit 64 bits: refused, not wrapped. */
		{ "18446744073709551616", -1, 0, "farrago_system_string_copy_from_64_bit_in_decimal: string too large.\n" },
		{ "99999999999999999999", -1, 0, "farrago_system_string_copy_from_64_bit_in_decimal: string too large.\n" },
	};
	for( const auto &test : cases )
	{
		SCOPED_TRACE( test.text );
		// 77 is set first so the check below shows what was written: every case, failures
		// included, expects 0 or the parsed number, never 77.
		uint64_t value = 77;
		error_holder error;

		// The length passed includes the terminating NUL.
		EXPECT_EQ( farrago_system_string_copy_from_64_bit_in_decimal( test.text, std::strlen( test.text ) + 1, &value,
		                                                             error.handle() ),
		           test.result );
		EXPECT_EQ( value, test.value );
		EXPECT_EQ( error.text(), test.messages );
	}
}

TEST( DecompressionHandle, Lifecycle )
{
	decompression_handle_t *handle = nullptr;
	error_holder error;

	// A new handle writes to stdout by default.
	ASSERT_EQ( decompression_handle_initialize( &handle, nullptr ), 1 );
	EXPECT_EQ( handle->output_stream, stdout );
	EXPECT_EQ( decompression_handle_initialize( &handle, error.handle() ), -1 );

	/* A failed parse leaves the value as it was; 0 leaves the size unset. */
	ASSERT_EQ( decompression_handle_set_input_offset( handle, "3", nullptr ), 1 );
	EXPECT_EQ( decompression_handle_set_input_offset( handle, "3y", error.handle() ), -1 );
	EXPECT_EQ( handle->input_offset, 3 );
	// Set to 0, the input size is taken from the file when it is opened.
	ASSERT_EQ( decompression_handle_set_input_size( handle, "0", nullptr ), 1 );
	EXPECT_EQ( handle->input_size, 0u );

	const std::string path = "decompression_handle_test.bin";
	// Ten bytes, so that the offset of 3 leaves seven.
	std::FILE *stream      = std::fopen( path.c_str(), "wb" );
	ASSERT_NE( stream, nullptr );
	std::fputs( "0123456789", stream );
	std::fclose( stream );

	ASSERT_EQ( decompression_handle_open_input( handle, path.c_str(), error.handle() ), 1 );
	// With the size left at 0, opening takes the rest of the file after the offset: 10 - 3 = 7.
	EXPECT_EQ( handle->input_size, 7u );

	uint8_t buffer[ 7 ] = {};
	ASSERT_EQ( decompression_handle_read_data( handle, buffer, 7, nullptr ), 1 );
	// The read starts at the offset and skips "012".
	EXPECT_EQ( std::string( buffer, buffer + 7 ), "3456789" );
	// A second read of seven, after those seven bytes were already read, still returns 1.
	EXPECT_EQ( decompression_handle_read_data( handle, buffer, 7, nullptr ), 1 );

	/* The target is truncated: no tail of the older, longer file survives. */
	const std::string target = "decompression_handle_target.bin";
	stream                   = std::fopen( target.c_str(), "wb" );
	std::fputs( "an older and longer target file", stream );
	std::fclose( stream );
	// Only the first 3 bytes of the buffer are written.
	ASSERT_EQ( decompression_handle_write_data( handle, target.c_str(), buffer, 3, nullptr ), 1 );
	stream = std::fopen( target.c_str(), "rb" );
	char written[ 64 ] = {};
	EXPECT_EQ( std::fread( written, 1, sizeof( written ), stream ), 3u );
	std::fclose( stream );
	EXPECT_EQ( std::string( written ), "345" );

	EXPECT_EQ( decompression_handle_signal_abort( handle, nullptr ), 1 );
	EXPECT_EQ( handle->abort, 1 );
	// close_input returns 0 here, not 1.
	EXPECT_EQ( decompression_handle_close_input( handle, nullptr ), 0 );
	EXPECT_EQ( decompression_handle_free( &handle, nullptr ), 1 );
	EXPECT_EQ( handle, nullptr );
	// Freeing a handle that is already null is accepted.
	EXPECT_EQ( decompression_handle_free( &handle, nullptr ), 1 );
	EXPECT_EQ( decompression_handle_close_input( nullptr, error.handle() ), -1 );

	// The failed offset parse left two lines, the parser's and set_input_offset's, between the
	// first and last failures.
	EXPECT_EQ( error.text(),
	           "decompression_handle_initialize: invalid decompression handle value already set.\n"
	           "farrago_system_string_copy_from_64_bit_in_decimal: unsupported character value: y at index: 1.\n"
	           "decompression_handle_set_input_offset: unable to copy string to 64-bit decimal.\n"
	           "decompression_handle_close_input: invalid info handle.\n" );
	std::remove( path.c_str() );
	std::remove( target.c_str() );
}

TEST( DecompressionHandle, OffsetBeyondTheFile )
{
	const std::string path = "decompression_handle_short.bin";
	std::FILE *stream      = std::fopen( path.c_str(), "wb" );
	std::fputs( "0123", stream );
	std::fclose( stream );

	// "4" equals the file size, so no byte is left to read there. "-1" parses to 2^64 - 1 and is
	// refused the same way.
	for( const char *offset : { "4", "-1" } )
	{
		SCOPED_TRACE( offset );
		decompression_handle_t *handle = nullptr;
		error_holder error;

		ASSERT_EQ( decompression_handle_initialize( &handle, nullptr ), 1 );
		// The offset is checked against the file only when open_input runs.
		ASSERT_EQ( decompression_handle_set_input_offset( handle, offset, nullptr ), 1 );
		EXPECT_EQ( decompression_handle_open_input( handle, path.c_str(), error.handle() ), -1 );
		EXPECT_EQ( error.text(), "decompression_handle_open_input: invalid input offset value out of bounds.\n" );
		decompression_handle_free( &handle, nullptr );
	}
	std::remove( path.c_str() );
}

TEST( SignalHandler, AttachAndDetach )
{
	error_holder error;

	EXPECT_EQ( farrago_signal_attach( nullptr, error.handle() ), -1 );
	EXPECT_EQ( error.text(), "farrago_signal_attach: invalid signal handler.\n" );
	// A lambda with no captures converts to a plain function pointer, which is accepted as a
	// handler.
	EXPECT_EQ( farrago_signal_attach( []( int ) {}, nullptr ), 1 );
	EXPECT_EQ( farrago_signal_detach( nullptr ), 1 );
}

/* The target is checked before the source is read, never the source, and
 * written in the folder it had then, whatever stands under its path by the
 * time of the write. */
TEST( DecompressionHandle, TargetCheckedBeforeTheReadKeepsItsFolder )
{
	namespace fs = std::filesystem;
	// mkdtemp replaces the six X characters with a unique name and creates the folder.
	char pattern[] = "/tmp/handle-target-XXXXXX";
	const fs::path directory = mkdtemp( pattern );
	auto put = []( const fs::path &path, const std::string &text ) { std::ofstream( path, std::ios::binary ) << text; };
	auto get = []( const fs::path &path ) {
		std::ifstream stream( path, std::ios::binary );
		return std::string( std::istreambuf_iterator<char>( stream ), std::istreambuf_iterator<char>() );
	};
	fs::create_directories( directory / "case/export" );
	fs::create_directories( directory / "other" );
	put( directory / "source", "0123456789" );
	put( directory / "other/out", "not yours" );

	decompression_handle_t *handle = nullptr;
	error_holder error;
	ASSERT_EQ( decompression_handle_initialize( &handle, nullptr ), 1 );
	ASSERT_EQ( decompression_handle_open_input( handle, ( directory / "source" ).c_str(), nullptr ), 1 );

	// The source path is refused as a target; the check's message comes first, then
	// check_target's.
	EXPECT_EQ( decompression_handle_check_target( handle, ( directory / "source" ).c_str(), error.handle() ), -1 );
	EXPECT_EQ( error.text(), "folio_output_check_destination: destination is the source file: " + ( directory / "source" ).string()
	                             + ".\ndecompression_handle_check_target: unable to check target file.\n" );

	const std::string target = ( directory / "case/export/out" ).string();
	ASSERT_EQ( decompression_handle_check_target( handle, target.c_str(), nullptr ), 1 );
	// After the check, the folder is moved away and a link to the other folder takes its path, all
	// before any byte is read.
	fs::rename( directory / "case/export", directory / "case/moved" );
	fs::create_directory_symlink( "../other", directory / "case/export" );

	uint8_t buffer[ 10 ] = {};
	ASSERT_EQ( decompression_handle_read_data( handle, buffer, 10, nullptr ), 1 );
	// The write still lands in the moved folder, and the file under the link's target keeps its
	// text.
	ASSERT_EQ( decompression_handle_write_data( handle, target.c_str(), buffer, 10, nullptr ), 1 );
	EXPECT_EQ( get( directory / "case/moved/out" ), "0123456789" );
	EXPECT_EQ( get( directory / "other/out" ), "not yours" );

	// close_input returns 0, as in the lifecycle test.
	EXPECT_EQ( decompression_handle_close_input( handle, nullptr ), 0 );
	EXPECT_EQ( decompression_handle_free( &handle, nullptr ), 1 );
	fs::remove_all( directory );
}

} // namespace
