/*
 * Base64 streams. A group is four characters for three bytes; a short last
 * group has two or three characters, filled with '=' in padding mode 3.
 *
 * The stream decoder trims line breaks (and blanks with the flag) from the
 * end and runs the shared line scan; each character that starts a group has
 * the whole group read by the group reader, so a group never spans a line
 * break. The size function counts the two trailing '=' positions apart and
 * scans the characters before them. Both count exactly what the copy writes:
 * a short last group of k characters gives k - 1 bytes, padded or not.
 */
#include "encodings/runic_base64.h"

#include <sys/types.h>

#include "encodings/runic_base_n.h"

namespace {

using namespace runic_base_n;
using namespace runic_base_n::arguments;

// Padding modes as numbered in the variant word. Mode 2 has no name here but passes every range
// check: its encoder writes no '=', and its group reader accepts '=' or a short last group yet
// rejects characters outside the alphabet.
constexpr uint32_t padding_none = 1;
constexpr uint32_t padding_required = 3;
constexpr uint32_t padding_lenient = 4;

// Compared with the whole decoded unit, so in UTF-16 or UTF-32 only a unit of exactly 0x3D counts
// as padding.
constexpr uint32_t padding_character = '=';

// The two alphabets differ only at indices 62 and 63, which is why sixtet_of needs the alphabet
// only for those two characters.
constexpr char alphabet_normal[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char alphabet_url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// 64 characters plus the terminating zero, so every index from 0 to 63 made by masking with 0x3f
// falls inside either table.
static_assert( sizeof( alphabet_normal ) == 65 && sizeof( alphabet_url ) == 65 );

/* The sixtet of a character, or -1 when it is not in the alphabet. */
constexpr int sixtet_of( uint32_t character, uint32_t alphabet )
{
	// Letters and digits map by range and are the same in both alphabets, e.g. 'z' gives 25 + 26 =
	// 51 and '9' gives 9 + 52 = 61.
	if( character >= 'A' && character <= 'Z' )
	{
		return static_cast<int>( character - 'A' );
	}
	if( character >= 'a' && character <= 'z' )
	{
		return static_cast<int>( character - 'a' + 26 );
	}
	if( character >= '0' && character <= '9' )
	{
		return static_cast<int>( character - '0' + 52 );
	}
	// Alphabet value 2 selects the URL table; any other value, an unsupported one included, falls
	// back to the normal table.
	const char *characters = alphabet == 2 ? alphabet_url : alphabet_normal;

	if( character == static_cast<uint32_t>( characters[ 62 ] ) )
	{
		return 62;
	}
	if( character == static_cast<uint32_t>( characters[ 63 ] ) )
	{
		return 63;
	}
	// Also reached for any unit above 0xFF, since every alphabet character is ASCII.
	return -1;
}

// Checks at compile time that '+' belongs only to the normal alphabet and that '_' is 63 in the
// URL one.
static_assert( sixtet_of( '+', 1 ) == 62 && sixtet_of( '+', 2 ) == -1 && sixtet_of( '_', 2 ) == 63 );

void set_unsupported_variant( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
	 "%s: unsupported base64 variant.", function );
}

// Line limits of 0, 64 and 76 characters are accepted; the encoder writes no line breaks when the
// limit is 0.
bool line_limit_supported( uint32_t variant )
{
	const uint32_t limit = line_limit( variant );

	return limit == 0 || limit == 64 || limit == 76;
}

bool alphabet_supported( uint32_t variant )
{
	const uint32_t alphabet = letter_case_or_alphabet( variant );

	return alphabet == 1 || alphabet == 2;
}

// Modes count up from padding_none; highest_mode lets the decoders accept lenient mode 4 while the
// encoders stop at mode 3.
bool padding_supported( uint32_t variant, uint32_t highest_mode )
{
	const uint32_t mode = padding_mode( variant );

	return mode >= padding_none && mode <= highest_mode;
}

/* The variant checks in the order line limit, alphabet, padding, width, for
 * the fields a function examines. */
struct variant_fields
{
	// Each true flag, and a non-zero highest_padding_mode, adds that field to the checks; for
	// example the sixtet converter passes only the alphabet flag.
	bool line_limit;
	bool alphabet;
	uint32_t highest_padding_mode; /* 0: padding not examined */
	bool width;
};

// Evaluation stops at the first failing field, and every failure sets the same unsupported-variant
// error, so the message does not say which field was wrong.
bool check_variant( uint32_t variant, variant_fields fields, const char *function, mishap_error_t **error )
{
	if( ( fields.line_limit && !line_limit_supported( variant ) )
	 || ( fields.alphabet && !alphabet_supported( variant ) )
	 || ( fields.highest_padding_mode != 0 && !padding_supported( variant, fields.highest_padding_mode ) )
	 || ( fields.width && character_width( variant ) == 0 ) )
	{
		set_unsupported_variant( function, error );
		return false;
	}
	return true;
}

bool check_base64_stream( const uint8_t *base64_stream, size_t base64_stream_size, const char *function, mishap_error_t **error )
{
	return check_encoded_stream( base64_stream, base64_stream_size, "base64", function, error );
}

// Three bytes can lack at most two, so 0 to 2 are valid; a 3, which the byte reader reports when
// no bytes remain, is rejected here.
bool check_padding_size( uint8_t padding_size, const char *function, mishap_error_t **error )
{
	if( padding_size > 2 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid padding size value out of bounds.", function );
		return false;
	}
	return true;
}

/* Rejects a partial character at the end: nothing is read past the stream. */
bool check_whole_characters( size_t stream_size, size_t width, const char *function, mishap_error_t **error )
{
	// For example a UTF-16 stream of 7 bytes (width 2) leaves half a unit over and is refused
	// before any character is read.
	if( stream_size % width != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
		 "%s: invalid base64 stream size.", function );
		return false;
	}
	return true;
}

