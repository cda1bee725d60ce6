// Valid text in every form against glibc's iconv. The input chooses code
// points (three bytes each: the low two bits of the first choose ASCII, two
// UTF-8 bytes, the rest of the Basic Multilingual Plane or the planes above;
// no NUL, no surrogate and neither U+FEFF nor U+FFFE, which read as marks).
// iconv writes them as UTF-8, UTF-16 and UTF-32 in both byte orders and as
// UTF-7; then
// - every UTF-8, UTF-16 and UTF-32 string made from any other string or stream
//   form (streams with and without a byte-order mark) holds exactly iconv's
//   units and a NUL;
// - every UTF-8, UTF-16 and UTF-32 stream made from any string form is the
//   mark followed by iconv's bytes (and a zero unit for a NUL the string's
//   size counts);
// - a UTF-7 stream made from any string form decodes, by iconv, back to the
//   code points, and iconv's UTF-7 decodes to the same strings.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <vector>

#include "encodings/runic_unicode_stream.h"
#include "encodings/runic_utf16_string.h"
#include "encodings/runic_utf32_string.h"
#include "encodings/runic_utf8_string.h"

namespace {

using utf8_string  = std::vector<runic_utf8_character_t>;
using utf16_string = std::vector<runic_utf16_character_t>;
using utf32_string = std::vector<runic_utf32_character_t>;
using bytes        = std::vector<uint8_t>;

/* glibc's converter between two charsets, opened once. */
class converter
{
public:
	converter( const char *to, const char *from )
	 : handle_( iconv_open( to, from ) )
	{
		if( handle_ == reinterpret_cast<iconv_t>( -1 ) )
		{
			std::abort();
		}
	}

	converter( const converter & ) = delete;
	converter &operator=( const converter & ) = delete;

	~converter()
	{
		iconv_close( handle_ );
	}

