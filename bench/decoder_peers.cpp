/*
 * The deflate/zlib, LZX and XPRESS Huffman decoders beside the fastest
 * independent decoders, loaded in the same process: libdeflate and zlib for
 * zlib streams, wimlib for LZX and XPRESS Huffman chunks. Rates are bytes of
 * output per second; every decoder's output is checked against the original
 * once before any timing.
 *
 * The data is an 80 MiB mix read from this machine: 20 MiB each of C
 * headers (/usr/include), documentation (/usr/share/doc, uncompressed
 * files), Python sources and shared libraries, files in sorted order.
 *
 * - zlib_level1, zlib_level6, zlib_level9: the mix as one zlib stream made by
 *   zlib's compress2 at that level;
 * - zlib_stored: 80 MiB of random bytes at level 6, which zlib sends as
 *   stored blocks;
 * - lzx_chunks, xpress_chunks: the mix in 32 KiB chunks, each compressed on
 *   its own by wimlib's compressor (the chunks of a WIM resource); chunks
 *   that do not shrink are left out.
 *
 * libdeflate (libdeflate-dev) and wimlib (libwim-dev) are optional: without
 * them only this suite's and zlib's decoders run. bench/decoder_peers.py runs
 * this pinned to one core with interleaved repetitions and prints the ratios.
 * The compressed forms are kept in $TMPDIR/bytetools-decoder-peers (made on
 * the first run, about a minute; named after the mix), so that later runs start at once.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#if defined( BYTETOOLS_HAVE_LIBDEFLATE )
#include <libdeflate.h>
#endif
#if defined( BYTETOOLS_HAVE_WIMLIB )
#include <wimlib.h>
#endif

#include "compression/basalt_lzx.h"
#include "compression/basalt_lzxpress.h"
#include "compression/deflate.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t category_size = size_t { 20 } << 20;
constexpr size_t chunk_size    = 32768;

/* Regular files under root that keep returns true for, in sorted order, read
 * whole until size bytes are gathered (the last one cut). */
void gather( std::vector<uint8_t> &data, const fs::path &root, bool recursive,
             const std::function<bool( const fs::path & )> &keep, size_t size )
{
	std::vector<fs::path> paths;
	std::error_code error;
	const auto options = fs::directory_options::skip_permission_denied;

	auto consider = [ & ]( const fs::directory_entry &entry ) {
		std::error_code status_error;
		if( entry.is_regular_file( status_error ) && !entry.is_symlink( status_error ) && keep( entry.path() ) )
		{
			paths.push_back( entry.path() );
		}
	};
	if( recursive )
	{
		for( fs::recursive_directory_iterator it( root, options, error ), end; !error && it != end; it.increment( error ) )
		{
			consider( *it );
		}
	}
	else
	{
		for( fs::directory_iterator it( root, options, error ), end; !error && it != end; it.increment( error ) )
		{
			consider( *it );
		}
	}
	std::sort( paths.begin(), paths.end() );

	const size_t goal = data.size() + size;

	for( const auto &path : paths )
	{
		if( data.size() >= goal )
		{
			break;
		}
		std::ifstream stream( path, std::ios::binary );
		std::vector<uint8_t> content( ( std::istreambuf_iterator<char>( stream ) ), std::istreambuf_iterator<char>() );
		content.resize( std::min( content.size(), goal - data.size() ) );
		data.insert( data.end(), content.begin(), content.end() );
	}
}

bool has_suffix( const fs::path &path, const char *suffix )
{
	const std::string name = path.filename().string();
	const size_t length    = std::strlen( suffix );
	return name.size() >= length && name.compare( name.size() - length, length, suffix ) == 0;
}

