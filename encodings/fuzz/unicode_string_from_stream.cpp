// UTF-8, UTF-16 and UTF-32 strings from arbitrary sources: the first byte
// chooses the source form (a code-page byte stream, a UTF-7, UTF-8, UTF-16,
// UTF-32 or SCSU stream, a UTF-8, UTF-16 or UTF-32 string), the byte order or
// code page and the target form; the rest is
// the source. The size function and the with-index copy must agree: the copy
// into a string of exactly the counted size succeeds whenever the size
// function did, writes every unit and leaves the index at the size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "encodings/runic_codepage.h"
#include "encodings/runic_utf16_string.h"
#include "encodings/runic_utf32_string.h"
#include "encodings/runic_utf8_string.h"

namespace {

volatile uint32_t sink;

constexpr int byte_orders[] = { 0, 'b', 'l', 'n' };
constexpr int codepages[] = { RUNIC_CODEPAGE_WINDOWS_1252, RUNIC_CODEPAGE_WINDOWS_932, RUNIC_CODEPAGE_WINDOWS_936, RUNIC_CODEPAGE_WINDOWS_949 };

/* The size function and with-index copy of one pairing, over the source's
 * bytes (a string source reads them as units in host order). */
struct pairing
{
	int ( *size )( const uint8_t *, size_t, int, size_t *, mishap_error_t ** );
	int ( *copy )( void *, size_t, size_t *, const uint8_t *, size_t, int, mishap_error_t ** );
	size_t unit_bytes;   /* of the target */
	size_t source_unit;  /* bytes per unit of a string source, 1 for streams */
	bool takes_codepage; /* the int argument is a code page, not a byte order */
};

template <typename Unit>
const Unit *units( const uint8_t *data )
{
	return reinterpret_cast<const Unit *>( data );
}

#define STREAM_PAIRING( target, unit, source ) \
	pairing { \
		[]( const uint8_t *d, size_t n, int, size_t *s, mishap_error_t **e ) { return runic_##target##_string_size_from_##source( d, n, s, e ); }, \
		[]( void *t, size_t m, size_t *i, const uint8_t *d, size_t n, int, mishap_error_t **e ) \
		{ return runic_##target##_string_with_index_copy_from_##source( static_cast<unit *>( t ), m, i, d, n, e ); }, \
		sizeof( unit ), 1, false }

#define ORDERED_PAIRING( target, unit, source ) \
	pairing { \
		[]( const uint8_t *d, size_t n, int o, size_t *s, mishap_error_t **e ) { return runic_##target##_string_size_from_##source( d, n, o, s, e ); }, \
		[]( void *t, size_t m, size_t *i, const uint8_t *d, size_t n, int o, mishap_error_t **e ) \
		{ return runic_##target##_string_with_index_copy_from_##source( static_cast<unit *>( t ), m, i, d, n, o, e ); }, \
		sizeof( unit ), 1, false }

#define CODEPAGE_PAIRING( target, unit ) \
	pairing { \
		[]( const uint8_t *d, size_t n, int c, size_t *s, mishap_error_t **e ) { return runic_##target##_string_size_from_byte_stream( d, n, c, s, e ); }, \
		[]( void *t, size_t m, size_t *i, const uint8_t *d, size_t n, int c, mishap_error_t **e ) \
		{ return runic_##target##_string_with_index_copy_from_byte_stream( static_cast<unit *>( t ), m, i, d, n, c, e ); }, \
		sizeof( unit ), 1, true }

#define STRING_PAIRING( target, unit, source, source_unit ) \
	pairing { \
		[]( const uint8_t *d, size_t n, int, size_t *s, mishap_error_t **e ) { return runic_##target##_string_size_from_##source( units<source_unit>( d ), n, s, e ); }, \
		[]( void *t, size_t m, size_t *i, const uint8_t *d, size_t n, int, mishap_error_t **e ) \
		{ return runic_##target##_string_with_index_copy_from_##source( static_cast<unit *>( t ), m, i, units<source_unit>( d ), n, e ); }, \
		sizeof( unit ), sizeof( source_unit ), false }

const pairing pairings[] = {
	STREAM_PAIRING( utf8, runic_utf8_character_t, utf8_stream ),
	STREAM_PAIRING( utf16, runic_utf16_character_t, utf8_stream ),
	STREAM_PAIRING( utf32, runic_utf32_character_t, utf8_stream ),
	ORDERED_PAIRING( utf8, runic_utf8_character_t, utf16_stream ),
	ORDERED_PAIRING( utf16, runic_utf16_character_t, utf16_stream ),
	ORDERED_PAIRING( utf32, runic_utf32_character_t, utf16_stream ),
	ORDERED_PAIRING( utf8, runic_utf8_character_t, utf32_stream ),
	ORDERED_PAIRING( utf16, runic_utf16_character_t, utf32_stream ),
	ORDERED_PAIRING( utf32, runic_utf32_character_t, utf32_stream ),
	STREAM_PAIRING( utf8, runic_utf8_character_t, scsu_stream ),
	STREAM_PAIRING( utf16, runic_utf16_character_t, scsu_stream ),
	STREAM_PAIRING( utf32, runic_utf32_character_t, scsu_stream ),
	STRING_PAIRING( utf16, runic_utf16_character_t, utf8, runic_utf8_character_t ),
	STRING_PAIRING( utf32, runic_utf32_character_t, utf8, runic_utf8_character_t ),
	STRING_PAIRING( utf8, runic_utf8_character_t, utf16, runic_utf16_character_t ),
	STRING_PAIRING( utf32, runic_utf32_character_t, utf16, runic_utf16_character_t ),
	STRING_PAIRING( utf8, runic_utf8_character_t, utf32, runic_utf32_character_t ),
	STRING_PAIRING( utf16, runic_utf16_character_t, utf32, runic_utf32_character_t ),
	STREAM_PAIRING( utf8, runic_utf8_character_t, utf7_stream ),
	STREAM_PAIRING( utf16, runic_utf16_character_t, utf7_stream ),
	STREAM_PAIRING( utf32, runic_utf32_character_t, utf7_stream ),
	CODEPAGE_PAIRING( utf8, runic_utf8_character_t ),
	CODEPAGE_PAIRING( utf16, runic_utf16_character_t ),
	CODEPAGE_PAIRING( utf32, runic_utf32_character_t ),
};

constexpr size_t pairing_count = sizeof( pairings ) / sizeof( pairings[ 0 ] );

/* Runs the copy over a string of `size` units filled with `fill`. */
int copy_into( const pairing &pairing, std::vector<uint8_t> &string, size_t size, uint8_t fill, const uint8_t *source, size_t source_size, int byte_order )
{
	mishap_error_t *error = nullptr;
	size_t index = 0;

	string.assign( size * pairing.unit_bytes, fill );

	const int result = pairing.copy( string.data(), size, &index, source, source_size, byte_order, &error );

	mishap_error_free( &error );

	if( result == 1 && index != size )
	{
		abort();
	}
	return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 1 )
	{
		return 0;
	}
	const pairing &pairing = pairings[ ( data[ 0 ] & 0x3f ) % pairing_count ];
	const int byte_order = pairing.takes_codepage ? codepages[ data[ 0 ] >> 6 ] : byte_orders[ data[ 0 ] >> 6 ];

	/* The source, copied to aligned memory for the string sources. */
	const size_t source_size = ( size - 1 ) / pairing.source_unit;
	std::vector<uint32_t> aligned( ( size - 1 ) / 4 + 1 );

	std::memcpy( aligned.data(), data + 1, size - 1 );

	const auto *source = reinterpret_cast<const uint8_t *>( aligned.data() );

	mishap_error_t *error = nullptr;
	size_t string_size = 0;

	const int size_result = pairing.size( source, source_size, byte_order, &string_size, &error );

	mishap_error_free( &error );

	if( size_result != 1 )
	{
		return 0;
	}
	/* A source unit yields at most 4 target units (a UTF-32 unit above
	 * U+FFFF as UTF-8), plus the terminator. */
	if( string_size > 4 * source_size + 1 )
	{
		abort();
	}
	if( string_size == 0 )
	{
		if( source_size != 0 )
		{
			abort();
		}
		return 0;
	}
	std::vector<uint8_t> zeros;
	std::vector<uint8_t> ones;

	if( copy_into( pairing, zeros, string_size, 0x00, source, source_size, byte_order ) != 1
	 || copy_into( pairing, ones, string_size, 0xff, source, source_size, byte_order ) != 1
	 || zeros != ones )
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
