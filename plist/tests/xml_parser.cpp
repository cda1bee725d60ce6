/*
 * Tests the XML parser at two levels. parse runs xml_parser_parse_buffer into a fresh property
 * list and reports the result, the rendered tree and the error backtrace. parse_routine_result
 * drives the scanner and xml_parser directly on a caller's state, to see the routine's own
 * accepted, aborted or exhausted code. Both append two NUL bytes, the end markers the scanner
 * buffer is given, and after a direct run the scan buffer is deleted and the scanner destroyed
 * before the next document. The tests cover the trees built, refused documents, the stack limits,
 * the state left after a parse, and what becomes of tags when a step fails.
 */
#include "plist/xml_parser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plist/sorrel_property_list.h"
#include "plist/tests/plist_test_support.h"
#include "plist/xml_scanner.h"

namespace {

using plist_test::error_capture;
using plist_test::tree_text;

// What one parse run shows: result and tree stay checkable together.
struct parse_outcome
{
	int result;
	std::string tree;      /* the tree handed to the list, when there is one */
	std::string backtrace; /* the messages, one a line */
};

parse_outcome parse( const std::string &document )
{
	std::vector<uint8_t> buffer = plist_test::bytes( document );
	sorrel_property_list_t *list = nullptr;
	error_capture error;

	// Two NUL end markers; the refused-buffers test shows a buffer without them is turned away.
	buffer.insert( buffer.end(), { 0, 0 } );

	EXPECT_EQ( sorrel_property_list_initialize( &list, nullptr ), 1 );

	// The backtrace is read straight after the call, before anything else can add to it.
	parse_outcome outcome = { xml_parser_parse_buffer( list, buffer.data(), buffer.size(), error.handle() ), "",
		                      error.backtrace() };

	if( list->root_tag != nullptr )
	{
		outcome.tree = tree_text( list->root_tag );
	}
	// Ties success to ownership: the result is 1 exactly when a tree was handed to the list.
	EXPECT_EQ( outcome.result == 1, list->root_tag != nullptr );
	EXPECT_EQ( sorrel_property_list_free( &list, nullptr ), 1 );

	return outcome;
}

/* The parse routine's own result for a document, with the state it left. */
int parse_routine_result( const std::string &document, xml_parser_state_t &state )
{
	std::vector<uint8_t> buffer = plist_test::bytes( document );

	buffer.insert( buffer.end(), { 0, 0 } );

	// The scanner reads the vector in place, so the buffer must outlive the parse.
	xml_scanner_buffer_t *scan_buffer = yy_scan_buffer( buffer.data(), buffer.size() );
	const int result                  = xml_parser( &state );

	// Deleting the buffer and destroying the scanner resets it, so the next document does not
	// inherit scanner state.
	xml_scanner_delete_buffer( scan_buffer );
	xml_scanner_destroy();
	// Frees whatever root the state holds, built by the parser or set by the caller, on any
	// result.
	sorrel_xml_tag_free( &( state.root_tag ), nullptr );

	return result;
}

int parse_routine_result( const std::string &document )
{
	error_capture error;
	// Only the error slot is set; every tag pointer starts null, as for a fresh document.
	xml_parser_state_t state = { nullptr, error.handle(), nullptr, nullptr, nullptr };

	return parse_routine_result( document, state );
}

std::string repeat( const std::string &text, int count )
{
	std::string result;
	for( int index = 0; index < count; index++ )
	{
		result += text;
	}
	return result;
}

TEST( xml_parser, builds_the_tag_tree )
{
	const struct
	{
		const char *name;
		std::string document;
		std::string tree;
	} cases[] = {
		{ "property list", "<plist version='1.0'><dict><key>a</key><integer>1</integer></dict></plist>",
		  "plist version=1.0\n  dict\n    key \"a\"\n    integer \"1\"\n" },
		{ "declaration and document type",
		  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\">\n"
		  "<plist version=\"1.0\">\n<array>\n\t<string>x</string>\n</array>\n</plist>\n",
		  "plist version=1.0\n  array\n    string \"x\"\n" },
		{ "declaration alone", "<?xml?><a></a>", "a\n" },
		{ "document type alone", "<!DOCTYPE a><a></a>", "a\n" },
		{ "text in a child", "<a><b>text</b></a>", "a\n  b \"text\"\n" },
		{ "empty-element children in order", "<a><b/><c k=\"v\" l='w'/></a>", "a\n  b\n  c k=v l=w\n" },
		{ "an empty element has no value", "<a><b></b></a>", "a\n  b\n" },
		{ "blanks in an element are not a value", "<a><b>  </b></a>", "a\n  b\n" },
		{ "texts as written", "<a><s>A&#65; |</s></a>", "a\n  s \"A&#65; |\"\n" },
		{ "nested", "<a><b><c><d>x</d></c><e/></b></a>", "a\n  b\n    c\n      d \"x\"\n    e\n" },
		{ "blanks and line ends after the root", "<a></a>\n \t\r\n|", "a\n" },
		{ "any root name", "<array><dict/></array>", "array\n  dict\n" },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		const auto outcome = parse( test_case.document );

		ASSERT_EQ( outcome.result, 1 ) << outcome.backtrace;
		EXPECT_EQ( outcome.tree, test_case.tree );
		EXPECT_EQ( outcome.backtrace, "" );
	}
}

TEST( xml_parser, refuses_what_the_grammar_does_not_hold )
{
	const struct
	{
		const char *name;
		std::string document;
		std::string backtrace; /* a syntax error adds none */
	} cases[] = {
		{ "empty document", "", "" },
		{ "only blanks", " \n", "" },
		{ "document type before the declaration", "<!DOCTYPE a><?xml?><a></a>", "" },
		{ "two declarations", "<?xml?><?xml?><a></a>", "" },
		{ "empty-element root", "<plist/>", "" },
		{ "text in the root", "<a>text</a>", "" },
		{ "text after a child", "<a><b>x</b>y</a>", "" },
		{ "child after text", "<a><b>x<c/></b></a>", "" },
		{ "comment before the root", "<!-- c --><a></a>", "" },
		{ "comment between elements", "<a><b/><!-- c --><c/></a>", "" },
		{ "comment after the root", "<a></a><!-- c -->", "" },
		{ "text after the root", "<a></a>x", "" },
		{ "second root", "<a></a><b></b>", "" },
		{ "unclosed root", "<a><b></b>", "" },
		{ "end tag without start", "</a>", "" },
		{ "named entity", "<a><s>a&amp;b</s></a>", "" },
		{ "attribute without value", "<a><b k/></a>", "" },
		{ "name cut after 257 bytes", "<" + std::string( 258, 'n' ) + "></" + std::string( 258, 'n' ) + ">", "" },
		{ "mismatched end tag", "<a><b></c></a>", "xml_parser: mismatch in tag name (b != c).\n" },
		{ "mismatched root end tag", "<plist></plistx>", "xml_parser: mismatch in tag name (plist != plistx).\n" },
		{ "empty attribute value", "<a><b k=''/></a>",
		  "sorrel_xml_attribute_initialize: invalid value length value out of bounds.\n"
		  "sorrel_xml_tag_append_attribute: unable to create attribute.\n"
		  "xml_parser: unable to append attribute.\n" },
		{ "empty attribute value on the root", "<a k=\"\"></a>",
		  "sorrel_xml_attribute_initialize: invalid value length value out of bounds.\n"
		  "sorrel_xml_tag_append_attribute: unable to create attribute.\n"
		  "xml_parser: unable to append attribute.\n" },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		const auto outcome = parse( test_case.document );

		EXPECT_EQ( outcome.result, -1 );
		EXPECT_EQ( outcome.tree, "" );
		EXPECT_EQ( outcome.backtrace, test_case.backtrace );
	}
}

TEST( xml_parser, stack_bounds_children_attributes_and_nesting )
{
	const struct
	{
		const char *name;
		std::string passes; /* at the limit */
		std::string fails;  /* one more */
	} cases[] = {
		{ "9993 children of the root", "<a>" + repeat( "<b/>", 9993 ) + "</a>", "<a>" + repeat( "<b/>", 9994 ) + "</a>" },
		{ "9993 attributes of the root", "<a" + repeat( " k='v'", 9993 ) + "></a>",
		  "<a" + repeat( " k='v'", 9994 ) + "></a>" },
		{ "9994 levels of nesting", repeat( "<a>", 9994 ) + repeat( "</a>", 9994 ),
		  repeat( "<a>", 9995 ) + repeat( "</a>", 9995 ) },
		{ "4996 members of a dictionary in a plist",
		  "<?xml?><!DOCTYPE plist><plist><dict>" + repeat( "<key>k</key><integer>1</integer>", 4996 ) + "</dict></plist>",
		  "<?xml?><!DOCTYPE plist><plist><dict>" + repeat( "<key>k</key><integer>1</integer>", 4997 ) + "</dict></plist>" },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );

		// The direct routine tells acceptance from exhaustion; through parse both failures become
		// -1.
		EXPECT_EQ( parse_routine_result( test_case.passes ), XML_PARSER_ACCEPTED );
		EXPECT_EQ( parse_routine_result( test_case.fails ), XML_PARSER_EXHAUSTED );

		const auto outcome = parse( test_case.fails );
		EXPECT_EQ( outcome.result, -1 );
		EXPECT_EQ( outcome.backtrace, "" ) << "an exhausted stack adds no message";
		// The passing row must also build a full tree through the list.
		EXPECT_EQ( parse( test_case.passes ).result, 1 );
	}
	/* Errors are told apart from exhaustion. */
	EXPECT_EQ( parse_routine_result( "<a>x</a>" ), XML_PARSER_ABORTED );
}

