/*
 * The deflate, LZX, LZXPRESS and LZNT1 decoders, in bytes of output per second.
 *
 * - deflate_zlib / zlib_inflate: this project's zlib decoder and zlib's own
 *   uncompress on the same 64 MiB mix of text and binary (zlib level 6).
 * - lzx_chunks / xpress_huffman_chunks / deflate_chunks: the 32 KiB chunks of
 *   the same two files (compression/fixtures/nt: text.txt, code.bin) as
 *   wimcapture compressed them with LZX and XPRESS, against the same 32 KiB
 *   pieces compressed here with zlib's raw deflate.
 * - lznt1_units / lzxpress_plain: NTFS compression units and Samba's LZ77 of
 *   the same files.
 *
 *   build/bench/bench/bench_nt_deflate
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "compression/basalt_lznt1.h"
#include "compression/basalt_lzx.h"
#include "compression/basalt_lzxpress.h"
#include "compression/deflate.h"

namespace {

// The path is relative to BYTETOOLS_SOURCE_DIR; a file that cannot be opened gives an empty
// vector.
std::vector<uint8_t> read_file( const std::string &relative_path )
{
	std::ifstream stream( std::string( BYTETOOLS_SOURCE_DIR ) + "/" + relative_path, std::ios::binary );
	return std::vector<uint8_t>( ( std::istreambuf_iterator<char>( stream ) ), std::istreambuf_iterator<char>() );
}

/* 64 MiB alternating 64 KiB pieces of English-like text and structured
 * binary (runs, repeats from up to 30 KiB back, random bytes). */
const std::vector<uint8_t> &mixed_data()
{
	// Filled on the first call only, detected by the vector still being empty.
	static std::vector<uint8_t> data;

	if( data.empty() )
	{
		static const char *const words[] = { "the ", "of ", "and ", "evidence ", "sector ", "cluster ", "offset ", "header ",
		                                     "record ", "volume ", "journal ", "index ", "partition ", "timestamp ", "registry ",
		                                     "artifact ", "in ", "is ", "was ", "that ", "for ", "with ", "\n" };
		// Fixed seed, so every run builds the same 64 MiB; next returns the top 31 bits of the
		// 64-bit state.
		uint64_t state = 20210628;
		auto next      = [ & ]() {
			state = state * 6364136223846793005ULL + 1442695040888963407ULL;
			return static_cast<uint32_t>( state >> 33 );
		};
		const size_t total = size_t { 64 } << 20;
		data.reserve( total + 4096 );

		while( data.size() < total )
		{
			// The parity of the piece's starting 64 KiB index picks its kind. Pieces overrun
			// piece_end by up to one word or run, so the first piece (size 0, index 0) is text,
			// and the next starts just past 65536 (index 1) and is binary.
			const size_t piece_end = data.size() + 65536;

			if( ( data.size() / 65536 ) % 2 == 0 )
			{
				while( data.size() < piece_end )
				{
					const char *word = words[ next() % ( sizeof( words ) / sizeof( words[ 0 ] ) ) ];
					data.insert( data.end(), word, word + std::char_traits<char>::length( word ) );
				}
			}
			else
			{
				while( data.size() < piece_end )
				{
					// kind 0 to 2 (30%) adds 1 to 32 random bytes, 3 to 4 (20%) a run of 3 to 202
					// equal bytes, and 5 to 9 (50%) a copy of 3 to 102 bytes from 1 to 30000 back.
					const uint32_t kind = next() % 10;

					if( kind < 3 )
					{
						for( uint32_t count = 1 + next() % 32; count > 0; count-- )
							data.push_back( static_cast<uint8_t>( next() ) );
					}
					else if( kind < 5 )
					{
						data.insert( data.end(), 3 + next() % 200, static_cast<uint8_t>( next() ) );
					}
					else
					{
						// data is never empty here because a text piece always comes first, so the
						// modulo never divides by zero. The byte-by-byte copy lets back be smaller
						// than length, which repeats the pattern.
						const size_t back   = 1 + next() % std::min<size_t>( data.size(), 30000 );
						const size_t length = 3 + next() % 100;
						for( size_t index = 0; index < length; index++ )
							data.push_back( data[ data.size() - back ] );
					}
				}
			}
		}
		// Drops the overrun of the last piece so the data is exactly 64 MiB.
		data.resize( total );
	}
	return data;
}

