/*
 * UTF-7 streams as the source of UTF-8, UTF-16 and UTF-32 strings, and as
 * the target of streams written from strings. The readers are compared with
 * Python's encoder over the text corpus; the writers, whose base64 runs may
 * differ from other encoders' (all valid), are compared by decoding their
 * output with Python and with glibc's iconv.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "encodings/runic_unicode_stream.h"
#include "encodings/runic_utf16_string.h"
#include "encodings/runic_utf32_string.h"
#include "encodings/runic_utf8_string.h"
#include "encodings/tests/runic_test_support.h"
#include "encodings/tests/runic_text_corpus.h"

namespace {

using bytes_t = std::vector<uint8_t>;

/* A UTF-7 stream to a UTF-8 string: size, then a copy into exactly that size. */
bytes_t utf8_from_utf7( const bytes_t &stream, std::string *messages = nullptr )
{
	runic_test::error_handle error;
	size_t size = 0;
	bytes_t string;

	if( runic_utf8_string_size_from_utf7_stream( stream.data(), stream.size(), &size, error.get() ) == 1 )
	{
		string.assign( size, 0xcc );

		size_t index = 0;

		if( runic_utf8_string_with_index_copy_from_utf7_stream( string.data(), size, &index, stream.data(), stream.size(), error.get() ) != 1 )
		{
			string.clear();
		}
		EXPECT_EQ( index, size );
	}
	if( messages != nullptr )
	{
		*messages = error.text();
	}
	return string;
}

