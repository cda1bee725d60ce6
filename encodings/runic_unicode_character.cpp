/*
 * Unicode character codecs. Each carrier treats surrogates and values above
 * U+10FFFF its own way, and callers rely on the differences:
 *
 *   UTF-8 decoder      rejects encoded surrogates (ED A0-BF) and anything
 *                      above U+10FFFF (F4 90-BF, lead bytes F5-FF)
 *   UTF-8 encoder      writes U+FFFD for surrogates and above U+10FFFF, so
 *                      that everything it writes decodes again
 *   UTF-16 units       a high surrogate takes the next unit whatever it is
 *                      (U+FFFD unless it is a low surrogate); a lone low
 *                      surrogate is U+FFFD
 *   UTF-16 streams     unpaired surrogates fail when decoding; the encoder
 *                      writes U+FFFD for surrogates and above U+10FFFF, one
 *                      unit, as the UTF-16 size function counts
 *   UTF-32             decoders replace only U+DC00-U+DFFF; encoders replace
 *                      U+D800-U+DFFF and values above 0x7FFFFFFF
 */
#include "encodings/runic_unicode_character.h"

#include <cinttypes>

#include "core/byte_order.h"

namespace {

// Sizes above this bound are rejected by check_carrier, so any size the functions accept fits in a
// signed 64-bit value.
constexpr size_t maximum_size = static_cast<size_t>( INT64_MAX );

// Written in place of code points a carrier cannot hold, and returned by decoders for the units
// they replace.
constexpr runic_unicode_character_t replacement = RUNIC_UNICODE_REPLACEMENT_CHARACTER;
// The largest code point; the UTF-8 and UTF-16 encoders replace anything above it, while the
// UTF-32 encoders use a wider bound.
constexpr runic_unicode_character_t unicode_maximum = 0x0010ffffUL;

// High surrogates, 0xD800-0xDBFF, open a UTF-16 pair.
constexpr bool is_high_surrogate( uint32_t value )
{
	return value >= 0xd800 && value <= 0xdbff;
}

// Low surrogates, 0xDC00-0xDFFF, close a pair; found alone they are replaced or rejected depending
// on the carrier.
constexpr bool is_low_surrogate( uint32_t value )
{
	return value >= 0xdc00 && value <= 0xdfff;
}

// Covers both halves, the range that the UTF-8, UTF-16 and UTF-32 encoders all replace.
constexpr bool is_surrogate( uint32_t value )
{
	return value >= 0xd800 && value <= 0xdfff;
}

// Rebuilds a supplementary code point from a pair: D83D and DE00 give (0x3D << 10) + 0x200 +
// 0x10000 = 0x1F600. Callers must check both ranges first, because the arithmetic does not.
constexpr runic_unicode_character_t combine_surrogates( uint32_t high, uint32_t low )
{
	return ( ( high - 0xd800 ) << 10 ) + ( low - 0xdc00 ) + 0x10000;
}

/* Trailing bytes announced by a UTF-8 lead byte; 0x80-0xBF announce none and
 * are rejected afterwards, F8-FF announce four or five and are rejected too. */
constexpr uint8_t utf8_trailing_bytes( uint8_t lead_byte )
{
	// Only the high bits of the lead byte matter: 0xE2 is below 0xF0 but not below 0xE0 and
	// announces two trailing bytes, while 0xF4 announces three.
	if( lead_byte < 0xc0 )
	{
		return 0;
	}
	if( lead_byte < 0xe0 )
	{
		return 1;
	}
	if( lead_byte < 0xf0 )
	{
		return 2;
	}
	if( lead_byte < 0xf8 )
	{
		return 3;
	}
	if( lead_byte < 0xfc )
	{
		return 4;
	}
	return 5;
}

/* The common argument checks of the string and stream functions, in their
 * order: carrier, size, index. The carrier names fill the messages. */
template <typename Unit>
bool check_carrier(
      const Unit *carrier,
      size_t carrier_size,
      const size_t *carrier_index,
      const char *carrier_name,
      const char *function,
      mishap_error_t **error )
{
	// Each check stops at the first failure and sets one message, so a null carrier is reported
	// even when the index is null too.
	if( carrier == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s.", function, carrier_name );
		return false;
	}
	// Checked before the index pointer, so an oversized size hides a null index.
	if( carrier_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid %s size value exceeds maximum.", function, carrier_name );
		return false;
	}
	if( carrier_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s index.", function, carrier_name );
		return false;
	}
	return true;
}

// Decoders run this before check_carrier, so a null output address is reported first.
bool check_unicode_character_address( const runic_unicode_character_t *unicode_character, const char *function, mishap_error_t **error )
{
	if( unicode_character == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid Unicode character.", function );
		return false;
	}
	return true;
}

// Only ENDIAN_BIG and ENDIAN_LITTLE pass; load_unit and store_unit treat anything other than
// ENDIAN_BIG as little-endian and rely on this check having run first.
bool check_byte_order( int byte_order, const char *function, mishap_error_t **error )
{
	if( byte_order != ENDIAN_BIG && byte_order != ENDIAN_LITTLE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported byte order.", function );
		return false;
	}
	return true;
}

// Used when no unit is left at the index, or too few for the whole encoded character.
void set_too_small( const char *carrier_name, const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
	 "%s: %s too small.", function, carrier_name );
}

