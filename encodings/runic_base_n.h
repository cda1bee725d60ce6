/*
 * What the base16, base32 and base64 codecs share: the variant word, the
 * flags byte, stream characters of width 1, 2 or 4 bytes, the tail trim and
 * the line scan.
 *
 * Variant word (32 bits): bits 0-7 characters per line (0 none, 0x40, 0x4C),
 * bits 16-19 letter case (base16) or alphabet (base32, base64), bits 24-27
 * padding mode (base32, base64), bits 28-31 character width and byte order
 * (0 bytes, 1 UTF-16 big-endian, 2 UTF-16 little-endian, 3 UTF-32 big-endian,
 * 4 UTF-32 little-endian). Each function examines only the fields it uses.
 *
 * Flags byte of the decoders: bit 0 allows space, horizontal tab and vertical
 * tab at the start and the end of a line; every other bit is rejected.
 *
 * Positions and sizes are byte counts; a character occupies one width.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "core/byte_order.h"
#include "core/mishap_error.h"

namespace runic_base_n {

inline constexpr size_t maximum_size = static_cast<size_t>( INT64_MAX );

inline constexpr uint8_t flag_strip_whitespace = 0x01;

constexpr uint32_t line_limit( uint32_t variant )
{
	return variant & 0x000000ffUL;
}

constexpr uint32_t letter_case_or_alphabet( uint32_t variant )
{
	return ( variant >> 16 ) & 0x0f;
}

constexpr uint32_t padding_mode( uint32_t variant )
{
	return ( variant >> 24 ) & 0x0f;
}

constexpr uint32_t encoding( uint32_t variant )
{
	return variant >> 28;
}

/* Bytes per character of the width field, or 0 for an unsupported field. */
constexpr size_t character_width( uint32_t variant )
{
	constexpr size_t widths[] = { 1, 2, 2, 4, 4 };

	const uint32_t field = encoding( variant );

	return field < 5 ? widths[ field ] : 0;
}

/* Argument checks the codecs can share; codec is "base16", "base32" or
 * "base64" in the messages. In a namespace of their own, so that a codec
 * that brings in runic_base_n may keep checks of the same names. */
namespace arguments {

inline bool check_encoded_stream( const uint8_t *stream, size_t stream_size, const char *codec, const char *function, mishap_error_t **error )
{
	if( stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s stream.", function, codec );
		return false;
	}
	if( stream_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid %s stream size value exceeds maximum.", function, codec );
		return false;
	}
	return true;
}

inline bool check_byte_stream( const uint8_t *byte_stream, size_t byte_stream_size, const char *function, mishap_error_t **error )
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
	return true;
}

inline bool check_flags( uint8_t flags, const char *function, mishap_error_t **error )
{
	if( ( flags & ~flag_strip_whitespace ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported flags.", function );
		return false;
	}
	return true;
}

/* An index that must lie inside the stream; name is "base16 stream",
 * "base64 stream" or "byte stream" in the messages. */
inline bool check_index( const size_t *index, size_t size, const char *name, const char *function, mishap_error_t **error )
{
	if( index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s index.", function, name );
		return false;
	}
	if( *index >= size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: %s string too small.", function, name );
		return false;
	}
	return true;
}

/* An encoded size that would exceed the signed 64-bit maximum. */
inline void set_byte_stream_size_exceeds_maximum( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
	 "%s: invalid byte stream size value exceeds maximum.", function );
}

} // namespace arguments

/* One stream character; the caller has checked that it lies in the stream. */
inline uint32_t read_character( const uint8_t *stream, size_t position, uint32_t variant )
{
	switch( encoding( variant ) )
	{
		case 1: return byte_order::load_big_endian<uint16_t>( &stream[ position ] );
		case 2: return byte_order::load_little_endian<uint16_t>( &stream[ position ] );
		case 3: return byte_order::load_big_endian<uint32_t>( &stream[ position ] );
		case 4: return byte_order::load_little_endian<uint32_t>( &stream[ position ] );
		default: return stream[ position ];
	}
}

/* One stream character: the value in the low byte, zero bytes above it. */
inline void write_character( uint8_t *stream, size_t position, uint32_t variant, uint8_t value )
{
	switch( encoding( variant ) )
	{
		case 1: byte_order::store_big_endian<uint16_t>( &stream[ position ], value ); break;
		case 2: byte_order::store_little_endian<uint16_t>( &stream[ position ], value ); break;
		case 3: byte_order::store_big_endian<uint32_t>( &stream[ position ], value ); break;
		case 4: byte_order::store_little_endian<uint32_t>( &stream[ position ], value ); break;
		default: stream[ position ] = value; break;
	}
}

constexpr bool is_line_break( uint32_t character )
{
	return character == '\n' || character == '\r';
}

constexpr bool is_blank( uint32_t character )
{
	return character == ' ' || character == '\t' || character == '\v';
}

/*
 * The tail trim: walks back from the last character over line breaks (and
 * blanks with the flag) while the position is above one width, so the first
 * two characters are never examined. Returns the trimmed size, or -1 when the
 * reader failed (read( position, &character ) returns false after recording
 * its own message).
 */
template <typename Reader>
int64_t trim_tail( size_t stream_size, size_t width, uint8_t flags, Reader &&read )
{
	size_t trimmed = 0;

	if( stream_size > width )
	{
		size_t position = stream_size - width;

		while( position > width )
		{
			uint32_t character = 0;

			if( !read( position, character ) )
			{
				return -1;
			}
			position -= width;

			if( is_line_break( character )
			 || ( ( flags & flag_strip_whitespace ) != 0 && is_blank( character ) ) )
			{
				trimmed += width;
			}
			else
			{
				break;
			}
		}
	}
	return static_cast<int64_t>( stream_size - trimmed );
}

