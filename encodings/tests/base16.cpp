/*
 * Base16 streams: the named cases of the decoders and encoders, every variant
 * width, and random data against coreutils basenc.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encodings/runic_base16.h"
#include "encodings/tests/runic_test_support.h"

using runic_test::bytes;
using runic_test::error_handle;

namespace {

// Short names for the three case variants. The same variant word also carries a line limit and a
// character width in other bits, which the tests OR on.
constexpr uint32_t upper = RUNIC_BASE16_VARIANT_CASE_UPPER;
// Mixed case accepts both letter cases when decoding, yet encoding with it writes upper case, as
// "00ABFF" in Base16Encode shows.
constexpr uint32_t mixed = RUNIC_BASE16_VARIANT_CASE_MIXED;
constexpr uint32_t lower = RUNIC_BASE16_VARIANT_CASE_LOWER;
// The one flag the decoders accept. Any other bit, such as 0x02 in NamedCases, fails with
// "unsupported flags.".
constexpr uint8_t strip = RUNIC_BASE16_FLAG_STRIP_WHITESPACE;

/* Text widened to the variant's character width and byte order. */
std::vector<uint8_t> widen( const std::string &text, uint32_t variant )
{
	std::vector<uint8_t> out;
	// The top four bits pick the width and byte order. 1 and 3 put the character in the last byte
	// of a 2- or 4-byte unit, 2 and 4 put it in the first byte, and anything else gives one byte.
	// For example, 'A' under 3 becomes 00 00 00 41.
	const uint32_t encoding = variant >> 28;
	for( unsigned char character : text )
	{
		switch( encoding )
		{
			case 1: out.insert( out.end(), { 0, character } ); break;
			case 2: out.insert( out.end(), { character, 0 } ); break;
			case 3: out.insert( out.end(), { 0, 0, 0, character } ); break;
			case 4: out.insert( out.end(), { character, 0, 0, 0 } ); break;
			default: out.push_back( character ); break;
		}
	}
	return out;
}

// Keeps the size call and the copy call apart, each with its result and error text, because the
// two can disagree on the same stream.
struct decode_result
{
	int size_result;
	size_t size;
	std::string size_error;
	int copy_result;
	std::vector<uint8_t> data;
	std::string copy_error;
};

// Runs the size function and the copy function on the same stream independently. The copy always
// writes into a zero-filled buffer of capacity bytes, whatever the size function said, so a test
// can see one call succeed and the other fail.
decode_result decode( const std::vector<uint8_t> &stream, uint32_t variant, uint8_t flags, size_t capacity = 64 )
{
	decode_result result {};
	error_handle size_error;
	error_handle copy_error;

	// An empty vector may give a null data(). A pointer to a one-byte static array is passed
	// instead, with the size still 0.
	static const uint8_t empty[ 1 ] = {};
	const uint8_t *stream_data = stream.empty() ? empty : stream.data();

	result.size_result = runic_base16_stream_size_to_byte_stream( stream_data, stream.size(), &result.size, variant, flags, size_error.get() );
	result.size_error = size_error.text();
	result.data.assign( capacity, 0 );
	result.copy_result = runic_base16_stream_copy_to_byte_stream( stream_data, stream.size(), result.data.data(), capacity, variant, flags, copy_error.get() );
	result.copy_error = copy_error.text();
	// Output is trimmed to the counted size only when the size call succeeded and that size fits.
	// Otherwise all capacity bytes stay, which is why NamedCases compares only a prefix.
	if( result.size_result == 1 && result.size <= capacity )
	{
		result.data.resize( result.size );
	}
	return result;
}

// Each error line begins with the failing function's name and ": ". The tables hold the text
// without it, and this prefix is joined on when comparing.
const std::string size_function = "runic_base16_stream_size_to_byte_stream: ";
const std::string copy_function = "runic_base16_stream_copy_to_byte_stream: ";

