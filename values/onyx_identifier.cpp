/*
 * GUIDs. The text walks the 16 bytes in text order (the three fields most
 * significant byte first, then the last eight bytes as stored), two digits a
 * byte, with a dash after bytes 3, 5, 7 and 9 and braces around it when the
 * flags ask. The parser fills a copy and stores it only when the whole text
 * has been read, so a text that stops on a bad character changes nothing.
 */
#include "values/onyx_identifier.h"

#include <array>
#include <cinttypes>
#include <sys/types.h>

#include "core/byte_order.h"
#include "values/value_internal_support.h"

namespace {

// The noun is passed to the pointer checks and to the record initialize and free helpers, so it
// names the identifier in their messages.
constexpr const char *noun = "identifier";

// Setting either case bit is enough to pass the missing-flags check; the braces bit alone fails
// it.
constexpr uint32_t case_flags = ONYX_FORMAT_LOWER_CASE | ONYX_FORMAT_UPPER_CASE;
// Any bit outside these three makes the flag check fail, so a new format bit must be added here
// before any parser or writer accepts it.
constexpr uint32_t known_flags = case_flags | ONYX_FORMAT_BRACES;

// The byte stream form and the text form both cover sixteen bytes; in the text each byte becomes
// two digits.
constexpr size_t guid_size = 16;

/* Units of the text without its NUL. */
constexpr size_t text_length( uint32_t flags )
{
	// Without braces there are 32 digits and 4 dashes, giving 36; braces add 2, giving 38. Writers
	// and the size query add 1 for the NUL.
	return ( flags & ONYX_FORMAT_BRACES ) != 0 ? 38 : 36;
}

/* A dash follows these bytes of the text order. */
constexpr bool dash_after( size_t byte_index )
{
	// Dashes after bytes 3, 5, 7 and 9 split the sixteen bytes into groups of 4, 2, 2, 2 and 6.
	// That is 8-4-4-4-12 digits.
	return byte_index == 3 || byte_index == 5 || byte_index == 7 || byte_index == 9;
}

using text_bytes = std::array<uint8_t, guid_size>;

// The three fields are stored big endian whatever the host order, so each field prints most
// significant digit first. For example, a first_field of 0x00112233 gives bytes 00 11 22 33 and
// the text "00112233". The last eight bytes keep their stored order.
text_bytes to_text_order( const onyx_identifier_t &identifier )
{
	text_bytes bytes {};

	byte_order::store_big_endian<uint32_t>( &( bytes[ 0 ] ), identifier.first_field );
	byte_order::store_big_endian<uint16_t>( &( bytes[ 4 ] ), identifier.second_field );
	byte_order::store_big_endian<uint16_t>( &( bytes[ 6 ] ), identifier.third_field );

	for( size_t byte_index = 0; byte_index < 8; byte_index++ )
	{
		bytes[ 8 + byte_index ] = identifier.last_eight_bytes[ byte_index ];
	}
	return bytes;
}

// This is the exact inverse of to_text_order. The parser fills a local byte array in text order
// and converts it once, only after the whole text has been accepted.
onyx_identifier_t from_text_order( const text_bytes &bytes )
{
	onyx_identifier_t identifier {};

	identifier.first_field = byte_order::load_big_endian<uint32_t>( &( bytes[ 0 ] ) );
	identifier.second_field = byte_order::load_big_endian<uint16_t>( &( bytes[ 4 ] ) );
	identifier.third_field = byte_order::load_big_endian<uint16_t>( &( bytes[ 6 ] ) );

	for( size_t byte_index = 0; byte_index < 8; byte_index++ )
	{
		identifier.last_eight_bytes[ byte_index ] = bytes[ 8 + byte_index ];
	}
	return identifier;
}

/* A case flag is needed, then no bit above the known three; the domain of
 * the second failure differs between the parsers and the others. */
bool check_flags( uint32_t flags, int32_t unsupported_domain, int32_t unsupported_code, const char *function, mishap_error_t **error )
{
	// The missing-case test comes first. Flags of 0, or of braces alone, are always reported in
	// the runtime domain, whatever unsupported domain the caller passes.
	if( ( flags & case_flags ) == 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: missing string format flags.", function );
		return false;
	}
	// Any bit outside known_flags fails here, even when a case bit is also set, and the flags
	// value is shown in hexadecimal.
	if( ( flags & ~known_flags ) != 0 )
	{
		mishap_error_set( error, unsupported_domain, unsupported_code,
		 "%s: unsupported string format flags: 0x%08" PRIx32 ".", function, flags );
		return false;
	}
	return true;
}

// Writers and the size query report unknown bits as a runtime error. Parsers report the same fault
// as an argument error. The checks themselves are the same.
bool check_writer_flags( uint32_t flags, const char *function, mishap_error_t **error )
{
	return check_flags( flags, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE, function, error );
}

bool check_parser_flags( uint32_t flags, const char *function, mishap_error_t **error )
{
	return check_flags( flags, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE, function, error );
}

// The && stops at the first failure, so only one check sets the error. The byte stream check is
// given 16 as the size the stream needs.
bool check_byte_stream_arguments( const onyx_identifier_t *identifier, const void *byte_stream, size_t byte_stream_size, int byte_order, const char *function, mishap_error_t **error )
{
	return value_support::check_pointer( identifier, noun, function, error )
	    && value_support::check_byte_stream( static_cast<const uint8_t *>( byte_stream ), byte_stream_size, guid_size, byte_order, function, error );
}

/* The value of a digit the flags accept, or -1. */
template <typename Unit>
int accepted_digit_value( Unit character, uint32_t flags )
{
	// Decimal digits are always taken. Letters are taken only in the case the flags allow, so with
	// only the lower-case flag 'A' gives -1, and with both flags both cases parse. The comparisons
	// are done in the unit's own type, so a wide unit whose value is not a digit is simply
	// rejected.
	if( character >= '0' && character <= '9' )
	{
		return static_cast<int>( character - '0' );
	}
	if( ( flags & ONYX_FORMAT_LOWER_CASE ) != 0 && character >= 'a' && character <= 'f' )
	{
		return static_cast<int>( character - 'a' + 10 );
	}
	if( ( flags & ONYX_FORMAT_UPPER_CASE ) != 0 && character >= 'A' && character <= 'F' )
	{
		return static_cast<int>( character - 'A' + 10 );
	}
	return -1;
}

/* "%s: unsupported character value: 0x%02x at index: %d.", the value as
 * wide as the unit. */
template <typename Unit>
void set_unsupported_character( Unit character, size_t index, const char *function, mishap_error_t **error )
{
	// The unit is widened to 32 bits for the PRIx32 format, and the index is cast to ssize_t to
	// match %zd.
	const auto value = static_cast<uint32_t>( character );
	const auto position = static_cast<ssize_t>( index );

	// The printed width follows the unit size: 2, 4 or 8 hex digits for 1-, 2- and 4-byte units.
	if constexpr( sizeof( Unit ) == 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported character value: 0x%02" PRIx32 " at index: %zd.", function, value, position );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported character value: 0x%04" PRIx32 " at index: %zd.", function, value, position );
	}
	else
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported character value: 0x%08" PRIx32 " at index: %zd.", function, value, position );
	}
}

