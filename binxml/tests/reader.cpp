/*
 * The document reader on hand-written documents: the tree each construct
 * gives, seen through its XML text, and every format check, named by the
 * message it leaves first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "binxml/kestrel_xml_document.h"
#include "binxml/tests/binxml_test_support.h"

using binxml_test::error_handle;
using binxml_test::plain_document;
using binxml_test::read_document;
using binxml_test::writer;

namespace {

// Only the end-of-file test below expects this message; its full text with the function prefix is
// built there.
constexpr char too_small[] = "invalid binary XML document data size value too small.";

/* <Event a="1"><System/><Data>text</Data></Event> */
void event( writer &out )
{
	// The Event element's size field lies at 5: fragment header 0-3, element token at 4. Its name
	// offset at 9 holds 13, where the "Event" name record starts. Other tests depend on this
	// layout.
	const size_t event_element = out.open_element( u"Event", true );
	out.attribute( u"a" ).value_text( u"1" ).end_attributes().close_start();
	const size_t system = out.open_element( u"System" );
	out.close_empty().close_element( system );
	const size_t data = out.open_element( u"Data" );
	out.close_start().value_text( u"text" ).end_element( data );
	out.end_element( event_element );
}

/* Elements nested the given number of levels. */
void nested( writer &out, int levels )
{
	// The recursion stops when levels is 1, at an empty element closed with the close-empty token.
	// Each deeper call adds one open element with close-start and end tokens, so levels counts the
	// elements from the outermost to the innermost.
	const size_t element = out.open_element( u"a" );

	if( levels == 1 )
	{
		out.close_empty().close_element( element );
		return;
	}
	out.close_start();
	nested( out, levels - 1 );
	out.end_element( element );
}

/* An element holding one content construct that the callback writes. */
template <typename Content>
std::vector<uint8_t> element_with( Content &&content )
{
	// The content callback writes between the close-start and end-element tokens of an element
	// named a. end_element then sets a's size over whatever the callback wrote, so the size stays
	// right for any content.
	return plain_document( [ & ]( writer &out ) {
		const size_t element = out.open_element( u"a" );
		out.close_start();
		content( out );
		out.end_element( element );
	} );
}

// Takes the text up to the first newline, which is the innermost message as error_handle::text
// joins them. It returns the whole string when there is no newline.
std::string first_message( const std::string &messages )
{
	return messages.substr( 0, messages.find( '\n' ) );
}

TEST( reader, reads_elements_attributes_and_texts )
{
	// Rendered text is indented two spaces a level with a newline after each tag. The empty System
	// element comes out self-closed and Data's text stays inline.
	const auto read = read_document( plain_document( event ) );

	EXPECT_EQ( read.result, 1 ) << read.messages;
	EXPECT_EQ( read.xml, "<Event a=\"1\">\n  <System/>\n  <Data>text</Data>\n</Event>\n" );
}

TEST( reader, reads_each_content_construct )
{
	struct construct_case
	{
		const char *name;
		std::vector<uint8_t> document;
		const char *xml;
	};
	// Each case names what it shows. Consecutive value texts join into one, and empty ones leave
	// nothing. CDATA and PIs render on their own indented lines. A character reference is kept as
	// written. Of the entities, lt, gt and amp render as references, while apos and quot render as
	// the bare characters.
	const construct_case cases[] = {
		{ "two value texts", element_with( []( writer &out ) { out.value_text( u"ab" ).value_text( u"c" ); } ),
		  "<a>abc</a>\n" },
		{ "CDATA as a child", element_with( []( writer &out ) { out.value_text( u"v" ).cdata( u"x<y" ); } ),
		  "<a>v\n  <![CDATA[x<y]]>\n</a>\n" },
		{ "processing instruction", element_with( []( writer &out ) { out.pi( u"target", u"data" ); } ),
		  "<a>\n  <?target data?>\n</a>\n" },
		{ "character reference", element_with( []( writer &out ) { out.character_reference( 65 ); } ),
		  "<a>&#65;</a>\n" },
		{ "entities", element_with( []( writer &out ) {
			  for( const char16_t *name : { u"lt", u"gt", u"amp", u"apos", u"quot" } )
			  {
				  out.entity_reference( name );
			  }
		  } ),
		  "<a>&lt;&gt;&amp;'\"</a>\n" },
		{ "empty element with end token", element_with( []( writer & ) {} ), "<a/>\n" },
		{ "empty value texts", element_with( []( writer &out ) { out.value_text( u"" ).value_text( u"ab" ).value_text( u"" ); } ),
		  "<a>ab</a>\n" },
	};
	for( const construct_case &test : cases )
	{
		const auto read = read_document( test.document );

		EXPECT_EQ( read.result, 1 ) << test.name << "\n" << read.messages;
		EXPECT_EQ( read.xml, test.xml ) << test.name;
	}
}

