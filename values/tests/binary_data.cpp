/*
 * Binary data values: base16, base32 and base64 text of random data against
 * Python's base64 module in all three widths, sizes, the flags, data of
 * none, and strings without room for the text or its NUL.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "values/morsel_binary_data.h"
#include "values/tests/value_test_support.h"

using value_test::error_handle;
using value_test::narrow;

namespace {

// What one copy call produced: its result, the text from the start index onward, the index after
// the call and the error chain text.
struct written
{
	int result;
	std::string text;
	size_t index;
	std::string error;
};

template <typename Unit>
written write( const morsel_binary_data_t &binary_data, uint32_t flags, size_t string_size, size_t start = 0 )
{
	// The buffer has one unit more than the size passed and is filled with 0x7f, so any unit the
	// call does not write never reads as a NUL.
	std::vector<Unit> string( string_size + 1, 0x7f );
	written out { 0, "", start, "" };
	error_handle error;

	if constexpr( sizeof( Unit ) == 1 )
	{
		out.result = morsel_binary_data_copy_to_utf8_string_with_index( &binary_data, string.data(), string_size, &out.index, flags, error.get() );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		out.result = morsel_binary_data_copy_to_utf16_string_with_index( &binary_data, string.data(), string_size, &out.index, flags, error.get() );
	}
	else
	{
		out.result = morsel_binary_data_copy_to_utf32_string_with_index( &binary_data, string.data(), string_size, &out.index, flags, error.get() );
	}
	// start is clamped to string_size so the slice begins inside the buffer, at worst on its extra
	// unit, even when the index given lies past the size.
	out.text = narrow( std::vector<Unit>( string.begin() + static_cast<ptrdiff_t>( std::min( start, string_size ) ), string.end() ) );
	out.error = error.text();
	return out;
}

// Returns the string size in units for the chosen width, NUL included, and fails the test unless
// the call returns 1.
template <typename Unit>
size_t size_of( const morsel_binary_data_t &binary_data, uint32_t flags )
{
	size_t size = 0;
	error_handle error;
	int result = -1;

	if constexpr( sizeof( Unit ) == 1 )
	{
		result = morsel_binary_data_get_utf8_string_size( &binary_data, &size, flags, error.get() );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		result = morsel_binary_data_get_utf16_string_size( &binary_data, &size, flags, error.get() );
	}
	else
	{
		result = morsel_binary_data_get_utf32_string_size( &binary_data, &size, flags, error.get() );
	}
	EXPECT_EQ( result, 1 ) << error.text();
	return size;
}

// The size must be the text plus its NUL; the copy starts at index 2 in a buffer of size + 2,
// filling it exactly. Four bytes in base16 give 8 characters, size 9, and an index of 11
// afterwards.
template <typename Unit>
void expect_text( const morsel_binary_data_t &binary_data, uint32_t flags, const std::string &expected )
{
	const size_t size = size_of<Unit>( binary_data, flags );
	EXPECT_EQ( size, expected.size() + 1 );

	const written out = write<Unit>( binary_data, flags, size + 2, 2 );
	EXPECT_EQ( out.result, 1 ) << out.error;
	EXPECT_EQ( out.text, expected );
	EXPECT_EQ( out.index, 2 + size );
}

TEST( BinaryData, TextAgreesWithPythonBase64 )
{
	// The fixed seed keeps the 200 random samples, 1 to 40 bytes each, the same on every run.
	std::mt19937 generator( 2 );
	std::vector<std::vector<uint8_t>> samples = { { 0xde, 0xad, 0xbe, 0xef }, { 0 }, { 1, 2, 3, 4, 5, 6, 7 } };
	for( int sample = 0; sample < 200; sample++ )
	{
		std::vector<uint8_t> bytes( 1 + generator() % 40 );
		for( uint8_t &byte : bytes )
		{
			byte = static_cast<uint8_t>( generator() );
		}
		samples.push_back( bytes );
	}
	// Each sample goes to Python as a line of two-digit hexadecimal, and the script prints its
	// base16, base32 and base64 text separated by spaces, one line per sample.
	std::vector<std::string> lines;
	for( const auto &bytes : samples )
	{
		std::string line;
		char digits[ 3 ];
		for( uint8_t byte : bytes )
		{
			snprintf( digits, sizeof( digits ), "%02x", byte );
			line += digits;
		}
		lines.push_back( line );
	}
	const std::vector<std::string> expected = value_test::python_lines(
	 "import base64, sys\n"
	 "for line in sys.stdin:\n"
	 "    data = bytes.fromhex(line.strip())\n"
	 "    print(' '.join(codec(data).decode() for codec in (base64.b16encode, base64.b32encode, base64.b64encode)))\n",
	 lines );
	ASSERT_EQ( expected.size(), samples.size() );

	for( size_t entry = 0; entry < samples.size(); entry++ )
	{
		SCOPED_TRACE( lines[ entry ] );
		const morsel_binary_data_t binary_data { samples[ entry ].data(), samples[ entry ].size() };
		std::istringstream texts( expected[ entry ] );
		std::string base16, base32, base64;
		// The three encodings contain no spaces, so reading them with >> splits each line into
		// exactly these words in order.
		texts >> base16 >> base32 >> base64;

		// The raw flags 0x201 and 0x101 are expected to give the same base16 text as the named
		// flag; base32 and base64 are checked in two widths each.
		expect_text<uint8_t>( binary_data, MORSEL_BINARY_DATA_FORMAT_TYPE_BASE16, base16 );
		expect_text<uint16_t>( binary_data, 0x201, base16 );
		expect_text<uint32_t>( binary_data, 0x101, base16 );
		expect_text<uint8_t>( binary_data, MORSEL_BINARY_DATA_FORMAT_TYPE_BASE32, base32 );
		expect_text<uint16_t>( binary_data, MORSEL_BINARY_DATA_FORMAT_TYPE_BASE32, base32 );
		expect_text<uint32_t>( binary_data, MORSEL_BINARY_DATA_FORMAT_TYPE_BASE64, base64 );
		expect_text<uint16_t>( binary_data, MORSEL_BINARY_DATA_FORMAT_TYPE_BASE64, base64 );
	}
}

// Data of size 0 is the empty string whether its pointer is null or not: size 1 for the NUL alone
// under flags 1 to 3; written at index 3 of a 4-unit buffer it takes the last unit, leaving the
// index at 4.
TEST( BinaryData, NoDataIsTheEmptyString )
{
	const uint8_t byte = 0x41;
	for( const morsel_binary_data_t &binary_data : { morsel_binary_data_t { nullptr, 0 }, morsel_binary_data_t { &byte, 0 } } )
	{
		for( uint32_t flags : { 0x01U, 0x02U, 0x03U } )
		{
			EXPECT_EQ( size_of<uint16_t>( binary_data, flags ), 1U );
			const written out = write<uint16_t>( binary_data, flags, 4, 3 );
			EXPECT_EQ( out.result, 1 ) << out.error;
			EXPECT_EQ( out.index, 4U );
		}
	}
}

TEST( BinaryData, RoomForTheTextAndItsNul )
{
	const uint8_t bytes[ 4 ] = { 0xde, 0xad, 0xbe, 0xef };
	const morsel_binary_data_t binary_data { bytes, 4 };

	/* The text fits but its NUL does not. */
	written out = write<uint8_t>( binary_data, 0x01, 8 );
	// Four bytes in base16 are 8 characters; a size of 8 leaves no unit for the NUL, so the call
	// fails and leaves the index at 0.
	EXPECT_EQ( out.result, -1 );
	EXPECT_EQ( out.error, "morsel_binary_data_copy_to_utf8_string_with_index: UTF-8 string is too small." );
	EXPECT_EQ( out.index, 0U );

	/* The text does not fit: the encoder says so first. */
	out = write<uint32_t>( binary_data, 0x03, 9, 2 );
	// Base64 of 4 bytes is 8 characters; from index 2 of 9 units only 7 remain, so the encoder's
	// error comes first and the index stays at 2.
	EXPECT_EQ( out.result, -1 );
	EXPECT_EQ( out.error, "runic_base64_stream_with_index_copy_from_byte_stream: base64 stream is too small.\n"
	                      "morsel_binary_data_copy_to_utf32_string_with_index: unable to copy base64 formatted binary data to UTF-32 string." );
	EXPECT_EQ( out.index, 2U );

	/* An index at the size is refused before the flags are looked at. */
	out = write<uint16_t>( binary_data, 0x400, 9, 9 );
	// The index 9 equals the size 9 and is refused as too small even though the flag 0x400 is
	// unsupported.
	EXPECT_EQ( out.error, "morsel_binary_data_copy_to_utf16_string_with_index: UTF-16 string is too small." );

	/* Each character lands in one unit of the host's order. */
	std::vector<uint16_t> wide( 9, 0xffff );
	size_t index = 0;
	error_handle error;
	// Each character is compared as the numeric value of one uint16_t, so the result holds on
	// either byte order.
	ASSERT_EQ( morsel_binary_data_copy_to_utf16_string_with_index( &binary_data, wide.data(), 9, &index, 0x201, error.get() ), 1 );
	EXPECT_EQ( wide, ( std::vector<uint16_t> { 'D', 'E', 'A', 'D', 'B', 'E', 'E', 'F', 0 } ) );
}

