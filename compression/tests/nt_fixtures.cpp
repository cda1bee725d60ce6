/* The LZX, LZXPRESS and LZNT1 decoders against streams made by independent
 * compressors: wimtools (LZX, LZXPRESS Huffman), Samba (LZXPRESS plain) and
 * ntfs-3g (LZNT1). See compression/fixtures/nt/make.py. */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "compression/basalt_lznt1.h"
#include "compression/basalt_lzx.h"
#include "compression/basalt_lzxpress.h"
#include "compression/tests/support.h"

using test_support::error_holder;
using test_support::read_file;

namespace {

constexpr const char *fixture_folder = "compression/fixtures/nt/";

// One manifest row: the compressed stream file, the file it was made from, and the byte range of
// that file which the stream must decode to.
struct entry
{
	std::string fixture;
	std::string original;
	uint64_t offset = 0;
	uint64_t size   = 0;
};

std::vector<entry> manifest()
{
	const auto text = read_file( std::string( fixture_folder ) + "manifest.txt" );
	std::istringstream lines( std::string( text.begin(), text.end() ) );
	std::vector<entry> entries;
	std::string line;

	// Each line holds four tab-separated fields; a blank or short line leaves offset or size
	// empty, and std::stoull then throws std::invalid_argument, which fails the test.
	while( std::getline( lines, line ) )
	{
		std::istringstream fields( line );
		entry item;
		std::string offset, size;
		std::getline( fields, item.fixture, '\t' );
		std::getline( fields, item.original, '\t' );
		std::getline( fields, offset, '\t' );
		std::getline( fields, size, '\t' );
		item.offset = std::stoull( offset );
		item.size   = std::stoull( size );
		entries.push_back( item );
	}
	return entries;
}

using decompressor = int ( * )( const uint8_t *, uint64_t, uint8_t *, uint64_t *, mishap_error_t ** );

// The decoder is picked by file extension; any name not ending in .lzx, .xpress or .lzxpress goes
// to LZNT1.
decompressor for_fixture( const std::string &name )
{
	if( name.ends_with( ".lzx" ) )
		return basalt_lzx_decompress;
	if( name.ends_with( ".xpress" ) )
		return basalt_lzxpress_huffman_decompress;
	if( name.ends_with( ".lzxpress" ) )
		return basalt_lzxpress_decompress;
	return basalt_lznt1_decompress;
}

TEST( NtFixtures, DecodeToTheOriginalBytes )
{
	const auto entries = manifest();
	// A missing manifest reads as empty and gives zero entries, so this floor keeps the loop from
	// passing without checking anything.
	ASSERT_GE( entries.size(), 20u );

	for( const auto &item : entries )
	{
		SCOPED_TRACE( item.fixture );
		const auto input    = read_file( fixture_folder + item.fixture );
		const auto original = read_file( fixture_folder + item.original );
		ASSERT_FALSE( input.empty() );
		// The range must lie inside the original so that the comparison below never reads past its
		// end.
		ASSERT_LE( item.offset + item.size, original.size() );

		std::vector<uint8_t> output( item.size, 0 );
		// The size is in and out: the buffer capacity goes in, and the count of bytes produced
		// comes back.
		uint64_t size = item.size;
		error_holder error;

		ASSERT_EQ( for_fixture( item.fixture )( input.data(), input.size(), output.data(), &size, error.handle() ), 1 )
		    << error.text();
		ASSERT_EQ( size, item.size );
		EXPECT_TRUE( std::equal( output.begin(), output.end(), original.begin() + item.offset ) );
	}
}

/* With room for more, the LZXPRESS and LZNT1 decoders stop where the data
 * ends and report only the bytes it holds. */
TEST( NtFixtures, LargerOutputBuffers )
{
	for( const auto &item : manifest() )
	{
		// LZX fixtures are left out here; only the LZXPRESS and LZNT1 decoders are held to this
		// rule.
		if( item.fixture.ends_with( ".lzx" ) )
		{
			continue;
		}
		SCOPED_TRACE( item.fixture );
		const auto input = read_file( fixture_folder + item.fixture );
		// There are 70000 spare bytes, so a 4096-byte fixture gets a 74096-byte buffer and must
		// still report 4096.
		std::vector<uint8_t> output( item.size + 70000, 0 );
		uint64_t size = output.size();
		error_holder error;

		ASSERT_EQ( for_fixture( item.fixture )( input.data(), input.size(), output.data(), &size, error.handle() ), 1 )
		    << error.text();
		EXPECT_EQ( size, item.size );
	}
}

} // namespace