// Each row names the size error and the copy error separately. "A B" with stripping fails at index
// 2 in the size function but at index 1 in the copy. "\nAB" fails the size call yet copies to
// 0xab. In "AB\n\n\nCD" the breaks at 2 and 3 pass and the third, at 4, is rejected.
TEST( Base16Decode, NamedCases )
{
	struct
	{
		const char *name;
		std::string stream;
		uint32_t variant;
		uint8_t flags;
		std::string size_error;   /* "" on success */
		std::string copy_error;   /* "" on success */
		std::vector<uint8_t> expected;
	} cases[] = {
		{ "mixed case", "0a", mixed, 0, "", "", { 0x0a } },
		{ "lower letters under upper case", "0a", upper, 0,
		  "invalid character in base16 stream at index: 1.", "invalid base16 character stream at index: 1.", {} },
		{ "upper letters under lower case", "0A", lower, 0,
		  "invalid character in base16 stream at index: 1.", "invalid base16 character stream at index: 1.", {} },
		{ "three digits", "ABC", upper, 0, "invalid base16 stream size.", "invalid base16 stream size.", {} },
		{ "CR LF between lines, LF trimmed", "AB\r\nCD\n", upper, 0, "", "", { 0xab, 0xcd } },
		{ "three line breaks", "AB\n\n\nCD", upper, 0,
		  "invalid character in base16 stream at index: 4.", "invalid character in base16 stream at index: 4.", {} },
		{ "blanks at line ends", " AB \nCD", upper, strip, "", "", { 0xab, 0xcd } },
		{ "blank inside a pair", "A B", upper, strip,
		  "invalid character in base16 stream at index: 2.", "invalid base16 character stream at index: 1.", {} },
		{ "leading blank without the flag", " AB", upper, 0,
		  "invalid character in base16 stream at index: 0.", "invalid character in base16 stream at index: 0.", {} },
		{ "leading line break", "\nAB", upper, 0, "invalid character in base16 stream at index: 0.", "", { 0xab } },
		{ "leading line break with the flag", "\nAB", upper, strip,
		  "invalid character in base16 stream at index: 0.", "invalid character in base16 stream at index: 0.", {} },
		{ "two-character stream keeps its line break", "A\n", upper, 0,
		  "invalid base16 stream size.", "invalid base16 character stream at index: 1.", {} },
		{ "empty", "", upper, 0, "", "", {} },
		{ "unknown flag", "AB", upper, 0x02, "unsupported flags.", "unsupported flags.", {} },
		{ "line limit 0x20", "AB", upper | 0x20, 0, "unsupported base16 variant.", "unsupported base16 variant.", {} },
		{ "case 0", "AB", 0, 0, "unsupported base16 variant.", "unsupported base16 variant.", {} },
		{ "width 5", "AB", upper | 0x50000000, 0, "unsupported base16 variant.", "unsupported base16 variant.", {} },
		{ "partial UTF-16 character", std::string( "\0A\0B\0", 5 ), upper | RUNIC_BASE16_VARIANT_ENCODING_UTF16_BIG_ENDIAN, 0,
		  "invalid base16 stream size.", "invalid base16 stream size.", {} },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		const decode_result result = decode( bytes( test_case.stream ), test_case.variant, test_case.flags );

		// An empty expected error means the call must return 1 and count exactly the expected
		// bytes. Otherwise it must return -1 with exactly the prefixed message.
		if( test_case.size_error.empty() )
		{
			EXPECT_EQ( result.size_result, 1 ) << result.size_error;
			EXPECT_EQ( result.size, test_case.expected.size() );
		}
		else
		{
			EXPECT_EQ( result.size_result, -1 );
			EXPECT_EQ( result.size_error, size_function + test_case.size_error );
		}
		if( test_case.copy_error.empty() )
		{
			EXPECT_EQ( result.copy_result, 1 ) << result.copy_error;
			// Only the first expected.size() bytes are compared. When the size call fails, the
			// buffer keeps all 64 bytes, so "\nAB" leaves 0xab followed by zeros.
			EXPECT_EQ( std::vector<uint8_t>( result.data.begin(), result.data.begin() + test_case.expected.size() ), test_case.expected );
		}
		else
		{
			EXPECT_EQ( result.copy_result, -1 );
			EXPECT_EQ( result.copy_error, copy_function + test_case.copy_error );
		}
	}
}

