// Typed values as the binary XML reader uses them.
//
// Appending: one UTF-16 string value collects N small entries one after the
// other (the reader appends one per character reference); the time per
// append must not grow with N. Run with N from 10,000 to 1,000,000 and
// compare the ns_per_append counters; 400,000 is the count the reader met
// in one element.
//
// Text out: a 1 MiB UTF-16 little-endian value (the test corpus of many
// scripts, repeated) sized and copied as UTF-8 text, as the renderer does,
// against glibc's iconv(3) converting the same bytes in one call.

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "values/morsel_string.h"
#include "values/morsel_value.h"
#include "values/morsel_value_type.h"

namespace {

/* "&#65;" in UTF-16 little-endian, without a NUL. */
constexpr uint8_t character_reference[] = { '&', 0, '#', 0, '6', 0, '5', 0, ';', 0 };

void append_entries( benchmark::State &state )
{
	const int64_t count = state.range( 0 );
	mishap_error_t *error = nullptr;

	for( auto _ : state )
	{
		morsel_value_t *value = nullptr;

		if( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UTF16_STRING, &error ) != 1 )
		{
			state.SkipWithError( "initialize failed" );
			break;
		}
		for( int64_t append = 0; append < count; append++ )
		{
			int32_t index = 0;

			if( morsel_value_append_entry_data( value, &index, character_reference, sizeof( character_reference ),
			     MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN, &error ) != 1 )
			{
				state.SkipWithError( "append failed" );
				break;
			}
		}
		benchmark::DoNotOptimize( value->data_handle->data );
		morsel_value_free( &value, nullptr );
	}
	mishap_error_free( &error );
	state.SetItemsProcessed( state.iterations() * count );
	state.counters[ "ns_per_append" ] = benchmark::Counter(
	 static_cast<double>( state.iterations() * count ), benchmark::Counter::kIsRate | benchmark::Counter::kInvert );
}

BENCHMARK( append_entries )->Arg( 10000 )->Arg( 100000 )->Arg( 400000 )->Arg( 1000000 )->Unit( benchmark::kMillisecond );

constexpr size_t text_size = 1024 * 1024;

const std::vector<uint8_t> &utf16_text()
{
	static const std::vector<uint8_t> text = []
	{
		std::vector<uint8_t> utf8;

		/* Every UTF-16 unit stands for at most 1.5 UTF-8 bytes. */
		while( utf8.size() < text_size * 2 )
		{
			for( const char *name : { "english", "french", "german", "greek", "russian", "hebrew", "arabic", "hindi",
			                          "thai", "japanese", "chinese", "korean", "supplementary", "mixed" } )
			{
				std::ifstream file( std::string( BYTETOOLS_SOURCE_DIR "/encodings/tests/data/text/" ) + name + ".txt", std::ios::binary );
				utf8.insert( utf8.end(), std::istreambuf_iterator<char>( file ), std::istreambuf_iterator<char>() );
			}
		}
		/* To UTF-16 little-endian with iconv, then cut to 1 MiB on a
		 * character boundary (a low surrogate is never the last unit). */
		std::vector<uint8_t> utf16( utf8.size() * 4 );
		iconv_t converter = iconv_open( "UTF-16LE", "UTF-8" );
		char *input = reinterpret_cast<char *>( utf8.data() );
		size_t input_left = utf8.size();
		char *output = reinterpret_cast<char *>( utf16.data() );
		size_t output_left = utf16.size();

		iconv( converter, &input, &input_left, &output, &output_left );
		iconv_close( converter );

		if( utf16.size() - output_left < text_size )
		{
			abort();
		}
		utf16.resize( text_size );

		const unsigned last = utf16[ text_size - 2 ] | utf16[ text_size - 1 ] << 8;

		if( last >= 0xd800 && last <= 0xdbff )
		{
			utf16.resize( text_size - 2 );
		}
		return utf16;
	}();
	return text;
}

void value_utf16_to_utf8( benchmark::State &state )
{
	const std::vector<uint8_t> &text = utf16_text();
	mishap_error_t *error = nullptr;
	morsel_value_t *value = nullptr;
	std::vector<uint8_t> target;

	if( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UTF16_STRING, &error ) != 1
	 || morsel_value_set_data( value, text.data(), text.size(), MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN, 0, &error ) != 1 )
	{
		state.SkipWithError( "value failed" );
		return;
	}
	for( auto _ : state )
	{
		size_t size = 0;

		if( morsel_value_get_utf8_string_size( value, 0, &size, &error ) != 1 )
		{
			state.SkipWithError( "size failed" );
			break;
		}
		target.resize( size );

		if( morsel_value_copy_to_utf8_string( value, 0, target.data(), size, &error ) != 1 )
		{
			state.SkipWithError( "copy failed" );
			break;
		}
		benchmark::DoNotOptimize( target.data() );
	}
	morsel_value_free( &value, nullptr );
	mishap_error_free( &error );
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * text.size() ) );
	state.counters[ "output_bytes" ] = static_cast<double>( target.size() );
}

BENCHMARK( value_utf16_to_utf8 )->Unit( benchmark::kMicrosecond );

/* The same, with the value reading its bytes first (data set, instance
 * built) as a reader-then-renderer does once per value. */
void value_utf16_to_utf8_from_data( benchmark::State &state )
{
	const std::vector<uint8_t> &text = utf16_text();
	mishap_error_t *error = nullptr;
	std::vector<uint8_t> target;

	for( auto _ : state )
	{
		morsel_value_t *value = nullptr;
		size_t size = 0;

		if( morsel_value_type_initialize( &value, MORSEL_VALUE_TYPE_UTF16_STRING, &error ) != 1
		 || morsel_value_set_data( value, text.data(), text.size(), MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN, 0, &error ) != 1
		 || morsel_value_get_utf8_string_size( value, 0, &size, &error ) != 1 )
		{
			state.SkipWithError( "size failed" );
			break;
		}
		target.resize( size );

		if( morsel_value_copy_to_utf8_string( value, 0, target.data(), size, &error ) != 1 )
		{
			state.SkipWithError( "copy failed" );
			break;
		}
		benchmark::DoNotOptimize( target.data() );
		morsel_value_free( &value, nullptr );
	}
	mishap_error_free( &error );
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * text.size() ) );
}

BENCHMARK( value_utf16_to_utf8_from_data )->Unit( benchmark::kMicrosecond );

void iconv_utf16_to_utf8( benchmark::State &state )
{
	const std::vector<uint8_t> &text = utf16_text();
	std::vector<uint8_t> target( text.size() * 2 + 16 );
	size_t written = 0;

	iconv_t converter = iconv_open( "UTF-8", "UTF-16LE" );

	for( auto _ : state )
	{
		char *input = reinterpret_cast<char *>( const_cast<uint8_t *>( text.data() ) );
		size_t input_left = text.size();
		char *output = reinterpret_cast<char *>( target.data() );
		size_t output_left = target.size();

		iconv( converter, nullptr, nullptr, nullptr, nullptr );

		if( iconv( converter, &input, &input_left, &output, &output_left ) == static_cast<size_t>( -1 ) )
		{
			state.SkipWithError( "iconv failed" );
			break;
		}
		written = target.size() - output_left;
		benchmark::DoNotOptimize( target.data() );
	}
	iconv_close( converter );
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * text.size() ) );
	state.counters[ "output_bytes" ] = static_cast<double>( written );
}

BENCHMARK( iconv_utf16_to_utf8 )->Unit( benchmark::kMicrosecond );

} // namespace
