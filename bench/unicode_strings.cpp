// Whole-string conversions as the Windows Search program and the string
// values make them: a size call, then the copy into a buffer of that size.
// UTF-16 little-endian and code page 1252 streams to UTF-8 strings, a UTF-8
// string to a UTF-16 stream, and SCSU to UTF-8, against glibc's iconv(3)
// converting the same 16 MiB in one call (iconv has no SCSU). The text is
// the test corpus (sentences in many scripts) repeated; for 1252 only its
// Western European texts.

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encodings/runic_codepage.h"
#include "encodings/runic_unicode_stream.h"
#include "encodings/runic_utf8_string.h"

namespace {

// The least size each repeated text reaches before any conversion.
constexpr size_t text_size = 16 * 1024 * 1024;

// The path is the corpus directory under the source tree; a file that cannot be opened gives an
// empty vector.
std::vector<uint8_t> read_file( const std::string &name )
{
	std::ifstream file( std::string( BYTETOOLS_SOURCE_DIR ) + "/encodings/tests/data/" + name, std::ios::binary );

	return std::vector<uint8_t>( std::istreambuf_iterator<char>( file ), std::istreambuf_iterator<char>() );
}

// Appends whole passes over the list until the total reaches text_size, so the result is at least
// 16 MiB and can exceed it by up to one pass; each pass reads the files again.
std::vector<uint8_t> repeated( const std::vector<std::string> &names, const char *suffix )
{
	std::vector<uint8_t> text;

	while( text.size() < text_size )
	{
		for( const std::string &name : names )
		{
			const std::vector<uint8_t> part = read_file( name + suffix );

			text.insert( text.end(), part.begin(), part.end() );
		}
	}
	return text;
}

std::vector<uint8_t> iconv_convert( const std::vector<uint8_t> &input, const char *to, const char *from )
{
	// Four output bytes per input byte plus 16 spare, more than the callers need: UTF-8 to
	// UTF-16LE at most doubles, and UTF-8 to code page 1252 never grows.
	std::vector<uint8_t> output( input.size() * 4 + 16 );
	iconv_t converter = iconv_open( to, from );
	char *input_pointer = reinterpret_cast<char *>( const_cast<uint8_t *>( input.data() ) );
	size_t input_left = input.size();
	char *output_pointer = reinterpret_cast<char *>( output.data() );
	size_t output_left = output.size();

	iconv( converter, &input_pointer, &input_left, &output_pointer, &output_left );
	iconv_close( converter );
	// Shrinks the buffer to the bytes iconv wrote, since output_left counts the unused tail.
	output.resize( output.size() - output_left );

	return output;
}

const std::vector<std::string> all_texts = {
	"text/english", "text/french", "text/german", "text/greek", "text/russian", "text/hebrew", "text/arabic",
	"text/hindi", "text/thai", "text/japanese", "text/chinese", "text/korean", "text/supplementary", "text/mixed" };

const std::vector<uint8_t> &utf8_text()
{
	// Built on the first call and kept, so every benchmark reuses the same bytes and only the
	// first pays for reading the files.
	static const std::vector<uint8_t> text = repeated( all_texts, ".txt" );
	return text;
}

const std::vector<uint8_t> &utf16_text()
{
	// Converted from the UTF-8 text, so the UTF-16 benchmarks hold the same characters.
	static const std::vector<uint8_t> text = iconv_convert( utf8_text(), "UTF-16LE", "UTF-8" );
	return text;
}

const std::vector<uint8_t> &cp1252_text()
{
	// Only the English, French and German texts, converted from UTF-8 to code page 1252 bytes.
	static const std::vector<uint8_t> text = iconv_convert( repeated( { "text/english", "text/french", "text/german" }, ".txt" ), "CP1252", "UTF-8" );
	return text;
}

const std::vector<uint8_t> &scsu_text()
{
	static const std::vector<uint8_t> text = []
	{
		std::vector<std::string> names;

		for( const std::string &name : all_texts )
		{
			// substr( 5 ) drops the five characters of "text/", so "text/greek" becomes
			// "scsu/greek", read as "scsu/greek.scsu".
			names.push_back( "scsu/" + name.substr( 5 ) );
		}
		return repeated( names, ".scsu" );
	}();
	return text;
}

/* Size, then copy: the bytes of the source handled per second. */
template <typename Size, typename Copy>
void size_then_copy( benchmark::State &state, size_t source_size, Size &&size_function, Copy &&copy_function )
{
	mishap_error_t *error = nullptr;
	std::vector<uint8_t> target;

	for( auto _ : state )
	{
		// Both the size and the copy run inside the timed loop, as a caller converting a whole
		// string pays for both.
		size_t size = 0;

		if( size_function( &size, &error ) != 1 )
		{
			state.SkipWithError( "size failed" );
			break;
		}
		// target lives outside the loop, so after the first iteration resize finds the same size
		// and does not allocate again.
		target.resize( size );

		if( copy_function( target.data(), size, &error ) != 1 )
		{
			state.SkipWithError( "copy failed" );
			break;
		}
		benchmark::DoNotOptimize( target.data() );
		// Overwritten on every iteration; each converts the same input, so the last size stands
		// for all.
		state.counters[ "output_bytes" ] = static_cast<double>( size );
	}
	mishap_error_free( &error );
	// Throughput counts source bytes, so conversions with different output sizes compare by how
	// much input they consume.
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * source_size ) );
}

