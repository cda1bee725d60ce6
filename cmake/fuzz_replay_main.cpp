// Replays fuzz inputs without libFuzzer: every file named on the command line,
// or every file in a directory named there, goes through the fuzz target once.
// ctest runs it over the checked-in seed corpus, so each target also runs as a
// regression test in the sanitizer build.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size );

namespace {

int replay_file( const std::filesystem::path &path )
{
	std::ifstream stream( path, std::ios::binary );
	if( !stream )
	{
		std::fprintf( stderr, "cannot read %s\n", path.c_str() );
		return 1;
	}
	std::vector<uint8_t> data( ( std::istreambuf_iterator<char>( stream ) ), std::istreambuf_iterator<char>() );

	// A copy of exactly the input's size, so that the sanitizer sees any read past it.
	auto *exact = new uint8_t[ data.size() ];
	std::copy( data.begin(), data.end(), exact );
	LLVMFuzzerTestOneInput( exact, data.size() );
	delete[] exact;
	return 0;
}

} // namespace

int main( int argc, char *argv[] )
{
	int failures = 0;
	size_t replayed = 0;

	for( int index = 1; index < argc; index++ )
	{
		std::filesystem::path path( argv[ index ] );
		if( std::filesystem::is_directory( path ) )
		{
			std::vector<std::filesystem::path> files;
			for( const auto &entry : std::filesystem::directory_iterator( path ) )
			{
				if( entry.is_regular_file() )
				{
					files.push_back( entry.path() );
				}
			}
			std::sort( files.begin(), files.end() );
			for( const auto &file : files )
			{
				failures += replay_file( file );
				replayed++;
			}
		}
		else
		{
			failures += replay_file( path );
			replayed++;
		}
	}
	std::printf( "replayed %zu inputs\n", replayed );
	return failures == 0 ? 0 : 1;
}
