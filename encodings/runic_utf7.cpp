/*
 * UTF-7 characters (RFC 2152). A code point that is not written directly goes
 * into a base64 run: '+', the base64 of its UTF-16 big-endian bytes, '-'. The
 * encoder closes the run after every code point; when the next one also goes
 * into base64 it steps back over that '-' and over the characters of the last,
 * incomplete group and writes them again with the new bytes, so consecutive
 * code points share one run. Groups are written and read by the base64 group
 * functions in the lenient mode (no '=').
 *
 * Deliberate choices against what other decoders do:
 * - the decoder accepts the apostrophe and the backslash written directly
 *   (iconv and ICU write the apostrophe so); the encoder writes the backslash
 *   in base64, since many decoders reject it written directly;
 * - the end of the stream closes a run, as RFC 2152 allows: "+AGE" is "a".
 */
#include "encodings/runic_utf7.h"

#include <array>
#include <cinttypes>

#include "encodings/runic_base64.h"
#include "encodings/runic_base_n.h"

namespace {

// Upper bound for stream sizes and accumulated sizes. The size function and both stream functions
// reject any value above it.
constexpr size_t maximum_size = runic_base_n::maximum_size;

// Normal base64 alphabet with lenient padding. A group of one or two bytes is therefore written as
// two or three characters.
constexpr uint32_t group_variant = RUNIC_BASE64_VARIANT_ALPHABET_NORMAL | RUNIC_BASE64_VARIANT_PADDING_LENIENT;

// Bit 31 of the state word. It is clear outside a run, and a state of 0 is the starting state for
// both directions.
constexpr uint32_t state_in_run = 0x80000000UL;

// Packs the two counts into bits 28-29 and 24-25 and the group bytes into bits 0-23. The counts
// are not masked, so callers pass values of at most 3. Example: state_word( 2, 2, 0x00e900 ) is
// 0xa200e900.
constexpr uint32_t state_word( uint32_t count_high, uint32_t count_low, uint32_t group )
{
	return state_in_run | ( count_high << 28 ) | ( count_low << 24 ) | ( group & 0x00ffffffUL );
}

constexpr uint32_t state_count_high( uint32_t state )
{
	return ( state >> 28 ) & 0x03;
}

constexpr uint32_t state_count_low( uint32_t state )
{
	return ( state >> 24 ) & 0x03;
}

// Per-byte flags combined in the character_classes table.
enum character_class : uint8_t
{
	class_none    = 0,
	class_decoded = 0x01, /* accepted written directly */
	class_encoded = 0x02, /* written directly */
	class_base64  = 0x04, /* a base64 character */
};

// Bytes 0x20 to 0x7d plus tab, LF and CR are both accepted and written directly. The tilde, DEL,
// bytes from 0x80 up and other control bytes get no direct flag.
constexpr std::array<uint8_t, 256> make_character_classes()
{
	std::array<uint8_t, 256> classes {};

	for( uint32_t byte = 0x20; byte <= 0x7d; byte++ )
	{
		classes[ byte ] = class_decoded | class_encoded;
	}
	for( uint32_t byte : { 0x09, 0x0a, 0x0d } )
	{
		classes[ byte ] = class_decoded | class_encoded;
	}
	// '+' opens a run, so it loses its direct flags. It is written as "+-" instead.
	classes[ '+' ] = class_none;
	classes[ '\'' ] = class_decoded;
	classes[ '\\' ] = class_decoded;

	// Each pass marks one upper-case letter and the lower-case letter at the same offset.
	for( uint32_t byte = 'A'; byte <= 'Z'; byte++ )
	{
		classes[ byte ] |= class_base64;
		classes[ byte + 'a' - 'A' ] |= class_base64;
	}
	for( uint32_t byte = '0'; byte <= '9'; byte++ )
	{
		classes[ byte ] |= class_base64;
	}
	classes[ '+' ] |= class_base64;
	classes[ '/' ] |= class_base64;

	return classes;
}

constexpr std::array<uint8_t, 256> character_classes = make_character_classes();

// Checks the table at compile time: the tilde and DEL are excluded, the apostrophe is accepted
// only, and '-' is both accepted and written directly.
static_assert( character_classes[ '~' ] == class_none && character_classes[ 0x7f ] == class_none );
static_assert( character_classes[ '\'' ] == class_decoded && character_classes[ '-' ] == ( class_decoded | class_encoded ) );

constexpr bool is_base64_character( uint8_t byte )
{
	return ( character_classes[ byte ] & class_base64 ) != 0;
}

/* Written as itself: 0x00, '+' (as "+-") and the direct characters. */
constexpr bool is_written_directly( runic_unicode_character_t code_point )
{
	// NUL and '+' are tested by value because their table entries have no direct flag. The < 0x80
	// test keeps the table index in range, so 0xE9 ('é') goes to base64.
	return code_point == 0 || code_point == '+'
	    || ( code_point < 0x80 && ( character_classes[ code_point ] & class_encoded ) != 0 );
}

constexpr runic_unicode_character_t encodable( runic_unicode_character_t code_point )
{
	// Values above U+10FFFF become the replacement character, so the surrogate split below never
	// sees them.
	return code_point > 0x10ffff ? RUNIC_UNICODE_REPLACEMENT_CHARACTER : code_point;
}

/* The UTF-16 big-endian bytes of a code point: 2, or 4 for a surrogate pair. */
size_t utf16_big_endian_bytes( runic_unicode_character_t code_point, uint8_t bytes[ 4 ] )
{
	// Code points in the Basic Multilingual Plane take two bytes, high byte first.
	if( code_point < 0x10000 )
	{
		bytes[ 0 ] = static_cast<uint8_t>( code_point >> 8 );
		bytes[ 1 ] = static_cast<uint8_t>( code_point );
		return 2;
	}
	// Example: U+1F600 gives value 0xF600, high 0xD83D and low 0xDE00, so the bytes are D8 3D DE
	// 00.
	const uint32_t value = code_point - 0x10000;
	const uint32_t high = 0xd800 + ( value >> 10 );
	const uint32_t low = 0xdc00 + ( value & 0x03ff );

	bytes[ 0 ] = static_cast<uint8_t>( high >> 8 );
	bytes[ 1 ] = static_cast<uint8_t>( high );
	bytes[ 2 ] = static_cast<uint8_t>( low >> 8 );
	bytes[ 3 ] = static_cast<uint8_t>( low );
	return 4;
}

void set_out_of_bounds( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
	 "%s: invalid UTF-7 stream character size value out of bounds.", function );
}

