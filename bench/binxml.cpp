// Event binary XML: reading and rendering (as UTF-8 XML text) every record
// of the Security log in ../shared/testdata/evtx, made standalone by
// binxml/tests/data/make_records.py, against python3-evtx rendering the same
// records in the same run (bench/binxml_records.py, with Debian's Python);
// the python3-evtx benchmark reports the ratio of records per second as its
// "speedup" counter. Then documents of 1 and 2 MiB read and rendered, whose
// times must stay in proportion to their size: the scaling benchmark reports
// the 2 MiB time over the 1 MiB time as "ratio".
//
// Last, what korvex takes for large and hostile ranges
// (binxml/tests/data/large_documents.py: amplifying arrays, many siblings,
// attributes and CDATA sections, elements naming records in an order chosen
// against a hash table, arrays of a chunk's size), each run as a child
// process:
// peak resident memory per byte of range ("rss_per_byte", at most 64 plus
// 64 MiB over the range) and CPU seconds per MiB ("cpu_s_per_MiB"), with the
// exit code; the memory of reading each real record, as the heap it took
// and as the read's own charge, over its size ("heap_per_byte" at its
// largest), the budget the smallest of them leaves over its heap
// ("budget_over_heap"), and how many were charged less than they took
// ("charged_below_heap", 0 when the charge is a true bound). The environment variable KORVEX names another
// korvex to measure, an earlier build say.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "binxml/kestrel_internal_reader.h"
#include "binxml/kestrel_xml_document.h"

namespace {

const std::string python = "/usr/bin/python3 " BYTETOOLS_SOURCE_DIR "/bench/binxml_records.py";

struct record_pack
{
	std::vector<uint8_t> bytes;
	std::vector<std::pair<size_t, size_t>> records; /* offset and size of each document */
};

/* Written once by the conversion script, removed at once. */
const record_pack &pack()
{
	static const record_pack loaded = [] {
		record_pack result;
		const std::string path = "/tmp/bench-binxml-" + std::to_string( getpid() ) + ".pack";

		if( std::system( ( python + " pack " + path ).c_str() ) != 0 )
		{
			return result;
		}
		std::ifstream stream( path, std::ios::binary );
		result.bytes.assign( std::istreambuf_iterator<char>( stream ), std::istreambuf_iterator<char>() );
		unlink( path.c_str() );

		for( size_t offset = 0; offset + 4 <= result.bytes.size(); )
		{
			const size_t size = result.bytes[ offset ] | result.bytes[ offset + 1 ] << 8 | result.bytes[ offset + 2 ] << 16
			                  | static_cast<size_t>( result.bytes[ offset + 3 ] ) << 24;
			result.records.emplace_back( offset + 4, size );
			offset += 4 + size;
		}
		return result;
	}();
	return loaded;
}

/* Reads one document and renders its root as UTF-8 XML text. */
bool read_and_render( const uint8_t *data, size_t size, std::vector<uint8_t> &text )
{
	kestrel_xml_document_t *document = nullptr;
	size_t text_size = 0;
	bool done = kestrel_xml_document_initialize( &document, nullptr ) == 1
	         && kestrel_xml_document_read( document, data, size, 0, 1252, KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS,
	                                       nullptr ) == 1
	         && kestrel_xml_document_get_utf8_xml_string_size( document, &text_size, nullptr ) == 1;
	if( done )
	{
		text.resize( text_size );
		done = kestrel_xml_document_get_utf8_xml_string( document, text.data(), text_size, nullptr ) == 1;
		benchmark::DoNotOptimize( text.data() );
	}
	kestrel_xml_document_free( &document, nullptr );

	return done;
}

bool read_and_render_all( const record_pack &records, std::vector<uint8_t> &text )
{
	for( const auto &[ offset, size ] : records.records )
	{
		if( !read_and_render( &( records.bytes[ offset ] ), size, text ) )
		{
			return false;
		}
	}
	return true;
}

void security_records( benchmark::State &state )
{
	const record_pack &records = pack();
	std::vector<uint8_t> text;

	if( records.records.empty() )
	{
		state.SkipWithError( "the records were not converted (python3-evtx missing?)" );
		return;
	}
	for( auto _ : state )
	{
		if( !read_and_render_all( records, text ) )
		{
			state.SkipWithError( "a record was not read" );
			break;
		}
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() * records.records.size() ) );
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * ( records.bytes.size() - 4 * records.records.size() ) ) );
}
BENCHMARK( security_records )->Unit( benchmark::kMillisecond );

