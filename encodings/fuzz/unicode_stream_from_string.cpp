// UTF-7, UTF-8, UTF-16, UTF-32 and code-page byte streams from arbitrary
// strings: the first byte chooses the string form, the stream form and the
// byte order or code page; the rest is
// the string, its units in host order. The size function and the copy must
// agree: the copy into a stream of exactly the counted size succeeds
// whenever the size function did and writes every byte of it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "encodings/runic_byte_stream.h"
#include "encodings/runic_codepage.h"
#include "encodings/runic_unicode_stream.h"

namespace {

volatile uint32_t sink;

constexpr int byte_orders[] = { 'b', 'l', 'n', 0 };
constexpr int codepages[] = { RUNIC_CODEPAGE_WINDOWS_1252, RUNIC_CODEPAGE_WINDOWS_932, RUNIC_CODEPAGE_WINDOWS_950, RUNIC_CODEPAGE_ISO_8859_5 };

struct pairing
{
	int ( *size )( const void *, size_t, int, size_t *, mishap_error_t ** );
	int ( *copy )( uint8_t *, size_t, int, const void *, size_t, mishap_error_t ** );
	size_t string_unit; /* bytes per unit of the string */
};

#define PLAIN_PAIRING( stream, string, unit ) \
	pairing { \
		[]( const void *d, size_t n, int, size_t *s, mishap_error_t **e ) { return runic_##stream##_stream_size_from_##string( static_cast<const unit *>( d ), n, s, e ); }, \
		[]( uint8_t *t, size_t m, int, const void *d, size_t n, mishap_error_t **e ) \
		{ return runic_##stream##_stream_copy_from_##string( t, m, static_cast<const unit *>( d ), n, e ); }, \
		sizeof( unit ) }

#define ORDERED_PAIRING( stream, string, unit ) \
	pairing { \
		[]( const void *d, size_t n, int, size_t *s, mishap_error_t **e ) { return runic_##stream##_stream_size_from_##string( static_cast<const unit *>( d ), n, s, e ); }, \
		[]( uint8_t *t, size_t m, int o, const void *d, size_t n, mishap_error_t **e ) \
		{ return runic_##stream##_stream_copy_from_##string( t, m, o, static_cast<const unit *>( d ), n, e ); }, \
		sizeof( unit ) }

#define CODEPAGE_PAIRING( string, unit ) \
	pairing { \
		[]( const void *d, size_t n, int c, size_t *s, mishap_error_t **e ) { return runic_byte_stream_size_from_##string( static_cast<const unit *>( d ), n, c, s, e ); }, \
		[]( uint8_t *t, size_t m, int c, const void *d, size_t n, mishap_error_t **e ) \
		{ return runic_byte_stream_copy_from_##string( t, m, c, static_cast<const unit *>( d ), n, e ); }, \
		sizeof( unit ) }

const pairing pairings[] = {
	PLAIN_PAIRING( utf8, utf8, runic_utf8_character_t ),
	PLAIN_PAIRING( utf8, utf16, runic_utf16_character_t ),
	PLAIN_PAIRING( utf8, utf32, runic_utf32_character_t ),
	ORDERED_PAIRING( utf16, utf8, runic_utf8_character_t ),
	ORDERED_PAIRING( utf16, utf16, runic_utf16_character_t ),
	ORDERED_PAIRING( utf16, utf32, runic_utf32_character_t ),
	ORDERED_PAIRING( utf32, utf8, runic_utf8_character_t ),
	ORDERED_PAIRING( utf32, utf16, runic_utf16_character_t ),
	ORDERED_PAIRING( utf32, utf32, runic_utf32_character_t ),
	PLAIN_PAIRING( utf7, utf8, runic_utf8_character_t ),
	PLAIN_PAIRING( utf7, utf16, runic_utf16_character_t ),
	PLAIN_PAIRING( utf7, utf32, runic_utf32_character_t ),
	CODEPAGE_PAIRING( utf8, runic_utf8_character_t ),
	CODEPAGE_PAIRING( utf16, runic_utf16_character_t ),
	CODEPAGE_PAIRING( utf32, runic_utf32_character_t ),
};

constexpr size_t pairing_count = sizeof( pairings ) / sizeof( pairings[ 0 ] );

int copy_into( const pairing &pairing, std::vector<uint8_t> &stream, size_t size, uint8_t fill, const void *string, size_t string_size, int byte_order )
{
	mishap_error_t *error = nullptr;

	/* One spare byte keeps the buffer non-null for an empty UTF-7 stream. */
	stream.assign( size + 1, fill );

	const int result = pairing.copy( stream.data(), size, byte_order, string, string_size, &error );

	if( stream[ size ] != fill )
	{
		abort();
	}
	stream.resize( size );

	mishap_error_free( &error );

	return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 1 )
	{
		return 0;
	}
	const size_t pairing_index = ( data[ 0 ] & 0x3f ) % pairing_count;
	const pairing &pairing = pairings[ pairing_index ];
	/* Pairings 12 to 14 write code-page byte streams and take a code page. */
	const int byte_order = pairing_index >= 12 ? codepages[ data[ 0 ] >> 6 ] : byte_orders[ data[ 0 ] >> 6 ];

	const size_t string_size = ( size - 1 ) / pairing.string_unit;
	std::vector<uint32_t> aligned( ( size - 1 ) / 4 + 1 );

	std::memcpy( aligned.data(), data + 1, size - 1 );

	mishap_error_t *error = nullptr;
	size_t stream_size = 0;

	const int size_result = pairing.size( aligned.data(), string_size, byte_order, &stream_size, &error );

	mishap_error_free( &error );

	if( size_result != 1 )
	{
		return 0;
	}
	/* Mark plus at most 8 bytes a string unit (a UTF-32 unit above U+FFFF
	 * as a UTF-7 run of its own: '+', six characters, '-'); an empty stream
	 * has no mark only in UTF-7 and code pages. */
	if( stream_size > 4 + 8 * string_size )
	{
		abort();
	}
	std::vector<uint8_t> zeros;
	std::vector<uint8_t> ones;

	const int zeros_result = copy_into( pairing, zeros, stream_size, 0x00, aligned.data(), string_size, byte_order );
	const int ones_result = copy_into( pairing, ones, stream_size, 0xff, aligned.data(), string_size, byte_order );

	/* Only a byte order that a UTF-16 or UTF-32 stream rejects may fail the
	 * copy (pairings 3 to 8 write those; UTF-7 and UTF-8 take none). */
	const bool rejected_order = pairing_index >= 3 && pairing_index < 9 && byte_order != 'b' && byte_order != 'l';

	if( zeros_result != ones_result || ( zeros_result != 1 && !rejected_order ) || ( zeros_result == 1 && zeros != ones ) )
	{
		abort();
	}
	uint32_t folded = 0;

	for( uint8_t byte : zeros )
	{
		folded = folded * 31 + byte;
	}
	sink = folded;

	return 0;
}