const std::vector<uint8_t> &mixed_zlib()
{
	static std::vector<uint8_t> compressed;

	if( compressed.empty() )
	{
		const auto &data = mixed_data();
		// compressBound is the worst-case size; the buffer is shrunk to the real compressed length
		// afterwards.
		uLongf size      = compressBound( data.size() );
		compressed.resize( size );
		compress2( compressed.data(), &size, data.data(), data.size(), 6 );
		compressed.resize( size );
	}
	return compressed;
}

void deflate_zlib( benchmark::State &state )
{
	const auto &input = mixed_zlib();
	// The output is exactly the original size, and a decode must report that exact size to count.
	std::vector<uint8_t> output( mixed_data().size() );

	for( auto _ : state )
	{
		// size goes in as the buffer capacity and comes back as the number of bytes produced.
		uint64_t size = output.size();
		if( deflate_decompress_zlib( input.data(), input.size(), output.data(), &size, nullptr ) != 1 || size != output.size() )
		{
			state.SkipWithError( "decoding failed" );
			break;
		}
		benchmark::DoNotOptimize( output.data() );
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * output.size() ) );
}

void zlib_inflate( benchmark::State &state )
{
	const auto &input = mixed_zlib();
	std::vector<uint8_t> output( mixed_data().size() );

	for( auto _ : state )
	{
		uLongf size = output.size();
		if( uncompress( output.data(), &size, input.data(), input.size() ) != Z_OK || size != output.size() )
		{
			state.SkipWithError( "decoding failed" );
			break;
		}
		benchmark::DoNotOptimize( output.data() );
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * output.size() ) );
}

// One compressed input and the length it must decompress to.
struct piece
{
	std::vector<uint8_t> input;
	uint64_t output_size;
};

/* The fixtures of one kind from compression/fixtures/nt/manifest.txt. */
std::vector<piece> fixtures( const std::string &suffix )
{
	// Each manifest line holds tab-separated name, original, offset and size; only name and size
	// are used.
	const auto manifest = read_file( "compression/fixtures/nt/manifest.txt" );
	std::istringstream lines( std::string( manifest.begin(), manifest.end() ) );
	std::vector<piece> pieces;
	std::string line;

	while( std::getline( lines, line ) )
	{
		std::istringstream fields( line );
		std::string name, original, offset, size;
		std::getline( fields, name, '\t' );
		std::getline( fields, original, '\t' );
		std::getline( fields, offset, '\t' );
		std::getline( fields, size, '\t' );

		// Keeps names that end with suffix and are longer than it, so a bare ".lzx" does not
		// match.
		if( name.size() > suffix.size() && name.compare( name.size() - suffix.size(), suffix.size(), suffix ) == 0 )
		{
			// std::stoull throws if the size field is not a number.
			pieces.push_back( { read_file( "compression/fixtures/nt/" + name ), std::stoull( size ) } );
		}
	}
	return pieces;
}

/* The same two files in 32 KiB pieces, each compressed alone with raw deflate. */
std::vector<piece> deflate_pieces()
{
	std::vector<piece> pieces;

	for( const char *name : { "compression/fixtures/nt/text.txt", "compression/fixtures/nt/code.bin" } )
	{
		const auto data = read_file( name );

		for( size_t offset = 0; offset < data.size(); offset += 32768 )
		{
			const size_t size = std::min<size_t>( 32768, data.size() - offset );
			z_stream stream {};
			// Negative windowBits gives raw deflate with no zlib header or checksum, using a 32
			// KiB window, which matches the pieces.
			deflateInit2( &stream, 6, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY );
			std::vector<uint8_t> output( deflateBound( &stream, size ) );
			stream.next_in   = const_cast<uint8_t *>( &( data[ offset ] ) );
			stream.avail_in  = static_cast<uInt>( size );
			stream.next_out  = output.data();
			stream.avail_out = static_cast<uInt>( output.size() );
			deflate( &stream, Z_FINISH );
			// total_out is the compressed length after Z_FINISH.
			output.resize( stream.total_out );
			deflateEnd( &stream );
			pieces.push_back( { output, size } );
		}
	}
	return pieces;
}