void python_evtx( benchmark::State &state )
{
	const record_pack &records = pack();
	std::vector<uint8_t> text;
	double python_seconds = 0.0;

	for( auto _ : state )
	{
		FILE *pipe = popen( ( python + " time" ).c_str(), "r" );
		size_t count = 0;
		double seconds = -1.0;

		if( pipe == nullptr || std::fscanf( pipe, "%zu %lf", &count, &seconds ) != 2 || count != records.records.size() )
		{
			if( pipe != nullptr )
			{
				pclose( pipe );
			}
			state.SkipWithError( "python3-evtx did not render the records" );
			return;
		}
		pclose( pipe );
		state.SetIterationTime( seconds );
		python_seconds += seconds;
	}
	double best = 1e9;

	for( int round = 0; round < 5; round++ )
	{
		const auto start = std::chrono::steady_clock::now();
		read_and_render_all( records, text );
		best = std::min( best, std::chrono::duration<double>( std::chrono::steady_clock::now() - start ).count() );
	}
	state.counters[ "speedup" ] = ( python_seconds / static_cast<double>( state.iterations() ) ) / best;
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() * records.records.size() ) );
}
BENCHMARK( python_evtx )->UseManualTime()->Iterations( 1 )->Unit( benchmark::kMillisecond );

/* --- Large documents ------------------------------------------------------ */

void put_u16( std::vector<uint8_t> &out, uint16_t value )
{
	out.push_back( static_cast<uint8_t>( value ) );
	out.push_back( static_cast<uint8_t>( value >> 8 ) );
}

void put_u32( std::vector<uint8_t> &out, uint32_t value )
{
	put_u16( out, static_cast<uint16_t>( value ) );
	put_u16( out, static_cast<uint16_t>( value >> 16 ) );
}

void put_name( std::vector<uint8_t> &out, const char *name )
{
	const size_t length = std::char_traits<char>::length( name );

	put_u32( out, static_cast<uint32_t>( out.size() + 4 ) );
	put_u32( out, 0 );
	put_u16( out, 0 );
	put_u16( out, static_cast<uint16_t>( length ) );
	for( size_t index = 0; index <= length; index++ )
	{
		put_u16( out, static_cast<uint16_t>( name[ index ] ) );
	}
}

/* One root holding about size bytes of <Data Name="key">value &amp; more</Data>
 * elements, names inline, as an event's EventData is at its largest. */
std::vector<uint8_t> large_document( size_t size )
{
	std::vector<uint8_t> out = { 0x0f, 1, 1, 0, 0x01 };
	const size_t root_size = out.size();
	put_u32( out, 0 );
	put_name( out, "EventData" );
	out.push_back( 0x02 );

	for( uint32_t index = 0; out.size() < size; index++ )
	{
		const std::string value = "value " + std::to_string( index ) + " & more";

		out.push_back( 0x41 );
		const size_t element_size = out.size();
		put_u32( out, 0 );
		put_name( out, "Data" );
		const size_t attributes_size = out.size();
		put_u32( out, 0 );
		out.push_back( 0x06 );
		put_name( out, "Name" );
		out.insert( out.end(), { 0x05, 0x01, 3, 0, 'k', 0, 'e', 0, 'y', 0 } );
		const uint32_t attributes = static_cast<uint32_t>( out.size() - attributes_size - 4 );
		std::copy_n( reinterpret_cast<const uint8_t *>( &attributes ), 4, &out[ attributes_size ] );
		out.insert( out.end(), { 0x02, 0x05, 0x01 } );
		put_u16( out, static_cast<uint16_t>( value.size() ) );
		for( char character : value )
		{
			put_u16( out, static_cast<uint16_t>( character ) );
		}
		out.push_back( 0x04 );
		const uint32_t element = static_cast<uint32_t>( out.size() - element_size - 4 );
		std::copy_n( reinterpret_cast<const uint8_t *>( &element ), 4, &out[ element_size ] );
	}
	out.push_back( 0x04 );
	const uint32_t root = static_cast<uint32_t>( out.size() - root_size - 4 );
	std::copy_n( reinterpret_cast<const uint8_t *>( &root ), 4, &out[ root_size ] );
	out.insert( out.end(), { 0x00, 0x00 } );

	return out;
}

double best_seconds( const std::vector<uint8_t> &document, std::vector<uint8_t> &text, int rounds )
{
	double best = 1e9;

	for( int round = 0; round < rounds; round++ )
	{
		const auto start = std::chrono::steady_clock::now();
		if( !read_and_render( document.data(), document.size(), text ) )
		{
			return -1.0;
		}
		best = std::min( best, std::chrono::duration<double>( std::chrono::steady_clock::now() - start ).count() );
	}
	return best;
}

void large_documents( benchmark::State &state )
{
	const std::vector<uint8_t> document = large_document( static_cast<size_t>( state.range( 0 ) ) << 20 );
	std::vector<uint8_t> text;

	for( auto _ : state )
	{
		if( !read_and_render( document.data(), document.size(), text ) )
		{
			state.SkipWithError( "the document was not read" );
			break;
		}
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * document.size() ) );
}
BENCHMARK( large_documents )->Arg( 1 )->Arg( 2 )->Unit( benchmark::kMillisecond );

