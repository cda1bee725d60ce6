/*
 * GUIDs: the text of random identifiers against Python's uuid (bytes_le for
 * the little-endian stream, bytes for the big-endian one), texts parsed back
 * to their bytes in every width, the flags, the room, and a parse that stops
 * on a bad character leaving the identifier and the index as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "values/onyx_identifier.h"
#include "values/tests/value_test_support.h"

using value_test::error_handle;
using value_test::narrow;
using value_test::widen;

namespace {

// Writes two lower-case hex digits per byte, so {0x00, 0xab} becomes "00ab", the form that
// bytes.fromhex in the Python script reads.
std::string hexadecimal_of( const std::vector<uint8_t> &bytes )
{
	std::string text;
	// Two digits plus the NUL that snprintf always writes.
	char digits[ 3 ];
	for( uint8_t byte : bytes )
	{
		snprintf( digits, sizeof( digits ), "%02x", byte );
		text += digits;
	}
	return text;
}

// Writes the identifier through the writer for the unit width and expects success. The unit just
// before the returned index must be the NUL, so the index ends one past the terminator. The units
// are then narrowed back to a std::string for comparison.
template <typename Unit>
std::string write( const onyx_identifier_t &identifier, uint32_t flags )
{
	// The buffer is prefilled with 0x7f rather than zeros, so the NUL check can only pass if the
	// writer stored the terminator itself.
	std::vector<Unit> string( 40, 0x7f );
	size_t index = 0;
	error_handle error;
	int result = -1;

	// if constexpr compiles only the call whose pointer type matches Unit, so the other two never
	// see a mismatched buffer.
	if constexpr( sizeof( Unit ) == 1 )
	{
		result = onyx_identifier_copy_to_utf8_string_with_index( &identifier, string.data(), string.size(), &index, flags, error.get() );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		result = onyx_identifier_copy_to_utf16_string_with_index( &identifier, string.data(), string.size(), &index, flags, error.get() );
	}
	else
	{
		result = onyx_identifier_copy_to_utf32_string_with_index( &identifier, string.data(), string.size(), &index, flags, error.get() );
	}
	EXPECT_EQ( result, 1 ) << error.text();
	EXPECT_EQ( string[ index - 1 ], 0 );
	return narrow( string );
}

// The index is read and updated in place. On request the error text is copied out, and the
// library's 1 or -1 is returned unchanged so callers can test failures.
template <typename Unit>
int parse( onyx_identifier_t &identifier, const std::vector<Unit> &string, size_t &index, uint32_t flags, std::string *message = nullptr )
{
	error_handle error;
	int result = -1;

	if constexpr( sizeof( Unit ) == 1 )
	{
		result = onyx_identifier_copy_from_utf8_string_with_index( &identifier, string.data(), string.size(), &index, flags, error.get() );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		result = onyx_identifier_copy_from_utf16_string_with_index( &identifier, string.data(), string.size(), &index, flags, error.get() );
	}
	else
	{
		result = onyx_identifier_copy_from_utf32_string_with_index( &identifier, string.data(), string.size(), &index, flags, error.get() );
	}
	if( message != nullptr )
	{
		*message = error.text();
	}
	return result;
}

// Reads exactly 16 bytes in the given byte order and fails the test if the reader refuses them.
onyx_identifier_t read( const std::vector<uint8_t> &bytes, int byte_order )
{
	onyx_identifier_t identifier {};
	error_handle error;
	EXPECT_EQ( onyx_identifier_copy_from_byte_stream( &identifier, bytes.data(), bytes.size(), byte_order, error.get() ), 1 ) << error.text();
	return identifier;
}

// Writes the identifier back to 16 bytes, so parsed identifiers can be compared byte for byte.
std::vector<uint8_t> bytes_of( const onyx_identifier_t &identifier, int byte_order )
{
	std::vector<uint8_t> bytes( 16 );
	error_handle error;
	EXPECT_EQ( onyx_identifier_copy_to_byte_stream( &identifier, bytes.data(), 16, byte_order, error.get() ), 1 ) << error.text();
	return bytes;
}

TEST( Guid, TextAgreesWithPythonUuid )
{
	// A fixed seed keeps the 300 random identifiers stable between runs.
	std::mt19937 generator( 26 );
	// Ascending bytes, all zeros and all 0xff come before the random samples.
	std::vector<std::vector<uint8_t>> samples = {
		{ 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff },
		std::vector<uint8_t>( 16, 0 ), std::vector<uint8_t>( 16, 0xff ),
	};
	for( int sample = 0; sample < 300; sample++ )
	{
		std::vector<uint8_t> bytes( 16 );
		for( uint8_t &byte : bytes )
		{
			byte = static_cast<uint8_t>( generator() );
		}
		samples.push_back( bytes );
	}
	std::vector<std::string> lines;
	for( const auto &bytes : samples )
	{
		lines.push_back( hexadecimal_of( bytes ) );
	}
	// Python prints the bytes_le reading and the bytes reading on one line, separated by a space.
	// Each is 36 characters, hence substr(0, 36) and substr(37).
	const std::vector<std::string> expected = value_test::python_lines(
	 "import sys, uuid\n"
	 "for line in sys.stdin:\n"
	 "    data = bytes.fromhex(line.strip())\n"
	 "    print(uuid.UUID(bytes_le=data), uuid.UUID(bytes=data))\n",
	 lines );
	ASSERT_EQ( expected.size(), samples.size() );

	for( size_t entry = 0; entry < samples.size(); entry++ )
	{
		SCOPED_TRACE( lines[ entry ] );
		const std::string little_endian = expected[ entry ].substr( 0, 36 );
		const std::string big_endian = expected[ entry ].substr( 37 );
		std::string upper = little_endian;
		for( char &character : upper )
		{
			character = static_cast<char>( toupper( character ) );
		}
		// Read little-endian, the identifier's text must match uuid's bytes_le form.
		const onyx_identifier_t identifier = read( samples[ entry ], 'l' );

		EXPECT_EQ( write<uint8_t>( identifier, ONYX_FORMAT_LOWER_CASE ), little_endian );
		// Braces add one unit at each end, so this text is 38 characters.
		EXPECT_EQ( write<uint16_t>( identifier, ONYX_FORMAT_UPPER_CASE | ONYX_FORMAT_BRACES ), "{" + upper + "}" );
		// With both case flags set, the expected text is upper case.
		EXPECT_EQ( write<uint32_t>( identifier, ONYX_FORMAT_LOWER_CASE | ONYX_FORMAT_UPPER_CASE ), upper );
		// The same bytes read big-endian must match uuid's bytes form.
		EXPECT_EQ( write<uint8_t>( read( samples[ entry ], 'b' ), ONYX_FORMAT_LOWER_CASE ), big_endian );

		/* Back from the text, in every width. */
		for( uint32_t flags : { 0x01U, 0x03U } )
		{
			onyx_identifier_t parsed {};
			size_t index = 0;
			// Both flag values accept the lower-case text. The index stops after the 36
			// characters, since no NUL is needed.
			ASSERT_EQ( parse( parsed, widen<uint16_t>( little_endian ), index, flags ), 1 );
			EXPECT_EQ( index, 36 );
			EXPECT_EQ( bytes_of( parsed, 'l' ), samples[ entry ] );
		}
		onyx_identifier_t parsed {};
		size_t index = 0;
		// With flags 0x06 the parser needs the braces and upper-case digits, and the index
		// advances 38.
		ASSERT_EQ( parse( parsed, widen<uint32_t>( "{" + upper + "}" ), index, 0x06 ), 1 );
		EXPECT_EQ( index, 38 );
		EXPECT_EQ( bytes_of( parsed, 'l' ), samples[ entry ] );
		index = 0;
		// The big-endian text parses back to the sample only when written out big-endian again.
		ASSERT_EQ( parse( parsed, widen<uint8_t>( big_endian ), index, 0x01 ), 1 );
		EXPECT_EQ( bytes_of( parsed, 'b' ), samples[ entry ] );
	}
}

