/*
 * Base64: the group functions under each padding mode, the stream decoder's
 * and encoder's named cases, and random data against coreutils basenc and
 * Python's base64 module.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encodings/runic_base64.h"
#include "encodings/tests/runic_test_support.h"

using runic_test::bytes;
using runic_test::error_handle;

namespace {

constexpr uint32_t normal = RUNIC_BASE64_VARIANT_ALPHABET_NORMAL;
constexpr uint32_t url = RUNIC_BASE64_VARIANT_ALPHABET_URL;
constexpr uint32_t none = RUNIC_BASE64_VARIANT_PADDING_NONE;
constexpr uint32_t optional = RUNIC_BASE64_VARIANT_PADDING_OPTIONAL;
constexpr uint32_t required = RUNIC_BASE64_VARIANT_PADDING_REQUIRED;
constexpr uint32_t lenient = RUNIC_BASE64_VARIANT_PADDING_LENIENT;
constexpr uint32_t limit_64 = RUNIC_BASE64_VARIANT_CHARACTER_LIMIT_64;
constexpr uint32_t limit_76 = RUNIC_BASE64_VARIANT_CHARACTER_LIMIT_76;
constexpr uint8_t strip = RUNIC_BASE64_FLAG_STRIP_WHITESPACE;

// Each test builds a variant by OR-ing one alphabet constant with one padding constant, optionally
// adding a line character limit or a wide character encoding; the decoder takes the whitespace
// flag separately.
const uint8_t empty_buffer[ 1 ] = {};

// Returns a one-byte static buffer for an empty vector, so the library always gets a non-null
// pointer even when the length is zero.
const uint8_t *pointer( const std::vector<uint8_t> &data )
{
	return data.empty() ? empty_buffer : data.data();
}

// Sizes the encoded stream first, then copies into a buffer one byte larger than that size; the
// out parameter lets SizesCountWhatIsWritten check the computed size.
std::string encode( const std::vector<uint8_t> &data, uint32_t variant, size_t *size_out = nullptr )
{
	error_handle error;
	size_t size = 0;
	EXPECT_EQ( runic_base64_stream_size_from_byte_stream( pointer( data ), data.size(), &size, variant, error.get() ), 1 ) << error.text();
	if( size_out != nullptr )
	{
		*size_out = size;
	}
	// The extra byte, preset to 0xee, is a guard that shows the copy never writes past the size
	// the sizing call reported.
	std::vector<uint8_t> stream( size + 1, 0xee );
	size_t index = 0;
	// Empty input sizes to 0, so the copy is not called with no room; index then stays 0 and still
	// matches.
	if( size > 0 )
	{
		EXPECT_EQ( runic_base64_stream_with_index_copy_from_byte_stream( stream.data(), size, &index, pointer( data ), data.size(), variant, error.get() ), 1 ) << error.text();
	}
	/* The size counts exactly what the copy writes. */
	EXPECT_EQ( index, size );
	EXPECT_EQ( stream[ size ], 0xee );
	return std::string( stream.begin(), stream.begin() + index );
}

// Holds the sizing pass and the copy pass separately, because the two run independently on the
// same input and may disagree.
struct decode_result
{
	int size_result;
	size_t size;
	std::string size_error;
	int copy_result;
	std::vector<uint8_t> data;
	std::string copy_error;
};

// Unlike encode, the copy does not use the computed size: it gets a fixed capacity, and the buffer
// has one spare zero byte that is never offered to the library.
decode_result decode( const std::vector<uint8_t> &stream, uint32_t variant, uint8_t flags, size_t capacity = 64 )
{
	decode_result result {};
	error_handle size_error;
	error_handle copy_error;

	result.size_result = runic_base64_stream_size_to_byte_stream( pointer( stream ), stream.size(), &result.size, variant, flags, size_error.get() );
	result.size_error = size_error.text();
	std::vector<uint8_t> buffer( capacity + 1, 0 );
	result.copy_result = runic_base64_stream_copy_to_byte_stream( pointer( stream ), stream.size(), buffer.data(), capacity, variant, flags, copy_error.get() );
	result.copy_error = copy_error.text();
	// The buffer is cut to the reported size only when sizing succeeded and the size fits;
	// otherwise the whole buffer is kept, and callers compare only a prefix.
	if( result.size_result == 1 && result.size <= capacity )
	{
		buffer.resize( result.size );
	}
	result.data = buffer;
	return result;
}

