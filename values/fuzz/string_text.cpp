// String values as text: the first byte chooses the code page of the data
// (one of the 40), the second the code page and width of a text written
// back; the rest is the data. The three widths must succeed or fail alike,
// fill exactly the sizes they count (whatever the buffer held before), refuse
// one unit less, and hold the same characters; text written into a Unicode
// code page must read back unchanged; any bytes given as UTF-16 or UTF-32
// text must be written or refused without harm.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "values/morsel_string.h"

namespace {

volatile uint32_t sink;

constexpr int32_t codepages[] = {
	874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 20127, 20866,
	21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28600, 28601, 28603, 28604, 28605, 28606,
	1200, 1201, 12000, 12001, 65000, 65001, 65002, MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN_ASCII_FALLBACK,
};

/* Code pages whose text reads back as it was written. */
constexpr int32_t unicode_codepages[] = { 1200, 1201, 12000, 12001, 65000, 65001 };

template <typename Unit>
int size_of( morsel_string_t *string, size_t *size )
{
	if constexpr( sizeof( Unit ) == 1 )
	{
		return morsel_string_get_utf8_string_size( string, size, 0, nullptr );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		return morsel_string_get_utf16_string_size( string, size, 0, nullptr );
	}
	else
	{
		return morsel_string_get_utf32_string_size( string, size, 0, nullptr );
	}
}

template <typename Unit>
int copy_to( morsel_string_t *string, Unit *text, size_t size, size_t *index )
{
	if constexpr( sizeof( Unit ) == 1 )
	{
		return morsel_string_copy_to_utf8_string_with_index( string, text, size, index, 0, nullptr );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		return morsel_string_copy_to_utf16_string_with_index( string, text, size, index, 0, nullptr );
	}
	else
	{
		return morsel_string_copy_to_utf32_string_with_index( string, text, size, index, 0, nullptr );
	}
}

template <typename Unit>
int copy_from( morsel_string_t *string, const Unit *text, size_t size )
{
	size_t index = 0;
	int result = 0;

	if constexpr( sizeof( Unit ) == 1 )
	{
		result = morsel_string_copy_from_utf8_string_with_index( string, text, size, &index, 0, nullptr );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		result = morsel_string_copy_from_utf16_string_with_index( string, text, size, &index, 0, nullptr );
	}
	else
	{
		result = morsel_string_copy_from_utf32_string_with_index( string, text, size, &index, 0, nullptr );
	}
	if( ( result == 1 && index != size ) || ( result != 1 && string->data != nullptr ) )
	{
		abort();
	}
	return result;
}

/* The text in one width, or -1: sized, copied twice over different fills
 * that must not show, and refused in one unit less. */
template <typename Unit>
int text_of( morsel_string_t *string, std::vector<Unit> &text )
{
	size_t size = 0;

	if( size_of<Unit>( string, &size ) != 1 )
	{
		return -1;
	}
	if( size == 0 || size > 4 * string->data_size + 1 )
	{
		abort();
	}
	std::vector<Unit> other( size, static_cast<Unit>( ~0U ) );
	size_t index = 0;
	size_t other_index = 0;

	text.assign( size, 0 );

	if( copy_to<Unit>( string, text.data(), size, &index ) != 1 || index != size
	 || copy_to<Unit>( string, other.data(), size, &other_index ) != 1 || other != text
	 || text.back() != 0 )
	{
		abort();
	}
	std::vector<Unit> short_text( size - 1 );
	size_t short_index = 0;

	if( copy_to<Unit>( string, short_text.data(), size - 1, &short_index ) != -1 || short_index != 0 )
	{
		abort();
	}
	return 1;
}

/* Code points of well-formed UTF-8, UTF-16 and UTF-32 text, NUL excluded. */
std::vector<uint32_t> code_points( const std::vector<uint8_t> &text )
{
	std::vector<uint32_t> points;

	for( size_t index = 0; index + 1 < text.size(); )
	{
		const uint8_t lead = text[ index ];
		const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
		uint32_t point = length == 1 ? lead : lead & ( 0x7f >> length );

		for( size_t follow = 1; follow < length; follow++ )
		{
			point = ( point << 6 ) | ( text[ index + follow ] & 0x3f );
		}
		points.push_back( point );
		index += length;
	}
	return points;
}

std::vector<uint32_t> code_points( const std::vector<uint16_t> &text )
{
	std::vector<uint32_t> points;

	for( size_t index = 0; index + 1 < text.size(); index++ )
	{
		uint32_t point = text[ index ];

		if( point >= 0xd800 && point <= 0xdbff )
		{
			point = 0x10000 + ( ( point - 0xd800 ) << 10 ) + ( text[ ++index ] - 0xdc00 );
		}
		points.push_back( point );
	}
	return points;
}

std::vector<uint32_t> code_points( const std::vector<uint32_t> &text )
{
	return std::vector<uint32_t>( text.begin(), text.end() - 1 );
}

struct string_owner
{
	morsel_string_t *string = nullptr;

