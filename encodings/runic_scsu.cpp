/*
 * SCSU, the Standard Compression Scheme for Unicode (UTS #6), decoded into
 * UTF-8, UTF-16 and UTF-32 strings.
 *
 * An SCSU stream is a sequence of tags read in one of two modes:
 *
 *   single-byte mode   0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20-0x7F stand for
 *                      themselves; 0x80-0xFF select from the active dynamic
 *                      window; SQn quotes one character from window n, SQU
 *                      one UTF-16 unit; SCn and SDn change and define the
 *                      active window, SDX defines one above U+FFFF; SCU
 *                      switches to Unicode mode
 *   Unicode mode       big-endian UTF-16 units; UQU quotes one unit, UCn and
 *                      UDn (and UDX) switch back to single-byte mode
 *
 * Real encoders (ICU's among them) write characters above U+FFFF in Unicode
 * mode or with SQU as two UTF-16 units, so surrogates are paired here: a
 * high surrogate followed by a low one, whichever mode or quote produced
 * either, is one code point; an unpaired surrogate becomes U+FFFD.
 *
 * Kept lenient as decoders in the wild are: 0x0C passes through (UTS #6
 * reserves it), the reserved Unicode-mode tag 0xF2 is ignored and the
 * reserved window offset bytes define an offset of 0.
 *
 * Decoding ends after the first NUL; the strings end in one NUL unit unless
 * the stream's own NUL ended them.
 */
#include <array>

#include "encodings/runic_internal_conversion.h"
#include "encodings/runic_utf16_string.h"
#include "encodings/runic_utf32_string.h"
#include "encodings/runic_utf8_string.h"

namespace {

/* Start code points of the static windows 0 to 7 (UTS #6). */
constexpr std::array<uint32_t, 8> static_window_offsets = {
	0x0000, 0x0080, 0x0100, 0x0300, 0x2000, 0x2080, 0x2100, 0x3000 };

/* Initial start code points of the dynamic windows 0 to 7 (UTS #6). */
constexpr std::array<uint32_t, 8> initial_dynamic_window_offsets = {
	0x0080, 0x00c0, 0x0400, 0x0600, 0x0900, 0x3040, 0x30a0, 0xff00 };

/* The offset that the byte after an SDn or UDn tag selects. */
constexpr std::array<uint32_t, 256> window_offsets = []
{
	std::array<uint32_t, 256> offsets {};

	for( uint32_t byte = 0x01; byte <= 0x67; byte++ )
	{
		offsets[ byte ] = byte * 0x80;
	}
	for( uint32_t byte = 0x68; byte <= 0xa7; byte++ )
	{
		offsets[ byte ] = byte * 0x80 + 0xac00;
	}
	/* 0x00 and 0xA8-0xF8 are reserved and stay 0; 0xF9-0xFF name windows
	 * that do not start at a multiple of 0x80. */
	offsets[ 0xf9 ] = 0x00c0;
	offsets[ 0xfa ] = 0x0250;
	offsets[ 0xfb ] = 0x0370;
	offsets[ 0xfc ] = 0x0530;
	offsets[ 0xfd ] = 0x3040;
	offsets[ 0xfe ] = 0x30a0;
	offsets[ 0xff ] = 0xff60;

	return offsets;
}();

static_assert( window_offsets[ 0x67 ] == 0x3380 && window_offsets[ 0x68 ] == 0xe000 && window_offsets[ 0xa7 ] == 0xff80 );

enum scsu_tags : uint8_t
{
	SCSU_SQ0 = 0x01, /* SQ0-SQ7: quote one character from window n */
	SCSU_SDX = 0x0b, /* define an extended window */
	SCSU_SQU = 0x0e, /* quote one UTF-16 unit */
	SCSU_SCU = 0x0f, /* change to Unicode mode */
	SCSU_SC0 = 0x10, /* SC0-SC7: change to window n */
	SCSU_SD0 = 0x18, /* SD0-SD7: define window n */
	SCSU_UC0 = 0xe0, /* UC0-UC7: change to window n, single-byte mode */
	SCSU_UD0 = 0xe8, /* UD0-UD7: define window n, single-byte mode */
	SCSU_UQU = 0xf0, /* quote one UTF-16 unit */
	SCSU_UDX = 0xf1, /* define an extended window, single-byte mode */
	SCSU_URS = 0xf2, /* reserved in Unicode mode: ignored */
};

enum class scsu_step
{
	code_point, /* a tag produced a code point (or a UTF-16 unit) */
	nothing,    /* a tag only changed the state */
	truncated,  /* the stream ends inside a tag's further bytes */
};

struct scsu_decoder
{
	std::array<uint32_t, 8> dynamic_window_offsets = initial_dynamic_window_offsets;
	uint8_t active_window = 0; /* window of the bytes 0x80-0xFF */
	bool unicode_mode = false; /* Unicode mode, else single-byte mode */
	size_t index = 0;          /* next byte of the stream */

