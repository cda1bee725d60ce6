/*
 * Checks the XML scanner's token stream, where each token is a number, an optional value and the
 * running offset after it. The expectations come from a fixture of generated documents with
 * reference results, a table of hand-written edge cases, limits on name and quoted-value lengths,
 * matched text and lengths, the start state at each new scan, which buffers are accepted, and
 * error printing. A scan runs in one order: yy_scan_buffer on bytes ending in two NULs, zero
 * xml_scanner_buffer_offset, pull tokens until 0, then xml_scanner_delete_buffer and
 * xml_scanner_destroy.
 */
#include "plist/xml_scanner.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plist/tests/plist_test_support.h"

namespace {

// The defaulted equality lets whole token vectors be compared in one assertion, and operator<<
// below prints both sides when they differ.
struct token
{
	int number;
	std::string value; /* empty for the tokens without value */
	ssize_t offset;    /* the running offset after the token */

	bool operator==( const token & ) const = default;
};

// Prints {number, "value", offset} so a failing comparison shows all three fields of each token.
std::ostream &operator<<( std::ostream &stream, const token &value )
{
	return stream << "{" << value.number << ", \"" << value.value << "\", " << value.offset << "}";
}

// True for the attribute name and value, end tag, text and start tag tokens, the ones whose text
// the scanner sets in xml_scanner_token_value. The range test relies on those token numbers lying
// together from XML_ATTRIBUTE_NAME to XML_TAG_OPEN_START.
bool has_value( int number )
{
	return number >= XML_ATTRIBUTE_NAME && number <= XML_TAG_OPEN_START;
}

/* Every token of a document, the end of input (0) last. */
std::vector<token> scan( const std::string &document )
{
	// yy_scan_buffer scans the bytes it is given, so the document is copied into a writable buffer
	// rather than handed over.
	std::vector<uint8_t> buffer( document.begin(), document.end() );

	// The buffer must end in two NUL bytes; refuses_buffers_without_end_markers shows
	// yy_scan_buffer rejecting one without them.
	buffer.insert( buffer.end(), { 0, 0 } );

	xml_scanner_buffer_t *scan_buffer = yy_scan_buffer( buffer.data(), buffer.size() );
	EXPECT_NE( scan_buffer, nullptr );

	// The offset is a global that keeps counting from token to token, so it must be zeroed before
	// each scan or offsets would continue from the previous document.
	xml_scanner_buffer_offset = 0;

	std::vector<token> tokens;
	for( ;; )
	{
		const int number = xml_scanner_next_token();
		std::string value;

		// Other tokens leave xml_scanner_token_value as it was, so reading it for them would
		// record a stale value.
		if( has_value( number ) )
		{
			value.assign( reinterpret_cast<const char *>( xml_scanner_token_value.data ), xml_scanner_token_value.length );
		}
		tokens.push_back( { number, value, xml_scanner_buffer_offset } );

		// The cap ends the loop if the scanner never reports end of input. More tokens than
		// document bytes plus one makes the comparison fail instead of hanging.
		if( number == 0 || tokens.size() > document.size() + 1 )
		{
			break;
		}
	}
	// Releases the buffer and then the scanner's global state before the next scan.
	xml_scanner_delete_buffer( scan_buffer );
	xml_scanner_destroy();

	// The buffer, less its two end markers, must still equal the document after the scan.
	EXPECT_EQ( std::string( buffer.begin(), buffer.end() - 2 ), document ) << "the caller's bytes must be left as they were";

	return tokens;
}

// Turns pairs of hex digits into bytes, e.g. "3c61" gives "<a". A trailing odd digit is ignored,
// and a pair that is not hex makes std::stoi throw.
std::string unhex( const std::string &text )
{
	std::string result;
	for( size_t index = 0; index + 1 < text.size(); index += 2 )
	{
		result.push_back( static_cast<char>( std::stoi( text.substr( index, 2 ), nullptr, 16 ) ) );
	}
	return result;
}

TEST( xml_scanner, matches_a_reference_scanner_over_generated_documents )
{
	// Each fixture line holds the document in hex, or "-" for an empty one, then one
	// number:value:offset field per token. The value is in hex, or "-" or "=" for none. E.g.
	// "N:616263:5" expects token N with value "abc" and offset 5.
	const auto fixture = plist_test::read_fixture( "plist/tests/data/scanner_cases.txt" );
	std::istringstream lines( std::string( fixture.begin(), fixture.end() ) );
	std::string line;
	size_t count = 0;

	while( std::getline( lines, line ) )
	{
		std::istringstream fields( line );
		std::string field;

		fields >> field;
		const std::string document = field == "-" ? std::string() : unhex( field );

		std::vector<token> expected;
		while( fields >> field )
		{
			// The value lies between the first and second colon, and the offset follows the
			// second.
			const size_t first  = field.find( ':' );
			const size_t second = field.find( ':', first + 1 );
			const std::string value = field.substr( first + 1, second - first - 1 );

			expected.push_back( { std::stoi( field.substr( 0, first ) ), ( value == "-" || value == "=" ) ? "" : unhex( value ),
			                      static_cast<ssize_t>( std::stoll( field.substr( second + 1 ) ) ) } );
		}
		// Stops at the first line that differs, naming it by its hex document field.
		ASSERT_EQ( scan( document ), expected ) << "document " << line.substr( 0, line.find( ' ' ) );
		count++;
	}
	// More than 1000 lines must have been read, so an empty or cut-short fixture fails the test.
	EXPECT_GT( count, 1000u );
}

// Short aliases keep the case table below readable.
constexpr int open_start  = XML_TAG_OPEN_START;
constexpr int tag_end     = XML_TAG_END;
constexpr int end_single  = XML_TAG_END_SINGLE;
constexpr int content     = XML_TAG_CONTENT;
constexpr int close       = XML_TAG_CLOSE;
constexpr int name        = XML_ATTRIBUTE_NAME;
constexpr int assign      = XML_ATTRIBUTE_ASSIGN;
constexpr int value       = XML_ATTRIBUTE_VALUE;
constexpr int undefined   = XML_UNDEFINED;
constexpr int comment     = XML_COMMENT;
constexpr int declaration = XML_DECLARATION;
constexpr int doctype     = XML_DOCTYPE;

/* The token numbers and values alone. */
std::vector<std::pair<int, std::string>> numbers_and_values( const std::string &document )
{
	std::vector<std::pair<int, std::string>> result;
	// Offsets are dropped because the edge cases are about which tokens appear and their text.
	for( const auto &item : scan( document ) )
	{
		result.emplace_back( item.number, item.value );
	}
	return result;
}

TEST( xml_scanner, rules_at_their_edges )
{
	using list = std::vector<std::pair<int, std::string>>;

	// Each case has a name stating the rule, a document and the expected number/value pairs ending
	// in 0. E.g. in "named entities are not recognised", text stops at '&' and each of the six
	// bytes of "&amp;b" comes back as its own undefined token before the end tag.
	const struct
	{
		const char *name;
		std::string document;
		list expected;
	} cases[] = {
		{ "start tag", "<plist>", { { open_start, "plist" }, { tag_end, "" }, { 0, "" } } },
		{ "blanks belong to the start tag", "  <plist>", { { open_start, "plist" }, { tag_end, "" }, { 0, "" } } },
		{ "one line end after '>' is the tag's", "<a>\n\t<b>",
		  { { open_start, "a" }, { tag_end, "" }, { open_start, "b" }, { tag_end, "" }, { 0, "" } } },
		{ "carriage return then line feed leaves text", "<a>\r\n\t<b>",
		  { { open_start, "a" }, { tag_end, "" }, { content, "\n\t" }, { open_start, "b" }, { tag_end, "" }, { 0, "" } } },
		{ "two line feeds leave text", "<a>\n\n\t<b>",
		  { { open_start, "a" }, { tag_end, "" }, { content, "\n\t" }, { open_start, "b" }, { tag_end, "" }, { 0, "" } } },
		{ "a lone final line feed stays outside the text", "<s>abc\n</s>",
		  { { open_start, "s" }, { tag_end, "" }, { content, "abc" }, { close, "s" }, { 0, "" } } },
		{ "two final line feeds are text", "<s>abc\n\n</s>",
		  { { open_start, "s" }, { tag_end, "" }, { content, "abc\n\n" }, { close, "s" }, { 0, "" } } },
		{ "the vertical bar is text", "<s>a|</s>",
		  { { open_start, "s" }, { tag_end, "" }, { content, "a|" }, { close, "s" }, { 0, "" } } },
		{ "the vertical bar is skipped outside text", "|<a>", { { open_start, "a" }, { tag_end, "" }, { 0, "" } } },
		{ "character references stay as written", "<s>A&#65;&#x41;</s>",
		  { { open_start, "s" }, { tag_end, "" }, { content, "A&#65;&#x41;" }, { close, "s" }, { 0, "" } } },
		{ "named entities are not recognised", "<s>a&amp;b</s>",
		  { { open_start, "s" }, { tag_end, "" }, { content, "a" }, { undefined, "a" }, { undefined, "a" },
		    { undefined, "a" }, { undefined, "a" }, { undefined, "a" }, { undefined, "a" }, { close, "s" }, { 0, "" } } },
		{ "blanks before an end tag are the end tag's", "<a>   </a>",
		  { { open_start, "a" }, { tag_end, "" }, { close, "a" }, { 0, "" } } },
		{ "attributes", "<a k='' l=\"x'y\">",
		  { { open_start, "a" }, { name, "k" }, { assign, "" }, { value, "" }, { name, "l" }, { assign, "" },
		    { value, "x'y" }, { tag_end, "" }, { 0, "" } } },
		{ "empty-element tag takes its line end", "<a/>\n<b/>",
		  { { open_start, "a" }, { end_single, "" }, { open_start, "b" }, { end_single, "" }, { 0, "" } } },
		{ "empty comment", "<!---->", { { comment, "" }, { 0, "" } } },
		{ "double hyphen inside a comment: every byte undefined", "<!--a--b-->",
		  { { undefined, "" }, { undefined, "" }, { undefined, "" }, { undefined, "" }, { undefined, "" },
		    { undefined, "" }, { undefined, "" }, { undefined, "" }, { undefined, "" }, { undefined, "" },
		    { undefined, "" }, { 0, "" } } },
		{ "line break inside a comment", "<!--\n-->", { { undefined, "" }, { undefined, "" }, { undefined, "" },
		  { undefined, "" }, { undefined, "" }, { undefined, "" }, { undefined, "" }, { 0, "" } } },
		{ "declarations", "<?xml version='1.0'?>\n<?xml>", { { declaration, "" }, { declaration, "" }, { 0, "" } } },
		{ "document type", "<!DOCTYPE plist>\r", { { doctype, "" }, { 0, "" } } },
		{ "blank before the '>' of an end tag", "</a >",
		  { { undefined, "" }, { undefined, "" }, { undefined, "" }, { undefined, "" }, { 0, "" } } },
		{ "end of input inside a start tag", "<a k=", { { open_start, "a" }, { name, "k" }, { assign, "" }, { 0, "" } } },
		{ "end of input inside text", "<a>text", { { open_start, "a" }, { tag_end, "" }, { content, "text" }, { 0, "" } } },
		{ "NUL at the start of a token", std::string( "<a>\0", 4 ),
		  { { open_start, "a" }, { tag_end, "" }, { undefined, "a" }, { 0, "" } } },
		{ "NUL ends a name", std::string( "<ab\0c", 5 ),
		  { { open_start, "ab" }, { undefined, "ab" }, { name, "c" }, { 0, "" } } },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );

		/* The value of a token without one is whatever was set before it. */
		auto tokens = numbers_and_values( test_case.document );
		for( auto &[ number, text ] : tokens )
		{
			if( !has_value( number ) )
			{
				text.clear();
			}
		}
		// Expected values of tokens without one are cleared too, so the stale text written for
		// undefined tokens in the table does not take part in the comparison.
		auto expected = test_case.expected;
		for( auto &[ number, text ] : expected )
		{
			if( !has_value( number ) )
			{
				text.clear();
			}
		}
		EXPECT_EQ( tokens, expected );
	}
}

