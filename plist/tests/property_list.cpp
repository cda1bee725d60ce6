/*
 * Tests the property-list object. Each case builds a list through list_guard, fills it from a byte
 * stream with sorrel_property_list_copy_from_byte_stream, then checks root_tag, plist_tag and
 * dict_tag or the error backtrace the call left. Most tests walk a table of cases under
 * SCOPED_TRACE, so a failure names its row. A fresh guard per row means every row starts from an
 * empty list and ends with a checked free. The tests cover which tag is designated the dict, how
 * trailing NUL bytes are read, refused streams, a second fill, argument checks, and freeing a deep
 * tree.
 */
#include "plist/sorrel_property_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plist/tests/plist_test_support.h"

namespace {

using plist_test::data_of;
using plist_test::error_capture;
using plist_test::tree_text;

/* Owns a property list for one test. */
class list_guard
{
public:
	// EXPECT rather than ASSERT in the constructor and destructor, so a failed initialize or free
	// is reported without ending the test body early.
	list_guard() { EXPECT_EQ( sorrel_property_list_initialize( &list_, nullptr ), 1 ); }
	// Copying is deleted because two guards holding the same pointer would both free it.
	list_guard( const list_guard & ) = delete;
	list_guard &operator=( const list_guard & ) = delete;
	~list_guard() { EXPECT_EQ( sorrel_property_list_free( &list_, nullptr ), 1 ); }

	sorrel_property_list_t *get() const { return list_; }

	// Passes exactly the string's bytes and size, so a NUL reaches the parser only when the string
	// itself holds one; a null error means the caller checks only the result.
	int copy( const std::string &document, mishap_error_t **error = nullptr )
	{
		return sorrel_property_list_copy_from_byte_stream( list_, data_of( document ), document.size(), error );
	}

private:
	sorrel_property_list_t *list_ = nullptr;
};

/* The index of a tag among its parent's children, or -1. */
int index_of( const sorrel_xml_tag_t *tag )
{
	// A root tag has no parent and yields -1, which is why the caller tests for the root before
	// asking for an index.
	if( tag == nullptr || tag->parent == nullptr )
	{
		return -1;
	}
	// Compares pointers, so it finds this exact tag even when a sibling has the same name.
	for( int32_t index = 0; index < plist_test::entries_of( tag->parent->elements ); index++ )
	{
		if( plist_test::entry_of<const sorrel_xml_tag_t>( tag->parent->elements, index ) == tag )
		{
			return index;
		}
	}
	return -1;
}

TEST( property_list, designates_the_plist_and_dict_tags )
{
	// The rows pin down the dict choice: a dict root is its own dict; under a plist root, text
	// children are passed over and the last dict of the leading run of dicts is taken; a dict
	// after any other name, an empty plist, or any other root gives none.
	const struct
	{
		const char *name;
		std::string document;
		bool has_plist;
		std::string dict; /* "root", a child index, or "(none)" */
	} cases[] = {
		{ "dict root", "<dict><key>a</key><string>b</string></dict>", false, "root" },
		{ "plist with one dict", "<plist><dict/></plist>", true, "0" },
		{ "the later dict of a run", "<plist><dict/><dict/><array/></plist>", true, "1" },
		{ "text children passed over", "<plist><text>x</text><dict/><text/></plist>", true, "1" },
		{ "a dict after another name", "<plist><array/><dict/></plist>", true, "(none)" },
		{ "plist without children", "<plist></plist>", true, "(none)" },
		{ "any other root", "<array><dict/></array>", false, "(none)" },
		{ "names are case-sensitive", "<PLIST><dict/></PLIST>", false, "(none)" },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		list_guard list;

		ASSERT_EQ( list.copy( test_case.document ), 1 );
		EXPECT_EQ( sorrel_property_list_has_plist_root_element( list.get(), nullptr ), test_case.has_plist ? 1 : 0 );
		// plist_tag is the root tag itself when the root is a plist, and null otherwise.
		EXPECT_EQ( list.get()->plist_tag, test_case.has_plist ? list.get()->root_tag : nullptr );

		const sorrel_xml_tag_t *dict = list.get()->dict_tag;
		// Renders dict_tag in the table's own form so one string comparison covers all three
		// outcomes.
		const std::string where      = dict == nullptr                  ? "(none)"
		                             : dict == list.get()->root_tag ? "root"
		                                                            : std::to_string( index_of( dict ) );
		EXPECT_EQ( where, test_case.dict );

		sorrel_property_t *property = nullptr;
		// A root property exists only when a dict was found; it holds the dict as its value and
		// has no key.
		EXPECT_EQ( sorrel_property_list_get_root_property( list.get(), &property, nullptr ), dict != nullptr ? 1 : 0 );
		if( property != nullptr )
		{
			EXPECT_EQ( property->value_tag, dict );
			EXPECT_EQ( property->key_tag, nullptr );
		}
		// Runs even when no property was made, so freeing a null property must also return 1.
		EXPECT_EQ( sorrel_property_free( &property, nullptr ), 1 );
	}
}

TEST( property_list, trailing_nul_bytes_serve_as_end_markers )
{
	const std::string document = "<a><b>x</b></a>";
	// Up to two trailing NUL bytes are taken as end markers and accepted; three are refused, as
	// are "a" plus one NUL and a stream of two NULs alone.
	const struct
	{
		std::string stream;
		int result;
	} cases[] = {
		{ document, 1 },
		{ document + std::string( 1, '\0' ), 1 },
		{ document + std::string( 2, '\0' ), 1 },
		{ document + std::string( 3, '\0' ), -1 },
		{ document + "\n", 1 },
		{ std::string( "a\0", 2 ), -1 },
		{ std::string( 2, '\0' ), -1 },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.stream.size() );
		list_guard list;
		// The saved copy lets the test show the call reads the caller's bytes without altering
		// them.
		const std::string before = test_case.stream;

		EXPECT_EQ( list.copy( test_case.stream ), test_case.result );
		EXPECT_EQ( test_case.stream, before ) << "the caller's bytes must not change";
		if( test_case.result == 1 )
		{
			// tree_text writes one tag per line, indented two spaces per level, with any text
			// value quoted.
			EXPECT_EQ( tree_text( list.get()->root_tag ), "a\n  b \"x\"\n" );
		}
	}
}

