/*
 * Decoding speed of the byte-oriented LZ77 decoders: LZVN, LZFSE (LZVN
 * blocks), LZFu and ADC, in bytes of output per second.
 *
 * No encoder of these formats is at hand as a library, so each benchmark
 * encodes its input once with a small greedy encoder below (one hash-table
 * candidate per position, as fast compressors do) and checks that decoding
 * gives the input back before it measures.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "compression/adc.h"
#include "compression/crc32.h"
#include "compression/lzfse.h"
#include "compression/lzfu.h"
#include "compression/lzvn.h"

namespace {

/* Word salad with line breaks and numbers: compresses about 3 to 4 times
 * with any LZ77 coder, like text and markup in evidence files. */
std::vector<uint8_t> text_data( size_t size )
{
	static const char *words[] = { "the", "of", "and", "to", "in", "is", "was", "that", "for", "it", "with", "as",
	                               "evidence", "sector", "cluster", "offset", "header", "record", "volume", "journal",
	                               "index", "partition", "allocation", "timestamp", "registry", "artifact", "\\par",
	                               "{\\rtf1", "\\b", "\\i0", "report", "search", "property", "value" };
	std::mt19937 random( 7 );
	std::vector<uint8_t> data;
	data.reserve( size + 32 );

	while( data.size() < size )
	{
		const char *word = words[ random() % std::size( words ) ];
		data.insert( data.end(), word, word + std::strlen( word ) );
		data.push_back( random() % 12 == 0 ? '\n' : ' ' );
		if( random() % 40 == 0 )
		{
			const std::string number = std::to_string( random() % 100000 );
			data.insert( data.end(), number.begin(), number.end() );
		}
	}
	data.resize( size );
	return data;
}

/* Greedy match finder: one candidate per 4-byte hash. */
struct match_finder
{
	static constexpr int hash_bits = 16;
	std::vector<uint32_t> table = std::vector<uint32_t>( size_t{ 1 } << hash_bits, UINT32_MAX );

	static uint32_t hash( const uint8_t *data )
	{
		uint32_t value;
		std::memcpy( &value, data, 4 );
		return ( value * 2654435761U ) >> ( 32 - hash_bits );
	}
	/* The length of a match at position from a candidate within
	 * maximum_distance, or 0. */
	size_t find( const std::vector<uint8_t> &data, size_t position, size_t maximum_distance, size_t maximum_length,
	             size_t &distance )
	{
		if( position + 4 > data.size() )
		{
			return 0;
		}
		uint32_t &slot         = table[ hash( &( data[ position ] ) ) ];
		const uint32_t candidate = slot;
		slot                   = static_cast<uint32_t>( position );

		if( candidate == UINT32_MAX || position - candidate > maximum_distance )
		{
			return 0;
		}
		size_t length = 0;
		while( position + length < data.size() && length < maximum_length && data[ candidate + length ] == data[ position + length ] )
		{
			length++;
		}
		distance = position - candidate;
		return length;
	}
};

/* LZVN as its encoders write it: up to 3 pending literals ride in the match
 * opcode (small distance below 1536, else large distance), longer literal
 * runs take 0xE0/0xE1-0xEF, and long matches continue with 0xF0/0xF1-0xFF at
 * the same distance. */
std::vector<uint8_t> lzvn_encode( const std::vector<uint8_t> &data )
{
	std::vector<uint8_t> out;
	match_finder finder;
	size_t literal_start = 0;
	size_t position      = 0;

	const auto flush_literals = [ & ]( size_t end ) {
		while( literal_start < end )
		{
			const size_t count = std::min<size_t>( end - literal_start, 271 );
			if( count >= 16 )
			{
				out.push_back( 0xe0 );
				out.push_back( static_cast<uint8_t>( count - 16 ) );
			}
			else
			{
				out.push_back( static_cast<uint8_t>( 0xe0 | count ) );
			}
			out.insert( out.end(), data.begin() + static_cast<std::ptrdiff_t>( literal_start ),
			            data.begin() + static_cast<std::ptrdiff_t>( literal_start + count ) );
			literal_start += count;
		}
	};
	while( position < data.size() )
	{
		size_t distance     = 0;
		const size_t length = finder.find( data, position, 65535, 1 << 20, distance );

		if( length < 4 )
		{
			position++;
			continue;
		}
		/* Four or more pending literals go first on their own. */
		if( position - literal_start > 3 )
		{
			flush_literals( position );
		}
		const size_t literals = position - literal_start;
		/* The opcode rows that exist: with 0 to 3 literals, M up to 10, 8, 6
		 * and 4 (0x00-0x3F, 0x40-0x6F, 0x80-0x9F, 0xC0-0xCF). */
		const size_t first = std::min<size_t>( length, 10 - 2 * literals );
		const auto head    = static_cast<uint8_t>( ( literals << 6 ) | ( ( first - 3 ) << 3 ) );

		if( distance < 1536 )
		{
			out.push_back( static_cast<uint8_t>( head | ( distance >> 8 ) ) );
			out.push_back( static_cast<uint8_t>( distance ) );
		}
		else
		{
			out.push_back( static_cast<uint8_t>( head | 0x07 ) );
			out.push_back( static_cast<uint8_t>( distance ) );
			out.push_back( static_cast<uint8_t>( distance >> 8 ) );
		}
		out.insert( out.end(), data.begin() + static_cast<std::ptrdiff_t>( literal_start ),
		            data.begin() + static_cast<std::ptrdiff_t>( position ) );

		for( size_t rest = length - first; rest > 0; )
		{
			const size_t count = std::min<size_t>( rest, 271 );
			if( count >= 16 )
			{
				out.push_back( 0xf0 );
				out.push_back( static_cast<uint8_t>( count - 16 ) );
			}
			else
			{
				out.push_back( static_cast<uint8_t>( 0xf0 | count ) );
			}
			rest -= count;
		}
		position     += length;
		literal_start = position;
	}
	flush_literals( data.size() );
	out.push_back( 0x06 );
	out.insert( out.end(), 7, 0 );
	return out;
}

