/*
 * Base32 streams (RFC 4648). Eight characters carry five bytes; a short last
 * group of 2, 4, 5 or 7 characters carries 1 to 4 bytes and, with padding,
 * is filled to eight with '='. Groups of 1, 3 or 6 characters end between
 * bytes and are rejected.
 *
 * The decoders trim line breaks (and, with the flag, blanks) from the end and
 * run the shared line scan of runic_base_n.h over every character, the last
 * one included: a stray character after the last whole group is an error,
 * not silently dropped. The size function takes the '=' off the end first
 * and counts the characters; the copy function reads whole groups, which
 * must stand on one line, and only the last group may be padded.
 */
#include "encodings/runic_base32.h"

#include <sys/types.h>

#include <array>
#include <cinttypes>
#include <string_view>

#include "encodings/runic_base_n.h"

namespace {

using namespace runic_base_n;
using arguments::check_byte_stream;
using arguments::check_encoded_stream;
using arguments::check_flags;

// Alphabet codes compared against letter_case_or_alphabet( variant ); is_valid_alphabet accepts
// only these two.
constexpr uint32_t alphabet_normal = 1;
constexpr uint32_t alphabet_hex = 2;

// The padding mode that writes and accepts no '='; is_valid_padding accepts modes 1 to 3, and only
// this one is treated differently in this file.
constexpr uint32_t padding_none = 1;

constexpr uint32_t padding_character = '=';

// The writer indexes this table by quintet: index 0 is 'A' and 31 is '7'.
constexpr std::string_view alphabet_normal_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view alphabet_hex_characters = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

static_assert( alphabet_normal_characters.size() == 32 && alphabet_hex_characters.size() == 32 );

/* The quintet of a character in the alphabet, or -1. */
constexpr int quintet_value( uint32_t character, uint32_t alphabet )
{
	// Normal alphabet: 'A' to 'Z' are 0 to 25 and '2' to '7' are 26 to 31; lowercase letters are
	// not accepted.
	if( alphabet == alphabet_normal )
	{
		if( character >= 'A' && character <= 'Z' )
		{
			return static_cast<int>( character - 'A' );
		}
		if( character >= '2' && character <= '7' )
		{
			return static_cast<int>( character - '2' + 26 );
		}
		return -1;
	}
	// Hex alphabet: '0' to '9' are 0 to 9 and 'A' to 'V' are 10 to 31, so 'K' is 20.
	if( character >= '0' && character <= '9' )
	{
		return static_cast<int>( character - '0' );
	}
	if( character >= 'A' && character <= 'V' )
	{
		return static_cast<int>( character - 'A' + 10 );
	}
	return -1;
}

// Compile-time checks of each alphabet's last value and of characters just outside each alphabet.
static_assert( quintet_value( '7', alphabet_normal ) == 31 && quintet_value( 'V', alphabet_hex ) == 31 );
static_assert( quintet_value( 'a', alphabet_normal ) == -1 && quintet_value( 'W', alphabet_hex ) == -1 );

/* Characters of a group that carries 1 to 5 bytes, by padding size (the
 * characters it lacks): 0 -> 8, 1 -> 7, 3 -> 5, 4 -> 4, 6 -> 2. */
constexpr std::array<uint8_t, 5> padding_by_byte_count = { 6, 4, 3, 1, 0 };

/* Unpadded characters of a last group of 0 to 4 bytes. */
constexpr std::array<uint8_t, 5> characters_by_remainder = { 0, 2, 4, 5, 7 };

void set_unsupported_variant( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
	 "%s: unsupported base32 variant.", function );
}

// Only no limit or 64 characters a line; the encoder counts eight characters per group and breaks
// a line when the count equals the limit.
bool is_valid_line_limit( uint32_t variant )
{
	const uint32_t limit = line_limit( variant );

	return limit == 0 || limit == 64;
}

bool is_valid_alphabet( uint32_t variant )
{
	const uint32_t alphabet = letter_case_or_alphabet( variant );

	return alphabet == alphabet_normal || alphabet == alphabet_hex;
}

// Modes 1 to 3; any other value of padding_mode fails as an unsupported variant.
bool is_valid_padding( uint32_t variant )
{
	const uint32_t padding = padding_mode( variant );

	return padding >= 1 && padding <= 3;
}

/* The index address and an index below the size. */
bool check_index( const size_t *index, size_t stream_size, const char *name, const char *function, mishap_error_t **error )
{
	// A null index is an invalid value; an index at or past the end is too small, so every caller
	// that passes this check has at least one unit left at the index.
	if( index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s index.", function, name );
		return false;
	}
	if( *index >= stream_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: %s string too small.", function, name );
		return false;
	}
	return true;
}