// Arguments are checked in this order: identifier, string, size, index pointer, flags, then room.
// The text is read from *string_index onward. The identifier and the index are written only after
// the last unit has been read, so any failure leaves both unchanged. Returns 1 or -1.
template <typename Unit>
int copy_from_string_with_index(
     onyx_identifier_t *identifier,
     const Unit *string,
     size_t string_size,
     size_t *string_index,
     uint32_t flags,
     const char *function,
     mishap_error_t **error )
{
	// unit_name supplies the width word used in this function's messages.
	constexpr const char *name = value_support::unit_name<Unit>;

	if( !value_support::check_pointer( identifier, noun, function, error ) )
	{
		return -1;
	}
	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s string.", function, name );
		return -1;
	}
	if( string_size > value_support::maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid %s string size value exceeds maximum.", function, name );
		return -1;
	}
	if( string_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s index.", function, name );
		return -1;
	}
	if( !check_parser_flags( flags, function, error ) )
	{
		return -1;
	}
	// Room is needed only for the text itself, with no NUL, since parsing stops after the last
	// digit or brace. The loops below read units without further size checks.
	if( !value_support::has_room( string_size, *string_index, text_length( flags ) ) )
	{
		value_support::set_string_too_small<Unit>( function, error );
		return -1;
	}
	// A local copy of the index advances during the read. The caller's index is updated only on
	// success.
	size_t index = *string_index;

	/* True when the unit at the index is the expected one; it is read. */
	auto expect = [ & ]( char expected ) -> bool
	{
		// On a mismatch the error reports the unit found and its absolute index. The index is not
		// advanced.
		if( string[ index ] != static_cast<Unit>( expected ) )
		{
			set_unsupported_character<Unit>( string[ index ], index, function, error );
			return false;
		}
		index++;
		return true;
	};
	// The braces flag means both braces must be present. Without it, a '{' at the start fails the
	// first digit read.
	const bool braces = ( flags & ONYX_FORMAT_BRACES ) != 0;
	// The array is zero-filled so each byte can be built by shifting in two nibbles.
	text_bytes bytes {};

	if( braces && !expect( '{' ) )
	{
		return -1;
	}
	for( size_t byte_index = 0; byte_index < guid_size; byte_index++ )
	{
		for( int nibble = 0; nibble < 2; nibble++ )
		{
			// Each byte's two digits are read before its dash is checked. A dash in place of a
			// digit is therefore reported as an unsupported character at the digit position.
			const int digit = accepted_digit_value( string[ index ], flags );

			if( digit < 0 )
			{
				set_unsupported_character<Unit>( string[ index ], index, function, error );
				return -1;
			}
			// For the digits "a3": 0x00 << 4 | 10 gives 0x0a, then 0x0a << 4 | 3 gives 0xa3. Only
			// two shifts happen per byte, so the cast to uint8_t loses no digit.
			bytes[ byte_index ] = static_cast<uint8_t>( ( bytes[ byte_index ] << 4 ) | digit );
			index++;
		}
		if( dash_after( byte_index ) && !expect( '-' ) )
		{
			return -1;
		}
	}
	// Nothing after the closing brace or the last digit is checked. Trailing units stay for the
	// caller, who can find them through the updated index.
	if( braces && !expect( '}' ) )
	{
		return -1;
	}
	*identifier = from_text_order( bytes );
	*string_index = index;

	// On success the index has moved 36 or 38 units past its start.
	return 1;
}