	void define_window( uint8_t window, uint32_t offset )
	{
		dynamic_window_offsets[ window ] = offset;
		active_window = window;
	}

	/* SDX and UDX: the high three bits of h name the window; the other 13
	 * bits and l give its offset above U+FFFF in steps of 0x80. */
	void define_extended_window( uint8_t high, uint8_t low )
	{
		define_window( high >> 5, 0x10000 + ( ( ( static_cast<uint32_t>( high & 0x1f ) << 8 ) | low ) << 7 ) );
	}

	/* Decodes one tag with its further bytes. The state changes only when
	 * the tag is whole. */
	scsu_step step( const uint8_t *stream, size_t stream_size, uint32_t *value )
	{
		const uint8_t tag = stream[ index ];
		const size_t remaining = stream_size - index - 1;
		const uint8_t *further = &( stream[ index + 1 ] );

		auto take = [&]( size_t further_bytes )
		{
			if( further_bytes > remaining )
			{
				return false;
			}
			index += 1 + further_bytes;
			return true;
		};
		if( !unicode_mode )
		{
			if( tag >= 0x80 )
			{
				take( 0 );
				*value = dynamic_window_offsets[ active_window ] + ( tag - 0x80 );
				return scsu_step::code_point;
			}
			if( tag >= SCSU_SQ0 && tag < SCSU_SQ0 + 8 )
			{
				if( !take( 1 ) )
				{
					return scsu_step::truncated;
				}
				const uint8_t window = tag - SCSU_SQ0;

				*value = further[ 0 ] < 0x80 ? static_window_offsets[ window ] + further[ 0 ]
				                             : dynamic_window_offsets[ window ] + ( further[ 0 ] - 0x80 );
				return scsu_step::code_point;
			}
			if( tag == SCSU_SDX || tag == SCSU_SQU )
			{
				if( !take( 2 ) )
				{
					return scsu_step::truncated;
				}
				if( tag == SCSU_SDX )
				{
					define_extended_window( further[ 0 ], further[ 1 ] );
					return scsu_step::nothing;
				}
				*value = ( static_cast<uint32_t>( further[ 0 ] ) << 8 ) | further[ 1 ];
				return scsu_step::code_point;
			}
			if( tag == SCSU_SCU )
			{
				take( 0 );
				unicode_mode = true;
				return scsu_step::nothing;
			}
			if( tag >= SCSU_SC0 && tag < SCSU_SC0 + 8 )
			{
				take( 0 );
				active_window = tag - SCSU_SC0;
				return scsu_step::nothing;
			}
			if( tag >= SCSU_SD0 && tag < SCSU_SD0 + 8 )
			{
				if( !take( 1 ) )
				{
					return scsu_step::truncated;
				}
				define_window( tag - SCSU_SD0, window_offsets[ further[ 0 ] ] );
				return scsu_step::nothing;
			}
			/* 0x00, 0x09, 0x0A, 0x0C, 0x0D and 0x20-0x7F. */
			take( 0 );
			*value = tag;
			return scsu_step::code_point;
		}
		if( tag >= SCSU_UC0 && tag < SCSU_UC0 + 8 )
		{
			take( 0 );
			active_window = tag - SCSU_UC0;
			unicode_mode = false;
			return scsu_step::nothing;
		}
		if( tag >= SCSU_UD0 && tag < SCSU_UD0 + 8 )
		{
			if( !take( 1 ) )
			{
				return scsu_step::truncated;
			}
			define_window( tag - SCSU_UD0, window_offsets[ further[ 0 ] ] );
			unicode_mode = false;
			return scsu_step::nothing;
		}
		if( tag == SCSU_URS )
		{
			take( 0 );
			return scsu_step::nothing;
		}
		if( tag == SCSU_UQU || tag == SCSU_UDX )
		{
			if( !take( 2 ) )
			{
				return scsu_step::truncated;
			}
			if( tag == SCSU_UDX )
			{
				define_extended_window( further[ 0 ], further[ 1 ] );
				unicode_mode = false;
				return scsu_step::nothing;
			}
			*value = ( static_cast<uint32_t>( further[ 0 ] ) << 8 ) | further[ 1 ];
			return scsu_step::code_point;
		}
		/* 0x00-0xDF and 0xF3-0xFF: the high byte of a UTF-16 unit. */
		if( !take( 1 ) )
		{
			return scsu_step::truncated;
		}
		*value = ( static_cast<uint32_t>( tag ) << 8 ) | further[ 0 ];
		return scsu_step::code_point;
	}