TEST( Base16Decode, LineLimits )
{
	// One full line for the 64-character limit. Both CR LF and LF may end a line.
	const std::string line( 64, 'A' );
	const uint32_t variant = upper | RUNIC_BASE16_VARIANT_CHARACTER_LIMIT_64;

	// 64 + 64 + 2 digits make 130 characters and so 65 bytes. Capacity 100 leaves room, and the
	// short last line may still end in a line break.
	decode_result result = decode( bytes( line + "\r\n" + line + "\nAB\n" ), variant, 0, 100 );
	EXPECT_EQ( result.size_result, 1 ) << result.size_error;
	EXPECT_EQ( result.size, 65u );
	EXPECT_EQ( result.copy_result, 1 ) << result.copy_error;

	// A 62-character line followed by more text is rejected: every line except the last must hold
	// exactly 64 characters.
	result = decode( bytes( std::string( 62, 'A' ) + "\nAB" ), variant, 0 );
	EXPECT_EQ( result.size_error, size_function + "number of characters in line does not match character limit." );
	EXPECT_EQ( result.copy_error, copy_function + "number of characters in line does not match character limit." );

	// 66 digits with no break make a last line longer than the limit.
	result = decode( bytes( std::string( 66, 'A' ) ), variant, 0 );
	EXPECT_EQ( result.size_error, size_function + "number of characters in last line exceed maximum." );
	EXPECT_EQ( result.copy_error, copy_function + "number of characters in last line exceed maximum." );
}

TEST( Base16Decode, WideCharacters )
{
	// Tries each of the four width codes in the top bits, with a trailing wide line break. Mixed
	// case lets "ab" and "FF" share one stream.
	for( const uint32_t encoding : { 0x10000000u, 0x20000000u, 0x30000000u, 0x40000000u } )
	{
		SCOPED_TRACE( encoding );
		const decode_result result = decode( widen( "00abFF\n", mixed | encoding ), mixed | encoding, 0 );
		EXPECT_EQ( result.size_result, 1 ) << result.size_error;
		EXPECT_EQ( result.copy_result, 1 ) << result.copy_error;
		EXPECT_EQ( result.data, ( std::vector<uint8_t> { 0x00, 0xab, 0xff } ) );
	}
	/* A UTF-16 character above 0xFF cannot be a base16 character. */
	const std::vector<uint8_t> stream = { 0x01, 0x00, 0x41, 0x00, 0x42, 0x00 };
	const decode_result result = decode( stream, mixed | RUNIC_BASE16_VARIANT_ENCODING_UTF16_BIG_ENDIAN, 0 );
	// The error chain lists the character reader's message first and the size function's message
	// below it, one per line.
	EXPECT_EQ( result.size_error,
	 "runic_base16_character_copy_from_base16_stream: invalid base16 character.\n" + size_function + "unable to copy base16 character at index: 4." );
}

TEST( Base16Decode, ByteStreamTooSmallAndLarger )
{
	// Two bytes of output fail in a one-byte buffer. In ten bytes they succeed, and decode trims
	// data to the two bytes counted.
	decode_result result = decode( bytes( "ABCD" ), upper, 0, 1 );
	EXPECT_EQ( result.copy_error, copy_function + "byte stream is too small." );
	result = decode( bytes( "ABCD" ), upper, 0, 10 );
	EXPECT_EQ( result.copy_result, 1 );
	EXPECT_EQ( result.data, ( std::vector<uint8_t> { 0xab, 0xcd } ) );
}