TEST( reader, keeps_character_references_as_text )
{
	binxml_test::document_owner document;
	error_handle error;
	const auto data = element_with( []( writer &out ) { out.character_reference( 0x2603 ); } );

	// The flags argument here is 1, the data-offsets layout that the writer produces.
	ASSERT_EQ( kestrel_xml_document_read( document.get(), data.data(), data.size(), 0, 1252, 1, error.get() ), 1 )
	 << error.text();

	uint8_t *entry = nullptr;
	size_t entry_size = 0;
	int32_t encoding = 0;

	// The tag's value holds the reference as UTF-16 text "&#9731;" (0x2603 is 9731) with a
	// terminating NUL, 8 units in all. The entry reports codepage 1200, not the 1252 passed to the
	// read.
	ASSERT_EQ( morsel_value_get_entry_data( document.get()->root_xml_tag->value, 0, &entry, &entry_size, &encoding,
	            error.get() ), 1 );
	EXPECT_EQ( std::vector<uint8_t>( entry, entry + entry_size ), binxml_test::utf16le( std::u16string( u"&#9731;\0", 8 ) ) );
	EXPECT_EQ( encoding, 1200 );
}

TEST( reader, layouts_of_the_read_flags )
{
	/* Without data offsets every name is inline and has no offset field;
	 * dependency identifiers add 2 bytes after each element token. */
	writer no_offsets;
	// The size is 9: a u16 of 0 and the u16 count 1 (4 bytes), the unit 'x' and its NUL (4 bytes),
	// then the close-empty byte. The record has no leading u32 here, unlike writer::name_record.
	no_offsets.fragment_header().u8( 0x01 ).u32( 4 + 4 + 1 ).u16( 0 ).u16( 1 ).u16( 'x' ).u16( 0 ).u8( 0x03 );
	no_offsets.end_of_file().u8( 0 );

	writer identifiers;
	// The token is at 4 and the 2-byte identifier at 5. The size at 7 is 17: name offset 4, "y"
	// record 12, close byte 1. The name offset at 11 holds 15, where the record starts right after
	// it.
	identifiers.fragment_header().u8( 0x01 ).u16( 0xffff ).u32( 4 + 12 + 1 ).u32( 15 ).name_record( u"y" ).u8( 0x03 );
	identifiers.end_of_file().u8( 0 );

	auto read = read_document( no_offsets.bytes, 0 );
	EXPECT_EQ( read.result, 1 ) << read.messages;
	EXPECT_EQ( read.xml, "<x/>\n" );

	// Flags 3 read the identifiers layout, while flags 0 above read the no-offsets layout. Each
	// document only parses under its own flags.
	read = read_document( identifiers.bytes, 3 );
	EXPECT_EQ( read.result, 1 ) << read.messages;
	EXPECT_EQ( read.xml, "<y/>\n" );
}