	/* Steps over tags until one produces a value or the stream ends. */
	scsu_step next( const uint8_t *stream, size_t stream_size, uint32_t *value )
	{
		while( index < stream_size )
		{
			const scsu_step result = step( stream, stream_size, value );

			if( result != scsu_step::nothing )
			{
				return result;
			}
		}
		return scsu_step::nothing;
	}
};

constexpr bool is_high_surrogate( uint32_t value )
{
	return value >= 0xd800 && value <= 0xdbff;
}

constexpr bool is_low_surrogate( uint32_t value )
{
	return value >= 0xdc00 && value <= 0xdfff;
}

/* An SCSU stream as a source of the conversion: it reports a truncated tag
 * under the public function's own name and always ends at its first NUL. */
struct scsu_stream_source
{
	static constexpr size_t unit_size = 1;
	static constexpr bool always_stops_at_nul = true;
	static constexpr const char *name = "SCSU stream";
	static constexpr const char *reader_name = nullptr;

	const uint8_t *data;
	size_t size;
	scsu_decoder decoder {};

	int start( size_t *index, const char *, mishap_error_t ** )
	{
		decoder = scsu_decoder {};
		*index = 0;
		return 1;
	}

	int read( runic_unicode_character_t *code_point, size_t *index, const char *function, mishap_error_t **error )
	{
		uint32_t value = 0;

		decoder.index = *index;

		const scsu_step result = decoder.next( data, size, &value );

		if( result == scsu_step::truncated )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: SCSU stream too small.", function );
			return -1;
		}
		if( result == scsu_step::nothing )
		{
			*index = decoder.index;
			return 0;
		}
		if( is_high_surrogate( value ) )
		{
			/* Look ahead for the low surrogate; anything else (another
			 * character, the end, a truncated tag) is read again on its
			 * own by the next call. */
			const scsu_decoder before_low_surrogate = decoder;
			uint32_t low_surrogate = 0;

			if( decoder.next( data, size, &low_surrogate ) == scsu_step::code_point && is_low_surrogate( low_surrogate ) )
			{
				value = ( ( value - 0xd800 ) << 10 ) + ( low_surrogate - 0xdc00 ) + 0x10000;
			}
			else
			{
				decoder = before_low_surrogate;
				value = RUNIC_UNICODE_REPLACEMENT_CHARACTER;
			}
		}
		else if( is_low_surrogate( value ) )
		{
			value = RUNIC_UNICODE_REPLACEMENT_CHARACTER;
		}
		*code_point = value;
		*index = decoder.index;
		return 1;
	}
};

} // namespace

