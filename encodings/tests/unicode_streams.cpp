/*
 * UTF-8, UTF-16 and UTF-32 streams from strings: the byte-order mark that
 * every stream begins with, the end at the first NUL, replacements, the
 * early room check of the UTF-8 to UTF-8 copy, failures, and the text corpus
 * against Python's codecs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "encodings/runic_unicode_stream.h"
#include "encodings/tests/runic_test_support.h"
#include "encodings/tests/runic_text_corpus.h"

namespace {

using bytes_t = std::vector<uint8_t>;

// The outcome of one size-then-copy run: both return values, the stream from the first copy, and
// all error text. copy_result stays 0 when the size call fails, because the copy is then never
// run.
struct written
{
	int size_result = 0;
	int copy_result = 0;
	bytes_t stream;
	std::string messages;
};

/* Size, then copy into a stream of exactly that size. The copy runs twice,
 * over buffers filled with 0x00 and with 0xFF: a byte that differs between
 * the runs was not written, so the copy must write every counted byte. */
written write_stream( const std::function<int( size_t *, mishap_error_t ** )> &size,
                      const std::function<int( uint8_t *, size_t, mishap_error_t ** )> &copy )
{
	written result;
	runic_test::error_handle error;
	size_t stream_size = 0;

	// The size function receives stream_size from 0, so its result here is the full size of the
	// stream.
	result.size_result = size( &stream_size, error.get() );

	if( result.size_result == 1 )
	{
		bytes_t zeros( stream_size, 0x00 );
		bytes_t ones( stream_size, 0xff );

		// The first copy goes into the zero-filled buffer, whose bytes become the result stream.
		result.copy_result = copy( zeros.data(), zeros.size(), error.get() );

		if( result.copy_result == 1 )
		{
			// The second copy must succeed as well, and its 0xFF-filled buffer must end up equal
			// to the first; a byte that keeps its fill value would differ.
			EXPECT_EQ( copy( ones.data(), ones.size(), error.get() ), 1 );
			EXPECT_EQ( zeros, ones ) << "the copy writes every byte the size counted";
		}
		// The zero-filled buffer is kept even when the copy fails, so a partial write is still
		// visible to the caller.
		result.stream = zeros;
	}
	// Collects every message from the size and copy calls, which expect_streams prints when a
	// check fails.
	result.messages = error.text();
	return result;
}

/* Each stream form from one UTF-8 string, in one byte order. */
std::vector<written> from_utf8( const std::vector<runic_utf8_character_t> &string, int byte_order )
{
	// An empty vector may return a null data pointer, so a pointer into an empty literal is passed
	// with size 0 instead.
	const runic_utf8_character_t *data = string.empty() ? reinterpret_cast<const runic_utf8_character_t *>( "" ) : string.data();
	const size_t size = string.size();

	// The three stream forms are always built in the order UTF-8, UTF-16, UTF-32, which is the
	// order expect_streams indexes. The UTF-8 stream copies take no byte order.
	return {
		write_stream( [=]( size_t *s, mishap_error_t **e ) { return runic_utf8_stream_size_from_utf8( data, size, s, e ); },
		              [=]( uint8_t *t, size_t n, mishap_error_t **e ) { return runic_utf8_stream_copy_from_utf8( t, n, data, size, e ); } ),
		write_stream( [=]( size_t *s, mishap_error_t **e ) { return runic_utf16_stream_size_from_utf8( data, size, s, e ); },
		              [=]( uint8_t *t, size_t n, mishap_error_t **e ) { return runic_utf16_stream_copy_from_utf8( t, n, byte_order, data, size, e ); } ),
		write_stream( [=]( size_t *s, mishap_error_t **e ) { return runic_utf32_stream_size_from_utf8( data, size, s, e ); },
		              [=]( uint8_t *t, size_t n, mishap_error_t **e ) { return runic_utf32_stream_copy_from_utf8( t, n, byte_order, data, size, e ); } ),
	};
}

