/*
 * Code page dispatch, the single-byte pages and the double-byte pages 932
 * (Shift JIS), 936 (GBK), 949 (Unified Hangul Code) and 950 (Big5).
 *
 * Every lookup goes through the generated tables (runic_codepage_tables.h) in
 * two array accesses. A double-byte lead byte takes the next byte as its
 * trail only when that byte lies in the page's trail range: a lead byte
 * followed by anything else decodes to U+FFFD on its own and the next byte is
 * read again, so a stray lead byte cannot swallow a line feed or a '<'. A
 * pair in the trail range that the page does not define decodes to U+FFFD and
 * consumes both bytes.
 */
#include "encodings/runic_codepage.h"

#include <array>
#include <initializer_list>
#include <utility>

#include "encodings/runic_codepage_tables.h"

namespace {

namespace tables = runic_codepage_tables;

// Largest buffer size check_byte_stream accepts; a size_t above INT64_MAX is rejected with a
// value-exceeds-maximum error.
constexpr size_t maximum_size = static_cast<size_t>( INT64_MAX );

// Decoded for a double-byte lead byte that has no usable trail byte. It is also the default decode
// of high bytes in a double-byte layout.
constexpr runic_unicode_character_t replacement = RUNIC_UNICODE_REPLACEMENT_CHARACTER;
// Written for a code point above 0xFFFF, which no encode table covers. Being below 0x100, it
// always takes one byte, in double-byte pages too.
constexpr uint8_t substitute = 0x1a;

/* -1 for a page that is not single-byte, else its row in the tables. */
constexpr int single_byte_page( int codepage )
{
	// The returned row indexes the single-byte tables, so this order must match the row order of
	// those tables.
	switch( codepage )
	{
		case RUNIC_CODEPAGE_WINDOWS_874:  return 0;
		case RUNIC_CODEPAGE_WINDOWS_1250: return 1;
		case RUNIC_CODEPAGE_WINDOWS_1251: return 2;
		case RUNIC_CODEPAGE_WINDOWS_1252: return 3;
		case RUNIC_CODEPAGE_WINDOWS_1253: return 4;
		case RUNIC_CODEPAGE_WINDOWS_1254: return 5;
		case RUNIC_CODEPAGE_WINDOWS_1255: return 6;
		case RUNIC_CODEPAGE_WINDOWS_1256: return 7;
		case RUNIC_CODEPAGE_WINDOWS_1257: return 8;
		case RUNIC_CODEPAGE_WINDOWS_1258: return 9;
		case RUNIC_CODEPAGE_ASCII:        return 10;
		case RUNIC_CODEPAGE_KOI8_R:       return 11;
		case RUNIC_CODEPAGE_KOI8_U:       return 12;
		case RUNIC_CODEPAGE_ISO_8859_1:   return 13;
		case RUNIC_CODEPAGE_ISO_8859_2:   return 14;
		case RUNIC_CODEPAGE_ISO_8859_3:   return 15;
		case RUNIC_CODEPAGE_ISO_8859_4:   return 16;
		case RUNIC_CODEPAGE_ISO_8859_5:   return 17;
		case RUNIC_CODEPAGE_ISO_8859_6:   return 18;
		case RUNIC_CODEPAGE_ISO_8859_7:   return 19;
		case RUNIC_CODEPAGE_ISO_8859_8:   return 20;
		case RUNIC_CODEPAGE_ISO_8859_9:   return 21;
		case RUNIC_CODEPAGE_ISO_8859_10:  return 22;
		case RUNIC_CODEPAGE_ISO_8859_11:  return 23;
		case RUNIC_CODEPAGE_ISO_8859_13:  return 24;
		case RUNIC_CODEPAGE_ISO_8859_14:  return 25;
		case RUNIC_CODEPAGE_ISO_8859_15:  return 26;
		case RUNIC_CODEPAGE_ISO_8859_16:  return 27;
		default:                          return -1;
	}
}

// Ties the last row to the table count, so a page added here without a table row, or the reverse,
// fails to compile. It does not check the order of the rows.
static_assert( single_byte_page( RUNIC_CODEPAGE_ISO_8859_16 ) + 1 == static_cast<int>( tables::single_byte_page_count ) );

inline runic_unicode_character_t single_byte_decode( int page, uint8_t byte )
{
	// page must be a row from single_byte_page that is not negative. Every byte value has an
	// entry, so this lookup cannot fail.
	return tables::single_byte_decode[ page ][ byte ];
}

inline uint8_t single_byte_encode( int page, runic_unicode_character_t code_point )
{
	// The encode index has one entry per high byte of a 16-bit code point, so larger values would
	// read past it.
	if( code_point > 0xffff )
	{
		return substitute;
	}
	// Two lookups: the high byte picks a block through the page's index, and the low byte picks
	// the output byte within it. For U+00E9 that is the block at index[page][0x00], entry 0xE9.
	return tables::single_byte_encode_blocks[ tables::single_byte_encode_index[ page ][ code_point >> 8 ] ][ code_point & 0xff ];
}

/* The byte classes of a double-byte page. */
struct double_byte_layout
{
	size_t table;                           /* row in the double-byte tables */
	std::array<bool, 256> lead;             /* takes a trail byte */
	std::array<bool, 256> trail;            /* may follow a lead byte */
	// Kept as 16 bits because a single byte can decode outside Latin-1, as in 0xFF61 for 932 or
	// 0x20AC for 936.
	std::array<uint16_t, 256> single_value; /* code point of a byte that is not a lead byte */
};

using byte_span = std::pair<uint32_t, uint32_t>;

// Builds a layout at compile time from inclusive byte spans. Defaults are set first and the
// singles overwrite them, while leads and trails are set independently. Decode tests lead before
// single_value, so a single value given to a lead byte would never be read.
constexpr double_byte_layout make_layout(
           size_t table,
           std::initializer_list<byte_span> leads,
           std::initializer_list<byte_span> trails,
           std::initializer_list<std::pair<byte_span, uint16_t>> singles )
{
	// The value-initialised lead and trail arrays start all false, so only the listed spans become
	// lead or trail bytes.
	double_byte_layout layout { table, {}, {}, {} };

	// Bytes below 0x80 decode to the same code point unless a single span overrides them.
	for( uint32_t byte = 0; byte < 0x80; byte++ )
	{
		layout.single_value[ byte ] = static_cast<uint16_t>( byte );
	}
	// A high byte that is neither a lead byte nor in a single span decodes to the replacement
	// character.
	for( uint32_t byte = 0x80; byte < 0x100; byte++ )
	{
		layout.single_value[ byte ] = static_cast<uint16_t>( replacement );
	}
	// uint32_t counters let a span end at 0xFF; an 8-bit counter would wrap and never exceed the
	// last byte.
	for( const auto &[ first, last ] : leads )
	{
		for( uint32_t byte = first; byte <= last; byte++ )
		{
			layout.lead[ byte ] = true;
		}
	}
	for( const auto &[ first, last ] : trails )
	{
		for( uint32_t byte = first; byte <= last; byte++ )
		{
			layout.trail[ byte ] = true;
		}
	}
	for( const auto &[ span, first_code_point ] : singles )
	{
		for( uint32_t byte = span.first; byte <= span.second; byte++ )
		{
			// Consecutive bytes map to consecutive code points. In 932, byte 0xB1 gives 0xFF61 +
			// 0xB1 - 0xA1 = 0xFF71, as the assertion below checks.
			layout.single_value[ byte ] = static_cast<uint16_t>( first_code_point + byte - span.first );
		}
	}
	return layout;
}

/* 932: half-width katakana as single bytes; 0x80, 0xA0 and 0xFD-0xFF are lead
 * bytes without pairs, as Windows reads them. */
constexpr double_byte_layout layout_932 = make_layout( 0,
	{ { 0x80, 0xa0 }, { 0xe0, 0xff } },
	{ { 0x40, 0x7e }, { 0x80, 0xfc } },
	{ { { 0xa1, 0xdf }, 0xff61 } } );

/* 936: the euro sign as the single byte 0x80. */
constexpr double_byte_layout layout_936 = make_layout( 1,
	{ { 0x81, 0xff } },
	{ { 0x40, 0x7e }, { 0x80, 0xfe } },
	{ { { 0x80, 0x80 }, 0x20ac } } );

// 949 also accepts the ASCII letters 0x41-0x5A and 0x61-0x7A as trail bytes, so a lead byte before
// such a letter pairs with it.
constexpr double_byte_layout layout_949 = make_layout( 2,
	{ { 0x80, 0xff } },
	{ { 0x41, 0x5a }, { 0x61, 0x7a }, { 0x81, 0xfe } },
	{} );

// 950 trail bytes skip 0x7F-0xA0, so a lead byte before one of those bytes decodes alone.
constexpr double_byte_layout layout_950 = make_layout( 3,
	{ { 0x80, 0xff } },
	{ { 0x40, 0x7e }, { 0xa1, 0xfe } },
	{} );

// Compile-time checks that the katakana span became single bytes and that 0xFD stays a lead byte.
static_assert( layout_932.single_value[ 0xb1 ] == 0xff71 && !layout_932.lead[ 0xb1 ] && layout_932.lead[ 0xfd ] );
static_assert( layout_936.single_value[ 0x80 ] == 0x20ac && !layout_936.lead[ 0x80 ] );

// An entry up to 0xFF is one output byte, and a larger entry is two bytes with its low half first.
// Code points above 0xFFFF give the substitute byte, so they are sized and encoded as one byte.
inline uint16_t double_byte_entry( const double_byte_layout &layout, runic_unicode_character_t code_point )
{
	if( code_point > 0xffff )
	{
		return substitute;
	}
	return tables::double_byte_encode_blocks[ tables::double_byte_encode_index[ layout.table ][ code_point >> 8 ] ][ code_point & 0xff ];
}

// Shared argument check for decoding and encoding. It guarantees one readable or writable byte at
// the index but not a second, which callers must test themselves.
bool check_byte_stream(
      const uint8_t *byte_stream,
      size_t byte_stream_size,
      const size_t *byte_stream_index,
      const char *function,
      mishap_error_t **error )
{
	if( byte_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte stream.", function );
		return false;
	}
	if( byte_stream_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid byte stream size value exceeds maximum.", function );
		return false;
	}
	if( byte_stream_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte stream index.", function );
		return false;
	}
	// This also rejects an empty stream, since index 0 is not below size 0.
	if( *byte_stream_index >= byte_stream_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: byte stream too small.", function );
		return false;
	}
	return true;
}

bool check_unicode_character( const runic_unicode_character_t *unicode_character, const char *function, mishap_error_t **error )
{
	if( unicode_character == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid Unicode character.", function );
		return false;
	}
	return true;
}

bool check_character_size( const size_t *byte_stream_character_size, const char *function, mishap_error_t **error )
{
	if( byte_stream_character_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte stream character size.", function );
		return false;
	}
	return true;
}

// Reached when a code page is neither a single-byte row nor one of the four double-byte pages.
void set_unsupported_codepage( int codepage, const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
	 "%s: unsupported codepage: %d.", function, codepage );
}