// The position is cast to int for the %d format.
void set_invalid_character( size_t position, const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
	 "%s: invalid character in base32 stream at index: %d.", function, static_cast<int>( position ) );
}

/* Reading a stream character cannot fail: every value is a character. */
struct character_reader
{
	const uint8_t *stream;
	uint32_t variant;

	// Unlike the base16 reader this one never fails; values above 0xFF are caught later by
	// quintet_value or above_byte.
	bool operator()( size_t position, uint32_t &character ) const
	{
		character = read_character( stream, position, variant );
		return true;
	}
};

/* Trims the tail; false after recording a failure. A partial character at
 * the end is rejected rather than ignored. */
bool trimmed_size_of( const uint8_t *stream, size_t stream_size, uint32_t variant, uint8_t flags, size_t &trimmed, const char *function, mishap_error_t **error )
{
	const size_t width = character_width( variant );

	// For example a 9-byte stream of two-byte units reports position 8, where the half character
	// starts.
	if( stream_size % width != 0 )
	{
		set_invalid_character( stream_size - stream_size % width, function, error );
		return false;
	}
	// With a reader that cannot fail, the result is used as a size directly.
	trimmed = static_cast<size_t>( trim_tail( stream_size, width, flags, character_reader { stream, variant } ) );

	return true;
}

/* The encoded characters of byte_stream_size bytes, line breaks included:
 * exactly what the writer writes, so a padding-free stream counts its short
 * last group as it is. False on overflow. */
bool encoded_size( size_t byte_stream_size, uint32_t variant, size_t &base32_stream_size )
{
	// Five bytes make one whole group of eight characters.
	const uint64_t groups = byte_stream_size / 5;
	const uint64_t remainder = byte_stream_size % 5;

	uint64_t characters = 8 * groups;

	if( remainder != 0 )
	{
		// For example 7 bytes are one whole group and a remainder of 2: 8 + 4 = 12 characters
		// without padding, 8 + 8 = 16 with it.
		characters += padding_mode( variant ) == padding_none ? characters_by_remainder[ remainder ] : 8;
	}
	// Line breaks are added to the characters, then the total is scaled by the width; either step
	// returns false on overflow.
	return add_line_breaks( characters, line_limit( variant ) )
	    && stream_size_of( characters, character_width( variant ), base32_stream_size );
}

/* One character of a group in the reader: its ordinal for the messages and
 * its value. */
struct group_character
{
	// Names the character in the reader's messages.
	const char *ordinal; /* "1st" to "8th" */
	uint32_t value;
};

} // namespace

// Maps one byte character to its quintet in the variant's alphabet; '=' and any character outside
// the alphabet fail.
int runic_base32_character_copy_to_quintet(
     uint8_t base32_character,
     uint8_t *base32_quintet,
     uint32_t base32_variant,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( base32_quintet == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid base32 quintet.", function );
		return -1;
	}
	if( !is_valid_alphabet( base32_variant ) )
	{
		set_unsupported_variant( function, error );
		return -1;
	}
	// The character comes in as a byte, so callers reading wider units must reject values above
	// 0xFF before passing it.
	const int quintet = quintet_value( base32_character, letter_case_or_alphabet( base32_variant ) );

	if( quintet < 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: invalid base32 character: 0x%02" PRIx8 ".", function, base32_character );
		return -1;
	}
	*base32_quintet = static_cast<uint8_t>( quintet );

	return 1;
}

/*
 * The group reader. The third and fourth characters are read as a pair, and
 * so are the sixth and seventh: together with the fifth and eighth they end
 * a group only where a whole number of bytes does. In the padding-free mode
 * a short group simply ends where the stream does; in the padded modes the
 * group must be eight characters, its '=' only at the end.
 */
