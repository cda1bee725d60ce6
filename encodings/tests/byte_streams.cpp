/*
 * Code-page byte streams as the source of UTF-8, UTF-16 and UTF-32 strings
 * and as the target of byte streams written from strings: where each family
 * ends, the terminating NUL, compare, failures, and the text corpus in
 * single- and double-byte pages against Python's codecs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "encodings/runic_byte_stream.h"
#include "encodings/runic_codepage.h"
#include "encodings/runic_utf16_string.h"
#include "encodings/runic_utf32_string.h"
#include "encodings/runic_utf8_string.h"
#include "encodings/tests/runic_test_support.h"
#include "encodings/tests/runic_text_corpus.h"

namespace {

using bytes_t = std::vector<uint8_t>;
using units_t = std::vector<uint32_t>;

// Default code page for the conversion helpers below and for most cases in this file.
constexpr int cp1252 = RUNIC_CODEPAGE_WINDOWS_1252;

/* Size, then with-index copy into exactly that size; the units written. */
template <typename Unit, typename Size, typename Copy>
units_t convert( const bytes_t &stream, int codepage, Size &&size_function, Copy &&copy_function, std::string *messages = nullptr )
{
	// Two calls make one conversion. The size call reports how many units the string needs. The
	// copy call fills a buffer of exactly that size and advances index. If either call fails, or
	// the size is 0, the result is an empty vector. Units are widened to uint32_t, so one units_t
	// literal can check UTF-8, UTF-16 and UTF-32 results alike.
	runic_test::error_handle error;
	size_t size = 0;
	units_t units;

	// A size of 0 skips the copy. An empty stream therefore gives an empty vector, not a lone
	// terminator.
	if( size_function( stream.data(), stream.size(), codepage, &size, error.get() ) == 1 && size > 0 )
	{
		// Filling the buffer with 0x5a means a unit the copy never writes shows up in the
		// comparison, instead of passing for a zero terminator.
		std::vector<Unit> string( size, 0x5a );
		size_t index = 0;

		if( copy_function( string.data(), size, &index, stream.data(), stream.size(), codepage, error.get() ) == 1 )
		{
			// A successful copy must use the whole buffer the size call asked for. For example,
			// stream {0x41, 0x42} sizes to 3 UTF-8 units, and the index must end at 3.
			EXPECT_EQ( index, size );
			units.assign( string.begin(), string.end() );
		}
	}
	// messages is written after success as well as after failure, so a caller can also check that
	// no error text was collected.
	if( messages != nullptr )
	{
		*messages = error.text();
	}
	return units;
}

// Only the UTF-8 wrapper passes messages through. The UTF-16 and UTF-32 wrappers discard the error
// text.
units_t utf8_from( const bytes_t &stream, int codepage = cp1252, std::string *messages = nullptr )
{
	return convert<runic_utf8_character_t>( stream, codepage, runic_utf8_string_size_from_byte_stream, runic_utf8_string_with_index_copy_from_byte_stream, messages );
}

units_t utf16_from( const bytes_t &stream, int codepage = cp1252 )
{
	return convert<runic_utf16_character_t>( stream, codepage, runic_utf16_string_size_from_byte_stream, runic_utf16_string_with_index_copy_from_byte_stream );
}

units_t utf32_from( const bytes_t &stream, int codepage = cp1252 )
{
	return convert<runic_utf32_character_t>( stream, codepage, runic_utf32_string_size_from_byte_stream, runic_utf32_string_with_index_copy_from_byte_stream );
}