// Each bad flag gives the same message from the size call and the copy call; 0x400 and the high
// bit fail as unsupported flags, while 0x04 and 0 fail for naming no format type, all in the
// arguments domain as unsupported values.
TEST( BinaryData, FlagsAndArguments )
{
	const uint8_t bytes[ 4 ] = { 0xde, 0xad, 0xbe, 0xef };
	morsel_binary_data_t binary_data { bytes, 4 };
	size_t size = 0;
	error_handle error;

	struct
	{
		uint32_t flags;
		const char *message;
	} cases[] = {
		{ 0x400, "unsupported string format flags: 0x00000400." },
		{ 0x80000001, "unsupported string format flags: 0x80000001." },
		{ 0x04, "unsupported string format type." },
		{ 0x00, "unsupported string format type." },
	};
	for( const auto &test_case : cases )
	{
		error.clear();
		EXPECT_EQ( morsel_binary_data_get_utf32_string_size( &binary_data, &size, test_case.flags, error.get() ), -1 );
		EXPECT_EQ( error.text(), std::string( "morsel_binary_data_get_utf32_string_size: " ) + test_case.message );
		EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE ) );
		EXPECT_EQ( write<uint8_t>( binary_data, test_case.flags, 16 ).error,
		           std::string( "morsel_binary_data_copy_to_utf8_string_with_index: " ) + test_case.message );
	}
	error.clear();
	EXPECT_EQ( morsel_binary_data_get_utf16_string_size( &binary_data, nullptr, 0x01, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_binary_data_get_utf16_string_size: invalid UTF-16 string size." );

	error.clear();
	// A null stream of size 5, a nonzero encoding such as 'l', and SIZE_MAX as size are each
	// refused, and after them data_size is still 4.
	EXPECT_EQ( morsel_binary_data_copy_from_byte_stream( &binary_data, nullptr, 5, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_binary_data_copy_from_byte_stream: invalid byte stream size value out of bounds." );
	error.clear();
	EXPECT_EQ( morsel_binary_data_copy_from_byte_stream( &binary_data, bytes, 4, 'l', error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_binary_data_copy_from_byte_stream: unsupported encoding." );
	error.clear();
	EXPECT_EQ( morsel_binary_data_copy_from_byte_stream( &binary_data, bytes, SIZE_MAX, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_binary_data_copy_from_byte_stream: invalid byte stream size value exceeds maximum." );
	EXPECT_EQ( binary_data.data_size, 4U );

	// A null stream of size 0 is accepted and leaves data null.
	ASSERT_EQ( morsel_binary_data_copy_from_byte_stream( &binary_data, nullptr, 0, 0, error.get() ), 1 );
	EXPECT_EQ( binary_data.data, nullptr );

	/* A clone refers to the same bytes. */
	morsel_binary_data_t *instance = nullptr;
	morsel_binary_data_t *clone = nullptr;
	// The clone's data pointer equals bytes, so clone and source point at the caller's buffer
	// rather than a copy.
	ASSERT_EQ( morsel_binary_data_initialize( &instance, error.get() ), 1 );
	ASSERT_EQ( morsel_binary_data_copy_from_byte_stream( instance, bytes, 4, 0, error.get() ), 1 );
	ASSERT_EQ( morsel_binary_data_clone( &clone, instance, error.get() ), 1 );
	EXPECT_EQ( clone->data, bytes );
	EXPECT_EQ( clone->data_size, 4U );
	EXPECT_EQ( morsel_binary_data_free( &clone, error.get() ), 1 );
	EXPECT_EQ( morsel_binary_data_free( &instance, error.get() ), 1 );
	// Cloning a null source returns 1 and sets the clone to null.
	ASSERT_EQ( morsel_binary_data_clone( &clone, nullptr, error.get() ), 1 );
	EXPECT_EQ( clone, nullptr );
}

} // namespace
