/*
 * XML text of hand-built tag trees: each form, the escapes, the lone line
 * feed, typed values, exact sizes, the room checks of the writers, the
 * UTF-16 family, the argument checks, and renderings that xml.etree parses
 * back to the names, attributes and texts of the tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binxml/kestrel_xml_document.h"
#include "binxml/kestrel_xml_tag.h"
#include "binxml/tests/binxml_test_support.h"
#include "core/handle_owner.h"
#include "encodings/runic_utf8_string.h"
#include "values/morsel_integer.h"

using binxml_test::error_handle;
using binxml_test::utf16le;

namespace {

/* Builds a tree through the tag operations, as the reader does. */
class tree
{
public:
	// The tree owns only its root through root_; sub tags and attributes appended below the root
	// are freed with it, so one owner per built tree is enough.
	kestrel_xml_tag_t *root() const { return root_.get(); }

	// Creates a tag of the given type and, unless the name is empty, gives it the name as UTF-16
	// bytes with a two-byte terminator; CDATA tags are made with an empty name and so get none.
	// Failures are recorded by EXPECT_EQ and do not stop the test.
	static kestrel_xml_tag_t *element( const std::u16string &name, uint8_t type = KESTREL_XML_TAG_TYPE_ELEMENT )
	{
		kestrel_xml_tag_t *tag = nullptr;
		std::vector<uint8_t> name_data = utf16le( name );
		name_data.insert( name_data.end(), { 0, 0 } );

		EXPECT_EQ( kestrel_xml_tag_initialize( &tag, nullptr ), 1 );
		EXPECT_EQ( kestrel_xml_tag_set_type( tag, type, nullptr ), 1 );
		if( !name.empty() )
		{
			EXPECT_EQ( kestrel_xml_tag_set_name_data( tag, name_data.data(), name_data.size(), 1200, nullptr ), 1 );
		}
		return tag;
	}
	/* One more UTF-16 text entry, as a value text token gives. */
	static void text( kestrel_xml_tag_t *tag, const std::u16string &text, int32_t value_type = MORSEL_VALUE_TYPE_UTF16_STRING )
	{
		// A one-byte array, so that an empty text still passes a non-null pointer, with size 0.
		static const uint8_t no_data[ 1 ] = {};
		const std::vector<uint8_t> data = utf16le( text );
		int32_t entry_index = 0;

		// Setting the type again before each entry does no harm, since setting the same type keeps
		// the value built so far.
		EXPECT_EQ( kestrel_xml_tag_set_value_type( tag, value_type, nullptr ), 1 );
		EXPECT_EQ( kestrel_xml_tag_append_value_data( tag, data.empty() ? no_data : data.data(), data.size(), 1200,
		            &entry_index, nullptr ), 1 );
	}
	static void value( kestrel_xml_tag_t *tag, int32_t value_type, const std::vector<uint8_t> &data, int32_t encoding,
	                   uint32_t format_flags )
	{
		// The format flags are set after the type; on a tag that has no value at all, setting them
		// fails.
		EXPECT_EQ( kestrel_xml_tag_set_value_type( tag, value_type, nullptr ), 1 );
		EXPECT_EQ( kestrel_xml_tag_set_value_format_flags( tag, format_flags, nullptr ), 1 );
		EXPECT_EQ( kestrel_xml_tag_set_value_data( tag, data.data(), data.size(), encoding, nullptr ), 1 );
	}
	// An attribute is itself a named tag carrying one text entry, appended to the owner's
	// attribute list.
	static void attribute( kestrel_xml_tag_t *tag, const std::u16string &name, const std::u16string &value_text )
	{
		kestrel_xml_tag_t *attribute_tag = element( name );
		text( attribute_tag, value_text );
		EXPECT_EQ( kestrel_xml_tag_append_attribute( tag, attribute_tag, nullptr ), 1 );
	}
	static kestrel_xml_tag_t *child( kestrel_xml_tag_t *tag, kestrel_xml_tag_t *sub_tag )
	{
		EXPECT_EQ( kestrel_xml_tag_append_element( tag, sub_tag, nullptr ), 1 );
		return sub_tag;
	}
	// Hands the tag to root_ by writing into its slot, and returns the tree so that calls can
	// chain.
	tree &set_root( kestrel_xml_tag_t *tag )
	{
		*root_.address() = tag;
		return *this;
	}

private:
	handle_owner<kestrel_xml_tag_t, kestrel_xml_tag_free> root_;
};