TEST( byte_streams, strings_from_byte_streams )
{
	/* The UTF-8 family ends at the first NUL; the others go on. */
	EXPECT_EQ( utf8_from( { 0x41, 0x42, 0x00, 0x43 } ), ( units_t { 0x41, 0x42, 0 } ) );
	// A stream with no NUL still gets one terminator, so two bytes give three units.
	EXPECT_EQ( utf8_from( { 0x41, 0x42 } ), ( units_t { 0x41, 0x42, 0 } ) );
	// The UTF-16 copy carries the embedded NUL through and keeps going. The four bytes give 0x41
	// 0x42 0 0x43, plus an added terminator: five units.
	EXPECT_EQ( utf16_from( { 0x41, 0x42, 0x00, 0x43 } ), ( units_t { 0x41, 0x42, 0, 0x43, 0 } ) );
	// A stream that already ends in NUL gets no second terminator: three bytes give three units.
	EXPECT_EQ( utf16_from( { 0x41, 0x42, 0x00 } ), ( units_t { 0x41, 0x42, 0 } ) );
	// UTF-32 also carries an embedded NUL through: three bytes give 0x41 0 0x42 plus the added
	// terminator.
	EXPECT_EQ( utf32_from( { 0x41, 0x00, 0x42 } ), ( units_t { 0x41, 0, 0x42, 0 } ) );

	/* Pages: 1252's euro sign, an undefined byte, a double-byte pair. */
	EXPECT_EQ( utf8_from( { 0x80, 0x81 } ), ( units_t { 0xe2, 0x82, 0xac, 0xef, 0xbf, 0xbd, 0 } ) );
	// In page 932 the pair 0x82 0xa0 is one character. Three bytes therefore give two characters
	// plus the terminator.
	EXPECT_EQ( utf16_from( { 0x82, 0xa0, 0x41 }, RUNIC_CODEPAGE_WINDOWS_932 ), ( units_t { 0x3042, 0x41, 0 } ) );
	// A byte the ASCII page does not define becomes U+FFFD, one UTF-32 unit, rather than causing a
	// failure.
	EXPECT_EQ( utf32_from( { 0xff }, RUNIC_CODEPAGE_ASCII ), ( units_t { 0xfffd, 0 } ) );

	/* An empty stream: size 0, even in a page that does not exist. */
	runic_test::error_handle error;
	// The pointer is non-null while the length is zero, so only the zero-length rule is tested
	// here.
	const uint8_t byte = 0x41;
	// size starts at 99, so the check below shows the call wrote 0 instead of leaving the old
	// value.
	size_t size = 99;

	// With length 0 the size call succeeds without reading any character. That is why 1200, which
	// is rejected below as unsupported, still passes here.
	EXPECT_EQ( runic_utf8_string_size_from_byte_stream( &byte, 0, 1200, &size, error.get() ), 1 );
	EXPECT_EQ( size, 0u );

	runic_utf8_character_t utf8[ 4 ] = {};

	// The copy without an index rejects the zero-length stream that the size call accepted. The
	// two-line error shows it hands off to the with-index copy, which raises the argument error.
	EXPECT_EQ( runic_utf8_string_copy_from_byte_stream( utf8, 4, &byte, 0, cp1252, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_utf8_string_with_index_copy_from_byte_stream: missing byte stream value.\n"
	 "runic_utf8_string_copy_from_byte_stream: unable to copy byte stream to UTF-8 string." );
	// matches checks the error's domain and code, not only its text.
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_ZERO_OR_LESS ) );
	// Clearing the handle makes the next call's text stand alone.
	error.clear();

	// The UTF-8 buffer serves only as a non-null UTF-16 pointer here. The compare raises the
	// zero-length error itself, so its message has a single line.
	EXPECT_EQ( runic_utf16_string_compare_with_byte_stream( reinterpret_cast<const runic_utf16_character_t *>( utf8 ), 1, &byte, 0, cp1252, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf16_string_compare_with_byte_stream: missing byte stream value." );
	error.clear();

	/* A page that does not exist fails at the first read. */
	std::string messages;

	// In page 1200 a non-empty stream fails in the size call, at the first character read. convert
	// therefore returns an empty vector and never runs the copy.
	EXPECT_TRUE( utf8_from( { 0x41 }, 1200, &messages ).empty() );
	EXPECT_EQ( messages,
	 "runic_unicode_character_copy_from_byte_stream: unsupported codepage: 1200.\n"
	 "runic_utf8_string_size_from_byte_stream: unable to copy Unicode character from byte stream." );
}

TEST( byte_streams, a_full_string_keeps_what_was_written )
{
	runic_test::error_handle error;
	// Three single-byte characters, to be copied into buffers smaller than they need.
	const bytes_t three = { 0x41, 0x42, 0x43 };
	runic_utf8_character_t utf8[ 2 ] = {};
	size_t index = 0;

	// The copy writes A and B, then fails on C. The units already written are kept.
	EXPECT_EQ( runic_utf8_string_with_index_copy_from_byte_stream( utf8, 2, &index, three.data(), 3, cp1252, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_to_utf8: UTF-8 string too small.\n"
	 "runic_utf8_string_with_index_copy_from_byte_stream: unable to copy Unicode character to UTF-8." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL ) );
	EXPECT_EQ( utf8[ 0 ], 0x41 );
	EXPECT_EQ( utf8[ 1 ], 0x42 );
	// The index stops at 2, past the two units written before the failure.
	EXPECT_EQ( index, 2u );
	error.clear();

	// The index is reset so the next call writes from the start of the buffer.
	index = 0;
	// With two stream bytes, both characters fit but there is no room left for the terminator. The
	// with-index copy reports this itself, not through the character converter.
	EXPECT_EQ( runic_utf8_string_with_index_copy_from_byte_stream( utf8, 2, &index, three.data(), 2, cp1252, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf8_string_with_index_copy_from_byte_stream: UTF-8 string too small." );
	error.clear();

	runic_utf32_character_t utf32[ 1 ] = {};

	index = 0;
	// UTF-32 fails the same way: the one character fills the only unit and leaves no place for the
	// terminator.
	EXPECT_EQ( runic_utf32_string_with_index_copy_from_byte_stream( utf32, 1, &index, three.data(), 1, cp1252, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf32_string_with_index_copy_from_byte_stream: UTF-32 string too small." );
	EXPECT_EQ( utf32[ 0 ], 0x41u );
	EXPECT_EQ( index, 1u );
	error.clear();

	runic_utf16_character_t utf16[ 1 ] = {};

	// The copy without an index fails on the second character. Its error adds a third line, naming
	// itself, on top of the with-index chain.
	EXPECT_EQ( runic_utf16_string_copy_from_byte_stream( utf16, 1, three.data(), 3, cp1252, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_to_utf16: UTF-16 string too small.\n"
	 "runic_utf16_string_with_index_copy_from_byte_stream: unable to copy Unicode character to UTF-16.\n"
	 "runic_utf16_string_copy_from_byte_stream: unable to copy byte stream to UTF-16 string." );
}

TEST( byte_streams, compare )
{
	// string holds UTF-8 units, stream holds cp1252 bytes, and result is the expected compare
	// value.
	const struct
	{
		bytes_t string;
		bytes_t stream;
		int result;
	} cases[] = {
		{ { 0x41, 0x42, 0x00 }, { 0x41, 0x42 }, RUNIC_COMPARE_EQUAL },
		{ { 0x41, 0x42 }, { 0x41, 0x42, 0x00 }, RUNIC_COMPARE_EQUAL },
		{ { 0x41, 0x42 }, { 0x41, 0x42, 0x43 }, RUNIC_COMPARE_LESS },
		{ { 0x41, 0x42, 0x43 }, { 0x41, 0x42 }, RUNIC_COMPARE_GREATER },
		{ { 0x41, 0x42, 0x00, 0x00 }, { 0x41, 0x42 }, RUNIC_COMPARE_GREATER },
		{ { 0x61 }, { 0xe9 }, RUNIC_COMPARE_LESS },
		{ { 0xe2, 0x82, 0xac }, { 0x80 }, RUNIC_COMPARE_EQUAL },
	};
	// One trailing NUL on either side does not change equality, but two NULs after AB compare
	// greater. A shorter prefix compares less. 0x61 against 0xe9 is less, so order follows code
	// points. The three-byte UTF-8 euro equals the single cp1252 byte 0x80, so characters are
	// compared after decoding, not as raw bytes.
	for( const auto &test_case : cases )
	{
		runic_test::error_handle error;

		// The error text is streamed into the failure message, so an unexpected error shows its
		// chain.
		EXPECT_EQ( runic_utf8_string_compare_with_byte_stream( test_case.string.data(), test_case.string.size(),
		            test_case.stream.data(), test_case.stream.size(), cp1252, error.get() ), test_case.result ) << error.text();
	}
	runic_test::error_handle error;
	// Both the string and the stream end in a NUL.
	const std::vector<runic_utf32_character_t> euro = { 0x20ac, 0 };
	const bytes_t stream = { 0x80, 0x00 };

	EXPECT_EQ( runic_utf32_string_compare_with_byte_stream( euro.data(), 2, stream.data(), 2, cp1252, error.get() ), RUNIC_COMPARE_EQUAL );
	// Page 1200 fails the compare at the first stream character. The failure value -1 is separate
	// from the RUNIC_COMPARE results.
	EXPECT_EQ( runic_utf32_string_compare_with_byte_stream( euro.data(), 2, stream.data(), 2, 1200, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_from_byte_stream: unsupported codepage: 1200.\n"
	 "runic_utf32_string_compare_with_byte_stream: unable to copy Unicode character from byte stream." );
}

TEST( byte_streams, byte_streams_from_strings )
{
	runic_test::error_handle error;
	// Five UTF-8 units with a NUL at index 2, so C and D follow the terminator.
	const std::vector<runic_utf8_character_t> text = { 0x41, 0x42, 0x00, 0x43, 0x44 };
	// The 0xcc filler shows that the copy writes only the bytes the size call counted.
	bytes_t stream( 8, 0xcc );
	size_t size = 99;

	/* The conversion ends after the first NUL; without one, no terminator. */
	ASSERT_EQ( runic_byte_stream_size_from_utf8( text.data(), 5, cp1252, &size, error.get() ), 1 );
	// The size is 3: A, B and the NUL. C and D are not counted.
	EXPECT_EQ( size, 3u );
	// The stream size passed is 3, so the last five bytes keep 0xcc.
	ASSERT_EQ( runic_byte_stream_copy_from_utf8( stream.data(), 3, cp1252, text.data(), 5, error.get() ), 1 );
	EXPECT_EQ( stream, ( bytes_t { 0x41, 0x42, 0x00, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc } ) );

	// With two units and no NUL the size is 2. In this direction no terminator is added, unlike
	// conversions from a byte stream to a string.
	ASSERT_EQ( runic_byte_stream_size_from_utf8( text.data(), 2, cp1252, &size, error.get() ), 1 );
	EXPECT_EQ( size, 2u );

	/* An empty string needs no page. */
	ASSERT_EQ( runic_byte_stream_size_from_utf8( text.data(), 0, 1200, &size, error.get() ), 1 );
	// The size drops from 2 to 0, which shows that zero-length input still writes the result.
	EXPECT_EQ( size, 0u );
	// A zero-length copy in both directions also succeeds in page 1200.
	ASSERT_EQ( runic_byte_stream_copy_from_utf8( stream.data(), 0, 1200, text.data(), 0, error.get() ), 1 );

	/* What the page lacks is one byte 0x1A; double-byte pages take 1 or 2. */
	const std::vector<runic_utf32_character_t> mixed = { 0x4e00, 0x41, 0x3042 };

	// In cp1252 each of the three code points takes one byte. The two that cp1252 lacks are each
	// written as 0x1a.
	ASSERT_EQ( runic_byte_stream_size_from_utf32( mixed.data(), 3, cp1252, &size, error.get() ), 1 );
	EXPECT_EQ( size, 3u );
	ASSERT_EQ( runic_byte_stream_copy_from_utf32( stream.data(), 3, cp1252, mixed.data(), 3, error.get() ), 1 );
	EXPECT_EQ( bytes_t( stream.begin(), stream.begin() + 3 ), ( bytes_t { 0x1a, 0x41, 0x1a } ) );

	ASSERT_EQ( runic_byte_stream_size_from_utf32( mixed.data(), 3, RUNIC_CODEPAGE_WINDOWS_932, &size, error.get() ), 1 );
	// In page 932 the same string takes five bytes: two each for U+4E00 and U+3042, and one for A.
	EXPECT_EQ( size, 5u );
	ASSERT_EQ( runic_byte_stream_copy_from_utf32( stream.data(), 5, RUNIC_CODEPAGE_WINDOWS_932, mixed.data(), 3, error.get() ), 1 );
	// Each pair appears lead byte first, so U+4E00 becomes 0x88 0xea.
	EXPECT_EQ( bytes_t( stream.begin(), stream.begin() + 5 ), ( bytes_t { 0x88, 0xea, 0x41, 0x82, 0xa0 } ) );

	const struct
	{
		// Each call receives its error pointer from the loop, so every case starts with a fresh
		// handle.
		std::function<int( mishap_error_t ** )> call;
		const char *messages;
	} failures[] = {
		{ [&]( mishap_error_t **e ) { return runic_byte_stream_copy_from_utf32( stream.data(), 4, RUNIC_CODEPAGE_WINDOWS_932, mixed.data(), 3, e ); },
		  "runic_codepage_windows_932_copy_to_byte_stream: byte stream too small.\n"
		  "runic_unicode_character_copy_to_byte_stream: unable to copy Unicode character to byte stream.\n"
		  "runic_byte_stream_copy_from_utf32: unable to copy Unicode character to byte stream." },
		{ [&]( mishap_error_t **e ) { return runic_byte_stream_size_from_utf8( text.data(), 1, 1200, &size, e ); },
		  "runic_unicode_character_size_to_byte_stream: unsupported codepage: 1200.\n"
		  "runic_byte_stream_size_from_utf8: unable to unable to determine size of Unicode character in byte stream." },
		{ [&]( mishap_error_t **e ) { return runic_byte_stream_size_from_utf8( bytes_t { 0xc0, 0x80 }.data(), 2, cp1252, &size, e ); },
		  "runic_unicode_character_copy_from_utf8: invalid 1st UTF-8 character byte: 0xc0.\n"
		  "runic_byte_stream_size_from_utf8: unable to copy Unicode character from UTF-8." },
		{ [&]( mishap_error_t **e ) { return runic_byte_stream_copy_from_utf16( stream.data(), 8, cp1252, std::vector<runic_utf16_character_t> { 0xd800 }.data(), 1, e ); },
		  "runic_unicode_character_copy_from_utf16: missing surrogate UTF-16 character bytes.\n"
		  "runic_byte_stream_copy_from_utf16: unable to copy Unicode character from UTF-16 string." },
		{ [&]( mishap_error_t **e ) { return runic_byte_stream_size_from_utf32( mixed.data(), 0x8000000000000000ULL, cp1252, &size, e ); },
		  "runic_byte_stream_size_from_utf32: invalid UTF-32 string size value exceeds maximum." },
		{ [&]( mishap_error_t **e ) { return runic_byte_stream_copy_from_utf32( stream.data(), 0x8000000000000000ULL, cp1252, mixed.data(), 3, e ); },
		  "runic_byte_stream_copy_from_utf32: invalid byte stream size value exceeds maximum." },
		{ [&]( mishap_error_t **e ) { return runic_byte_stream_size_from_utf16( nullptr, 1, cp1252, &size, e ); },
		  "runic_byte_stream_size_from_utf16: invalid UTF-16 string." },
		{ [&]( mishap_error_t **e ) { return runic_byte_stream_size_from_utf16( std::vector<runic_utf16_character_t> { 1 }.data(), 1, cp1252, nullptr, e ); },
		  "runic_byte_stream_size_from_utf16: invalid byte stream size." },
		{ [&]( mishap_error_t **e ) { return runic_byte_stream_copy_from_utf8( nullptr, 8, cp1252, text.data(), 1, e ); },
		  "runic_byte_stream_copy_from_utf8: invalid byte stream." },
	};
	// The cases are: a 932 copy with four bytes of room for five; an unsupported page; a bad UTF-8
	// lead byte; a lone UTF-16 surrogate; sizes above the maximum; and null arguments. The size
	// and pointer cases fail before any character is converted, so each has a single-line message.
	for( const auto &failure : failures )
	{
		runic_test::error_handle failure_error;

		// Each case must return -1 and produce exactly the listed chain, innermost call first.
		EXPECT_EQ( failure.call( failure_error.get() ), -1 );
		EXPECT_EQ( failure_error.text(), failure.messages );
	}
}

TEST( byte_streams, corpus_agrees_with_python_in_single_and_double_byte_pages )
{
	const struct
	{
		// codec is the Python codec name, codepage is the matching page constant, and name selects
		// the corpus text.
		const char *codec;
		int codepage;
		const char *name;
	} pages[] = {
		{ "cp1252", RUNIC_CODEPAGE_WINDOWS_1252, "french" },
		{ "cp1252", RUNIC_CODEPAGE_WINDOWS_1252, "mixed" },
		{ "cp1250", RUNIC_CODEPAGE_WINDOWS_1250, "german" },
		{ "cp1251", RUNIC_CODEPAGE_WINDOWS_1251, "russian" },
		{ "koi8_r", RUNIC_CODEPAGE_KOI8_R, "russian" },
		{ "cp1253", RUNIC_CODEPAGE_WINDOWS_1253, "greek" },
		{ "iso8859_7", RUNIC_CODEPAGE_ISO_8859_7, "greek" },
		{ "cp1255", RUNIC_CODEPAGE_WINDOWS_1255, "hebrew" },
		{ "cp1256", RUNIC_CODEPAGE_WINDOWS_1256, "arabic" },
		{ "cp874", RUNIC_CODEPAGE_WINDOWS_874, "thai" },
		{ "ascii", RUNIC_CODEPAGE_ASCII, "english" },
		{ "cp932", RUNIC_CODEPAGE_WINDOWS_932, "japanese" },
		{ "cp936", RUNIC_CODEPAGE_WINDOWS_936, "chinese" },
		{ "cp949", RUNIC_CODEPAGE_WINDOWS_949, "korean" },
		{ "cp950", RUNIC_CODEPAGE_WINDOWS_950, "chinese" },
	};
	// Each request carries only codec and name. The two empty fields are left for the returned
	// texts, which supply decoded and encoded.
	std::vector<runic_corpus::code_page_text> requests;

	for( const auto &page : pages )
	{
		requests.push_back( { page.codec, page.name, {}, {} } );
	}
	const std::vector<runic_corpus::code_page_text> texts = runic_corpus::python_code_page_texts( requests );

	// texts is read in parallel with pages, so the helper must return results in request order.
	// The page number is taken from pages at the same index.
	for( size_t page_index = 0; page_index < texts.size(); page_index++ )
	{
		const runic_corpus::code_page_text &text = texts[ page_index ];
		const int codepage = pages[ page_index ].codepage;

		SCOPED_TRACE( text.codec + " " + text.name );
		// An empty encoding would make every comparison below pass without checking anything.
		ASSERT_FALSE( text.encoded.empty() );

		/* Decoding the page's bytes gives Python's decoding of them. */
		units_t expected( text.decoded.begin(), text.decoded.end() );

		// utf8_from appends a terminator, so the expected units get one too.
		expected.push_back( 0 );
		EXPECT_EQ( utf8_from( text.encoded, codepage ), expected );

		/* Encoding the text (as UTF-8, and as UTF-32) gives Python's bytes. */
		const bytes_t utf8 = runic_corpus::text( text.name );
		runic_test::error_handle error;
		size_t size = 0;

		// The size must equal Python's byte count exactly, which needs every character in the text
		// to take the same number of bytes as Python writes.
		ASSERT_EQ( runic_byte_stream_size_from_utf8( utf8.data(), utf8.size(), codepage, &size, error.get() ), 1 ) << error.text();
		ASSERT_EQ( size, text.encoded.size() );

		// The buffer is exactly the size reported, so a copy that overran the count would fail.
		bytes_t stream( size );

		ASSERT_EQ( runic_byte_stream_copy_from_utf8( stream.data(), size, codepage, utf8.data(), utf8.size(), error.get() ), 1 ) << error.text();
		EXPECT_EQ( stream, text.encoded );

		// Python's bytes are decoded to UTF-32 here, and the appended terminator is dropped. This
		// gives the code points used to test the second encoder.
		const units_t utf32 = utf32_from( text.encoded, codepage );
		const std::vector<runic_utf32_character_t> utf32_string( utf32.begin(), utf32.end() - 1 );

		// The buffer is zeroed first, so the comparison checks what the UTF-32 encoder wrote, not
		// bytes left over from the UTF-8 pass.
		std::fill( stream.begin(), stream.end(), 0 );
		ASSERT_EQ( runic_byte_stream_copy_from_utf32( stream.data(), size, codepage, utf32_string.data(), utf32_string.size(), error.get() ), 1 ) << error.text();
		EXPECT_EQ( stream, text.encoded );
	}
}

} // namespace
