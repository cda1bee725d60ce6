/*
 * The value formats of this part through the typed value: a value of each
 * type created by the type table, given bytes in its encoding and format
 * flags, prints its text in every width through the accessors; the GUID and
 * floating-point types parse text back, FILETIME and the floating-point
 * types convert to integers and doubles.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "values/morsel_value.h"
#include "values/morsel_value_type.h"
#include "values/tests/value_test_support.h"

using value_test::error_handle;
using value_test::narrow;

namespace {

// Frees the value when the holder leaves scope and checks that the free succeeds; copying is
// deleted so that two holders never free the same value.
struct value_holder
{
	morsel_value_t *value = nullptr;

	value_holder() = default;
	value_holder( const value_holder & ) = delete;
	value_holder &operator=( const value_holder & ) = delete;
	~value_holder()
	{
		EXPECT_EQ( morsel_value_free( &value, nullptr ), 1 );
	}
};

// Creates a value of the given type from the type table, hands it the bytes with their encoding,
// then sets the format flags. A fatal assertion here ends only this helper; gtest still marks the
// test as failed.
void make_value( value_holder &holder, int32_t type, const std::vector<uint8_t> &bytes, int32_t encoding, uint32_t flags )
{
	error_handle error;

	ASSERT_EQ( morsel_value_type_initialize( &holder.value, type, error.get() ), 1 ) << error.text();
	ASSERT_EQ( morsel_value_set_data( holder.value, bytes.data(), bytes.size(), encoding, 0, error.get() ), 1 ) << error.text();
	ASSERT_EQ( morsel_value_set_format_flags( holder.value, flags, error.get() ), 1 );
}

TEST( TypedFormats, EveryTypePrintsThroughTheTypedValue )
{
	// Each case pairs a type number, its encoded bytes, encoding and flags with the exact text
	// expected. The SYSTEMTIME case reuses the byte stream and text of the SYSTEMTIME tests, and
	// the two type-24 cases give the same text from a four-byte and an eight-byte encoding.
	struct
	{
		int32_t type;
		std::vector<uint8_t> bytes;
		int32_t encoding;
		uint32_t flags;
		const char *text;
	} cases[] = {
		{ 2, { 0xde, 0xad, 0xbe, 0xef }, 0, 0x201, "DEADBEEF" },
		{ 13, { 0x00, 0x00, 0x80, 0x3f }, 'l', 0x01, "1.000000e+000" },
		{ 14, { 0x3f, 0xf0, 0, 0, 0, 0, 0, 0 }, 'b', 0x02, "0x3ff0000000000000" },
		{ 19, { 0x25, 0x52, 0x43, 0x6d }, 'l', 0x80000302, "2021-01-05T13:42:06Z" },
		{ 20, { 0x07, 0x0a, 0x68, 0xfa, 0x68, 0xe3, 0xd6, 0x01 }, 'l', 0x80040302, "2021-01-05T13:45:07.123456700Z" },
		{ 21, { 0x00, 0x00, 0x00, 0x00, 0x30, 0x95, 0xe5, 0x40 }, 'l', 0x80000302, "2021-01-05T12:00:00Z" },
		{ 22, { 0xb8, 0x8a, 0x4b, 0x00, 0x54, 0x86, 0x25, 0x00 }, 'l', 0x80010302, "2021-01-05T13:45:07.120Z" },
		{ 24, { 0x00, 0xe1, 0xf5, 0x05 }, 'l', 0x80000302, "1973-03-03T09:46:40Z" },
		/* 64-bit seconds: value type 3 in the encoding word. */
		{ 24, { 0x00, 0x00, 0x00, 0x00, 0x05, 0xf5, 0xe1, 0x00 }, 0x262, 0x80000302, "1973-03-03T09:46:40Z" },
		{ 25, { 0xe5, 0x07, 0x01, 0x00, 0x02, 0x00, 0x05, 0x00, 0x0d, 0x00, 0x2d, 0x00, 0x07, 0x00, 0x7b, 0x00 }, 'l', 0x80010302, "2021-01-05T13:45:07.123Z" },
		{ 26, { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff }, 'l', 0x06,
		  "{33221100-5544-7766-8899-AABBCCDDEEFF}" },
		{ 27, { 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x12, 0x00, 0x00, 0x00 }, 'l', 0, "S-1-5-18" },
	};
	for( const auto &test_case : cases )
	{
		// The expected text names the case in any failure.
		SCOPED_TRACE( test_case.text );
		value_holder holder;
		error_handle error;
		make_value( holder, test_case.type, test_case.bytes, test_case.encoding, test_case.flags );

		size_t size = 0;
		// Index 0 is the single entry that one set_data call gives.
		ASSERT_EQ( morsel_value_get_utf8_string_size( holder.value, 0, &size, error.get() ), 1 ) << error.text();
		// Sizes count characters plus the terminator; every expected text is ASCII, so UTF-8 bytes
		// and UTF-32 units match one to one.
		EXPECT_EQ( size, std::string( test_case.text ).size() + 1 );
		ASSERT_EQ( morsel_value_get_utf32_string_size( holder.value, 0, &size, error.get() ), 1 ) << error.text();
		EXPECT_EQ( size, std::string( test_case.text ).size() + 1 );

		std::vector<uint8_t> utf8( size );
		// The UTF-16 buffer reuses the UTF-32 count, which holds because each ASCII character is
		// one 16-bit unit as well.
		std::vector<uint16_t> utf16( size );
		std::vector<uint32_t> utf32( size );
		ASSERT_EQ( morsel_value_copy_to_utf8_string( holder.value, 0, utf8.data(), size, error.get() ), 1 ) << error.text();
		ASSERT_EQ( morsel_value_copy_to_utf16_string( holder.value, 0, utf16.data(), size, error.get() ), 1 ) << error.text();
		ASSERT_EQ( morsel_value_copy_to_utf32_string( holder.value, 0, utf32.data(), size, error.get() ), 1 ) << error.text();
		EXPECT_EQ( narrow( utf8 ), test_case.text );
		EXPECT_EQ( narrow( utf16 ), test_case.text );
		EXPECT_EQ( narrow( utf32 ), test_case.text );
	}
}