// The size functions only add to the counter they are given, so it must point to a value the
// caller has set up.
bool check_size_address( const size_t *size, const char *carrier_name, const char *function, mishap_error_t **error )
{
	if( size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s character size.", function, carrier_name );
		return false;
	}
	return true;
}

/* A room test that cannot overflow: needed units from index within size. */
constexpr bool has_room( size_t size, size_t index, size_t needed )
{
	// Avoids computing index + needed, which could wrap. With size 5, index 4 and needed 2 it
	// fails because 2 > 1, and an index past the size fails the first test before size - index
	// could underflow.
	return index <= size && needed <= size - index;
}

// Reads one unit of width T; every caller has already checked byte_order and the room for
// sizeof(T) bytes.
template <typename T>
T load_unit( const uint8_t *data, int byte_order )
{
	return byte_order == ENDIAN_BIG ? byte_order::load_big_endian<T>( data ) : byte_order::load_little_endian<T>( data );
}

// Writes one unit of width T under the same byte-order rule as load_unit.
template <typename T>
void store_unit( uint8_t *data, T value, int byte_order )
{
	if( byte_order == ENDIAN_BIG )
	{
		byte_order::store_big_endian<T>( data, value );
	}
	else
	{
		byte_order::store_little_endian<T>( data, value );
	}
}

} // namespace

/* UTF-8 */

int runic_unicode_character_size_to_utf8(
     runic_unicode_character_t unicode_character,
     size_t *utf8_character_size,
     mishap_error_t **error )
{
	// Counts the bytes copy_to_utf8 will write and adds them to the caller's total: U+0041 adds 1,
	// U+00E9 adds 2, U+20AC adds 3 and U+1F600 adds 4. A surrogate such as U+D800, or a value such
	// as 0x110000, adds 3, which is the size of U+FFFD.
	if( !check_size_address( utf8_character_size, "UTF-8", __func__, error ) )
	{
		return -1;
	}
	if( unicode_character < 0x80 )
	{
		*utf8_character_size += 1;
	}
	else if( unicode_character < 0x800 )
	{
		*utf8_character_size += 2;
	}
	else if( unicode_character < 0x10000 || unicode_character > unicode_maximum )
	{
		/* Surrogates and values above U+10FFFF are written as U+FFFD. */
		*utf8_character_size += 3;
	}
	else
	{
		*utf8_character_size += 4;
	}
	return 1;
}