TEST( xml_parser, state_after_a_document )
{
	error_capture error;
	// After an accepted document, the open-tag pointers are null and only root_tag holds the tree,
	// which the test frees.
	xml_parser_state_t state = { nullptr, error.handle(), nullptr, nullptr, nullptr };
	// The document's eleven bytes followed by the two NUL end markers.
	std::vector<uint8_t> buffer = plist_test::bytes( std::string( "<a><b/></a>", 11 ) + std::string( 2, '\0' ) );

	xml_scanner_buffer_t *scan_buffer = yy_scan_buffer( buffer.data(), buffer.size() );
	ASSERT_EQ( xml_parser( &state ), XML_PARSER_ACCEPTED );
	xml_scanner_delete_buffer( scan_buffer );
	xml_scanner_destroy();

	EXPECT_EQ( state.current_tag, nullptr );
	EXPECT_EQ( state.parent_tag, nullptr );
	ASSERT_NE( state.root_tag, nullptr );
	EXPECT_EQ( tree_text( state.root_tag ), "a\n  b\n" );
	EXPECT_EQ( sorrel_xml_tag_free( &( state.root_tag ), nullptr ), 1 );
}

TEST( xml_parser, a_tag_that_cannot_be_appended_is_freed )
{
	/* A tree already rooted elsewhere with no open parent: the new tag has
	 * nowhere to go. The sanitizer's leak check sees it freed. */
	error_capture error;
	xml_parser_state_t state = { nullptr, error.handle(), nullptr, nullptr, nullptr };

	// A root set before parsing leaves the new root tag nowhere to be appended.
	ASSERT_EQ( sorrel_xml_tag_initialize( &( state.root_tag ), plist_test::data_of( "r" ), 1, nullptr ), 1 );

	EXPECT_EQ( parse_routine_result( "<a></a>", state ), XML_PARSER_ABORTED );
	// current_tag is null after the abort, so the refused tag is not left in the state.
	EXPECT_EQ( state.current_tag, nullptr );
	EXPECT_EQ( error.backtrace(), "sorrel_xml_tag_append_element: invalid XML plist tag.\n"
	                              "xml_parser: unable to append element tag.\n" );
}

