/*
 * NT security identifiers: random binary forms against Python's struct
 * (authority big-endian, sub-authorities little-endian), the text in every
 * width with its exact size, and the streams that are refused without
 * changing the identifier.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "values/basalt_security_identifier.h"
#include "values/tests/value_test_support.h"

using value_test::error_handle;
using value_test::narrow;

namespace {

// Reads bytes into an identifier the caller owns, little-endian by default, and returns the
// library's result. When the caller asks for the message, it is captured before the error handle
// goes out of scope.
int read( basalt_security_identifier_t &identifier, const std::vector<uint8_t> &bytes, int byte_order = 'l', std::string *message = nullptr )
{
	error_handle error;
	const int result = basalt_security_identifier_copy_from_byte_stream( &identifier, bytes.data(), bytes.size(), byte_order, error.get() );

	if( message != nullptr )
	{
		*message = error.text();
	}
	return result;
}

// Copies the identifier's text into a buffer of string_size units plus one spare, all set to 0x7f
// so that written units differ from untouched ones. With result given, it returns the error text
// so the caller can check a refusal. Otherwise it expects success and a NUL just before the
// returned index, meaning the index ends one past the NUL.
template <typename Unit>
std::string text_of( const basalt_security_identifier_t &identifier, size_t string_size, int *result = nullptr )
{
	std::vector<Unit> string( string_size + 1, 0x7f );
	size_t index = 0;
	error_handle error;
	int written = -1;

	if constexpr( sizeof( Unit ) == 1 )
	{
		written = basalt_security_identifier_copy_to_utf8_string_with_index( &identifier, string.data(), string_size, &index, 0, error.get() );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		written = basalt_security_identifier_copy_to_utf16_string_with_index( &identifier, string.data(), string_size, &index, 0, error.get() );
	}
	else
	{
		written = basalt_security_identifier_copy_to_utf32_string_with_index( &identifier, string.data(), string_size, &index, 0, error.get() );
	}
	if( result != nullptr )
	{
		*result = written;
		return error.text();
	}
	EXPECT_EQ( written, 1 ) << error.text();
	EXPECT_EQ( string[ index - 1 ], 0 );
	return narrow( string );
}

TEST( SecurityIdentifier, TextAgreesWithPythonStruct )
{
	std::mt19937 generator( 27 );
	// Fixed forms: S-1-5-18; S-1-1 with no sub-authorities; an authority of six 0xff bytes,
	// 281474976710655, with 21 and 4294967295; and revision 0 whose authority bytes end 01 00,
	// which read big-endian is 256.
	std::vector<std::vector<uint8_t>> samples = {
		{ 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x12, 0x00, 0x00, 0x00 },
		{ 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01 },
		{ 0x01, 0x02, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x15, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff },
		{ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00 },
	};
	for( int sample = 0; sample < 500; sample++ )
	{
		// From 0 to 15 sub-authorities: 8 header bytes plus four per sub-authority, plus 0 to 2
		// trailing bytes that neither the library nor struct.unpack_from reads.
		const size_t sub_authorities = generator() % 16;
		std::vector<uint8_t> bytes( 8 + 4 * sub_authorities + generator() % 3 );
		for( uint8_t &byte : bytes )
		{
			/* Zeros now and then, for the digit counts of 0. */
			byte = generator() % 4 == 0 ? 0 : static_cast<uint8_t>( generator() );
		}
		// Byte 1 is the sub-authority count, overwritten so that it matches the bytes generated.
		bytes[ 1 ] = static_cast<uint8_t>( sub_authorities );
		samples.push_back( bytes );
	}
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
	// Each sample goes to Python as one hex line. Python prints S-, the revision byte, the six
	// authority bytes read big-endian, then each sub-authority read little-endian, joined by
	// dashes.
	const std::vector<std::string> expected = value_test::python_lines(
	 "import struct, sys\n"
	 "for line in sys.stdin:\n"
	 "    data = bytes.fromhex(line.strip())\n"
	 "    count = data[1]\n"
	 "    parts = [data[0], int.from_bytes(data[2:8], 'big')] + list(struct.unpack_from('<%dI' % count, data, 8))\n"
	 "    print('S-' + '-'.join(str(part) for part in parts))\n",
	 lines );
	ASSERT_EQ( expected.size(), samples.size() );

	for( size_t entry = 0; entry < samples.size(); entry++ )
	{
		SCOPED_TRACE( lines[ entry ] );
		basalt_security_identifier_t identifier {};
		size_t size = 0;
		error_handle error;

		ASSERT_EQ( read( identifier, samples[ entry ] ), 1 );
		ASSERT_EQ( basalt_security_identifier_get_string_size( &identifier, &size, 0, error.get() ), 1 );
		// The size counts the NUL, so it is one more than Python's text length, and each width
		// must fit into exactly that size.
		EXPECT_EQ( size, expected[ entry ].size() + 1 );
		EXPECT_EQ( text_of<uint8_t>( identifier, size ), expected[ entry ] );
		EXPECT_EQ( text_of<uint16_t>( identifier, size ), expected[ entry ] );
		EXPECT_EQ( text_of<uint32_t>( identifier, size ), expected[ entry ] );

		/* One unit short: refused, nothing written. */
		int result = 0;
		// size - 1 units cannot hold the NUL, so the copy returns -1 and text_of returns the
		// message instead of text.
		EXPECT_EQ( text_of<uint16_t>( identifier, size - 1, &result ),
		           "basalt_security_identifier_copy_to_utf16_string_with_index: UTF-16 string is too small." );
		EXPECT_EQ( result, -1 );
	}
}