// Decodes one code point starting at *utf8_string_index and moves the index past its bytes; every
// failure returns before either output is written.
int runic_unicode_character_copy_from_utf8(
     runic_unicode_character_t *unicode_character,
     const runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_unicode_character_address( unicode_character, function, error )
	 || !check_carrier( utf8_string, utf8_string_size, utf8_string_index, "UTF-8 string", function, error ) )
	{
		return -1;
	}
	size_t index = *utf8_string_index;

	// An index at or past the end fails here before any byte is read, and so does any index into
	// an empty string.
	if( index >= utf8_string_size )
	{
		set_too_small( "UTF-8 string", function, error );
		return -1;
	}
	const uint8_t lead_byte = utf8_string[ index ];

	// ASCII takes one byte and needs no further checks.
	if( lead_byte < 0x80 )
	{
		*unicode_character = lead_byte;
		*utf8_string_index = index + 1;
		return 1;
	}
	// Gives 0 for stray continuation bytes 0x80-0xBF and 4 or 5 for 0xF8-0xFF; those leads are
	// rejected below, but only after the room test.
	const uint8_t trailing_bytes = utf8_trailing_bytes( lead_byte );

	/* The room is tested before the lead byte is judged. */
	if( trailing_bytes >= utf8_string_size - index )
	{
		// Because index < size, size - index is at least 1 and cannot wrap. With size 3, index 1
		// and lead 0xE2 (two trailing bytes), two bytes remain counting the lead, so 2 >= 2 fails
		// the call. A stray 0xF8 near the end is likewise reported as missing bytes instead of as
		// a bad lead.
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: missing UTF-8 character bytes.", function );
		return -1;
	}
	// 0x80-0xBF are continuation bytes, 0xC0 and 0xC1 could only give two-byte forms of values
	// below 0x80, and 0xF5 and above would start values past U+10FFFF.
	if( lead_byte < 0xc2 || lead_byte > 0xf4 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: invalid 1st UTF-8 character byte: 0x%02" PRIx8 ".", function, lead_byte );
		return -1;
	}
	/* The second byte's range excludes over-long forms, surrogates and values
	 * above U+10FFFF. */
	uint8_t second_minimum = 0x80;
	uint8_t second_maximum = 0xbf;

	// 0xE0 needs A0 or more, because lower bytes give three-byte forms of values under U+0800.
	// 0xED stops at 9F, because A0-BF would give U+D800-U+DFFF. 0xF0 needs 90 or more, because
	// lower bytes give values under U+10000. 0xF4 stops at 8F, because 90 and up exceed U+10FFFF.
	switch( lead_byte )
	{
		case 0xe0: second_minimum = 0xa0; break;
		case 0xed: second_maximum = 0x9f; break;
		case 0xf0: second_minimum = 0x90; break;
		case 0xf4: second_maximum = 0x8f; break;
		default: break;
	}
	// Present because every lead that got this far announced at least one trailing byte and the
	// room test passed.
	const uint8_t second_byte = utf8_string[ index + 1 ];

	if( second_byte < second_minimum || second_byte > second_maximum )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: invalid 2nd UTF-8 character byte: 0x%02" PRIx8 ".", function, second_byte );
		return -1;
	}
	// Keeps the payload bits of the lead byte: the mask is 0x1F for two-byte forms, 0x0F for
	// three-byte forms and 0x07 for four-byte forms. For E2 82 AC the lead gives 0x02, and the
	// second byte makes it (0x02 << 6) | 0x02 = 0x82.
	runic_unicode_character_t value = lead_byte & ( 0x7f >> ( trailing_bytes + 1 ) );
	value = ( value << 6 ) | ( second_byte & 0x3f );

	// Indexed by byte_number, so entry 2 names the third byte and entry 3 the fourth; the first
	// two entries are never read because the loop starts at 2 and trailing_bytes is at most 3
	// after the lead check.
	static const char *const ordinals[] = { nullptr, nullptr, "3rd", "4th" };

	// Continuing E2 82 AC, byte 0xAC gives (0x82 << 6) | 0x2C = 0x20AC; any byte outside 0x80-0xBF
	// ends the call before the outputs are touched.
	for( uint8_t byte_number = 2; byte_number <= trailing_bytes; byte_number++ )
	{
		const uint8_t byte = utf8_string[ index + byte_number ];

		if( byte < 0x80 || byte > 0xbf )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: invalid %s UTF-8 character byte: 0x%02" PRIx8 ".", function, ordinals[ byte_number ], byte );
			return -1;
		}
		value = ( value << 6 ) | ( byte & 0x3f );
	}
	*unicode_character = value;
	*utf8_string_index = index + 1 + trailing_bytes;

	return 1;
}