TEST( Guid, ByteOrderSwapsOnlyTheFirstThreeFields )
{
	// Only the first 16 of these 17 bytes are read. The expected output reverses the first four
	// bytes and each of the next two pairs, and leaves the last eight as they were.
	const std::vector<uint8_t> bytes = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x42 };

	EXPECT_EQ( bytes_of( read( bytes, 'l' ), 'b' ),
	           ( std::vector<uint8_t> { 0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff } ) );

	onyx_identifier_t identifier {};
	uint8_t target[ 15 ];
	error_handle error;

	// Fifteen bytes are too few in either direction; 'n' is not an accepted byte order.
	EXPECT_EQ( onyx_identifier_copy_from_byte_stream( &identifier, bytes.data(), 15, 'l', error.get() ), -1 );
	EXPECT_EQ( error.text(), "onyx_identifier_copy_from_byte_stream: byte stream too small." );
	error.clear();
	EXPECT_EQ( onyx_identifier_copy_to_byte_stream( &identifier, target, 15, 'l', error.get() ), -1 );
	EXPECT_EQ( error.text(), "onyx_identifier_copy_to_byte_stream: byte stream too small." );
	error.clear();
	EXPECT_EQ( onyx_identifier_copy_from_byte_stream( &identifier, bytes.data(), 16, 'n', error.get() ), -1 );
	EXPECT_EQ( error.text(), "onyx_identifier_copy_from_byte_stream: unsupported byte order." );
	error.clear();
	// SIZE_MAX fails with its own message, distinct from the too-small message for 15 bytes.
	EXPECT_EQ( onyx_identifier_copy_from_byte_stream( &identifier, bytes.data(), SIZE_MAX, 'l', error.get() ), -1 );
	EXPECT_EQ( error.text(), "onyx_identifier_copy_from_byte_stream: byte stream size exceeds maximum." );
}

