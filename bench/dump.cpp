// The hexadecimal dump of 64 MiB to /dev/null, with and without grouping,
// against xxd dumping the same bytes from a file in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/tattle.h"

namespace {

// 64 MiB; dump_data fills it in 8-byte steps, so this must stay a multiple of 8.
constexpr size_t dump_size = 64 * 1024 * 1024;

const std::vector<uint8_t> &dump_data()
{
	// Built once on the first call and shared by both benchmarks, so tattle and xxd dump identical
	// bytes; the fixed seed makes the data the same in every run.
	static const std::vector<uint8_t> data = [] {
		std::vector<uint8_t> bytes( dump_size );
		std::mt19937_64 random( 64 );
		for( size_t index = 0; index < bytes.size(); index += 8 )
		{
			const uint64_t value = random();
			for( size_t byte = 0; byte < 8; byte++ )
			{
				// Each 64-bit value is stored least significant byte first: bits 0 to 7 go to
				// index, bits 56 to 63 to index + 7.
				bytes[ index + byte ] = static_cast<uint8_t>( value >> ( 8 * byte ) );
			}
		}
		return bytes;
	}();
	return data;
}

void dump_to_null( benchmark::State &state )
{
	const std::vector<uint8_t> &data = dump_data();
	FILE *null_stream                = std::fopen( "/dev/null", "w" );
	std::setvbuf( null_stream, nullptr, _IONBF, 0 ); // as unbuffered as standard error
	// The global stream is pointed at /dev/null only for the loop and cleared again before fclose,
	// so it never refers to a closed FILE.
	tattle_stream = null_stream;

	for( auto _ : state )
	{
		// range( 0 ) is the flags argument, 0 or TATTLE_PRINT_DATA_FLAG_GROUP_DATA as registered
		// below.
		benchmark::DoNotOptimize( tattle_print_data( data.data(), data.size(), static_cast<uint8_t>( state.range( 0 ) ) ) );
	}
	tattle_stream = nullptr;
	std::fclose( null_stream );
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * data.size() ) );
}
BENCHMARK( dump_to_null )->Arg( 0 )->Arg( TATTLE_PRINT_DATA_FLAG_GROUP_DATA )->Unit( benchmark::kMillisecond );

void xxd_to_null( benchmark::State &state )
{
	const std::vector<uint8_t> &data = dump_data();
	const std::string path           = "/tmp/bench-dump-input.bin";
	// xxd needs a file, so the bytes are written out before the timed loop and unlinked after it.
	FILE *stream                     = std::fopen( path.c_str(), "wb" );
	std::fwrite( data.data(), 1, data.size(), stream );
	std::fclose( stream );

	const std::string command = "xxd " + path + " > /dev/null";
	for( auto _ : state )
	{
		// Every iteration starts a shell and xxd, so process start-up is part of the measured
		// time; a nonzero status ends the run with an error.
		if( std::system( command.c_str() ) != 0 )
		{
			state.SkipWithError( "xxd failed" );
			break;
		}
	}
	unlink( path.c_str() );
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * data.size() ) );
}
BENCHMARK( xxd_to_null )->Unit( benchmark::kMillisecond );

} // namespace