// Encodes one code point at *utf8_string_index and advances the index by the number of bytes
// written; on failure neither the string nor the index changes.
int runic_unicode_character_copy_to_utf8(
     runic_unicode_character_t unicode_character,
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_carrier( utf8_string, utf8_string_size, utf8_string_index, "UTF-8 string", function, error ) )
	{
		return -1;
	}
	size_t index = *utf8_string_index;

	// Even a one-byte character needs index < size, and this test also keeps size - index from
	// wrapping further down.
	if( index >= utf8_string_size )
	{
		set_too_small( "UTF-8 string", function, error );
		return -1;
	}
	if( unicode_character < 0x80 )
	{
		utf8_string[ index ] = static_cast<uint8_t>( unicode_character );
		*utf8_string_index = index + 1;
		return 1;
	}
	/* A surrogate would give ED A0-BF, which no UTF-8 decoder accepts. */
	if( unicode_character > unicode_maximum || is_surrogate( unicode_character ) )
	{
		// U+FFFD encodes as EF BF BD, three bytes, which matches what
		// runic_unicode_character_size_to_utf8 counted for these values.
		unicode_character = replacement;
	}
	// The four-byte form remains only for U+10000-U+10FFFF, because larger values were replaced
	// above.
	size_t length = 4;
	uint8_t lead_marker = 0xf0;

	if( unicode_character < 0x800 )
	{
		length = 2;
		lead_marker = 0xc0;
	}
	else if( unicode_character < 0x10000 )
	{
		length = 3;
		lead_marker = 0xe0;
	}
	// All bytes must fit before any is written, so a partial character is never left in the
	// string.
	if( length > utf8_string_size - index )
	{
		set_too_small( "UTF-8 string", function, error );
		return -1;
	}
	// Fills from the last byte back, six bits at a time. For U+20AC, byte 2 gets 0x80 | 0x2C =
	// 0xAC, byte 1 gets 0x80 | 0x02 = 0x82, and 0x02 is left over for the lead.
	for( size_t byte_number = length - 1; byte_number > 0; byte_number-- )
	{
		utf8_string[ index + byte_number ] = static_cast<uint8_t>( 0x80 | ( unicode_character & 0x3f ) );
		unicode_character >>= 6;
	}
	// The bits left after the shifts fit under the lead marker: 0xE0 | 0x02 = 0xE2, giving E2 82
	// AC.
	utf8_string[ index ] = static_cast<uint8_t>( lead_marker | unicode_character );
	*utf8_string_index = index + length;

	return 1;
}

/* UTF-16 */

int runic_unicode_character_size_to_utf16(
     runic_unicode_character_t unicode_character,
     size_t *utf16_character_size,
     mishap_error_t **error )
{
	// Counts 16-bit units for copy_to_utf16 and copy_to_utf16_stream. Surrogates and values above
	// U+10FFFF count as one unit because they are written as U+FFFD, and U+10000-U+10FFFF count as
	// a pair.
	if( !check_size_address( utf16_character_size, "UTF-16", __func__, error ) )
	{
		return -1;
	}
	if( unicode_character < 0x10000 || unicode_character > unicode_maximum )
	{
		*utf16_character_size += 1;
	}
	else
	{
		*utf16_character_size += 2;
	}
	return 1;
}

