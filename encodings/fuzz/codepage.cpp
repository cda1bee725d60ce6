// Code-page byte streams: arbitrary bytes decoded in the page chosen by the
// first byte (all 32 pages), one code point at a time. Every byte from 0x80
// up that a single-byte page decodes, and every pair that a double-byte page
// decodes to a character, must give the code point glibc's iconv gives (the
// unit tests show that the two agree there; iconv refuses the bytes that we
// read as U+FFFD). Every code point is then encoded again: the size function
// must count exactly what the encoder writes, and the result must decode to
// the same code points, except those the page lacks, written and read back as
// 0x1A.
#include <cstdint>
#include <cstdlib>
#include <iconv.h>
#include <map>
#include <string>
#include <vector>

#include "encodings/runic_codepage.h"

namespace {

constexpr int pages[] = {
	874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 20127, 20866,
	21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28600, 28601, 28603, 28604, 28605, 28606,
};

volatile uint32_t sink;

constexpr uint32_t replacement = 0xfffd;
constexpr uint32_t refused     = 0xffffffff;

bool is_double_byte( int page )
{
	return page == 932 || page == 936 || page == 949 || page == 950;
}

std::string glibc_charset( int page )
{
	switch( page )
	{
		case 20127: return "ASCII";
		case 20866: return "KOI8-R";
		case 21866: return "KOI8-U";
		default: break;
	}
	if( page >= 28591 )
	{
		return "ISO-8859-" + std::to_string( page - 28590 );
	}
	return "CP" + std::to_string( page );
}

/* iconv's reading of one character's bytes, kept per page and bytes:
 * the code point, or refused when iconv does not take them as one. */
uint32_t iconv_code_point( int page, const uint8_t *bytes, size_t count )
{
	/* The converters, closed at exit. */
	struct converters : std::map<int, iconv_t>
	{
		~converters()
		{
			for( auto &entry : *this )
			{
				iconv_close( entry.second );
			}
		}
	};
	static std::map<std::pair<int, uint32_t>, uint32_t> known;
	static converters handles;

	const uint32_t key = count == 1 ? bytes[ 0 ] : 0x10000 | ( bytes[ 0 ] << 8 ) | bytes[ 1 ];
	const auto found   = known.find( { page, key } );

	if( found != known.end() )
	{
		return found->second;
	}
	auto handle = handles.find( page );

	if( handle == handles.end() )
	{
		const iconv_t opened = iconv_open( "UTF-32LE", glibc_charset( page ).c_str() );

		if( opened == reinterpret_cast<iconv_t>( -1 ) )
		{
			abort();
		}
		handle = handles.emplace( page, opened ).first;
	}
	char input[ 2 ]     = { static_cast<char>( bytes[ 0 ] ), static_cast<char>( count == 2 ? bytes[ 1 ] : 0 ) };
	uint8_t output[ 8 ] = {};
	char *in            = input;
	char *out           = reinterpret_cast<char *>( output );
	size_t in_left      = count;
	size_t out_left     = sizeof( output );
	uint32_t code_point = refused;

	iconv( handle->second, nullptr, nullptr, nullptr, nullptr );

	/* CP1255 and CP1258 hold a character back until they know that no
	 * combining mark follows: the final call releases it. */
	if( iconv( handle->second, &in, &in_left, &out, &out_left ) != static_cast<size_t>( -1 ) && in_left == 0
	 && iconv( handle->second, nullptr, nullptr, &out, &out_left ) != static_cast<size_t>( -1 )
	 && out_left == sizeof( output ) - 4 )
	{
		code_point = output[ 0 ] | ( output[ 1 ] << 8 ) | ( output[ 2 ] << 16 ) | ( static_cast<uint32_t>( output[ 3 ] ) << 24 );
	}
	known.emplace( std::make_pair( page, key ), code_point );
	return code_point;
}

/* Our reading of count bytes against iconv's where the two are known to agree. */
void check_with_iconv( int page, const uint8_t *bytes, size_t count, uint32_t code_point )
{
	if( is_double_byte( page ) )
	{
		if( count == 2 && code_point != replacement && iconv_code_point( page, bytes, 2 ) != code_point )
		{
			abort();
		}
		return;
	}
	if( bytes[ 0 ] >= 0x80 )
	{
		const uint32_t expected = iconv_code_point( page, bytes, 1 );

		if( code_point != ( expected == refused ? replacement : expected ) )
		{
			abort();
		}
	}
}

bool decode_all( const uint8_t *data, size_t size, int page, std::vector<uint32_t> &code_points, bool against_iconv = false )
{
	mishap_error_t *error = nullptr;
	size_t index = 0;

	while( index < size )
	{
		uint32_t code_point = 0;
		const size_t previous = index;

		if( runic_unicode_character_copy_from_byte_stream( &code_point, data, size, &index, page, &error ) != 1 )
		{
			mishap_error_free( &error );
			return false;
		}
		if( index - previous < 1 || index - previous > 2 || index > size )
		{
			abort();
		}
		if( against_iconv )
		{
			check_with_iconv( page, &data[ previous ], index - previous, code_point );
		}
		code_points.push_back( code_point );
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	const int page = pages[ data[ 0 ] % 32 ];
	std::vector<uint32_t> code_points;

	/* Content never fails. */
	if( !decode_all( data + 1, size - 1, page, code_points, true ) )
	{
		abort();
	}
	mishap_error_t *error = nullptr;
	size_t counted = 0;
	uint32_t folded = 0;

	for( uint32_t code_point : code_points )
	{
		folded = folded * 31 + code_point;
		if( runic_unicode_character_size_to_byte_stream( code_point, page, &counted, &error ) != 1 )
		{
			abort();
		}
	}
	sink = folded;

	std::vector<uint8_t> encoded( counted );
	size_t index = 0;
	for( uint32_t code_point : code_points )
	{
		if( runic_unicode_character_copy_to_byte_stream( code_point, encoded.data(), encoded.size(), &index, page, &error ) != 1 )
		{
			abort();
		}
	}
	if( index != counted )
	{
		abort();
	}
	std::vector<uint32_t> again;
	if( !decode_all( encoded.data(), encoded.size(), page, again ) || again.size() != code_points.size() )
	{
		abort();
	}
	for( size_t position = 0; position < again.size(); position++ )
	{
		if( again[ position ] != code_points[ position ] && again[ position ] != 0x1a )
		{
			abort();
		}
	}
	return 0;
}
