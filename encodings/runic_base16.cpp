/*
 * Base16 streams. The decoders trim line breaks (and, with the flag, blanks)
 * from the end, then run the shared line scan: every line but the last holds
 * exactly the line limit, the last at most the limit. The size function scans
 * from the start of a line; the copy function starts inside a line when the
 * flag is clear, so a leading line break there is accepted (callers rely on
 * that leniency). The two digits of a pair always stand next to each other.
 */
#include "encodings/runic_base16.h"

#include <sys/types.h>

#include "encodings/runic_base_n.h"

namespace {

using namespace runic_base_n;
using namespace runic_base_n::arguments;

// Letter-case codes compared against letter_case_or_alphabet( variant ); check_variant accepts
// only these three, and the encoder writes lowercase digits only for case_lower.
constexpr uint32_t case_lower = 1;
constexpr uint32_t case_mixed = 2;
constexpr uint32_t case_upper = 3;

/* The digit's value under the letter case, or -1. */
constexpr int digit_value( uint32_t character, uint32_t letter_case )
{
	// Decimal digits are accepted under every letter case.
	if( character >= '0' && character <= '9' )
	{
		return static_cast<int>( character - '0' );
	}
	// Uppercase letters count unless only lowercase is allowed, so 'C' gives 12 under case_mixed
	// or case_upper and -1 under case_lower.
	if( character >= 'A' && character <= 'F' && letter_case != case_lower )
	{
		return static_cast<int>( character - 'A' + 10 );
	}
	// Lowercase letters count unless only uppercase is allowed; every other character, a line
	// break or blank included, gives -1.
	if( character >= 'a' && character <= 'f' && letter_case != case_upper )
	{
		return static_cast<int>( character - 'a' + 10 );
	}
	return -1;
}

// These pin the case rules at compile time, so a change to digit_value that lets a letter through
// in the wrong case fails the build.
static_assert( digit_value( 'a', case_upper ) == -1 && digit_value( 'a', case_mixed ) == 10 );
static_assert( digit_value( 'F', case_lower ) == -1 && digit_value( 'F', case_upper ) == 15 );

// Accepts a line limit of 0, 64 or 76, a letter case of 1 to 3 and a nonzero character width;
// anything else records an unsupported-value error. Both nonzero limits are even, which the
// encoder's line counting relies on.
bool check_variant( uint32_t variant, const char *function, mishap_error_t **error )
{
	const uint32_t limit = line_limit( variant );
	const uint32_t letter_case = letter_case_or_alphabet( variant );

	if( ( limit != 0 && limit != 64 && limit != 76 )
	 || letter_case < case_lower || letter_case > case_upper
	 || character_width( variant ) == 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported base16 variant.", function );
		return false;
	}
	return true;
}

// Delegates to the shared stream check, naming the stream "base16" in its messages.
bool check_base16_stream( const uint8_t *base16_stream, size_t base16_stream_size, const char *function, mishap_error_t **error )
{
	return check_encoded_stream( base16_stream, base16_stream_size, "base16", function, error );
}

// Shared by every place where the byte count does not split into whole characters or whole digit
// pairs.
void set_invalid_size( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
	 "%s: invalid base16 stream size.", function );
}

/* Reads one character through the public character reader, so that a
 * character above 0xFF reports both messages. */
struct character_reader
{
	// Start of the stream; the positions handed to the call operator are byte offsets from here.
	const uint8_t *stream;
	uint32_t variant;
	const char *function;
	// Error slot the messages are added to, shared with the calling function.
	mishap_error_t **error;

	// Reads the character at byte offset position through the public single-character reader,
	// which also rejects a zero width and values above 0xFF; on failure a second message naming
	// the position is added, and false stops the trim or scan.
	bool operator()( size_t position, uint32_t &character ) const
	{
		if( runic_base16_character_copy_from_base16_stream( &character, &stream[ position ], variant, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_CONVERSION, MISHAP_CONVERSION_ERROR_INPUT_FAILED,
			 "%s: unable to copy base16 character at index: %zd.", function, static_cast<ssize_t>( position ) );
			return false;
		}
		return true;
	}
};