void scaling( benchmark::State &state )
{
	const std::vector<uint8_t> one = large_document( 1 << 20 );
	const std::vector<uint8_t> two = large_document( 2 << 20 );
	std::vector<uint8_t> text;
	double ratio = 0.0;

	for( auto _ : state )
	{
		ratio = best_seconds( two, text, 5 ) / best_seconds( one, text, 5 );
	}
	state.counters[ "ratio" ] = ratio;
}
BENCHMARK( scaling )->Iterations( 1 )->Unit( benchmark::kMillisecond );

/* --- Memory and work of korvex ----------------------------------------- */

const std::string documents = "/usr/bin/python3 " BYTETOOLS_SOURCE_DIR "/binxml/tests/data/large_documents.py";

std::string korvex()
{
	const char *other = std::getenv( "KORVEX" );

	return other != nullptr ? other : BYTETOOLS_BINARY_DIR "/bin/korvex";
}

/* Writes the document of the generator's arguments with zero bytes after it;
 * gives its size, 0 when it was not written. */
size_t write_document( const std::string &arguments, size_t padding, const std::string &path )
{
	std::error_code error;

	if( std::system( ( documents + " " + arguments + " > " + path ).c_str() ) != 0 )
	{
		return 0;
	}
	const uintmax_t size = std::filesystem::file_size( path, error ) + padding;

	if( !error )
	{
		std::filesystem::resize_file( path, size, error );
	}
	return error ? 0 : static_cast<size_t>( size );
}

struct child_run
{
	int exit_code = -1;
	double cpu_seconds = 0.0;
	long peak_kib = 0;
};

child_run run_korvex( const std::string &path )
{
	child_run run;
	const std::string program = korvex();
	const pid_t child = fork();

	if( child == 0 )
	{
		freopen( "/dev/null", "w", stdout );
		freopen( "/dev/null", "w", stderr );
		execl( program.c_str(), "korvex", path.c_str(), static_cast<char *>( nullptr ) );
		_exit( 127 );
	}
	int status = 0;
	struct rusage usage {};

	if( child > 0 && wait4( child, &status, 0, &usage ) == child )
	{
		run.exit_code = WIFEXITED( status ) ? WEXITSTATUS( status ) : 128 + WTERMSIG( status );
		run.cpu_seconds = static_cast<double>( usage.ru_utime.tv_sec + usage.ru_stime.tv_sec )
		                + static_cast<double>( usage.ru_utime.tv_usec + usage.ru_stime.tv_usec ) / 1e6;
		run.peak_kib = usage.ru_maxrss;
	}
	return run;
}

void korvex_memory( benchmark::State &state, const std::string &arguments, size_t padding )
{
	const std::string path = "/tmp/bench-korvex-" + std::to_string( getpid() ) + ".bin";
	const size_t size = write_document( arguments, padding, path );
	child_run run;

	if( size == 0 )
	{
		state.SkipWithError( "the document was not written" );
		return;
	}
	for( auto _ : state )
	{
		run = run_korvex( path );
		state.SetIterationTime( run.cpu_seconds );
	}
	unlink( path.c_str() );

	const double mib = static_cast<double>( size ) / ( 1 << 20 );
	const double peak = static_cast<double>( run.peak_kib ) * 1024.0;

	state.counters[ "size_MiB" ] = mib;
	state.counters[ "exit" ] = run.exit_code;
	state.counters[ "peak_MiB" ] = peak / ( 1 << 20 );
	state.counters[ "rss_per_byte" ] = peak / static_cast<double>( size );
	state.counters[ "cpu_s_per_MiB" ] = run.cpu_seconds / mib;
	state.counters[ "within_bounds" ] = peak <= 64.0 * static_cast<double>( size ) + 64.0 * ( 1 << 20 )
	                                 && run.cpu_seconds <= mib + 0.3;
}

BENCHMARK_CAPTURE( korvex_memory, arrays_6_levels, std::string( "arrays 6" ), 0 )->UseManualTime()->Iterations( 1 );
BENCHMARK_CAPTURE( korvex_memory, arrays_6_levels_64KiB_zeros, std::string( "arrays 6" ), 64 << 10 )
 ->UseManualTime()->Iterations( 1 );
BENCHMARK_CAPTURE( korvex_memory, arrays_6_levels_256KiB_zeros, std::string( "arrays 6" ), 256 << 10 )
 ->UseManualTime()->Iterations( 1 );
BENCHMARK_CAPTURE( korvex_memory, valid_arrays_3_levels_128KiB_zeros, std::string( "arrays 3 130" ), 128 << 10 )
 ->UseManualTime()->Iterations( 1 );