/* The UTF-8 text of the tag at the level, checked against its size. */
std::string render( kestrel_xml_tag_t *tag, int32_t level = 0 )
{
	error_handle error;
	size_t size = 0;

	// Asks for the size first, fills a buffer of exactly that many bytes with 0x7f, and checks
	// that writing from index 0 moves the index to the size and ends on a NUL, so the size and the
	// writer agree to the byte; the text returned drops the NUL.
	EXPECT_EQ( kestrel_xml_tag_get_utf8_xml_string_size( tag, level, &size, error.get() ), 1 ) << error.text();
	std::vector<uint8_t> text( size, 0x7f );
	size_t index = 0;

	EXPECT_EQ( kestrel_xml_tag_get_utf8_xml_string_with_index( tag, level, text.data(), text.size(), &index, error.get() ), 1 )
	 << error.text();
	EXPECT_EQ( index, size );
	EXPECT_TRUE( !text.empty() && text.back() == 0 );

	return text.empty() ? "" : std::string( text.begin(), text.end() - 1 );
}

/* The UTF-16 text of the tag, as UTF-8, checked against its size. */
std::string render_utf16( kestrel_xml_tag_t *tag, int32_t level = 0 )
{
	error_handle error;
	size_t size = 0;

	// The same check in UTF-16 units; the whole buffer, terminator included, is converted, so the
	// UTF-8 copy ends in one NUL that the return drops.
	EXPECT_EQ( kestrel_xml_tag_get_utf16_xml_string_size( tag, level, &size, error.get() ), 1 ) << error.text();
	std::vector<uint16_t> text( size, 0x7f );
	size_t index = 0;

	EXPECT_EQ( kestrel_xml_tag_get_utf16_xml_string_with_index( tag, level, text.data(), text.size(), &index, error.get() ), 1 )
	 << error.text();
	EXPECT_EQ( index, size );

	size_t utf8_size = 0;
	EXPECT_EQ( runic_utf8_string_size_from_utf16( text.data(), text.size(), &utf8_size, error.get() ), 1 );
	std::vector<uint8_t> utf8( utf8_size );
	EXPECT_EQ( runic_utf8_string_copy_from_utf16( utf8.data(), utf8.size(), text.data(), text.size(), error.get() ), 1 );

	return utf8.empty() ? "" : std::string( utf8.begin(), utf8.end() - 1 );
}