int runic_base32_quintuplet_copy_from_base32_stream(
     uint64_t *base32_quintuplet,
     const uint8_t *base32_stream,
     size_t base32_stream_size,
     size_t *base32_stream_index,
     uint8_t *padding_size,
     uint32_t base32_variant,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( base32_quintuplet == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid base32 quintuplet.", function );
		return -1;
	}
	// check_index makes sure at least one byte lies at the index.
	if( !check_encoded_stream( base32_stream, base32_stream_size, "base32", function, error )
	 || !check_index( base32_stream_index, base32_stream_size, "base32 stream", function, error ) )
	{
		return -1;
	}
	if( padding_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid padding size.", function );
		return -1;
	}
	// The alphabet is not tested here; the public mapper called by to_quintet tests it for each
	// data character.
	if( !is_valid_padding( base32_variant ) || character_width( base32_variant ) == 0 )
	{
		set_unsupported_variant( function, error );
		return -1;
	}
	const size_t width = character_width( base32_variant );
	// Without padding a group may stop early at the end of the stream; with padding all eight
	// characters must be present.
	const bool unpadded = padding_mode( base32_variant ) == padding_none;

	// A byte offset; it advances one width per character read.
	size_t position = *base32_stream_index;
	uint8_t padding = 0;
	// Zeroed so that the slots of missing or '=' characters add 0 bits to the group.
	std::array<uint8_t, 8> quintets {};

	// Whole characters still left; the division drops a partial character at the end.
	auto has_room = [&]( size_t characters )
	{
		return characters <= ( base32_stream_size - position ) / width;
	};
	// Reads the character at position and moves position past it, so the reads must come in group
	// order.
	auto read = [&]( const char *ordinal )
	{
		const group_character character { ordinal, read_character( base32_stream, position, base32_variant ) };

		position += width;

		return character;
	};
	// Records the message with the function name and ordinal and returns -1, so every error path
	// can return its result.
	auto fail = [&]( int32_t domain, int32_t code, const char *format, const char *ordinal )
	{
		mishap_error_set( error, domain, code, format, function, ordinal );
		return -1;
	};
	// A wide unit above 0xFF is rejected before to_quintet narrows it to a byte, so for example
	// 0x141 is not read as 'A'.
	auto above_byte = [&]( const group_character &character )
	{
		if( character.value > 0xff )
		{
			fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: invalid %s base32 character.", character.ordinal );
			return true;
		}
		return false;
	};
	/* The quintet of a data character through the public mapper, so that
	 * its own message comes first. */
	auto to_quintet = [&]( const group_character &character, size_t slot )
	{
		// Goes through the public mapper, which records its own message before the caller adds
		// one.
		return runic_base32_character_copy_to_quintet( static_cast<uint8_t>( character.value ), &( quintets[ slot ] ), base32_variant, error ) == 1;
	};

	/* The first two characters always carry data. */
	for( size_t slot = 0; slot < 2; slot++ )
	{
		const char *ordinal = slot == 0 ? "1st" : "2nd";

		// A group always needs its first two characters, in every mode.
		if( !has_room( 1 ) )
		{
			return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL, "%s: missing %s base32 character.", ordinal );
		}
		const group_character character = read( ordinal );

		if( above_byte( character ) )
		{
			return -1;
		}
		// An '=' in these slots fails here, since the mapper accepts only alphabet characters.
		if( !to_quintet( character, slot ) )
		{
			return fail( MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to copy base32 character to %s quintet.", ordinal );
		}
	}
	// Two characters carry one byte and lack six; the later steps lower this to 4, 3, 1 or 0, the
	// values the byte converter expects.
	padding = 6;

	/* The third and fourth. */
	if( !has_room( 2 ) )
	{
		// Without padding the group may end here with one byte. A single leftover character is not
		// read here but as the 5th below, where padding 6 rejects it: "MZX" fails at 'X'.
		if( !unpadded )
		{
			return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL, "%s: missing %s base32 character.", "3rd or 4th" );
		}
	}
	else
	{
		const group_character third = read( "3rd" );
		const group_character fourth = read( "4th" );

		if( above_byte( third ) || above_byte( fourth ) )
		{
			return -1;
		}
		// In a padded group '=' must fill both slots, so "A=" or "=A" fails.
		if( third.value == padding_character || fourth.value == padding_character )
		{
			if( unpadded )
			{
				return fail( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
				 "%s: padding where not supposed to - invalid %s base32 character.", "3rd or 4th" );
			}
			if( third.value != padding_character )
			{
				return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE, "%s: invalid %s base32 character.", "3rd" );
			}
			if( fourth.value != padding_character )
			{
				return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE, "%s: invalid %s base32 character.", "4th" );
			}
		}
		else
		{
			if( !to_quintet( third, 2 ) )
			{
				return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE, "%s: invalid %s base32 quintet.", "3rd" );
			}
			if( !to_quintet( fourth, 3 ) )
			{
				return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE, "%s: invalid %s base32 quintet.", "4th" );
			}
			// Four characters carry two bytes.
			padding -= 2;
		}
	}
	/* The fifth. */
	if( !has_room( 1 ) )
	{
		if( !unpadded )
		{
			return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL, "%s: missing %s base32 character.", "5th" );
		}
	}
	else
	{
		const group_character fifth = read( "5th" );

		if( above_byte( fifth ) )
		{
			return -1;
		}
		// A padded '=' here leaves padding at 4 after data in the 3rd and 4th, or at 6 after '='
		// there.
		if( fifth.value == padding_character )
		{
			if( unpadded )
			{
				return fail( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
				 "%s: padding where not supposed to - invalid %s base32 character.", "5th" );
			}
		}
		else
		{
			// Above 4 means the 3rd and 4th were '=' or absent, and data may not follow padding.
			if( padding > 4 )
			{
				return fail( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
				 "%s: non-padding where not supposed to - invalid %s base32 character.", "5th" );
			}
			if( !to_quintet( fifth, 4 ) )
			{
				return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE, "%s: invalid %s base32 quintet.", "5th" );
			}
			// Five characters carry three bytes.
			padding -= 1;
		}
	}
	/* The sixth and seventh. */
	if( !has_room( 2 ) )
	{
		if( !unpadded )
		{
			return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL, "%s: missing %s base32 character.", "6th or 7th" );
		}
	}
	else
	{
		const group_character sixth = read( "6th" );
		const group_character seventh = read( "7th" );

		if( above_byte( sixth ) || above_byte( seventh ) )
		{
			return -1;
		}
		if( sixth.value == padding_character || seventh.value == padding_character )
		{
			if( unpadded )
			{
				return fail( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
				 "%s: padding where not supposed to - invalid %s base32 character.", "6th or 7th" );
			}
			if( sixth.value != padding_character )
			{
				return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE, "%s: invalid %s base32 quintet.", "6th" );
			}
			if( seventh.value != padding_character )
			{
				return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE, "%s: invalid %s base32 quintet.", "7th" );
			}
		}
		else
		{
			// Above 3 means an earlier slot was '=' or absent.
			if( padding > 3 )
			{
				return fail( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
				 "%s: non-padding where not supposed to - invalid %s base32 character.", "6th or 7th" );
			}
			if( !to_quintet( sixth, 5 ) )
			{
				return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE, "%s: invalid %s base32 quintet.", "6th" );
			}
			if( !to_quintet( seventh, 6 ) )
			{
				return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE, "%s: invalid %s base32 quintet.", "7th" );
			}
			// Seven characters carry four bytes.
			padding -= 2;
		}
	}
	/* The eighth. */
	if( !has_room( 1 ) )
	{
		if( !unpadded )
		{
			return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL, "%s: missing %s base32 character.", "8th" );
		}
	}
	else
	{
		const group_character eighth = read( "8th" );

		if( above_byte( eighth ) )
		{
			return -1;
		}
		if( eighth.value == padding_character )
		{
			if( unpadded )
			{
				return fail( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
				 "%s: padding where not supposed to - invalid %s base32 character.", "8th" );
			}
		}
		else
		{
			// Above 1 means an earlier slot was '=' or absent, so only a group whose first seven
			// characters were all data can take an eighth.
			if( padding > 1 )
			{
				return fail( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
				 "%s: non-padding where not supposed to - invalid %s base32 character.", "8th" );
			}
			if( !to_quintet( eighth, 7 ) )
			{
				return fail( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE, "%s: invalid %s base32 quintet.", "8th" );
			}
			// Eight characters carry five bytes.
			padding = 0;
		}
	}
	// The first quintet ends in bits 35 to 39 and the eighth in bits 0 to 4: 8 x 5 = 40 bits.
	uint64_t quintuplet = 0;

	for( uint8_t quintet : quintets )
	{
		quintuplet = ( quintuplet << 5 ) | quintet;
	}
	*base32_quintuplet = quintuplet;
	*base32_stream_index = position;
	*padding_size = padding;

	return 1;
}

