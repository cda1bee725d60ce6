/*
 * String values: text read from and written to 38 code pages against
 * Python's codecs, SCSU against ICU's uconv, the US-ASCII fallback of
 * 0x800004B0 by hand; the text ends at the first NUL in every width; the
 * fast UTF-16 path against the text encodings' own conversion; named cases
 * for the edges and the refusals.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "encodings/runic_utf8_string.h"
#include "values/morsel_internal_utf16_stream.h"
#include "values/morsel_string.h"
#include "values/tests/morsel_test_support.h"

using morsel_test::error_handle;

namespace {

// Requests below run page by page in this order, one per corpus text, so a request's index divided
// by the number of texts gives its page's position here.
constexpr int32_t readable_and_writable_pages[] = {
	874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 20127, 20866,
	21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28600, 28601, 28603, 28604, 28605, 28606,
	1200, 1201, 12000, 12001, 65000, 65001,
};

// The page the header calls 0x800004B0: bytes that form valid UTF-16 little-endian are read as
// such, and the rest are read byte by byte as US-ASCII, as the fallback test spells out.
constexpr int32_t fallback_page = MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN_ASCII_FALLBACK;

// Two lowercase hex digits per byte, the form the oracle uses both ways; an empty vector gives an
// empty string.
std::string hex( const std::vector<uint8_t> &data )
{
	static const char digits[] = "0123456789abcdef";
	std::string text;

	for( uint8_t byte : data )
	{
		text += digits[ byte >> 4 ];
		text += digits[ byte & 0x0f ];
	}
	return text;
}

// The inverse of hex. The oracle writes - for an empty text, which yields no bytes, and a trailing
// odd digit is dropped.
std::vector<uint8_t> unhex( const std::string &text )
{
	std::vector<uint8_t> data;

	for( size_t index = 0; text != "-" && index + 1 < text.size(); index += 2 )
	{
		data.push_back( static_cast<uint8_t>( std::stoi( text.substr( index, 2 ), nullptr, 16 ) ) );
	}
	return data;
}

// Sends all requests to the oracle script in one run, one per line, and splits each answer line
// into whitespace-separated fields. Answers pair with requests by position, so a count mismatch is
// reported and the list is resized to the request count.
std::vector<std::vector<std::string>> ask_python( const std::vector<std::string> &requests )
{
	std::string input;

	for( const std::string &request : requests )
	{
		input += request + "\n";
	}
	int status = 0;
	const std::vector<uint8_t> output = morsel_test::run_command(
	 morsel_test::python() + " " BYTETOOLS_SOURCE_DIR "/values/tests/string_oracle.py", morsel_test::bytes( input ), &status );
	EXPECT_EQ( status, 0 );

	std::vector<std::vector<std::string>> answers;
	std::istringstream lines( std::string( output.begin(), output.end() ) );

	for( std::string line; std::getline( lines, line ); )
	{
		std::istringstream fields( line );
		answers.emplace_back( std::istream_iterator<std::string>( fields ), std::istream_iterator<std::string>() );
	}
	EXPECT_EQ( answers.size(), requests.size() );
	answers.resize( requests.size() );

	return answers;
}

// The 14 corpus texts are read in binary mode, so the bytes reach the oracle and the comparisons
// unchanged by newline translation.
std::vector<std::string> corpus()
{
	std::vector<std::string> texts;

	for( const char *name : { "english", "french", "german", "greek", "russian", "hebrew", "arabic", "hindi",
	                          "thai", "japanese", "chinese", "korean", "supplementary", "mixed" } )
	{
		std::ifstream file( std::string( BYTETOOLS_SOURCE_DIR "/encodings/tests/data/text/" ) + name + ".txt", std::ios::binary );
		texts.emplace_back( std::istreambuf_iterator<char>( file ), std::istreambuf_iterator<char>() );
	}
	return texts;
}

/* A string instance freed at the end of the scope. */
struct string_owner
{
	// Set by the constructor with no error handle; a failed initialize still shows up as a test
	// failure through EXPECT_EQ.
	morsel_string_t *string = nullptr;

	string_owner()
	{
		EXPECT_EQ( morsel_string_initialize( &string, nullptr ), 1 );
	}
	~string_owner()
	{
		morsel_string_free( &string, nullptr );
	}
	// The implicit conversion lets an owner be passed straight to the library's functions, and ->
	// reaches the fields the tests inspect.
	operator morsel_string_t *() const { return string; }
	morsel_string_t *operator->() const { return string; }
};

// size_of, copy_to and copy_from pick the UTF-8, UTF-16 or UTF-32 function by the unit's size at
// compile time, so one template body tests all three widths.
template <typename Unit>
int size_of( morsel_string_t *string, size_t *size, uint32_t flags, mishap_error_t **error )
{
	if constexpr( sizeof( Unit ) == 1 )
	{
		return morsel_string_get_utf8_string_size( string, size, flags, error );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		return morsel_string_get_utf16_string_size( string, size, flags, error );
	}
	else
	{
		return morsel_string_get_utf32_string_size( string, size, flags, error );
	}
}