TEST( rendering, forms_of_each_tag )
{
	struct form_case
	{
		const char *name;
		kestrel_xml_tag_t *tag;
		int32_t level;
		const char *xml;
	};
	// Each lambda builds a fresh tag per call, since each case's owner frees its tag at the end of
	// its loop pass; event() is called twice, once for each level.
	auto event = [] {
		kestrel_xml_tag_t *tag = tree::element( u"Event" );
		tree::attribute( tag, u"xmlns", u"http://example.org/ns" );
		tree::child( tag, tree::element( u"System" ) );
		return tag;
	};
	auto value_and_sub_tags = [] {
		kestrel_xml_tag_t *tag = tree::element( u"a" );
		tree::text( tag, u"v" );
		tree::child( tag, tree::element( u"b" ) );
		tree::text( tree::child( tag, tree::element( u"c" ) ), u"w" );
		return tag;
	};
	auto empty_value_and_sub_tags = [] {
		kestrel_xml_tag_t *tag = tree::element( u"a" );
		tree::text( tag, u"" );
		tree::child( tag, tree::element( u"b" ) );
		return tag;
	};
	auto cdata = [] {
		kestrel_xml_tag_t *tag = tree::element( u"", KESTREL_XML_TAG_TYPE_CDATA );
		tree::text( tag, u"x < y" );
		return tag;
	};
	auto pi = [] {
		kestrel_xml_tag_t *tag = tree::element( u"target", KESTREL_XML_TAG_TYPE_PI );
		tree::text( tag, u"data" );
		return tag;
	};
	auto two_attributes_empty = [] {
		kestrel_xml_tag_t *tag = tree::element( u"a" );
		tree::attribute( tag, u"x", u"1" );
		tree::attribute( tag, u"y", u"" );
		return tag;
	};
	// The expected texts show the layout: two spaces of indent per level, a line feed after each
	// tag, value text right after the start tag, each sub tag on its own line, '/>' for a tag with
	// neither value nor sub tags, and an empty value text treated as none.
	const form_case cases[] = {
		{ "element with an attribute and a sub element", event(), 0,
		  "<Event xmlns=\"http://example.org/ns\">\n  <System/>\n</Event>\n" },
		{ "the same at level 2", event(), 2,
		  "    <Event xmlns=\"http://example.org/ns\">\n      <System/>\n    </Event>\n" },
		{ "value text and sub tags", value_and_sub_tags(), 0, "<a>v\n  <b/>\n  <c>w</c>\n</a>\n" },
		{ "empty value text and sub tags", empty_value_and_sub_tags(), 1, "  <a>\n    <b/>\n  </a>\n" },
		{ "CDATA at level 1", cdata(), 1, "  <![CDATA[x < y]]>\n" },
		{ "processing instruction", pi(), 0, "<?target data?>\n" },
		{ "empty element with attributes", two_attributes_empty(), 0, "<a x=\"1\" y=\"\"/>\n" },
	};
	// A fresh owner in each pass frees that case's tag when the pass ends.
	for( const form_case &test : cases )
	{
		tree owner;
		owner.set_root( test.tag );

		EXPECT_EQ( render( test.tag, test.level ), test.xml ) << test.name;
		EXPECT_EQ( render_utf16( test.tag, test.level ), test.xml ) << test.name;
	}
}