/* Trims the tail and prepares the scan; false after recording a failure. */
bool prepare_scan(
      const uint8_t *base16_stream,
      size_t base16_stream_size,
      uint32_t variant,
      uint8_t flags,
      line_state initial_state,
      line_scan &scan,
      const char *function,
      mishap_error_t **error )
{
	// Bytes per character for the variant; every position below is in bytes, not characters.
	const size_t width = character_width( variant );

	/* A partial character at the end is rejected rather than ignored. */
	if( base16_stream_size % width != 0 )
	{
		// For example a 5-byte stream of two-byte units ends in half a character.
		set_invalid_size( function, error );
		return false;
	}
	// A negative result means the reader failed and has already recorded why.
	const int64_t trimmed_size = trim_tail( base16_stream_size, width, flags,
	                                        character_reader { base16_stream, variant, function, error } );
	if( trimmed_size < 0 )
	{
		return false;
	}
	// Known to be non-negative here, so the conversion keeps the value.
	const auto trimmed = static_cast<size_t>( trimmed_size );

	// The scan covers only the trimmed bytes; follow_end lies one character before their end and
	// is clamped at 0 when less than one character remains.
	scan = line_scan {
		.scan_end         = trimmed,
		.follow_end       = trimmed >= width ? trimmed - width : 0,
		.width            = width,
		.line_limit       = line_limit( variant ),
		.flags            = flags,
		.state            = initial_state,
		.test_empty_lines = true,
	};
	return true;
}

} // namespace

// Reads one character at the given address with the variant's width, without regard to letter case
// or line limit, and rejects values that cannot be a byte.
int runic_base16_character_copy_from_base16_stream(
     uint32_t *base16_character,
     const uint8_t *base16_stream,
     uint32_t base16_variant,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( base16_character == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid base16 character.", function );
		return -1;
	}
	if( base16_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid base16 stream.", function );
		return -1;
	}
	// A zero width would leave read_character nothing to read, so it is rejected before the read.
	if( character_width( base16_variant ) == 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported base16 variant.", function );
		return -1;
	}
	// Position 0, because callers pass the address of the character itself rather than of the
	// stream.
	const uint32_t character = read_character( base16_stream, 0, base16_variant );

	// Units of two or four bytes can hold values above 0xFF, which no digit or line break has.
	if( character > 0xff )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: invalid base16 character.", function );
		return -1;
	}
	*base16_character = character;

	return 1;
}

// Validates the whole stream with the line rules and returns the number of bytes it decodes to,
// without writing any.
int runic_base16_stream_size_to_byte_stream(
     const uint8_t *base16_stream,
     size_t base16_stream_size,
     size_t *byte_stream_size,
     uint32_t base16_variant,
     uint8_t flags,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_base16_stream( base16_stream, base16_stream_size, function, error ) )
	{
		return -1;
	}
	if( byte_stream_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte stream size.", function );
		return -1;
	}
	if( !check_variant( base16_variant, function, error )
	 || !check_flags( flags, function, error ) )
	{
		return -1;
	}
	line_scan scan {};

	// Always from a line start, so here a line break at the very start fails, where the copy
	// function without the flag accepts it.
	if( !prepare_scan( base16_stream, base16_stream_size, base16_variant, flags, line_state::line_start, scan, function, error ) )
	{
		return -1;
	}
	const uint32_t letter_case = letter_case_or_alphabet( base16_variant );

	// Returns 0 for a non-digit, leaving that character to the scan's own handling, and 1 after
	// counting one digit towards the line length.
	auto count_digit = [ letter_case ]( size_t, uint32_t character, size_t &, size_t &line_count )
	{
		if( digit_value( character, letter_case ) < 0 )
		{
			return 0;
		}
		line_count++;
		return 1;
	};
	const scan_result result = scan_lines( scan, character_reader { base16_stream, base16_variant, function, error }, count_digit );

	// set_scan_failure turns the scan result into a message at the position where the scan
	// stopped.
	if( result != scan_result::ok )
	{
		set_scan_failure( result, scan.position, "base16", function, error );
		return -1;
	}
	// Both values are in bytes, so a pair spans twice the width. For example the two-byte-unit
	// stream "AB\nCD" trims to 10 bytes, the line break takes 2, leaving 8 bytes of digits, which
	// is 8 / 4 = 2 decoded bytes.
	const size_t digits_size = scan.scan_end - scan.whitespace_size;
	const size_t pair_size = 2 * scan.width;

	// An odd digit count such as "ABC" leaves half a byte and fails.
	if( digits_size % pair_size != 0 )
	{
		set_invalid_size( function, error );
		return -1;
	}
	*byte_stream_size = digits_size / pair_size;

	return 1;
}