std::vector<written> from_utf16( const std::vector<runic_utf16_character_t> &string, int byte_order )
{
	// Static so the pointer stays valid inside the lambdas that capture it, and non-null when the
	// input is empty.
	static const runic_utf16_character_t empty = 0;
	const runic_utf16_character_t *data = string.empty() ? &empty : string.data();
	const size_t size = string.size();

	return {
		write_stream( [=]( size_t *s, mishap_error_t **e ) { return runic_utf8_stream_size_from_utf16( data, size, s, e ); },
		              [=]( uint8_t *t, size_t n, mishap_error_t **e ) { return runic_utf8_stream_copy_from_utf16( t, n, data, size, e ); } ),
		write_stream( [=]( size_t *s, mishap_error_t **e ) { return runic_utf16_stream_size_from_utf16( data, size, s, e ); },
		              [=]( uint8_t *t, size_t n, mishap_error_t **e ) { return runic_utf16_stream_copy_from_utf16( t, n, byte_order, data, size, e ); } ),
		write_stream( [=]( size_t *s, mishap_error_t **e ) { return runic_utf32_stream_size_from_utf16( data, size, s, e ); },
		              [=]( uint8_t *t, size_t n, mishap_error_t **e ) { return runic_utf32_stream_copy_from_utf16( t, n, byte_order, data, size, e ); } ),
	};
}

std::vector<written> from_utf32( const std::vector<runic_utf32_character_t> &string, int byte_order )
{
	// Serves the same purpose for UTF-32 input as the empty unit does for UTF-16.
	static const runic_utf32_character_t empty = 0;
	const runic_utf32_character_t *data = string.empty() ? &empty : string.data();
	const size_t size = string.size();

	return {
		write_stream( [=]( size_t *s, mishap_error_t **e ) { return runic_utf8_stream_size_from_utf32( data, size, s, e ); },
		              [=]( uint8_t *t, size_t n, mishap_error_t **e ) { return runic_utf8_stream_copy_from_utf32( t, n, data, size, e ); } ),
		write_stream( [=]( size_t *s, mishap_error_t **e ) { return runic_utf16_stream_size_from_utf32( data, size, s, e ); },
		              [=]( uint8_t *t, size_t n, mishap_error_t **e ) { return runic_utf16_stream_copy_from_utf32( t, n, byte_order, data, size, e ); } ),
		write_stream( [=]( size_t *s, mishap_error_t **e ) { return runic_utf32_stream_size_from_utf32( data, size, s, e ); },
		              [=]( uint8_t *t, size_t n, mishap_error_t **e ) { return runic_utf32_stream_copy_from_utf32( t, n, byte_order, data, size, e ); } ),
	};
}

// Checks the three forms from from_utf8, from_utf16 or from_utf32 in order; each expected entry
// holds the full stream, mark included.
void expect_streams( const std::vector<written> &streams, const std::vector<bytes_t> &expected )
{
	for( size_t form = 0; form < 3; form++ )
	{
		SCOPED_TRACE( form );
		// Streaming the collected messages shows the library's own explanation whenever a call
		// fails.
		EXPECT_EQ( streams[ form ].size_result, 1 ) << streams[ form ].messages;
		EXPECT_EQ( streams[ form ].copy_result, 1 ) << streams[ form ].messages;
		EXPECT_EQ( streams[ form ].stream, expected[ form ] );
	}
}