// The writer does the same checks in the same order, but it needs room for the NUL as well. For
// example, at index 0 without braces it needs 37 units and leaves the index at 37. Nothing is
// written unless all checks pass.
template <typename Unit>
int copy_to_string_with_index(
     const onyx_identifier_t *identifier,
     Unit *string,
     size_t string_size,
     size_t *string_index,
     uint32_t flags,
     const char *function,
     mishap_error_t **error )
{
	constexpr const char *name = value_support::unit_name<Unit>;

	if( !value_support::check_pointer( identifier, noun, function, error ) )
	{
		return -1;
	}
	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s.", function, name );
		return -1;
	}
	if( string_size > value_support::maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: %s string size exceeds maximum.", function, name );
		return -1;
	}
	if( string_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s index.", function, name );
		return -1;
	}
	if( !check_writer_flags( flags, function, error ) )
	{
		return -1;
	}
	// The +1 leaves room for the terminator written at the end.
	if( !value_support::has_room( string_size, *string_index, text_length( flags ) + 1 ) )
	{
		value_support::set_string_too_small<Unit>( function, error );
		return -1;
	}
	/* Upper case wins when both cases are set. */
	const char *digits = ( flags & ONYX_FORMAT_UPPER_CASE ) != 0 ? value_support::upper_hexadecimal_digits
	                                                              : value_support::lower_hexadecimal_digits;
	// The braces are written only when this flag is set; the digits and dashes are the same either
	// way.
	const bool braces = ( flags & ONYX_FORMAT_BRACES ) != 0;
	// The writer converts the fields through the same text order the parser uses, so the written
	// text parses back to an equal identifier.
	const text_bytes bytes = to_text_order( *identifier );
	size_t index = *string_index;

	if( braces )
	{
		string[ index++ ] = '{';
	}
	for( size_t byte_index = 0; byte_index < guid_size; byte_index++ )
	{
		// The high nibble goes first, then the low one. For example, byte 0xa3 with lower-case
		// digits writes 'a' then '3'.
		string[ index++ ] = static_cast<Unit>( digits[ bytes[ byte_index ] >> 4 ] );
		string[ index++ ] = static_cast<Unit>( digits[ bytes[ byte_index ] & 0x0f ] );

		if( dash_after( byte_index ) )
		{
			string[ index++ ] = '-';
		}
	}
	if( braces )
	{
		string[ index++ ] = '}';
	}
	// The NUL is counted in the returned index, so a later write at that index starts after the
	// terminator, not over it.
	string[ index++ ] = 0;

	*string_index = index;

	return 1;
}