TEST( Guid, FlagsAndSizes )
{
	const onyx_identifier_t identifier {};

	struct
	{
		uint32_t flags;
		// A size of 0 marks the flag values that must be refused.
		size_t size;        /* 0 on failure */
		const char *size_message;
		const char *parse_message;
		int32_t parse_domain;
	} cases[] = {
		{ 0x01, 37, "", "", 0 },
		{ 0x02, 37, "", "", 0 },
		{ 0x03, 37, "", "", 0 },
		{ 0x05, 39, "", "", 0 },
		{ 0x06, 39, "", "", 0 },
		{ 0x07, 39, "", "", 0 },
		{ 0x00, 0, "missing string format flags.", "missing string format flags.", MISHAP_ERROR_DOMAIN_RUNTIME },
		{ 0x04, 0, "missing string format flags.", "missing string format flags.", MISHAP_ERROR_DOMAIN_RUNTIME },
		{ 0x09, 0, "unsupported string format flags: 0x00000009.", "unsupported string format flags: 0x00000009.", MISHAP_ERROR_DOMAIN_ARGUMENTS },
	};
	// Case flags 0x01 and 0x02 alone or together need 37 units, 36 characters plus NUL. Adding
	// braces (0x04) makes it 39. 0x00 and 0x04 have no case flag. 0x09 sets the unknown bit 0x08
	// and is reported with its value.
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.flags );
		size_t size = 0;
		error_handle error;

		// A valid flag value gives 1 and a size; any other gives -1.
		EXPECT_EQ( onyx_identifier_get_string_size( &identifier, &size, test_case.flags, error.get() ), test_case.size != 0 ? 1 : -1 );
		if( test_case.size != 0 )
		{
			EXPECT_EQ( size, test_case.size );
			continue;
		}
		EXPECT_EQ( error.text(), std::string( "onyx_identifier_get_string_size: " ) + test_case.size_message );
		// All three refusals here share the runtime unsupported-value error.
		EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE ) );

		onyx_identifier_t parsed {};
		size_t index = 0;
		std::string message;
		// Forty '0' characters would fail at index 8 for want of a dash. Getting the flags message
		// instead shows that flags are checked before any character is read.
		EXPECT_EQ( parse( parsed, widen<uint8_t>( std::string( 40, '0' ) ), index, test_case.flags, &message ), -1 );
		EXPECT_EQ( message, std::string( "onyx_identifier_copy_from_utf8_string_with_index: " ) + test_case.parse_message );
	}
	error_handle error;
	onyx_identifier_t parsed {};
	const std::vector<uint8_t> zeros( 40, '0' );
	size_t index = 0;
	// For 0x09 the parser, unlike the size call, reports an argument-domain error.
	EXPECT_EQ( onyx_identifier_copy_from_utf8_string_with_index( &parsed, zeros.data(), 40, &index, 0x09, error.get() ), -1 );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE ) );
}