TEST( unicode_streams, marks_nuls_and_replacements )
{
	/* An empty string: the mark alone. */
	expect_streams( from_utf8( {}, ENDIAN_BIG ), { { 0xef, 0xbb, 0xbf }, { 0xfe, 0xff }, { 0x00, 0x00, 0xfe, 0xff } } );
	// In little-endian, the marks become FF FE and FF FE 00 00, while the UTF-8 mark stays the
	// same.
	expect_streams( from_utf16( {}, ENDIAN_LITTLE ), { { 0xef, 0xbb, 0xbf }, { 0xff, 0xfe }, { 0xff, 0xfe, 0x00, 0x00 } } );

	/* The conversion ends after the first NUL, which is written. */
	expect_streams( from_utf8( { 0x41, 0x00, 0x42 }, ENDIAN_LITTLE ),
	 { { 0xef, 0xbb, 0xbf, 0x41, 0x00 }, { 0xff, 0xfe, 0x41, 0x00, 0x00, 0x00 }, { 0xff, 0xfe, 0x00, 0x00, 0x41, 0, 0, 0, 0, 0, 0, 0 } } );
	// The NUL is the first unit, so it is written and the 0x41 after it is dropped in every form.
	expect_streams( from_utf32( { 0x00, 0x41 }, ENDIAN_BIG ), { { 0xef, 0xbb, 0xbf, 0x00 }, { 0xfe, 0xff, 0x00, 0x00 }, { 0x00, 0x00, 0xfe, 0xff, 0, 0, 0, 0 } } );

	/* Characters above U+FFFF. */
	expect_streams( from_utf8( { 0xf0, 0x9f, 0x98, 0x80 }, ENDIAN_BIG ),
	 { { 0xef, 0xbb, 0xbf, 0xf0, 0x9f, 0x98, 0x80 }, { 0xfe, 0xff, 0xd8, 0x3d, 0xde, 0x00 }, { 0x00, 0x00, 0xfe, 0xff, 0x00, 0x01, 0xf6, 0x00 } } );
	// The pair D83D DE00 is one character: F0 9F 98 80 in UTF-8, and 00 F6 01 00 in little-endian
	// UTF-32.
	expect_streams( from_utf16( { 0xd83d, 0xde00 }, ENDIAN_LITTLE ),
	 { { 0xef, 0xbb, 0xbf, 0xf0, 0x9f, 0x98, 0x80 }, { 0xff, 0xfe, 0x3d, 0xd8, 0x00, 0xde }, { 0xff, 0xfe, 0x00, 0x00, 0x00, 0xf6, 0x01, 0x00 } } );

	/* What a form cannot carry: 0x110000 is U+FFFD in UTF-8 and UTF-16 (one
	 * unit, as counted) and passes unchanged into UTF-32; a surrogate is
	 * U+FFFD everywhere. */
	expect_streams( from_utf32( { 0x110000 }, ENDIAN_BIG ),
	 { { 0xef, 0xbb, 0xbf, 0xef, 0xbf, 0xbd }, { 0xfe, 0xff, 0xff, 0xfd }, { 0x00, 0x00, 0xfe, 0xff, 0x00, 0x11, 0x00, 0x00 } } );
	// A low surrogate becomes U+FFFD in every form, including UTF-32, where FF FD appears in the
	// last two bytes.
	expect_streams( from_utf32( { 0xdc00 }, ENDIAN_BIG ),
	 { { 0xef, 0xbb, 0xbf, 0xef, 0xbf, 0xbd }, { 0xfe, 0xff, 0xff, 0xfd }, { 0x00, 0x00, 0xfe, 0xff, 0x00, 0x00, 0xff, 0xfd } } );
	expect_streams( from_utf32( { 0xd800 }, ENDIAN_LITTLE ),
	 { { 0xef, 0xbb, 0xbf, 0xef, 0xbf, 0xbd }, { 0xff, 0xfe, 0xfd, 0xff }, { 0xff, 0xfe, 0x00, 0x00, 0xfd, 0xff, 0x00, 0x00 } } );
}