/*
 * The group writer: the data characters of the group, and in the padded
 * modes '=' for the characters it lacks. The room of every step is tested
 * before anything is written, so a failure leaves the stream as it was.
 */
int runic_base32_quintuplet_copy_to_base32_stream(
     uint64_t base32_quintuplet,
     uint8_t *base32_stream,
     size_t base32_stream_size,
     size_t *base32_stream_index,
     uint8_t padding_size,
     uint32_t base32_variant,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_encoded_stream( base32_stream, base32_stream_size, "base32", function, error )
	 || !check_index( base32_stream_index, base32_stream_size, "base32 stream", function, error ) )
	{
		return -1;
	}
	// Above 6 no group exists; the step table below reads the value only through its thresholds.
	if( padding_size > 6 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid padding size value out of bounds.", function );
		return -1;
	}
	if( !is_valid_alphabet( base32_variant ) || !is_valid_padding( base32_variant ) || character_width( base32_variant ) == 0 )
	{
		set_unsupported_variant( function, error );
		return -1;
	}
	const size_t width = character_width( base32_variant );
	const bool unpadded = padding_mode( base32_variant ) == padding_none;
	// The alphabet code picks one of the two tables; the hex table is used for any code but
	// alphabet_normal.
	const std::string_view alphabet = letter_case_or_alphabet( base32_variant ) == alphabet_normal
	                                ? alphabet_normal_characters : alphabet_hex_characters;

	/* The steps: the characters each writes, whether they carry data (else
	 * '='), and the message when they do not fit. */
	struct step
	{
		size_t first;           /* first character of the group */
		size_t count;           /* characters written */
		bool data;              /* quintets, else '=' */
		const char *characters; /* for the message */
	};
	// The data flags only turn from true to false down the table: padding 6 gives data in the
	// first step only, 4 in two, 3 in three, 1 in four and 0 in all five.
	const std::array<step, 5> steps = { {
		{ 0, 2, true, "1st and 2nd base32 characters" },
		{ 2, 2, padding_size < 6, "3rd and 4th base32 characters" },
		{ 4, 1, padding_size < 4, "5th base32 character" },
		{ 5, 2, padding_size < 3, "6th and 7th base32 characters" },
		{ 7, 1, padding_size == 0, "8th base32 character" },
	} };

	// Whole characters of room from the index to the end.
	const size_t room = ( base32_stream_size - *base32_stream_index ) / width;
	size_t written = 0;

	// A first pass adds up the characters of every step to be written, so the room is tested
	// before any write.
	for( const step &current : steps )
	{
		// Without padding, writing stops at the first step without data; since the flags never
		// turn back to true, no later step has data either.
		if( unpadded && !current.data )
		{
			break;
		}
		written += current.count;

		// For example a padded group with room for 5 characters fails at the step that would reach
		// 7, naming the 6th and 7th characters.
		if( written > room )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: base32 stream is too small - insufficient space for %s.", function, current.characters );
			return -1;
		}
	}
	size_t position = *base32_stream_index;

	for( const step &current : steps )
	{
		if( unpadded && !current.data )
		{
			break;
		}
		// character is the group's character number, 0 to 7, which selects its five bits.
		for( size_t character = current.first; character < current.first + current.count; character++ )
		{
			/* The first character's quintet is in bits 35-39, the eighth's in 0-4. */
			const auto quintet = static_cast<size_t>( ( base32_quintuplet >> ( 35 - 5 * character ) ) & 0x1f );

			// Data steps write the alphabet character of the quintet; the others write '='.
			write_character( base32_stream, position, base32_variant,
			                 current.data ? static_cast<uint8_t>( alphabet[ quintet ] ) : static_cast<uint8_t>( padding_character ) );
			position += width;
		}
	}
	*base32_stream_index = position;

	return 1;
}