void set_too_small( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
	 "%s: UTF-7 stream too small.", function );
}

/* Characters a continued run takes back: the pending group's n + 1
 * characters when n is above 0, and the closing '-'. */
constexpr size_t run_end_size( uint32_t pending )
{
	// Example: 1 pending byte gives 3 characters, 2 pending bytes give 4, and 0 gives 1 (the '-'
	// only).
	return ( pending > 0 ? pending + 1 : 0 ) + 1;
}

} // namespace

// Adds to *utf7_stream_character_size rather than setting it, so the caller starts it and the
// state at 0 and keeps both over the whole string. Example: "éé" counts 5 for "+AOk-", then takes
// back 4 and ends at 8 for "+AOkA6Q-".
int runic_unicode_character_size_to_utf7_stream(
     runic_unicode_character_t unicode_character,
     size_t *utf7_stream_character_size,
     uint32_t *utf7_stream_base64_data,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( utf7_stream_character_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid UTF-7 stream character size.", function );
		return -1;
	}
	if( utf7_stream_base64_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid UTF-7 stream base64 data.", function );
		return -1;
	}
	unicode_character = encodable( unicode_character );

	const uint32_t state = *utf7_stream_base64_data;
	size_t size = *utf7_stream_character_size;

	// A direct character leaves the previous run's '-' counted in place and resets the state.
	if( is_written_directly( unicode_character ) )
	{
		*utf7_stream_character_size = size + ( unicode_character == '+' ? 2 : 1 );
		*utf7_stream_base64_data = 0;
		return 1;
	}
	uint32_t pending = 0;
	uint32_t group = 0;

	// Within a run, the characters counted for the last partial group and the '-' are removed
	// before the merged bytes are counted again. The count cannot drop below what was taken back.
	if( ( state & state_in_run ) != 0 )
	{
		pending = state_count_low( state );
		group = state & 0x00ffffffUL;

		const size_t taken_back = run_end_size( pending );

		if( size < taken_back )
		{
			set_out_of_bounds( function, error );
			return -1;
		}
		size -= taken_back;
	}
	else
	{
		// A new run adds its opening '+'.
		size += 1;
	}
	uint8_t bytes[ 4 ];
	const size_t number_of_bytes = utf16_big_endian_bytes( unicode_character, bytes );

	for( size_t byte_index = 0; byte_index < number_of_bytes; byte_index++ )
	{
		// The first byte of a group goes to bits 16-23, the second to 8-15 and the third to 0-7.
		// Each full group costs four characters.
		group |= static_cast<uint32_t>( bytes[ byte_index ] ) << ( 16 - 8 * pending );

		if( ++pending == 3 )
		{
			size += 4;
			group = 0;
			pending = 0;
		}
	}
	// An incomplete group of n bytes costs n + 1 characters, matching run_end_size.
	if( pending > 0 )
	{
		size += pending + 1;
	}
	size += 1;

	if( size > maximum_size )
	{
		set_out_of_bounds( function, error );
		return -1;
	}
	*utf7_stream_character_size = size;
	*utf7_stream_base64_data = state_word( pending, pending, group );

	return 1;
}