/* LZFSE: the data in LZVN blocks of 64 KiB, then the end marker. */
std::vector<uint8_t> lzfse_encode( const std::vector<uint8_t> &data )
{
	std::vector<uint8_t> out;
	const auto put32 = [ & ]( uint32_t value ) {
		for( int shift = 0; shift < 32; shift += 8 )
		{
			out.push_back( static_cast<uint8_t>( value >> shift ) );
		}
	};
	for( size_t start = 0; start < data.size(); start += 65536 )
	{
		const std::vector<uint8_t> block( data.begin() + static_cast<std::ptrdiff_t>( start ),
		                                  data.begin() + static_cast<std::ptrdiff_t>( std::min( start + 65536, data.size() ) ) );
		const auto payload = lzvn_encode( block );
		out.insert( out.end(), { 'b', 'v', 'x', 'n' } );
		put32( static_cast<uint32_t>( block.size() ) );
		put32( static_cast<uint32_t>( payload.size() ) );
		out.insert( out.end(), payload.begin(), payload.end() );
	}
	out.insert( out.end(), { 'b', 'v', 'x', '$' } );
	return out;
}

/* LZFu: references into the 4096-byte ring, whose write position is
 * (207 + output offset) mod 4096; matches against the data itself only, at
 * distances of 1 to 4095, then the end marker and the header. */
std::vector<uint8_t> lzfu_encode( const std::vector<uint8_t> &data )
{
	std::vector<uint8_t> payload;
	match_finder finder;
	size_t position = 0;
	size_t flag_at  = 0;
	int item        = 8;

	const auto next_item = [ & ]( bool reference ) {
		if( item == 8 )
		{
			flag_at = payload.size();
			payload.push_back( 0 );
			item = 0;
		}
		if( reference )
		{
			payload[ flag_at ] |= static_cast<uint8_t>( 1 << item );
		}
		item++;
	};
	while( position < data.size() )
	{
		size_t distance = 0;
		size_t length   = finder.find( data, position, 4095, 17, distance );

		if( length < 3 )
		{
			next_item( false );
			payload.push_back( data[ position++ ] );
			continue;
		}
		const size_t offset = ( 207 + position - distance ) & 0x0fff;
		const uint16_t word = static_cast<uint16_t>( ( offset << 4 ) | ( length - 2 ) );
		next_item( true );
		payload.push_back( static_cast<uint8_t>( word >> 8 ) );
		payload.push_back( static_cast<uint8_t>( word ) );
		position += length;
	}
	const uint16_t end = static_cast<uint16_t>( ( ( 207 + data.size() ) & 0x0fff ) << 4 );
	next_item( true );
	payload.push_back( static_cast<uint8_t>( end >> 8 ) );
	payload.push_back( static_cast<uint8_t>( end ) );

	uint32_t crc = 0;
	( void ) crc32_calculate( &crc, payload.data(), payload.size(), 0, 1, nullptr );

	std::vector<uint8_t> out;
	for( const uint32_t field : { static_cast<uint32_t>( payload.size() + 12 ), static_cast<uint32_t>( data.size() ),
	                              0x75465a4cU, crc } )
	{
		for( int shift = 0; shift < 32; shift += 8 )
		{
			out.push_back( static_cast<uint8_t>( field >> shift ) );
		}
	}
	out.insert( out.end(), payload.begin(), payload.end() );
	return out;
}

/* ADC: literal runs of up to 128, 2-byte matches (3-18 bytes, distance up
 * to 1024) and 3-byte matches (4-67 bytes, distance up to 65536). */