const std::vector<uint8_t> &mix()
{
	static const std::vector<uint8_t> data = [] {
		std::vector<uint8_t> gathered;
		gathered.reserve( 4 * category_size );

		gather( gathered, "/usr/include", true, []( const fs::path &path ) { return has_suffix( path, ".h" ); }, category_size );
		gather( gathered, "/usr/share/doc", true, []( const fs::path &path ) { return !has_suffix( path, ".gz" ); }, category_size );

		std::vector<fs::path> python_roots;
		std::error_code error;
		for( fs::directory_iterator it( "/usr/lib", error ), end; !error && it != end; it.increment( error ) )
		{
			if( it->path().filename().string().rfind( "python3", 0 ) == 0 )
			{
				python_roots.push_back( it->path() );
			}
		}
		std::sort( python_roots.begin(), python_roots.end() );
		const size_t python_goal = gathered.size() + category_size;
		for( const auto &root : python_roots )
		{
			gather( gathered, root, true, []( const fs::path &path ) { return has_suffix( path, ".py" ); },
			        python_goal - std::min( python_goal, gathered.size() ) );
		}
		gather( gathered, "/usr/lib/x86_64-linux-gnu", false,
		        []( const fs::path &path ) { return path.filename().string().find( ".so" ) != std::string::npos; }, category_size );

		std::fprintf( stderr, "mix: %zu bytes\n", gathered.size() );
		return gathered;
	}();
	return data;
}

const std::vector<uint8_t> &random_data()
{
	static const std::vector<uint8_t> data = [] {
		std::vector<uint8_t> bytes( 4 * category_size );
		std::mt19937_64 random( 19 );
		for( size_t index = 0; index < bytes.size(); index += 8 )
		{
			const uint64_t value = random();
			std::memcpy( &( bytes[ index ] ), &value, 8 );
		}
		return bytes;
	}();
	return data;
}

/* The cached file of that name, or make()'s result, which is then cached. */
std::vector<uint8_t> cached( const std::string &name, const std::function<std::vector<uint8_t>()> &make )
{
	const char *temporary = std::getenv( "TMPDIR" );
	/* Named after the mix, which changes when this machine's files do. */
	static const std::string mix_name = [] {
		const auto &data = mix();
		char text[ 64 ];
		std::snprintf( text, sizeof( text ), "%zu-%08lx", data.size(), crc32( 0, data.data(), static_cast<uInt>( data.size() ) ) );
		return std::string( text );
	}();
	const fs::path folder = fs::path( temporary != nullptr ? temporary : "/tmp" ) / "bytetools-decoder-peers" / mix_name;
	const fs::path path   = folder / name;
	std::ifstream stream( path, std::ios::binary );

	if( stream )
	{
		return std::vector<uint8_t>( ( std::istreambuf_iterator<char>( stream ) ), std::istreambuf_iterator<char>() );
	}
	std::vector<uint8_t> data = make();
	std::error_code error;
	fs::create_directories( folder, error );
	const fs::path partial = path.string() + ".partial";
	std::ofstream( partial, std::ios::binary ).write( reinterpret_cast<const char *>( data.data() ), static_cast<std::streamsize>( data.size() ) );
	fs::rename( partial, path, error );
	return data;
}

std::vector<uint8_t> zlib_stream( const std::vector<uint8_t> &data, int level )
{
	uLongf size = compressBound( data.size() );
	std::vector<uint8_t> compressed( size );

	if( compress2( compressed.data(), &size, data.data(), data.size(), level ) != Z_OK )
	{
		std::fprintf( stderr, "compress2 failed\n" );
		std::exit( EXIT_FAILURE );
	}
	compressed.resize( size );
	return compressed;
}

/* --- Decoders behind one signature ------------------------------------------ */

/* Decodes input into output (whose size is the exact result size); false on
 * any failure or a different size. */
using decoder = std::function<bool( const std::vector<uint8_t> &input, std::vector<uint8_t> &output )>;

bool bytetools_zlib( const std::vector<uint8_t> &input, std::vector<uint8_t> &output )
{
	uint64_t size = output.size();
	return deflate_decompress_zlib( input.data(), input.size(), output.data(), &size, nullptr ) == 1 && size == output.size();
}

bool zlib_uncompress( const std::vector<uint8_t> &input, std::vector<uint8_t> &output )
{
	uLongf size = output.size();
	return uncompress( output.data(), &size, input.data(), input.size() ) == Z_OK && size == output.size();
}

#if defined( BYTETOOLS_HAVE_LIBDEFLATE )
bool libdeflate_zlib( const std::vector<uint8_t> &input, std::vector<uint8_t> &output )
{
	static libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
	size_t size                                  = 0;
	return libdeflate_zlib_decompress( decompressor, input.data(), input.size(), output.data(), output.size(), &size )
	        == LIBDEFLATE_SUCCESS
	    && size == output.size();
}
#endif