// Decodes the stream into byte_stream, checking the line rules again while it writes; bytes after
// the last decoded one are left untouched.
int runic_base16_stream_copy_to_byte_stream(
     const uint8_t *base16_stream,
     size_t base16_stream_size,
     uint8_t *byte_stream,
     size_t byte_stream_size,
     uint32_t base16_variant,
     uint8_t flags,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_base16_stream( base16_stream, base16_stream_size, function, error )
	 || !check_byte_stream( byte_stream, byte_stream_size, function, error )
	 || !check_variant( base16_variant, function, error )
	 || !check_flags( flags, function, error ) )
	{
		return -1;
	}
	// With the strip flag the scan starts at a line start; without it, inside a line.
	const line_state initial_state = ( flags & flag_strip_whitespace ) != 0 ? line_state::line_start : line_state::in_line;

	line_scan scan {};

	if( !prepare_scan( base16_stream, base16_stream_size, base16_variant, flags, initial_state, scan, function, error ) )
	{
		return -1;
	}
	const uint32_t letter_case = letter_case_or_alphabet( base16_variant );
	// Cached for the callback, which reads the second digit directly and must stay within the
	// trimmed bytes.
	const size_t trimmed_size = scan.scan_end;
	const size_t width = scan.width;

	// Next byte to write; the callback advances it across all its calls.
	size_t byte_index = 0;

	// Called by the scan at each position that starts a pair: it decodes both digits, writes one
	// byte and tells the scan to resume after the pair.
	auto decode_pair = [ & ]( size_t position, uint32_t character, size_t &next_position, size_t &line_count )
	{
		const int high = digit_value( character, letter_case );

		if( high < 0 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: invalid base16 character stream at index: %zd.", function, static_cast<ssize_t>( position ) );
			return -1;
		}
		/* The second digit follows directly; it must be in the stream. */
		const size_t second_position = position + width;

		// The first digit is the last character, as in "ABC", where the digit at 2 would need its
		// partner at 3, the trimmed end.
		if( second_position >= trimmed_size )
		{
			set_invalid_size( function, error );
			return -1;
		}
		// Read directly rather than through the scan, so a line break between the two digits is an
		// invalid character here.
		const int low = digit_value( read_character( base16_stream, second_position, base16_variant ), letter_case );

		if( low < 0 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: invalid base16 character stream at index: %zd.", function, static_cast<ssize_t>( second_position ) );
			return -1;
		}
		// Tested only after both digits are valid, so a bad digit is reported before a short
		// output buffer.
		if( byte_index >= byte_stream_size )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: byte stream is too small.", function );
			return -1;
		}
		// For example 'A' and 'f' under case_mixed give 10 and 15, so the byte is 0xAF.
		byte_stream[ byte_index++ ] = static_cast<uint8_t>( ( high << 4 ) | low );
		// Both digits count towards the line length the scan checks against the limit.
		line_count += 2;
		next_position = second_position + width;
		return 1;
	};
	const scan_result result = scan_lines( scan, character_reader { base16_stream, base16_variant, function, error }, decode_pair );

	if( result != scan_result::ok )
	{
		set_scan_failure( result, scan.position, "base16", function, error );
		return -1;
	}
	return 1;
}

namespace {

/* The encoded size of byte_stream_size bytes, or false on overflow. */
bool encoded_size( size_t byte_stream_size, uint32_t variant, size_t &base16_stream_size )
{
	// Two characters per byte, held in 64 bits so that a size near the top of size_t does not
	// wrap.
	uint64_t characters = 2 * static_cast<uint64_t>( byte_stream_size );

	// Each step returns false on overflow: first the line breaks are added to the characters, then
	// the total is scaled by the width.
	return add_line_breaks( characters, line_limit( variant ) )
	    && stream_size_of( characters, character_width( variant ), base16_stream_size );
}

} // namespace