TEST( property_list, copy_failures )
{
	const std::string document = "<dict></dict>";
	// One readable byte, so the large-size row relies on the size check refusing the call before
	// any byte is read.
	uint8_t byte               = '<';

	const struct
	{
		const char *name;
		const uint8_t *stream;
		size_t size;
		std::string backtrace;
	} cases[] = {
		{ "null stream", nullptr, 10, "sorrel_property_list_copy_from_byte_stream: invalid byte stream.\n" },
		{ "empty stream", &byte, 0,
		  "sorrel_property_list_copy_from_byte_stream: invalid byte stream size value out of bounds.\n" },
		{ "one byte", &byte, 1,
		  "sorrel_property_list_copy_from_byte_stream: invalid byte stream size value out of bounds.\n" },
		/* Refused before a byte is read: the one byte stands for a larger stream. */
		{ "above 134217726 bytes", &byte, 134217727,
		  "sorrel_property_list_copy_from_byte_stream: invalid byte stream size value out of bounds.\n" },
		{ "syntax error", data_of( "<a><!-- c --></a>" ), 17,
		  "sorrel_property_list_copy_from_byte_stream: unable to parse XML.\n" },
		{ "failed action", data_of( "<a></b>" ), 7,
		  "xml_parser: mismatch in tag name (a != b).\n"
		  "sorrel_property_list_copy_from_byte_stream: unable to parse XML.\n" },
		{ "truncated", data_of( "<a><b>x</b></a" ), 14,
		  "sorrel_property_list_copy_from_byte_stream: unable to parse XML.\n" },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		list_guard list;
		error_capture error;

		EXPECT_EQ( sorrel_property_list_copy_from_byte_stream( list.get(), test_case.stream, test_case.size, error.handle() ),
		           -1 );
		EXPECT_EQ( error.backtrace(), test_case.backtrace );
		// A failed copy leaves root_tag null, which is why the same list accepts the next
		// document.
		EXPECT_EQ( list.get()->root_tag, nullptr );

		/* The list stays usable. */
		EXPECT_EQ( list.copy( document ), 1 );
	}
	error_capture error;
	// A null list is refused before the stream is looked at.
	EXPECT_EQ( sorrel_property_list_copy_from_byte_stream( nullptr, data_of( document ), document.size(), error.handle() ),
	           -1 );
	EXPECT_EQ( error.first(), "sorrel_property_list_copy_from_byte_stream: invalid property list." );

	// Together with the refused rows, the accepted sizes run from 2 to 134217726 inclusive: 1 and
	// 134217727 fail.
	EXPECT_EQ( sorrel_property_list_check_byte_stream_size( 134217726, nullptr ), 1 );
	EXPECT_EQ( sorrel_property_list_check_byte_stream_size( 2, nullptr ), 1 );
}