template <typename Unit>
int copy_to( morsel_string_t *string, Unit *text, size_t size, size_t *index, uint32_t flags, mishap_error_t **error )
{
	if constexpr( sizeof( Unit ) == 1 )
	{
		return morsel_string_copy_to_utf8_string_with_index( string, text, size, index, flags, error );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		return morsel_string_copy_to_utf16_string_with_index( string, text, size, index, flags, error );
	}
	else
	{
		return morsel_string_copy_to_utf32_string_with_index( string, text, size, index, flags, error );
	}
}

template <typename Unit>
int copy_from( morsel_string_t *string, const Unit *text, size_t size, size_t *index, uint32_t flags, mishap_error_t **error )
{
	if constexpr( sizeof( Unit ) == 1 )
	{
		return morsel_string_copy_from_utf8_string_with_index( string, text, size, index, flags, error );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		return morsel_string_copy_from_utf16_string_with_index( string, text, size, index, flags, error );
	}
	else
	{
		return morsel_string_copy_from_utf32_string_with_index( string, text, size, index, flags, error );
	}
}

/* The text in one width without its NUL, as little-endian bytes, from a
 * buffer of exactly the counted size; "failed" with the messages otherwise. */
template <typename Unit>
std::string text_of( morsel_string_t *string )
{
	size_t size = 0;
	error_handle error;

	if( size_of<Unit>( string, &size, 0, error.get() ) != 1 )
	{
		return "failed: " + error.text();
	}
	// The buffer has exactly the counted size and is filled with 0x55, so unwritten units stand
	// out; the copy has to end with the index equal to size and a NUL in the last unit.
	std::vector<Unit> text( size, static_cast<Unit>( 0x55 ) );
	size_t index = 0;

	if( copy_to<Unit>( string, text.data(), size, &index, 0, error.get() ) != 1 )
	{
		return "failed: " + error.text();
	}
	EXPECT_EQ( index, size ) << "size and copy agree";
	EXPECT_EQ( text.back(), 0 );

	std::vector<uint8_t> data;

	// Every unit but the final NUL is emitted as the little-endian bytes of its width: ab gives
	// 61006200 in UTF-16 and 6100000062000000 in UTF-32.
	for( size_t unit = 0; unit + 1 < size; unit++ )
	{
		for( size_t byte = 0; byte < sizeof( Unit ); byte++ )
		{
			data.push_back( static_cast<uint8_t>( text[ unit ] >> ( 8 * byte ) ) );
		}
	}
	return hex( data );
}

/* The three widths of a string's text, as the oracle writes them. */
std::vector<std::string> all_widths( morsel_string_t *string )
{
	// The oracle writes - for an empty text, so an empty result is mapped to it before comparing.
	auto dash = []( std::string text ) { return text.empty() ? std::string( "-" ) : text; };

	return { dash( text_of<uint8_t>( string ) ), dash( text_of<uint16_t>( string ) ), dash( text_of<uint32_t>( string ) ) };
}

// An empty vector's data() may be null, so a local byte supplies an address while the size stays
// 0; a zero-size stream still sets the page.
void set_bytes( morsel_string_t *string, const std::vector<uint8_t> &data, int32_t page )
{
	const uint8_t empty = 0;
	error_handle error;

	ASSERT_EQ( morsel_string_copy_from_byte_stream( string, data.empty() ? &empty : data.data(), data.size(), page, error.get() ), 1 ) << error.text();
}

TEST( string, reading_agrees_with_python_in_38_code_pages )
{
	const std::vector<std::string> texts = corpus();
	std::vector<std::string> requests;

	for( int32_t page : readable_and_writable_pages )
	{
		for( const std::string &text : texts )
		{
			// First pass: for each page and text the oracle answers a subset request with three
			// fields, later compared with all_widths, so they are the UTF-8, UTF-16 and UTF-32 hex
			// of the text the page can hold.
			requests.push_back( "subset " + std::to_string( page ) + " " + hex( morsel_test::bytes( text ) ) );
		}
	}
	const std::vector<std::vector<std::string>> subsets = ask_python( requests );

	requests.clear();
	for( const std::vector<std::string> &subset : subsets )
	{
		// With 14 texts, request 30 belongs to page index 2, which is 936.
		const size_t page_index = requests.size() / texts.size();
		// Second pass: the oracle encodes that subset in the page, giving the byte stream the
		// string is set from; - becomes an empty argument.
		requests.push_back( "encode " + std::to_string( readable_and_writable_pages[ page_index ] ) + " " + ( subset[ 0 ] == "-" ? "" : subset[ 0 ] ) );
	}
	const std::vector<std::vector<std::string>> encoded = ask_python( requests );

	for( size_t index = 0; index < requests.size(); index++ )
	{
		const int32_t page = readable_and_writable_pages[ index / texts.size() ];
		string_owner string;

		set_bytes( string, unhex( encoded[ index ][ 0 ] ), page );
		// Reading the oracle's bytes must give back the subset in all three widths.
		ASSERT_EQ( all_widths( string ), subsets[ index ] ) << page << " text " << index % texts.size();
	}
}