// "Man" fills a whole group; "Ma" and "M" leave one and two bytes out, so required mode writes one
// or two '='. Optional mode writes no padding when encoding, like none. The URL alphabet writes
// '-' and '_' where the normal one writes '+' and '/'. UTF-16 little-endian follows each character
// with a zero byte.
TEST( Base64Encode, NamedCases )
{
	EXPECT_EQ( encode( bytes( "Man" ), normal | required ), "TWFu" );
	EXPECT_EQ( encode( bytes( "Ma" ), normal | required ), "TWE=" );
	EXPECT_EQ( encode( bytes( "Ma" ), normal | none ), "TWE" );
	EXPECT_EQ( encode( bytes( "Ma" ), normal | optional ), "TWE" );
	EXPECT_EQ( encode( bytes( "M" ), normal | required ), "TQ==" );
	EXPECT_EQ( encode( bytes( "M" ), normal | none ), "TQ" );
	EXPECT_EQ( encode( { 0xfb, 0xff }, url | required ), "-_8=" );
	EXPECT_EQ( encode( { 0xfb, 0xff }, normal | required ), "+/8=" );
	EXPECT_EQ( encode( bytes( "Ma" ), normal | required | RUNIC_BASE64_VARIANT_ENCODING_UTF16_LITTLE_ENDIAN ), std::string( "T\0W\0E\0=\0", 8 ) );
}

// Worked sizes: 48 bytes make 64 characters, and limit_64 adds one break, giving 65. 49 bytes make
// 17 groups, or 68 characters, so 64 + 1 + 4 + 1 = 70. 58 bytes unpadded make 19 groups plus 2
// characters, so 76 + 1 + 2 + 1 = 80. A single short line still ends in a break (1 byte gives 5),
// but empty input gives 0. UTF-32 makes each of the 70 characters 4 bytes wide, giving 280.
TEST( Base64Encode, SizesCountWhatIsWritten )
{
	struct
	{
		size_t bytes;
		uint32_t variant;
		size_t size;
	} cases[] = {
		{ 1, normal | required, 4 },
		{ 1, normal | optional, 2 },
		{ 1, normal | none, 2 },
		{ 2, normal | optional, 3 },
		{ 1, normal | required | limit_64, 5 },
		{ 48, normal | required | limit_64, 65 },
		{ 49, normal | required | limit_64, 70 },
		{ 57, normal | required | limit_76, 77 },
		{ 58, normal | none | limit_76, 80 },
		{ 0, normal | required | limit_64, 0 },
		{ 0, normal | required, 0 },
		{ 49, normal | required | limit_64 | RUNIC_BASE64_VARIANT_ENCODING_UTF32_BIG_ENDIAN, 280 },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( testing::Message() << test_case.bytes << " bytes, variant " << std::hex << test_case.variant );
		size_t size = 0;
		// The byte value is irrelevant, since only the length decides the size; encode also checks
		// the copy fills exactly that size.
		encode( std::vector<uint8_t>( test_case.bytes, 0x5a ), test_case.variant, &size );
		EXPECT_EQ( size, test_case.size );
	}
}