// The 257 'n' become the start tag's value, and the next byte, 'm', is scanned again as an
// attribute name. That gives four tokens: open_start, name, tag_end and end of input.
TEST( xml_scanner, long_names_are_cut_after_257_bytes )
{
	const std::string name_257( 257, 'n' );
	const auto tokens = numbers_and_values( "<" + name_257 + "m>" );

	ASSERT_EQ( tokens.size(), 4u );
	EXPECT_EQ( tokens[ 0 ], std::make_pair( open_start, name_257 ) );
	EXPECT_EQ( tokens[ 1 ], std::make_pair( name, std::string( "m" ) ) );
	EXPECT_EQ( tokens[ 2 ].first, tag_end );
}

TEST( xml_scanner, quoted_values_of_256_units_match_and_257_do_not )
{
	// A unit counts once whether it is one plain byte or a four-byte character reference. The
	// value is token 3, after open_start, name and assign: with 256 units it is a value, and one
	// more unit makes it undefined.
	for( const std::string unit : { "v", "&#1;" } )
	{
		SCOPED_TRACE( unit );
		std::string units_256;
		for( int index = 0; index < 256; index++ )
		{
			units_256 += unit;
		}
		EXPECT_EQ( numbers_and_values( "<a k='" + units_256 + "'" )[ 3 ], std::make_pair( value, units_256 ) );
		EXPECT_EQ( numbers_and_values( "<a k='" + units_256 + unit + "'" )[ 3 ].first, undefined );
	}
}