TEST( xml_parser, refused_buffers_add_no_message )
{
	sorrel_property_list_t *list = nullptr;
	// Only one trailing NUL, so the buffer is refused; a null buffer is refused too, and neither
	// adds a message.
	uint8_t no_end_markers[ 3 ]  = { '<', 'a', 0 };
	error_capture error;

	ASSERT_EQ( sorrel_property_list_initialize( &list, nullptr ), 1 );
	EXPECT_EQ( xml_parser_parse_buffer( list, no_end_markers, sizeof( no_end_markers ), error.handle() ), -1 );
	EXPECT_EQ( xml_parser_parse_buffer( list, nullptr, 4, error.handle() ), -1 );
	EXPECT_TRUE( error.empty() );
	EXPECT_EQ( sorrel_property_list_free( &list, nullptr ), 1 );
}

TEST( xml_parser, a_list_that_refuses_the_tree_leaves_nothing_behind )
{
	// A well-formed document with both end markers, so parsing succeeds and only handing the tree
	// to a null list fails.
	uint8_t buffer[] = { '<', 'a', '>', '<', '/', 'a', '>', 0, 0 };
	error_capture error;

	EXPECT_EQ( xml_parser_parse_buffer( nullptr, buffer, sizeof( buffer ), error.handle() ), -1 );
	EXPECT_EQ( error.backtrace(), "sorrel_property_list_set_root_tag: invalid property list.\n"
	                              "xml_parser_parse_buffer: unable to set root tag.\n" );
}

} // namespace
