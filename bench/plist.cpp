// Reading a property list of about 32 MiB written by plistlib
// (bench/plist_document.py) with sorrel_property_list_copy_from_byte_stream,
// against Python's plistlib.loads on the same bytes in the same run. The
// plistlib benchmark reports the ratio of the two as its "speedup" counter.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "plist/sorrel_property_list.h"

namespace {

// The name carries the process id, so two runs at once write different files; the static string is
// built on the first call and shared by the writer, the exit handler and the plistlib command.
const std::string &document_path()
{
	static const std::string path = "/tmp/bench-plist-" + std::to_string( getpid() ) + ".plist";
	return path;
}

/* Written once by plistlib, removed at exit. */
const std::vector<uint8_t> &document()
{
	// The lambda runs only on the first call, so the Python script and the file read happen once
	// however many benchmarks use the bytes.
	static const std::vector<uint8_t> data = [] {
		const std::string command = "python3 " BYTETOOLS_SOURCE_DIR "/bench/plist_document.py " + document_path();

		if( std::system( command.c_str() ) != 0 )
		{
			return std::vector<uint8_t>();
		}
		// Registered only after the script succeeded, so a failed run leaves no handler.
		std::atexit( [] { unlink( document_path().c_str() ); } );

		std::ifstream stream( document_path(), std::ios::binary );
		// Reads the binary stream byte by byte up to its end into one vector.
		return std::vector<uint8_t>( ( std::istreambuf_iterator<char>( stream ) ), std::istreambuf_iterator<char>() );
	}();
	return data;
}

bool read_document( const std::vector<uint8_t> &data )
{
	sorrel_property_list_t *list = nullptr;

	const bool read = sorrel_property_list_initialize( &list, nullptr ) == 1
	               && sorrel_property_list_copy_from_byte_stream( list, data.data(), data.size(), nullptr ) == 1;

	// Reading a field of the list keeps the compiler from dropping the parse as unused work.
	benchmark::DoNotOptimize( list->dict_tag );
	sorrel_property_list_free( &list, nullptr );

	return read;
}

void property_list_read( benchmark::State &state )
{
	const std::vector<uint8_t> &data = document();

	for( auto _ : state )
	{
		if( !read_document( data ) )
		{
			state.SkipWithError( "the document was not read" );
			break;
		}
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * data.size() ) );
}
BENCHMARK( property_list_read )->Unit( benchmark::kMillisecond );

/* Seconds plistlib.loads takes over the document, timed inside Python so
 * that the interpreter's start is not counted. */
double plistlib_seconds()
{
	const std::string command = "python3 -c \"import plistlib, sys, time; data = open(sys.argv[1], 'rb').read(); "
	                            "start = time.perf_counter(); plistlib.loads(data); "
	                            "print(time.perf_counter() - start)\" " + document_path();
	FILE *pipe    = popen( command.c_str(), "r" );
	double seconds = -1.0;

	if( pipe != nullptr )
	{
		if( std::fscanf( pipe, "%lf", &seconds ) != 1 )
		{
			seconds = -1.0;
		}
		pclose( pipe );
	}
	return seconds;
}

void plistlib_loads( benchmark::State &state )
{
	// Called before plistlib_seconds, because the Python command opens the file that document()
	// writes on first use.
	const std::vector<uint8_t> &data = document();
	double plistlib_total            = 0.0;

	for( auto _ : state )
	{
		const double seconds = plistlib_seconds();

		if( seconds < 0.0 )
		{
			state.SkipWithError( "plistlib.loads failed" );
			return;
		}
		state.SetIterationTime( seconds );
		plistlib_total += seconds;
	}
	const auto start = std::chrono::steady_clock::now();
	const int rounds = 3;

	for( int round = 0; round < rounds; round++ )
	{
		read_document( data );
	}
	const std::chrono::duration<double> reader_total = std::chrono::steady_clock::now() - start;

	// The mean plistlib time over the mean reader time: plistlib taking 1.2 s over 2 iterations
	// (0.6 s each) and the reader 0.3 s over 3 rounds (0.1 s each) give a speedup of 6.
	state.counters[ "speedup" ] = ( plistlib_total / static_cast<double>( state.iterations() ) )
	                            / ( reader_total.count() / rounds );
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * data.size() ) );
}
// Manual time reports the seconds Python measured rather than the whole popen call, and two fixed
// iterations bound how many interpreters start.
BENCHMARK( plistlib_loads )->UseManualTime()->Iterations( 2 )->Unit( benchmark::kMillisecond );

} // namespace