/* The three functions of a double-byte page. */

int double_byte_size(
     const double_byte_layout &layout,
     runic_unicode_character_t unicode_character,
     size_t *byte_stream_character_size,
     const char *function,
     mishap_error_t **error )
{
	// Adds to the caller's running total rather than assigning, so the string functions can sum
	// over a whole string.
	if( !check_character_size( byte_stream_character_size, function, error ) )
	{
		return -1;
	}
	*byte_stream_character_size += double_byte_entry( layout, unicode_character ) > 0xff ? 2 : 1;

	return 1;
}

int double_byte_decode(
     const double_byte_layout &layout,
     runic_unicode_character_t *unicode_character,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     size_t *byte_stream_index,
     const char *function,
     mishap_error_t **error )
{
	if( !check_unicode_character( unicode_character, function, error )
	 || !check_byte_stream( byte_stream, byte_stream_size, byte_stream_index, function, error ) )
	{
		return -1;
	}
	// index is known to be below byte_stream_size here, so reading this one byte is in bounds.
	const size_t index = *byte_stream_index;
	const uint8_t byte = byte_stream[ index ];

	// A byte that is not a lead byte is one character through single_value. In all four layouts
	// this covers every byte below 0x80.
	if( !layout.lead[ byte ] )
	{
		*unicode_character = layout.single_value[ byte ];
		*byte_stream_index = index + 1;
		return 1;
	}
	/* A lead byte at the end, or before a byte that cannot be a trail byte,
	 * stands alone. */
	if( byte_stream_size - index < 2 || !layout.trail[ byte_stream[ index + 1 ] ] )
	{
		*unicode_character = replacement;
		*byte_stream_index = index + 1;
		// Only the lead byte is consumed, so the next call reads the following byte again. In 936
		// the bytes 0x81 0x0A give U+FFFD and then a line feed.
		return 1;
	}
	*unicode_character = tables::double_byte_decode_rows[ tables::double_byte_decode_index[ layout.table ][ byte ] ][ byte_stream[ index + 1 ] ];
	*byte_stream_index = index + 2;

	// The lead byte picks a row through double_byte_decode_index and the trail byte indexes into
	// it. Both bytes are consumed whatever that row holds.
	return 1;
}