	string_owner()
	{
		if( morsel_string_initialize( &string, nullptr ) != 1 )
		{
			abort();
		}
	}
	~string_owner()
	{
		morsel_string_free( &string, nullptr );
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 || size > 16384 )
	{
		return 0;
	}
	const int32_t codepage = codepages[ data[ 0 ] % std::size( codepages ) ];
	const int32_t written_codepage = unicode_codepages[ data[ 1 ] % std::size( unicode_codepages ) ];
	const int written_width = ( data[ 1 ] >> 4 ) % 3;

	string_owner string;

	if( morsel_string_copy_from_byte_stream( string.string, data + 2, size - 2, codepage, nullptr ) != 1 )
	{
		abort();
	}
	std::vector<uint8_t> utf8;
	std::vector<uint16_t> utf16;
	std::vector<uint32_t> utf32;

	const int result = text_of( string.string, utf8 );

	if( text_of( string.string, utf16 ) != result || text_of( string.string, utf32 ) != result )
	{
		abort();
	}
	if( result == 1 )
	{
		const std::vector<uint32_t> points = code_points( utf8 );

		if( code_points( utf16 ) != points || code_points( utf32 ) != points )
		{
			abort();
		}
		/* Written into a Unicode code page from any width, it reads back. */
		string_owner written;

		if( morsel_string_copy_from_byte_stream( written.string, data, 0, written_codepage, nullptr ) != 1 )
		{
			abort();
		}
		const int write_result = written_width == 0 ? copy_from( written.string, utf8.data(), utf8.size() )
		                       : written_width == 1 ? copy_from( written.string, utf16.data(), utf16.size() )
		                       : copy_from( written.string, utf32.data(), utf32.size() );
		std::vector<uint8_t> again;

		if( write_result != 1 || text_of( written.string, again ) != 1 || again != utf8 )
		{
			abort();
		}
	}
	/* The raw bytes as UTF-16 and UTF-32 text, unpaired surrogates and all. */
	std::vector<uint16_t> raw16( ( size - 2 ) / 2 + 1 );
	std::vector<uint32_t> raw32( ( size - 2 ) / 4 + 1 );

	std::memcpy( raw16.data(), data + 2, ( size - 2 ) / 2 * 2 );
	std::memcpy( raw32.data(), data + 2, ( size - 2 ) / 4 * 4 );

	for( int32_t target : { codepage, written_codepage } )
	{
		string_owner raw;

		if( morsel_string_copy_from_byte_stream( raw.string, data, 0, target, nullptr ) != 1 )
		{
			abort();
		}
		if( copy_from( raw.string, raw16.data(), raw16.size() ) == 1 )
		{
			text_of( raw.string, utf8 );
		}
		if( copy_from( raw.string, raw32.data(), raw32.size() ) == 1 )
		{
			text_of( raw.string, utf8 );
		}
	}
	uint32_t folded = 0;

	for( uint8_t byte : utf8 )
	{
		folded = folded * 31 + byte;
	}
	sink = folded;

	return 0;
}