TEST( Base16Decode, CharacterReader )
{
	error_handle error;
	uint32_t character = 0;
	const uint8_t stream[] = { 0x00, 0x41 };

	// The same two bytes read as 0x0041 in big-endian order, a valid 'A'. In little-endian order
	// they read as 0x4100, which is rejected as a runtime unsupported-value error.
	ASSERT_EQ( runic_base16_character_copy_from_base16_stream( &character, stream, RUNIC_BASE16_VARIANT_ENCODING_UTF16_BIG_ENDIAN, error.get() ), 1 );
	EXPECT_EQ( character, 0x41u );
	EXPECT_EQ( runic_base16_character_copy_from_base16_stream( &character, stream, RUNIC_BASE16_VARIANT_ENCODING_UTF16_LITTLE_ENDIAN, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base16_character_copy_from_base16_stream: invalid base16 character." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE ) );
}

// Sizes the encoding first, then copies into a buffer one byte longer than counted and filled with
// 0xee. The byte past the size must still be 0xee, and the index must end exactly at the size.
std::string encode( const std::vector<uint8_t> &data, uint32_t variant, size_t *size_out = nullptr )
{
	error_handle error;
	size_t size = 0;
	static const uint8_t empty[ 1 ] = {};
	const uint8_t *data_pointer = data.empty() ? empty : data.data();
	EXPECT_EQ( runic_base16_stream_size_from_byte_stream( data_pointer, data.size(), &size, variant, error.get() ), 1 ) << error.text();
	if( size_out != nullptr )
	{
		*size_out = size;
	}
	std::vector<uint8_t> stream( size + 1, 0xee );
	size_t index = 0;
	// With nothing to encode, the copy is skipped and index stays 0.
	if( size > 0 )
	{
		EXPECT_EQ( runic_base16_stream_with_index_copy_from_byte_stream( stream.data(), size, &index, data_pointer, data.size(), variant, error.get() ), 1 ) << error.text();
	}
	EXPECT_EQ( index, size );
	EXPECT_EQ( stream[ size ], 0xee );
	return std::string( stream.begin(), stream.begin() + index );
}

TEST( Base16Encode, NamedCases )
{
	// Three bytes give six digits. Wide encodings multiply by the unit width: 12 bytes for UTF-16
	// and 24 for UTF-32.
	const std::vector<uint8_t> data = { 0x00, 0xab, 0xff };

	EXPECT_EQ( encode( data, upper ), "00ABFF" );
	EXPECT_EQ( encode( data, mixed ), "00ABFF" );
	EXPECT_EQ( encode( data, lower ), "00abff" );
	EXPECT_EQ( encode( data, lower | RUNIC_BASE16_VARIANT_ENCODING_UTF16_LITTLE_ENDIAN ), std::string( "0\0" "0\0a\0b\0f\0f\0", 12 ) );
	EXPECT_EQ( encode( data, upper | RUNIC_BASE16_VARIANT_ENCODING_UTF32_BIG_ENDIAN ),
	           std::string( "\0\0\0" "0\0\0\0" "0\0\0\0A\0\0\0B\0\0\0F\0\0\0F", 24 ) );

	size_t size = 0;
	// With a 64-character limit, a line break follows every line, the last one too. 32 bytes give
	// 64 digits plus "\n", which is 65. 33 bytes give 64 + "\n" + 2 + "\n", which is 68.
	EXPECT_EQ( encode( std::vector<uint8_t>( 32, 0x11 ), upper | RUNIC_BASE16_VARIANT_CHARACTER_LIMIT_64, &size ), std::string( 64, '1' ) + "\n" );
	EXPECT_EQ( size, 65u );
	EXPECT_EQ( encode( std::vector<uint8_t>( 33, 0x11 ), upper | RUNIC_BASE16_VARIANT_CHARACTER_LIMIT_64, &size ), std::string( 64, '1' ) + "\n11\n" );
	EXPECT_EQ( size, 68u );
	encode( std::vector<uint8_t>( 33, 0x11 ), upper | RUNIC_BASE16_VARIANT_CHARACTER_LIMIT_64 | RUNIC_BASE16_VARIANT_ENCODING_UTF32_LITTLE_ENDIAN, &size );
	// The line breaks are widened too: 68 characters of four bytes each.
	EXPECT_EQ( size, 68u * 4 );
	EXPECT_EQ( encode( {}, upper, &size ), "" );
	EXPECT_EQ( size, 0u );
}

TEST( Base16Encode, RoomAndIndex )
{
	error_handle error;
	const uint8_t data[] = { 0x12, 0x34 };
	uint8_t stream[ 12 ] = {};
	// Two bytes need four characters, but only two bytes remain after index 10. The call fails,
	// leaves index at 10 and writes nothing.
	size_t index = 10;

	EXPECT_EQ( runic_base16_stream_with_index_copy_from_byte_stream( stream, 12, &index, data, 2, upper, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base16_stream_with_index_copy_from_byte_stream: base16 stream is too small." );
	EXPECT_EQ( index, 10u );
	EXPECT_EQ( stream[ 10 ], 0 );
	error.clear();

	/* Zero bytes write nothing and leave the index where it was. */
	index = 4;
	ASSERT_EQ( runic_base16_stream_with_index_copy_from_byte_stream( stream, 12, &index, data, 0, upper, error.get() ), 1 );
	EXPECT_EQ( index, 4u );

	// An index already at the end is rejected even with no bytes to write, and with a different
	// message from the short-room case.
	index = 12;
	EXPECT_EQ( runic_base16_stream_with_index_copy_from_byte_stream( stream, 12, &index, data, 0, upper, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base16_stream_with_index_copy_from_byte_stream: base16 stream string too small." );
	error.clear();

	// From index 8, the four characters fill the buffer exactly up to 12.
	index = 8;
	ASSERT_EQ( runic_base16_stream_with_index_copy_from_byte_stream( stream, 12, &index, data, 2, upper, error.get() ), 1 );
	EXPECT_EQ( index, 12u );
	EXPECT_EQ( std::string( stream + 8, stream + 12 ), "1234" );

	// The plain copy reports the with-index error first and adds its own line after it.
	EXPECT_EQ( runic_base16_stream_copy_from_byte_stream( stream, 3, data, 2, upper, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base16_stream_with_index_copy_from_byte_stream: base16 stream is too small.\n"
	                         "runic_base16_stream_copy_from_byte_stream: unable to copy base16 stream from byte stream." );
}

TEST( Base16Encode, SizesThatOverflowAreRejected )
{
	error_handle error;
	const uint8_t data[] = { 0 };
	size_t size = 0;

	/* 2^62 bytes need 2^63 characters: more than the signed maximum. */
	EXPECT_EQ( runic_base16_stream_size_from_byte_stream( data, size_t( 1 ) << 62, &size, upper, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base16_stream_size_from_byte_stream: invalid byte stream size value exceeds maximum." );
	error.clear();
	// With UTF-32 every character takes four bytes. 2^60 bytes give 2^61 characters and so 2^63
	// bytes, which is also over the limit.
	EXPECT_EQ( runic_base16_stream_size_from_byte_stream( data, size_t( 1 ) << 60, &size, upper | RUNIC_BASE16_VARIANT_ENCODING_UTF32_BIG_ENDIAN, error.get() ), -1 );
	error.clear();
	// 2^61 bytes give 2^62 characters, still below the signed maximum, so the call succeeds.
	ASSERT_EQ( runic_base16_stream_size_from_byte_stream( data, size_t( 1 ) << 61, &size, upper, error.get() ), 1 );
	EXPECT_EQ( size, size_t( 1 ) << 62 );
}

/* Random data of random sizes against basenc, in both directions. */
TEST( Base16Oracle, Basenc )
{
	// A fixed seed keeps the random sizes and bytes the same on every run.
	std::mt19937 generator( 1601 );
	for( int round = 0; round < 20; round++ )
	{
		std::vector<uint8_t> data( generator() % 300 );
		for( auto &byte : data )
		{
			byte = static_cast<uint8_t>( generator() );
		}
		int status = 0;
		// basenc must run successfully, or the test fails. -w 76 wraps at 76 characters, which
		// matches CHARACTER_LIMIT_76.
		const std::vector<uint8_t> expected = runic_test::run_command( "basenc --base16 -w 76", data, &status );
		ASSERT_EQ( status, 0 );
		EXPECT_EQ( encode( data, upper | RUNIC_BASE16_VARIANT_CHARACTER_LIMIT_76 ), runic_test::text( expected ) );

		// Reads basenc's upper-case output back with mixed case. Capacity one above the data size
		// gives a non-empty buffer even for empty data.
		const decode_result result = decode( expected, mixed | RUNIC_BASE16_VARIANT_CHARACTER_LIMIT_76, 0, data.size() + 1 );
		EXPECT_EQ( result.size_result, 1 ) << result.size_error;
		EXPECT_EQ( result.copy_result, 1 ) << result.copy_error;
		EXPECT_EQ( result.data, data );
	}
}

} // namespace