TEST( reader, top_level_token_rules )
{
	/* The end-of-file token needs one byte after it, which is not read. */
	std::vector<uint8_t> document = plain_document( event );
	// Dropping the trailing byte leaves the end-of-file token as the last byte. The read then
	// fails with the size check rather than reading to the end.
	document.pop_back();

	auto read = read_document( document );
	EXPECT_EQ( read.result, -1 );
	// Both messages are shown, the inner one first, then the outer read's message naming the
	// failed read.
	EXPECT_EQ( read.messages, std::string( "kestrel_xml_document_read_with_template_values: " ) + too_small + "\n"
	                          "kestrel_xml_document_read: unable to read XML document.\n" );

	// Any byte value works, since the reader needs the byte to be present but never reads it.
	document.push_back( 0xee );
	EXPECT_EQ( read_document( document ).result, 1 );

	/* Data may end right after a fragment. */
	document.resize( document.size() - 2 );
	// Removing two bytes takes away the 0xee and the end-of-file token. The data then ends right
	// after the Event element, and the read still gives the full tree.
	read = read_document( document );
	EXPECT_EQ( read.result, 1 ) << read.messages;
	EXPECT_EQ( read.xml, "<Event a=\"1\">\n  <System/>\n  <Data>text</Data>\n</Event>\n" );

	/* A second fragment's element goes under the first one's root. */
	writer two;
	// A second fragment header follows A directly, with no end-of-file token between them. The
	// rendered result shows B as A's child, not as a second root.
	two.fragment_header();
	const size_t first = two.open_element( u"A" );
	two.close_empty().close_element( first ).fragment_header();
	const size_t second = two.open_element( u"B" );
	two.close_empty().close_element( second ).end_of_file().u8( 0 );

	read = read_document( two.bytes );
	EXPECT_EQ( read.result, 1 ) << read.messages;
	EXPECT_EQ( read.xml, "<A>\n  <B/>\n</A>\n" );
}