// Packs up to five bytes from the index into a group and reports the padding that byte count calls
// for.
int runic_base32_quintuplet_copy_from_byte_stream(
     uint64_t *base32_quintuplet,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     size_t *byte_stream_index,
     uint8_t *padding_size,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( base32_quintuplet == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid base32 quintuplet.", function );
		return -1;
	}
	// check_index guarantees the index is below the size, so at least one byte is taken and the
	// padding table lookup stays in range.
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
	// The rest of the stream, capped at five bytes; two bytes, for example, give padding 4 from
	// the table.
	const size_t byte_count = byte_stream_size - index < 5 ? byte_stream_size - index : 5;

	uint64_t quintuplet = 0;

	/* The first byte lands in bits 32-39, missing bytes count as 0. */
	for( size_t byte = 0; byte < 5; byte++ )
	{
		// For example the two bytes 0x12 0x34 give 0x1234000000.
		quintuplet = ( quintuplet << 8 ) | ( byte < byte_count ? byte_stream[ index + byte ] : 0 );
	}
	*base32_quintuplet = quintuplet;
	*byte_stream_index = index + byte_count;
	*padding_size = padding_by_byte_count[ byte_count - 1 ];

	return 1;
}

// Unpacks the bytes a group carries, as given by its padding size, at the index and advances the
// index past them.
int runic_base32_quintuplet_copy_to_byte_stream(
     uint64_t base32_quintuplet,
     uint8_t *byte_stream,
     size_t byte_stream_size,
     size_t *byte_stream_index,
     uint8_t padding_size,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_byte_stream( byte_stream, byte_stream_size, function, error )
	 || !check_index( byte_stream_index, byte_stream_size, "byte stream", function, error ) )
	{
		return -1;
	}
	// The same bound as the group writer.
	if( padding_size > 6 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid padding size value out of bounds.", function );
		return -1;
	}
	/* The bytes a group holds: the first always, the others while the
	 * padding leaves room for them. */
	const size_t byte_count = 1 + ( padding_size <= 4 ? 1 : 0 ) + ( padding_size <= 3 ? 1 : 0 )
	                        + ( padding_size <= 2 ? 1 : 0 ) + ( padding_size == 0 ? 1 : 0 );
	const size_t index = *byte_stream_index;
	// check_index has put the index below the size, so this does not wrap.
	const size_t room = byte_stream_size - index;

	// A short output fails before any byte is written.
	if( byte_count > room )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 room < 4 ? "%s: byte stream string too small." : "%s: byte stream is too small.", function );
		return -1;
	}
	for( size_t byte = 0; byte < byte_count; byte++ )
	{
		// Byte 0 comes from bits 32 to 39 and byte 4 from bits 0 to 7.
		byte_stream[ index + byte ] = static_cast<uint8_t>( base32_quintuplet >> ( 32 - 8 * byte ) );
	}
	*byte_stream_index = index + byte_count;

	return 1;
}