// Only the index and state are updated, and only on success. After a failure, bytes may already be
// written while *utf7_stream_index and the state keep their old values.
int runic_unicode_character_copy_to_utf7_stream(
     runic_unicode_character_t unicode_character,
     uint8_t *utf7_stream,
     size_t utf7_stream_size,
     size_t *utf7_stream_index,
     uint32_t *utf7_stream_base64_data,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( utf7_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid UTF-7 stream.", function );
		return -1;
	}
	if( utf7_stream_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid UTF-7 stream size value exceeds maximum.", function );
		return -1;
	}
	if( utf7_stream_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid UTF-7 stream index.", function );
		return -1;
	}
	if( utf7_stream_base64_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid UTF-7 stream base64 data.", function );
		return -1;
	}
	unicode_character = encodable( unicode_character );

	const uint32_t state = *utf7_stream_base64_data;
	size_t index = *utf7_stream_index;

	if( is_written_directly( unicode_character ) )
	{
		/* A run before it is already closed by its '-'. */
		const size_t length = unicode_character == '+' ? 2 : 1;

		// Testing the index before the subtraction keeps utf7_stream_size - index from wrapping.
		if( index >= utf7_stream_size || length > utf7_stream_size - index )
		{
			set_too_small( function, error );
			return -1;
		}
		utf7_stream[ index ] = static_cast<uint8_t>( unicode_character );

		if( unicode_character == '+' )
		{
			utf7_stream[ index + 1 ] = '-';
		}
		*utf7_stream_index = index + length;
		*utf7_stream_base64_data = 0;
		return 1;
	}
	uint32_t pending = 0;
	uint32_t group = 0;

	// Within a run, steps back over the last partial group and the '-' so they are rewritten with
	// the new bytes. The index must be the one the previous call returned.
	if( ( state & state_in_run ) != 0 )
	{
		pending = state_count_low( state );
		group = state & 0x00ffffffUL;

		const size_t step_back = run_end_size( pending );

		if( index < step_back )
		{
			set_out_of_bounds( function, error );
			return -1;
		}
		index -= step_back;
	}
	else
	{
		if( index >= utf7_stream_size )
		{
			set_too_small( function, error );
			return -1;
		}
		utf7_stream[ index++ ] = '+';
	}
	uint8_t bytes[ 4 ];
	const size_t number_of_bytes = utf16_big_endian_bytes( unicode_character, bytes );

	auto write_group = [ & ]( uint8_t padding_size )
	{
		// Passes padding 3 - pending, so one pending byte yields two characters and two yield
		// three, as the size function counts.
		if( runic_base64_triplet_copy_to_base64_stream( group, utf7_stream, utf7_stream_size, &index, padding_size, group_variant, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
			 "%s: unable to set base64 encoded UTF-7 characters.", function );
			return false;
		}
		return true;
	};
	for( size_t byte_index = 0; byte_index < number_of_bytes; byte_index++ )
	{
		group |= static_cast<uint32_t>( bytes[ byte_index ] ) << ( 16 - 8 * pending );

		if( ++pending == 3 )
		{
			if( !write_group( 0 ) )
			{
				return -1;
			}
			group = 0;
			pending = 0;
		}
	}
	/* The incomplete group is written provisionally and stays pending. */
	if( pending > 0 && !write_group( static_cast<uint8_t>( 3 - pending ) ) )
	{
		return -1;
	}
	if( index >= utf7_stream_size )
	{
		set_too_small( function, error );
		return -1;
	}
	utf7_stream[ index++ ] = '-';

	*utf7_stream_index = index;
	*utf7_stream_base64_data = state_word( pending, pending, group );

	return 1;
}