TEST( SecurityIdentifier, RefusedStreamsChangeNothing )
{
	// S-1-5-18: revision 1, one sub-authority, authority 5, and sub-authority 0x12, which is 18.
	const std::vector<uint8_t> s_1_5_18 = { 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x12, 0x00, 0x00, 0x00 };
	std::vector<uint8_t> sixteen( 8 + 4 * 16, 0 );
	sixteen[ 1 ] = 16;
	std::vector<uint8_t> fifteen( 8 + 4 * 15, 0x01 );
	fifteen[ 1 ] = 15;
	// A count of 2 needs 8 + 2 * 4 = 16 bytes, so 15 is one short.
	std::vector<uint8_t> two_short( 15, 0x02 );
	two_short[ 1 ] = 2;

	struct
	{
		const char *name;
		std::vector<uint8_t> bytes;
		int byte_order;
		const char *message; /* "" when accepted */
	} cases[] = {
		{ "16 sub-authorities", sixteen, 'l', "unsupported security identifier contains more than 15 sub authoritites." },
		{ "15 sub-authorities", fifteen, 'l', "" },
		{ "2 sub-authorities in 15 bytes", two_short, 'l', "byte stream too small." },
		{ "7 bytes", std::vector<uint8_t>( 7, 0 ), 'l', "byte stream too small." },
		{ "big-endian", s_1_5_18, 'b', "unsupported byte order." },
		{ "native", s_1_5_18, 'n', "unsupported byte order." },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		basalt_security_identifier_t identifier {};
		std::string message;

		// Each case starts from a good S-1-5-18, so an unchanged identifier can be told from a
		// wiped one.
		ASSERT_EQ( read( identifier, s_1_5_18 ), 1 );
		const int result = read( identifier, test_case.bytes, test_case.byte_order, &message );

		if( test_case.message[ 0 ] == 0 )
		{
			EXPECT_EQ( result, 1 );
			EXPECT_EQ( identifier.number_of_sub_authorities, 15 );
			EXPECT_EQ( identifier.sub_authorities[ 14 ], 0x01010101U );
			continue;
		}
		EXPECT_EQ( result, -1 );
		EXPECT_EQ( message, std::string( "basalt_security_identifier_copy_from_byte_stream: " ) + test_case.message );
		// A buffer of 9 holds S-1-5-18 and its NUL exactly, which shows the refused stream left
		// the identifier as it was.
		EXPECT_EQ( text_of<uint8_t>( identifier, 9 ), "S-1-5-18" );
	}
}

TEST( SecurityIdentifier, FlagsAndArguments )
{
	basalt_security_identifier_t *identifier = nullptr;
	error_handle error;
	size_t size = 0;
	size_t index = 0;
	uint8_t string[ 16 ];

	// A fresh identifier prints as S-0-0: revision 0, authority 0, no sub-authorities; 5
	// characters plus the NUL make 6.
	ASSERT_EQ( basalt_security_identifier_initialize( &identifier, error.get() ), 1 );
	ASSERT_EQ( basalt_security_identifier_get_string_size( identifier, &size, 0, error.get() ), 1 );
	EXPECT_EQ( size, 6 );
	EXPECT_EQ( text_of<uint8_t>( *identifier, 6 ), "S-0-0" );

	// Nonzero flags are refused by the size call and by the copies alike.
	EXPECT_EQ( basalt_security_identifier_get_string_size( identifier, &size, 1, error.get() ), -1 );
	EXPECT_EQ( error.text(), "basalt_security_identifier_get_string_size: unsupported string format flags." );
	error.clear();
	EXPECT_EQ( basalt_security_identifier_copy_to_utf8_string_with_index( identifier, string, 16, &index, 1, error.get() ), -1 );
	EXPECT_EQ( error.text(), "basalt_security_identifier_copy_to_utf8_string_with_index: unsupported string format flags." );
	error.clear();
	EXPECT_EQ( basalt_security_identifier_copy_to_utf8_string_with_index( identifier, nullptr, 16, &index, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "basalt_security_identifier_copy_to_utf8_string_with_index: invalid UTF-8 size." );
	error.clear();
	EXPECT_EQ( basalt_security_identifier_copy_to_utf32_string_with_index( identifier, nullptr, 16, &index, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "basalt_security_identifier_copy_to_utf32_string_with_index: invalid UTF-32 string." );
	error.clear();
	EXPECT_EQ( basalt_security_identifier_copy_to_utf8_string_with_index( identifier, string, SIZE_MAX, &index, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "basalt_security_identifier_copy_to_utf8_string_with_index: UTF-8 string size exceeds maximum." );
	error.clear();
	// Five bytes cannot hold S-0-0 and its NUL; the plain copy calls the indexed one and adds its
	// own line to the message.
	EXPECT_EQ( basalt_security_identifier_copy_to_utf8_string( identifier, string, 5, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "basalt_security_identifier_copy_to_utf8_string_with_index: UTF-8 string is too small.\n"
	                         "basalt_security_identifier_copy_to_utf8_string: unable to copy security identifier to UTF-8 string." );
	error.clear();
	// Initialize refuses a pointer that already holds an identifier; free releases it and sets the
	// pointer to null.
	EXPECT_EQ( basalt_security_identifier_initialize( &identifier, error.get() ), -1 );
	EXPECT_EQ( error.text(), "basalt_security_identifier_initialize: invalid security identifier value already set." );
	EXPECT_EQ( basalt_security_identifier_free( &identifier, error.get() ), 1 );
	EXPECT_EQ( identifier, nullptr );
}

} // namespace