TEST( Guid, ParseStopsAtTheFirstUnexpectedCharacterAndChangesNothing )
{
	const std::string text = "33221100-5544-7766-8899-aabbccddeeff";
	// Each case must leave the result -1 and the index at its start value. The identifier must
	// still have these bytes.
	const onyx_identifier_t before = read( { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }, 'l' );

	struct
	{
		const char *name;
		std::string text;
		size_t start;
		uint32_t flags;
		int width;
		const char *message;
	} cases[] = {
		{ "lower letters under upper case", text, 0, 0x02, 1, "unsupported character value: 0x61 at index: 24." },
		{ "no opening brace", "x" + text + "}z", 1, 0x05, 1, "unsupported character value: 0x33 at index: 1." },
		{ "no closing brace", "{" + text + "]", 0, 0x05, 1, "unsupported character value: 0x5d at index: 37." },
		{ "dash missing", "33221100 5544-7766-8899-aabbccddeeff", 0, 0x01, 2, "unsupported character value: 0x0020 at index: 8." },
		{ "wide unit", "33221100-5544-7766-8899-aabbccddeeff", 0, 0x01, 4, "unsupported character value: 0x00000133 at index: 0." },
		{ "one unit short", text.substr( 0, 35 ), 0, 0x01, 1, "UTF-8 string is too small." },
		{ "short from the index", text, 1, 0x01, 2, "UTF-16 string is too small." },
	};
	// The first case fails at the first lower-case letter, 'a' at index 24. The brace cases find
	// '3' instead of '{' at index 1 and ']' instead of '}' at 37. The fourth case finds a space at
	// 8. A unit's value is printed in 2, 4 or 8 hex digits by width. The last two cases have 35
	// units left from the index.
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		onyx_identifier_t identifier = before;
		size_t index = test_case.start;
		std::string message;
		int result = 0;

		if( test_case.width == 1 )
		{
			result = parse( identifier, widen<uint8_t>( test_case.text ), index, test_case.flags, &message );
			EXPECT_EQ( message, std::string( "onyx_identifier_copy_from_utf8_string_with_index: " ) + test_case.message );
		}
		else if( test_case.width == 2 )
		{
			result = parse( identifier, widen<uint16_t>( test_case.text ), index, test_case.flags, &message );
			EXPECT_EQ( message, std::string( "onyx_identifier_copy_from_utf16_string_with_index: " ) + test_case.message );
		}
		else
		{
			std::vector<uint32_t> units = widen<uint32_t>( test_case.text );
			// This turns the leading '3' (0x33) into 0x133, which the parser must reject.
			// Comparing only the unit's low byte would miss it.
			units[ 0 ] += 0x100;
			result = parse( identifier, units, index, test_case.flags, &message );
			EXPECT_EQ( message, std::string( "onyx_identifier_copy_from_utf32_string_with_index: " ) + test_case.message );
		}
		EXPECT_EQ( result, -1 );
		EXPECT_EQ( index, test_case.start );
		EXPECT_EQ( bytes_of( identifier, 'l' ), bytes_of( before, 'l' ) );
	}
	onyx_identifier_t identifier {};
	error_handle error;
	// Dropping the first character leaves 35 units. The wrapper adds its own message after the
	// with_index one, joined by a newline.
	const std::vector<uint8_t> string = widen<uint8_t>( text.substr( 1 ) );
	EXPECT_EQ( onyx_identifier_copy_from_utf8_string( &identifier, string.data(), string.size(), 0x01, error.get() ), -1 );
	EXPECT_EQ( error.text(), "onyx_identifier_copy_from_utf8_string_with_index: UTF-8 string is too small.\n"
	                         "onyx_identifier_copy_from_utf8_string: unable to copy identifier from UTF-8 string." );
}

