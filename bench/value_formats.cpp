// The value formats as the binary XML renderer prints them: FILETIME and
// SYSTEMTIME values as ISO 8601 UTF-16 text, GUIDs with braces, and
// floating-point numbers in the decimal exponent form, each against the C
// library's snprintf writing the same text (strftime-free, digits only).
//
// POSIX time: the conversion of 64-bit counts of seconds near the epoch and
// billions of years away; the time per value must not grow with the
// magnitude.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <random>
#include <vector>

#include "values/morsel_floating_point.h"
#include "values/onyx_identifier.h"
#include "values/tempo_filetime.h"
#include "values/tempo_posix_time.h"
#include "values/tempo_systemtime.h"

namespace {

// Each timed iteration converts this many values, so the time per value is the iteration time over
// 4096.
constexpr size_t values_per_batch = 4096;

std::vector<uint64_t> random_words( uint64_t limit )
{
	// A fixed seed gives the same words in every run and to every benchmark asking for the same
	// limit, so each runic benchmark and its snprintf counterpart see identical inputs.
	std::mt19937_64 generator( 7 );
	std::vector<uint64_t> words( values_per_batch );
	for( uint64_t &word : words )
	{
		// The remainder keeps every word below limit; with UINT64_MAX only that one value is
		// excluded.
		word = generator() % limit;
	}
	return words;
}

void filetime_to_utf16( benchmark::State &state )
{
	const std::vector<uint64_t> counts = random_words( 0x24c85a5ed1c04000ULL );
	uint16_t string[ 32 ];

	for( auto _ : state )
	{
		for( uint64_t count : counts )
		{
			// The count splits into its low and high 32 bits, which initialize the first two
			// members of the structure in that order.
			const tempo_filetime_t filetime { static_cast<uint32_t>( count ), static_cast<uint32_t>( count >> 32 ) };
			size_t index = 0;

			if( tempo_filetime_copy_to_utf16_string_with_index( &filetime, string, 32, &index, 0x80040302, nullptr ) != 1 )
			{
				state.SkipWithError( "FILETIME failed" );
				return;
			}
			benchmark::DoNotOptimize( string );
		}
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() * counts.size() ) );
}
BENCHMARK( filetime_to_utf16 );

void systemtime_to_utf16( benchmark::State &state )
{
	const std::vector<uint64_t> words = random_words( UINT64_MAX );
	std::vector<tempo_systemtime_t> values;
	for( uint64_t word : words )
	{
		// Year 1601 plus word mod 8000, month 1 to 12, a zero third field, day 1 to 28 so the date
		// exists in every month, hour 0 to 23, minute and second 0 to 59 and 0 to 999 last, each
		// from a different shift of one word; word 9000 gives year 1601 + 1000 = 2601.
		values.push_back( { static_cast<uint16_t>( 1601 + word % 8000 ), static_cast<uint16_t>( 1 + ( word >> 16 ) % 12 ), 0,
		                    static_cast<uint16_t>( 1 + ( word >> 24 ) % 28 ), static_cast<uint16_t>( ( word >> 32 ) % 24 ),
		                    static_cast<uint16_t>( ( word >> 40 ) % 60 ), static_cast<uint16_t>( ( word >> 48 ) % 60 ),
		                    static_cast<uint16_t>( ( word >> 54 ) % 1000 ) } );
	}
	uint16_t string[ 64 ];

	for( auto _ : state )
	{
		for( const tempo_systemtime_t &value : values )
		{
			size_t index = 0;

			if( tempo_systemtime_copy_to_utf16_string_with_index( &value, string, 64, &index, 0x80010302, nullptr ) != 1 )
			{
				state.SkipWithError( "SYSTEMTIME failed" );
				return;
			}
			benchmark::DoNotOptimize( string );
		}
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() * values.size() ) );
}
BENCHMARK( systemtime_to_utf16 );