TEST( rendering, escapes_and_character_references )
{
	struct escape_case
	{
		const char *name;
		std::vector<std::u16string> entries;
		int32_t value_type;
		const char *xml;
	};
	// A tag's entries are written one after another; only an entry that is wholly '&#', decimal
	// digits and ';' stays a character reference, and every other '&' becomes '&amp;'. A value
	// that is a lone line feed renders as an empty element, but a line feed followed by more text
	// is kept.
	const escape_case cases[] = {
		{ "markup characters", { u"a<b&c>d" }, MORSEL_VALUE_TYPE_UTF16_STRING, "<e>a&lt;b&amp;c&gt;d</e>\n" },
		{ "a lone ampersand", { u"&" }, MORSEL_VALUE_TYPE_UTF16_STRING, "<e>&amp;</e>\n" },
		{ "quotes stay in element text", { u"\"'" }, MORSEL_VALUE_TYPE_UTF16_STRING, "<e>\"'</e>\n" },
		{ "character references as the reader stores them", { u"x", u"&#65;", u"&#9731;" }, MORSEL_VALUE_TYPE_UTF16_STRING,
		  "<e>x&#65;&#9731;</e>\n" },
		{ "texts that only look like references", { u"&#x41;", u"&#;", u"&#65", u"a&#65;" },
		  MORSEL_VALUE_TYPE_UTF16_STRING, "<e>&amp;#x41;&amp;#;&amp;#65a&amp;#65;</e>\n" },
		{ "byte-stream string", { u"a&b" }, MORSEL_VALUE_TYPE_BYTE_STREAM_STRING, "<e>a&amp;b</e>\n" },
		{ "non-ASCII text", { u"caf\u00e9 \U0001d11e" }, MORSEL_VALUE_TYPE_UTF16_STRING, "<e>caf\u00e9 \U0001d11e</e>\n" },
		{ "lone line feed", { u"\n" }, MORSEL_VALUE_TYPE_UTF16_STRING, "<e/>\n" },
		{ "line feed and a letter", { u"\n", u"x" }, MORSEL_VALUE_TYPE_UTF16_STRING, "<e>\nx</e>\n" },
	};
	for( const escape_case &test : cases )
	{
		tree owner;
		kestrel_xml_tag_t *tag = tree::element( u"e" );
		owner.set_root( tag );

		for( const std::u16string &entry : test.entries )
		{
			if( test.value_type == MORSEL_VALUE_TYPE_BYTE_STREAM_STRING )
			{
				// Each char16_t narrows to one byte here; the texts are ASCII, so the bytes are
				// the letters themselves, passed with encoding 1252.
				const std::vector<uint8_t> bytes( entry.begin(), entry.end() );
				ASSERT_EQ( kestrel_xml_tag_set_value_type( tag, test.value_type, nullptr ), 1 );
				ASSERT_EQ( kestrel_xml_tag_set_value_data( tag, bytes.data(), bytes.size(), 1252, nullptr ), 1 );
			}
			else
			{
				tree::text( tag, entry, test.value_type );
			}
		}
		EXPECT_EQ( render( tag ), test.xml ) << test.name;
		EXPECT_EQ( render_utf16( tag ), test.xml ) << test.name;
	}
	/* Attribute values escape the double quotation mark as well. */
	tree owner;
	// In attribute values the double quotation mark becomes '&quot;' while the apostrophe stays,
	// and a text that looks like a reference is escaped rather than kept.
	kestrel_xml_tag_t *tag = tree::element( u"e" );
	owner.set_root( tag );
	tree::attribute( tag, u"a", u"\"<&>'" );
	tree::attribute( tag, u"b", u"&#65;" );

	EXPECT_EQ( render( tag ), "<e a=\"&quot;&lt;&amp;&gt;'\" b=\"&amp;#65;\"/>\n" );
	EXPECT_EQ( render_utf16( tag ), "<e a=\"&quot;&lt;&amp;&gt;'\" b=\"&amp;#65;\"/>\n" );
}

TEST( rendering, value_text_operations )
{
	/* The value text's size is 0 for a lone line feed, which its writer still
	 * writes; otherwise it is what the writer needs. */
	struct value_text_case
	{
		std::vector<std::u16string> entries;
		size_t size;
		const char *text;
	};
	// 'a&' becomes 'a&amp;', 6 bytes, plus the terminator gives 7, and '\nx' gives 2 plus 1, so 3;
	// an empty text also reports 0, and its writer puts out only the terminator.
	const value_text_case cases[] = {
		{ { u"\n" }, 0, "\n" },
		{ { u"" }, 0, "" },
		{ { u"a&" }, 7, "a&amp;" },
		{ { u"\n", u"x" }, 3, "\nx" },
	};
	for( const value_text_case &test : cases )
	{
		tree owner;
		kestrel_xml_tag_t *tag = tree::element( u"e" );
		owner.set_root( tag );

		for( const std::u16string &entry : test.entries )
		{
			tree::text( tag, entry );
		}
		error_handle error;
		// Started at 99 rather than 0, so that a size left unwritten shows.
		size_t size = 99;

		ASSERT_EQ( kestrel_xml_tag_get_utf8_xml_value_string_size( tag, &size, error.get() ), 1 ) << error.text();
		EXPECT_EQ( size, test.size );

		const std::string expected = test.text;
		// The buffer is sized from the expected text plus one terminator byte, not from the
		// reported size, since for a lone line feed the two differ.
		std::vector<uint8_t> text( expected.size() + 1, 0x7f );
		size_t index = 0;

		ASSERT_EQ( kestrel_xml_tag_get_utf8_xml_value_string_with_index( tag, text.data(), text.size(), &index, error.get() ), 1 )
		 << error.text();
		EXPECT_EQ( index, text.size() );
		EXPECT_EQ( std::string( text.begin(), text.end() - 1 ), expected );

		index = 0;
		// One byte short must fail and leave the index at 0, so that nothing is counted as
		// written.
		EXPECT_EQ( kestrel_xml_tag_get_utf8_xml_value_string_with_index( tag, text.data(), text.size() - 1, &index, error.get() ), -1 );
		EXPECT_EQ( index, 0U );
	}
}

