/*
 * Base32 streams: the RFC 4648 vectors, coreutils basenc (--base32 and
 * --base32hex) as the oracle for random data with and without line breaks,
 * every character width, the group reader's padding rules one by one, and a
 * stray character after the last whole group.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encodings/runic_base32.h"
#include "encodings/tests/runic_test_support.h"

namespace {

using bytes_t = std::vector<uint8_t>;

// Alphabet and padding mode are combined into one variant word. NONE writes no '=' and REQUIRED
// always fills a group to eight characters. OPTIONAL also pads on output, as the size table shows
// for three bytes.
constexpr uint32_t normal_none = RUNIC_BASE32_VARIANT_ALPHABET_NORMAL | RUNIC_BASE32_VARIANT_PADDING_NONE;
constexpr uint32_t normal_optional = RUNIC_BASE32_VARIANT_ALPHABET_NORMAL | RUNIC_BASE32_VARIANT_PADDING_OPTIONAL;
constexpr uint32_t normal_required = RUNIC_BASE32_VARIANT_ALPHABET_NORMAL | RUNIC_BASE32_VARIANT_PADDING_REQUIRED;
constexpr uint32_t hex_required = RUNIC_BASE32_VARIANT_ALPHABET_HEX | RUNIC_BASE32_VARIANT_PADDING_REQUIRED;

// The outcome of one encode: the return value, the bytes written and the error text.
struct encoded
{
	int result = 0;
	bytes_t stream;
	std::string messages;
};

// Sizes the encoding, then copies into a buffer of exactly that size with one sentinel byte behind
// it. result holds the copy's return value when the size call succeeded, otherwise the size
// call's.
encoded encode( const bytes_t &data, uint32_t variant )
{
	encoded result;
	runic_test::error_handle error;
	size_t size = 0;
	const uint8_t empty = 0;
	// An empty vector's data() may be null, so a pointer to a local zero byte is passed with size
	// 0.
	const uint8_t *bytes = data.empty() ? &empty : data.data();

	result.result = runic_base32_stream_size_from_byte_stream( bytes, data.size(), &size, variant, error.get() );

	if( result.result == 1 )
	{
		/* One spare byte, so that an empty encoding still has a buffer. */
		result.stream.assign( size + 1, 0xcc );
		size_t index = 0;

		// A zero size skips the copy and counts as success, leaving the stream empty.
		result.result = size == 0 ? 1
		              : runic_base32_stream_with_index_copy_from_byte_stream( result.stream.data(), size, &index, bytes, data.size(), variant, error.get() );
		// The byte past the counted size must still be 0xcc, so the copy must not write beyond the
		// count.
		EXPECT_EQ( result.stream.back(), 0xcc );
		// Only the bytes up to the final index are kept, even after a failed copy.
		result.stream.resize( index );

		if( result.result == 1 )
		{
			EXPECT_EQ( index, size ) << "the copy writes what the size counted";
		}
	}
	result.messages = error.text();
	return result;
}

struct decoded
{
	int size_result = 0;
	int copy_result = 0;
	bytes_t data;
	std::string size_messages;
	std::string copy_messages;
};

// Runs the size function and the copy function independently on the same stream, keeping their
// messages separate, because several cases below have them disagree.
decoded decode( const bytes_t &stream, uint32_t variant, uint8_t flags = 0 )
{
	decoded result;
	runic_test::error_handle error;
	size_t size = 0;

	result.size_result = runic_base32_stream_size_to_byte_stream( stream.data(), stream.size(), &size, variant, flags, error.get() );
	result.size_messages = error.text();
	// Cleared so the copy's messages do not also contain the size function's.
	error.clear();

	/* The copy runs whatever the size function said, into a generous buffer. */
	bytes_t data( stream.size() + 1, 0xcc );

	// The buffer is the stream size plus one. That is more than any decoding needs, since eight
	// characters give at most five bytes.
	result.copy_result = runic_base32_stream_copy_to_byte_stream( stream.data(), stream.size(), data.data(), data.size(), variant, flags, error.get() );
	result.copy_messages = error.text();

	// Decoded bytes are kept only when the size call succeeded, trimmed to its count. When only
	// the copy succeeds, data stays empty.
	if( result.size_result == 1 )
	{
		data.resize( size );
		result.data = data;
	}
	return result;
}

// Runs basenc with the given options on data and returns what it prints. A non-zero exit fails the
// test, but the output is still returned.
bytes_t basenc( const bytes_t &data, const std::string &options )
{
	int status = 0;
	const bytes_t output = runic_test::run_command( "basenc " + options, data, &status );

	EXPECT_EQ( status, 0 );
	return output;
}