TEST( Base64Encode, VariantsAndRoom )
{
	error_handle error;
	const uint8_t data[] = { 1, 2, 3 };
	size_t size = 0;

	// Lenient padding is accepted by the group reader and writer below but rejected by the stream
	// encoder. A variant with no padding mode, and the two values with extra bits, fail the same
	// way.
	for( const uint32_t variant : { normal | lenient, normal | 0u, normal | required | 0x20u, normal | required | 0x50000000u } )
	{
		EXPECT_EQ( runic_base64_stream_size_from_byte_stream( data, 3, &size, variant, error.get() ), -1 ) << std::hex << variant;
		EXPECT_EQ( error.text(), "runic_base64_stream_size_from_byte_stream: unsupported base64 variant." );
		error.clear();
	}
	uint8_t stream[ 8 ] = {};
	// The wrapper's error text holds the inner function's message first and then its own, joined
	// by a newline.
	EXPECT_EQ( runic_base64_stream_copy_from_byte_stream( stream, 8, data, 3, normal | lenient, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base64_stream_with_index_copy_from_byte_stream: unsupported base64 variant.\n"
	                         "runic_base64_stream_copy_from_byte_stream: unable to copy base64 stream from byte stream." );
	error.clear();

	// Starting at 5 leaves 3 of the 8 characters free, but 3 bytes need 4. The failed copy must
	// leave the index where it was.
	size_t index = 5;
	EXPECT_EQ( runic_base64_stream_with_index_copy_from_byte_stream( stream, 8, &index, data, 3, normal | required, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base64_stream_with_index_copy_from_byte_stream: base64 stream is too small." );
	EXPECT_EQ( index, 5u );
	error.clear();

	/* 3 × 2^61 bytes need 2^63 characters. */
	EXPECT_EQ( runic_base64_stream_size_from_byte_stream( data, size_t( 3 ) << 61, &size, normal | required | limit_64, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base64_stream_size_from_byte_stream: invalid byte stream size value exceeds maximum." );
}

// The padding argument counts the bytes missing from the triplet. Each group is placed at the end
// of an 8-byte stream with exactly the room it needs, and then one position later, where it must
// fail.
TEST( Base64Group, WriterRoomAndPadding )
{
	/* A group at the very end of a stream with room exactly for it. */
	struct
	{
		uint32_t variant;
		uint8_t padding;
		size_t room;
		const char *expected;
	} cases[] = {
		{ normal | none, 2, 2, "TQ" },
		{ normal | optional, 1, 3, "TWE" },
		{ normal | lenient, 1, 3, "TWE" },
		{ normal | required, 1, 4, "TWE=" },
		{ normal | required, 0, 4, "TWFu" },
	};
	// Triplets pack the bytes from the top of the low 24 bits down: 0x4d616e is 'M', 'a', 'n'.
	const uint32_t triplets[] = { 0x4d0000, 0x4d6100, 0x4d616e };
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.expected );
		error_handle error;
		uint8_t stream[ 8 ] = {};
		size_t index = 8 - test_case.room;
		// The index is 2 - padding, so padding 2 selects the one-byte triplet 0x4d0000 and padding
		// 0 selects the full one.
		const uint32_t triplet = triplets[ 2 - test_case.padding ];

		ASSERT_EQ( runic_base64_triplet_copy_to_base64_stream( triplet, stream, 8, &index, test_case.padding, test_case.variant, error.get() ), 1 ) << error.text();
		EXPECT_EQ( index, 8u );
		EXPECT_EQ( std::string( stream + 8 - test_case.room, stream + 8 ), test_case.expected );

		index = 8 - test_case.room + 1;
		EXPECT_EQ( runic_base64_triplet_copy_to_base64_stream( triplet, stream, 8, &index, test_case.padding, test_case.variant, error.get() ), -1 );
		EXPECT_EQ( error.text(), "runic_base64_triplet_copy_to_base64_stream: base64 stream is too small." );
	}
	error_handle error;
	uint8_t stream[ 4 ] = {};
	size_t index = 0;
	// A triplet holds three bytes, so 3 missing bytes is out of range for padding.
	EXPECT_EQ( runic_base64_triplet_copy_to_base64_stream( 0, stream, 4, &index, 3, normal | required, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base64_triplet_copy_to_base64_stream: invalid padding size value out of bounds." );
}

// On success the triplet, padding and index fields are the expected outputs; on failure the
// message is the text after the function name.
struct group_case
{
	const char *stream;
	uint32_t variant;
	int result;
	uint32_t triplet;
	uint8_t padding;
	size_t index;
	const char *message;
};

// Required mode needs all four characters. Optional mode accepts "TQ==" and "TQ". None mode reads
// two or three characters and rejects '='. Lenient mode takes any character in a padding position
// ("!!", "-") but still checks the 2nd character. Some errors name a character and others a
// sixtet, and both texts are pinned exactly.
TEST( Base64Group, ReaderModes )
{
	const std::string name = "runic_base64_triplet_copy_from_base64_stream: ";
	const group_case cases[] = {
		{ "TWFu", normal | required, 1, 0x4d616e, 0, 4, "" },
		{ "TWE=", normal | required, 1, 0x4d6100, 1, 4, "" },
		{ "TQ==", normal | optional, 1, 0x4d0000, 2, 4, "" },
		{ "TWE", normal | none, 1, 0x4d6100, 1, 3, "" },
		{ "TQ", normal | optional, 1, 0x4d0000, 2, 2, "" },
		{ "TQ!!", normal | lenient, 1, 0x4d0000, 2, 4, "" },
		{ "TWE-", normal | lenient, 1, 0x4d6100, 1, 4, "" },
		{ "TWE", normal | required, -1, 0, 0, 0, "base64 stream string too small - missing 4th base64 character." },
		{ "TW", normal | required, -1, 0, 0, 0, "base64 stream string too small - missing 3rd base64 character." },
		{ "T", normal | none, -1, 0, 0, 0, "base64 stream string too small - missing 2nd base64 character." },
		{ "TWE=", normal | none, -1, 0, 0, 0, "padding where not supposed to - invalid 4th base64 character." },
		{ "TQ==", normal | none, -1, 0, 0, 0, "padding where not supposed to - invalid 3rd base64 character." },
		{ "TQ=E", normal | optional, -1, 0, 0, 0, "non-padding where not supposed to - invalid 4th base64 character." },
		{ "TQ=E", normal | required, -1, 0, 0, 0, "non-padding where not supposed to - invalid 4th base64 character." },
		{ "T!Fu", normal | lenient, -1, 0, 0, 0, "invalid 2nd base64 character." },
		{ "TW!u", normal | required, -1, 0, 0, 0, "invalid 3rd base64 sixtet." },
		{ "TWF!", normal | optional, -1, 0, 0, 0, "invalid 4th base64 sixtet." },
		{ "-_8=", url | required, 1, 0xfbff00, 1, 4, "" },
		{ "+/8=", url | required, -1, 0, 0, 0, "invalid 1st base64 character." },
		{ "TWFu", normal | 0u, -1, 0, 0, 0, "unsupported base64 variant." },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.stream );
		error_handle error;
		const std::vector<uint8_t> stream = bytes( test_case.stream );
		// Sentinel values: a failing call must leave the triplet and the index untouched, which
		// the else branch checks.
		uint32_t triplet = 0xdeadbeef;
		uint8_t padding = 9;
		size_t index = 0;

		EXPECT_EQ( runic_base64_triplet_copy_from_base64_stream( &triplet, stream.data(), stream.size(), &index, &padding, test_case.variant, error.get() ), test_case.result );
		if( test_case.result == 1 )
		{
			EXPECT_EQ( triplet, test_case.triplet );
			EXPECT_EQ( padding, test_case.padding );
			EXPECT_EQ( index, test_case.index );
		}
		else
		{
			EXPECT_EQ( error.text(), name + test_case.message );
			EXPECT_EQ( index, 0u );
			EXPECT_EQ( triplet, 0xdeadbeefu );
		}
	}
}

// Reading two bytes gives padding 1 and advances the index to 2; a second read from there finds no
// bytes left. Writing fails differently when a full triplet lacks room and when a padded one does.
// With padding 2, only the top byte 0x4d is written.
TEST( Base64Group, BytesAndSixtets )
{
	error_handle error;
	const uint8_t data[] = { 0x4d, 0x61 };
	uint32_t triplet = 0;
	uint8_t padding = 0;
	size_t index = 0;

	ASSERT_EQ( runic_base64_triplet_copy_from_byte_stream( &triplet, data, 2, &index, &padding, error.get() ), 1 );
	EXPECT_EQ( triplet, 0x4d6100u );
	EXPECT_EQ( padding, 1 );
	EXPECT_EQ( index, 2u );
	EXPECT_EQ( runic_base64_triplet_copy_from_byte_stream( &triplet, data, 2, &index, &padding, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base64_triplet_copy_from_byte_stream: byte stream string too small." );
	error.clear();

	uint8_t out[ 3 ] = {};
	index = 1;
	EXPECT_EQ( runic_base64_triplet_copy_to_byte_stream( 0x4d616e, out, 3, &index, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base64_triplet_copy_to_byte_stream: byte stream is too small." );
	error.clear();
	index = 2;
	EXPECT_EQ( runic_base64_triplet_copy_to_byte_stream( 0x4d616e, out, 3, &index, 1, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base64_triplet_copy_to_byte_stream: byte stream string too small." );
	error.clear();
	ASSERT_EQ( runic_base64_triplet_copy_to_byte_stream( 0x4d616e, out, 3, &index, 2, error.get() ), 1 );
	EXPECT_EQ( out[ 2 ], 0x4d );
	EXPECT_EQ( index, 3u );

	uint8_t sixtet = 99;
	// A character outside the alphabet gives 0 rather than -1 and leaves the sixtet as it was;
	// only an unsupported variant gives -1.
	EXPECT_EQ( runic_base64_character_copy_to_sixtet( '/', &sixtet, normal, error.get() ), 1 );
	EXPECT_EQ( sixtet, 63 );
	EXPECT_EQ( runic_base64_character_copy_to_sixtet( '/', &sixtet, url, error.get() ), 0 );
	EXPECT_EQ( runic_base64_character_copy_to_sixtet( 0x141, &sixtet, normal, error.get() ), 0 );
	EXPECT_EQ( sixtet, 63 );
	EXPECT_EQ( runic_base64_character_copy_to_sixtet( 'A', &sixtet, 0x00030000, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base64_character_copy_to_sixtet: unsupported base64 variant." );
}

// The sizing and copying passes are judged separately, and they can disagree. "TQ!!" and "\nTWFu"
// fail the scan but copy fine, while "TW\nFu" sizes to 3 bytes and still fails to copy. When only
// the copy fails, expected is used just for the size check.
TEST( Base64Decode, NamedCases )
{
	const std::string size_name = "runic_base64_stream_size_to_byte_stream: ";
	const std::string copy_name = "runic_base64_stream_copy_to_byte_stream: ";
	// Each 64-character line of 'A' decodes to 48 zero bytes, so two lines give 96 zeros before
	// "Man".
	const std::string line_64( 64, 'A' );
	struct
	{
		const char *name;
		std::string stream;
		uint32_t variant;
		uint8_t flags;
		std::string size_error;
		std::string copy_error;
		std::string expected;
	} cases[] = {
		{ "padded", "TWE=", normal | optional, 0, "", "", "Ma" },
		{ "unpadded short group", "TWE", normal | optional, 0, "", "", "Ma" },
		{ "unpadded one byte", "TQ", normal | none, 0, "", "", "M" },
		{ "line break trimmed", "TWFu\r\n", normal | required, 0, "", "", "Man" },
		{ "missing 4th in mode 3", "TWE", normal | required, 0, "",
		  "runic_base64_triplet_copy_from_base64_stream: base64 stream string too small - missing 4th base64 character.\n" + copy_name + "unable to copy base64 triplet from base64 stream.", "Ma" },
		{ "padding in mode 1", "TWE=", normal | none, 0, "",
		  "runic_base64_triplet_copy_from_base64_stream: padding where not supposed to - invalid 4th base64 character.\n" + copy_name + "unable to copy base64 triplet from base64 stream.", "Ma" },
		{ "data after padding", "TQ==TWFu", normal | required, 0, "invalid character in base64 stream at index: 2.",
		  copy_name + "invalid 1st base64 sixtet.", "" },
		{ "three padding characters", "TQ===", normal | required, 0, size_name.substr( 0, 0 ) + "invalid number of padding bytes.",
		  copy_name + "invalid 1st base64 sixtet.", "" },
		{ "group split by a line break", "TW\nFu", normal | required, 0, "",
		  "runic_base64_triplet_copy_from_base64_stream: invalid 3rd base64 sixtet.\n" + copy_name + "unable to copy base64 triplet from base64 stream.", "Man" },
		{ "lenient text rejected by the scan", "TQ!!", normal | lenient, 0, "invalid character in base64 stream at index: 2.", "", "M" },
		{ "blanks with the flag", " TWFu \n TQ==", normal | required, strip, "", "", "ManM" },
		{ "blank without the flag", " TWFu", normal | required, 0, "invalid character in base64 stream at index: 0.",
		  "invalid character in base64 stream at index: 0.", "" },
		{ "leading line break", "\nTWFu", normal | required, 0, "invalid character in base64 stream at index: 0.", "", "Man" },
		{ "lines of 64 with CR LF", line_64 + "\r\n" + line_64 + "\r\nTWFu\r\n", normal | required | limit_64, 0, "", "",
		  std::string( 96, '\0' ) + "Man" },
		{ "line of 60", std::string( 60, 'Q' ) + "\nTWFu", normal | required | limit_64, 0,
		  "number of characters in line does not match character limit.", "number of characters in line does not match character limit.", "" },
		{ "last line too long", std::string( 68, 'Q' ), normal | required | limit_64, 0,
		  "number of characters in last line exceed maximum.", "number of characters in last line exceed maximum.", "" },
		{ "partial wide character", std::string( "T\0W\0F\0u", 7 ), normal | required | RUNIC_BASE64_VARIANT_ENCODING_UTF16_LITTLE_ENDIAN, 0,
		  "invalid base64 stream size.", "invalid base64 stream size.", "" },
		{ "unknown flag", "TWFu", normal | required, 0x80, "unsupported flags.", "unsupported flags.", "" },
		{ "empty", "", normal | required, 0, "invalid base64 stream size value out of bounds.", "invalid base64 stream value too small.", "" },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		// Capacity 100 covers every expected output here, so the trim in decode always applies
		// when sizing succeeds.
		const decode_result result = decode( bytes( test_case.stream ), test_case.variant, test_case.flags, 100 );
		const std::vector<uint8_t> expected = bytes( test_case.expected );

		if( test_case.size_error.empty() )
		{
			EXPECT_EQ( result.size_result, 1 ) << result.size_error;
			EXPECT_EQ( result.size, expected.size() );
		}
		else
		{
			EXPECT_EQ( result.size_result, -1 );
			EXPECT_EQ( result.size_error, size_name + test_case.size_error );
		}
		if( test_case.copy_error.empty() )
		{
			EXPECT_EQ( result.copy_result, 1 ) << result.copy_error;
			EXPECT_EQ( std::vector<uint8_t>( result.data.begin(), result.data.begin() + expected.size() ), expected );
		}
		else
		{
			EXPECT_EQ( result.copy_result, -1 );
			// A message that starts with "runic_" and contains ": " is a chained message from the
			// group function and is compared whole. Any other message gets the copy function's
			// name put in front; "invalid character ... index: 0." has ": " but no such start.
			const std::string full = test_case.copy_error.find( ": " ) != std::string::npos && test_case.copy_error.rfind( "runic_", 0 ) == 0
			                       ? test_case.copy_error : copy_name + test_case.copy_error;
			EXPECT_EQ( result.copy_error, full );
		}
	}
}

TEST( Base64Decode, ByteStreamTooSmall )
{
	// Eight characters decode to 6 bytes. The first group fills 3 of the 4 bytes, and the second
	// needs 3 with only 1 left, so the group writer's error is chained.
	const decode_result result = decode( bytes( "TWFuTWFu" ), normal | required, 0, 4 );
	EXPECT_EQ( result.copy_error, "runic_base64_triplet_copy_to_byte_stream: byte stream string too small.\n"
	                              "runic_base64_stream_copy_to_byte_stream: unable to copy base64 triplet to byte stream." );
}

/* Random data against basenc (standard and URL alphabets, lines of 76) and
 * Python's base64 module (unpadded), in both directions. */
TEST( Base64Oracle, BasencAndPython )
{
	// The fixed seed keeps the inputs the same on every run. Lengths stay between 1 and 400, so
	// the two-byte big-endian prefix before each input in all holds them.
	std::mt19937 generator( 6402 );
	std::vector<std::vector<uint8_t>> inputs;
	std::vector<uint8_t> all;
	for( int round = 0; round < 24; round++ )
	{
		std::vector<uint8_t> data( 1 + generator() % 400 );
		for( auto &byte : data )
		{
			byte = static_cast<uint8_t>( generator() );
		}
		all.push_back( static_cast<uint8_t>( data.size() >> 8 ) );
		all.push_back( static_cast<uint8_t>( data.size() ) );
		all.insert( all.end(), data.begin(), data.end() );
		inputs.push_back( data );
	}
	/* One Python run for every input: each answer is one line. */
	int status = 0;
	// The script reads the length-prefixed records in order and writes unpadded standard-alphabet
	// text, one line per input; a single process serves all 24 inputs.
	const std::vector<uint8_t> answers = runic_test::run_command( runic_test::python() + " -c \""
	 "import base64, sys\n"
	 "data = sys.stdin.buffer.read()\n"
	 "while data:\n"
	 "    size = data[0] * 256 + data[1]\n"
	 "    sys.stdout.buffer.write(base64.b64encode(data[2:2 + size]).rstrip(b'=') + b'\\n')\n"
	 "    data = data[2 + size:]\"", all, &status );
	ASSERT_EQ( status, 0 );
	const std::string answer_text = runic_test::text( answers );

	size_t answer_start = 0;
	for( size_t round = 0; round < inputs.size(); round++ )
	{
		const std::vector<uint8_t> &data = inputs[ round ];
		// Odd rounds compare against basenc's URL alphabet; the Python answers always use the
		// standard one.
		const bool use_url = ( round & 1 ) != 0;
		const uint32_t alphabet = use_url ? url : normal;
		// basenc wraps at 76 columns and ends with a newline, which matches limit_76 ending even a
		// short last line with a break.
		const std::vector<uint8_t> wrapped = runic_test::run_command( use_url ? "basenc --base64url -w 76" : "basenc --base64 -w 76", data, &status );
		ASSERT_EQ( status, 0 );
		EXPECT_EQ( encode( data, alphabet | required | limit_76 ), runic_test::text( wrapped ) );

		const size_t answer_end = answer_text.find( '\n', answer_start );
		ASSERT_NE( answer_end, std::string::npos );
		const std::vector<uint8_t> unpadded = bytes( answer_text.substr( answer_start, answer_end - answer_start ) );
		answer_start = answer_end + 1;
		EXPECT_EQ( encode( data, normal | none ), runic_test::text( unpadded ) );

		for( const auto &[ stream, variant ] : { std::pair { wrapped, alphabet | required | limit_76 },
		                                         std::pair { unpadded, normal | optional } } )
		{
			// The capacity is exactly the input length, so decoding any more bytes than the
			// original would make the copy fail.
			const decode_result result = decode( stream, variant, 0, data.size() );
			EXPECT_EQ( result.size_result, 1 ) << result.size_error;
			EXPECT_EQ( result.size, data.size() );
			EXPECT_EQ( result.copy_result, 1 ) << result.copy_error;
			EXPECT_EQ( result.data, data );
		}
	}
}

} // namespace