TEST( rendering, typed_values_are_not_escaped )
{
	struct typed_case
	{
		int32_t value_type;
		std::vector<uint8_t> data;
		uint32_t format_flags;
		const char *xml;
	};
	// Typed values are formatted by the value itself from their bytes and format flags: the 32-bit
	// integer 42 is stored as the bytes 42, 0, 0, 0, and sixteen 0xab bytes print as a braced
	// upper-case GUID.
	const typed_case cases[] = {
		{ MORSEL_VALUE_TYPE_UINT32, { 42, 0, 0, 0 }, MORSEL_INTEGER_FORMAT_TYPE_DECIMAL | MORSEL_INTEGER_FORMAT_FLAG_UNSIGNED,
		  "<e>42</e>\n" },
		{ MORSEL_VALUE_TYPE_GUID, std::vector<uint8_t>( 16, 0xab ), 0x06, "<e>{ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB}</e>\n" },
		{ MORSEL_VALUE_TYPE_FILETIME, { 0, 0x80, 0x3e, 0xd5, 0xde, 0xb1, 0x9d, 0x01 }, 0x80040302,
		  "<e>1970-01-01T00:00:00.000000000Z</e>\n" },
	};
	for( const typed_case &test : cases )
	{
		tree owner;
		kestrel_xml_tag_t *tag = tree::element( u"e" );
		owner.set_root( tag );
		tree::value( tag, test.value_type, test.data, 'l', test.format_flags );

		EXPECT_EQ( render( tag ), test.xml );
	}
}

TEST( rendering, every_shorter_string_is_refused )
{
	tree owner;
	kestrel_xml_tag_t *tag = tree::element( u"Event" );
	owner.set_root( tag );
	tree::attribute( tag, u"a", u"x&y" );
	tree::text( tag, u"t<" );
	tree::text( tree::child( tag, tree::element( u"Sub" ) ), u"s" );
	tree::text( tree::child( tag, tree::element( u"", KESTREL_XML_TAG_TYPE_CDATA ) ), u"c" );
	tree::text( tree::child( tag, tree::element( u"p", KESTREL_XML_TAG_TYPE_PI ) ), u"d" );

	// One tag at level 1 that uses every writer: an escaped attribute, escaped value text, a sub
	// element, a CDATA section and a processing instruction.
	const std::string full = render( tag, 1 );
	ASSERT_EQ( full, "  <Event a=\"x&amp;y\">t&lt;\n    <Sub>s</Sub>\n    <![CDATA[c]]>\n    <?p d?>\n  </Event>\n" );

	// Every buffer from 0 bytes up to the text length fails with -1 and leaves the index at 0; at
	// the text length only the terminator lacks room, and the error names the UTF-8 string size.
	// Size 0 passes a null string.
	for( size_t size = 0; size <= full.size(); size++ )
	{
		/* Exactly size units, so that a write past them is caught. */
		std::vector<uint8_t> text( size );
		error_handle error;
		size_t index = 0;

		EXPECT_EQ( kestrel_xml_tag_get_utf8_xml_string_with_index( tag, 1, size == 0 ? nullptr : text.data(), size, &index,
		            error.get() ), -1 ) << size;
		EXPECT_EQ( index, 0U );

		if( size == full.size() )
		{
			EXPECT_EQ( error.text(), "kestrel_xml_tag_get_utf8_xml_string_with_index: UTF-8 string size too small.\n" );
		}
	}
	/* Written from an index, as a parent writes its sub tags. */
	std::vector<uint8_t> text( full.size() + 4, 0x7f );
	// Starting at index 3, the buffer holds the text and its terminator exactly, so the writer
	// ends with the index at the buffer's end.
	size_t index = 3;
	error_handle error;

	ASSERT_EQ( kestrel_xml_tag_get_utf8_xml_string_with_index( tag, 1, text.data(), text.size(), &index, error.get() ), 1 );
	EXPECT_EQ( index, text.size() );
	EXPECT_EQ( std::string( text.begin() + 3, text.end() - 1 ), full );
}