struct stream_case
{
	std::vector<uint8_t> input;
	std::vector<uint8_t> output;
};

void run_stream( benchmark::State &state, const stream_case &item, const decoder &decode )
{
	std::vector<uint8_t> output( item.output.size() );

	for( auto _ : state )
	{
		if( !decode( item.input, output ) )
		{
			state.SkipWithError( "decoding failed" );
			break;
		}
		benchmark::DoNotOptimize( output.data() );
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * output.size() ) );
}

/* --- Chunks ------------------------------------------------------------------ */

struct chunk
{
	std::vector<uint8_t> input;
	size_t offset; /* where its output starts in the mix */
	size_t size;   /* bytes of output */
};

using chunk_decoder = std::function<bool( const chunk &item, uint8_t *output )>;

#if defined( BYTETOOLS_HAVE_WIMLIB )
std::vector<chunk> compress_chunks( wimlib_compression_type type )
{
	wimlib_compressor *compressor = nullptr;

	if( wimlib_create_compressor( type, chunk_size, 0, &compressor ) != 0 )
	{
		std::fprintf( stderr, "wimlib_create_compressor failed\n" );
		std::exit( EXIT_FAILURE );
	}
	const auto &data = mix();
	std::vector<chunk> chunks;
	std::vector<uint8_t> buffer( chunk_size );

	for( size_t offset = 0; offset < data.size(); offset += chunk_size )
	{
		const size_t size       = std::min( chunk_size, data.size() - offset );
		const size_t compressed = wimlib_compress( &( data[ offset ] ), size, buffer.data(), buffer.size() - 1, compressor );

		if( compressed != 0 )
		{
			chunks.push_back( { std::vector<uint8_t>( buffer.begin(), buffer.begin() + compressed ), offset, size } );
		}
	}
	wimlib_free_compressor( compressor );
	return chunks;
}

/* The chunks as records of offset, size, compressed size (64 bits each) and
 * the compressed bytes, cached under name. */
std::vector<chunk> wimlib_chunks( const std::string &name, wimlib_compression_type type )
{
	const std::vector<uint8_t> records = cached( name, [ type ] {
		std::vector<uint8_t> bytes;
		for( const chunk &item : compress_chunks( type ) )
		{
			const uint64_t header[ 3 ] = { item.offset, item.size, item.input.size() };
			const auto *header_bytes   = reinterpret_cast<const uint8_t *>( header );
			bytes.insert( bytes.end(), header_bytes, header_bytes + sizeof( header ) );
			bytes.insert( bytes.end(), item.input.begin(), item.input.end() );
		}
		return bytes;
	} );
	std::vector<chunk> chunks;

	for( size_t position = 0; records.size() - position >= 24; )
	{
		uint64_t header[ 3 ];
		std::memcpy( header, &( records[ position ] ), sizeof( header ) );
		position += sizeof( header );
		const size_t compressed = std::min<size_t>( header[ 2 ], records.size() - position );
		chunks.push_back( { std::vector<uint8_t>( records.begin() + position, records.begin() + position + compressed ),
		                    static_cast<size_t>( header[ 0 ] ), static_cast<size_t>( header[ 1 ] ) } );
		position += compressed;
	}
	return chunks;
}

chunk_decoder wimlib_decoder( wimlib_compression_type type )
{
	wimlib_decompressor *decompressor = nullptr;

	if( wimlib_create_decompressor( type, chunk_size, &decompressor ) != 0 )
	{
		std::fprintf( stderr, "wimlib_create_decompressor failed\n" );
		std::exit( EXIT_FAILURE );
	}
	return [ decompressor ]( const chunk &item, uint8_t *output ) {
		return wimlib_decompress( item.input.data(), item.input.size(), output, item.size, decompressor ) == 0;
	};
}
#endif

chunk_decoder bytetools_chunk_decoder( int ( *decompress )( const uint8_t *, uint64_t, uint8_t *, uint64_t *, mishap_error_t ** ) )
{
	return [ decompress ]( const chunk &item, uint8_t *output ) {
		uint64_t size = item.size;
		return decompress( item.input.data(), item.input.size(), output, &size, nullptr ) == 1 && size == item.size;
	};
}