TEST( string, single_byte_pages_read_every_byte_as_python_does )
{
	std::mt19937 random( 18 );
	std::vector<std::string> requests;
	std::vector<std::pair<int32_t, std::vector<uint8_t>>> cases;

	for( int32_t page : readable_and_writable_pages )
	{
		// Only single-byte pages stay: the double-byte pages, 1200 and 1201, and every page from
		// 12000 up are skipped.
		if( page == 932 || page == 936 || page == 949 || page == 950 || ( page >= 1200 && page <= 1201 ) || page >= 12000 )
		{
			continue;
		}
		/* Every byte once, NUL last, then random strings with a NUL now and then. */
		std::vector<uint8_t> every_byte;
		for( int byte = 1; byte < 256; byte++ )
		{
			every_byte.push_back( static_cast<uint8_t>( byte ) );
		}
		// The NUL goes last, so all 255 other bytes are read before the text ends.
		every_byte.push_back( 0 );
		cases.emplace_back( page, every_byte );

		for( int count = 0; count < 20; count++ )
		{
			std::vector<uint8_t> data( random() % 24 );
			for( uint8_t &byte : data )
			{
				// About one byte in five is NUL, so the text often stops before the data does, and
				// the oracle's decode has to stop at the same place.
				byte = static_cast<uint8_t>( random() % 5 == 0 ? 0 : random() );
			}
			cases.emplace_back( page, data );
		}
	}
	for( const auto &[ page, data ] : cases )
	{
		requests.push_back( "decode " + std::to_string( page ) + " " + hex( data ) );
	}
	const std::vector<std::vector<std::string>> answers = ask_python( requests );

	for( size_t index = 0; index < cases.size(); index++ )
	{
		string_owner string;

		set_bytes( string, cases[ index ].second, cases[ index ].first );
		ASSERT_EQ( all_widths( string ), answers[ index ] ) << requests[ index ];
	}
}

TEST( string, writing_agrees_with_python_in_38_code_pages )
{
	const std::vector<std::string> texts = corpus();
	std::vector<std::string> requests;

	for( int32_t page : readable_and_writable_pages )
	{
		for( const std::string &text : texts )
		{
			requests.push_back( "subset " + std::to_string( page ) + " " + hex( morsel_test::bytes( text ) ) );
		}
	}
	const std::vector<std::vector<std::string>> subsets = ask_python( requests );

	/* The stream of the text and its NUL, as stored. */
	requests.clear();
	for( size_t index = 0; index < subsets.size(); index++ )
	{
		const int32_t page = readable_and_writable_pages[ index / texts.size() ];
		// 00 appends the encoded NUL, because the string stores its text with the terminator.
		requests.push_back( "encode " + std::to_string( page ) + " " + ( subsets[ index ][ 0 ] == "-" ? "" : subsets[ index ][ 0 ] ) + "00" );
	}
	const std::vector<std::vector<std::string>> encoded = ask_python( requests );
	std::vector<std::string> utf7_requests;
	std::vector<std::string> utf7_expected;

	for( size_t index = 0; index < subsets.size(); index++ )
	{
		const int32_t page = readable_and_writable_pages[ index / texts.size() ];

		// The subset becomes a NUL-terminated source in each width, rebuilt from the oracle's
		// little-endian hex.
		std::vector<uint8_t> utf8 = unhex( subsets[ index ][ 0 ] );
		utf8.push_back( 0 );
		const std::vector<uint8_t> utf16_bytes = unhex( subsets[ index ][ 1 ] );
		const std::vector<uint8_t> utf32_bytes = unhex( subsets[ index ][ 2 ] );
		std::vector<uint16_t> utf16;
		std::vector<uint32_t> utf32;

		// byte + 1 < size stops before a lone last byte, and a - field yields no units at all.
		for( size_t byte = 0; byte + 1 < utf16_bytes.size(); byte += 2 )
		{
			utf16.push_back( static_cast<uint16_t>( utf16_bytes[ byte ] | utf16_bytes[ byte + 1 ] << 8 ) );
		}
		for( size_t byte = 0; byte + 3 < utf32_bytes.size(); byte += 4 )
		{
			utf32.push_back( static_cast<uint32_t>( utf32_bytes[ byte ] | utf32_bytes[ byte + 1 ] << 8 | utf32_bytes[ byte + 2 ] << 16 | utf32_bytes[ byte + 3 ] << 24 ) );
		}
		utf16.push_back( 0 );
		utf32.push_back( 0 );

		std::vector<std::vector<uint8_t>> stored;

		for( int width : { 1, 2, 4 } )
		{
			string_owner string;
			size_t source_index = 0;
			error_handle error;
			int result = 0;

			// Setting an empty stream first fixes the code page the copy has to write in.
			set_bytes( string, {}, page );

			switch( width )
			{
				case 1: result = copy_from<uint8_t>( string, utf8.data(), utf8.size(), &source_index, 0, error.get() ); break;
				case 2: result = copy_from<uint16_t>( string, utf16.data(), utf16.size(), &source_index, 0, error.get() ); break;
				default: result = copy_from<uint32_t>( string, utf32.data(), utf32.size(), &source_index, 0, error.get() ); break;
			}
			ASSERT_EQ( result, 1 ) << page << ": " << error.text();
			// The source index has to end past the NUL, so the whole source counts as read.
			EXPECT_EQ( source_index, width == 1 ? utf8.size() : width == 2 ? utf16.size() : utf32.size() );
			EXPECT_EQ( string->codepage, page );
			stored.emplace_back( string->data, string->data + string->data_size );
		}
		// The stored stream must not depend on the width it was written from.
		EXPECT_EQ( stored[ 1 ], stored[ 0 ] ) << page;
		EXPECT_EQ( stored[ 2 ], stored[ 0 ] ) << page;

		if( page == MORSEL_CODEPAGE_UTF7 )
		{
			/* UTF-7 has more than one spelling: Python must read ours back. */
			utf7_requests.push_back( "decode 65000 " + hex( stored[ 0 ] ) );
			utf7_expected.push_back( subsets[ index ][ 0 ] );
		}
		else
		{
			// Other pages have a single spelling, so ours must equal the oracle's byte for byte.
			EXPECT_EQ( hex( stored[ 0 ] ), encoded[ index ][ 0 ] ) << page << " text " << index % texts.size();
		}
	}
	// The UTF-7 streams go back to the oracle in one batch, and each decoded text has to equal the
	// UTF-8 subset it was written from.
	const std::vector<std::vector<std::string>> decoded = ask_python( utf7_requests );

	for( size_t index = 0; index < utf7_expected.size(); index++ )
	{
		EXPECT_EQ( decoded[ index ][ 0 ], utf7_expected[ index ] ) << "UTF-7 text " << index;
	}
}