TEST( rendering, failures_and_argument_checks )
{
	error_handle error;
	size_t size = 0;
	size_t index = 0;
	uint8_t text[ 16 ];

	tree owner;
	kestrel_xml_tag_t *tag = tree::element( u"e" );
	owner.set_root( tag );
	tree::text( tag, u"x" );
	int32_t entry_index = 0;
	// A second, empty entry (size 0) after 'x'; its number, 1, is the one the error reports.
	ASSERT_EQ( kestrel_xml_tag_append_value_data( tag, text, 0, 1200, &entry_index, nullptr ), 1 );

	/* An entry without text among several. */
	EXPECT_EQ( kestrel_xml_tag_get_utf8_xml_value_string_size( tag, &size, error.get() ), -1 );
	EXPECT_EQ( error.first(), "kestrel_xml_tag_get_utf8_xml_value_string_size: missing element value entry: 1." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING ) );
	error.clear();

	// The size of the whole tag fails on the same entry, and adds a line of its own after the
	// value's.
	EXPECT_EQ( kestrel_xml_tag_get_utf8_xml_string_size( tag, 0, &size, error.get() ), -1 );
	EXPECT_EQ( error.text(), "kestrel_xml_tag_get_utf8_xml_string_size: missing element value entry: 1.\n"
	                         "kestrel_xml_tag_get_utf8_xml_string_size: unable to retrieve UTF-8 string size of element value.\n" );
	error.clear();

	struct argument_case
	{
		int result;
		const char *message;
	};
	kestrel_xml_tag_t *plain = tree::child( tag, tree::element( u"p" ) );
	// Every call runs while the array is built, all into the one error handle, so the loop
	// searches the gathered text for each message followed by a line feed; plain is a sub tag of
	// tag.
	const argument_case cases[] = {
		{ kestrel_xml_tag_get_utf8_xml_string_size( nullptr, 0, &size, error.get() ),
		  "kestrel_xml_tag_get_utf8_xml_string_size: invalid XML tag." },
		{ kestrel_xml_tag_get_utf8_xml_string_size( plain, 0, nullptr, error.get() ),
		  "kestrel_xml_tag_get_utf8_xml_string_size: invalid UTF-8 string size." },
		{ kestrel_xml_tag_get_utf8_xml_string_size( plain, -1, &size, error.get() ),
		  "kestrel_xml_tag_get_utf8_xml_string_size: invalid level value less than zero." },
		{ kestrel_xml_tag_get_utf16_xml_string_size( plain, 0, nullptr, error.get() ),
		  "kestrel_xml_tag_get_utf16_xml_string_size: invalid UTF-16 string size." },
		{ kestrel_xml_tag_get_utf8_xml_string_with_index( plain, 0, nullptr, 16, &index, error.get() ),
		  "kestrel_xml_tag_get_utf8_xml_string_with_index: invalid UTF-8 string." },
		{ kestrel_xml_tag_get_utf8_xml_string_with_index( plain, 0, text, SIZE_MAX, &index, error.get() ),
		  "kestrel_xml_tag_get_utf8_xml_string_with_index: invalid UTF-8 string size value exceeds maximum." },
		{ kestrel_xml_tag_get_utf8_xml_string_with_index( plain, 0, text, 16, nullptr, error.get() ),
		  "kestrel_xml_tag_get_utf8_xml_string_with_index: invalid UTF-8 string index." },
		{ kestrel_xml_tag_get_utf8_xml_string_with_index( plain, -2, text, 16, &index, error.get() ),
		  "kestrel_xml_tag_get_utf8_xml_string_with_index: invalid level value less than zero." },
		{ kestrel_xml_tag_get_utf16_xml_value_string_with_index( plain, nullptr, 16, &index, error.get() ),
		  "kestrel_xml_tag_get_utf16_xml_value_string_with_index: invalid UTF-16 string." },
		{ kestrel_xml_document_get_utf8_xml_string_size( nullptr, &size, error.get() ),
		  "kestrel_xml_document_get_utf8_xml_string_size: invalid XML document." },
	};
	for( const argument_case &test : cases )
	{
		EXPECT_EQ( test.result, -1 );
		EXPECT_NE( error.text().find( std::string( test.message ) + "\n" ), std::string::npos ) << test.message;
	}
	error.clear();

	/* A document without a root. */
	binxml_test::document_owner document;
	// A new document has no root; its getters pass that to the tag functions, whose 'invalid XML
	// tag' comes first.
	EXPECT_EQ( kestrel_xml_document_get_utf8_xml_string_size( document.get(), &size, error.get() ), -1 );
	EXPECT_EQ( error.text(), "kestrel_xml_tag_get_utf8_xml_string_size: invalid XML tag.\n"
	                         "kestrel_xml_document_get_utf8_xml_string_size: unable to retrieve size of UTF-8 string of root XML tag.\n" );
	error.clear();
	// The 16 bytes of text viewed as 8 UTF-16 units.
	EXPECT_EQ( kestrel_xml_document_get_utf16_xml_string( document.get(), reinterpret_cast<uint16_t *>( text ), 8, error.get() ), -1 );
	EXPECT_EQ( error.text(), "kestrel_xml_tag_get_utf16_xml_string_with_index: invalid XML tag.\n"
	                         "kestrel_xml_document_get_utf16_xml_string: unable to retrieve UTF-16 string of root XML tag.\n" );
}