int runic_utf8_string_size_from_scsu_stream(
     const uint8_t *scsu_stream,
     size_t scsu_stream_size,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_size_from<runic_internal::utf8_string_target>(
	        __func__, scsu_stream_source{ scsu_stream, scsu_stream_size }, utf8_string_size, error );
}

int runic_utf8_string_copy_from_scsu_stream(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     const uint8_t *scsu_stream,
     size_t scsu_stream_size,
     mishap_error_t **error )
{
	return runic_internal::copy_from_start( __func__, "%s: unable to SCSU stream to UTF-8 string.", error,
	        [&]( size_t *utf8_string_index )
	{
		return runic_utf8_string_with_index_copy_from_scsu_stream(
		        utf8_string, utf8_string_size, utf8_string_index, scsu_stream, scsu_stream_size, error );
	} );
}

int runic_utf8_string_with_index_copy_from_scsu_stream(
     runic_utf8_character_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     const uint8_t *scsu_stream,
     size_t scsu_stream_size,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf8_string_target>(
	        __func__, utf8_string, utf8_string_size, utf8_string_index, scsu_stream_source{ scsu_stream, scsu_stream_size }, error );
}

int runic_utf16_string_size_from_scsu_stream(
     const uint8_t *scsu_stream,
     size_t scsu_stream_size,
     size_t *utf16_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_size_from<runic_internal::utf16_string_target>(
	        __func__, scsu_stream_source{ scsu_stream, scsu_stream_size }, utf16_string_size, error );
}

int runic_utf16_string_copy_from_scsu_stream(
     runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     const uint8_t *scsu_stream,
     size_t scsu_stream_size,
     mishap_error_t **error )
{
	return runic_internal::copy_from_start( __func__, "%s: unable to SCSU stream to UTF-16 string.", error,
	        [&]( size_t *utf16_string_index )
	{
		return runic_utf16_string_with_index_copy_from_scsu_stream(
		        utf16_string, utf16_string_size, utf16_string_index, scsu_stream, scsu_stream_size, error );
	} );
}

int runic_utf16_string_with_index_copy_from_scsu_stream(
     runic_utf16_character_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     const uint8_t *scsu_stream,
     size_t scsu_stream_size,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf16_string_target>(
	        __func__, utf16_string, utf16_string_size, utf16_string_index, scsu_stream_source{ scsu_stream, scsu_stream_size }, error );
}

int runic_utf32_string_size_from_scsu_stream(
     const uint8_t *scsu_stream,
     size_t scsu_stream_size,
     size_t *utf32_string_size,
     mishap_error_t **error )
{
	return runic_internal::string_size_from<runic_internal::utf32_string_target>(
	        __func__, scsu_stream_source{ scsu_stream, scsu_stream_size }, utf32_string_size, error );
}

int runic_utf32_string_copy_from_scsu_stream(
     runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     const uint8_t *scsu_stream,
     size_t scsu_stream_size,
     mishap_error_t **error )
{
	return runic_internal::copy_from_start( __func__, "%s: unable to SCSU stream to UTF-32 string.", error,
	        [&]( size_t *utf32_string_index )
	{
		return runic_utf32_string_with_index_copy_from_scsu_stream(
		        utf32_string, utf32_string_size, utf32_string_index, scsu_stream, scsu_stream_size, error );
	} );
}

int runic_utf32_string_with_index_copy_from_scsu_stream(
     runic_utf32_character_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     const uint8_t *scsu_stream,
     size_t scsu_stream_size,
     mishap_error_t **error )
{
	return runic_internal::string_with_index_copy_from<runic_internal::utf32_string_target>(
	        __func__, utf32_string, utf32_string_size, utf32_string_index, scsu_stream_source{ scsu_stream, scsu_stream_size }, error );
}