// For example a 3-byte stream with UTF-32 width 4 holds no character at all.
bool check_at_least_one_character( size_t stream_size, size_t width, const char *function, mishap_error_t **error )
{
	if( stream_size < width )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid base64 stream value too small.", function );
		return false;
	}
	return true;
}

/* Base64 characters are read raw: one above 0xFF is simply outside the
 * alphabet, so reading never fails. */
struct raw_reader
{
	const uint8_t *stream;
	uint32_t variant;

	bool operator()( size_t position, uint32_t &character ) const
	{
		character = read_character( stream, position, variant );
		return true;
	}
};

// Indexed by the 0-based position within a group, for the group reader's error messages.
constexpr const char *ordinal_names[] = { "1st", "2nd", "3rd", "4th" };

} // namespace

int runic_base64_character_copy_to_sixtet(
     uint32_t base64_character,
     uint8_t *base64_sixtet,
     uint32_t base64_variant,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( base64_sixtet == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid base64 sixtet.", function );
		return -1;
	}
	// Only the alphabet is examined, so the width, padding and line limit fields may hold any
	// value here.
	if( !check_variant( base64_variant, { false, true, 0, false }, function, error ) )
	{
		return -1;
	}
	const int sixtet = sixtet_of( base64_character, letter_case_or_alphabet( base64_variant ) );

	// Returns 0 without touching *base64_sixtet, so when lenient mode skips a character the group
	// reader's slot keeps its initial 0.
	if( sixtet < 0 )
	{
		return 0;
	}
	*base64_sixtet = static_cast<uint8_t>( sixtet );

	return 1;
}