void runic_utf8_from_utf16_stream( benchmark::State &state )
{
	const std::vector<uint8_t> &text = utf16_text();

	size_then_copy( state, text.size(),
	 [&]( size_t *size, mishap_error_t **error ) { return runic_utf8_string_size_from_utf16_stream( text.data(), text.size(), ENDIAN_LITTLE, size, error ); },
	 [&]( uint8_t *target, size_t size, mishap_error_t **error ) { return runic_utf8_string_copy_from_utf16_stream( target, size, text.data(), text.size(), ENDIAN_LITTLE, error ); } );
}

void runic_utf8_from_cp1252( benchmark::State &state )
{
	const std::vector<uint8_t> &text = cp1252_text();

	// The 1252 code page is named on both calls, matching the CP1252 input given to iconv.
	size_then_copy( state, text.size(),
	 [&]( size_t *size, mishap_error_t **error ) { return runic_utf8_string_size_from_byte_stream( text.data(), text.size(), RUNIC_CODEPAGE_WINDOWS_1252, size, error ); },
	 [&]( uint8_t *target, size_t size, mishap_error_t **error ) { return runic_utf8_string_copy_from_byte_stream( target, size, text.data(), text.size(), RUNIC_CODEPAGE_WINDOWS_1252, error ); } );
}

void runic_utf16_stream_from_utf8( benchmark::State &state )
{
	const std::vector<uint8_t> &text = utf8_text();

	// The size call takes no byte order; only the copy is told little-endian, matching the
	// UTF-16LE output of the iconv counterpart.
	size_then_copy( state, text.size(),
	 [&]( size_t *size, mishap_error_t **error ) { return runic_utf16_stream_size_from_utf8( text.data(), text.size(), size, error ); },
	 [&]( uint8_t *target, size_t size, mishap_error_t **error ) { return runic_utf16_stream_copy_from_utf8( target, size, ENDIAN_LITTLE, text.data(), text.size(), error ); } );
}

void runic_utf8_from_scsu( benchmark::State &state )
{
	const std::vector<uint8_t> &text = scsu_text();

	size_then_copy( state, text.size(),
	 [&]( size_t *size, mishap_error_t **error ) { return runic_utf8_string_size_from_scsu_stream( text.data(), text.size(), size, error ); },
	 [&]( uint8_t *target, size_t size, mishap_error_t **error ) { return runic_utf8_string_copy_from_scsu_stream( target, size, text.data(), text.size(), error ); } );
}

void iconv_one_call( benchmark::State &state, const std::vector<uint8_t> &text, const char *to, const char *from )
{
	// Buffer and converter are set up once outside the timed loop, so each iteration times only
	// the conversion.
	std::vector<uint8_t> output( text.size() * 4 + 16 );
	iconv_t converter = iconv_open( to, from );

	for( auto _ : state )
	{
		char *input = reinterpret_cast<char *>( const_cast<uint8_t *>( text.data() ) );
		size_t input_left = text.size();
		char *output_pointer = reinterpret_cast<char *>( output.data() );
		size_t output_left = output.size();

		// With all null arguments iconv returns the converter to its initial state, so each
		// iteration starts as the first did.
		iconv( converter, nullptr, nullptr, nullptr, nullptr );

		// (size_t) -1 is iconv's failure value, as for an invalid sequence or a full output
		// buffer.
		if( iconv( converter, &input, &input_left, &output_pointer, &output_left ) == static_cast<size_t>( -1 ) )
		{
			state.SkipWithError( "iconv failed" );
			break;
		}
		benchmark::DoNotOptimize( output.data() );
		// Counts what iconv wrote, comparable with the runic counter of the same name.
		state.counters[ "output_bytes" ] = static_cast<double>( output.size() - output_left );
	}
	iconv_close( converter );
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * text.size() ) );
}

void iconv_utf8_from_utf16( benchmark::State &state )
{
	iconv_one_call( state, utf16_text(), "UTF-8", "UTF-16LE" );
}

void iconv_utf8_from_cp1252( benchmark::State &state )
{
	iconv_one_call( state, cp1252_text(), "UTF-8", "CP1252" );
}

void iconv_utf16_from_utf8( benchmark::State &state )
{
	iconv_one_call( state, utf8_text(), "UTF-16LE", "UTF-8" );
}

} // namespace

// Registered in pairs, each runic conversion followed by its iconv counterpart, so the two print
// next to each other.
BENCHMARK( runic_utf8_from_utf16_stream )->Unit( benchmark::kMillisecond );
BENCHMARK( iconv_utf8_from_utf16 )->Unit( benchmark::kMillisecond );
BENCHMARK( runic_utf8_from_cp1252 )->Unit( benchmark::kMillisecond );
BENCHMARK( iconv_utf8_from_cp1252 )->Unit( benchmark::kMillisecond );
BENCHMARK( runic_utf16_stream_from_utf8 )->Unit( benchmark::kMillisecond );
BENCHMARK( iconv_utf16_from_utf8 )->Unit( benchmark::kMillisecond );
BENCHMARK( runic_utf8_from_scsu )->Unit( benchmark::kMillisecond );