TEST( base32, rfc4648_vectors )
{
	const struct
	{
		const char *data;
		const char *base32;
		const char *base32hex;
	} vectors[] = {
		{ "f", "MY======", "CO======" },
		{ "fo", "MZXQ====", "CPNG====" },
		{ "foo", "MZXW6===", "CPNMU===" },
		{ "foob", "MZXW6YQ=", "CPNMUOG=" },
		{ "fooba", "MZXW6YTB", "CPNMUOJ1" },
		{ "foobar", "MZXW6YTBOI======", "CPNMUOJ1E8======" },
	};
	for( const auto &vector : vectors )
	{
		SCOPED_TRACE( vector.data );

		const bytes_t data = runic_test::bytes( vector.data );

		// Checks each vector in all three padding modes and both alphabets, encoding and then
		// decoding the text.
		for( uint32_t padding : { RUNIC_BASE32_VARIANT_PADDING_OPTIONAL, RUNIC_BASE32_VARIANT_PADDING_REQUIRED, RUNIC_BASE32_VARIANT_PADDING_NONE } )
		{
			for( const auto &[ alphabet, text ] : { std::pair { RUNIC_BASE32_VARIANT_ALPHABET_NORMAL, vector.base32 },
			                                        std::pair { RUNIC_BASE32_VARIANT_ALPHABET_HEX, vector.base32hex } } )
			{
				std::string expected = text;

				if( padding == RUNIC_BASE32_VARIANT_PADDING_NONE )
				{
					// Without padding, the expected text loses its trailing '='; for example
					// "MZXW6YQ=" becomes "MZXW6YQ". A text with no '=', such as "MZXW6YTB", is
					// left whole.
					expected.erase( expected.find_last_not_of( '=' ) + 1 );
				}
				const encoded written = encode( data, alphabet | padding );

				ASSERT_EQ( written.result, 1 ) << written.messages;
				EXPECT_EQ( runic_test::text( written.stream ), expected );

				const decoded read = decode( runic_test::bytes( expected ), alphabet | padding );

				EXPECT_EQ( read.size_result, 1 ) << read.size_messages;
				EXPECT_EQ( read.copy_result, 1 ) << read.copy_messages;
				EXPECT_EQ( read.data, data );
			}
		}
	}
}

TEST( base32, random_data_agrees_with_basenc )
{
	std::mt19937 generator( 32 );

	// 40 bytes make exactly 64 characters, so sizes around 40 and 80 sit on the edges of full
	// lines. Sizes 0 to 7 cover each partial group and one more.
	for( size_t size : { 0, 1, 2, 3, 4, 5, 6, 7, 39, 40, 41, 79, 80, 81, 200, 1003 } )
	{
		SCOPED_TRACE( size );

		bytes_t data( size );

		for( uint8_t &byte : data )
		{
			byte = static_cast<uint8_t>( generator() );
		}
		const struct
		{
			uint32_t variant;
			const char *options;
		} variants[] = {
			{ normal_required, "--base32 -w 0" },
			{ hex_required, "--base32hex -w 0" },
			{ normal_required | RUNIC_BASE32_VARIANT_CHARACTER_LIMIT_64, "--base32 -w 64" },
			{ hex_required | RUNIC_BASE32_VARIANT_CHARACTER_LIMIT_64, "--base32hex -w 64" },
		};
		// -w 0 turns off wrapping in basenc and matches no line limit. -w 64 matches
		// CHARACTER_LIMIT_64, final line break included.
		for( const auto &variant : variants )
		{
			SCOPED_TRACE( variant.options );

			const bytes_t expected = basenc( data, variant.options );
			const encoded written = encode( data, variant.variant );

			ASSERT_EQ( written.result, 1 ) << written.messages;
			EXPECT_EQ( written.stream, expected );

			// An empty encoding has nothing to read back, so the round trip ends there.
			if( expected.empty() )
			{
				continue;
			}
			const decoded read = decode( expected, variant.variant );

			EXPECT_EQ( read.size_result, 1 ) << read.size_messages;
			EXPECT_EQ( read.copy_result, 1 ) << read.copy_messages;
			EXPECT_EQ( read.data, data );
		}
	}
}