int runic_base64_triplet_copy_from_base64_stream(
     uint32_t *base64_triplet,
     const uint8_t *base64_stream,
     size_t base64_stream_size,
     size_t *base64_stream_index,
     uint8_t *padding_size,
     uint32_t base64_variant,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( base64_triplet == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid base64 triplet.", function );
		return -1;
	}
	if( !check_base64_stream( base64_stream, base64_stream_size, function, error ) )
	{
		return -1;
	}
	if( base64_stream_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid base64 stream index.", function );
		return -1;
	}
	if( padding_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid padding size.", function );
		return -1;
	}
	// The alphabet is not checked up front: an unsupported one shows up when the per-character
	// conversion returns -1. Padding modes up to 4 (lenient) are allowed.
	if( !check_variant( base64_variant, { false, false, padding_lenient, true }, function, error ) )
	{
		return -1;
	}
	const size_t width = character_width( base64_variant );
	const uint32_t mode = padding_mode( base64_variant );

	// The group is read through a local position; *base64_stream_index is written only at the end,
	// so a failed group leaves the caller's index unchanged.
	size_t position = *base64_stream_index;
	uint8_t sixtets[ 4 ] = {};
	// Starts at two missing bytes; data in the third position lowers it to 1, and data in the
	// fourth lowers it to 0.
	uint8_t padding = 2;

	auto fits = [ & ]()
	{
		// Testing width against the size first keeps base64_stream_size - width from wrapping when
		// the stream is shorter than one character.
		return width <= base64_stream_size && position <= base64_stream_size - width;
	};
	auto set_missing = [ & ]( int ordinal )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: base64 stream string too small - missing %s base64 character.", function, ordinal_names[ ordinal ] );
	};
	/* The first two characters are always data. */
	for( int ordinal = 0; ordinal < 2; ordinal++ )
	{
		// The stream ending before the first or second character is an error in every padding
		// mode.
		if( !fits() )
		{
			set_missing( ordinal );
			return -1;
		}
		const uint32_t character = read_character( base64_stream, position, base64_variant );
		position += width;

		// A unit above 0xFF gets result 0 here and is reported as an invalid character.
		const int result = runic_base64_character_copy_to_sixtet( character, &sixtets[ ordinal ], base64_variant, error );

		if( result == -1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to copy base64 character to %s sixtet.", function, ordinal_names[ ordinal ] );
			return -1;
		}
		if( result == 0 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: invalid %s base64 character.", function, ordinal_names[ ordinal ] );
			return -1;
		}
	}
	/* The third and fourth may be padding, or absent at the end of the stream
	 * except in mode 3. */
	for( int ordinal = 2; ordinal < 4; ordinal++ )
	{
		// Ending early leaves padding as it stands: "TQ" at the end gives padding 2 and "TWE"
		// gives 1, except in mode 3, where the group must be complete.
		if( !fits() )
		{
			if( mode == padding_required )
			{
				set_missing( ordinal );
				return -1;
			}
			break;
		}
		const uint32_t character = read_character( base64_stream, position, base64_variant );
		position += width;

		// Tested before the padding and lenient branches, so in every mode a unit above 0xFF in
		// the third or fourth position fails instead of being skipped.
		if( character > 0xff )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: invalid %s base64 character.", function, ordinal_names[ ordinal ] );
			return -1;
		}
		// '=' in the third position leaves padding at 2, so a data character after it fails below;
		// '=' in the fourth position ends the group.
		if( character == padding_character )
		{
			if( mode == padding_none )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
				 "%s: padding where not supposed to - invalid %s base64 character.", function, ordinal_names[ ordinal ] );
				return -1;
			}
			if( ordinal == 3 )
			{
				break;
			}
			continue;
		}
		const int result = runic_base64_character_copy_to_sixtet( character, &sixtets[ ordinal ], base64_variant, error );

		if( result == -1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to copy base64 character to %s sixtet.", function, ordinal_names[ ordinal ] );
			return -1;
		}
		if( result == 0 )
		{
			// Lenient mode consumes an unknown character as if it were '=', and its slot stays 0:
			// "TQ*=" decodes to the single byte 0x4D, just like "TQ==".
			if( mode == padding_lenient )
			{
				if( ordinal == 3 )
				{
					break;
				}
				continue;
			}
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: invalid %s base64 sixtet.", function, ordinal_names[ ordinal ] );
			return -1;
		}
		// These tests make padding follow the characters: data in the fourth position is accepted
		// only after data in the third.
		if( ordinal == 2 )
		{
			padding = 1;
		}
		else if( padding == 2 )
		{
			/* Data after padding in the third position. */
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
			 "%s: non-padding where not supposed to - invalid 4th base64 character.", function );
			return -1;
		}
		else
		{
			padding = 0;
		}
	}
	/* A padding position keeps its sixtet 0, whatever character held it. */
	if( padding >= 1 )
	{
		sixtets[ 3 ] = 0;
	}
	if( padding == 2 )
	{
		sixtets[ 2 ] = 0;
	}
	*base64_triplet = ( static_cast<uint32_t>( sixtets[ 0 ] ) << 18 ) | ( static_cast<uint32_t>( sixtets[ 1 ] ) << 12 )
	                | ( static_cast<uint32_t>( sixtets[ 2 ] ) << 6 ) | sixtets[ 3 ];
	*base64_stream_index = position;
	*padding_size = padding;

	// On success the index points past every character read, '=' included; for "TWFu" the sixtets
	// 19, 22, 5 and 46 pack to the triplet 0x4D616E and the index moves by 4 characters.
	return 1;
}