using decompressor = int ( * )( const uint8_t *, uint64_t, uint8_t *, uint64_t *, mishap_error_t ** );

void run_pieces( benchmark::State &state, const std::vector<piece> &pieces, decompressor decompress )
{
	// One 64 KiB buffer is reused for all pieces; each piece's output_size is passed as the
	// capacity, so no piece may expand beyond 65536 bytes.
	std::vector<uint8_t> output( 65536 );
	int64_t produced = 0;

	for( auto _ : state )
	{
		for( const auto &item : pieces )
		{
			uint64_t size = item.output_size;
			if( decompress( item.input.data(), item.input.size(), output.data(), &size, nullptr ) != 1 || size != item.output_size )
			{
				state.SkipWithError( "decoding failed" );
				return;
			}
			// produced sums real output over all iterations, so the reported rate is in bytes of
			// output.
			produced += static_cast<int64_t>( size );
		}
		benchmark::DoNotOptimize( output.data() );
	}
	state.SetBytesProcessed( produced );
}

void lzx_chunks( benchmark::State &state )
{
	// The static means the fixtures are read from disk once, not on each benchmark repetition.
	static const auto pieces = fixtures( ".lzx" );
	run_pieces( state, pieces, basalt_lzx_decompress );
}

void xpress_huffman_chunks( benchmark::State &state )
{
	static const auto pieces = fixtures( ".xpress" );
	run_pieces( state, pieces, basalt_lzxpress_huffman_decompress );
}

void deflate_chunks( benchmark::State &state )
{
	static const auto pieces = deflate_pieces();
	run_pieces( state, pieces, deflate_decompress );
}

void lznt1_units( benchmark::State &state )
{
	static const auto pieces = fixtures( ".lznt1" );
	run_pieces( state, pieces, basalt_lznt1_decompress );
}

void lzxpress_plain( benchmark::State &state )
{
	static const auto all = fixtures( ".lzxpress" );
	std::vector<piece> pieces;
	/* text.txt and code.bin; the long runs of runs.bin would flatter the rate. */
	for( const auto &item : all )
	{
		if( item.input.size() > 1000 )
		{
			pieces.push_back( item );
		}
	}
	std::vector<uint8_t> output( 131072 );
	int64_t produced = 0;

	for( auto _ : state )
	{
		for( const auto &item : pieces )
		{
			uint64_t size = item.output_size;
			// Only the return value is checked here, not the produced size, and the buffer is 128
			// KiB.
			if( basalt_lzxpress_decompress( item.input.data(), item.input.size(), output.data(), &size, nullptr ) != 1 )
			{
				state.SkipWithError( "decoding failed" );
				return;
			}
			produced += static_cast<int64_t>( size );
		}
		benchmark::DoNotOptimize( output.data() );
	}
	state.SetBytesProcessed( produced );
}

} // namespace

// The 64 MiB decodes are reported in milliseconds; the chunk benchmarks keep the library's default
// unit.
BENCHMARK( deflate_zlib )->Unit( benchmark::kMillisecond );
BENCHMARK( zlib_inflate )->Unit( benchmark::kMillisecond );
BENCHMARK( lzx_chunks );
BENCHMARK( xpress_huffman_chunks );
BENCHMARK( deflate_chunks );
BENCHMARK( lznt1_units );
BENCHMARK( lzxpress_plain );