TEST( base32, every_character_width )
{
	const bytes_t data = runic_test::bytes( "foobar" );
	const std::string text = "MZXW6YTBOI======";

	const struct
	{
		uint32_t encoding;
		size_t width;
		size_t low_byte; /* position of the character within its unit */
	} widths[] = {
		{ RUNIC_BASE32_VARIANT_ENCODING_UTF16_BIG_ENDIAN, 2, 1 },
		{ RUNIC_BASE32_VARIANT_ENCODING_UTF16_LITTLE_ENDIAN, 2, 0 },
		{ RUNIC_BASE32_VARIANT_ENCODING_UTF32_BIG_ENDIAN, 4, 3 },
		{ RUNIC_BASE32_VARIANT_ENCODING_UTF32_LITTLE_ENDIAN, 4, 0 },
	};
	for( const auto &width : widths )
	{
		SCOPED_TRACE( width.encoding );

		bytes_t expected;

		// Builds the expected wide stream by placing each character at low_byte in a zeroed unit.
		// For example, 'M' in big-endian UTF-16 becomes 00 4D.
		for( char character : text )
		{
			bytes_t unit( width.width, 0 );

			unit[ width.low_byte ] = static_cast<uint8_t>( character );
			expected.insert( expected.end(), unit.begin(), unit.end() );
		}
		const encoded written = encode( data, normal_required | width.encoding );

		ASSERT_EQ( written.result, 1 ) << written.messages;
		EXPECT_EQ( written.stream, expected );

		const decoded read = decode( expected, normal_required | width.encoding );

		EXPECT_EQ( read.copy_result, 1 ) << read.copy_messages;
		EXPECT_EQ( read.data, data );

		/* A line break is one character of the width too. */
		const encoded lines = encode( bytes_t( 41, 0x5a ), normal_required | RUNIC_BASE32_VARIANT_CHARACTER_LIMIT_64 | width.encoding );

		// 41 bytes need nine groups, 72 characters. 64 characters, a break, 8 more and a final
		// break make 74 units, with the breaks at units 64 and 73.
		ASSERT_EQ( lines.stream.size(), 74 * width.width );
		EXPECT_EQ( lines.stream[ 64 * width.width + width.low_byte ], '\n' );
		EXPECT_EQ( lines.stream[ 73 * width.width + width.low_byte ], '\n' );

		/* A partial character at the end is rejected. */
		bytes_t partial = expected;

		// One extra byte leaves a length that is not a whole number of units, and the size
		// function rejects it.
		partial.push_back( 'A' );
		EXPECT_EQ( decode( partial, normal_required | width.encoding ).size_result, -1 );
	}
}

// Without padding the count follows the bits. 3 bytes are 24 bits, five characters of five bits. 4
// bytes are 32 bits, seven characters. 6 bytes are a full group of 8 plus 2. Under the 64 limit,
// 41 bytes give 74 with padding but 68 without, since the last byte then needs only 2 characters.
TEST( base32, encoded_sizes )
{
	const struct
	{
		size_t bytes;
		uint32_t variant;
		size_t size;
	} sizes[] = {
		{ 0, normal_required, 0 },
		{ 1, normal_required, 8 },
		{ 5, normal_required, 8 },
		{ 6, normal_required, 16 },
		{ 3, normal_optional, 8 },
		/* Without padding the size counts what the writer writes. */
		{ 1, normal_none, 2 },
		{ 2, normal_none, 4 },
		{ 3, normal_none, 5 },
		{ 4, normal_none, 7 },
		{ 5, normal_none, 8 },
		{ 6, normal_none, 10 },
		{ 40, normal_required | RUNIC_BASE32_VARIANT_CHARACTER_LIMIT_64, 65 },
		{ 41, normal_required | RUNIC_BASE32_VARIANT_CHARACTER_LIMIT_64, 74 },
		{ 41, normal_none | RUNIC_BASE32_VARIANT_CHARACTER_LIMIT_64, 68 },
		{ 6, normal_required | RUNIC_BASE32_VARIANT_ENCODING_UTF16_LITTLE_ENDIAN, 32 },
		{ 6, normal_none | RUNIC_BASE32_VARIANT_ENCODING_UTF32_BIG_ENDIAN, 40 },
	};
	for( const auto &size : sizes )
	{
		SCOPED_TRACE( size.bytes );
		SCOPED_TRACE( size.variant );

		// Every row encodes bytes of 0xa5. encode has already checked the written length against
		// the count, so the length alone is compared here.
		const encoded written = encode( bytes_t( size.bytes, 0xa5 ), size.variant );

		ASSERT_EQ( written.result, 1 ) << written.messages;
		EXPECT_EQ( written.stream.size(), size.size );
	}
	runic_test::error_handle error;
	const uint8_t byte = 0;
	size_t stream_size = 0;

	/* A size that would overflow is rejected. */
	EXPECT_EQ( runic_base32_stream_size_from_byte_stream( &byte, 0x7fffffffffffffffULL, &stream_size, normal_required | RUNIC_BASE32_VARIANT_ENCODING_UTF32_BIG_ENDIAN, error.get() ), -1 );
	// At this byte count, growing by 8/5 and then by four bytes per character goes far past what a
	// size_t holds, so the call fails with the exceeds-maximum message.
	EXPECT_EQ( error.text(), "runic_base32_stream_size_from_byte_stream: invalid byte stream size value exceeds maximum." );
}