int runic_base64_triplet_copy_to_base64_stream(
     uint32_t base64_triplet,
     uint8_t *base64_stream,
     size_t base64_stream_size,
     size_t *base64_stream_index,
     uint8_t padding_size,
     uint32_t base64_variant,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_base64_stream( base64_stream, base64_stream_size, function, error )
	 || !check_index( base64_stream_index, base64_stream_size, "base64 stream", function, error )
	 || !check_padding_size( padding_size, function, error )
	 || !check_variant( base64_variant, { false, true, padding_lenient, true }, function, error ) )
	{
		return -1;
	}
	const size_t width = character_width( base64_variant );
	// Only mode 3 writes '='; modes 1 and 2 leave the missing characters out instead.
	const bool pad = padding_mode( base64_variant ) == padding_required;
	const char *alphabet = letter_case_or_alphabet( base64_variant ) == 2 ? alphabet_url : alphabet_normal;

	uint8_t characters[ 4 ] = {
		static_cast<uint8_t>( alphabet[ ( base64_triplet >> 18 ) & 0x3f ] ),
		static_cast<uint8_t>( alphabet[ ( base64_triplet >> 12 ) & 0x3f ] ),
		static_cast<uint8_t>( alphabet[ ( base64_triplet >> 6 ) & 0x3f ] ),
		static_cast<uint8_t>( alphabet[ base64_triplet & 0x3f ] ),
	};
	// Starts as a full group; padding then either replaces the trailing characters with '=' or
	// shortens the count.
	size_t count = 4;

	if( padding_size > 0 )
	{
		if( pad )
		{
			characters[ 3 ] = padding_character;

			if( padding_size == 2 )
			{
				characters[ 2 ] = padding_character;
			}
		}
		else
		{
			// Padding 1 writes three characters and padding 2 writes two, e.g. the single byte
			// 0x4D encodes unpadded as "TQ".
			count = 4 - padding_size;
		}
	}
	/* The room for the whole group is tested first, so that a failure writes
	 * nothing. */
	const size_t index = *base64_stream_index;

	// Dividing the free bytes by the width counts whole characters, e.g. 7 free bytes at UTF-16
	// width 2 hold 3 characters, too few for a full group.
	if( count > ( base64_stream_size - index ) / width )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: base64 stream is too small.", function );
		return -1;
	}
	// Each character goes to index plus its number times the width, the same stride the readers
	// use.
	for( size_t character_index = 0; character_index < count; character_index++ )
	{
		write_character( base64_stream, index + character_index * width, base64_variant, characters[ character_index ] );
	}
	*base64_stream_index = index + count * width;

	return 1;
}

int runic_base64_triplet_copy_from_byte_stream(
     uint32_t *base64_triplet,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     size_t *byte_stream_index,
     uint8_t *padding_size,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( base64_triplet == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid base64 triplet.", function );
		return -1;
	}
	if( !check_byte_stream( byte_stream, byte_stream_size, function, error )
	 || !check_index( byte_stream_index, byte_stream_size, "byte stream", function, error ) )
	{
		return -1;
	}
	if( padding_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid padding size.", function );
		return -1;
	}
	const size_t index = *byte_stream_index;
	const size_t available = byte_stream_size - index;
	// At most three bytes are taken, fewer at the stream end; with none left, count is 0, padding
	// becomes 3 and the writers reject that value.
	const size_t count = available < 3 ? available : 3;

	uint32_t triplet = 0;

	// The triplet is always shifted three times, so a short read stays left-aligned with zero low
	// bytes, e.g. the single byte 0x4D gives 0x4D0000 with padding 2.
	for( size_t byte_number = 0; byte_number < 3; byte_number++ )
	{
		triplet <<= 8;

		if( byte_number < count )
		{
			triplet |= byte_stream[ index + byte_number ];
		}
	}
	*base64_triplet = triplet;
	*byte_stream_index = index + count;
	*padding_size = static_cast<uint8_t>( 3 - count );

	return 1;
}

