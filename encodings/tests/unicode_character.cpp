/*
 * The Unicode character codecs: the named cases of each carrier, then every
 * code point encoded and decoded against Python's codecs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/byte_order.h"
#include "encodings/runic_unicode_character.h"
#include "encodings/tests/runic_test_support.h"

using runic_test::error_handle;

namespace {

// One row of the decoder table: the expected return value is compared for every row, the code
// point and end index only when it is 1, and the message only when it is -1.
struct utf8_decode_case
{
	const char *name;
	std::vector<uint8_t> input;
	// 1 for a decoded character and -1 for a rejected sequence, matching the two branches of the
	// loop below.
	int result;
	uint32_t code_point;   /* on success */
	// Because every call starts at index 0, this is also the number of bytes the decoder consumed.
	size_t index;          /* index after the call */
	const char *message;   /* on failure */
};

TEST( UnicodeCharacterUtf8, DecodesAndRejects )
{
	// Worked example for "two bytes": 0xc3 & 0x1f = 0x03 and 0xa9 & 0x3f = 0x29, so (0x03 << 6) |
	// 0x29 = 0xe9. "ascii" shows that one call decodes one character and leaves the trailing 0x80
	// unread. The second-byte failures follow the lead byte: after E0 it must be at least A0,
	// after ED below A0, after F0 at least 90, and after F4 at most 8F. A lone F8 reports missing
	// bytes, but F8 with four more reports the lead itself, so for F8 the room is checked before
	// the lead is rejected.
	const utf8_decode_case cases[] = {
		{ "two bytes", { 0xc3, 0xa9 }, 1, 0xe9, 2, "" },
		{ "largest", { 0xf4, 0x8f, 0xbf, 0xbf }, 1, 0x10ffff, 4, "" },
		{ "ascii", { 0x41, 0x80 }, 1, 0x41, 1, "" },
		{ "over-long C0", { 0xc0, 0x80 }, -1, 0, 0, "runic_unicode_character_copy_from_utf8: invalid 1st UTF-8 character byte: 0xc0." },
		{ "over-long C1", { 0xc1, 0xbf }, -1, 0, 0, "runic_unicode_character_copy_from_utf8: invalid 1st UTF-8 character byte: 0xc1." },
		{ "over-long E0", { 0xe0, 0x9f, 0x80 }, -1, 0, 0, "runic_unicode_character_copy_from_utf8: invalid 2nd UTF-8 character byte: 0x9f." },
		{ "surrogate", { 0xed, 0xa0, 0x80 }, -1, 0, 0, "runic_unicode_character_copy_from_utf8: invalid 2nd UTF-8 character byte: 0xa0." },
		{ "over-long F0", { 0xf0, 0x8f, 0xbf, 0xbf }, -1, 0, 0, "runic_unicode_character_copy_from_utf8: invalid 2nd UTF-8 character byte: 0x8f." },
		{ "above U+10FFFF", { 0xf4, 0x90, 0x80, 0x80 }, -1, 0, 0, "runic_unicode_character_copy_from_utf8: invalid 2nd UTF-8 character byte: 0x90." },
		{ "lone F8", { 0xf8 }, -1, 0, 0, "runic_unicode_character_copy_from_utf8: missing UTF-8 character bytes." },
		{ "F8 with four more", { 0xf8, 0x80, 0x80, 0x80, 0x80 }, -1, 0, 0, "runic_unicode_character_copy_from_utf8: invalid 1st UTF-8 character byte: 0xf8." },
		{ "continuation as lead", { 0x80 }, -1, 0, 0, "runic_unicode_character_copy_from_utf8: invalid 1st UTF-8 character byte: 0x80." },
		{ "bad 3rd byte", { 0xe2, 0x82, 0x41 }, -1, 0, 0, "runic_unicode_character_copy_from_utf8: invalid 3rd UTF-8 character byte: 0x41." },
		{ "bad 4th byte", { 0xf0, 0x9f, 0x98, 0xc0 }, -1, 0, 0, "runic_unicode_character_copy_from_utf8: invalid 4th UTF-8 character byte: 0xc0." },
		{ "truncated", { 0xe2, 0x82 }, -1, 0, 0, "runic_unicode_character_copy_from_utf8: missing UTF-8 character bytes." },
	};
	for( const auto &test_case : cases )
	{
		// Names the row in any failure report, because all rows run inside one test.
		SCOPED_TRACE( test_case.name );
		error_handle error;
		// A sentinel that shows whether the decoder writes its output on failure; the failure
		// branch requires it unchanged.
		uint32_t code_point = 0x12345678;
		size_t index = 0;

		EXPECT_EQ( runic_unicode_character_copy_from_utf8( &code_point, test_case.input.data(), test_case.input.size(), &index, error.get() ), test_case.result );
		if( test_case.result == 1 )
		{
			EXPECT_EQ( code_point, test_case.code_point );
			EXPECT_EQ( index, test_case.index );
		}
		else
		{
			// On failure neither the output code point nor the index may move, so a caller can
			// retry or report from the same position.
			EXPECT_EQ( code_point, 0x12345678u );
			EXPECT_EQ( index, 0u );
			EXPECT_EQ( error.text(), test_case.message );
		}
	}
}

