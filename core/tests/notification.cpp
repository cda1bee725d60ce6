// Notification output: the hexadecimal dump against reference dumps made by
// data/dump/make_fixtures.py, large offsets and counts, and the stream state.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "core/tattle.h"

namespace {

const std::string dump_fixtures = std::string( BYTETOOLS_SOURCE_DIR ) + "/core/tests/data/dump/";

std::string read_file( const std::string &path )
{
	std::ifstream stream( path, std::ios::binary );
	return std::string( std::istreambuf_iterator<char>( stream ), std::istreambuf_iterator<char>() );
}

// Points the notification stream at a temporary file for one test and puts
// the previous state back afterwards.
class captured_notification
{
public:
	captured_notification()
	{
		stream_ = std::tmpfile();
		tattle_stream = stream_;
	}
	~captured_notification()
	{
		tattle_stream = nullptr;
		std::fclose( stream_ );
	}
	std::string text()
	{
		std::fflush( stream_ );
		std::rewind( stream_ );
		std::string result;
		char chunk[ 4096 ];
		size_t count = 0;
		while( ( count = std::fread( chunk, 1, sizeof( chunk ), stream_ ) ) > 0 )
		{
			result.append( chunk, count );
		}
		return result;
	}

private:
	FILE *stream_ = nullptr;
};

// An anonymous mapping of zero pages: large inputs without using memory.
// Populated at once, since a page fault per 4 KiB costs far more than the scan.
struct zero_mapping
{
	explicit zero_mapping( size_t mapping_size ) : size( mapping_size )
	{
		data = static_cast<uint8_t *>(
		 mmap( nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_POPULATE, -1, 0 ) );
	}
	~zero_mapping()
	{
		if( data != MAP_FAILED )
		{
			munmap( data, size );
		}
	}
	uint8_t *data;
	size_t size;
};

TEST( dump, matches_reference_dumps )
{
	for( const char *name : { "empty", "eight", "twenty", "repeated64", "repeated31", "five-equal-lines", "all-bytes",
	      "mixed" } )
	{
		const std::string data = read_file( dump_fixtures + name + ".bin" );

		for( uint8_t flags : { 0, 1 } )
		{
			SCOPED_TRACE( std::string( name ) + " flags " + std::to_string( flags ) );
			const std::string expected = read_file( dump_fixtures + name + ".flags" + std::to_string( flags ) + ".txt" );

			captured_notification capture;
			const int64_t count =
			 tattle_print_data( reinterpret_cast<const uint8_t *>( data.data() ), data.size(), flags );

			EXPECT_EQ( capture.text(), expected );
			EXPECT_EQ( count, static_cast<int64_t>( expected.size() ) );
		}
	}
}

TEST( dump, offsets_above_4_gib_take_more_digits )
{
	// 4 GiB of zeros plus two lines: grouped, only the first line, "..." and
	// the last line are printed, the last one with a nine-digit offset.
	constexpr size_t size = ( size_t { 1 } << 32 ) + 32;
	zero_mapping mapping( size );
	ASSERT_NE( mapping.data, MAP_FAILED );

	captured_notification capture;
	tattle_print_data( mapping.data, size, TATTLE_PRINT_DATA_FLAG_GROUP_DATA );

	const std::string zeros = "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00   ........ ........\n";
	EXPECT_EQ( capture.text(), "00000000: " + zeros + "...\n" + "100000010: " + zeros + "\n" );
}

TEST( dump, character_count_passes_2_gib )
{
	// 440 MiB print 79 characters per 16 bytes: 2,278,031,361 characters,
	// more than a 32-bit count holds.
	constexpr size_t size = size_t { 440 } * 1024 * 1024;
	zero_mapping mapping( size );
	ASSERT_NE( mapping.data, MAP_FAILED );

	FILE *null_stream = std::fopen( "/dev/null", "w" );
	ASSERT_NE( null_stream, nullptr );
	tattle_stream = null_stream;
	const int64_t count = tattle_print_data( mapping.data, size, 0 );
	tattle_stream = nullptr;
	std::fclose( null_stream );

	EXPECT_EQ( count, static_cast<int64_t>( size / 16 * 79 + 1 ) );
}

TEST( dump, refuses_bad_arguments_and_prints_nothing_without_a_stream )
{
	const uint8_t data[ 4 ] = { 1, 2, 3, 4 };
	EXPECT_EQ( tattle_print_data( data, sizeof( data ), 0 ), 0 );
	EXPECT_EQ( tattle_printf( "%s", "text" ), 0 );
	EXPECT_EQ( tattle_print_error_backtrace( nullptr ), 0 );

	captured_notification capture;
	EXPECT_EQ( tattle_print_data( nullptr, 4, 0 ), -1 );
	EXPECT_EQ( tattle_print_data( data, static_cast<size_t>( INT64_MAX ) + 1, 0 ), -1 );
	EXPECT_EQ( tattle_print_data( nullptr, 0, 0 ), 1 );
	EXPECT_EQ( capture.text(), "\n" );
}

// Data with long runs of equal lines, single repeated lines and noise, so
// that runs start and end on every side of a piece boundary.
std::vector<uint8_t> runs_and_noise( std::mt19937 &random, size_t size )
{
	std::vector<uint8_t> data( size );
	size_t offset = 0;

	while( offset < size )
	{
		const size_t run = std::uniform_int_distribution<size_t>( 1, 120 )( random );
		const int kind   = std::uniform_int_distribution<int>( 0, 3 )( random );

		for( size_t index = 0; index < run && offset < size; index++, offset++ )
		{
			data[ offset ] = kind == 0 ? 0 : kind == 1 ? static_cast<uint8_t>( index % 16 )
			               : static_cast<uint8_t>( random() );
		}
	}
	return data;
}

// A dump fed in pieces prints exactly as the dump of the whole, whatever the
// piece sizes (empty pieces and pieces shorter than a line included).
TEST( dump, pieces_print_as_the_whole )
{
	std::mt19937 random( 1913 );

	for( int round = 0; round < 600; round++ )
	{
		const size_t size = round < 500 ? std::uniform_int_distribution<size_t>( 0, 400 )( random )
		                                : std::uniform_int_distribution<size_t>( 0, 70000 )( random );
		const std::vector<uint8_t> data = runs_and_noise( random, size );
		const uint8_t flags             = static_cast<uint8_t>( round % 2 );

		std::string whole;
		int64_t whole_count = 0;
		{
			captured_notification capture;
			whole_count = tattle_print_data( data.data(), data.size(), flags );
			whole       = capture.text();
		}
		ASSERT_EQ( whole_count, static_cast<int64_t>( whole.size() ) );

		captured_notification capture;
		tattle_print_data_state state;
		tattle_print_data_begin( &state, flags );
		int64_t count = 0;

		for( size_t offset = 0; offset < size; )
		{
			const size_t largest = random() % 4 == 0 ? 5000 : 40;
			const size_t piece   = std::min( size - offset, std::uniform_int_distribution<size_t>( 0, largest )( random ) );
			const int64_t printed = tattle_print_data_continue( &state, &( data[ offset ] ), piece );

			ASSERT_GE( printed, 0 );
			count += printed;
			offset += piece;
		}
		const int64_t printed = tattle_print_data_end( &state );

		ASSERT_GE( printed, 0 );
		count += printed;

		ASSERT_EQ( capture.text(), whole ) << "round " << round << ", size " << size;
		EXPECT_EQ( count, whole_count );
	}
}

TEST( dump, line_pieces )
{
	const uint8_t data[ 20 ] = { 'H', 'e', 'l', 'l', 'o', 0x7f, 0x80, 0xff, 'x', 'y', 'z', 0, 1, 2, 3, 4, 5, 6, 7, 8 };

	captured_notification capture;
	EXPECT_EQ( tattle_print_data_as_character( 'A' ), 1 );
	EXPECT_EQ( tattle_print_data_as_character( 0x7f ), 1 );
	EXPECT_EQ( tattle_print_data_as_hexadecimal( data, sizeof( data ), 16 ), 49 );
	EXPECT_EQ( tattle_print_data_as_characters( data, sizeof( data ), 0 ), 17 );
	EXPECT_EQ( tattle_print_data_as_hexadecimal( nullptr, 0, 0 ), -1 );
	EXPECT_EQ( tattle_print_data_as_characters( nullptr, 0, 0 ), -1 );
	EXPECT_EQ( capture.text(), "A." + std::string( "05 06 07 08 " ) + std::string( 37, ' ' ) + "Hello... xyz....." );
}

TEST( notification, printf_and_backtrace )
{
	captured_notification capture;
	EXPECT_EQ( tattle_printf( "%d %s\n", 42, "items" ), 9 );

	mishap_error_t *error = nullptr;
	mishap_error_set( &error, 'a', 1, "%s: inner.", "f" );
	mishap_error_set( &error, 'a', 1, "%s: outer.", "g" );
	EXPECT_EQ( tattle_print_error_backtrace( error ), 20 );
	mishap_error_free( &error );

	EXPECT_EQ( capture.text(), "42 items\nf: inner.\ng: outer.\n" );
}

TEST( notification, stream_set_open_and_close )
{
	mishap_error_t *error = nullptr;

	// Setting the current caller's stream again changes nothing.
	ASSERT_EQ( tattle_stream_set( stderr, &error ), 1 );
	ASSERT_EQ( tattle_stream_set( stderr, &error ), 1 );
	EXPECT_EQ( tattle_stream, stderr );
	EXPECT_EQ( tattle_stream_owned, 0 );
	EXPECT_EQ( tattle_stream_close( &error ), 0 ); // not owned: nothing to close
	EXPECT_EQ( tattle_stream, stderr );

	// A file the library opens itself is appended to and closed by it.
	char path[] = "/tmp/notification-XXXXXX";
	const int descriptor = mkstemp( path );
	ASSERT_NE( descriptor, -1 );
	ASSERT_EQ( write( descriptor, "old\n", 4 ), 4 );
	close( descriptor );

	ASSERT_EQ( tattle_stream_open( path, &error ), 1 );
	EXPECT_EQ( tattle_stream_owned, 1 );
	EXPECT_EQ( tattle_stream_open( path, &error ), 1 ); // closes the first one
	tattle_printf( "new\n" );
	ASSERT_EQ( tattle_stream_set( stderr, &error ), 1 );
	EXPECT_EQ( tattle_stream_owned, 0 );
	EXPECT_EQ( read_file( path ), "old\nnew\n" );
	unlink( path );

	// A path in a missing folder: no such file, and output is off afterwards.
	EXPECT_EQ( tattle_stream_open( "/nonexistent-folder/notify.log", &error ), -1 );
	ASSERT_NE( error, nullptr );
	EXPECT_EQ( mishap_error_matches( error, 'I', 7 ), 1 );
	EXPECT_STREQ( error->messages[ 0 ], "tattle_stream_open: no such file: /nonexistent-folder/notify.log." );
	EXPECT_EQ( tattle_stream, nullptr );
	mishap_error_free( &error );

	EXPECT_EQ( tattle_stream_open( nullptr, &error ), -1 );
	EXPECT_STREQ( error->messages[ 0 ], "tattle_stream_open: invalid filename." );
	mishap_error_free( &error );

	tattle_verbose_set( 3 );
	EXPECT_EQ( tattle_verbose, 3 );
	tattle_verbose_set( 0 );
	tattle_stream_set( nullptr, nullptr );
}

} // namespace