int runic_base64_triplet_copy_to_byte_stream(
     uint32_t base64_triplet,
     uint8_t *byte_stream,
     size_t byte_stream_size,
     size_t *byte_stream_index,
     uint8_t padding_size,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_byte_stream( byte_stream, byte_stream_size, function, error )
	 || !check_index( byte_stream_index, byte_stream_size, "byte stream", function, error )
	 || !check_padding_size( padding_size, function, error ) )
	{
		return -1;
	}
	const size_t index = *byte_stream_index;
	const size_t available = byte_stream_size - index;
	// Padding 0, 1 or 2 leaves 3, 2 or 1 bytes to write.
	const size_t count = 3 - padding_size;

	if( count >= 2 && available < 2 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: byte stream string too small.", function );
		return -1;
	}
	if( count == 3 && available < 3 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: byte stream is too small.", function );
		return -1;
	}
	for( size_t byte_number = 0; byte_number < count; byte_number++ )
	{
		// Shifts of 16, 8 and 0 take the bytes from the high end, so 0x4D616E with padding 1
		// writes 0x4D and then 0x61.
		byte_stream[ index + byte_number ] = static_cast<uint8_t>( base64_triplet >> ( 16 - 8 * byte_number ) );
	}
	*byte_stream_index = index + count;

	return 1;
}

int runic_base64_stream_size_to_byte_stream(
     const uint8_t *base64_stream,
     size_t base64_stream_size,
     size_t *byte_stream_size,
     uint32_t base64_variant,
     uint8_t flags,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( base64_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid base64 stream.", function );
		return -1;
	}
	// A zero-size stream is refused here, before the width is known; maximum_size bounds the size
	// from above.
	if( base64_stream_size == 0 || base64_stream_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid base64 stream size value out of bounds.", function );
		return -1;
	}
	if( byte_stream_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte stream size.", function );
		return -1;
	}
	// The padding mode is not examined: any '=' in the last two positions counts as padding
	// whatever the mode, and the copy function decides whether it is allowed.
	if( !check_variant( base64_variant, { true, true, 0, true }, function, error ) )
	{
		return -1;
	}
	const size_t width = character_width( base64_variant );

	if( !check_at_least_one_character( base64_stream_size, width, function, error )
	 || !check_flags( flags, function, error )
	 || !check_whole_characters( base64_stream_size, width, function, error ) )
	{
		return -1;
	}
	const raw_reader reader { base64_stream, base64_variant };
	// The end offset once the trailing line breaks, and the blanks when the flag is set, are
	// dropped; every later position stays below it.
	const auto trimmed = static_cast<size_t>( trim_tail( base64_stream_size, width, flags, reader ) );

	/* The last two positions are counted when they hold '='; a third '='
	 * before them is an error. The first two characters are never padding. */
	size_t padding_count = 0;
	// Starts at the last character and walks back over at most two characters.
	size_t position = trimmed - width;

	// The test position > width stops before the second character, e.g. with three characters only
	// the last one can count as padding.
	for( int step = 0; step < 2 && position > width; step++ )
	{
		if( read_character( base64_stream, position, base64_variant ) == padding_character )
		{
			padding_count++;
		}
		position -= width;
	}
	// After the loop, position is the third character from the end; '=' there would make three
	// padding characters, as in "AB===".
	if( position > width && read_character( base64_stream, position, base64_variant ) == padding_character )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
		 "%s: invalid number of padding bytes.", function );
		return -1;
	}
	const uint32_t alphabet = letter_case_or_alphabet( base64_variant );

	// scan_end stops before the counted padding, so the callback sees only the characters in front
	// of it.
	line_scan scan {
		.scan_end         = trimmed - padding_count * width,
		.follow_end       = trimmed - width,
		.width            = width,
		.line_limit       = line_limit( base64_variant ),
		.flags            = flags,
		.state            = line_state::line_start,
		.test_empty_lines = false,
	};
	// Returns 1 and adds one to the line's count for an alphabet character, and returns 0 for
	// anything else, leaving that character to the scan.
	auto count_character = [ alphabet ]( size_t, uint32_t character, size_t &, size_t &line_count )
	{
		if( sixtet_of( character, alphabet ) < 0 )
		{
			return 0;
		}
		line_count++;
		return 1;
	};
	const scan_result result = scan_lines( scan, reader, count_character );

	if( result != scan_result::ok )
	{
		// The position where the scan stopped goes into the error message.
		set_scan_failure( result, scan.position, "base64", function, error );
		return -1;
	}
	/* Characters including the padding: four make three bytes, a short last
	 * group of k characters k - 1 bytes, and each '=' one byte less. */
	const size_t characters = ( trimmed - scan.whitespace_size ) / width;
	const size_t remainder = characters % 4;
	// E.g. "TWE=" has 4 characters, which gives 3 bytes less 1 for the '=', so 2; the unpadded
	// "TWE" gives 0 + 3 - 1 = 2 as well.
	const size_t bytes = ( characters / 4 ) * 3 + ( remainder != 0 ? remainder - 1 : 0 );

	*byte_stream_size = bytes >= padding_count ? bytes - padding_count : 0;

	return 1;
}