TEST( reader, format_checks )
{
	struct failure_case
	{
		const char *name;
		std::vector<uint8_t> document;
		std::string first_message;
	};
	std::vector<failure_case> cases;

	{
		std::vector<uint8_t> document = plain_document( event );
		// Byte 5 is the low byte of the Event element's size. Adding 1 makes the element claim one
		// byte more than it holds, and that byte is refused as out of bounds.
		document[ 5 ] += 1; /* the Event element's size */
		cases.push_back( { "element size one too large", document,
		                   "kestrel_xml_document_read_element: invalid element size value out of bounds." } );
		// After -2 the size is one short, so the element ends before its own end-element token.
		// The 0x04 is then met at top level, where that token type is refused.
		document[ 5 ] -= 2;
		cases.push_back( { "element size one too small", document,
		                   "kestrel_xml_document_read_with_template_values: invalid binary XML token - unsupported type: 0x04." } );
	}
	cases.push_back( { "content longer than the element size",
	                   plain_document( []( writer &out ) {
		                   const size_t element = out.open_element( u"a" );
		                   out.close_start().value_text( u"abc" ).end_element( element );
		                   // Patching the size to 19 covers the name offset (4), the "a" record
		                   // (12), close-start (1) and 2 bytes of the value text. The text of
		                   // "abc", which needs 10 bytes, then runs past the element.
		                   out.patch_u32( element, 4 + 12 + 1 + 2 );
	                   } ),
	                   "kestrel_xml_document_read_element: invalid element size value too small." } );
	cases.push_back( { "name of no characters",
	                   [] {
		                   writer out;
		                   // The size 15 covers the name offset 13, a 10-byte record whose count
		                   // is 0 followed only by a NUL, and the close byte. A count of 0 is
		                   // refused as out of bounds.
		                   out.fragment_header().u8( 0x01 ).u32( 4 + 10 + 1 ).u32( 13 ).u32( 0 ).u16( 0 ).u16( 0 );
		                   out.u16( 0 ).u8( 0x03 ).end_of_file().u8( 0 );
		                   return out.bytes;
	                   }(),
	                   "kestrel_xml_document_read_name: invalid name size value out of bounds." } );
	cases.push_back( { "name offset past the position",
	                   [] {
		                   writer out;
		                   // The size 5 is the name offset field plus the close byte. The offset
		                   // 100 lies beyond the data's end, so no name is read.
		                   out.fragment_header().u8( 0x01 ).u32( 5 ).u32( 100 ).u8( 0x03 ).end_of_file().u8( 0 );
		                   return out.bytes;
	                   }(),
	                   "kestrel_xml_document_read_element: invalid element data offset value out of bounds." } );
	// Only value type 0x01 is written by the writer; 0x02 with a zero length is refused before any
	// text is read.
	cases.push_back( { "value type 0x02",
	                   element_with( []( writer &out ) { out.u8( 0x05 ).u8( 0x02 ).u16( 0 ); } ),
	                   "kestrel_xml_document_read_value: unsupported value type: 0x02." } );
	// The PI data, template instance, attribute and fragment header tokens are each refused inside
	// element content. Each is followed by four zero bytes of padding.
	for( uint8_t type : { 0x0b, 0x0c, 0x06, 0x0f } )
	{
		char message[ 96 ];
		std::snprintf( message, sizeof( message ),
		 "kestrel_xml_document_read_element: invalid binary XML sub token - unsupported type: 0x%02x.", type );
		cases.push_back( { "token in content", element_with( [ = ]( writer &out ) { out.u8( type ).u32( 0 ); } ), message } );
	}
	// Entity names are matched case by case: "gt" is accepted above, while "GT" is not.
	cases.push_back( { "entity name in upper case", element_with( []( writer &out ) { out.entity_reference( u"GT" ); } ),
	                   "kestrel_xml_document_read_entity_reference: unsupported entity name: GT\n" } );
	cases.push_back( { "unknown entity", element_with( []( writer &out ) { out.entity_reference( u"nbsp" ); } ),
	                   "kestrel_xml_document_read_entity_reference: unsupported entity name: nbsp\n" } );
	cases.push_back( { "close token missing",
	                   plain_document( []( writer &out ) {
		                   const size_t element = out.open_element( u"a" );
		                   // The end-element token comes where the close-start or close-empty
		                   // token is expected.
		                   out.u8( 0x04 ).close_element( element );
	                   } ),
	                   "kestrel_xml_document_read_element: invalid binary XML token - unsupported type: 0x04." } );
	cases.push_back( { "attribute list larger than the data",
	                   plain_document( []( writer &out ) {
		                   // The attribute list's size field is left at 0 here, and the element's
		                   // size is never filled in.
		                   out.open_element( u"a", true );
		                   out.u8( 0x03 );
		                   // position() - 5 skips the close-empty byte and the 4-byte list size
		                   // field, landing on the list size. Setting it to 1000 reaches past the
		                   // data's end.
		                   out.patch_u32( out.position() - 5, 1000 );
	                   } ),
	                   "kestrel_xml_document_read_element: invalid attribute list size value out of bounds." } );
	cases.push_back( { "attribute list ending inside an attribute",
	                   plain_document( []( writer &out ) {
		                   const size_t element = out.open_element( u"a", true );
		                   out.attribute( u"b" ).value_text( u"c" );
		                   // The size field plus 4 (size) + 4 (name offset) + 12 ("a" record)
		                   // gives the list size field. A size of 3 covers the attribute token and
		                   // only part of its 4-byte name offset.
		                   out.patch_u32( element + 4 + 4 + 12, 3 );
		                   out.close_empty().close_element( element );
	                   } ),
	                   "kestrel_xml_document_read_element: invalid attribute list size value too small." } );
	cases.push_back( { "value text in an attribute list",
	                   plain_document( []( writer &out ) {
		                   const size_t element = out.open_element( u"a", true );
		                   // A value text stands where an attribute token must start each entry of
		                   // the list.
		                   out.value_text( u"c" ).end_attributes().close_empty().close_element( element );
	                   } ),
	                   "kestrel_xml_document_read_attribute: invalid binary XML token - unsupported type: 0x05." } );
	cases.push_back( { "attribute holding an element",
	                   plain_document( []( writer &out ) {
		                   const size_t element = out.open_element( u"a", true );
		                   // end_attributes counts the 0x01 byte into the list. The element token
		                   // is then read as the attribute's value and refused.
		                   out.attribute( u"b" ).u8( 0x01 ).end_attributes().close_empty().close_element( element );
	                   } ),
	                   "kestrel_xml_document_read_attribute: invalid binary XML sub token - unsupported type: 0x01." } );
	cases.push_back( { "fragment of a value text",
	                   [] {
		                   writer out;
		                   out.fragment_header().value_text( u"x" ).end_of_file().u8( 0 );
		                   return out.bytes;
	                   }(),
	                   "kestrel_xml_document_read_fragment: invalid binary XML token - unsupported type: 0x05." } );
	cases.push_back( { "PI target without PI data",
	                   element_with( []( writer &out ) { out.u8( 0x0a ).name( u"t" ).value_text( u"d" ); } ),
	                   "kestrel_xml_document_read_pi_data: invalid binary XML token - unsupported type: 0x05." } );
	cases.push_back( { "top level value text",
	                   [] {
		                   writer out;
		                   // There is no fragment header, so the first token at top level is the
		                   // value text.
		                   out.value_text( u"x" ).end_of_file().u8( 0 );
		                   return out.bytes;
	                   }(),
	                   "kestrel_xml_document_read_with_template_values: invalid binary XML token - unsupported type: 0x05." } );

	for( const failure_case &test : cases )
	{
		const auto read = read_document( test.document );

		EXPECT_EQ( read.result, -1 ) << test.name;
		// Both sides are cut at the first newline. The expected entity messages end with one, so
		// the comparison covers only their first line.
		EXPECT_EQ( first_message( read.messages ), test.first_message.substr( 0, test.first_message.find( '\n' ) ) )
		 << test.name << "\n" << read.messages;
	}
}