TEST( TypedFormats, ParsersAndNumbersThroughTheTypedValue )
{
	error_handle error;
	{
		value_holder guid;
		// A zeroed GUID is the target; parsing replaces all sixteen bytes.
		make_value( guid, 26, std::vector<uint8_t>( 16, 0 ), 'l', 0x01 );
		// Lowercase and without braces, 36 characters; under flags 0x01 the printed form is this
		// text exactly, while the table case printed braces and uppercase under its own flags.
		const std::string text = "33221100-5544-7766-8899-aabbccddeeff";
		const std::vector<uint8_t> string( text.begin(), text.end() );

		ASSERT_EQ( morsel_value_copy_from_utf8_string( guid.value, 0, string.data(), string.size(), error.get() ), 1 ) << error.text();
		// 37 is the 36 characters plus the terminator.
		std::vector<uint8_t> printed( 37 );
		ASSERT_EQ( morsel_value_copy_to_utf8_string( guid.value, 0, printed.data(), printed.size(), error.get() ), 1 ) << error.text();
		EXPECT_EQ( narrow( printed ), text );
	}
	{
		value_holder float64;
		// The little-endian bytes of 1.0, as the read below confirms.
		make_value( float64, 14, { 0, 0, 0, 0, 0, 0, 0xf0, 0x3f }, 'l', 0x01 );
		double number = 0.0;
		uint64_t integer = 0;

		ASSERT_EQ( morsel_value_copy_to_double( float64.value, 0, &number, error.get() ), 1 ) << error.text();
		EXPECT_EQ( number, 1.0 );
		// Writing 2.75 replaces the stored double; reading it back as an integer gives 2, the
		// fraction dropped.
		ASSERT_EQ( morsel_value_copy_from_double( float64.value, 0, 2.75, error.get() ), 1 ) << error.text();
		ASSERT_EQ( morsel_value_copy_to_64bit( float64.value, 0, &integer, error.get() ), 1 ) << error.text();
		EXPECT_EQ( integer, 2U );
	}
	{
		value_holder filetime;
		// The same FILETIME bytes and flags as the table case above.
		make_value( filetime, 20, { 0x07, 0x0a, 0x68, 0xfa, 0x68, 0xe3, 0xd6, 0x01 }, 'l', 0x80040302 );
		uint64_t integer = 0;

		ASSERT_EQ( morsel_value_copy_to_64bit( filetime.value, 0, &integer, error.get() ), 1 ) << error.text();
		// The integer is the eight little-endian bytes read as one 64-bit number, unaffected by
		// the format flags.
		EXPECT_EQ( integer, 0x01d6e368fa680a07ULL );
	}
}

} // namespace