// Calls the group reader directly on one group. padding reports how many of the eight places the
// group leaves unused: 1 byte gives 6, 2 give 4, 3 give 3, 4 give 1 and 5 give 0. Without padding,
// only groups of 2, 4, 5, 7 or 8 characters are valid, so "M", "MZX" and "MZXW6Y" fail.
TEST( base32, group_reader_padding_rules )
{
	const struct
	{
		const char *stream;
		uint32_t variant;
		const char *message; /* nullptr: success */
		uint8_t padding;
	} cases[] = {
		{ "MY", normal_none, nullptr, 6 },
		{ "MZXQ", normal_none, nullptr, 4 },
		{ "MZXW6", normal_none, nullptr, 3 },
		{ "MZXW6YQ", normal_none, nullptr, 1 },
		{ "MZXW6YTB", normal_none, nullptr, 0 },
		{ "MY======", normal_required, nullptr, 6 },
		{ "MZXW6YQ=", normal_optional, nullptr, 1 },
		{ "M", normal_none, "missing 2nd base32 character.", 0 },
		{ "MZX", normal_none, "non-padding where not supposed to - invalid 5th base32 character.", 0 },
		{ "MZXW6Y", normal_none, "non-padding where not supposed to - invalid 8th base32 character.", 0 },
		{ "MY======", normal_none, "padding where not supposed to - invalid 3rd or 4th base32 character.", 0 },
		{ "MZXQ=", normal_none, "padding where not supposed to - invalid 5th base32 character.", 0 },
		{ "MZXW6=", normal_none, "padding where not supposed to - invalid 8th base32 character.", 0 },
		{ "MZXW6==", normal_none, "padding where not supposed to - invalid 6th or 7th base32 character.", 0 },
		{ "MZXW6Y=", normal_none, "padding where not supposed to - invalid 6th or 7th base32 character.", 0 },
		{ "MZXW6YQ=", normal_none, "padding where not supposed to - invalid 8th base32 character.", 0 },
		{ "MZX", normal_required, "missing 3rd or 4th base32 character.", 0 },
		{ "MZXQ", normal_required, "missing 5th base32 character.", 0 },
		{ "MZXQ=", normal_optional, "missing 6th or 7th base32 character.", 0 },
		{ "MZXQ===", normal_required, "missing 8th base32 character.", 0 },
		{ "MZ=Q====", normal_required, "invalid 4th base32 character.", 0 },
		{ "MZQ=====", normal_required, "invalid 3rd base32 character.", 0 },
		{ "MY==A===", normal_required, "non-padding where not supposed to - invalid 5th base32 character.", 0 },
		{ "MZXQ=A==", normal_required, "invalid 6th base32 quintet.", 0 },
		{ "MZXQ==A=", normal_required, "invalid 7th base32 quintet.", 0 },
		{ "MZXQ=AA=", normal_required, "non-padding where not supposed to - invalid 6th or 7th base32 character.", 0 },
		{ "MZXW6==A", normal_required, "non-padding where not supposed to - invalid 8th base32 character.", 0 },
		{ "MZ1W6YTB", normal_required, "invalid 3rd base32 quintet.", 0 },
		{ "MZX1====", normal_required, "invalid 4th base32 quintet.", 0 },
		{ "MZXW1YTB", normal_required, "invalid 5th base32 quintet.", 0 },
		{ "MZXW61TB", normal_required, "invalid 6th base32 quintet.", 0 },
		{ "MZXW6Y1B", normal_required, "invalid 7th base32 quintet.", 0 },
		{ "MZXW6YT1", normal_required, "invalid 8th base32 quintet.", 0 },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.stream );

		// Under optional padding, a group that starts padding must be complete. "MZXQ=" fails for
		// its missing 6th or 7th character, while "MZXW6YQ=" passes.
		const bytes_t stream = runic_test::bytes( test_case.stream );
		runic_test::error_handle error;
		// padding starts at 0xff so that a failed call can be seen to leave it untouched.
		uint64_t quintuplet = 0;
		uint8_t padding = 0xff;
		size_t index = 0;

		const int result = runic_base32_quintuplet_copy_from_base32_stream( &quintuplet, stream.data(), stream.size(), &index, &padding, test_case.variant, error.get() );

		if( test_case.message == nullptr )
		{
			EXPECT_EQ( result, 1 ) << error.text();
			EXPECT_EQ( padding, test_case.padding );
			// A successful read consumes the whole group, short unpadded groups included.
			EXPECT_EQ( index, stream.size() );
		}
		else
		{
			EXPECT_EQ( result, -1 );
			// On failure, index and padding stay as they were.
			EXPECT_EQ( index, 0u );
			EXPECT_EQ( padding, 0xff );
			// Only the text after the last ": " is compared, which drops the function name.
			EXPECT_EQ( error.text().substr( error.text().rfind( ": " ) + 2 ), test_case.message );
		}
	}
	/* A character outside the alphabet reports the mapper's message first. */
	runic_test::error_handle error;
	// 0x6d is 'm'. The normal alphabet has upper-case letters only, so the mapper rejects it, and
	// the reader adds a line naming the quintet position.
	const bytes_t lower = runic_test::bytes( "my======" );
	uint64_t quintuplet = 0;
	uint8_t padding = 0;
	size_t index = 0;

	EXPECT_EQ( runic_base32_quintuplet_copy_from_base32_stream( &quintuplet, lower.data(), lower.size(), &index, &padding, normal_required, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_base32_character_copy_to_quintet: invalid base32 character: 0x6d.\n"
	 "runic_base32_quintuplet_copy_from_base32_stream: unable to copy base32 character to 1st quintet." );
}