// Example with "+AOkA6Q-": the first call reads the group AOkA (00 E9 00), returns U+00E9 and
// keeps state used 2, held 3. The second call takes the last 00, reads "6Q" as E9 with held 1,
// returns U+00E9 and consumes the '-'.
int runic_unicode_character_copy_from_utf7_stream(
     runic_unicode_character_t *unicode_character,
     const uint8_t *utf7_stream,
     size_t utf7_stream_size,
     size_t *utf7_stream_index,
     uint32_t *utf7_stream_base64_data,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( unicode_character == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid Unicode character.", function );
		return -1;
	}
	if( utf7_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid UTF-7 stream.", function );
		return -1;
	}
	if( utf7_stream_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid UTF-7 stream size value exceeds maximum.", function );
		return -1;
	}
	if( utf7_stream_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid UTF-7 stream index.", function );
		return -1;
	}
	if( utf7_stream_base64_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid UTF-7 base64 data.", function );
		return -1;
	}
	size_t index = *utf7_stream_index;

	// At the end of the stream, a call still succeeds when the state holds a whole unearned unit.
	// Then used < held, so the checks below never read utf7_stream[ index ].
	if( index >= utf7_stream_size && !runic_internal_utf7_state_holds_unit( *utf7_stream_base64_data ) )
	{
		set_too_small( function, error );
		return -1;
	}
	uint32_t state = *utf7_stream_base64_data;
	uint32_t used = state_count_high( state );
	uint32_t held = state_count_low( state );
	uint32_t group = state & 0x00ffffffUL;

	/* A used-up group followed by a character outside base64 ends the run. */
	if( ( state & state_in_run ) != 0 && used >= held && !is_base64_character( utf7_stream[ index ] ) )
	{
		state = 0;
	}
	if( ( state & state_in_run ) == 0 )
	{
		const uint8_t byte = utf7_stream[ index ];

		if( byte == '+' )
		{
			// A '+' in the last byte has neither a '-' nor base64 after it, so it is rejected.
			if( index + 1 >= utf7_stream_size )
			{
				set_out_of_bounds( function, error );
				return -1;
			}
			if( utf7_stream[ index + 1 ] == '-' )
			{
				*unicode_character = '+';
				*utf7_stream_index = index + 2;
				*utf7_stream_base64_data = 0;
				return 1;
			}
			index++;
			used = 0;
			held = 0;
			group = 0;
		}
		else
		{
			// NUL is accepted even though its class is none. The tilde, DEL, bytes from 0x80 up
			// and control bytes other than tab, LF and CR are rejected.
			if( byte != 0 && ( character_classes[ byte ] & class_decoded ) == 0 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
				 "%s: invalid directly encoded UTF-7 character byte: 0x%02" PRIx8 ".", function, byte );
				return -1;
			}
			*unicode_character = byte;
			*utf7_stream_index = index + 1;
			*utf7_stream_base64_data = 0;
			return 1;
		}
	}
	/* The next byte of the run, reading the next group when the current one
	 * is used up. A group is up to four base64 characters; the first other
	 * character, or the end of the stream, ends it. */
	auto next_byte = [ & ]( uint8_t &byte, bool fourth_of_pair )
	{
		if( used >= held )
		{
			size_t group_end = index;

			// Passing group_end as the size keeps the base64 reader within at most four base64
			// characters of this run.
			while( group_end < utf7_stream_size && group_end - index < 4 && is_base64_character( utf7_stream[ group_end ] ) )
			{
				group_end++;
			}
			uint8_t padding_size = 0;

			if( runic_base64_triplet_copy_from_base64_stream( &group, utf7_stream, group_end, &index, &padding_size, group_variant, error ) != 1 )
			{
				// fourth_of_pair only chooses which error message is added.
				if( fourth_of_pair )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
					 "%s: unable to retrieve base64 encoded UTF-7 characters.", function );
				}
				else
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_OUTPUT_FAILED,
					 "%s: unable to copy base64 encoded UTF-7 characters.", function );
				}
				return false;
			}
			// Padding 0 means a full group of three bytes. Two characters give padding 2 and held
			// 1.
			held = 3 - padding_size;
			used = 0;
		}
		byte = static_cast<uint8_t>( group >> ( 16 - 8 * used ) );
		used++;
		return true;
	};
	uint8_t bytes[ 4 ] = {};

	if( !next_byte( bytes[ 0 ], false ) || !next_byte( bytes[ 1 ], false ) )
	{
		return -1;
	}
	runic_unicode_character_t code_point = ( static_cast<uint32_t>( bytes[ 0 ] ) << 8 ) | bytes[ 1 ];

	// A high surrogate needs two more bytes. For example, D8 3D then DE 00 combine to 0x1F600. A
	// high surrogate not followed by a low one yields the replacement character, and the unit read
	// is used up.
	if( code_point >= 0xd800 && code_point <= 0xdbff )
	{
		if( !next_byte( bytes[ 2 ], false ) || !next_byte( bytes[ 3 ], true ) )
		{
			return -1;
		}
		const uint32_t low = ( static_cast<uint32_t>( bytes[ 2 ] ) << 8 ) | bytes[ 3 ];

		if( low >= 0xdc00 && low <= 0xdfff )
		{
			code_point = ( ( code_point - 0xd800 ) << 10 ) + ( low - 0xdc00 ) + 0x10000;
		}
		else
		{
			code_point = RUNIC_UNICODE_REPLACEMENT_CHARACTER;
		}
	}
	// Checked only once the group is used up; otherwise the state keeps the remaining bytes for
	// the next call.
	if( used >= held && ( index >= utf7_stream_size || utf7_stream[ index ] == '-' ) )
	{
		/* The run ends at its '-' (consumed) or at the end of the stream. */
		if( index < utf7_stream_size )
		{
			index++;
		}
		state = 0;
	}
	else
	{
		state = state_word( used, held, group );
	}
	*unicode_character = code_point;
	*utf7_stream_index = index;
	*utf7_stream_base64_data = state;

	return 1;
}