void run_chunks( benchmark::State &state, const std::vector<chunk> &chunks, const chunk_decoder &decode )
{
	std::vector<uint8_t> output( chunk_size );
	int64_t produced = 0;

	for( auto _ : state )
	{
		for( const auto &item : chunks )
		{
			if( !decode( item, output.data() ) )
			{
				state.SkipWithError( "decoding failed" );
				return;
			}
			produced += static_cast<int64_t>( item.size );
		}
		benchmark::DoNotOptimize( output.data() );
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed( produced );
}

[[noreturn]] void wrong_output( const std::string &name )
{
	std::fprintf( stderr, "%s: the output differs from the original\n", name.c_str() );
	std::exit( EXIT_FAILURE );
}

void register_stream( const std::string &name, std::vector<uint8_t> original, int level,
                      std::vector<std::pair<std::string, decoder>> decoders )
{
	static std::vector<std::unique_ptr<stream_case>> cases;

	auto item    = std::make_unique<stream_case>();
	item->input  = cached( name, [ & ] { return zlib_stream( original, level ); } );
	item->output = std::move( original );

	for( auto &[ decoder_name, decode ] : decoders )
	{
		std::vector<uint8_t> output( item->output.size() );
		if( !decode( item->input, output ) || output != item->output )
		{
			wrong_output( name + "/" + decoder_name );
		}
		const stream_case *pointer = item.get();
		benchmark::RegisterBenchmark( ( name + "/" + decoder_name ).c_str(),
		                              [ pointer, decode ]( benchmark::State &state ) { run_stream( state, *pointer, decode ); } )
		    ->Unit( benchmark::kMillisecond )
		    ->MinTime( 0.5 );
	}
	cases.push_back( std::move( item ) );
}

void register_chunks( const std::string &name, std::vector<chunk> chunks, std::vector<std::pair<std::string, chunk_decoder>> decoders )
{
	static std::vector<std::unique_ptr<std::vector<chunk>>> all;

	auto stored      = std::make_unique<std::vector<chunk>>( std::move( chunks ) );
	const auto &data = mix();

	for( auto &[ decoder_name, decode ] : decoders )
	{
		std::vector<uint8_t> output( chunk_size );
		for( const auto &item : *stored )
		{
			if( !decode( item, output.data() ) || std::memcmp( output.data(), &( data[ item.offset ] ), item.size ) != 0 )
			{
				wrong_output( name + "/" + decoder_name );
			}
		}
		const std::vector<chunk> *pointer = stored.get();
		benchmark::RegisterBenchmark( ( name + "/" + decoder_name ).c_str(),
		                              [ pointer, decode ]( benchmark::State &state ) { run_chunks( state, *pointer, decode ); } )
		    ->Unit( benchmark::kMillisecond )
		    ->MinTime( 0.5 );
	}
	all.push_back( std::move( stored ) );
}

void register_all()
{
	std::vector<std::pair<std::string, decoder>> zlib_decoders = { { "bytetools", bytetools_zlib } };
#if defined( BYTETOOLS_HAVE_LIBDEFLATE )
	zlib_decoders.push_back( { "libdeflate", libdeflate_zlib } );
#endif
	zlib_decoders.push_back( { "zlib", zlib_uncompress } );

	for( int level : { 1, 6, 9 } )
	{
		register_stream( "zlib_level" + std::to_string( level ), mix(), level, zlib_decoders );
	}
	register_stream( "zlib_stored", random_data(), 6, zlib_decoders );

#if defined( BYTETOOLS_HAVE_WIMLIB )
	register_chunks( "lzx_chunks", wimlib_chunks( "lzx_chunks", WIMLIB_COMPRESSION_TYPE_LZX ),
	                 { { "bytetools", bytetools_chunk_decoder( basalt_lzx_decompress ) },
	                   { "wimlib", wimlib_decoder( WIMLIB_COMPRESSION_TYPE_LZX ) } } );
	register_chunks( "xpress_chunks", wimlib_chunks( "xpress_chunks", WIMLIB_COMPRESSION_TYPE_XPRESS ),
	                 { { "bytetools", bytetools_chunk_decoder( basalt_lzxpress_huffman_decompress ) },
	                   { "wimlib", wimlib_decoder( WIMLIB_COMPRESSION_TYPE_XPRESS ) } } );
#endif
}

} // namespace

int main( int argc, char **argv )
{
	benchmark::Initialize( &argc, argv );
	register_all();
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