enum class line_state : uint8_t
{
	line_start,
	in_line,
	trailing_whitespace,
	invalid,
};

enum class scan_result : uint8_t
{
	ok,
	unreadable_character,  /* the reader failed at position */
	line_length_mismatch,  /* a line break after a line of the wrong length */
	invalid_character,     /* the scan became invalid at position */
	last_line_too_long,
	encoded_failed,        /* the encoded-character handler failed at position */
};

struct line_scan
{
	size_t scan_end;            /* positions below it are scanned */
	size_t follow_end;          /* a line break's follower is examined below it */
	size_t width;               /* bytes per character */
	uint32_t line_limit;        /* characters per line; 0 for none */
	uint8_t flags;              /* the decoder's flags byte */
	line_state state;           /* the state at the start */
	bool test_empty_lines;      /* also test the length of lines of 0 characters */

	size_t line_count = 0;      /* encoded characters on the current line */
	size_t whitespace_size = 0; /* bytes of line breaks and blanks */
	size_t position = 0;        /* where a failure happened */
};

/*
 * The line scan. read( position, &character ) returns false after recording
 * its own message. encoded( position, character, &next_position, &line_count )
 * is called for each character that leaves the scan in line: it returns 1 when
 * the character (and what it consumed up to next_position) is accepted, 0 when
 * it is invalid, -1 when it failed after recording its own message.
 *
 * Line breaks end a line; a second line break directly after one belongs to it
 * (CR LF, LF CR, CR CR, LF LF); a line break at the start of a line is invalid.
 * Blanks are allowed, with the flag, at the start and end of a line only.
 */
template <typename Reader, typename Encoded>
scan_result scan_lines( line_scan &scan, Reader &&read, Encoded &&encoded )
{
	const bool strip_whitespace = ( scan.flags & flag_strip_whitespace ) != 0;

	size_t position = 0;

	while( position < scan.scan_end )
	{
		uint32_t character = 0;

		scan.position = position;

		if( !read( position, character ) )
		{
			return scan_result::unreadable_character;
		}
		size_t next_position = position + scan.width;

		if( is_line_break( character ) )
		{
			if( scan.state == line_state::in_line || scan.state == line_state::trailing_whitespace )
			{
				if( next_position < scan.follow_end )
				{
					uint32_t follower = 0;

					if( !read( next_position, follower ) )
					{
						scan.position = next_position;
						return scan_result::unreadable_character;
					}
					if( is_line_break( follower ) )
					{
						scan.whitespace_size += scan.width;
						next_position += scan.width;
					}
				}
				scan.state = line_state::line_start;
			}
			else
			{
				scan.state = line_state::invalid;
			}
			if( scan.line_limit != 0 && ( scan.line_count != 0 || scan.test_empty_lines ) )
			{
				if( scan.line_count != scan.line_limit )
				{
					return scan_result::line_length_mismatch;
				}
			}
			scan.line_count = 0;
			scan.whitespace_size += scan.width;
		}
		else if( is_blank( character ) )
		{
			if( !strip_whitespace )
			{
				scan.state = line_state::invalid;
			}
			else
			{
				if( scan.state == line_state::in_line )
				{
					scan.state = line_state::trailing_whitespace;
				}
				scan.whitespace_size += scan.width;
			}
		}
		else
		{
			if( scan.state == line_state::line_start )
			{
				scan.state = line_state::in_line;
			}
			else if( scan.state == line_state::trailing_whitespace )
			{
				scan.state = line_state::invalid;
			}
			if( scan.state == line_state::in_line )
			{
				const int result = encoded( position, character, next_position, scan.line_count );

				if( result == -1 )
				{
					return scan_result::encoded_failed;
				}
				if( result == 0 )
				{
					scan.state = line_state::invalid;
				}
			}
		}
		if( scan.state == line_state::invalid )
		{
			return scan_result::invalid_character;
		}
		position = next_position;
	}
	if( scan.line_limit != 0 && scan.line_count > scan.line_limit )
	{
		return scan_result::last_line_too_long;
	}
	return scan_result::ok;
}

namespace arguments {

/* The messages of the scan's own failures in base16 and base64; the reader's
 * and the handler's failures are recorded where they happen. */
inline void set_scan_failure( scan_result result, size_t position, const char *codec, const char *function, mishap_error_t **error )
{
	switch( result )
	{
		case scan_result::line_length_mismatch:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: number of characters in line does not match character limit.", function );
			break;

		case scan_result::invalid_character:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: invalid character in %s stream at index: %zd.", function, codec, static_cast<ssize_t>( position ) );
			break;

		case scan_result::last_line_too_long:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: number of characters in last line exceed maximum.", function );
			break;

		default:
			break;
	}
}

} // namespace arguments

/* Characters plus line breaks of an encoding of `characters` characters:
 * one LF after every full line and one after a shorter last line. Returns
 * false when the count overflows. */
constexpr bool add_line_breaks( uint64_t &characters, uint32_t line_limit )
{
	if( line_limit == 0 )
	{
		return true;
	}
	const uint64_t line_breaks = characters / line_limit + ( characters % line_limit != 0 ? 1 : 0 );

	if( characters > UINT64_MAX - line_breaks )
	{
		return false;
	}
	characters += line_breaks;

	return true;
}

/* characters × width, or false when it exceeds the signed 64-bit maximum. */
constexpr bool stream_size_of( uint64_t characters, size_t width, size_t &stream_size )
{
	if( characters > maximum_size / width )
	{
		return false;
	}
	stream_size = static_cast<size_t>( characters * width );

	return true;
}

} // namespace runic_base_n