// A UTF-8 to UTF-8 copy into a stream smaller than the string fails before it writes anything.
TEST( unicode_streams, the_utf8_copy_checks_its_room_first )
{
	runic_test::error_handle error;
	const std::vector<runic_utf8_character_t> text = { 0x41, 0x42, 0x43, 0x44 };
	bytes_t stream( 7, 0xcc );

	EXPECT_EQ( runic_utf8_stream_copy_from_utf8( stream.data(), 3, text.data(), 4, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf8_stream_copy_from_utf8: UTF-8 stream is too small." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL ) );
	// The first byte keeps its 0xcc fill, confirming that nothing was written before the failure.
	EXPECT_EQ( stream[ 0 ], 0xcc );
	error.clear();

	/* As large as the string: the mark is written, then a character does not fit. */
	EXPECT_EQ( runic_utf8_stream_copy_from_utf8( stream.data(), 4, text.data(), 4, error.get() ), -1 );
	// Nested failures are joined with newlines, the innermost function first and the caller's own
	// message last.
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_to_utf8: UTF-8 string too small.\n"
	 "runic_utf8_stream_copy_from_utf8: unable to copy Unicode character to UTF-8 stream." );
	// The mark and the first character stay in the stream after the failure, so a failed copy can
	// leave partial output.
	EXPECT_EQ( bytes_t( stream.begin(), stream.begin() + 4 ), ( bytes_t { 0xef, 0xbb, 0xbf, 0x41 } ) );
	error.clear();

	/* Only the text up to the first NUL needs room: the size function's
	 * count always fits, even when the string is longer. */
	const std::vector<runic_utf8_character_t> padded = { 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 };
	size_t size = 0;

	// The size is 5: three mark bytes, the 'A', and the NUL. The padding after the first NUL is
	// not counted.
	ASSERT_EQ( runic_utf8_stream_size_from_utf8( padded.data(), padded.size(), &size, error.get() ), 1 );
	EXPECT_EQ( size, 5u );
	EXPECT_EQ( runic_utf8_stream_copy_from_utf8( stream.data(), size, padded.data(), padded.size(), error.get() ), 1 ) << error.text();
	EXPECT_EQ( bytes_t( stream.begin(), stream.begin() + 5 ), ( bytes_t { 0xef, 0xbb, 0xbf, 0x41, 0x00 } ) );
	// A stream of 1 byte is below the counted size, so the early room check fails with the same
	// message as above.
	EXPECT_EQ( runic_utf8_stream_copy_from_utf8( stream.data(), 1, padded.data(), padded.size(), error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf8_stream_copy_from_utf8: UTF-8 stream is too small." );
}

TEST( unicode_streams, byte_order_marks_at_an_index )
{
	runic_test::error_handle error;
	bytes_t stream( 5, 0 );
	size_t index = 2;

	// The mark is written at the given index, not at 0, and the index advances by its three bytes.
	ASSERT_EQ( runic_utf8_stream_copy_byte_order_mark( stream.data(), 5, &index, error.get() ), 1 );
	EXPECT_EQ( stream, ( bytes_t { 0, 0, 0xef, 0xbb, 0xbf } ) );
	EXPECT_EQ( index, 5u );

	index = 3;
	// From index 3, only two bytes remain, so the call fails and leaves the index at 3.
	EXPECT_EQ( runic_utf8_stream_copy_byte_order_mark( stream.data(), 5, &index, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf8_stream_copy_byte_order_mark: UTF-8 stream too small." );
	EXPECT_EQ( index, 3u );
	error.clear();

	index = 1;
	// Four mark bytes are written from index 1, overwriting the earlier UTF-8 mark; byte 0 is left
	// alone.
	ASSERT_EQ( runic_utf32_stream_copy_byte_order_mark( stream.data(), 5, &index, ENDIAN_LITTLE, error.get() ), 1 );
	EXPECT_EQ( stream, ( bytes_t { 0, 0xff, 0xfe, 0x00, 0x00 } ) );

	/* The room is checked before the byte order. */
	index = 4;
	// One byte remains, so the room failure is reported although ENDIAN_NATIVE is unsupported.
	EXPECT_EQ( runic_utf16_stream_copy_byte_order_mark( stream.data(), 5, &index, ENDIAN_NATIVE, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf16_stream_copy_byte_order_mark: UTF-16 stream too small." );
	error.clear();

	index = 3;
	// Two bytes remain, which is enough for a UTF-16 mark, so the byte order is checked next and
	// rejected.
	EXPECT_EQ( runic_utf16_stream_copy_byte_order_mark( stream.data(), 5, &index, ENDIAN_NATIVE, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf16_stream_copy_byte_order_mark: unsupported byte order." );
	error.clear();

	index = 0;
	// A size of 2^63 exceeds INT64_MAX and is rejected before anything is written.
	EXPECT_EQ( runic_utf32_stream_copy_byte_order_mark( stream.data(), 0x8000000000000000ULL, &index, ENDIAN_BIG, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf32_stream_copy_byte_order_mark: invalid UTF-32 stream size value exceeds maximum." );
	error.clear();

	EXPECT_EQ( runic_utf16_stream_copy_byte_order_mark( stream.data(), 5, nullptr, ENDIAN_BIG, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf16_stream_copy_byte_order_mark: invalid UTF-16 stream index." );
}

// Each case returns -1 with an exact message. Where a helper fails, the helper's message comes
// first and the caller's follows.
TEST( unicode_streams, failures )
{
	const std::vector<runic_utf8_character_t> text = { 0x41, 0x42 };
	const std::vector<runic_utf16_character_t> lone_high = { 0x41, 0xd800 };
	bytes_t stream( 16, 0 );
	size_t size = 0;

	const struct
	{
		// Each call takes the error pointer of a fresh handle, so each case reports only its own
		// messages.
		std::function<int( mishap_error_t ** )> call;
		const char *messages;
	} cases[] = {
		{ [&]( mishap_error_t **e ) { return runic_utf16_stream_copy_from_utf8( stream.data(), 16, ENDIAN_NATIVE, text.data(), 2, e ); },
		  "runic_utf16_stream_copy_from_utf8: unsupported byte order." },
		{ [&]( mishap_error_t **e ) { return runic_utf32_stream_copy_from_utf16( stream.data(), 16, 0, lone_high.data(), 2, e ); },
		  "runic_utf32_stream_copy_from_utf16: unsupported byte order." },
		{ [&]( mishap_error_t **e ) { return runic_utf16_stream_copy_from_utf8( stream.data(), 1, ENDIAN_BIG, text.data(), 2, e ); },
		  "runic_utf16_stream_copy_byte_order_mark: UTF-16 stream too small.\n"
		  "runic_utf16_stream_copy_from_utf8: unable to copy UTF-16 byte order mark." },
		{ [&]( mishap_error_t **e ) { return runic_utf32_stream_copy_from_utf8( stream.data(), 7, ENDIAN_BIG, text.data(), 2, e ); },
		  "runic_unicode_character_copy_to_utf32_stream: UTF-32 stream too small.\n"
		  "runic_utf32_stream_copy_from_utf8: unable to copy Unicode character to UTF-32 stream." },
		{ [&]( mishap_error_t **e ) { return runic_utf8_stream_copy_from_utf16( stream.data(), 16, lone_high.data(), 2, e ); },
		  "runic_unicode_character_copy_from_utf16: missing surrogate UTF-16 character bytes.\n"
		  "runic_utf8_stream_copy_from_utf16: unable to copy Unicode character from UTF-16 string." },
		{ [&]( mishap_error_t **e ) { return runic_utf8_stream_size_from_utf16( lone_high.data(), 2, &size, e ); },
		  "runic_unicode_character_copy_from_utf16: missing surrogate UTF-16 character bytes.\n"
		  "runic_utf8_stream_size_from_utf16: unable to copy Unicode character from UTF-16." },
		{ [&]( mishap_error_t **e ) { return runic_utf16_stream_size_from_utf8( text.data(), 2, nullptr, e ); },
		  "runic_utf16_stream_size_from_utf8: invalid UTF-16 stream size." },
		{ [&]( mishap_error_t **e ) { return runic_utf32_stream_size_from_utf32( nullptr, 2, &size, e ); },
		  "runic_utf32_stream_size_from_utf32: invalid UTF-32 string." },
		{ [&]( mishap_error_t **e ) { return runic_utf8_stream_size_from_utf8( text.data(), 0x8000000000000000ULL, &size, e ); },
		  "runic_utf8_stream_size_from_utf8: invalid UTF-8 string size value exceeds maximum." },
		{ [&]( mishap_error_t **e ) { return runic_utf8_stream_copy_from_utf32( nullptr, 16, nullptr, 2, e ); },
		  "runic_utf8_stream_copy_from_utf32: invalid UTF-8 stream." },
		{ [&]( mishap_error_t **e ) { return runic_utf16_stream_copy_from_utf32( stream.data(), 0x8000000000000000ULL, ENDIAN_BIG, nullptr, 2, e ); },
		  "runic_utf16_stream_copy_from_utf32: invalid UTF-16 stream size value exceeds maximum." },
		{ [&]( mishap_error_t **e ) { return runic_utf16_stream_copy_from_utf32( stream.data(), 16, ENDIAN_BIG, nullptr, 2, e ); },
		  "runic_utf16_stream_copy_from_utf32: invalid UTF-32 string." },
	};
	// Each case gets a new handle, so no messages carry over between cases.
	for( const auto &test_case : cases )
	{
		runic_test::error_handle error;

		EXPECT_EQ( test_case.call( error.get() ), -1 );
		EXPECT_EQ( error.text(), test_case.messages );
	}
	/* The reader messages of the UTF-32 members differ by stream form. */
	const std::vector<runic_utf8_character_t> invalid = { 0xc0, 0x80 };
	runic_test::error_handle error;

	// An over-long C0 80 is rejected by the UTF-8 decoder, and the UTF-32 stream copy wraps that
	// message as shown.
	EXPECT_EQ( runic_utf32_stream_copy_from_utf8( stream.data(), 16, ENDIAN_BIG, invalid.data(), 2, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_from_utf8: invalid 1st UTF-8 character byte: 0xc0.\n"
	 "runic_utf32_stream_copy_from_utf8: unable to copy Unicode character from UTF-8 string." );
}

TEST( unicode_streams, corpus_agrees_with_python )
{
	// Each result is indexed by corpus text, in the same order as names().
	const auto utf16_le = runic_corpus::python_encoded( "utf-16-le" );
	const auto utf16_be = runic_corpus::python_encoded( "utf-16-be" );
	const auto utf32_le = runic_corpus::python_encoded( "utf-32-le" );
	const auto utf32_be = runic_corpus::python_encoded( "utf-32-be" );

	for( size_t text_index = 0; text_index < runic_corpus::names().size(); text_index++ )
	{
		SCOPED_TRACE( runic_corpus::names()[ text_index ] );

		const bytes_t utf8 = runic_corpus::text( runic_corpus::names()[ text_index ] );
		// The UTF-16 and UTF-32 input strings are rebuilt from Python's little-endian encodings,
		// so all three inputs hold the same text.
		const auto utf16_units = runic_corpus::little_endian_units<uint16_t>( utf16_le[ text_index ] );
		const auto utf32_units = runic_corpus::little_endian_units<uint32_t>( utf32_le[ text_index ] );

		// Every corpus text must yield at least one UTF-16 unit.
		ASSERT_FALSE( utf16_units.empty() );

		const std::vector<runic_utf8_character_t> utf8_string( utf8.begin(), utf8.end() );
		const std::vector<runic_utf16_character_t> utf16_string( utf16_units.begin(), utf16_units.end() );
		const std::vector<runic_utf32_character_t> utf32_string( utf32_units.begin(), utf32_units.end() );

		// Builds an expected stream by putting the form's byte-order mark in front of Python's
		// encoded bytes.
		auto marked = []( bytes_t mark, const bytes_t &data )
		{
			mark.insert( mark.end(), data.begin(), data.end() );
			return mark;
		};
		const std::vector<bytes_t> big_endian = {
			marked( { 0xef, 0xbb, 0xbf }, utf8 ), marked( { 0xfe, 0xff }, utf16_be[ text_index ] ), marked( { 0x00, 0x00, 0xfe, 0xff }, utf32_be[ text_index ] ) };
		// The UTF-8 stream has no byte order, so the big-endian expectation is reused for it.
		const std::vector<bytes_t> little_endian = {
			big_endian[ 0 ], marked( { 0xff, 0xfe }, utf16_le[ text_index ] ), marked( { 0xff, 0xfe, 0x00, 0x00 }, utf32_le[ text_index ] ) };

		// Every input form must give the same three streams, and each must match Python's whole
		// encoding. Because conversion stops after the first NUL, this holds only while the corpus
		// text has no NUL before its end.
		expect_streams( from_utf8( utf8_string, ENDIAN_BIG ), big_endian );
		expect_streams( from_utf16( utf16_string, ENDIAN_LITTLE ), little_endian );
		expect_streams( from_utf32( utf32_string, ENDIAN_BIG ), big_endian );
	}
}

} // namespace