TEST( string, scsu_reads_what_uconv_writes )
{
	for( const std::string &text : corpus() )
	{
		int status = 0;
		// ICU's uconv turns the UTF-8 text into SCSU; reading that back as UTF-8 must give the
		// original bytes.
		const std::vector<uint8_t> scsu = morsel_test::run_command( "uconv -f UTF-8 -t SCSU", morsel_test::bytes( text ), &status );
		ASSERT_EQ( status, 0 );

		string_owner string;
		set_bytes( string, scsu, MORSEL_CODEPAGE_SCSU );
		EXPECT_EQ( text_of<uint8_t>( string ), hex( morsel_test::bytes( text ) ) );
	}
}

TEST( string, text_ends_at_the_first_nul_in_every_width )
{
	struct case_
	{
		int32_t page;
		std::vector<uint8_t> data;
		const char *utf8;
	};
	// In each case the bytes after the first NUL would fail to decode, so reading has to stop at
	// the NUL. The 65001 case also opens with a byte order mark that is not part of the text, and
	// a stream that starts with a NUL unit gives the empty text.
	const case_ cases[] = {
		/* A lone surrogate, a value past U+10FFFF, a bad UTF-8 byte after the NUL. */
		{ 1200, { 'a', 0, 0, 0, 0x00, 0xd8 }, "61" },
		{ 1201, { 0, 'a', 0, 0, 0xdc, 0x00, 0, 'b' }, "61" },
		{ 12000, { 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0 }, "61" },
		{ 65001, { 0xef, 0xbb, 0xbf, 'a', 0, 0xff, 0xfe }, "61" },
		{ 1252, { 'a', 'b', 0, 'c', 'd', 0 }, "6162" },
		{ 932, { 'a', 0, 0x82 }, "61" },
		{ 65000, { 'a', 0, '+', 0xff }, "61" },
		{ 1200, { 0, 0, 'b', 0 }, "" },
		{ fallback_page, { 'a', 0, 0, 0, 0x00, 0xd8 }, "61" },
	};
	for( const case_ &c : cases )
	{
		string_owner string;

		set_bytes( string, c.data, c.page );
		const std::vector<std::string> widths = all_widths( string );

		std::string utf16;
		std::string utf32;
		// Every expected character is ASCII, so its UTF-16 and UTF-32 hex is the UTF-8 byte
		// followed by one or three zero bytes.
		for( size_t index = 0; index < std::string( c.utf8 ).size(); index += 2 )
		{
			utf16 += std::string( c.utf8 ).substr( index, 2 ) + "00";
			utf32 += std::string( c.utf8 ).substr( index, 2 ) + "000000";
		}
		EXPECT_EQ( widths[ 0 ], std::string( c.utf8 ).empty() ? "-" : c.utf8 ) << c.page;
		EXPECT_EQ( widths[ 1 ], utf16.empty() ? "-" : utf16 ) << c.page;
		EXPECT_EQ( widths[ 2 ], utf32.empty() ? "-" : utf32 ) << c.page;
	}
}