// Decodes one code point from 16-bit units in host order and advances the index by one or two
// units; a high surrogate in the last unit is the only content that makes the call fail.
int runic_unicode_character_copy_from_utf16(
     runic_unicode_character_t *unicode_character,
     const runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_unicode_character_address( unicode_character, function, error )
	 || !check_carrier( utf16_string, utf16_string_size, utf16_string_index, "UTF-16 string", function, error ) )
	{
		return -1;
	}
	size_t index = *utf16_string_index;

	if( index >= utf16_string_size )
	{
		set_too_small( "UTF-16 string", function, error );
		return -1;
	}
	// Reads the first unit and steps past it locally; the caller's index is updated only on
	// success.
	runic_unicode_character_t value = utf16_string[ index++ ];

	if( is_high_surrogate( value ) )
	{
		// A high surrogate as the last unit has no partner, so the call fails and the caller's
		// index still points at it.
		if( index >= utf16_string_size )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: missing surrogate UTF-16 character bytes.", function );
			return -1;
		}
		/* The following unit is consumed whatever it holds. */
		const uint32_t low = utf16_string[ index++ ];

		// D83D followed by DE00 gives U+1F600. D83D followed by 0041 gives U+FFFD and consumes
		// both units, so the 'A' is lost.
		value = is_low_surrogate( low ) ? combine_surrogates( value, low ) : replacement;
	}
	else if( is_low_surrogate( value ) )
	{
		// A low surrogate with no high surrogate before it decodes to U+FFFD and consumes one
		// unit.
		value = replacement;
	}
	*unicode_character = value;
	*utf16_string_index = index;

	return 1;
}

// Encodes one code point as one or two host-order units, the counts that
// runic_unicode_character_size_to_utf16 gives.
int runic_unicode_character_copy_to_utf16(
     runic_unicode_character_t unicode_character,
     runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_carrier( utf16_string, utf16_string_size, utf16_string_index, "UTF-16 string", function, error ) )
	{
		return -1;
	}
	size_t index = *utf16_string_index;

	if( index >= utf16_string_size )
	{
		set_too_small( "UTF-16 string", function, error );
		return -1;
	}
	// After this step, every value is either below 0x10000 and not a surrogate, or in
	// U+10000-U+10FFFF.
	if( is_surrogate( unicode_character ) || unicode_character > unicode_maximum )
	{
		unicode_character = replacement;
	}
	// The index < size test above already guarantees room for one unit.
	if( unicode_character < 0x10000 )
	{
		utf16_string[ index ] = static_cast<runic_utf16_character_t>( unicode_character );
		*utf16_string_index = index + 1;
		return 1;
	}
	// A pair needs two units; if only one remains nothing is written, so a lone high surrogate is
	// never left behind.
	if( !has_room( utf16_string_size, index, 2 ) )
	{
		set_too_small( "UTF-16 string", function, error );
		return -1;
	}
	// For U+1F600 this leaves 0xF600; its top ten bits, 0x3D, give D83D, and its low ten bits,
	// 0x200, give DE00.
	unicode_character -= 0x10000;

	utf16_string[ index ] = static_cast<runic_utf16_character_t>( 0xd800 + ( unicode_character >> 10 ) );
	utf16_string[ index + 1 ] = static_cast<runic_utf16_character_t>( 0xdc00 + ( unicode_character & 0x03ff ) );
	*utf16_string_index = index + 2;

	return 1;
}

// Decodes one code point from 2-byte units in the given byte order and advances the byte index by
// 2 or 4. Unlike the string decoder, it fails on unpaired surrogates with a runtime-domain error
// instead of producing U+FFFD.
int runic_unicode_character_copy_from_utf16_stream(
     runic_unicode_character_t *unicode_character,
     const uint8_t *utf16_stream,
     size_t utf16_stream_size,
     size_t *utf16_stream_index,
     int byte_order,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_unicode_character_address( unicode_character, function, error )
	 || !check_carrier( utf16_stream, utf16_stream_size, utf16_stream_index, "UTF-16 stream", function, error )
	 || !check_byte_order( byte_order, function, error ) )
	{
		return -1;
	}
	size_t index = *utf16_stream_index;

	// An odd last byte counts as no room: at index 4 of a 5-byte stream only one byte remains.
	if( !has_room( utf16_stream_size, index, 2 ) )
	{
		set_too_small( "UTF-16 stream", function, error );
		return -1;
	}
	// The bytes D8 3D read big-endian give 0xD83D, and read little-endian give 0x3DD8.
	runic_unicode_character_t value = load_unit<uint16_t>( &utf16_stream[ index ], byte_order );
	index += 2;

	// A low surrogate cannot start a character; the index stays on it.
	if( is_low_surrogate( value ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported UTF-16 character.", function );
		return -1;
	}
	if( is_high_surrogate( value ) )
	{
		// The pair needs two more bytes, so a high surrogate in the last two bytes fails.
		if( !has_room( utf16_stream_size, index, 2 ) )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
			 "%s: missing surrogate UTF-16 character bytes.", function );
			return -1;
		}
		const uint32_t low = load_unit<uint16_t>( &utf16_stream[ index ], byte_order );
		index += 2;

		// Neither the high surrogate nor the unit after it is consumed, because the local index is
		// not written back.
		if( !is_low_surrogate( low ) )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
			 "%s: unsupported low surrogate UTF-16 character.", function );
			return -1;
		}
		value = combine_surrogates( value, low );
	}
	*unicode_character = value;
	*utf16_stream_index = index;

	return 1;
}