int double_byte_encode(
     const double_byte_layout &layout,
     runic_unicode_character_t unicode_character,
     uint8_t *byte_stream,
     size_t byte_stream_size,
     size_t *byte_stream_index,
     const char *function,
     mishap_error_t **error )
{
	// Only one free byte is guaranteed here; a two-byte entry gets its second byte checked below.
	if( !check_byte_stream( byte_stream, byte_stream_size, byte_stream_index, function, error ) )
	{
		return -1;
	}
	const size_t index = *byte_stream_index;
	const uint16_t entry = double_byte_entry( layout, unicode_character );

	// Single-byte entries, including ASCII and the substitute byte, need only the byte already
	// checked.
	if( entry <= 0xff )
	{
		byte_stream[ index ] = static_cast<uint8_t>( entry );
		*byte_stream_index = index + 1;
		return 1;
	}
	// On this failure nothing has been written and the index is unchanged.
	if( byte_stream_size - index < 2 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: byte stream too small.", function );
		return -1;
	}
	// The lead byte is the low half of the entry: an entry of 0x4082 is written as 0x82 then 0x40,
	// and the index moves on by 2.
	byte_stream[ index ] = static_cast<uint8_t>( entry );
	byte_stream[ index + 1 ] = static_cast<uint8_t>( entry >> 8 );
	*byte_stream_index = index + 2;

	return 1;
}

} // namespace