TEST( Guid, TextNeedsNoNulAndLeavesTheRestUnread )
{
	const std::string text = "33221100-5544-7766-8899-aabbccddeeff";
	onyx_identifier_t identifier {};
	size_t index = 0;

	// Exactly 36 units, with no NUL, are enough to parse.
	ASSERT_EQ( parse( identifier, widen<uint8_t>( text ), index, 0x01 ), 1 );
	EXPECT_EQ( index, 36 );
	index = 0;
	// Trailing "xyz" is left unread, and the index stops at 36.
	ASSERT_EQ( parse( identifier, widen<uint8_t>( text + "xyz" ), index, 0x01 ), 1 );
	EXPECT_EQ( index, 36 );

	/* The written text and its NUL need 37 units from the index. */
	std::vector<uint8_t> target( 42 );
	error_handle error;
	// From index 5 the 37 units end exactly at 42. From index 6 they would need 43, so the call
	// fails and leaves the index at 6.
	index = 5;
	ASSERT_EQ( onyx_identifier_copy_to_utf8_string_with_index( &identifier, target.data(), 42, &index, 0x01, error.get() ), 1 );
	EXPECT_EQ( index, 42 );
	index = 6;
	EXPECT_EQ( onyx_identifier_copy_to_utf8_string_with_index( &identifier, target.data(), 42, &index, 0x01, error.get() ), -1 );
	EXPECT_EQ( error.text(), "onyx_identifier_copy_to_utf8_string_with_index: UTF-8 string is too small." );
	EXPECT_EQ( index, 6 );
	error.clear();
	// Without an index the writer starts at 0, and 36 units are one short of 37.
	EXPECT_EQ( onyx_identifier_copy_to_utf8_string( &identifier, target.data(), 36, 0x01, error.get() ), -1 );
	EXPECT_EQ( error.text(), "onyx_identifier_copy_to_utf8_string_with_index: UTF-8 string is too small.\n"
	                         "onyx_identifier_copy_to_utf8_string: unable to copy identifier to UTF-8 string." );
}

TEST( Guid, WriterArgumentMessages )
{
	const onyx_identifier_t identifier {};
	uint16_t target[ 40 ];
	size_t index = 0;
	error_handle error;

	// The writer checks for a null buffer, a SIZE_MAX size, a null index and a null identifier,
	// each with its own message.
	EXPECT_EQ( onyx_identifier_copy_to_utf16_string_with_index( &identifier, nullptr, 40, &index, 0x01, error.get() ), -1 );
	EXPECT_EQ( error.text(), "onyx_identifier_copy_to_utf16_string_with_index: invalid UTF-16." );
	error.clear();
	EXPECT_EQ( onyx_identifier_copy_to_utf16_string_with_index( &identifier, target, SIZE_MAX, &index, 0x01, error.get() ), -1 );
	EXPECT_EQ( error.text(), "onyx_identifier_copy_to_utf16_string_with_index: UTF-16 string size exceeds maximum." );
	error.clear();
	EXPECT_EQ( onyx_identifier_copy_to_utf16_string_with_index( &identifier, target, 40, nullptr, 0x01, error.get() ), -1 );
	EXPECT_EQ( error.text(), "onyx_identifier_copy_to_utf16_string_with_index: invalid UTF-16 index." );
	error.clear();
	EXPECT_EQ( onyx_identifier_copy_to_utf16_string_with_index( nullptr, target, 40, &index, 0x01, error.get() ), -1 );
	EXPECT_EQ( error.text(), "onyx_identifier_copy_to_utf16_string_with_index: invalid identifier." );
	error.clear();
	EXPECT_EQ( onyx_identifier_copy_from_utf16_string_with_index( nullptr, target, 40, &index, 0x01, error.get() ), -1 );
	EXPECT_EQ( error.text(), "onyx_identifier_copy_from_utf16_string_with_index: invalid identifier." );
	error.clear();
	// const_cast is needed only to pass the const identifier as the reader's target; the call is
	// expected to fail on the size.
	EXPECT_EQ( onyx_identifier_copy_from_utf16_string_with_index( const_cast<onyx_identifier_t *>( &identifier ), target, SIZE_MAX, &index, 0x01, error.get() ), -1 );
	EXPECT_EQ( error.text(), "onyx_identifier_copy_from_utf16_string_with_index: invalid UTF-16 string size value exceeds maximum." );
}

} // namespace