int runic_base64_stream_copy_to_byte_stream(
     const uint8_t *base64_stream,
     size_t base64_stream_size,
     uint8_t *byte_stream,
     size_t byte_stream_size,
     uint32_t base64_variant,
     uint8_t flags,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_base64_stream( base64_stream, base64_stream_size, function, error )
	 || !check_byte_stream( byte_stream, byte_stream_size, function, error ) )
	{
		return -1;
	}
	// Only the line limit and the width are checked here; the group reader checks the alphabet and
	// the padding mode for each group.
	if( !line_limit_supported( base64_variant ) || character_width( base64_variant ) == 0 )
	{
		set_unsupported_variant( function, error );
		return -1;
	}
	const size_t width = character_width( base64_variant );

	if( !check_at_least_one_character( base64_stream_size, width, function, error )
	 || !check_flags( flags, function, error )
	 || !check_whole_characters( base64_stream_size, width, function, error ) )
	{
		return -1;
	}
	const raw_reader reader { base64_stream, base64_variant };
	const auto trimmed = static_cast<size_t>( trim_tail( base64_stream_size, width, flags, reader ) );

	line_scan scan {
		.scan_end         = trimmed,
		.follow_end       = trimmed - width,
		.width            = width,
		.line_limit       = line_limit( base64_variant ),
		.flags            = flags,
		.state            = ( flags & flag_strip_whitespace ) != 0 ? line_state::line_start : line_state::in_line,
		.test_empty_lines = true,
	};
	// Shared by every group, so the bytes land one after another; each write checks the room left
	// in byte_stream.
	size_t byte_index = 0;
	// The padding of the previous group: any group after a short or padded one is rejected, e.g.
	// "TQ==TWFu" fails at the second group.
	uint8_t previous_padding = 0;

	auto decode_group = [ & ]( size_t position, uint32_t, size_t &next_position, size_t &line_count )
	{
		if( previous_padding > 0 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: invalid 1st base64 sixtet.", function );
			return -1;
		}
		uint32_t triplet = 0;
		uint8_t padding = 0;

		// The reader gets the trimmed size, so a group never reads into the dropped tail, and
		// position ends up just past the group.
		if( runic_base64_triplet_copy_from_base64_stream( &triplet, base64_stream, trimmed, &position, &padding, base64_variant, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to copy base64 triplet from base64 stream.", function );
			return -1;
		}
		if( runic_base64_triplet_copy_to_byte_stream( triplet, byte_stream, byte_stream_size, &byte_index, padding, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to copy base64 triplet to byte stream.", function );
			return -1;
		}
		previous_padding = padding;
		// Adds the group's non-padding characters, 4, 3 or 2, to the current line's count.
		line_count += 4 - padding;
		// Hands back the position after the group so that the scan resumes there.
		next_position = position;
		return 1;
	};
	const scan_result result = scan_lines( scan, reader, decode_group );

	if( result != scan_result::ok )
	{
		set_scan_failure( result, scan.position, "base64", function, error );
		return -1;
	}
	return 1;
}

namespace {

/* The characters that encoding byte_stream_size bytes writes, with its line
 * breaks, times the width; false when it exceeds the signed maximum. */
bool encoded_size( size_t byte_stream_size, uint32_t variant, size_t &base64_stream_size )
{
	// E.g. 5 bytes give 4 characters for the full triplet and, for the 2 bytes left over, 4 more
	// in mode 3 or 3 otherwise: 8 or 7 characters before line breaks and width are applied.
	const uint64_t remainder = byte_stream_size % 3;

	uint64_t characters = 4 * static_cast<uint64_t>( byte_stream_size / 3 );

	if( remainder != 0 )
	{
		/* Only mode 3 writes '=': the others write 2 or 3 characters. */
		characters += padding_mode( variant ) == padding_required ? 4 : remainder + 1;
	}
	// Line breaks are added to the character count first, then the total is scaled by the
	// character width; either step returns false on overflow.
	return add_line_breaks( characters, line_limit( variant ) )
	    && stream_size_of( characters, character_width( variant ), base64_stream_size );
}

} // namespace

int runic_base64_stream_size_from_byte_stream(
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     size_t *base64_stream_size,
     uint32_t base64_variant,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_byte_stream( byte_stream, byte_stream_size, function, error ) )
	{
		return -1;
	}
	if( base64_stream_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid base64 stream size.", function );
		return -1;
	}
	// Padding modes up to 3 only, since lenient mode 4 is for decoding; the alphabet is not
	// examined because it does not change the size.
	if( !check_variant( base64_variant, { true, false, padding_required, true }, function, error ) )
	{
		return -1;
	}
	if( !encoded_size( byte_stream_size, base64_variant, *base64_stream_size ) )
	{
		set_byte_stream_size_exceeds_maximum( function, error );
		return -1;
	}
	return 1;
}