// Encodes one code point as 2 or 4 bytes in the given byte order; on failure nothing is written
// and the index is unchanged.
int runic_unicode_character_copy_to_utf16_stream(
     runic_unicode_character_t unicode_character,
     uint8_t *utf16_stream,
     size_t utf16_stream_size,
     size_t *utf16_stream_index,
     int byte_order,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_carrier( utf16_stream, utf16_stream_size, utf16_stream_index, "UTF-16 stream", function, error )
	 || !check_byte_order( byte_order, function, error ) )
	{
		return -1;
	}
	size_t index = *utf16_stream_index;

	/* Written as U+FFFD, one unit, as the UTF-16 size function counts them:
	 * the stream writers size with it and must write what they counted. */
	if( is_surrogate( unicode_character ) || unicode_character > unicode_maximum )
	{
		unicode_character = replacement;
	}
	// Unlike the string encoder, there is no separate index < size test here; has_room also
	// rejects an index past the end.
	if( unicode_character < 0x10000 )
	{
		if( !has_room( utf16_stream_size, index, 2 ) )
		{
			set_too_small( "UTF-16 stream", function, error );
			return -1;
		}
		store_unit<uint16_t>( &utf16_stream[ index ], static_cast<uint16_t>( unicode_character ), byte_order );
		*utf16_stream_index = index + 2;
		return 1;
	}
	// Both units must fit before the first is stored.
	if( !has_room( utf16_stream_size, index, 4 ) )
	{
		set_too_small( "UTF-16 stream", function, error );
		return -1;
	}
	unicode_character -= 0x10000;

	// The high unit goes first, at the lower address, and each unit's bytes follow byte_order:
	// U+1F600 big-endian becomes D8 3D DE 00.
	store_unit<uint16_t>( &utf16_stream[ index ], static_cast<uint16_t>( 0xd800 + ( unicode_character >> 10 ) ), byte_order );
	store_unit<uint16_t>( &utf16_stream[ index + 2 ], static_cast<uint16_t>( 0xdc00 + ( unicode_character & 0x03ff ) ), byte_order );
	*utf16_stream_index = index + 4;

	return 1;
}

/* UTF-32 */

int runic_unicode_character_size_to_utf32(
     runic_unicode_character_t,
     size_t *utf32_character_size,
     mishap_error_t **error )
{
	// Every value counts as one unit, surrogates and values above U+10FFFF included, because the
	// UTF-32 encoders always write exactly one unit.
	if( !check_size_address( utf32_character_size, "UTF-32", __func__, error ) )
	{
		return -1;
	}
	*utf32_character_size += 1;

	return 1;
}

namespace {

/* Only the low surrogates are replaced when reading UTF-32. */
constexpr runic_unicode_character_t utf32_decoded( uint32_t value )
{
	// High surrogates and values above U+10FFFF pass through: 0xDC00 decodes to U+FFFD, while
	// 0xD800 and 0x110000 come back unchanged.
	return is_low_surrogate( value ) ? replacement : value;
}

constexpr uint32_t utf32_encoded( runic_unicode_character_t value )
{
	// Values from 0x110000 to 0x7FFFFFFF are written unchanged, while 0xD800 and 0x80000000 both
	// become U+FFFD.
	return ( is_surrogate( value ) || value > 0x7fffffffUL ) ? replacement : value;
}

} // namespace