std::vector<uint8_t> adc_encode( const std::vector<uint8_t> &data )
{
	std::vector<uint8_t> out;
	match_finder finder;
	size_t literal_start = 0;
	size_t position      = 0;

	const auto flush_literals = [ & ]( size_t end ) {
		while( literal_start < end )
		{
			const size_t count = std::min<size_t>( end - literal_start, 128 );
			out.push_back( static_cast<uint8_t>( 0x80 | ( count - 1 ) ) );
			out.insert( out.end(), data.begin() + static_cast<std::ptrdiff_t>( literal_start ),
			            data.begin() + static_cast<std::ptrdiff_t>( literal_start + count ) );
			literal_start += count;
		}
	};
	while( position < data.size() )
	{
		size_t distance = 0;
		size_t length   = finder.find( data, position, 65536, 67, distance );

		if( length < 4 )
		{
			position++;
			continue;
		}
		flush_literals( position );
		const size_t field = distance - 1;

		if( length <= 18 && distance <= 1024 )
		{
			out.push_back( static_cast<uint8_t>( ( ( length - 3 ) << 2 ) | ( field >> 8 ) ) );
			out.push_back( static_cast<uint8_t>( field ) );
		}
		else
		{
			out.push_back( static_cast<uint8_t>( 0x40 | ( length - 4 ) ) );
			out.push_back( static_cast<uint8_t>( field >> 8 ) );
			out.push_back( static_cast<uint8_t>( field ) );
		}
		position     += length;
		literal_start = position;
	}
	flush_literals( data.size() );
	return out;
}

using decoder = int ( * )( const uint8_t *, size_t, uint8_t *, size_t *, mishap_error_t ** );

void run_decoder( benchmark::State &state, decoder decode, std::vector<uint8_t> ( *encode )( const std::vector<uint8_t> & ),
                  const std::vector<uint8_t> &original )
{
	const auto compressed = encode( original );
	std::vector<uint8_t> output( original.size() + 64 );

	size_t size = output.size();
	if( decode( compressed.data(), compressed.size(), output.data(), &size, nullptr ) != 1 || size != original.size()
	 || !std::equal( original.begin(), original.end(), output.begin() ) )
	{
		state.SkipWithError( "the encoded data does not decode to the original" );
		return;
	}
	for( auto _ : state )
	{
		size = output.size();
		benchmark::DoNotOptimize( decode( compressed.data(), compressed.size(), output.data(), &size, nullptr ) );
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() ) * static_cast<int64_t>( original.size() ) );
	state.counters[ "ratio" ] = static_cast<double>( original.size() ) / static_cast<double>( compressed.size() );
}

const std::vector<uint8_t> &text_16_mib()
{
	static const auto data = text_data( size_t{ 16 } << 20 );
	return data;
}

/* Long runs and repeats: the highly compressible end (zeroed disk areas). */
const std::vector<uint8_t> &runs_16_mib()
{
	static const auto data = [] {
		auto text = text_data( size_t{ 1 } << 20 );
		std::vector<uint8_t> result;
		while( result.size() < ( size_t{ 16 } << 20 ) )
		{
			result.insert( result.end(), 60000, 0 );
			result.insert( result.end(), text.begin(), text.begin() + 4000 );
		}
		result.resize( size_t{ 16 } << 20 );
		return result;
	}();
	return data;
}

/* The reference encoder's own output: 4000 bytes of text, decoded again and
 * again (in cache). */
void BM_lzvn_reference_sample( benchmark::State &state )
{
	const auto read = []( const std::string &name ) {
		std::ifstream stream( std::string( BYTETOOLS_SOURCE_DIR ) + "/compression/fixtures/lzfse/" + name, std::ios::binary );
		return std::vector<uint8_t>( ( std::istreambuf_iterator<char>( stream ) ), std::istreambuf_iterator<char>() );
	};
	const auto compressed = read( "text-4000.lzvn" );
	const auto original   = read( "text-4000.bin" );
	std::vector<uint8_t> output( original.size() );

	for( auto _ : state )
	{
		size_t size = output.size();
		if( lzvn_decompress( compressed.data(), compressed.size(), output.data(), &size, nullptr ) != 1 || size != original.size() )
		{
			state.SkipWithError( "the sample does not decode" );
			return;
		}
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() ) * static_cast<int64_t>( original.size() ) );
	state.counters[ "ratio" ] = static_cast<double>( original.size() ) / static_cast<double>( compressed.size() );
}

void BM_lzvn_text( benchmark::State &state ) { run_decoder( state, lzvn_decompress, lzvn_encode, text_16_mib() ); }
void BM_lzvn_runs( benchmark::State &state ) { run_decoder( state, lzvn_decompress, lzvn_encode, runs_16_mib() ); }
void BM_lzfse_text( benchmark::State &state ) { run_decoder( state, lzfse_decompress, lzfse_encode, text_16_mib() ); }
void BM_lzfu_text( benchmark::State &state ) { run_decoder( state, lzfu_decompress, lzfu_encode, text_16_mib() ); }
void BM_adc_text( benchmark::State &state ) { run_decoder( state, adc_decompress, adc_encode, text_16_mib() ); }
void BM_adc_runs( benchmark::State &state ) { run_decoder( state, adc_decompress, adc_encode, runs_16_mib() ); }

} // namespace

BENCHMARK( BM_lzvn_reference_sample );
BENCHMARK( BM_lzvn_text )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_lzvn_runs )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_lzfse_text )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_lzfu_text )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_adc_text )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_adc_runs )->Unit( benchmark::kMillisecond );