TEST( rendering, parses_back_with_xml_etree )
{
	tree owner;
	kestrel_xml_tag_t *root = tree::element( u"Root" );
	owner.set_root( root );
	tree::attribute( root, u"quote", u"say \"hi\" & <bye>" );
	tree::attribute( root, u"xmlns", u"urn:example" );
	kestrel_xml_tag_t *data = tree::child( root, tree::element( u"Data" ) );
	tree::attribute( data, u"Name", u"a'b" );
	tree::text( data, u"1 < 2 && 3 > 2" );
	tree::text( data, u"&#65;" );
	kestrel_xml_tag_t *mixed = tree::child( root, tree::element( u"Mixed" ) );
	tree::text( mixed, u"before" );
	tree::text( tree::child( mixed, tree::element( u"Inner" ) ), u"caf\u00e9" );
	tree::child( root, tree::element( u"Empty" ) );

	// The expected tree as JSON: the attributes in order with their unescaped values, the two
	// entries of Data joined with '&#65;' read back as 'A', Mixed keeping 'before' ahead of Inner,
	// and Empty with no text and no children.
	const std::string expected =
	 "[{\"name\":\"Root\",\"attributes\":[[\"quote\",\"say \\\"hi\\\" & <bye>\"],[\"xmlns\",\"urn:example\"]],\"text\":[],"
	 "\"children\":[{\"name\":\"Data\",\"attributes\":[[\"Name\",\"a'b\"]],\"text\":[\"1 < 2 && 3 > 2A\"],\"children\":[]},"
	 "{\"name\":\"Mixed\",\"attributes\":[],\"text\":[\"before\"],\"children\":[{\"name\":\"Inner\",\"attributes\":[],"
	 "\"text\":[\"caf\\u00e9\"],\"children\":[]}]},{\"name\":\"Empty\",\"attributes\":[],\"text\":[],\"children\":[]}]}]";

	// Both renderings must parse to the same tree; the answers come back in check order.
	const auto answers = binxml_test::ask_xml_oracle( {
		{ "UTF-8", render( root ), expected },
		{ "UTF-16", render_utf16( root ), expected },
	} );
	EXPECT_EQ( answers[ 0 ], "ok" );
	EXPECT_EQ( answers[ 1 ], "ok" );
}

} // namespace