TEST( xml_scanner, matched_text_and_offsets )
{
	// Eleven document bytes, then the two end markers.
	std::vector<uint8_t> buffer = plist_test::bytes( std::string( "<a>\n  </a>\n", 11 ) + std::string( 2, '\0' ) );
	xml_scanner_buffer_t *scan_buffer = yy_scan_buffer( buffer.data(), buffer.size() );

	ASSERT_NE( scan_buffer, nullptr );
	xml_scanner_buffer_offset = 0;

	ASSERT_EQ( xml_scanner_next_token(), open_start );
	// The matched text is NUL-terminated, so STREQ can read it; the start tag matches "<a" without
	// its '>'.
	EXPECT_STREQ( reinterpret_cast<const char *>( xml_scanner_get_text() ), "<a" );
	EXPECT_EQ( xml_scanner_get_length(), 2 );

	ASSERT_EQ( xml_scanner_next_token(), tag_end );
	// The tag end also takes the one line end after '>', so the running offset is 4, just past
	// "<a>\n".
	EXPECT_STREQ( reinterpret_cast<const char *>( xml_scanner_get_text() ), ">\n" );
	EXPECT_EQ( xml_scanner_buffer_offset, 4 );

	/* The end tag's matched length stops before its '>'; the offset counts
	 * the whole match. */
	ASSERT_EQ( xml_scanner_next_token(), close );
	EXPECT_STREQ( reinterpret_cast<const char *>( xml_scanner_get_text() ), "  </a>\n" );
	EXPECT_EQ( xml_scanner_get_length(), 5 );
	EXPECT_EQ( xml_scanner_buffer_offset, 11 );

	// End of input can be asked for again and still gives 0.
	EXPECT_EQ( xml_scanner_next_token(), 0 );
	EXPECT_EQ( xml_scanner_next_token(), 0 );

	xml_scanner_delete_buffer( scan_buffer );
	EXPECT_EQ( xml_scanner_destroy(), 0 );
}