TEST( UnicodeCharacterUtf8, IndexAtEndAndArguments )
{
	error_handle error;
	uint8_t data[ 4 ] = { 0x41 };
	uint32_t code_point = 0;
	// An index equal to the size leaves no byte to read, which counts as an argument that is too
	// small rather than a truncated character.
	size_t index = 1;

	EXPECT_EQ( runic_unicode_character_copy_from_utf8( &code_point, data, 1, &index, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_from_utf8: UTF-8 string too small." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL ) );
	error.clear();

	// A null output pointer is reported as an invalid Unicode character argument.
	EXPECT_EQ( runic_unicode_character_copy_from_utf8( nullptr, data, 1, &index, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_from_utf8: invalid Unicode character." );
	error.clear();

	// Any size above INT64_MAX is rejected before the 4-byte buffer is touched, so the oversized
	// value is never used to address memory.
	EXPECT_EQ( runic_unicode_character_copy_to_utf8( 0x41, data, static_cast<size_t>( INT64_MAX ) + 1, &index, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_to_utf8: invalid UTF-8 string size value exceeds maximum." );
	error.clear();

	EXPECT_EQ( runic_unicode_character_copy_to_utf8( 0x41, data, 4, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_to_utf8: invalid UTF-8 string index." );
	error.clear();

	EXPECT_EQ( runic_unicode_character_size_to_utf8( 0x41, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_size_to_utf8: invalid UTF-8 character size." );
}

// Every encoding starts at index 2 to show that the encoder writes from the given index and
// advances it by the encoded length, and that the size function counts the same number of bytes
// for each value, replacements included.
TEST( UnicodeCharacterUtf8, EncodesReplacingSurrogatesAndLargeValues )
{
	struct
	{
		uint32_t code_point;
		std::vector<uint8_t> expected;
	} cases[] = {
		{ 0x24, { 0x24 } },
		{ 0xe9, { 0xc3, 0xa9 } },
		{ 0x20ac, { 0xe2, 0x82, 0xac } },
		{ 0x1f600, { 0xf0, 0x9f, 0x98, 0x80 } },
		/* Surrogates are written as U+FFFD: the decoder would reject ED A0 80. */
		{ 0xd800, { 0xef, 0xbf, 0xbd } },
		{ 0xdfff, { 0xef, 0xbf, 0xbd } },
		{ 0x110000, { 0xef, 0xbf, 0xbd } },
		{ 0xffffffff, { 0xef, 0xbf, 0xbd } },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.code_point );
		error_handle error;
		// Zero-filled so the bytes before the starting index are known and only the written range
		// is compared.
		uint8_t buffer[ 8 ] = {};
		size_t index = 2;
		size_t size = 0;

		// ASSERT stops the row at once, because the checks below read the buffer only up to the
		// returned index.
		ASSERT_EQ( runic_unicode_character_copy_to_utf8( test_case.code_point, buffer, sizeof( buffer ), &index, error.get() ), 1 );
		ASSERT_EQ( runic_unicode_character_size_to_utf8( test_case.code_point, &size, error.get() ), 1 );
		EXPECT_EQ( index, 2 + test_case.expected.size() );
		EXPECT_EQ( size, test_case.expected.size() );
		EXPECT_EQ( std::vector<uint8_t>( buffer + 2, buffer + index ), test_case.expected );
	}
}

// U+10000 needs four bytes, but from index 2 of a 5-byte buffer only three remain, so the call
// must fail without writing anything.
TEST( UnicodeCharacterUtf8, EncoderNeedsRoomForWholeCharacter )
{
	error_handle error;
	uint8_t buffer[ 5 ] = { 1, 2, 3, 4, 5 };
	size_t index = 2;

	EXPECT_EQ( runic_unicode_character_copy_to_utf8( 0x10000, buffer, sizeof( buffer ), &index, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_to_utf8: UTF-8 string too small." );
	EXPECT_EQ( index, 2u );
	// The buffer is unchanged, so the encoder checks the whole length before it writes its first
	// byte.
	EXPECT_EQ( std::vector<uint8_t>( buffer, buffer + 5 ), ( std::vector<uint8_t> { 1, 2, 3, 4, 5 } ) );
}

// The size functions add to the counter instead of overwriting it: 5 + 3 bytes for U+20AC gives 8.
TEST( UnicodeCharacterSize, AddsToTheCounter )
{
	error_handle error;
	size_t size = 5;

	ASSERT_EQ( runic_unicode_character_size_to_utf8( 0x20ac, &size, error.get() ), 1 );
	EXPECT_EQ( size, 8u );

	size = 0;
	// In UTF-16, U+1F600 counts two units, while 0x110000 and the surrogate 0xD800 each count one
	// replacement unit, so the total is 2 + 1 + 1 = 4.
	ASSERT_EQ( runic_unicode_character_size_to_utf16( 0x1f600, &size, error.get() ), 1 );
	ASSERT_EQ( runic_unicode_character_size_to_utf16( 0x110000, &size, error.get() ), 1 );
	ASSERT_EQ( runic_unicode_character_size_to_utf16( 0xd800, &size, error.get() ), 1 );
	EXPECT_EQ( size, 4u );

	size = 1;
	// UTF-32 counts one unit for any value, even 0x7fffffff, so 1 + 1 gives 2.
	ASSERT_EQ( runic_unicode_character_size_to_utf32( 0x7fffffff, &size, error.get() ), 1 );
	EXPECT_EQ( size, 2u );
	EXPECT_EQ( runic_unicode_character_size_to_utf32( 0, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_size_to_utf32: invalid UTF-32 character size." );
}

TEST( UnicodeCharacterUtf16, Units )
{
	error_handle error;
	uint32_t code_point = 0;
	size_t index = 0;

	// An unpaired high surrogate decodes to U+FFFD and consumes the following unit with it, so the
	// index ends at 2 and the 0x41 is not returned.
	const uint16_t unpaired[] = { 0xd800, 0x0041 };
	ASSERT_EQ( runic_unicode_character_copy_from_utf16( &code_point, unpaired, 2, &index, error.get() ), 1 );
	EXPECT_EQ( code_point, 0xfffdu );
	EXPECT_EQ( index, 2u );

	const uint16_t lone_low[] = { 0xdc00 };
	index = 0;
	ASSERT_EQ( runic_unicode_character_copy_from_utf16( &code_point, lone_low, 1, &index, error.get() ), 1 );
	EXPECT_EQ( code_point, 0xfffdu );
	EXPECT_EQ( index, 1u );

	// Worked example: (0xd83d - 0xd800) << 10 = 0xf400, plus 0xde00 - 0xdc00 = 0x200, plus
	// 0x10000, gives 0x1f600.
	const uint16_t pair[] = { 0xd83d, 0xde00 };
	index = 0;
	ASSERT_EQ( runic_unicode_character_copy_from_utf16( &code_point, pair, 2, &index, error.get() ), 1 );
	EXPECT_EQ( code_point, 0x1f600u );
	EXPECT_EQ( index, 2u );

	index = 0;
	// With only the high surrogate in range, the unit decoder fails instead of replacing it, and
	// it leaves the index at 0.
	EXPECT_EQ( runic_unicode_character_copy_from_utf16( &code_point, pair, 1, &index, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_from_utf16: missing surrogate UTF-16 character bytes." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE ) );
	EXPECT_EQ( index, 0u );
	error.clear();

	uint16_t out[ 3 ] = {};
	index = 0;
	// A lone low surrogate and a value above U+10FFFF are each written as one U+FFFD unit, filling
	// out[0] and out[1].
	ASSERT_EQ( runic_unicode_character_copy_to_utf16( 0xdc00, out, 3, &index, error.get() ), 1 );
	ASSERT_EQ( runic_unicode_character_copy_to_utf16( 0x110000, out, 3, &index, error.get() ), 1 );
	EXPECT_EQ( out[ 0 ], 0xfffd );
	EXPECT_EQ( out[ 1 ], 0xfffd );
	// U+1F600 needs two units, but only one remains at index 2, so the call fails and the index
	// stays at 2.
	EXPECT_EQ( runic_unicode_character_copy_to_utf16( 0x1f600, out, 3, &index, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_to_utf16: UTF-16 string too small." );
	EXPECT_EQ( index, 2u );
}

TEST( UnicodeCharacterUtf16, Streams )
{
	error_handle error;
	uint32_t code_point = 0;
	size_t index = 0;
	// Read little-endian, these bytes give the units D83D and DE00, a surrogate pair. Read
	// big-endian, they give 3DD8, an ordinary unit decoded by itself.
	const uint8_t data[] = { 0x3d, 0xd8, 0x00, 0xde };

	ASSERT_EQ( runic_unicode_character_copy_from_utf16_stream( &code_point, data, 4, &index, ENDIAN_LITTLE, error.get() ), 1 );
	EXPECT_EQ( code_point, 0x1f600u );
	EXPECT_EQ( index, 4u );

	index = 0;
	ASSERT_EQ( runic_unicode_character_copy_from_utf16_stream( &code_point, data, 4, &index, ENDIAN_BIG, error.get() ), 1 );
	EXPECT_EQ( code_point, 0x3dd8u );
	EXPECT_EQ( index, 2u );

	// Unlike the unit decoder, the stream decoder rejects lone and badly paired surrogates instead
	// of replacing them with U+FFFD. It also rejects ENDIAN_NATIVE.
	struct
	{
		std::vector<uint8_t> input;
		size_t index;
		int byte_order;
		const char *message;
	} failures[] = {
		{ { 0x00, 0xdc }, 0, ENDIAN_LITTLE, "runic_unicode_character_copy_from_utf16_stream: unsupported UTF-16 character." },
		{ { 0xdc, 0x00 }, 0, ENDIAN_BIG, "runic_unicode_character_copy_from_utf16_stream: unsupported UTF-16 character." },
		{ { 0xd8, 0x00 }, 0, ENDIAN_BIG, "runic_unicode_character_copy_from_utf16_stream: missing surrogate UTF-16 character bytes." },
		{ { 0xd8, 0x00, 0x00, 0x41 }, 0, ENDIAN_BIG, "runic_unicode_character_copy_from_utf16_stream: unsupported low surrogate UTF-16 character." },
		{ { 0x41, 0x00 }, 0, ENDIAN_NATIVE, "runic_unicode_character_copy_from_utf16_stream: unsupported byte order." },
		{ { 0x41, 0x00, 0x42 }, 2, ENDIAN_LITTLE, "runic_unicode_character_copy_from_utf16_stream: UTF-16 stream too small." },
		/* The byte order is judged before the room in UTF-16 streams. */
		{ { 0x41 }, 0, 0, "runic_unicode_character_copy_from_utf16_stream: unsupported byte order." },
	};
	// Each row runs on the shared error handle, which is cleared first so the message compared is
	// only this row's.
	for( const auto &failure : failures )
	{
		SCOPED_TRACE( failure.message );
		error.clear();
		index = failure.index;
		EXPECT_EQ( runic_unicode_character_copy_from_utf16_stream( &code_point, failure.input.data(), failure.input.size(), &index, failure.byte_order, error.get() ), -1 );
		EXPECT_EQ( error.text(), failure.message );
		// No failure may move the index, including failures that happen after the first unit was
		// read.
		EXPECT_EQ( index, failure.index );
	}
}

// The stream encoder writes a surrogate or 0x110000 as a single U+FFFD unit in the requested byte
// order: FF FD in big-endian and FD FF in little-endian. U+1F600 in big-endian follows as D8 3D DE
// 00, so 8 bytes fill the buffer exactly.
TEST( UnicodeCharacterUtf16, StreamEncoderReplacesWhatItCannotWrite )
{
	error_handle error;
	uint8_t out[ 8 ] = {};
	size_t index = 0;

	/* One unit each, as the UTF-16 size function counts them. */
	ASSERT_EQ( runic_unicode_character_copy_to_utf16_stream( 0xd800, out, 8, &index, ENDIAN_BIG, error.get() ), 1 );
	ASSERT_EQ( runic_unicode_character_copy_to_utf16_stream( 0x110000, out, 8, &index, ENDIAN_LITTLE, error.get() ), 1 );
	ASSERT_EQ( runic_unicode_character_copy_to_utf16_stream( 0x1f600, out, 8, &index, ENDIAN_BIG, error.get() ), 1 );
	EXPECT_EQ( index, 8u );
	EXPECT_EQ( std::vector<uint8_t>( out, out + 8 ), ( std::vector<uint8_t> { 0xff, 0xfd, 0xfd, 0xff, 0xd8, 0x3d, 0xde, 0x00 } ) );

	index = 6;
	// From index 6, only two bytes remain, but a surrogate pair needs four.
	EXPECT_EQ( runic_unicode_character_copy_to_utf16_stream( 0x1f600, out, 8, &index, ENDIAN_BIG, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_to_utf16_stream: UTF-16 stream too small." );
	error.clear();
	// Any byte order other than ENDIAN_BIG or ENDIAN_LITTLE, here the character 'x', is rejected.
	EXPECT_EQ( runic_unicode_character_copy_to_utf16_stream( 0x41, out, 8, &index, 'x', error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_to_utf16_stream: unsupported byte order." );
}

TEST( UnicodeCharacterUtf32, UnitsAndStreams )
{
	error_handle error;
	uint32_t code_point = 0;
	size_t index = 0;

	// The UTF-32 decoder passes D800, 0x110000 and 0xffffffff through unchanged, but turns the low
	// surrogate DC00 into U+FFFD. The index is not reset inside the loop, so the four calls read
	// the four units in turn.
	const uint32_t units[] = { 0xd800, 0xdc00, 0x110000, 0xffffffff };
	const uint32_t decoded[] = { 0xd800, 0xfffd, 0x110000, 0xffffffff };
	for( size_t unit = 0; unit < 4; unit++ )
	{
		ASSERT_EQ( runic_unicode_character_copy_from_utf32( &code_point, units, 4, &index, error.get() ), 1 );
		EXPECT_EQ( code_point, decoded[ unit ] );
	}
	// The fifth call starts at index 4 of a 4-unit string and fails.
	EXPECT_EQ( runic_unicode_character_copy_from_utf32( &code_point, units, 4, &index, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_from_utf32: UTF-32 string too small." );
	error.clear();

	uint32_t out[ 4 ] = {};
	index = 0;
	// The encoder passes 0x110000 and 0x7fffffff through, but writes 0x80000000 and the surrogate
	// 0xD800 as U+FFFD.
	for( uint32_t value : { 0x110000u, 0x80000000u, 0xd800u, 0x7fffffffu } )
	{
		ASSERT_EQ( runic_unicode_character_copy_to_utf32( value, out, 4, &index, error.get() ), 1 );
	}
	EXPECT_EQ( std::vector<uint32_t>( out, out + 4 ), ( std::vector<uint32_t> { 0x110000, 0xfffd, 0xfffd, 0x7fffffff } ) );

	uint8_t stream[ 8 ] = {};
	index = 0;
	ASSERT_EQ( runic_unicode_character_copy_to_utf32_stream( 0x1f600, stream, 8, &index, ENDIAN_BIG, error.get() ), 1 );
	ASSERT_EQ( runic_unicode_character_copy_to_utf32_stream( 0xdbff, stream, 8, &index, ENDIAN_LITTLE, error.get() ), 1 );
	// U+1F600 in big-endian is 00 01 F6 00. The surrogate DBFF becomes U+FFFD, written
	// little-endian as FD FF 00 00.
	EXPECT_EQ( std::vector<uint8_t>( stream, stream + 8 ), ( std::vector<uint8_t> { 0, 1, 0xf6, 0, 0xfd, 0xff, 0, 0 } ) );

	index = 0;
	ASSERT_EQ( runic_unicode_character_copy_from_utf32_stream( &code_point, stream, 8, &index, ENDIAN_BIG, error.get() ), 1 );
	EXPECT_EQ( code_point, 0x1f600u );

	/* The room is judged before the byte order in UTF-32 streams. */
	index = 6;
	// From index 6, only two bytes remain, so the room failure is reported although 'n' is not a
	// valid byte order.
	EXPECT_EQ( runic_unicode_character_copy_from_utf32_stream( &code_point, stream, 8, &index, 'n', error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_from_utf32_stream: UTF-32 stream too small." );
	error.clear();
	index = 4;
	// From index 4, four bytes remain, so the byte order check is reached, fails, and leaves the
	// index at 4.
	EXPECT_EQ( runic_unicode_character_copy_to_utf32_stream( 0x41, stream, 8, &index, 'n', error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_to_utf32_stream: unsupported byte order." );
	EXPECT_EQ( index, 4u );
}

/* Every scalar value, encoded and decoded in each carrier, against Python. */
std::vector<uint8_t> python_encoding( const char *codec )
{
	int status = 0;
	// Python writes the raw encoded bytes of one string that holds every scalar value in ascending
	// order, which is the order all_scalar_values produces.
	const std::string command = runic_test::python() + " -c \"import sys; sys.stdout.buffer.write(''.join(chr(c) for c in range(0x110000) if not 0xd800 <= c <= 0xdfff).encode('" + std::string( codec ) + "'))\"";
	std::vector<uint8_t> output = runic_test::run_command( command, {}, &status );
	// A non-zero status means Python did not run or failed, and the returned bytes cannot be used
	// as expectations.
	EXPECT_EQ( status, 0 );
	return output;
}

// Returns 0 to 0x10FFFF without the 0x800 surrogates, 1,112,064 values in the same order as the
// Python generator.
std::vector<uint32_t> all_scalar_values()
{
	std::vector<uint32_t> values;
	for( uint32_t value = 0; value < 0x110000; value++ )
	{
		if( value < 0xd800 || value > 0xdfff )
		{
			values.push_back( value );
		}
	}
	return values;
}

TEST( UnicodeCharacterOracle, Utf8EveryScalarValue )
{
	const std::vector<uint8_t> expected = python_encoding( "utf-8" );
	const std::vector<uint32_t> values = all_scalar_values();
	// Sized exactly to Python's output, so any extra byte would make the encoder fail for lack of
	// room, and any missing byte would show in the final comparisons.
	std::vector<uint8_t> written( expected.size() );
	error_handle error;
	size_t index = 0;
	size_t size = 0;

	for( uint32_t value : values )
	{
		// The size function adds to size, so after the loop it holds the total for every value.
		ASSERT_EQ( runic_unicode_character_size_to_utf8( value, &size, error.get() ), 1 );
		// Appending the value names the first code point that fails to encode.
		ASSERT_EQ( runic_unicode_character_copy_to_utf8( value, written.data(), written.size(), &index, error.get() ), 1 ) << value;
	}
	EXPECT_EQ( size, expected.size() );
	EXPECT_EQ( index, expected.size() );
	EXPECT_TRUE( written == expected );

	// Decodes Python's bytes rather than the encoder's output, so the decoder is checked
	// independently of the encoder.
	index = 0;
	for( uint32_t value : values )
	{
		uint32_t decoded = 0;
		ASSERT_EQ( runic_unicode_character_copy_from_utf8( &decoded, expected.data(), expected.size(), &index, error.get() ), 1 );
		ASSERT_EQ( decoded, value );
	}
	EXPECT_EQ( index, expected.size() );
}

TEST( UnicodeCharacterOracle, Utf16EveryScalarValue )
{
	for( const int byte_order : { ENDIAN_BIG, ENDIAN_LITTLE } )
	{
		const std::vector<uint8_t> expected = python_encoding( byte_order == ENDIAN_BIG ? "utf-16-be" : "utf-16-le" );
		const std::vector<uint32_t> values = all_scalar_values();
		std::vector<uint8_t> written( expected.size() );
		// One unit per two bytes of Python's output, written by the unit encoder alongside the
		// byte stream.
		std::vector<uint16_t> units( expected.size() / 2 );
		error_handle error;
		size_t index = 0;
		size_t unit_index = 0;
		size_t size = 0;

		for( uint32_t value : values )
		{
			ASSERT_EQ( runic_unicode_character_size_to_utf16( value, &size, error.get() ), 1 );
			ASSERT_EQ( runic_unicode_character_copy_to_utf16_stream( value, written.data(), written.size(), &index, byte_order, error.get() ), 1 );
			ASSERT_EQ( runic_unicode_character_copy_to_utf16( value, units.data(), units.size(), &unit_index, error.get() ), 1 );
		}
		// The UTF-16 size function counts units, so it is doubled to compare with the byte length.
		EXPECT_EQ( size * 2, expected.size() );
		EXPECT_EQ( index, expected.size() );
		EXPECT_TRUE( written == expected );
		// Each unit must equal the matching byte pair of Python's output, read in the byte order
		// of this pass.
		for( size_t unit = 0; unit < units.size(); unit++ )
		{
			const uint16_t expected_unit = byte_order == ENDIAN_BIG ? byte_order::load_big_endian<uint16_t>( &expected[ 2 * unit ] )
			                                                        : byte_order::load_little_endian<uint16_t>( &expected[ 2 * unit ] );
			ASSERT_EQ( units[ unit ], expected_unit );
		}
		index = 0;
		unit_index = 0;
		// Both decoders read the same sequence, the stream decoder from Python's bytes and the
		// unit decoder from the units written above.
		for( uint32_t value : values )
		{
			uint32_t decoded = 0;
			ASSERT_EQ( runic_unicode_character_copy_from_utf16_stream( &decoded, expected.data(), expected.size(), &index, byte_order, error.get() ), 1 );
			ASSERT_EQ( decoded, value );
			ASSERT_EQ( runic_unicode_character_copy_from_utf16( &decoded, units.data(), units.size(), &unit_index, error.get() ), 1 );
			ASSERT_EQ( decoded, value );
		}
	}
}

/* Every one- and two-byte sequence and every three-byte sequence with lead
 * bytes E0-EF: accepted exactly when Python's strict decoder accepts it. */
TEST( UnicodeCharacterOracle, Utf8ValidityOfShortSequences )
{
	int status = 0;
	// Python writes one byte per sequence: 1 if strict decoding gives exactly one character,
	// otherwise 0. The order is lead bytes C0 to DF with every second byte, then E0 to EF with
	// every second and third byte.
	const std::vector<uint8_t> verdicts = runic_test::run_command(
	 runic_test::python() + " -c \""
	 "import sys\n"
	 "out = bytearray()\n"
	 "def ok(b):\n"
	 "    try:\n"
	 "        return len(b.decode('utf-8')) == 1\n"
	 "    except UnicodeDecodeError:\n"
	 "        return False\n"
	 "for a in range(0xc0, 0xe0):\n"
	 "    for b in range(256): out.append(ok(bytes([a, b])))\n"
	 "for a in range(0xe0, 0xf0):\n"
	 "    for b in range(256):\n"
	 "        for c in range(256): out.append(ok(bytes([a, b, c])))\n"
	 "sys.stdout.buffer.write(bytes(out))\"", {}, &status );
	ASSERT_EQ( status, 0 );
	// 32 two-byte leads × 256 + 16 three-byte leads × 65536 = 8,192 + 1,048,576 = 1,056,768
	// verdicts.
	ASSERT_EQ( verdicts.size(), 32u * 256 + 16u * 65536 );

	error_handle error;
	size_t verdict = 0;
	// Walks the lead bytes in the same order as the Python loops, so verdict advances in step with
	// the generated list.
	for( uint32_t a = 0xc0; a < 0xf0; a++ )
	{
		const uint32_t length = a < 0xe0 ? 2 : 3;
		for( uint32_t rest = 0; rest < ( length == 2 ? 256u : 65536u ); rest++ )
		{
			// For three bytes, rest >> 8 is the second byte and the low byte is the third. For two
			// bytes, rest is the second byte, and the third element lies outside the length
			// passed.
			const uint8_t sequence[ 3 ] = { static_cast<uint8_t>( a ),
			                                static_cast<uint8_t>( length == 2 ? rest : rest >> 8 ),
			                                static_cast<uint8_t>( rest ) };
			uint32_t decoded = 0;
			size_t index = 0;
			const int result = runic_unicode_character_copy_from_utf8( &decoded, sequence, length, &index, error.get() );
			// Cleared after every call so the reused handle starts empty for the next sequence.
			error.clear();
			// Only acceptance is compared, not the decoded value; the hex lead and rest identify
			// the first sequence where the two disagree.
			ASSERT_EQ( result == 1, verdicts[ verdict++ ] == 1 ) << std::hex << a << " " << rest;
		}
	}
}

} // namespace
