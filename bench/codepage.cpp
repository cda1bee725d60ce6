// Code-page bytes to UTF-8, one code point at a time through
// runic_unicode_character_copy_from_byte_stream and
// runic_unicode_character_copy_to_utf8, against glibc's iconv(3) converting
// the same 64 MiB in one call. The text holds only bytes and pairs that both
// define: random Western European text in 1252, random Japanese text (ASCII,
// half-width katakana and defined pairs) in 932.

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <random>
#include <vector>

#include "encodings/runic_codepage.h"
#include "encodings/runic_unicode_character.h"

namespace {

// 64 MiB of input per code page. The UTF-8 buffer is three times this size because each 1252 byte,
// and each 932 byte or pair, becomes at most 3 UTF-8 bytes.
constexpr size_t text_size = 64 * 1024 * 1024;

std::vector<uint8_t> make_text( int codepage )
{
	std::vector<uint8_t> text;
	// The extra 2 bytes leave room for a final two-byte pair appended when the text is one byte
	// short of its size.
	text.reserve( text_size + 2 );
	// Seeding with the code page number gives each page the same text on every run.
	std::mt19937 random( static_cast<uint32_t>( codepage ) );

	/* Sequences the page defines, found by decoding every candidate: bytes
	 * 0x20-0xFF and, in 932, pairs with lead bytes 0x81-0xFC. */
	std::vector<std::vector<uint8_t>> candidates;
	for( uint32_t first = 0x20; first < 0x100; first++ )
	{
		candidates.push_back( { static_cast<uint8_t>( first ) } );
		// Trail bytes 0x40 to 0xFC are tried only under 932 lead bytes 0x81 to 0xFC. For any other
		// page or lead byte the condition fails at once and only the single byte is kept.
		for( uint32_t second = 0x40; codepage == 932 && first >= 0x81 && first <= 0xfc && second <= 0xfc; second++ )
		{
			candidates.push_back( { static_cast<uint8_t>( first ), static_cast<uint8_t>( second ) } );
		}
	}
	std::vector<std::vector<uint8_t>> defined;
	mishap_error_t *error = nullptr;
	for( const auto &candidate : candidates )
	{
		uint32_t code_point = 0;
		size_t index = 0;
		// A candidate is kept only if the decoder consumes exactly its bytes and yields neither
		// U+FFFD nor U+007F. For example, a 932 lead byte decoded alone is kept only if it decodes
		// to a character by itself.
		if( runic_unicode_character_copy_from_byte_stream( &code_point, candidate.data(), candidate.size(), &index, codepage, &error ) == 1
		 && index == candidate.size() && code_point != 0xfffd && code_point != 0x7f )
		{
			defined.push_back( candidate );
		}
	}
	mishap_error_free( &error );
	while( text.size() < text_size )
	{
		/* Half ASCII, as in real text. */
		if( random() % 2 == 0 )
		{
			// 0x5f is 95 values, so ASCII bytes run from 0x20 to 0x7E.
			text.push_back( static_cast<uint8_t>( 0x20 + random() % 0x5f ) );
			continue;
		}
		// Otherwise one defined sequence, single byte or pair, is chosen uniformly.
		const auto &sequence = defined[ random() % defined.size() ];
		text.insert( text.end(), sequence.begin(), sequence.end() );
	}
	return text;
}

const std::vector<uint8_t> &text_of( int codepage )
{
	// Both static texts are built on the first call, whichever page it asks for.
	static const std::vector<uint8_t> text_1252 = make_text( 1252 );
	static const std::vector<uint8_t> text_932 = make_text( 932 );
	// Any page other than 932 gets the 1252 text.
	return codepage == 932 ? text_932 : text_1252;
}

void runic_to_utf8( benchmark::State &state )
{
	const int codepage = static_cast<int>( state.range( 0 ) );
	const std::vector<uint8_t> &text = text_of( codepage );
	std::vector<uint8_t> utf8( text.size() * 3 );
	mishap_error_t *error = nullptr;

	for( auto _ : state )
	{
		size_t text_index = 0;
		size_t utf8_index = 0;
		while( text_index < text.size() )
		{
			uint32_t code_point = 0;
			// The decoder advances text_index past each sequence it reads, and the encoder
			// advances utf8_index, so the loop ends when the whole text has been consumed.
			if( runic_unicode_character_copy_from_byte_stream( &code_point, text.data(), text.size(), &text_index, codepage, &error ) != 1
			 || runic_unicode_character_copy_to_utf8( code_point, utf8.data(), utf8.size(), &utf8_index, &error ) != 1 )
			{
				state.SkipWithError( "conversion failed" );
				break;
			}
		}
		benchmark::DoNotOptimize( utf8.data() );
		// The counter is overwritten each iteration with the UTF-8 bytes produced, so it shows the
		// last run's output size.
		state.counters[ "utf8_bytes" ] = static_cast<double>( utf8_index );
	}
	mishap_error_free( &error );
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * text.size() ) );
}

void iconv_to_utf8( benchmark::State &state )
{
	const int codepage = static_cast<int>( state.range( 0 ) );
	const std::vector<uint8_t> &text = text_of( codepage );
	std::vector<uint8_t> utf8( text.size() * 3 );
	iconv_t converter = iconv_open( "UTF-8", codepage == 932 ? "CP932" : "CP1252" );

	for( auto _ : state )
	{
		char *input = reinterpret_cast<char *>( const_cast<uint8_t *>( text.data() ) );
		size_t input_left = text.size();
		char *output = reinterpret_cast<char *>( utf8.data() );
		size_t output_left = utf8.size();
		// A call with null input resets the converter's shift state, so every iteration starts
		// clean.
		iconv( converter, nullptr, nullptr, nullptr, nullptr );
		// One call converts the whole 64 MiB. It returns -1 on an invalid or incomplete sequence,
		// or when the output buffer fills.
		if( iconv( converter, &input, &input_left, &output, &output_left ) == static_cast<size_t>( -1 ) )
		{
			state.SkipWithError( "iconv failed" );
			break;
		}
		benchmark::DoNotOptimize( utf8.data() );
		// The bytes written are the buffer's size less the room iconv left.
		state.counters[ "utf8_bytes" ] = static_cast<double>( utf8.size() - output_left );
	}
	iconv_close( converter );
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * text.size() ) );
}

} // namespace

BENCHMARK( runic_to_utf8 )->Arg( 1252 )->Arg( 932 )->Unit( benchmark::kMillisecond );
BENCHMARK( iconv_to_utf8 )->Arg( 1252 )->Arg( 932 )->Unit( benchmark::kMillisecond );