TEST( xml_scanner, every_scan_starts_in_initial )
{
	/* Left in TAG by the first document. */
	EXPECT_EQ( numbers_and_values( "<a k" ).back().first, 0 );
	// A lone "k" scanned from the start state is undefined rather than an attribute name, which
	// shows the previous scan's tag state did not carry over.
	EXPECT_EQ( numbers_and_values( "k" ).front().first, undefined );
}

TEST( xml_scanner, refuses_buffers_without_end_markers )
{
	uint8_t buffer[ 4 ] = { 'a', 0, 0, 0 };

	// Null is refused, a size of 1 cannot hold two markers, and {'a', 0} does not end in two NULs.
	EXPECT_EQ( yy_scan_buffer( nullptr, 2 ), nullptr );
	EXPECT_EQ( yy_scan_buffer( buffer, 1 ), nullptr );
	EXPECT_EQ( yy_scan_buffer( buffer, 2 ), nullptr );

	// buffer[1] and buffer[2] are the two markers alone: an empty document whose first token is
	// end of input.
	xml_scanner_buffer_t *empty = yy_scan_buffer( &( buffer[ 1 ] ), 2 );
	ASSERT_NE( empty, nullptr );
	EXPECT_EQ( xml_scanner_next_token(), 0 );
	xml_scanner_delete_buffer( empty );
	xml_scanner_destroy();
}

TEST( xml_scanner, error_print_names_the_current_token_unless_quiet )
{
	std::vector<uint8_t> buffer = plist_test::bytes( std::string( "<a>x", 4 ) + std::string( 2, '\0' ) );
	xml_scanner_buffer_t *scan_buffer = yy_scan_buffer( buffer.data(), buffer.size() );

	xml_scanner_buffer_offset = 0;
	ASSERT_EQ( xml_scanner_next_token(), open_start );
	ASSERT_EQ( xml_scanner_next_token(), tag_end );

	testing::internal::CaptureStderr();
	// The quiet flag is set at this point, so nothing reaches stderr.
	xml_scanner_error_print( nullptr, "syntax error" );
	EXPECT_EQ( testing::internal::GetCapturedStderr(), "" );

	xml_scanner_quiet = 0;
	testing::internal::CaptureStderr();
	xml_scanner_error_print( nullptr, "syntax error" );
	// Quiet is restored before the check, so later scans stay silent whatever the result.
	xml_scanner_quiet = 1;
	// The message names the '>' token at byte 2 with its length of 1.
	EXPECT_EQ( testing::internal::GetCapturedStderr(), "syntax error at token: > (offset: 2 size: 1)\n" );

	xml_scanner_delete_buffer( scan_buffer );
	xml_scanner_destroy();
}

} // namespace