TEST( reader, texts_must_end_before_the_last_byte )
{
	/* Each document ends with the last character of its text. */
	writer value_text;
	// Each element's size of 100 is never checked, because the text's read fails first.
	value_text.fragment_header().u8( 0x01 ).u32( 100 ).name( u"a" ).close_start().value_text( u"ab" );
	writer cdata;
	cdata.fragment_header().u8( 0x01 ).u32( 100 ).name( u"a" ).close_start().cdata( u"ab" );
	writer pi;
	pi.fragment_header().u8( 0x01 ).u32( 100 ).name( u"a" ).close_start().pi( u"t", u"ab" );

	const std::pair<std::vector<uint8_t>, const char *> cases[] = {
		{ value_text.bytes, "kestrel_xml_document_read_value" },
		{ cdata.bytes, "kestrel_xml_document_read_cdata_section" },
		{ pi.bytes, "kestrel_xml_document_read_pi_data" },
	};
	for( const auto &[ document, reader_name ] : cases )
	{
		const auto read = read_document( document );

		EXPECT_EQ( read.result, -1 );
		EXPECT_EQ( first_message( read.messages ), std::string( reader_name ) + ": invalid value data size value out of bounds." );

		/* One byte more and the text is read (the element then fails). */
		std::vector<uint8_t> longer = document;
		// With the 0x04 the text can be read. The failure then comes from the element, whose size
		// of 100 passes the data's end.
		longer.push_back( 0x04 );
		EXPECT_NE( first_message( read_document( longer ).messages ),
		           std::string( reader_name ) + ": invalid value data size value out of bounds." );
	}
}

TEST( reader, shared_names_are_read_where_they_lie )
{
	/* The child's name offset points back at the Event record (at 13). */
	writer out;
	out.fragment_header();
	const size_t element = out.open_element( u"Event" );
	// The child token is followed by size 5 (name offset 4 + close byte 1) and offset 13. The
	// Event record is read a second time from where it lies, not written again.
	out.close_start().u8( 0x01 ).u32( 5 ).u32( 13 ).u8( 0x03 ).end_element( element ).end_of_file().u8( 0 );

	const auto read = read_document( out.bytes );
	EXPECT_EQ( read.result, 1 ) << read.messages;
	EXPECT_EQ( read.xml, "<Event>\n  <Event/>\n</Event>\n" );
}

TEST( reader, a_read_shares_each_name_record_among_its_tags )
{
	/* <Event><Event/></Event>, the child naming the Event record (at 13). */
	writer out;
	out.fragment_header();
	const size_t element = out.open_element( u"Event" );
	out.close_start().u8( 0x01 ).u32( 5 ).u32( 13 ).u8( 0x03 ).end_element( element ).end_of_file().u8( 0 );

	binxml_test::document_owner document;
	error_handle error;

	ASSERT_EQ( kestrel_xml_document_read( document.get(), out.bytes.data(), out.bytes.size(), 0, 1252, 1, error.get() ), 1 )
	 << error.text();
	kestrel_xml_tag_t *root = document.get()->root_xml_tag;
	kestrel_xml_tag_t *child = nullptr;

	ASSERT_EQ( kestrel_xml_tag_get_element_by_index( root, 0, &child, error.get() ), 1 );
	// This compares pointers, not text, so the two tags share one name.
	EXPECT_EQ( child->name, root->name );

	/* A reader called after the read, on other data with another record at
	 * the same offset, reads that record: the read's names are not found. */
	writer other;
	other.fragment_header();
	const size_t other_element = other.open_element( u"Other" );
	other.close_empty().close_element( other_element );

	kestrel_xml_token_t *token = nullptr;
	ASSERT_EQ( kestrel_xml_token_initialize( &token, nullptr ), 1 );
	// The Other document's layout matches the first one's, so its name record also lies at 13. The
	// token is read at 4, the element's start.
	ASSERT_EQ( kestrel_xml_token_read( token, other.bytes.data(), other.bytes.size(), 4, nullptr ), 1 );
	EXPECT_EQ( kestrel_xml_document_read_element( document.get(), token, other.bytes.data(), other.bytes.size(), 4, 1252,
	            1, nullptr, root, 1, 0, error.get() ), 1 ) << error.text();
	kestrel_xml_token_free( &token, nullptr );

	// The child renders as Other, read from the new data, not as the Event name that the first
	// read found at 13.
	EXPECT_EQ( binxml_test::render_utf8( root, error ), "<Event>\n  <Event/>\n  <Other/>\n</Event>\n" );
}