BENCHMARK_CAPTURE( korvex_memory, siblings_4000000, std::string( "siblings 4000000" ), 0 )->UseManualTime()->Iterations( 1 );
BENCHMARK_CAPTURE( korvex_memory, attributes_4000000, std::string( "attributes 4000000" ), 0 )
 ->UseManualTime()->Iterations( 1 );
BENCHMARK_CAPTURE( korvex_memory, cdata_1600000, std::string( "cdata 1600000" ), 0 )->UseManualTime()->Iterations( 1 );
BENCHMARK_CAPTURE( korvex_memory, siblings_100000, std::string( "siblings 100000" ), 0 )->UseManualTime()->Iterations( 1 );
BENCHMARK_CAPTURE( korvex_memory, siblings_200000, std::string( "siblings 200000" ), 0 )->UseManualTime()->Iterations( 1 );

/* Elements naming records in an order chosen against a hash by offset, and
 * in descending order, beside the same shape in plain order. */
void korvex_names( benchmark::State &state, const std::string &order )
{
	korvex_memory( state, "names " + order + " " + std::to_string( state.range( 0 ) ), 0 );
}
BENCHMARK_CAPTURE( korvex_names, crowded, std::string( "crowded" ) )
 ->Arg( 1 )->Arg( 2 )->Arg( 4 )->UseManualTime()->Iterations( 1 );
BENCHMARK_CAPTURE( korvex_names, descending, std::string( "descending" ) )
 ->Arg( 1 )->Arg( 2 )->Arg( 4 )->UseManualTime()->Iterations( 1 );
BENCHMARK_CAPTURE( korvex_names, plain, std::string( "plain" ) )
 ->Arg( 1 )->Arg( 2 )->Arg( 4 )->UseManualTime()->Iterations( 1 );

/* Arrays of the size a 64 KiB chunk holds, an item a tag. */
BENCHMARK_CAPTURE( korvex_memory, chunk_uint8_64000_elements, std::string( "array uint8 64000" ), 0 )
 ->UseManualTime()->Iterations( 1 );
BENCHMARK_CAPTURE( korvex_memory, chunk_uint8_62000_attributes, std::string( "array uint8 62000 attributes" ), 0 )
 ->UseManualTime()->Iterations( 1 );
BENCHMARK_CAPTURE( korvex_memory, chunk_ansi_31000_elements, std::string( "array ansi 31000" ), 0 )
 ->UseManualTime()->Iterations( 1 );
BENCHMARK_CAPTURE( korvex_memory, chunk_utf16_31000_elements, std::string( "array utf16 31000" ), 0 )
 ->UseManualTime()->Iterations( 1 );

void record_memory( benchmark::State &state )
{
	const record_pack &records = pack();
	double largest_heap = 0.0;
	double largest_charge = 0.0;
	double smallest_margin = 1e30;
	int undercharged = 0;

	if( records.records.empty() )
	{
		state.SkipWithError( "the records were not converted (python3-evtx missing?)" );
		return;
	}
	for( auto _ : state )
	{
		for( const auto &[ offset, size ] : records.records )
		{
			kestrel_xml_document_t *document = nullptr;
			const size_t before = mallinfo2().uordblks;

			if( kestrel_xml_document_initialize( &document, nullptr ) != 1
			 || kestrel_xml_document_read( document, &( records.bytes[ offset ] ), size, 0, 1252,
			                               KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS, nullptr ) != 1 )
			{
				kestrel_xml_document_free( &document, nullptr );
				state.SkipWithError( "a record was not read" );
				return;
			}
			const double heap = static_cast<double>( mallinfo2().uordblks - before );
			const double budget = static_cast<double>( document->budget );

			largest_heap = std::max( largest_heap, heap / static_cast<double>( size ) );
			largest_charge = std::max( largest_charge, static_cast<double>( document->spent ) / static_cast<double>( size ) );
			smallest_margin = std::min( smallest_margin, budget / heap );
			undercharged += static_cast<double>( document->spent ) < heap ? 1 : 0;
			kestrel_xml_document_free( &document, nullptr );
		}
	}
	state.counters[ "records" ] = static_cast<double>( records.records.size() );
	state.counters[ "heap_per_byte" ] = largest_heap;
	state.counters[ "charge_per_byte" ] = largest_charge;
	state.counters[ "budget_over_heap" ] = smallest_margin;
	state.counters[ "charged_below_heap" ] = undercharged;
	state.counters[ "budget_per_byte" ] = static_cast<double>( kestrel_internal::budget_per_byte );
}
BENCHMARK( record_memory )->Iterations( 1 )->Unit( benchmark::kMillisecond );

} // namespace