/* The same digits by snprintf, after a division into fields. */
void snprintf_filetime_fields( benchmark::State &state )
{
	const std::vector<uint64_t> counts = random_words( 0x24c85a5ed1c04000ULL );
	char string[ 64 ];

	for( auto _ : state )
	{
		for( uint64_t count : counts )
		{
			// FILETIME counts 100 ns ticks, so dividing by 10,000,000 gives seconds; the tick
			// remainder times 100 is nanoseconds, e.g. 1,234,567 ticks print as 123456700 in nine
			// digits.
			const uint64_t seconds = count / 10000000;
			// Each field is a division or remainder of the seconds, giving the digit widths of the
			// ISO 8601 text with no calendar work.
			snprintf( string, sizeof( string ), "%04u-%02u-%02uT%02u:%02u:%02u.%09uZ", static_cast<unsigned>( seconds / 31556952 ),
			          static_cast<unsigned>( seconds % 12 ), static_cast<unsigned>( seconds % 28 ), static_cast<unsigned>( seconds / 3600 % 24 ),
			          static_cast<unsigned>( seconds / 60 % 60 ), static_cast<unsigned>( seconds % 60 ), static_cast<unsigned>( count % 10000000 * 100 ) );
			benchmark::DoNotOptimize( string );
		}
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() * counts.size() ) );
}
BENCHMARK( snprintf_filetime_fields );

void guid_to_utf16( benchmark::State &state )
{
	const std::vector<uint64_t> words = random_words( UINT64_MAX );
	uint16_t string[ 40 ];

	for( auto _ : state )
	{
		for( uint64_t word : words )
		{
			// The low 32 bits, the next 16 and the top 16 of the word fill the first three
			// members; the empty braces zero the rest.
			onyx_identifier_t identifier { static_cast<uint32_t>( word ), static_cast<uint16_t>( word >> 32 ), static_cast<uint16_t>( word >> 48 ), {} };
			size_t index = 0;

			if( onyx_identifier_copy_to_utf16_string_with_index( &identifier, string, 40, &index, 0x06, nullptr ) != 1 )
			{
				state.SkipWithError( "GUID failed" );
				return;
			}
			benchmark::DoNotOptimize( string );
		}
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() * words.size() ) );
}
BENCHMARK( guid_to_utf16 );

void floating_point_decimal( benchmark::State &state )
{
	// Every pattern below this bound has the sign bit clear and an exponent below all ones, so
	// each is a finite non-negative double, zero and subnormals included, never an infinity or
	// NaN.
	const std::vector<uint64_t> patterns = random_words( 0x7ff0000000000000ULL );
	uint8_t string[ 16 ];

	for( auto _ : state )
	{
		for( uint64_t pattern : patterns )
		{
			if( morsel_utf8_string_copy_from_floating_point( string, 16, pattern, 64, 0x01, nullptr ) != 1 )
			{
				state.SkipWithError( "floating point failed" );
				return;
			}
			benchmark::DoNotOptimize( string );
		}
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() * patterns.size() ) );
}
BENCHMARK( floating_point_decimal );

void snprintf_floating_point_decimal( benchmark::State &state )
{
	const std::vector<uint64_t> patterns = random_words( 0x7ff0000000000000ULL );
	char string[ 32 ];

	for( auto _ : state )
	{
		for( uint64_t pattern : patterns )
		{
			// bit_cast reads the same 64 bits as a double; "%.6e" prints seven significant digits,
			// e.g. 1.234568e+300, which fits the 32-byte buffer.
			snprintf( string, sizeof( string ), "%.6e", std::bit_cast<double>( pattern ) );
			benchmark::DoNotOptimize( string );
		}
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() * patterns.size() ) );
}
BENCHMARK( snprintf_floating_point_decimal );

/* Arg: the magnitude of the counts in bits (10: near the epoch, 62: some
 * 146 billion years away). */
void posix_time_magnitude( benchmark::State &state )
{
	// Arg 10 draws counts below 1024 and Arg 62 below 2^62, so equal times across the Args show
	// the conversion does not grow with magnitude.
	const std::vector<uint64_t> counts = random_words( uint64_t { 1 } << state.range( 0 ) );
	tempo_date_time_values_t values {};

	for( auto _ : state )
	{
		for( uint64_t count : counts )
		{
			const tempo_posix_time_t posix_time { count, 3 };
			// The result is kept observable so the conversion is not optimized away; one output
			// structure is overwritten for every count.
			benchmark::DoNotOptimize( tempo_internal_posix_time_copy_to_date_time_values( &posix_time, &values, nullptr ) );
		}
	}
	state.SetItemsProcessed( static_cast<int64_t>( state.iterations() * counts.size() ) );
}
BENCHMARK( posix_time_magnitude )->Arg( 10 )->Arg( 32 )->Arg( 40 )->Arg( 62 );

} // namespace