int runic_base64_stream_copy_from_byte_stream(
     uint8_t *base64_stream,
     size_t base64_stream_size,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     uint32_t base64_variant,
     mishap_error_t **error )
{
	// Encoding starts at offset 0, and the final index is not returned to the caller.
	size_t base64_stream_index = 0;

	if( runic_base64_stream_with_index_copy_from_byte_stream( base64_stream, base64_stream_size, &base64_stream_index,
	     byte_stream, byte_stream_size, base64_variant, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy base64 stream from byte stream.", __func__ );
		return -1;
	}
	return 1;
}

int runic_base64_stream_with_index_copy_from_byte_stream(
     uint8_t *base64_stream,
     size_t base64_stream_size,
     size_t *base64_stream_index,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     uint32_t base64_variant,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_base64_stream( base64_stream, base64_stream_size, function, error )
	 || !check_index( base64_stream_index, base64_stream_size, "base64 stream", function, error )
	 || !check_byte_stream( byte_stream, byte_stream_size, function, error )
	 || !check_variant( base64_variant, { true, false, padding_required, true }, function, error ) )
	{
		return -1;
	}
	size_t needed_size = 0;

	// The whole output size is computed and compared with the room after the index before anything
	// is written, so a buffer that is too small fails with nothing written.
	if( !encoded_size( byte_stream_size, base64_variant, needed_size ) )
	{
		set_byte_stream_size_exceeds_maximum( function, error );
		return -1;
	}
	size_t index = *base64_stream_index;

	if( needed_size > base64_stream_size - index )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: base64 stream is too small.", function );
		return -1;
	}
	const uint32_t limit = line_limit( base64_variant );
	const size_t width = character_width( base64_variant );

	size_t byte_index = 0;
	// Characters on the current line; it stays 0 when there is no line limit.
	uint32_t line_count = 0;

	// Each pass takes one to three bytes, so only the last group can be short.
	while( byte_index < byte_stream_size )
	{
		uint32_t triplet = 0;
		uint8_t padding = 0;

		if( runic_base64_triplet_copy_from_byte_stream( &triplet, byte_stream, byte_stream_size, &byte_index, &padding, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to copy base64 triplet from byte stream.", function );
			return -1;
		}
		if( runic_base64_triplet_copy_to_base64_stream( triplet, base64_stream, base64_stream_size, &index, padding, base64_variant, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to copy base64 triplet to base64 stream.", function );
			return -1;
		}
		if( limit != 0 )
		{
			/* 64 and 76 are multiples of 4, so the count meets the limit. */
			line_count += 4;

			// With limit 64, sixteen full groups end a line: after 48 bytes, a '\n' follows the
			// 64th character.
			if( line_count >= limit )
			{
				write_character( base64_stream, index, base64_variant, '\n' );
				index += width;
				line_count = 0;
			}
		}
	}
	// A partial last line gets its own '\n', e.g. "Man" with limit 64 gives "TWFu" and then '\n';
	// with no limit nothing is added.
	if( line_count != 0 )
	{
		write_character( base64_stream, index, base64_variant, '\n' );
		index += width;
	}
	*base64_stream_index = index;

	return 1;
}