// Validates the whole stream with the line rules and returns the byte count, without decoding any
// group.
int runic_base32_stream_size_to_byte_stream(
     const uint8_t *base32_stream,
     size_t base32_stream_size,
     size_t *byte_stream_size,
     uint32_t base32_variant,
     uint8_t flags,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_encoded_stream( base32_stream, base32_stream_size, "base32", function, error ) )
	{
		return -1;
	}
	if( byte_stream_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte stream size.", function );
		return -1;
	}
	// The alphabet is tested here because the callback below classifies characters with
	// quintet_value directly.
	if( !is_valid_line_limit( base32_variant ) || !is_valid_alphabet( base32_variant ) || character_width( base32_variant ) == 0 )
	{
		set_unsupported_variant( function, error );
		return -1;
	}
	if( !check_flags( flags, function, error ) )
	{
		return -1;
	}
	const size_t width = character_width( base32_variant );
	const uint32_t alphabet = letter_case_or_alphabet( base32_variant );

	size_t trimmed = 0;

	if( !trimmed_size_of( base32_stream, base32_stream_size, base32_variant, flags, trimmed, function, error ) )
	{
		return -1;
	}
	/* Take the '=' off the end. The walk counts every '=' it meets back to
	 * the second character, so that a stream of several padded groups has
	 * too many; an '=' that is not at the end stays inside and fails the
	 * scan. */
	if( trimmed > width )
	{
		size_t padding_count = 0;
		// Starts at the last character of the trimmed stream.
		size_t position = trimmed - width;

		// Stops above position width, so the first two characters are never counted, and stops
		// once 7 '=' are counted. For example "MY======" counts 6 and trims to 2 characters.
		while( position > width && padding_count <= 6 )
		{
			if( read_character( base32_stream, position, base32_variant ) == padding_character )
			{
				padding_count++;
			}
			position -= width;
		}
		// No single group lacks more than six characters.
		if( padding_count > 6 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: invalid amount of padding - found more than 6 padding characters.", function );
			return -1;
		}
		trimmed -= padding_count * width;
	}
	// Unlike the copy function this scan always starts at a line start and does not test for empty
	// lines.
	line_scan scan {
		.scan_end         = trimmed,
		.follow_end       = trimmed,
		.width            = width,
		.line_limit       = line_limit( base32_variant ),
		.flags            = flags,
		.state            = line_state::line_start,
		.test_empty_lines = false,
	};
	// Position of the last alphabet character, used for the stray-character message.
	size_t last_data_position = 0;

	const scan_result result = scan_lines( scan, character_reader { base32_stream, base32_variant },
	 [&]( size_t position, uint32_t character, size_t &, size_t &line_count )
	{
		// '=' and other characters outside the alphabet return 0, left to the scan's own handling.
		if( quintet_value( character, alphabet ) < 0 )
		{
			return 0;
		}
		last_data_position = position;
		line_count++;

		return 1;
	} );

	switch( result )
	{
		case scan_result::ok:
			break;

		// The line length message carries the counted length and the limit.
		case scan_result::line_length_mismatch:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: number of characters in line: %zd does not match character limit: %u.", function,
			 static_cast<ssize_t>( scan.line_count ), scan.line_limit );
			return -1;

		case scan_result::last_line_too_long:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: number of characters in last line exceed maximum.", function );
			return -1;

		// Any other failure is reported as an invalid character at the position where the scan
		// stopped.
		default:
			set_invalid_character( scan.position, function, error );
			return -1;
	}
	// Whole characters left after taking off the whitespace bytes the scan counted. For "MZXW6==="
	// the walk takes off 3 '=' and 5 characters remain.
	const size_t characters = ( trimmed - scan.whitespace_size ) / width;

	/* 1, 3 or 6 characters after the last whole group end between two
	 * bytes: the last of them is a stray character. */
	const size_t last_group = characters % 8;

	// The other counts map to bytes as 2 -> 1, 4 -> 2, 5 -> 3 and 7 -> 4, which is characters * 5
	// / 8 rounded down; "MZXW6===" gives 3 bytes.
	if( last_group == 1 || last_group == 3 || last_group == 6 )
	{
		set_invalid_character( last_data_position, function, error );
		return -1;
	}
	*byte_stream_size = characters / 8 * 5 + characters % 8 * 5 / 8;

	return 1;
}