TEST( base32, hex_alphabet_top_values_round_trip )
{
	runic_test::error_handle error;
	uint8_t quintet = 0;

	// The hex alphabet ends at 'V' for 31, so 'S' to 'V' are its top four values.
	for( const auto &[ character, value ] : { std::pair { 'S', 28 }, std::pair { 'T', 29 }, std::pair { 'U', 30 }, std::pair { 'V', 31 } } )
	{
		ASSERT_EQ( runic_base32_character_copy_to_quintet( static_cast<uint8_t>( character ), &quintet, RUNIC_BASE32_VARIANT_ALPHABET_HEX, error.get() ), 1 );
		EXPECT_EQ( quintet, value );
	}
	const uint64_t quintuplet = 0xe77dfe77dfULL; /* quintets 28 29 30 31 28 29 30 31 */

	uint8_t stream[ 8 ] = {};
	size_t index = 0;

	// Padding 0 writes all eight characters, filling the eight-byte buffer from index 0.
	ASSERT_EQ( runic_base32_quintuplet_copy_to_base32_stream( quintuplet, stream, 8, &index, 0, hex_required, error.get() ), 1 ) << error.text();
	EXPECT_EQ( std::string( stream, stream + 8 ), "STUVSTUV" );

	uint64_t read_back = 0;
	uint8_t padding = 0;

	index = 0;
	// Reading the group back gives the same 40-bit value.
	ASSERT_EQ( runic_base32_quintuplet_copy_from_base32_stream( &read_back, stream, 8, &index, &padding, hex_required, error.get() ), 1 );
	EXPECT_EQ( read_back, quintuplet );

	/* Lower case and characters of the other alphabet fail in the mapper. */
	EXPECT_EQ( runic_base32_character_copy_to_quintet( 'a', &quintet, RUNIC_BASE32_VARIANT_ALPHABET_NORMAL, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base32_character_copy_to_quintet: invalid base32 character: 0x61." );
	error.clear();
	// 'W' lies past the end of the hex alphabet.
	EXPECT_EQ( runic_base32_character_copy_to_quintet( 'W', &quintet, RUNIC_BASE32_VARIANT_ALPHABET_HEX, error.get() ), -1 );
	error.clear();
	// An alphabet value the mapper does not know fails with the unsupported-variant message.
	EXPECT_EQ( runic_base32_character_copy_to_quintet( 'A', &quintet, 0x00030000, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base32_character_copy_to_quintet: unsupported base32 variant." );
}

TEST( base32, group_writer_room )
{
	runic_test::error_handle error;
	uint8_t stream[ 16 ] = {};
	// From index 9, seven bytes remain in 16. Padding 1 in NONE mode writes seven characters and
	// ends at 16, while padding 0 needs eight and fails at the 8th, leaving index unchanged.
	size_t index = 9;

	/* Seven characters fit exactly in the padding-free mode. */
	ASSERT_EQ( runic_base32_quintuplet_copy_to_base32_stream( 0, stream, 16, &index, 1, normal_none, error.get() ), 1 ) << error.text();
	EXPECT_EQ( index, 16u );

	index = 9;
	EXPECT_EQ( runic_base32_quintuplet_copy_to_base32_stream( 0, stream, 16, &index, 0, normal_none, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base32_quintuplet_copy_to_base32_stream: base32 stream is too small - insufficient space for 8th base32 character." );
	EXPECT_EQ( index, 9u );
	error.clear();

	// In REQUIRED mode the '=' characters are written too, so padding 6 still needs eight bytes.
	// From 15, not even the first two characters fit.
	index = 15;
	EXPECT_EQ( runic_base32_quintuplet_copy_to_base32_stream( 0, stream, 16, &index, 6, normal_required, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base32_quintuplet_copy_to_base32_stream: base32 stream is too small - insufficient space for 1st and 2nd base32 characters." );
	error.clear();

	// From 12, four bytes remain: enough for the first four characters but not the 5th.
	index = 12;
	EXPECT_EQ( runic_base32_quintuplet_copy_to_base32_stream( 0, stream, 16, &index, 6, normal_required, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base32_quintuplet_copy_to_base32_stream: base32 stream is too small - insufficient space for 5th base32 character." );
	error.clear();

	// Padding 7 is outside the bounds the writer accepts and fails as an argument error, not as a
	// lack of room.
	EXPECT_EQ( runic_base32_quintuplet_copy_to_base32_stream( 0, stream, 16, &index, 7, normal_required, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base32_quintuplet_copy_to_base32_stream: invalid padding size value out of bounds." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS ) );
}

TEST( base32, byte_packing )
{
	runic_test::error_handle error;
	const uint8_t bytes[] = { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07 };
	uint64_t quintuplet = 0;
	uint8_t padding = 0;
	// Packs the bytes left after index 5, 0x06 and 0x07, into the top of the 40-bit group as
	// 0x0607000000. Two bytes make four characters, so padding is 4, and index moves to the end at
	// 7.
	size_t index = 5;

	ASSERT_EQ( runic_base32_quintuplet_copy_from_byte_stream( &quintuplet, bytes, 7, &index, &padding, error.get() ), 1 );
	EXPECT_EQ( quintuplet, 0x0607000000ULL );
	EXPECT_EQ( padding, 4 );
	EXPECT_EQ( index, 7u );

	uint8_t out[ 4 ] = {};

	index = 0;
	// Padding 0 means five bytes, one more than the buffer holds.
	EXPECT_EQ( runic_base32_quintuplet_copy_to_byte_stream( 0x0102030405ULL, out, 4, &index, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base32_quintuplet_copy_to_byte_stream: byte stream is too small." );
	error.clear();

	// Padding 1 means four bytes, but only three remain after index 1. This is reported with the
	// "string too small" wording.
	index = 1;
	EXPECT_EQ( runic_base32_quintuplet_copy_to_byte_stream( 0x0102030405ULL, out, 4, &index, 1, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base32_quintuplet_copy_to_byte_stream: byte stream string too small." );
	error.clear();

	index = 0;
	// From index 0 the four bytes fit, and the group's fifth byte, 0x05, is not written.
	ASSERT_EQ( runic_base32_quintuplet_copy_to_byte_stream( 0x0102030405ULL, out, 4, &index, 1, error.get() ), 1 );
	EXPECT_EQ( index, 4u );
	EXPECT_EQ( bytes_t( out, out + 4 ), ( bytes_t { 0x01, 0x02, 0x03, 0x04 } ) );
}

// Both functions must fail on every stream, but their messages often differ. The size function
// reports a character index or a count, while the copy reports the group reader's complaint,
// chained one line per function.
TEST( base32, stream_decoding_failures )
{
	const struct
	{
		const char *stream;
		uint32_t variant;
		uint8_t flags;
		const char *size_messages;
		const char *copy_messages;
	} cases[] = {
		/* A stray character after a whole group is not dropped. */
		{ "MZXW6YTBM", normal_required, 0,
		  "runic_base32_stream_size_to_byte_stream: invalid character in base32 stream at index: 8.",
		  "runic_base32_quintuplet_copy_from_base32_stream: missing 2nd base32 character.\n"
		  "runic_base32_stream_copy_to_byte_stream: unable to copy base32 quintuplet from base32 stream." },
		{ "MZXW6YTBMZX", normal_none, 0,
		  "runic_base32_stream_size_to_byte_stream: invalid character in base32 stream at index: 10.",
		  "runic_base32_quintuplet_copy_from_base32_stream: non-padding where not supposed to - invalid 5th base32 character.\n"
		  "runic_base32_stream_copy_to_byte_stream: unable to copy base32 quintuplet from base32 stream." },
		{ "MZXW6Y\n", normal_none, 0,
		  "runic_base32_stream_size_to_byte_stream: invalid character in base32 stream at index: 5.",
		  "runic_base32_quintuplet_copy_from_base32_stream: non-padding where not supposed to - invalid 8th base32 character.\n"
		  "runic_base32_stream_copy_to_byte_stream: unable to copy base32 quintuplet from base32 stream." },
		{ "MY======MY======", normal_required, 0,
		  "runic_base32_stream_size_to_byte_stream: invalid amount of padding - found more than 6 padding characters.",
		  "runic_base32_stream_copy_to_byte_stream: invalid 1st base32 quintet." },
		{ "MY======MZXW6YTB", normal_required, 0,
		  "runic_base32_stream_size_to_byte_stream: invalid character in base32 stream at index: 2.",
		  "runic_base32_stream_copy_to_byte_stream: invalid 1st base32 quintet." },
		{ "mzxw6ytb", normal_required, 0,
		  "runic_base32_stream_size_to_byte_stream: invalid character in base32 stream at index: 0.",
		  "runic_base32_character_copy_to_quintet: invalid base32 character: 0x6d.\n"
		  "runic_base32_quintuplet_copy_from_base32_stream: unable to copy base32 character to 1st quintet.\n"
		  "runic_base32_stream_copy_to_byte_stream: unable to copy base32 quintuplet from base32 stream." },
		{ "MZXW6YTB\n\n\nMZXW6YTB", normal_required, 0,
		  "runic_base32_stream_size_to_byte_stream: invalid character in base32 stream at index: 10.",
		  "runic_base32_stream_copy_to_byte_stream: invalid character in base32 stream at index: 10." },
		{ " MZXW6YTB", normal_required, 0,
		  "runic_base32_stream_size_to_byte_stream: invalid character in base32 stream at index: 0.",
		  "runic_base32_stream_copy_to_byte_stream: invalid character in base32 stream at index: 0." },
		{ "MZXW6YTB\nMZXW6YTB", normal_required | RUNIC_BASE32_VARIANT_CHARACTER_LIMIT_64, 0,
		  "runic_base32_stream_size_to_byte_stream: number of characters in line: 8 does not match character limit: 64.",
		  "runic_base32_stream_copy_to_byte_stream: number of characters in line does not match character limit." },
		{ "MZXW6YTBMZXW6YTBMZXW6YTBMZXW6YTBMZXW6YTBMZXW6YTBMZXW6YTBMZXW6YTBMZXW6YTB", normal_required | RUNIC_BASE32_VARIANT_CHARACTER_LIMIT_64, 0,
		  "runic_base32_stream_size_to_byte_stream: number of characters in last line exceed maximum.",
		  "runic_base32_stream_copy_to_byte_stream: number of characters in last line exceed maximum." },
	};
	// For "MZXW6YTBM" a whole group is read and the lone 'M' at index 8 remains, which the copy
	// then fails to read as a group missing its 2nd character. Three line breaks in a row fail at
	// the third one, index 10, in both functions.
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.stream );

		const decoded read = decode( runic_test::bytes( test_case.stream ), test_case.variant, test_case.flags );

		EXPECT_EQ( read.size_result, -1 );
		EXPECT_EQ( read.size_messages, test_case.size_messages );
		EXPECT_EQ( read.copy_result, -1 );
		EXPECT_EQ( read.copy_messages, test_case.copy_messages );
	}
}

TEST( base32, line_breaks_and_blanks )
{
	const struct
	{
		const char *stream;
		uint8_t flags;
		const char *data;
	} cases[] = {
		{ "MZXW6YTB\r\n", 0, "fooba" },
		{ "MZXW6YTB\n\n", 0, "fooba" },
		{ " MZXW6YTB \n MZXW6=== \t", RUNIC_BASE32_FLAG_STRIP_WHITESPACE, "foobafoo" },
		{ "MZXW6YTB\r\nMZXW6YQ=\n", 0, "foobafoob" },
	};
	// CR LF and a doubled LF after a group both pass. With the strip flag, blanks and tabs around
	// the groups are ignored, and groups on several lines decode in order.
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.stream );

		const decoded read = decode( runic_test::bytes( test_case.stream ), normal_required, test_case.flags );

		EXPECT_EQ( read.size_result, 1 ) << read.size_messages;
		EXPECT_EQ( read.copy_result, 1 ) << read.copy_messages;
		EXPECT_EQ( runic_test::text( read.data ), test_case.data );
	}
	/* The size function counts characters, the copy reads whole groups: a
	 * line break inside a group passes the one and fails the other. */
	const decoded split = decode( runic_test::bytes( "MZXW\n6YTB" ), normal_required, 0 );

	// The size function counts eight base32 characters and so five bytes, ignoring the break.
	EXPECT_EQ( split.size_result, 1 ) << split.size_messages;
	EXPECT_EQ( split.data.size(), 5u );
	EXPECT_EQ( split.copy_result, -1 );
	// 0x0a is the line break, met where the reader expects the 5th character.
	EXPECT_EQ( split.copy_messages,
	 "runic_base32_character_copy_to_quintet: invalid base32 character: 0x0a.\n"
	 "runic_base32_quintuplet_copy_from_base32_stream: invalid 5th base32 quintet.\n"
	 "runic_base32_stream_copy_to_byte_stream: unable to copy base32 quintuplet from base32 stream." );

	/* With flags 0 the copy accepts a line break at the very start, the
	 * size function does not. */
	const decoded leading = decode( runic_test::bytes( "\nMZXW6YTB" ), normal_required, 0 );

	// The copy skips the leading break, while the size function rejects it at index 0.
	EXPECT_EQ( leading.size_result, -1 );
	EXPECT_EQ( leading.copy_result, 1 ) << leading.copy_messages;
}

TEST( base32, argument_checks )
{
	runic_test::error_handle error;
	uint8_t buffer[ 16 ] = {};
	size_t size = 0;
	size_t index = 0;

	// A variant word the size function does not support.
	EXPECT_EQ( runic_base32_stream_size_to_byte_stream( buffer, 8, &size, 0x0001004c, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base32_stream_size_to_byte_stream: unsupported base32 variant." );
	error.clear();

	// Any flag bit besides the strip flag is rejected.
	EXPECT_EQ( runic_base32_stream_size_to_byte_stream( buffer, 8, &size, normal_required, 0x02, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base32_stream_size_to_byte_stream: unsupported flags." );
	error.clear();

	// A null size pointer is reported as an invalid stream size.
	EXPECT_EQ( runic_base32_stream_size_from_byte_stream( buffer, 8, nullptr, normal_required, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base32_stream_size_from_byte_stream: invalid base32 stream size." );
	error.clear();

	// As in base16, an index already at the end fails even with nothing to write.
	index = 16;
	EXPECT_EQ( runic_base32_stream_with_index_copy_from_byte_stream( buffer, 16, &index, buffer, 0, normal_required, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base32_stream_with_index_copy_from_byte_stream: base32 stream string too small." );
	error.clear();

	// One byte needs a padded group of eight characters, but only six bytes remain after index 10,
	// so the call fails and index stays at 10.
	index = 10;
	EXPECT_EQ( runic_base32_stream_with_index_copy_from_byte_stream( buffer, 16, &index, buffer, 1, normal_required, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base32_stream_with_index_copy_from_byte_stream: base32 stream is too small." );
	EXPECT_EQ( index, 10u );
	error.clear();

	// A null output stream fails in the with-index function, and the plain copy adds its own line
	// below.
	EXPECT_EQ( runic_base32_stream_copy_from_byte_stream( nullptr, 16, buffer, 1, normal_required, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_base32_stream_with_index_copy_from_byte_stream: invalid base32 stream.\n"
	 "runic_base32_stream_copy_from_byte_stream: unable to copy base32 stream from byte stream." );
	error.clear();

	const bytes_t stream = runic_test::bytes( "MZXW6YTBMZXW6YTB" );

	// 16 characters decode to ten bytes in two groups. With seven bytes of room, the first group's
	// five fit, but only two remain for the second, so the group writer fails.
	EXPECT_EQ( runic_base32_stream_copy_to_byte_stream( stream.data(), stream.size(), buffer, 7, normal_required, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_base32_quintuplet_copy_to_byte_stream: byte stream string too small.\n"
	 "runic_base32_stream_copy_to_byte_stream: unable to copy base32 quintuplet to byte stream." );
}

} // namespace