TEST( string, widths_fail_alike_before_the_nul )
{
	string_owner string;

	// 'a', then a lone low surrogate 0xdc00, then NUL: the bad unit comes before the NUL, so every
	// width fails, and the UTF-8 size fails with this three-line chain.
	set_bytes( string, { 'a', 0, 0x00, 0xdc, 0, 0 }, 1200 );
	EXPECT_EQ( text_of<uint8_t>( string ), "failed: runic_unicode_character_copy_from_utf16_stream: unsupported UTF-16 character.\n"
	                                        "runic_utf8_string_size_from_utf16_stream: unable to copy Unicode character from UTF-16 stream.\n"
	                                        "morsel_string_get_utf8_string_size: unable to determine UTF-8 string size of UTF-16 stream." );
	EXPECT_EQ( text_of<uint16_t>( string ).substr( 0, 8 ), "failed: " );
	EXPECT_EQ( text_of<uint32_t>( string ).substr( 0, 8 ), "failed: " );
}

TEST( string, ascii_fallback_of_0x800004b0 )
{
	struct case_
	{
		std::vector<uint8_t> data;
		const char *utf8;
	};
	// In the lone low surrogate case the units 0xdc41 and 0x0042 are not valid UTF-16, so each
	// byte is read alone: A, 0xDC, B, then the NUL ends the text. In the last case 0x7978 is a
	// valid unit, but 0xd800 ends the stream unpaired.
	const case_ cases[] = {
		/* Odd size: US-ASCII at once. */
		{ { 'a', 'b', 'c' }, "616263" },
		/* Valid UTF-16 little-endian. */
		{ { 'a', 0, 0xe9, 0, 0x3d, 0xd8, 0x00, 0xde }, "61c3a9f09f9880" },
		/* A lone low surrogate: read byte by byte, 0xDC as U+FFFD. */
		{ { 'A', 0xdc, 'B', 0 }, "41efbfbd42" },
		/* A high surrogate at the end. */
		{ { 'x', 'y', 0x00, 0xd8 }, "7879" },
	};
	for( const case_ &c : cases )
	{
		string_owner string;
		mishap_error_t *error = nullptr;
		size_t size = 0;

		set_bytes( string, c.data, fallback_page );
		EXPECT_EQ( text_of<uint8_t>( string ), c.utf8 );

		/* The failed attempt leaves no message behind, and earlier ones stay. */
		EXPECT_EQ( morsel_string_get_utf8_string_size( string, &size, 0, &error ), 1 );
		EXPECT_EQ( error, nullptr );

		mishap_error_set( &error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GENERIC, "%s", "earlier message" );
		std::vector<uint8_t> text( size );
		size_t index = 0;
		EXPECT_EQ( morsel_string_copy_to_utf8_string_with_index( string, text.data(), size, &index, 0, &error ), 1 );
		ASSERT_NE( error, nullptr );
		EXPECT_EQ( error->number_of_messages, 1 );
		EXPECT_STREQ( error->messages[ 0 ], "earlier message" );
		mishap_error_free( &error );
	}
	/* UTF-16 text without room is refused, never replaced by the shorter
	 * US-ASCII reading of the same bytes. */
	string_owner string;
	// Even size and valid UTF-16: the units 0x1d61, 0x1d1d and 0x6362 each take three UTF-8 bytes,
	// nine in all plus the NUL makes ten, while the US-ASCII reading would need only seven.
	set_bytes( string, { 0x61, 0x1d, 0x1d, 0x1d, 0x62, 0x63 }, fallback_page );
	EXPECT_EQ( text_of<uint8_t>( string ), "e1b5a1e1b49de68da2" );

	uint8_t target[ 9 ] = {};
	size_t index = 0;
	error_handle error;
	// A target of nine is one byte short, so the copy fails with the UTF-16 converter's message
	// and the index stays 0.
	EXPECT_EQ( morsel_string_copy_to_utf8_string_with_index( string, target, 9, &index, 0, error.get() ), -1 );
	EXPECT_EQ( index, 0u );
	EXPECT_NE( error.text().find( "runic_utf8_string_with_index_copy_from_utf16_stream" ), std::string::npos ) << error.text();
}