// Defines the three public functions of a page. Each binds the page's layout and passes its own
// __func__ to the shared code, so messages name the generated function.
#define RUNIC_CODEPAGE_DOUBLE_BYTE_PAGE( page ) \
	int runic_codepage_windows_ ## page ## _unicode_character_size_to_byte_stream( \
	     runic_unicode_character_t unicode_character, \
	     size_t *byte_stream_character_size, \
	     mishap_error_t **error ) \
	{ \
		return double_byte_size( layout_ ## page, unicode_character, byte_stream_character_size, __func__, error ); \
	} \
	int runic_codepage_windows_ ## page ## _copy_from_byte_stream( \
	     runic_unicode_character_t *unicode_character, \
	     const uint8_t *byte_stream, \
	     size_t byte_stream_size, \
	     size_t *byte_stream_index, \
	     mishap_error_t **error ) \
	{ \
		return double_byte_decode( layout_ ## page, unicode_character, byte_stream, byte_stream_size, byte_stream_index, __func__, error ); \
	} \
	int runic_codepage_windows_ ## page ## _copy_to_byte_stream( \
	     runic_unicode_character_t unicode_character, \
	     uint8_t *byte_stream, \
	     size_t byte_stream_size, \
	     size_t *byte_stream_index, \
	     mishap_error_t **error ) \
	{ \
		return double_byte_encode( layout_ ## page, unicode_character, byte_stream, byte_stream_size, byte_stream_index, __func__, error ); \
	}

// Each page number here needs a layout_ constant of the same number above.
RUNIC_CODEPAGE_DOUBLE_BYTE_PAGE( 932 )
RUNIC_CODEPAGE_DOUBLE_BYTE_PAGE( 936 )
RUNIC_CODEPAGE_DOUBLE_BYTE_PAGE( 949 )
RUNIC_CODEPAGE_DOUBLE_BYTE_PAGE( 950 )

#undef RUNIC_CODEPAGE_DOUBLE_BYTE_PAGE

int runic_unicode_character_size_to_byte_stream(
     runic_unicode_character_t unicode_character,
     int codepage,
     size_t *byte_stream_character_size,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_character_size( byte_stream_character_size, function, error ) )
	{
		return -1;
	}
	// Every single-byte page writes one byte per code point, including the substitute for values
	// above 0xFFFF, so the code point is not examined.
	if( single_byte_page( codepage ) >= 0 )
	{
		*byte_stream_character_size += 1;
		return 1;
	}
	// Works on a copy, so the caller's total changes only when the page function succeeds.
	size_t size = *byte_stream_character_size;
	int result = -1;

	switch( codepage )
	{
		case RUNIC_CODEPAGE_WINDOWS_932: result = runic_codepage_windows_932_unicode_character_size_to_byte_stream( unicode_character, &size, error ); break;
		case RUNIC_CODEPAGE_WINDOWS_936: result = runic_codepage_windows_936_unicode_character_size_to_byte_stream( unicode_character, &size, error ); break;
		case RUNIC_CODEPAGE_WINDOWS_949: result = runic_codepage_windows_949_unicode_character_size_to_byte_stream( unicode_character, &size, error ); break;
		case RUNIC_CODEPAGE_WINDOWS_950: result = runic_codepage_windows_950_unicode_character_size_to_byte_stream( unicode_character, &size, error ); break;
		default:
			set_unsupported_codepage( codepage, function, error );
			return -1;
	}
	// After the page function's failure, this function reports its own message in the runtime
	// domain.
	if( result != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to determine byte stream character size.", function );
		return -1;
	}
	*byte_stream_character_size = size;

	return 1;
}