// Gives the exact size the encoder writes for byte_stream_size bytes, so that a buffer of that
// size is enough for the copy.
int runic_base16_stream_size_from_byte_stream(
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     size_t *base16_stream_size,
     uint32_t base16_variant,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_byte_stream( byte_stream, byte_stream_size, function, error ) )
	{
		return -1;
	}
	if( base16_stream_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid base16 stream size.", function );
		return -1;
	}
	if( !check_variant( base16_variant, function, error ) )
	{
		return -1;
	}
	// Only overflow of the size computation ends here.
	if( !encoded_size( byte_stream_size, base16_variant, *base16_stream_size ) )
	{
		set_byte_stream_size_exceeds_maximum( function, error );
		return -1;
	}
	return 1;
}

// Encodes at index 0 and discards the final index; on failure a runtime message is added to the
// inner one.
int runic_base16_stream_copy_from_byte_stream(
     uint8_t *base16_stream,
     size_t base16_stream_size,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     uint32_t base16_variant,
     mishap_error_t **error )
{
	size_t base16_stream_index = 0;

	if( runic_base16_stream_with_index_copy_from_byte_stream( base16_stream, base16_stream_size, &base16_stream_index,
	     byte_stream, byte_stream_size, base16_variant, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy base16 stream from byte stream.", __func__ );
		return -1;
	}
	return 1;
}

// Writes two digits per byte, high nibble first, from *base16_stream_index on, and advances that
// index past everything it wrote.
int runic_base16_stream_with_index_copy_from_byte_stream(
     uint8_t *base16_stream,
     size_t base16_stream_size,
     size_t *base16_stream_index,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     uint32_t base16_variant,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !check_base16_stream( base16_stream, base16_stream_size, function, error ) )
	{
		return -1;
	}
	if( !check_index( base16_stream_index, base16_stream_size, "base16 stream", function, error )
	 || !check_byte_stream( byte_stream, byte_stream_size, function, error )
	 || !check_variant( base16_variant, function, error ) )
	{
		return -1;
	}
	size_t needed_size = 0;

	if( !encoded_size( byte_stream_size, base16_variant, needed_size ) )
	{
		set_byte_stream_size_exceeds_maximum( function, error );
		return -1;
	}
	size_t index = *base16_stream_index;

	// Assumes check_index has accepted the index, so the subtraction does not wrap.
	if( needed_size > base16_stream_size - index )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: base16 stream is too small.", function );
		return -1;
	}
	// Only case_lower writes lowercase digits; case_mixed and case_upper both write uppercase.
	const char *digits = letter_case_or_alphabet( base16_variant ) == case_lower ? "0123456789abcdef" : "0123456789ABCDEF";
	const uint32_t limit = line_limit( base16_variant );
	const size_t width = character_width( base16_variant );

	// Characters written on the current line; it stays 0 when there is no limit.
	uint32_t line_count = 0;

	for( size_t byte_index = 0; byte_index < byte_stream_size; byte_index++ )
	{
		const uint8_t byte = byte_stream[ byte_index ];

		// For example the byte 0x3C becomes '3' and then 'C'.
		write_character( base16_stream, index, base16_variant, static_cast<uint8_t>( digits[ byte >> 4 ] ) );
		index += width;
		write_character( base16_stream, index, base16_variant, static_cast<uint8_t>( digits[ byte & 0x0f ] ) );
		index += width;

		if( limit != 0 )
		{
			line_count += 2;

			/* 64 and 76 are even, so the count meets the limit exactly. */
			if( line_count >= limit )
			{
				// A line that has reached the limit ends in a line break and the count starts
				// again.
				write_character( base16_stream, index, base16_variant, '\n' );
				index += width;
				line_count = 0;
			}
		}
	}
	// A last partial line also ends in a line break, so 40 bytes under the 64 limit give 64
	// digits, a break, 16 digits and a break: 82 characters. With no limit no line break is
	// written at all.
	if( line_count != 0 )
	{
		write_character( base16_stream, index, base16_variant, '\n' );
		index += width;
	}
	*base16_stream_index = index;

	// No terminating zero follows the last character.
	return 1;
}