TEST( reader, each_name_record_is_found_whatever_its_offset )
{
	/* <r> with 100 elements named n0 to n99 inline, then elements that name
	 * those records from the last to the first and every seventh again, and
	 * last an element named inline near the data's end. */
	constexpr size_t count = 100;
	writer out;
	std::vector<uint32_t> records;
	std::string expected = "<r>\n";

	out.fragment_header();
	const size_t root = out.open_element( u"r" );
	out.close_start();

	for( size_t index = 0; index < count; index++ )
	{
		const std::string digits = std::to_string( index );
		const size_t element = out.open_element( u"n" + std::u16string( digits.begin(), digits.end() ) );

		/* Past the token's size and the name offset. */
		records.push_back( static_cast<uint32_t>( element + 8 ) );
		out.close_empty().close_element( element );
		expected += "  <n" + digits + "/>\n";
	}
	std::vector<size_t> named;

	for( size_t index = count; index-- > 0; )
	{
		named.push_back( index );
	}
	// Every seventh index from 0 to 98 gives 15 repeats. The root then has 100 inline children,
	// 115 that name records, and z.
	for( size_t index = 0; index < count; index += 7 )
	{
		named.push_back( index );
	}
	for( const size_t index : named )
	{
		// The size of 5 covers only the name offset and the close byte, so each of these elements
		// names a record that an earlier element wrote.
		out.u8( 0x01 ).u32( 5 ).u32( records[ index ] ).u8( 0x03 );
		expected += "  <n" + std::to_string( index ) + "/>\n";
	}
	const size_t last = out.open_element( u"z" );
	out.close_empty().close_element( last ).end_element( root ).end_of_file().u8( 0 );
	expected += "  <z/>\n</r>\n";

	binxml_test::document_owner document;
	error_handle error;

	ASSERT_EQ( kestrel_xml_document_read( document.get(), out.bytes.data(), out.bytes.size(), 0, 1252, 1, error.get() ), 1 )
	 << error.text();
	EXPECT_EQ( binxml_test::render_utf8( document.get()->root_xml_tag, error ), expected );

	/* Each record's name is the one its first element read. */
	for( size_t position = 0; position < named.size(); position++ )
	{
		kestrel_xml_tag_t *first = nullptr;
		kestrel_xml_tag_t *again = nullptr;

		// Children 0 to 99 are n0 to n99 in order, so named[position] is the index of the element
		// that wrote the record. The referring element is at count + position.
		ASSERT_EQ( kestrel_xml_tag_get_element_by_index( document.get()->root_xml_tag,
		            static_cast<int32_t>( named[ position ] ), &first, error.get() ), 1 );
		ASSERT_EQ( kestrel_xml_tag_get_element_by_index( document.get()->root_xml_tag,
		            static_cast<int32_t>( count + position ), &again, error.get() ), 1 );
		EXPECT_EQ( again->name, first->name ) << named[ position ];
	}
}

TEST( reader, element_depth )
{
	for( const int levels : { 256, 257 } )
	{
		const auto read = read_document( plain_document( [ = ]( writer &out ) { nested( out, levels ); } ) );

		// 256 nested levels read; the 257th element is refused for its depth.
		EXPECT_EQ( read.result, levels == 256 ? 1 : -1 ) << levels;

		if( levels == 257 )
		{
			EXPECT_EQ( first_message( read.messages ),
			           "kestrel_xml_document_read_element: invalid element recursion depth value out of bounds." );
		}
	}
}