TEST( property_list, is_filled_once )
{
	// The message shows which check fires first: after a dict root the dict tag is reported, and
	// after any other root the root tag is.
	const struct
	{
		std::string first;
		std::string message;
	} cases[] = {
		{ "<dict></dict>", "sorrel_property_list_copy_from_byte_stream: invalid property list - dict XML tag already set." },
		{ "<array></array>",
		  "sorrel_property_list_copy_from_byte_stream: invalid property list - root XML tag already set." },
	};
	for( const auto &test_case : cases )
	{
		list_guard list;
		error_capture error;

		ASSERT_EQ( list.copy( test_case.first ), 1 );
		EXPECT_EQ( list.copy( "<a></a>", error.handle() ), -1 );
		EXPECT_EQ( error.first(), test_case.message );
		// Both refusals carry the runtime domain's value-already-set code, not only a message.
		EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET ) );
	}
}

TEST( property_list, argument_checks )
{
	// Runs one call with a fresh error, requires -1, and returns the first message so each check
	// reads as one comparison.
	const auto message = [ & ]( auto call ) {
		error_capture error;
		EXPECT_EQ( call( error.handle() ), -1 );
		return error.first();
	};
	list_guard list;
	// A non-null list pointer, so initialize on its address hits the already-set check.
	sorrel_property_list_t *existing = list.get();
	sorrel_xml_tag_t *tag            = nullptr;
	sorrel_property_t *property      = nullptr;

	ASSERT_EQ( sorrel_xml_tag_initialize( &tag, data_of( "dict" ), 4, nullptr ), 1 );
	// Made with no key tag; being non-null, it makes get_root_property refuse with the already-set
	// message.
	ASSERT_EQ( sorrel_property_initialize( &property, nullptr, tag, nullptr ), 1 );

	EXPECT_EQ( message( [ & ]( auto e ) { return sorrel_property_list_initialize( nullptr, e ); } ),
	           "sorrel_property_list_initialize: invalid property list." );
	EXPECT_EQ( message( [ & ]( auto e ) { return sorrel_property_list_initialize( &existing, e ); } ),
	           "sorrel_property_list_initialize: invalid property list value already set." );
	EXPECT_EQ( message( [ & ]( auto e ) { return sorrel_property_list_free( nullptr, e ); } ),
	           "sorrel_property_list_free: invalid property list." );
	EXPECT_EQ( message( [ & ]( auto e ) { return sorrel_property_list_has_plist_root_element( nullptr, e ); } ),
	           "sorrel_property_list_has_plist_root_element: invalid property list." );
	EXPECT_EQ( message( [ & ]( auto e ) { return sorrel_property_list_get_root_property( nullptr, &property, e ); } ),
	           "sorrel_property_list_get_root_property: invalid property list." );
	EXPECT_EQ( message( [ & ]( auto e ) { return sorrel_property_list_get_root_property( list.get(), nullptr, e ); } ),
	           "sorrel_property_list_get_root_property: invalid property." );
	EXPECT_EQ( message( [ & ]( auto e ) { return sorrel_property_list_get_root_property( list.get(), &property, e ); } ),
	           "sorrel_property_list_get_root_property: invalid property value already set." );
	EXPECT_EQ( message( [ & ]( auto e ) { return sorrel_property_list_set_root_tag( nullptr, tag, e ); } ),
	           "sorrel_property_list_set_root_tag: invalid property list." );
	EXPECT_EQ( message( [ & ]( auto e ) { return sorrel_property_list_set_root_tag( list.get(), nullptr, e ); } ),
	           "sorrel_property_list_set_root_tag: invalid tag." );

	/* The list takes the tree, and refuses a second one that would leave the
	 * first unowned. */
	EXPECT_EQ( sorrel_property_list_set_root_tag( list.get(), tag, nullptr ), 1 );
	// The same tag offered again is refused, since the list already holds a root.
	EXPECT_EQ( message( [ & ]( auto e ) { return sorrel_property_list_set_root_tag( list.get(), tag, e ); } ),
	           "sorrel_property_list_set_root_tag: invalid property list - root XML tag already set." );
	EXPECT_EQ( sorrel_property_free( &property, nullptr ), 1 );

	sorrel_property_list_t *absent = nullptr;
	// Freeing through a pointer that holds null is accepted and returns 1.
	EXPECT_EQ( sorrel_property_list_free( &absent, nullptr ), 1 );
}

TEST( property_list, frees_deep_trees )
{
	std::string document;
	// 9990 nested elements, each with one attribute, around a child with text; the test passes
	// only if the copy succeeds and the guard's free completes on a tree this deep.
	for( int level = 0; level < 9990; level++ )
	{
		document += "<a k='v'>";
	}
	document += "<b>x</b>";
	for( int level = 0; level < 9990; level++ )
	{
		document += "</a>";
	}
	list_guard list;
	ASSERT_EQ( list.copy( document ), 1 );
}

} // namespace