	/* The whole input converted; false when iconv refuses any of it. */
	bool convert( const uint8_t *input, size_t size, bytes &output ) const
	{
		output.assign( 8 * size + 16, 0 );

		char *in         = const_cast<char *>( reinterpret_cast<const char *>( input ) );
		size_t in_left   = size;
		char *out        = reinterpret_cast<char *>( output.data() );
		size_t out_left  = output.size();

		iconv( handle_, nullptr, nullptr, nullptr, nullptr );

		if( iconv( handle_, &in, &in_left, &out, &out_left ) == static_cast<size_t>( -1 )
		 || iconv( handle_, nullptr, nullptr, &out, &out_left ) == static_cast<size_t>( -1 ) )
		{
			return false;
		}
		output.resize( output.size() - out_left );
		return true;
	}

private:
	iconv_t handle_;
};

const converter to_utf8( "UTF-8", "UTF-32LE" );
const converter to_utf16le( "UTF-16LE", "UTF-32LE" );
const converter to_utf16be( "UTF-16BE", "UTF-32LE" );
const converter to_utf32be( "UTF-32BE", "UTF-32LE" );
const converter to_utf7( "UTF-7", "UTF-32LE" );
const converter from_utf7( "UTF-32LE", "UTF-7" );

/* Host-order units from little-endian bytes. */
template <typename Unit>
std::vector<Unit> units( const bytes &little_endian )
{
	std::vector<Unit> result( little_endian.size() / sizeof( Unit ) );

	for( size_t index = 0; index < result.size(); index++ )
	{
		Unit unit = 0;

		for( size_t byte = 0; byte < sizeof( Unit ); byte++ )
		{
			unit |= static_cast<Unit>( little_endian[ index * sizeof( Unit ) + byte ] ) << ( 8 * byte );
		}
		result[ index ] = unit;
	}
	return result;
}

bytes joined( std::initializer_list<uint8_t> mark, const bytes &rest )
{
	bytes result( mark );

	result.insert( result.end(), rest.begin(), rest.end() );
	return result;
}

/* A conversion through its size function and its copy into exactly that
 * size, which must be the expected string or stream. */
template <typename Result, typename Size, typename Copy>
void expect( const Result &expected, Size size_function, Copy copy_function )
{
	mishap_error_t *error = nullptr;
	size_t size           = 0;

	if( size_function( &size, &error ) != 1 || size != expected.size() )
	{
		std::abort();
	}
	Result actual( size + 1 );

	if( copy_function( actual.data(), size, &error ) != 1 )
	{
		std::abort();
	}
	actual.resize( size );

	if( actual != expected )
	{
		std::abort();
	}
}

/* At most this many code points: some fifty conversions of each. */
constexpr size_t maximum_code_points = 128;

/* The code points of the input, never NUL or a surrogate. */
std::vector<uint32_t> code_points( const uint8_t *data, size_t size )
{
	std::vector<uint32_t> result;

	for( size_t index = 0; index + 3 <= size && result.size() < maximum_code_points; index += 3 )
	{
		const uint32_t value = data[ index ] | ( data[ index + 1 ] << 8 ) | ( data[ index + 2 ] << 16 );
		uint32_t code_point  = 0;

		switch( value & 3 )
		{
			case 0: code_point = 1 + ( value >> 2 ) % 0x7f; break;
			case 1: code_point = 0x80 + ( value >> 2 ) % 0x780; break;
			case 2: code_point = 0x800 + ( value >> 2 ) % ( 0x10000 - 0x800 - 0x800 ); break;
			default: code_point = 0x10000 + ( value >> 2 ) % 0x100000; break;
		}
		if( ( value & 3 ) == 2 && code_point >= 0xd800 )
		{
			code_point += 0x800;
		}
		/* U+FEFF and U+FFFE read as byte-order marks at the start of a
		 * stream, which the readers skip. */
		if( code_point == 0xfeff || code_point == 0xfffe )
		{
			code_point = 0xfffc;
		}
		result.push_back( code_point );
	}
	return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	const std::vector<uint32_t> text = code_points( data, size );

	/* An empty source is a case of its own: size 0, and copies refuse it. */
	if( text.empty() )
	{
		return 0;
	}
	bytes utf32le( 4 * text.size() );

	for( size_t index = 0; index < text.size(); index++ )
	{
		for( size_t byte = 0; byte < 4; byte++ )
		{
			utf32le[ 4 * index + byte ] = static_cast<uint8_t>( text[ index ] >> ( 8 * byte ) );
		}
	}
	bytes utf8, utf16le, utf16be, utf32be, utf7;

	if( !to_utf8.convert( utf32le.data(), utf32le.size(), utf8 ) || !to_utf16le.convert( utf32le.data(), utf32le.size(), utf16le )
	 || !to_utf16be.convert( utf32le.data(), utf32le.size(), utf16be )
	 || !to_utf32be.convert( utf32le.data(), utf32le.size(), utf32be ) || !to_utf7.convert( utf32le.data(), utf32le.size(), utf7 ) )
	{
		std::abort();
	}
	/* The strings, each with its NUL. */
	utf8_string utf8_expected( utf8.begin(), utf8.end() );
	utf16_string utf16_expected = units<runic_utf16_character_t>( utf16le );
	utf32_string utf32_expected = units<runic_utf32_character_t>( utf32le );

	utf8_expected.push_back( 0 );
	utf16_expected.push_back( 0 );
	utf32_expected.push_back( 0 );

	const utf8_string &u8   = utf8_expected;
	const utf16_string &u16 = utf16_expected;
	const utf32_string &u32 = utf32_expected;
	const size_t n8         = u8.size();
	const size_t n16        = u16.size();
	const size_t n32        = u32.size();

	/* Streams in every form, with and without a mark. */
	const bytes s8      = utf8;
	const bytes s8_mark = joined( { 0xef, 0xbb, 0xbf }, utf8 );
	const bytes s16le   = utf16le;
	const bytes s16be   = utf16be;
	const bytes s16_mark_le = joined( { 0xff, 0xfe }, utf16le );
	const bytes s16_mark_be = joined( { 0xfe, 0xff }, utf16be );
	const bytes s32le   = utf32le;
	const bytes s32be   = utf32be;
	const bytes s32_mark_le = joined( { 0xff, 0xfe, 0x00, 0x00 }, utf32le );
	const bytes s32_mark_be = joined( { 0x00, 0x00, 0xfe, 0xff }, utf32be );

	struct ordered_stream
	{
		const bytes &stream;
		int byte_order;
	};
	const ordered_stream streams16[] = { { s16le, 'l' }, { s16be, 'b' }, { s16_mark_le, 0 }, { s16_mark_be, 0 }, { s16_mark_le, 'l' } };
	const ordered_stream streams32[] = { { s32le, 'l' }, { s32be, 'b' }, { s32_mark_le, 0 }, { s32_mark_be, 0 }, { s32_mark_be, 'b' } };

#define STRING_FROM( target, expected, source, source_size, ... ) \
	expect( expected, [ & ]( size_t *s, mishap_error_t **e ) { return runic_##target##_string_size_from_##source( source_size, ##__VA_ARGS__, s, e ); }, \
	        [ & ]( auto *t, size_t m, mishap_error_t **e ) { return runic_##target##_string_copy_from_##source( t, m, source_size, ##__VA_ARGS__, e ); } )

	for( const bytes *stream : { &s8, &s8_mark } )
	{
		STRING_FROM( utf8, u8, utf8_stream, stream->data(), stream->size() );
		STRING_FROM( utf16, u16, utf8_stream, stream->data(), stream->size() );
		STRING_FROM( utf32, u32, utf8_stream, stream->data(), stream->size() );
	}
	for( const ordered_stream &stream : streams16 )
	{
		STRING_FROM( utf8, u8, utf16_stream, stream.stream.data(), stream.stream.size(), stream.byte_order );
		STRING_FROM( utf16, u16, utf16_stream, stream.stream.data(), stream.stream.size(), stream.byte_order );
		STRING_FROM( utf32, u32, utf16_stream, stream.stream.data(), stream.stream.size(), stream.byte_order );
	}
	for( const ordered_stream &stream : streams32 )
	{
		STRING_FROM( utf8, u8, utf32_stream, stream.stream.data(), stream.stream.size(), stream.byte_order );
		STRING_FROM( utf16, u16, utf32_stream, stream.stream.data(), stream.stream.size(), stream.byte_order );
		STRING_FROM( utf32, u32, utf32_stream, stream.stream.data(), stream.stream.size(), stream.byte_order );
	}
	STRING_FROM( utf8, u8, utf7_stream, utf7.data(), utf7.size() );
	STRING_FROM( utf16, u16, utf7_stream, utf7.data(), utf7.size() );
	STRING_FROM( utf32, u32, utf7_stream, utf7.data(), utf7.size() );

	/* Strings from strings, each source with and without its NUL. */
	for( const size_t nul : { size_t { 0 }, size_t { 1 } } )
	{
		STRING_FROM( utf8, u8, utf16, u16.data(), n16 - 1 + nul );
		STRING_FROM( utf8, u8, utf32, u32.data(), n32 - 1 + nul );
		STRING_FROM( utf16, u16, utf8, u8.data(), n8 - 1 + nul );
		STRING_FROM( utf16, u16, utf32, u32.data(), n32 - 1 + nul );
		STRING_FROM( utf32, u32, utf8, u8.data(), n8 - 1 + nul );
		STRING_FROM( utf32, u32, utf16, u16.data(), n16 - 1 + nul );
	}
#undef STRING_FROM

	/* Streams from strings: the mark, then iconv's bytes. */
#define STREAM_FROM( target, expected, source, string, string_size, ... ) \
	expect( expected, [ & ]( size_t *s, mishap_error_t **e ) { return runic_##target##_stream_size_from_##source( string, string_size, s, e ); }, \
	        [ & ]( uint8_t *t, size_t m, mishap_error_t **e ) { return runic_##target##_stream_copy_from_##source( t, m, ##__VA_ARGS__, string, string_size, e ); } )

	/* A string's NUL, when its size counts it, is written as a zero unit. */
	for( const size_t nul : { size_t { 0 }, size_t { 1 } } )
	{
		const auto with_nul = [ nul ]( bytes stream, size_t unit ) {
			stream.insert( stream.end(), nul * unit, 0 );
			return stream;
		};
		const bytes m8    = with_nul( s8_mark, 1 );
		const bytes m16le = with_nul( joined( { 0xff, 0xfe }, utf16le ), 2 );
		const bytes m16be = with_nul( joined( { 0xfe, 0xff }, utf16be ), 2 );
		const bytes m32le = with_nul( joined( { 0xff, 0xfe, 0x00, 0x00 }, utf32le ), 4 );
		const bytes m32be = with_nul( joined( { 0x00, 0x00, 0xfe, 0xff }, utf32be ), 4 );

		STREAM_FROM( utf8, m8, utf8, u8.data(), n8 - 1 + nul );
		STREAM_FROM( utf8, m8, utf16, u16.data(), n16 - 1 + nul );
		STREAM_FROM( utf8, m8, utf32, u32.data(), n32 - 1 + nul );
		STREAM_FROM( utf16, m16le, utf8, u8.data(), n8 - 1 + nul, 'l' );
		STREAM_FROM( utf16, m16be, utf16, u16.data(), n16 - 1 + nul, 'b' );
		STREAM_FROM( utf16, m16le, utf32, u32.data(), n32 - 1 + nul, 'l' );
		STREAM_FROM( utf32, m32be, utf8, u8.data(), n8 - 1 + nul, 'b' );
		STREAM_FROM( utf32, m32le, utf16, u16.data(), n16 - 1 + nul, 'l' );
		STREAM_FROM( utf32, m32be, utf32, u32.data(), n32 - 1 + nul, 'b' );
	}
#undef STREAM_FROM

	/* UTF-7 of ours, read back by iconv. */
	mishap_error_t *error = nullptr;
	size_t utf7_size      = 0;
	bytes ours_utf7;
	bytes decoded;

	if( runic_utf7_stream_size_from_utf16( u16.data(), n16, &utf7_size, &error ) != 1 )
	{
		std::abort();
	}
	ours_utf7.assign( utf7_size + 1, 0 );

	if( runic_utf7_stream_copy_from_utf16( ours_utf7.data(), utf7_size, u16.data(), n16, &error ) != 1 )
	{
		std::abort();
	}
	ours_utf7.resize( utf7_size );

	/* The stream may end in the NUL of the string; iconv reads it as a code point. */
	bytes text_utf7 = ours_utf7;

	while( !text_utf7.empty() && text_utf7.back() == 0 )
	{
		text_utf7.pop_back();
	}
	if( !from_utf7.convert( text_utf7.data(), text_utf7.size(), decoded ) || decoded != utf32le )
	{
		std::abort();
	}
	return 0;
}