// Decodes whole groups into byte_stream as the scan meets them; the group reader checks the
// alphabet, padding and width of each group.
int runic_base32_stream_copy_to_byte_stream(
     const uint8_t *base32_stream,
     size_t base32_stream_size,
     uint8_t *byte_stream,
     size_t byte_stream_size,
     uint32_t base32_variant,
     uint8_t flags,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_encoded_stream( base32_stream, base32_stream_size, "base32", function, error )
	 || !check_byte_stream( byte_stream, byte_stream_size, function, error ) )
	{
		return -1;
	}
	// The alphabet is not tested here; each data character goes through the public mapper inside
	// the group reader.
	if( !is_valid_line_limit( base32_variant ) || character_width( base32_variant ) == 0 )
	{
		set_unsupported_variant( function, error );
		return -1;
	}
	if( !check_flags( flags, function, error ) )
	{
		return -1;
	}
	const size_t width = character_width( base32_variant );

	size_t trimmed = 0;

	if( !trimmed_size_of( base32_stream, base32_stream_size, base32_variant, flags, trimmed, function, error ) )
	{
		return -1;
	}
	/* Without the flag the scan starts inside a line, so a line break at
	 * the very start is accepted (callers rely on that leniency). */
	line_scan scan {
		.scan_end         = trimmed,
		.follow_end       = trimmed,
		.width            = width,
		.line_limit       = line_limit( base32_variant ),
		.flags            = flags,
		.state            = ( flags & flag_strip_whitespace ) != 0 ? line_state::line_start : line_state::in_line,
		.test_empty_lines = true,
	};
	// Next byte to write, advanced by the byte converter across groups.
	size_t byte_stream_index = 0;
	// Padding of the previous group; a nonzero value means that group was short, so no group may
	// follow it.
	uint8_t padding_size = 0;

	const scan_result result = scan_lines( scan, character_reader { base32_stream, base32_variant },
	 [&]( size_t position, uint32_t, size_t &next_position, size_t &line_count )
	{
		/* Only the last group may be padded. */
		if( padding_size > 0 )
		{
			// The message names the 1st quintet of the group that follows a short one.
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: invalid 1st base32 quintet.", function );
			return -1;
		}
		uint64_t quintuplet = 0;
		// The group reader advances its own copy of the position; the scan learns where the group
		// ended through next_position.
		size_t group_index = position;

		// Bounded by the trimmed size, so the group reader never reads the trailing line breaks or
		// blanks; a line break inside a group fails there as a non-alphabet character.
		if( runic_base32_quintuplet_copy_from_base32_stream( &quintuplet, base32_stream, trimmed, &group_index, &padding_size, base32_variant, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to copy base32 quintuplet from base32 stream.", function );
			return -1;
		}
		// Fails when byte_stream has no room for the bytes this group carries.
		if( runic_base32_quintuplet_copy_to_byte_stream( quintuplet, byte_stream, byte_stream_size, &byte_stream_index, padding_size, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to copy base32 quintuplet to byte stream.", function );
			return -1;
		}
		// Only data characters count towards the line length: a padded group "MY======" adds 2.
		line_count += 8 - padding_size;
		// The scan resumes after the whole group, its '=' included.
		next_position = group_index;

		return 1;
	} );

	switch( result )
	{
		case scan_result::ok:
		// encoded_failed means the callback has already recorded its messages, so nothing is added
		// here.
		case scan_result::encoded_failed:
			break;

		case scan_result::line_length_mismatch:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: number of characters in line does not match character limit.", function );
			break;

		case scan_result::last_line_too_long:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: number of characters in last line exceed maximum.", function );
			break;

		default:
			set_invalid_character( scan.position, function, error );
			break;
	}
	// Any result but ok, encoded_failed included, returns -1.
	return result == scan_result::ok ? 1 : -1;
}

// Reports the exact size the encoder writes for byte_stream_size bytes, line breaks included.
int runic_base32_stream_size_from_byte_stream(
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     size_t *base32_stream_size,
     uint32_t base32_variant,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_byte_stream( byte_stream, byte_stream_size, function, error ) )
	{
		return -1;
	}
	if( base32_stream_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid base32 stream size.", function );
		return -1;
	}
	// The alphabet does not affect the size, so it is not tested here.
	if( !is_valid_line_limit( base32_variant ) || character_width( base32_variant ) == 0 )
	{
		set_unsupported_variant( function, error );
		return -1;
	}
	if( !encoded_size( byte_stream_size, base32_variant, *base32_stream_size ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid byte stream size value exceeds maximum.", function );
		return -1;
	}
	return 1;
}

// Encodes at index 0 and discards the final index; a failure adds a runtime message to the inner
// one.
int runic_base32_stream_copy_from_byte_stream(
     uint8_t *base32_stream,
     size_t base32_stream_size,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     uint32_t base32_variant,
     mishap_error_t **error )
{
	size_t base32_stream_index = 0;

	if( runic_base32_stream_with_index_copy_from_byte_stream( base32_stream, base32_stream_size, &base32_stream_index,
	     byte_stream, byte_stream_size, base32_variant, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy base32 stream from byte stream.", __func__ );
		return -1;
	}
	return 1;
}

// Encodes group by group from *base32_stream_index on and advances that index past everything it
// wrote, line breaks included.
int runic_base32_stream_with_index_copy_from_byte_stream(
     uint8_t *base32_stream,
     size_t base32_stream_size,
     size_t *base32_stream_index,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     uint32_t base32_variant,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_encoded_stream( base32_stream, base32_stream_size, "base32", function, error )
	 || !check_index( base32_stream_index, base32_stream_size, "base32 stream", function, error )
	 || !check_byte_stream( byte_stream, byte_stream_size, function, error ) )
	{
		return -1;
	}
	/* The width is needed for the room, so it is checked with the line
	 * limit rather than left to the group writer. */
	if( !is_valid_line_limit( base32_variant ) || character_width( base32_variant ) == 0 )
	{
		set_unsupported_variant( function, error );
		return -1;
	}
	size_t needed_size = 0;

	// The whole output must fit before any group is written, so this check fails before anything
	// is written; an overflowing size counts as too small.
	if( !encoded_size( byte_stream_size, base32_variant, needed_size )
	 || needed_size > base32_stream_size - *base32_stream_index )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: base32 stream is too small.", function );
		return -1;
	}
	const size_t width = character_width( base32_variant );
	const uint32_t limit = line_limit( base32_variant );

	size_t stream_index = *base32_stream_index;
	size_t byte_stream_index = 0;
	// Characters counted towards the current line, eight per group.
	size_t line_count = 0;

	// Each pass consumes up to five bytes; the converter advances byte_stream_index.
	while( byte_stream_index < byte_stream_size )
	{
		uint64_t quintuplet = 0;
		uint8_t padding_size = 0;

		// The loop condition keeps the index below the size, so the converter's index check
		// passes.
		if( runic_base32_quintuplet_copy_from_byte_stream( &quintuplet, byte_stream, byte_stream_size, &byte_stream_index, &padding_size, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to copy base32 quintuplet from byte stream.", function );
			return -1;
		}
		if( runic_base32_quintuplet_copy_to_base32_stream( quintuplet, base32_stream, base32_stream_size, &stream_index, padding_size, base32_variant, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to copy base32 quintuplet to base32 stream.", function );
			return -1;
		}
		/* A line holds eight groups, whatever their length. */
		if( limit != 0 )
		{
			// Every group counts eight, even a short last one, which is followed by a line break
			// either way.
			line_count += 8;

			// 64 is a multiple of 8, so the count meets the limit exactly: a line holds eight
			// groups, 40 bytes.
			if( line_count == limit )
			{
				write_character( base32_stream, stream_index, base32_variant, '\n' );
				stream_index += width;
				line_count = 0;
			}
		}
	}
	// A last partial line also ends in a line break; with no limit none is written.
	if( limit != 0 && line_count != 0 )
	{
		write_character( base32_stream, stream_index, base32_variant, '\n' );
		stream_index += width;
	}
	*base32_stream_index = stream_index;

	// No terminating zero follows the last character.
	return 1;
}