// Reads one host-order 32-bit unit, and once the arguments pass it always consumes exactly one
// unit.
int runic_unicode_character_copy_from_utf32(
     runic_unicode_character_t *unicode_character,
     const runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_unicode_character_address( unicode_character, function, error )
	 || !check_carrier( utf32_string, utf32_string_size, utf32_string_index, "UTF-32 string", function, error ) )
	{
		return -1;
	}
	size_t index = *utf32_string_index;

	// This is the only room test, because one unit is always enough.
	if( index >= utf32_string_size )
	{
		set_too_small( "UTF-32 string", function, error );
		return -1;
	}
	*unicode_character = utf32_decoded( utf32_string[ index ] );
	*utf32_string_index = index + 1;

	return 1;
}

// Writes one host-order 32-bit unit filtered through utf32_encoded, so a surrogate written here
// reads back as U+FFFD.
int runic_unicode_character_copy_to_utf32(
     runic_unicode_character_t unicode_character,
     runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_carrier( utf32_string, utf32_string_size, utf32_string_index, "UTF-32 string", function, error ) )
	{
		return -1;
	}
	size_t index = *utf32_string_index;

	if( index >= utf32_string_size )
	{
		set_too_small( "UTF-32 string", function, error );
		return -1;
	}
	utf32_string[ index ] = utf32_encoded( unicode_character );
	*utf32_string_index = index + 1;

	return 1;
}

// Decodes one 4-byte unit in the given byte order, with the same replacement rule as the string
// decoder.
int runic_unicode_character_copy_from_utf32_stream(
     runic_unicode_character_t *unicode_character,
     const uint8_t *utf32_stream,
     size_t utf32_stream_size,
     size_t *utf32_stream_index,
     int byte_order,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_unicode_character_address( unicode_character, function, error )
	 || !check_carrier( utf32_stream, utf32_stream_size, utf32_stream_index, "UTF-32 stream", function, error ) )
	{
		return -1;
	}
	size_t index = *utf32_stream_index;

	/* Unlike UTF-16 streams, the room is tested before the byte order. */
	if( !has_room( utf32_stream_size, index, 4 ) )
	{
		set_too_small( "UTF-32 stream", function, error );
		return -1;
	}
	// Because of this order, an unsupported byte order with fewer than four bytes left is reported
	// as too small instead.
	if( !check_byte_order( byte_order, function, error ) )
	{
		return -1;
	}
	*unicode_character = utf32_decoded( load_unit<uint32_t>( &utf32_stream[ index ], byte_order ) );
	*utf32_stream_index = index + 4;

	return 1;
}

// Encodes one code point as four bytes in the given byte order, after the same filtering as
// copy_to_utf32.
int runic_unicode_character_copy_to_utf32_stream(
     runic_unicode_character_t unicode_character,
     uint8_t *utf32_stream,
     size_t utf32_stream_size,
     size_t *utf32_stream_index,
     int byte_order,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_carrier( utf32_stream, utf32_stream_size, utf32_stream_index, "UTF-32 stream", function, error ) )
	{
		return -1;
	}
	size_t index = *utf32_stream_index;

	// Checked before the byte order, as in the decoder, so a stream that is too small is reported
	// first.
	if( !has_room( utf32_stream_size, index, 4 ) )
	{
		set_too_small( "UTF-32 stream", function, error );
		return -1;
	}
	if( !check_byte_order( byte_order, function, error ) )
	{
		return -1;
	}
	// 0x1F600 becomes 00 01 F6 00 in big-endian order and 00 F6 01 00 in little-endian order.
	store_unit<uint32_t>( &utf32_stream[ index ], utf32_encoded( unicode_character ), byte_order );
	*utf32_stream_index = index + 4;

	return 1;
}