/* The parse at index 0, through the public parser of the width. */
template <typename Unit>
int copy_from_string(
     onyx_identifier_t *identifier,
     const Unit *string,
     size_t string_size,
     uint32_t flags,
     int ( *parser )( onyx_identifier_t *, const Unit *, size_t, size_t *, uint32_t, mishap_error_t ** ),
     const char *function,
     mishap_error_t **error )
{
	// The index starts at 0 and is dropped afterwards, so the caller never learns where the parse
	// ended.
	size_t string_index = 0;

	// The parser has already set its own error. A copy-failed error under this function's name is
	// set after it.
	if( parser( identifier, string, string_size, &string_index, flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy identifier from %s string.", function, value_support::unit_name<Unit> );
		return -1;
	}
	return 1;
}

/* The write at index 0, through the public writer of the width. */
template <typename Unit>
int copy_to_string(
     const onyx_identifier_t *identifier,
     Unit *string,
     size_t string_size,
     uint32_t flags,
     int ( *writer )( const onyx_identifier_t *, Unit *, size_t, size_t *, uint32_t, mishap_error_t ** ),
     const char *function,
     mishap_error_t **error )
{
	size_t string_index = 0;

	// A failed write leaves the writer's own error and then adds a copy-failed error under this
	// function's name.
	if( writer( identifier, string, string_size, &string_index, flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy identifier to %s string.", function, value_support::unit_name<Unit> );
		return -1;
	}
	return 1;
}

} // namespace

int onyx_identifier_initialize(
     onyx_identifier_t **identifier,
     mishap_error_t **error )
{
	// The shared record helper does the allocation; the noun goes into its messages.
	return value_support::record_initialize( identifier, noun, __func__, error );
}

int onyx_identifier_free(
     onyx_identifier_t **identifier,
     mishap_error_t **error )
{
	// Freeing goes through the matching shared helper, with the same noun.
	return value_support::record_free( identifier, noun, __func__, error );
}

// Unlike the text, the three fields are read in the requested byte order. For example, a
// little-endian stream starting 33 22 11 00 gives first_field 0x00112233. The last eight bytes are
// copied as stored in either order.
int onyx_identifier_copy_from_byte_stream(
     onyx_identifier_t *identifier,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	if( !check_byte_stream_arguments( identifier, byte_stream, byte_stream_size, byte_order, __func__, error ) )
	{
		return -1;
	}
	identifier->first_field = value_support::load<uint32_t>( &( byte_stream[ 0 ] ), byte_order );
	identifier->second_field = value_support::load<uint16_t>( &( byte_stream[ 4 ] ), byte_order );
	identifier->third_field = value_support::load<uint16_t>( &( byte_stream[ 6 ] ), byte_order );

	for( size_t byte_index = 0; byte_index < 8; byte_index++ )
	{
		identifier->last_eight_bytes[ byte_index ] = byte_stream[ 8 + byte_index ];
	}
	return 1;
}

// This mirrors the reader: each field is stored in the requested byte order, and the last eight
// bytes are copied unchanged.
int onyx_identifier_copy_to_byte_stream(
     const onyx_identifier_t *identifier,
     uint8_t *byte_stream,
     size_t byte_stream_size,
     int byte_order,
     mishap_error_t **error )
{
	if( !check_byte_stream_arguments( identifier, byte_stream, byte_stream_size, byte_order, __func__, error ) )
	{
		return -1;
	}
	value_support::store<uint32_t>( &( byte_stream[ 0 ] ), identifier->first_field, byte_order );
	value_support::store<uint16_t>( &( byte_stream[ 4 ] ), identifier->second_field, byte_order );
	value_support::store<uint16_t>( &( byte_stream[ 6 ] ), identifier->third_field, byte_order );

	for( size_t byte_index = 0; byte_index < 8; byte_index++ )
	{
		byte_stream[ 8 + byte_index ] = identifier->last_eight_bytes[ byte_index ];
	}
	return 1;
}

// Reports 37 units, or 39 with braces, NUL included. This is the size the writers need at index 0.
// The same writer flag checks apply.
int onyx_identifier_get_string_size(
     const onyx_identifier_t *identifier,
     size_t *string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The function name is kept in a static pointer and passed to every check for its messages.
	static const char *function = __func__;

	if( !value_support::check_pointer( identifier, noun, function, error ) )
	{
		return -1;
	}
	if( !value_support::check_pointer( string_size, "string size", function, error ) )
	{
		return -1;
	}
	if( !check_writer_flags( string_format_flags, function, error ) )
	{
		return -1;
	}
	*string_size = text_length( string_format_flags ) + 1;

	return 1;
}

// Each public parser passes its own __func__, so the messages name the public entry point, not the
// template.
int onyx_identifier_copy_from_utf8_string_with_index(
     onyx_identifier_t *identifier,
     const uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_from_string_with_index( identifier, utf8_string, utf8_string_size, utf8_string_index, string_format_flags, __func__, error );
}

int onyx_identifier_copy_from_utf16_string_with_index(
     onyx_identifier_t *identifier,
     const uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_from_string_with_index( identifier, utf16_string, utf16_string_size, utf16_string_index, string_format_flags, __func__, error );
}

int onyx_identifier_copy_from_utf32_string_with_index(
     onyx_identifier_t *identifier,
     const uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_from_string_with_index( identifier, utf32_string, utf32_string_size, utf32_string_index, string_format_flags, __func__, error );
}

// Going through the public indexed parser means a failure reports that parser's error first. The
// copy-failed error from the shared wrapper follows.
int onyx_identifier_copy_from_utf8_string(
     onyx_identifier_t *identifier,
     const uint8_t *utf8_string,
     size_t utf8_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_from_string( identifier, utf8_string, utf8_string_size, string_format_flags,
	 &onyx_identifier_copy_from_utf8_string_with_index, __func__, error );
}

int onyx_identifier_copy_from_utf16_string(
     onyx_identifier_t *identifier,
     const uint16_t *utf16_string,
     size_t utf16_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_from_string( identifier, utf16_string, utf16_string_size, string_format_flags,
	 &onyx_identifier_copy_from_utf16_string_with_index, __func__, error );
}

int onyx_identifier_copy_from_utf32_string(
     onyx_identifier_t *identifier,
     const uint32_t *utf32_string,
     size_t utf32_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_from_string( identifier, utf32_string, utf32_string_size, string_format_flags,
	 &onyx_identifier_copy_from_utf32_string_with_index, __func__, error );
}

// Each public writer only fixes the unit width and passes its own name to the shared template.
int onyx_identifier_copy_to_utf8_string_with_index(
     const onyx_identifier_t *identifier,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string_with_index( identifier, utf8_string, utf8_string_size, utf8_string_index, string_format_flags, __func__, error );
}

int onyx_identifier_copy_to_utf16_string_with_index(
     const onyx_identifier_t *identifier,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string_with_index( identifier, utf16_string, utf16_string_size, utf16_string_index, string_format_flags, __func__, error );
}

int onyx_identifier_copy_to_utf32_string_with_index(
     const onyx_identifier_t *identifier,
     uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string_with_index( identifier, utf32_string, utf32_string_size, utf32_string_index, string_format_flags, __func__, error );
}

// The non-indexed writers always start at index 0. The caller's buffer must hold the full text and
// its NUL from the start.
int onyx_identifier_copy_to_utf8_string(
     const onyx_identifier_t *identifier,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string( identifier, utf8_string, utf8_string_size, string_format_flags,
	 &onyx_identifier_copy_to_utf8_string_with_index, __func__, error );
}

int onyx_identifier_copy_to_utf16_string(
     const onyx_identifier_t *identifier,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string( identifier, utf16_string, utf16_string_size, string_format_flags,
	 &onyx_identifier_copy_to_utf16_string_with_index, __func__, error );
}

int onyx_identifier_copy_to_utf32_string(
     const onyx_identifier_t *identifier,
     uint32_t *utf32_string,
     size_t utf32_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string( identifier, utf32_string, utf32_string_size, string_format_flags,
	 &onyx_identifier_copy_to_utf32_string_with_index, __func__, error );
}