TEST( string, copy_from_text_stores_the_streams_of_the_code_page )
{
	string_owner string;
	const uint8_t abc[] = { 'a', 'b', 'c', 0 };
	size_t index = 0;

	set_bytes( string, {}, 1200 );
	ASSERT_EQ( morsel_string_copy_from_utf8_string_with_index( string, abc, 4, &index, 0, nullptr ), 1 );
	EXPECT_EQ( index, 4u );
	// Page 1200 stores a little-endian byte order mark, fffe, then each character and the NUL as
	// two bytes.
	EXPECT_EQ( hex( std::vector<uint8_t>( string->data, string->data + string->data_size ) ), "fffe6100620063000000" );
	EXPECT_EQ( text_of<uint8_t>( string ), "616263" );

	/* Only the text up to the first NUL is stored; the whole remainder counts as read. */
	const uint8_t two[] = { 'a', 'b', 0, 'c', 'd', 0 };
	set_bytes( string, {}, 1252 );
	index = 0;
	ASSERT_EQ( morsel_string_copy_from_utf8_string_with_index( string, two, 6, &index, 0, nullptr ), 1 );
	EXPECT_EQ( index, 6u );
	// The stored stream holds ab and its NUL, while the source index reaches 6, past cd.
	EXPECT_EQ( hex( std::vector<uint8_t>( string->data, string->data + string->data_size ) ), "616200" );

	/* From an index into the source. */
	index = 3;
	// Starting at 3 skips a, b and the NUL; cd and its NUL replace the earlier contents.
	ASSERT_EQ( morsel_string_copy_from_utf8_string_with_index( string, two, 6, &index, 0, nullptr ), 1 );
	EXPECT_EQ( hex( std::vector<uint8_t>( string->data, string->data + string->data_size ) ), "636400" );

	/* A character the page lacks is written as 0x1A. */
	const uint8_t snowman[] = { 0xe2, 0x98, 0x83, 0 };
	index = 0;
	ASSERT_EQ( morsel_string_copy_from_utf8_string_with_index( string, snowman, 4, &index, 0, nullptr ), 1 );
	// U+2603 takes three UTF-8 bytes, yet only one 0x1a byte and the NUL are stored.
	EXPECT_EQ( hex( std::vector<uint8_t>( string->data, string->data + string->data_size ) ), "1a00" );
}