TEST( utf7_strings, decoding )
{
	const struct
	{
		std::string stream;
		bytes_t utf8;
	} cases[] = {
		{ "Hi Mom -+Jjo--!", { 'H', 'i', ' ', 'M', 'o', 'm', ' ', '-', 0xe2, 0x98, 0xba, '-', '!', 0 } },
		{ "+AGEAYQ-a", { 'a', 'a', 'a', 0 } },
		{ "+IKw.", { 0xe2, 0x82, 0xac, '.', 0 } },
		{ "+-", { '+', 0 } },
		/* The end of the stream closes a run; an apostrophe may stand directly. */
		{ "+AGE", { 'a', 0 } },
		/* A run closed by the end of the stream: its last group holds the
		 * whole last code point, which counts although every character is
		 * already read. */
		{ "+AGEAYgBj", { 'a', 'b', 'c', 0 } },
		{ "x+AGEAYgBjAGQAZQBm", { 'x', 'a', 'b', 'c', 'd', 'e', 'f', 0 } },
		{ "it's", { 'i', 't', '\'', 's', 0 } },
		{ "+2D3eAA-", { 0xf0, 0x9f, 0x98, 0x80, 0 } },
		/* The UTF-8 family ends at the first NUL of a stream. */
		{ std::string( "a\0b", 3 ), { 'a', 0 } },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.stream );

		std::string messages;

		EXPECT_EQ( utf8_from_utf7( runic_test::bytes( test_case.stream ), &messages ), test_case.utf8 ) << messages;
	}
	/* The UTF-16 and UTF-32 families go on after a NUL. */
	const bytes_t with_nul = { 'a', 0, 'b' };
	runic_test::error_handle error;
	size_t size = 0;

	ASSERT_EQ( runic_utf32_string_size_from_utf7_stream( with_nul.data(), 3, &size, error.get() ), 1 );
	EXPECT_EQ( size, 4u );

	std::vector<runic_utf16_character_t> utf16( 4 );

	ASSERT_EQ( runic_utf16_string_copy_from_utf7_stream( utf16.data(), 4, with_nul.data(), 3, error.get() ), 1 );
	EXPECT_EQ( utf16, ( std::vector<runic_utf16_character_t> { 'a', 0, 'b', 0 } ) );

	/* Failures name the reader, then the family, then the copy. */
	const bytes_t tilde = { 'a', '~' };

	EXPECT_EQ( runic_utf16_string_copy_from_utf7_stream( utf16.data(), 4, tilde.data(), 2, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_from_utf7_stream: invalid directly encoded UTF-7 character byte: 0x7e.\n"
	 "runic_utf16_string_with_index_copy_from_utf7_stream: unable to copy Unicode character from UTF-7 stream.\n"
	 "runic_utf16_string_copy_from_utf7_stream: unable to UTF-7 stream to UTF-16 string." );
	error.clear();

	EXPECT_EQ( runic_utf8_string_size_from_utf7_stream( tilde.data(), 0, &size, error.get() ), 1 );
	EXPECT_EQ( size, 0u );

	runic_utf8_character_t utf8[ 4 ] = {};
	size_t index = 0;

	EXPECT_EQ( runic_utf8_string_with_index_copy_from_utf7_stream( utf8, 4, &index, tilde.data(), 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf8_string_with_index_copy_from_utf7_stream: missing UTF-7 stream value." );
	error.clear();

	/* Compare reads the last code point of a run closed by the end too. */
	const bytes_t abc_run = runic_test::bytes( "+AGEAYgBj" );
	const std::vector<runic_utf32_character_t> abc = { 'a', 'b', 'c' };
	const std::vector<runic_utf32_character_t> ab = { 'a', 'b' };

	EXPECT_EQ( runic_utf32_string_compare_with_utf7_stream( abc.data(), 3, abc_run.data(), abc_run.size(), error.get() ), RUNIC_COMPARE_EQUAL );
	EXPECT_EQ( runic_utf32_string_compare_with_utf7_stream( ab.data(), 2, abc_run.data(), abc_run.size(), error.get() ), RUNIC_COMPARE_LESS );
	EXPECT_EQ( error.text(), "" );

	/* Compare drops one final 0x00 byte. */
	const bytes_t euro_nul = { '+', 'I', 'K', 'w', '-', 0 };
	const std::vector<runic_utf32_character_t> euro = { 0x20ac };

	EXPECT_EQ( runic_utf32_string_compare_with_utf7_stream( euro.data(), 1, euro_nul.data(), 6, error.get() ), RUNIC_COMPARE_EQUAL );
	EXPECT_EQ( runic_utf8_string_compare_with_utf7_stream( utf8, 0, euro_nul.data(), 6, error.get() ), RUNIC_COMPARE_LESS );
	EXPECT_EQ( error.text(), "" );
}

/* Size, then copy into a stream of exactly that size, which must be filled. */
bytes_t write_utf7( const std::function<int( size_t *, mishap_error_t ** )> &size,
                    const std::function<int( uint8_t *, size_t, mishap_error_t ** )> &copy )
{
	runic_test::error_handle error;
	size_t stream_size = 0;

	EXPECT_EQ( size( &stream_size, error.get() ), 1 ) << error.text();

	bytes_t zeros( stream_size, 0x00 );
	bytes_t ones( stream_size, 0xff );
	uint8_t spare = 0;

	EXPECT_EQ( copy( stream_size == 0 ? &spare : zeros.data(), stream_size, error.get() ), 1 ) << error.text();
	EXPECT_EQ( copy( stream_size == 0 ? &spare : ones.data(), stream_size, error.get() ), 1 ) << error.text();
	EXPECT_EQ( zeros, ones ) << "the copy writes every byte the size counted";

	return zeros;
}

bytes_t utf7_from_utf8( const std::vector<runic_utf8_character_t> &string )
{
	static const runic_utf8_character_t empty = 0;
	const runic_utf8_character_t *data = string.empty() ? &empty : string.data();

	return write_utf7( [&]( size_t *s, mishap_error_t **e ) { return runic_utf7_stream_size_from_utf8( data, string.size(), s, e ); },
	                   [&]( uint8_t *t, size_t n, mishap_error_t **e ) { return runic_utf7_stream_copy_from_utf8( t, n, data, string.size(), e ); } );
}

TEST( utf7_strings, encoding )
{
	const struct
	{
		std::vector<runic_unicode_character_t> text;
		std::string stream;
	} cases[] = {
		{ {}, "" },
		{ { 0x20ac, 'a' }, "+IKw-a" },
		{ { 'a', 0x20ac, 0x20ac, '-' }, "a+IKwgrA--" },
		{ { 0x1f600 }, "+2D3eAA-" },
		{ { '+' }, "+-" },
		{ { '\'', '~' }, "+ACcAfg-" },
		/* The backslash goes into base64: other decoders reject it direct. */
		{ { '\\' }, "+AFw-" },
		{ { 0x110000 }, "+//0-" },
		/* The conversion ends after the first NUL, which is written. */
		{ { 'a', 0, 'b' }, std::string( "a\0", 2 ) },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.stream );

		const std::vector<runic_utf32_character_t> utf32( test_case.text.begin(), test_case.text.end() );
		static const runic_utf32_character_t empty = 0;
		const runic_utf32_character_t *data = utf32.empty() ? &empty : utf32.data();

		const bytes_t stream = write_utf7(
		 [&]( size_t *s, mishap_error_t **e ) { return runic_utf7_stream_size_from_utf32( data, utf32.size(), s, e ); },
		 [&]( uint8_t *t, size_t n, mishap_error_t **e ) { return runic_utf7_stream_copy_from_utf32( t, n, data, utf32.size(), e ); } );

		EXPECT_EQ( runic_test::text( stream ), test_case.stream );
	}
	/* Failures: the reader messages of the size and copy functions differ. */
	const std::vector<runic_utf32_character_t> lone = { 0xdc00 };
	const std::vector<runic_utf16_character_t> high_last = { 0xd800 };
	runic_test::error_handle error;
	size_t size = 0;
	uint8_t stream[ 16 ] = {};

	EXPECT_EQ( runic_utf7_stream_size_from_utf16( high_last.data(), 1, &size, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_from_utf16: missing surrogate UTF-16 character bytes.\n"
	 "runic_utf7_stream_size_from_utf16: unable to copy Unicode character from UTF-16." );
	error.clear();

	EXPECT_EQ( runic_utf7_stream_copy_from_utf16( stream, 16, high_last.data(), 1, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_from_utf16: missing surrogate UTF-16 character bytes.\n"
	 "runic_utf7_stream_copy_from_utf16: unable to copy Unicode character from UTF-16 string." );
	error.clear();

	const std::vector<runic_utf32_character_t> text = { 0x20ac, 0x20ac };

	EXPECT_EQ( runic_utf7_stream_copy_from_utf32( stream, 5, text.data(), 2, error.get() ), -1 );
	EXPECT_EQ( error.text().substr( error.text().rfind( '\n' ) + 1 ), "runic_utf7_stream_copy_from_utf32: unable to copy Unicode character to UTF-7 stream." );
	error.clear();

	EXPECT_EQ( runic_utf7_stream_size_from_utf8( nullptr, 1, &size, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf7_stream_size_from_utf8: invalid UTF-8 string." );
	error.clear();

	EXPECT_EQ( runic_utf7_stream_size_from_utf32( lone.data(), 1, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf7_stream_size_from_utf32: invalid UTF-7 stream size." );
	error.clear();

	EXPECT_EQ( runic_utf7_stream_copy_from_utf8( nullptr, 1, nullptr, 1, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf7_stream_copy_from_utf8: invalid UTF-7 stream." );
}

TEST( utf7_strings, corpus_against_python_and_iconv )
{
	const auto utf7_texts = runic_corpus::python_encoded( "utf-7" );
	std::vector<bytes_t> written;

	for( size_t text_index = 0; text_index < runic_corpus::names().size(); text_index++ )
	{
		const std::string &name = runic_corpus::names()[ text_index ];

		SCOPED_TRACE( name );

		const bytes_t text = runic_corpus::text( name );
		bytes_t expected = text;

		expected.push_back( 0 );

		/* Python's encoding decodes to the text. */
		ASSERT_FALSE( utf7_texts[ text_index ].empty() );
		EXPECT_EQ( utf8_from_utf7( utf7_texts[ text_index ] ), expected );

		/* Ours decodes to the text with iconv, and with our own reader. */
		const bytes_t stream = utf7_from_utf8( std::vector<runic_utf8_character_t>( text.begin(), text.end() ) );
		int status = 0;

		EXPECT_EQ( runic_test::run_command( "iconv -f UTF-7 -t UTF-8", stream, &status ), text );
		EXPECT_EQ( status, 0 );
		EXPECT_EQ( utf8_from_utf7( stream ), expected );

		written.push_back( stream );
	}
	/* And with Python's decoder, all texts in one run. */
	bytes_t joined;

	for( const bytes_t &stream : written )
	{
		joined.insert( joined.end(), stream.begin(), stream.end() );
		joined.push_back( '\n' );
	}
	int status = 0;
	const bytes_t decoded = runic_test::run_command(
	 "python3 -c \"import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('utf-7').encode('utf-8'))\"", joined, &status );
	bytes_t expected;

	for( const std::string &name : runic_corpus::names() )
	{
		const bytes_t text = runic_corpus::text( name );

		expected.insert( expected.end(), text.begin(), text.end() );
		expected.push_back( '\n' );
	}
	EXPECT_EQ( status, 0 );
	EXPECT_EQ( decoded, expected );
}

} // namespace