int runic_unicode_character_copy_from_byte_stream(
     runic_unicode_character_t *unicode_character,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     size_t *byte_stream_index,
     int codepage,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_unicode_character( unicode_character, function, error )
	 || !check_byte_stream( byte_stream, byte_stream_size, byte_stream_index, function, error ) )
	{
		return -1;
	}
	const int page = single_byte_page( codepage );

	// Every byte value decodes in a single-byte page, so exactly one byte is always consumed.
	if( page >= 0 )
	{
		*unicode_character = single_byte_decode( page, byte_stream[ *byte_stream_index ] );
		*byte_stream_index += 1;
		return 1;
	}
	// A copy of the index is written back only on success, so a failed decode leaves the caller's
	// position unchanged.
	size_t index = *byte_stream_index;
	int result = -1;

	switch( codepage )
	{
		case RUNIC_CODEPAGE_WINDOWS_932: result = runic_codepage_windows_932_copy_from_byte_stream( unicode_character, byte_stream, byte_stream_size, &index, error ); break;
		case RUNIC_CODEPAGE_WINDOWS_936: result = runic_codepage_windows_936_copy_from_byte_stream( unicode_character, byte_stream, byte_stream_size, &index, error ); break;
		case RUNIC_CODEPAGE_WINDOWS_949: result = runic_codepage_windows_949_copy_from_byte_stream( unicode_character, byte_stream, byte_stream_size, &index, error ); break;
		case RUNIC_CODEPAGE_WINDOWS_950: result = runic_codepage_windows_950_copy_from_byte_stream( unicode_character, byte_stream, byte_stream_size, &index, error ); break;
		default:
			set_unsupported_codepage( codepage, function, error );
			return -1;
	}
	if( result != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy Unicode character from byte stream.", function );
		return -1;
	}
	*byte_stream_index = index;

	return 1;
}

int runic_unicode_character_copy_to_byte_stream(
     runic_unicode_character_t unicode_character,
     uint8_t *byte_stream,
     size_t byte_stream_size,
     size_t *byte_stream_index,
     int codepage,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_byte_stream( byte_stream, byte_stream_size, byte_stream_index, function, error ) )
	{
		return -1;
	}
	const int page = single_byte_page( codepage );

	// Encoding here always writes one byte, and check_byte_stream has already shown that one byte
	// fits.
	if( page >= 0 )
	{
		byte_stream[ *byte_stream_index ] = single_byte_encode( page, unicode_character );
		*byte_stream_index += 1;
		return 1;
	}
	// As in decoding, the caller's index moves only if the page function succeeds. A two-byte
	// entry that lacks room leaves the index where it was.
	size_t index = *byte_stream_index;
	int result = -1;

	switch( codepage )
	{
		case RUNIC_CODEPAGE_WINDOWS_932: result = runic_codepage_windows_932_copy_to_byte_stream( unicode_character, byte_stream, byte_stream_size, &index, error ); break;
		case RUNIC_CODEPAGE_WINDOWS_936: result = runic_codepage_windows_936_copy_to_byte_stream( unicode_character, byte_stream, byte_stream_size, &index, error ); break;
		case RUNIC_CODEPAGE_WINDOWS_949: result = runic_codepage_windows_949_copy_to_byte_stream( unicode_character, byte_stream, byte_stream_size, &index, error ); break;
		case RUNIC_CODEPAGE_WINDOWS_950: result = runic_codepage_windows_950_copy_to_byte_stream( unicode_character, byte_stream, byte_stream_size, &index, error ); break;
		default:
			set_unsupported_codepage( codepage, function, error );
			return -1;
	}
	// The page function's failure is reported again under this function's name, as a copy failure
	// in the runtime domain.
	if( result != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy Unicode character to byte stream.", function );
		return -1;
	}
	*byte_stream_index = index;

	return 1;
}