TEST( reader, token_reader_accepts_only_the_token_bytes )
{
	kestrel_xml_token_t *token = nullptr;
	error_handle error;

	ASSERT_EQ( kestrel_xml_token_initialize( &token, error.get() ), 1 );

	for( int type = 0; type < 256; type++ )
	{
		const uint8_t data[ 1 ] = { static_cast<uint8_t>( type ) };
		// Accepted are 0x00 to 0x0f and those with bit 0x40 added to 0x01 (0x41) and to 0x05
		// through 0x09 (0x45 to 0x49). Each other byte gives the runtime unsupported-value error
		// with the type in hex.
		const bool accepted = type <= 0x0f || type == 0x41 || ( type >= 0x45 && type <= 0x49 );

		error.clear();
		EXPECT_EQ( kestrel_xml_token_read( token, data, 1, 0, error.get() ), accepted ? 1 : -1 ) << type;

		if( !accepted )
		{
			char message[ 80 ];
			std::snprintf( message, sizeof( message ), "kestrel_xml_token_read: unsupported binary XML token type: 0x%02x.", type );
			EXPECT_EQ( error.first(), message );
			EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE ) );
		}
	}
	EXPECT_EQ( kestrel_xml_token_free( &token, error.get() ), 1 );
}

TEST( reader, document_arguments )
{
	binxml_test::document_owner document;
	error_handle error;
	const std::vector<uint8_t> data = plain_document( event );

	/* Offsets are 32-bit: a larger range is refused before a byte is read. */
	const uint8_t one_byte[ 1 ] = { 0x0f };
	// A size of 2^32 is one past what a u32 offset can hold. The one-byte buffer is never read,
	// because the size is refused first.
	EXPECT_EQ( kestrel_xml_document_read( document.get(), one_byte, 0x100000000ULL, 0, 1252, 1, error.get() ), -1 );
	EXPECT_EQ( error.first(),
	           "kestrel_xml_document_read_with_template_values: invalid binary XML document data size value exceeds maximum." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM ) );
	error.clear();

	// Flags 0, 1 and 3 are accepted in the tests above; 0x04 is refused before the read.
	EXPECT_EQ( kestrel_xml_document_read( document.get(), data.data(), data.size(), 0, 1252, 0x04, error.get() ), -1 );
	EXPECT_EQ( error.first(), "kestrel_xml_document_read_with_template_values: unsupported flags: 0x04." );
	error.clear();

	ASSERT_EQ( kestrel_xml_document_read( document.get(), data.data(), data.size(), 0, 1252, 1, error.get() ), 1 );
	// A second read into a document that already has a root is refused with the runtime
	// value-already-set error, and the first tree is kept.
	EXPECT_EQ( document.get()->size, data.size() - 1 ); /* all but the byte after the end of file */
	EXPECT_EQ( kestrel_xml_document_read( document.get(), data.data(), data.size(), 0, 1252, 1, error.get() ), -1 );
	EXPECT_EQ( error.first(), "kestrel_xml_document_read_with_template_values: invalid binary XML document - root XML tag already set." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET ) );

	/* The clone operation leaves the destination null. */
	kestrel_xml_document_t *clone = nullptr;
	EXPECT_EQ( kestrel_xml_document_clone( &clone, document.get(), error.get() ), 1 );
	EXPECT_EQ( clone, nullptr );
}

TEST( reader, failed_read_keeps_what_was_attached )
{
	/* The second fragment fails after the first one's root was set. */
	writer out;
	out.fragment_header();
	const size_t first = out.open_element( u"A" );
	// The second fragment's element claims size 1000 and is followed only by the end-of-file
	// token, so it fails after A became the root.
	out.close_empty().close_element( first ).fragment_header().u8( 0x01 ).u32( 1000 ).end_of_file().u8( 0 );

	binxml_test::document_owner document;
	error_handle error;

	EXPECT_EQ( kestrel_xml_document_read( document.get(), out.bytes.data(), out.bytes.size(), 0, 1252, 1, error.get() ), -1 );
	// The read returns -1 but leaves the root from the first fragment attached, which the document
	// owner frees.
	EXPECT_NE( document.get()->root_xml_tag, nullptr );
}

} // namespace