TEST( string, refusals_and_their_messages )
{
	// Each case sets a string to x and NUL in its page and runs one call, then checks the result
	// and message, whether data was emptied, and that the page and the caller's index are
	// unchanged.
	struct case_
	{
		int32_t page;
		int operation; /* 0 size, 1 copy to, 2 copy from */
		uint32_t flags;
		size_t size;
		size_t index;
		const char *message;
		bool empties;
	};
	// Copying text into SCSU or the 0x800004B0 page is refused and empties data, while the other
	// refusals keep the stored bytes. Size 4 with index 4 leaves no source to read, the same
	// refusal as size 0.
	const case_ cases[] = {
		{ MORSEL_CODEPAGE_SCSU, 2, 0, 4, 0, "morsel_string_copy_from_utf8_string_with_index: unsupported encoding.", true },
		{ fallback_page, 2, 0, 4, 0, "morsel_string_copy_from_utf8_string_with_index: unsupported encoding.", true },
		{ 1252, 2, 0, 0, 0, "morsel_string_copy_from_utf8_string_with_index: UTF-8 string is too small.", false },
		{ 1252, 2, 0, 4, 4, "morsel_string_copy_from_utf8_string_with_index: UTF-8 string is too small.", false },
		{ 1252, 2, 1, 4, 0, "morsel_string_copy_from_utf8_string_with_index: unsupported string format flags: 0x00000001.", false },
		{ 1252, 0, 1, 4, 0, "morsel_string_get_utf8_string_size: unsupported string format flags: 0x00000001.", false },
		{ 1252, 1, 0x80000000, 4, 0, "morsel_string_copy_to_utf8_string_with_index: unsupported string format flags: 0x80000000.", false },
		{ 1252, 2, 0, static_cast<size_t>( INT64_MAX ) + 1, 0, "morsel_string_copy_from_utf8_string_with_index: invalid UTF-8 string size value exceeds maximum.", false },
	};
	const uint8_t text[] = { 'a', 'b', 'c', 0 };

	for( const case_ &c : cases )
	{
		string_owner string;
		error_handle error;
		size_t index = c.index;
		uint8_t target[ 8 ] = {};
		size_t size = 0;
		int result = 0;

		// Storing x and NUL first makes data non-null, so empties can tell a wiped string from an
		// untouched one.
		set_bytes( string, { 'x', 0 }, c.page );

		switch( c.operation )
		{
			case 0: result = morsel_string_get_utf8_string_size( string, &size, c.flags, error.get() ); break;
			case 1: result = morsel_string_copy_to_utf8_string_with_index( string, target, sizeof( target ), &index, c.flags, error.get() ); break;
			default: result = morsel_string_copy_from_utf8_string_with_index( string, text, c.size, &index, c.flags, error.get() ); break;
		}
		EXPECT_EQ( result, -1 );
		EXPECT_EQ( error.text(), c.message );
		EXPECT_EQ( string->data == nullptr, c.empties ) << c.message;
		EXPECT_EQ( string->codepage, c.page );
		EXPECT_EQ( index, c.index );
	}
	string_owner string;
	error_handle error;
	const uint8_t data[] = { 1 };
	// An unknown page number is refused, and the code page stays that of a fresh string, UTF-8.
	EXPECT_EQ( morsel_string_copy_from_byte_stream( string, data, 1, 1234, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_string_copy_from_byte_stream: unsupported encoding." );
	EXPECT_EQ( string->codepage, MORSEL_CODEPAGE_UTF8 );
}

TEST( string, empty_strings_have_the_nul_alone )
{
	string_owner string;
	error_handle error;

	// A fresh string holds only the NUL in every width.
	EXPECT_EQ( all_widths( string ), ( std::vector<std::string> { "-", "-", "-" } ) );

	uint16_t target[ 2 ] = { 7, 7 };
	size_t index = 1;
	// At index 1 of a two-unit target the NUL goes to unit 1, unit 0 keeps its 7, and the index
	// moves to 2; copying again from 2 leaves no room.
	ASSERT_EQ( morsel_string_copy_to_utf16_string_with_index( string, target, 2, &index, 0, nullptr ), 1 );
	EXPECT_EQ( index, 2u );
	EXPECT_EQ( target[ 0 ], 7 );
	EXPECT_EQ( target[ 1 ], 0 );

	EXPECT_EQ( morsel_string_copy_to_utf16_string_with_index( string, target, 2, &index, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_string_copy_to_utf16_string_with_index: UTF-16 string is too small." );
	error.clear();
	// A null size pointer is refused.
	EXPECT_EQ( morsel_string_get_utf32_string_size( string, nullptr, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "morsel_string_get_utf32_string_size: invalid UTF-32 string size." );

	/* Zero bytes from a byte stream: empty too. */
	const uint8_t none = 0;
	ASSERT_EQ( morsel_string_copy_from_byte_stream( string, &none, 0, 1252, nullptr ), 1 );
	size_t size = 0;
	ASSERT_EQ( morsel_string_get_utf8_string_size( string, &size, 0, nullptr ), 1 );
	EXPECT_EQ( size, 1u );
}

TEST( string, utf16_little_endian_sizes_and_copies )
{
	string_owner string;
	uint8_t target[ 8 ] = {};
	size_t size = 0;
	size_t index = 2;

	// AB as UTF-16 needs 3 bytes of UTF-8 with the NUL; copied from index 2, the index moves to 5
	// and target bytes 2 to 4 hold A, B and NUL.
	set_bytes( string, { 0x41, 0, 0x42, 0 }, 1200 );
	ASSERT_EQ( morsel_string_get_utf8_string_size( string, &size, 0, nullptr ), 1 );
	EXPECT_EQ( size, 3u );
	ASSERT_EQ( morsel_string_copy_to_utf8_string_with_index( string, target, 8, &index, 0, nullptr ), 1 );
	EXPECT_EQ( index, 5u );
	EXPECT_EQ( std::string( reinterpret_cast<char *>( target + 2 ), 3 ), std::string( "AB\0", 3 ) );

	// A NUL unit already in the stream is not counted twice: the size stays 3.
	set_bytes( string, { 0x41, 0, 0x42, 0, 0, 0 }, 1200 );
	ASSERT_EQ( morsel_string_get_utf8_string_size( string, &size, 0, nullptr ), 1 );
	EXPECT_EQ( size, 3u );

	/* Without room for the whole text the index stays where it was, in
	 * every width and on either path. */
	for( int32_t page : { 1200, 1252 } )
	{
		// As UTF-16, the bytes 41 42 43 44 are the units 0x4241 and 0x4443, three UTF-8 bytes
		// each, 7 with the NUL; as 1252, ABCD and the NUL make 5. Neither fits the 2 bytes left
		// after index 6, nor the 2 UTF-16 units.
		set_bytes( string, { 0x41, 0x42, 0x43, 0x44 }, page );
		index = 6;
		EXPECT_EQ( morsel_string_copy_to_utf8_string_with_index( string, target, 8, &index, 0, nullptr ), -1 );
		EXPECT_EQ( index, 6u );

		uint16_t utf16[ 2 ] = {};
		index = 0;
		EXPECT_EQ( morsel_string_copy_to_utf16_string_with_index( string, utf16, 2, &index, 0, nullptr ), -1 );
		EXPECT_EQ( index, 0u );
	}
}

TEST( string, clone_copies_owned_data_and_shares_referenced_data )
{
	string_owner string;
	morsel_string_t *clone = nullptr;

	set_bytes( string, { 'a', 'b' }, 1252 );
	// Owned data is copied into a new buffer under the same page.
	ASSERT_EQ( morsel_string_clone( &clone, string, nullptr ), 1 );
	EXPECT_NE( clone->data, string->data );
	EXPECT_EQ( clone->codepage, 1252 );
	EXPECT_EQ( text_of<uint8_t>( clone ), "6162" );
	ASSERT_EQ( morsel_string_free( &clone, nullptr ), 1 );

	const uint8_t shared[] = { 'x', 'y' };
	// An aggregate whose last field is 0 points at bytes the test owns; the clone keeps that same
	// pointer, and after the clone is freed the bytes are still readable.
	morsel_string_t referring { const_cast<uint8_t *>( shared ), 2, 1252, 0 };
	ASSERT_EQ( morsel_string_clone( &clone, &referring, nullptr ), 1 );
	EXPECT_EQ( clone->data, shared );
	ASSERT_EQ( morsel_string_free( &clone, nullptr ), 1 );
	EXPECT_EQ( shared[ 0 ], 'x' );
}

/* The fast path and the text encodings give the same results: the same
 * outcome, index and target bytes, for any stream and any target. */
TEST( string, fast_utf16_path_matches_the_text_encodings )
{
	std::mt19937 random( 19 );
	// Units on the UTF-8 length boundaries 0x7f/0x80 and 0x7ff/0x800, three-byte characters,
	// 0xfffd and 0xffff, surrogate halves at both ends, NUL, and both byte order marks.
	const uint16_t pieces[] = { 'a', 'Z', 0x7f, 0x80, 0xe9, 0x7ff, 0x800, 0x4e2d, 0xfffd, 0xffff, 0xd83d, 0xde00, 0xdbff, 0xdfff, 0, 0xfeff, 0xfffe };

	for( int count = 0; count < 20000; count++ )
	{
		std::vector<uint8_t> stream;
		const size_t units = random() % 24;
		const bool big_endian = random() % 2 == 0;

		for( size_t unit = 0; unit < units; unit++ )
		{
			// A third of the units come from the pieces and the rest are printable ASCII; one in
			// forty is then replaced by any 16-bit value.
			uint16_t value = random() % 3 == 0 ? pieces[ random() % std::size( pieces ) ] : static_cast<uint16_t>( 0x20 + random() % 0x5f );

			if( random() % 40 == 0 )
			{
				value = static_cast<uint16_t>( random() );
			}
			/* Mostly pairs around a high surrogate, now and then not. */
			if( value >= 0xd800 && value <= 0xdbff && random() % 4 != 0 )
			{
				stream.push_back( big_endian ? static_cast<uint8_t>( value >> 8 ) : static_cast<uint8_t>( value ) );
				stream.push_back( big_endian ? static_cast<uint8_t>( value ) : static_cast<uint8_t>( value >> 8 ) );
				value = static_cast<uint16_t>( 0xdc00 + random() % 0x400 );
			}
			stream.push_back( big_endian ? static_cast<uint8_t>( value >> 8 ) : static_cast<uint8_t>( value ) );
			stream.push_back( big_endian ? static_cast<uint8_t>( value ) : static_cast<uint8_t>( value >> 8 ) );
		}
		// One stream in thirty gets an odd trailing byte.
		if( random() % 30 == 0 )
		{
			stream.push_back( 'x' );
		}
		const int byte_order = big_endian ? 'b' : 'l';
		// A static one-byte array gives the empty stream a non-null pointer.
		static const uint8_t empty_stream[ 1 ] = {};
		const uint8_t *data = stream.empty() ? empty_stream : stream.data();

		size_t fast_size = 0;
		size_t careful_size = 0;
		const int fast_result = morsel_internal::utf8_string_size_from_utf16_stream_fast( data, stream.size(), byte_order, &fast_size );
		const int careful_result = runic_utf8_string_size_from_utf16_stream( data, stream.size(), byte_order, &careful_size, nullptr );

		// The fast path may decline, but whenever it answers it has to agree with the careful
		// conversion.
		if( fast_result == 1 )
		{
			ASSERT_EQ( careful_result, 1 );
			ASSERT_EQ( fast_size, careful_size );
		}
		// Targets run from 0 to 79 bytes, with a start up to target_size + 1, past the end. Both
		// buffers have one spare byte and the same fill, so comparing them also catches writes
		// past target_size.
		const size_t target_size = random() % 80;
		const size_t start = random() % ( target_size + 2 );
		std::vector<uint8_t> fast_target( target_size + 1, 0xaa );
		std::vector<uint8_t> careful_target( target_size + 1, 0xaa );
		size_t fast_index = start;
		size_t careful_index = start;

		const int fast_copy = morsel_internal::utf8_string_with_index_copy_from_utf16_stream_fast( fast_target.data(), target_size, &fast_index, data, stream.size(), byte_order );
		const int careful_copy = runic_utf8_string_with_index_copy_from_utf16_stream( careful_target.data(), target_size, &careful_index, data, stream.size(), byte_order, nullptr );

		if( fast_copy == 1 )
		{
			ASSERT_EQ( careful_copy, 1 );
			ASSERT_EQ( fast_index, careful_index );
			ASSERT_EQ( fast_target, careful_target );
		}
		else
		{
			// A declined copy has to leave the index at start.
			ASSERT_EQ( fast_index, start ) << "a decline leaves the index";
		}
		/* The fast path takes every well-formed stream with room enough. */
		if( careful_result == 1 && careful_copy == 1 && !stream.empty() )
		{
			ASSERT_EQ( fast_result, 1 );
			ASSERT_EQ( fast_copy, 1 );
		}
	}
}

} // namespace
