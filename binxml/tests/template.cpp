/*
 * Template instances and substitutions: every value type's text against
 * Python's, arrays, optional and null values, nested binary XML, shared and
 * oversized definitions, nesting limits, the read's budget, and the format
 * checks of values blocks and substitutions.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "binxml/kestrel_xml_document.h"
#include "binxml/tests/binxml_test_support.h"

using binxml_test::error_handle;
using binxml_test::instance_document;
using binxml_test::little_endian;
using binxml_test::read_document;
using binxml_test::substituted_element;
using binxml_test::utf16le;
using binxml_test::writer;

namespace {

// Each byte becomes two lowercase hex digits, so {0x0a, 0xff} gives "0aff" and an empty vector
// gives "". The third char of digits holds snprintf's terminator.
std::string hex( const std::vector<uint8_t> &data )
{
	std::string text;
	char digits[ 3 ];

	for( uint8_t byte : data )
	{
		std::snprintf( digits, sizeof( digits ), "%02x", byte );
		text += digits;
	}
	return text;
}

// Sends the values_oracle.py script one line per value: the type as two hex digits, a space, then
// the data in hex. Each output line is taken as the expected text of the value at the same index.
// A nonzero exit status fails the calling test but still returns the lines.
std::vector<std::string> ask_python( const std::vector<writer::value> &values )
{
	std::string input;

	for( const writer::value &value : values )
	{
		char type[ 4 ];
		std::snprintf( type, sizeof( type ), "%02x", value.type );
		input += std::string( type ) + " " + hex( value.data ) + "\n";
	}
	int status = 0;
	const std::string output = binxml_test::run_command(
	 binxml_test::python() + " " BYTETOOLS_SOURCE_DIR "/binxml/tests/values_oracle.py", input, &status );
	EXPECT_EQ( status, 0 );

	std::vector<std::string> answers;
	std::istringstream lines( output );

	for( std::string line; std::getline( lines, line ); )
	{
		answers.push_back( line );
	}
	// Keeps answers index-aligned with values. Missing lines become empty strings and extra lines
	// are dropped, so answers[index] never goes out of range.
	answers.resize( values.size() );
	return answers;
}

// Error text lists the innermost failing call first, one call per line, so this picks the most
// specific message. With no newline, find gives npos and the whole text comes back; an empty text
// gives "".
std::string first_message( const std::string &messages )
{
	return messages.substr( 0, messages.find( '\n' ) );
}

/* <a n="%1">%0</a>: the value in an element and in an attribute. */
void element_and_attribute( writer &out )
{
	// The true is passed in this file wherever the element carries attributes before close_start.
	const size_t element = out.open_element( u"a", true );
	// The attribute takes value 1 and the content takes value 0. The test fills both indices with
	// the same value, so one oracle answer checks both places.
	out.attribute( u"n" ).substitution( 1 ).end_attributes().close_start().substitution( 0 ).end_element( element );
}

// Builds the text the reader is expected to print. &, < and > are always escaped, but a double
// quote only inside an attribute. For example a"b stays a"b in an element and becomes a&quot;b in
// n="...".
std::string escaped( const std::string &text, bool attribute )
{
	std::string out;

	for( char character : text )
	{
		switch( character )
		{
			case '&': out += "&amp;"; break;
			case '<': out += "&lt;"; break;
			case '>': out += "&gt;"; break;
			case '"': out += attribute ? "&quot;" : "\""; break;
			default: out += character; break;
		}
	}
	return out;
}

TEST( template_values, each_type_reads_as_python_writes_it )
{
	const std::vector<writer::value> values = {
		{ 0x01, utf16le( u"caf\u00e9 & <tea>" ) },
		{ 0x01, utf16le( std::u16string( u"ends\0here", 9 ) ) },
		{ 0x02, { 'a', 0x80, 0xe9, '"', 0x81 } },
		{ 0x03, { 0x80 } },
		{ 0x04, { 0xff } },
		{ 0x05, little_endian<int16_t>( -2 ) },
		{ 0x06, little_endian<uint16_t>( 65535 ) },
		{ 0x07, little_endian<int32_t>( INT32_MIN ) },
		{ 0x08, little_endian<uint32_t>( 4000000000U ) },
		{ 0x09, little_endian<int64_t>( INT64_MIN ) },
		{ 0x0a, little_endian<uint64_t>( UINT64_MAX ) },
		{ 0x0b, little_endian<uint32_t>( 0x3fc00000 ) },          /* 1.5 */
		{ 0x0c, little_endian<uint64_t>( 0xc0934a4560418937ULL ) }, /* -1234.56775 */
		{ 0x0d, little_endian<uint32_t>( 2 ) },
		{ 0x0d, little_endian<uint32_t>( 0 ) },
		{ 0x0e, { 0x00, 0xab, 0x7f } },
		{ 0x0f, { 0x25, 0x96, 0x84, 0x54, 0x78, 0x54, 0x94, 0x49, 0xa5, 0xba, 0x3e, 0x3b, 0x03, 0x28, 0xc3, 0x0d } },
		{ 0x10, little_endian<uint32_t>( 7 ) },
		{ 0x10, little_endian<uint64_t>( 1ULL << 40 ) },
		{ 0x11, little_endian<uint64_t>( 131124223716816408ULL ) },
		{ 0x12, { 0xe0, 0x07, 0x07, 0x00, 0x05, 0x00, 0x08, 0x00, 0x12, 0x00, 0x0c, 0x00, 0x33, 0x00, 0x7b, 0x00 } },
		{ 0x13, { 1, 3, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 0xda, 0xbc, 0x2f, 0x9b, 0xe8, 0x03, 0, 0 } },
		{ 0x14, little_endian<uint32_t>( 0x15 ) },
		{ 0x15, little_endian<uint64_t>( 0x8020000000000000ULL ) },
	};
	// One run of the oracle covers every value, rather than one process per value.
	const std::vector<std::string> answers = ask_python( values );

	for( size_t index = 0; index < values.size(); index++ )
	{
		// The value is given twice, as index 0 for the element text and index 1 for the attribute.
		const auto read = read_document( instance_document( element_and_attribute, { values[ index ], values[ index ] } ) );
		const std::string &text = answers[ index ];

		// A result of 1 is success; the index and the reader's messages show which value failed.
		EXPECT_EQ( read.result, 1 ) << index << "\n" << read.messages;
		/* Element texts escape string values only; no other text holds these
		 * characters. Attribute values escape every value. */
		EXPECT_EQ( read.xml, "<a n=\"" + escaped( text, true ) + "\">" + escaped( text, false ) + "</a>\n" )
		 << "value " << index << " of type " << static_cast<int>( values[ index ].type );
	}
}

// One array substitution and the text expected for each of its items, in order.
struct array_case
{
	const char *name;
	writer::value value;
	std::vector<std::string> items; /* "" for an item without text */
};

/* An array of count items of the size a 64 KiB chunk holds: the uint8
 * values 0 to 255 over and over, one-character strings or empty UTF-16
 * strings. */
array_case chunk_sized( const char *name, uint8_t type, size_t count )
{
	// The value keeps the given type and starts with no data; the loop below appends one encoded
	// item at a time.
	array_case chunk = { name, { type, {} }, {} };

	for( size_t index = 0; index < count; index++ )
	{
		// Wraps at 256, so item 256 is 0 again and the uint8 array cycles 0 to 255.
		const uint8_t item = static_cast<uint8_t>( index );

		switch( type )
		{
			// One byte per item, printed as its decimal number.
			case 0x84:
				chunk.value.data.push_back( item );
				chunk.items.push_back( std::to_string( item ) );
				break;
			// An 'x' plus a terminating zero: two bytes per item, 62,000 bytes for 31,000 items.
			case 0x82:
				chunk.value.data.insert( chunk.value.data.end(), { 'x', 0 } );
				chunk.items.emplace_back( "x" );
				break;
			// Two zero bytes are one empty UTF-16 string per item. This stays under the 65535
			// bytes a 16-bit value size can describe.
			default:
				chunk.value.data.insert( chunk.value.data.end(), { 0, 0 } );
				chunk.items.emplace_back();
				break;
		}
	}
	return chunk;
}

TEST( template_values, arrays_give_one_tag_an_item )
{
	// These cases show several rules. A missing final terminator still ends an item, two
	// terminators give two empty items, and an array of no bytes gives one item without text.
	const array_case cases[] = {
		{ "uint32", { 0x88, { 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0 } }, { "1", "2", "3" } },
		{ "UTF-16 strings", { 0x81, utf16le( std::u16string( u"ab\0c\0", 5 ) ) }, { "ab", "c" } },
		{ "last string without terminator", { 0x81, utf16le( std::u16string( u"ab\0cd", 5 ) ) }, { "ab", "cd" } },
		{ "empty strings", { 0x81, utf16le( std::u16string( u"\0\0", 2 ) ) }, { "", "" } },
		{ "byte strings", { 0x82, { 'x', 0, 'y', 'z', 0 } }, { "x", "yz" } },
		{ "GUIDs", { 0x8f, std::vector<uint8_t>( 32, 0x11 ) },
		  { "{11111111-1111-1111-1111-111111111111}", "{11111111-1111-1111-1111-111111111111}" } },
		{ "hexadecimal", { 0x94, { 0xff, 0, 0, 0 } }, { "0x000000ff" } },
		{ "empty array", { 0x88, {} }, { "" } },
		/* Arrays of the size an event log's 64 KiB chunk holds. */
		chunk_sized( "64,000 uint8", 0x84, 64000 ),
		chunk_sized( "31,000 one-character strings", 0x82, 31000 ),
		chunk_sized( "31,000 empty UTF-16 strings", 0x81, 31000 ),
	};
	// Each case is read twice: once as repeated child elements and once as repeated attributes.
	for( const array_case &test : cases )
	{
		std::string elements;
		std::string attributes;

		for( const std::string &item : test.items )
		{
			// An item with no text is expected as a self-closed <Data/>, not <Data></Data>.
			elements += item.empty() ? "  <Data/>\n" : "  <Data>" + item + "</Data>\n";
			// An array in an attribute repeats the attribute once per item, so duplicate n
			// attributes are expected.
			attributes += " n=\"" + item + "\"";
		}
		const auto in_elements = read_document( instance_document(
		 []( writer &out ) {
			 const size_t element = out.open_element( u"E" );
			 out.close_start();
			 // <Data>%0</Data> inside E, so each array item yields its own Data element under the
			 // one E.
			 substituted_element( u"Data", 0 )( out );
			 out.end_element( element );
		 },
		 { test.value } ) );

		EXPECT_EQ( in_elements.result, 1 ) << test.name << "\n" << in_elements.messages;
		EXPECT_EQ( in_elements.xml, "<E>\n" + elements + "</E>\n" ) << test.name;

		const auto in_attributes = read_document( instance_document(
		 []( writer &out ) {
			 const size_t element = out.open_element( u"E", true );
			 // The attribute is the element's only content, so E closes empty and its expected
			 // text is a single self-closed tag.
			 out.attribute( u"n" ).substitution( 0 ).end_attributes().close_empty().close_element( element );
		 },
		 { test.value } ) );

		EXPECT_EQ( in_attributes.result, 1 ) << test.name << "\n" << in_attributes.messages;
		EXPECT_EQ( in_attributes.xml, "<E" + attributes + "/>\n" ) << test.name;
	}
}

TEST( template_values, optional_and_null_values )
{
	// Type 0x00 with no data is the null value used throughout this test.
	const writer::value null_value = { 0x00, {} };
	const writer::value text = { 0x01, utf16le( u"t" ) };

	/* An optional null drops its attribute, and its element unless a later
	 * substitution in the element gives a value. */
	auto read = read_document( instance_document(
	 []( writer &out ) {
		 const size_t element = out.open_element( u"E", true );
		 // The second argument true marks a substitution as optional. Attribute gone takes the
		 // null and must vanish; kept takes "t" and stays.
		 out.attribute( u"gone" ).substitution( 0, true ).attribute( u"kept" ).substitution( 1, true ).end_attributes();
		 out.close_start();
		 // Dropped holds only the optional null, so the whole element is expected to disappear.
		 substituted_element( u"Dropped", 0, true )( out );
		 const size_t kept = out.open_element( u"Kept" );
		 // Kept has the null first and then "t"; the later value keeps the element, printed with
		 // text t.
		 out.close_start().substitution( 0, true ).substitution( 1, true ).end_element( kept );
		 // Here "t" comes first and the null last, and the expected output has no Last element.
		 // The last optional null decides, even after a value.
		 const size_t dropped = out.open_element( u"Last" );
		 out.close_start().substitution( 1, true ).substitution( 0, true ).end_element( dropped );
		 out.end_element( element );
	 },
	 { null_value, text } ) );

	EXPECT_EQ( read.result, 1 ) << read.messages;
	EXPECT_EQ( read.xml, "<E kept=\"t\">\n  <Kept>t</Kept>\n</E>\n" );

	/* A binary XML value of no bytes is null too. */
	read = read_document( instance_document( substituted_element( u"E", 0, true ), { { 0x21, {} } } ) );
	EXPECT_EQ( read.result, 1 ) << read.messages;
	EXPECT_EQ( read.xml, "" );

	/* A normal substitution needs a value. */
	for( const writer::value &value : { null_value, writer::value{ 0x21, {} } } )
	{
		read = read_document( instance_document( substituted_element( u"E", 0 ), { value } ) );
		EXPECT_EQ( read.result, -1 );
		EXPECT_EQ( first_message( read.messages ),
		           "kestrel_xml_document_read_normal_substitution: unable to substitute template value." );
	}

	/* Array passes whose tag no parent takes leave nothing behind. */
	read = read_document( instance_document(
	 []( writer &out ) {
		 const size_t element = out.open_element( u"E" );
		 // E holds a normal uint8 array substitution and then an optional null. Without a child
		 // element for the array's items, the expected output is empty: neither the items nor E
		 // appear.
		 out.close_start().substitution( 0 ).substitution( 1, true ).end_element( element );
	 },
	 { { 0x84, { 1, 2, 3 } }, null_value } ) );
	EXPECT_EQ( read.result, 1 ) << read.messages;
	EXPECT_EQ( read.xml, "" );

	/* An empty UTF-16 value sets a value without text. */
	read = read_document( instance_document( substituted_element( u"E", 0 ), { { 0x01, {} } } ) );
	EXPECT_EQ( read.result, 1 ) << read.messages;
	EXPECT_EQ( read.xml, "<E/>\n" );
}

/* A value of type 0x21 at a document position: fragment header, a template
 * instance whose element is <a>%0</a> with a value of the same kind, levels
 * deep, the innermost <a/>, and the end-of-file byte. */
std::vector<uint8_t> nested_instances( size_t base, int levels )
{
	// Base makes the writer's positions absolute. Offsets inside a nested copy then match where
	// its bytes land in the enclosing values block.
	writer out( base );
	out.fragment_header();
	// The returned position is what end_definition later needs to finish the definition.
	const size_t definition = out.begin_template_instance();
	out.fragment_header();

	if( levels > 1 )
	{
		// Every level but the innermost substitutes value 0 into <a>, and that value holds the
		// next level.
		substituted_element( u"a", 0 )( out );
	}
	else
	{
		const size_t element = out.open_element( u"a" );
		out.close_empty().close_element( element );
	}
	out.end_of_file().end_definition( definition );

	// The inner document is built first at its final offset, then written as this level's only
	// value.
	if( levels > 1 )
	{
		/* The value's data follows the count and one descriptor. */
		out.values( { { 0x21, nested_instances( out.position() + 8, levels - 1 ) } } );
	}
	else
	{
		// The innermost instance has no substitutions, so its values block has a count of zero.
		out.values( {} );
	}
	out.end_of_file();
	return out.bytes;
}

TEST( template_values, nested_binary_xml )
{
	// 16 nested instances are accepted and 17 are refused by the depth limit, which pins the limit
	// exactly.
	for( const int levels : { 16, 17 } )
	{
		std::vector<uint8_t> document = nested_instances( 0, levels );
		// A trailing zero byte follows the end-of-file byte, as in every document this file
		// builds.
		document.push_back( 0 );

		const auto read = read_document( document );
		std::string expected;

		// For levels = 2 this builds "<a>\n  <a/>\n</a>\n". Openings are indented two spaces per
		// level, the innermost is self-closed, and closings run from level levels-2 back to 0.
		for( int level = 0; level < levels; level++ )
		{
			expected += std::string( 2 * level, ' ' ) + ( level + 1 < levels ? "<a>\n" : "<a/>\n" );
		}
		for( int level = levels - 2; level >= 0; level-- )
		{
			expected += std::string( 2 * level, ' ' ) + "</a>\n";
		}
		EXPECT_EQ( read.result, levels == 16 ? 1 : -1 ) << levels << "\n" << read.messages;
		// A refused read is expected to render nothing, not a partial tree.
		EXPECT_EQ( read.xml, levels == 16 ? expected : "" );

		if( levels == 17 )
		{
			EXPECT_EQ( first_message( read.messages ),
			           "kestrel_xml_document_read_template_instance: invalid template instance recursion depth value out of bounds." );
		}
	}
	/* An element and a fragment as values, one after the other. */
	writer out;
	out.fragment_header();
	const size_t definition = out.begin_template_instance();
	out.fragment_header();
	const size_t element = out.open_element( u"E" );
	out.close_start().substitution( 0 ).substitution( 1 ).end_element( element );
	out.end_of_file().end_definition( definition );

	// The data starts after the four-byte count and two four-byte descriptors. Child is a bare
	// element with no fragment header; Fragment has a header and an end-of-file byte, and both are
	// accepted as 0x21 values.
	const size_t data = out.position() + 4 + 8;
	writer child( data );
	const size_t child_element = child.open_element( u"Child" );
	child.close_start().value_text( u"x" ).end_element( child_element );
	// The fragment is placed right after the child's bytes, so its base matches its real offset.
	writer fragment( data + child.bytes.size() );
	fragment.fragment_header();
	const size_t fragment_element = fragment.open_element( u"Fragment" );
	fragment.close_empty().close_element( fragment_element );
	fragment.end_of_file();

	out.values( { { 0x21, child.bytes }, { 0x21, fragment.bytes } } ).end_of_file().u8( 0 );

	const auto read = read_document( out.bytes );
	EXPECT_EQ( read.result, 1 ) << read.messages;
	EXPECT_EQ( read.xml, "<E>\n  <Child>x</Child>\n  <Fragment/>\n</E>\n" );
}

TEST( template_values, nested_read_stays_within_its_value )
{
	/* The child element takes all of its value: one byte less is too little. */
	for( const size_t cut : { 0, 1 } )
	{
		writer out;
		out.fragment_header();
		const size_t definition = out.begin_template_instance();
		out.fragment_header();
		substituted_element( u"E", 0 )( out );
		out.end_of_file().end_definition( definition );

		// Eight bytes of count and one descriptor precede the child's data.
		writer child( out.position() + 8 );
		const size_t child_element = child.open_element( u"Child" );
		child.close_empty().close_element( child_element );

		/* The descriptor says cut bytes fewer than the element takes; the data
		 * that follows keeps the block's end where it was. */
		out.u32( 1 ).u16( static_cast<uint16_t>( child.bytes.size() - cut ) ).u8( 0x21 ).u8( 0 ).raw( child.bytes );
		out.end_of_file().u8( 0 );

		const auto read = read_document( out.bytes );

		// Only cut 0 succeeds; cut 1 must fail with the value-size bounds message.
		if( cut == 0 )
		{
			EXPECT_EQ( read.result, 1 ) << read.messages;
		}
		else
		{
			EXPECT_EQ( first_message( read.messages ),
			           "kestrel_xml_document_substitute_template_value: invalid substitution value data size value out of bounds." );
		}
	}
}

TEST( template_values, shared_and_oversized_definitions )
{
	/* The second fragment's instance uses the first one's definition: it
	 * spans its token and its values block. */
	writer out;
	out.fragment_header();
	// The instance's start is recorded so the second fragment can point back into it.
	const size_t first_instance = out.position();
	const size_t definition = out.begin_template_instance();
	out.fragment_header();
	substituted_element( u"E", 0 )( out );
	out.end_of_file().end_definition( definition ).values( { { 0x01, utf16le( u"one" ) } } );
	// A second instance token. Its last u32, first_instance + 10, locates the definition written
	// inside the first instance, so nothing new is defined here.
	out.fragment_header().u8( 0x0c ).u8( 0 ).u32( 0 ).u32( static_cast<uint32_t>( first_instance + 10 ) );
	out.values( { { 0x01, utf16le( u"two" ) } } ).end_of_file().u8( 0 );

	binxml_test::document_owner document;
	error_handle error;

	// The plain entry point is called directly so the document's size and root tag can be checked.
	ASSERT_EQ( kestrel_xml_document_read( document.get(), out.bytes.data(), out.bytes.size(), 0, 1252, 1, error.get() ), 1 )
	 << error.text();
	// The size counts every byte but the trailing zero.
	EXPECT_EQ( document.get()->size, out.bytes.size() - 1 );
	// The second fragment's E is expected nested inside the first E, after its text "one".
	EXPECT_EQ( binxml_test::render_utf8( document.get()->root_xml_tag, error ), "<E>one\n  <E>two</E>\n</E>\n" );

	/* A definition larger than its body: reading goes on after the values
	 * block that follows the whole definition. */
	writer oversized;
	oversized.fragment_header();
	const size_t oversized_definition = oversized.begin_template_instance();
	oversized.fragment_header();
	substituted_element( u"E", 0 )( oversized );
	// Four extra bytes after end-of-file are counted in the definition's size. The reader must
	// skip them to reach the values block.
	oversized.end_of_file().u32( 0xdeadbeef ).end_definition( oversized_definition );
	oversized.values( { { 0x01, utf16le( u"v" ) } } ).end_of_file().u8( 0 );

	auto read = read_document( oversized.bytes );
	EXPECT_EQ( read.result, 1 ) << read.messages;
	EXPECT_EQ( read.xml, "<E>v</E>\n" );

	/* One smaller than its body is refused. Its values block, read from the
	 * body's last byte on, is an empty one. */
	writer undersized;
	undersized.fragment_header();
	const size_t undersized_definition = undersized.begin_template_instance();
	undersized.fragment_header();
	const size_t element = undersized.open_element( u"E" );
	undersized.close_empty().close_element( element ).end_of_file().end_definition( undersized_definition );
	undersized.values( {} ).end_of_file().u8( 0 );
	// The definition size is rewritten one smaller than the body it covers. The values block is
	// then read from the body's last byte, which is the end-of-file byte.
	undersized.patch_u32( undersized_definition, static_cast<uint32_t>( undersized.bytes[ undersized_definition ] - 1 ) );
	read = read_document( undersized.bytes );
	EXPECT_EQ( first_message( read.messages ),
	           "kestrel_xml_document_read_template_instance: invalid template definition data size value too small." );
}

TEST( template_values, caller_template_values )
{
	/* The top-level read passes the caller's values to its fragments. */
	std::vector<uint8_t> data = binxml_test::plain_document( substituted_element( u"E", 0 ) );
	// The four bytes appended here, after the document, are what each caller value's offset and
	// size select. Little-endian, 0x2a 0 0 0 is the uint32 42.
	const size_t value_offset = data.size();
	for( uint8_t byte : { 0x2a, 0, 0, 0 } )
	{
		data.push_back( byte );
	}
	struct value_case
	{
		uint8_t type;
		uint8_t flags;
		uint64_t offset;
		uint16_t size;
		const char *xml;
		const char *first_message;
	};
	const value_case cases[] = {
		{ 0x08, 0, value_offset, 4, "<E>42</E>\n", "" },
		/* Read as a UTF-16 string whatever its type. */
		{ 0x08, KESTREL_XML_TEMPLATE_VALUE_FLAG_AS_UTF16_STRING, value_offset, 2, "<E>*</E>\n", "" },
		{ 0x08, 0, value_offset + 1, 4, "",
		  "kestrel_xml_document_substitute_template_value: invalid template value data offset value out of bounds." },
		{ 0x08, 0, 1ULL << 40, 4, "",
		  "kestrel_xml_document_substitute_template_value: invalid template value data offset value out of bounds." },
	};
	for( const value_case &test : cases )
	{
		// Each case builds a one-entry stash array whose entry is the caller's value, then frees
		// it with its own callback.
		stash_array_t *values = nullptr;
		kestrel_xml_template_value_t *value = nullptr;
		error_handle error;

		ASSERT_EQ( stash_array_initialize( &values, 1, error.get() ), 1 );
		ASSERT_EQ( kestrel_xml_template_value_initialize( &value, error.get() ), 1 );
		ASSERT_EQ( kestrel_xml_template_value_set_type( value, test.type, error.get() ), 1 );
		ASSERT_EQ( kestrel_xml_template_value_set_flags( value, test.flags, error.get() ), 1 );
		ASSERT_EQ( kestrel_xml_template_value_set_offset( value, test.offset, error.get() ), 1 );
		ASSERT_EQ( kestrel_xml_template_value_set_size( value, test.size, error.get() ), 1 );
		// The value is stored through the array's intptr_t entry type and read back by the free
		// callback below.
		ASSERT_EQ( stash_array_set_entry_by_index( values, 0, reinterpret_cast<intptr_t *>( value ), error.get() ), 1 );

		binxml_test::document_owner document;
		const int result = kestrel_xml_document_read_with_template_values( document.get(), data.data(), data.size(), 0,
		 1252, 1, values, error.get() );

		// A case with non-empty expected xml must succeed; the rest must fail.
		EXPECT_EQ( result, *test.xml != 0 ? 1 : -1 ) << error.text();
		// On success the error text is empty, so first_message gives "" to match.
		EXPECT_EQ( first_message( error.text() ), test.first_message );

		if( result == 1 )
		{
			EXPECT_EQ( binxml_test::render_utf8( document.get()->root_xml_tag, error ), test.xml );
		}
		// The callback turns each entry back into a template value and frees it; the array's free
		// returns its result.
		stash_array_free( &values, []( intptr_t **entry, mishap_error_t **entry_error ) {
			return kestrel_xml_template_value_free( reinterpret_cast<kestrel_xml_template_value_t **>( entry ), entry_error );
		}, nullptr );
	}
}

TEST( template_values, format_checks )
{
	struct failure_case
	{
		const char *name;
		std::vector<uint8_t> document;
		std::string message; /* the first message */
	};
	// <E>%0</E>, shared by most cases below.
	const auto data_element = substituted_element( u"E", 0 );
	const std::string substitute = "kestrel_xml_document_substitute_template_value: ";
	const std::string values_block = "kestrel_xml_document_read_template_instance_values: ";
	std::vector<failure_case> cases = {
		{ "uint32 of 2 bytes", instance_document( data_element, { { 0x08, { 1, 2 } } } ),
		  substitute + "invalid substitution value data size value out of bounds." },
		{ "GUID of 15 bytes", instance_document( data_element, { { 0x0f, std::vector<uint8_t>( 15 ) } } ),
		  substitute + "invalid substitution value data size value out of bounds." },
		{ "size of 2 bytes", instance_document( data_element, { { 0x10, { 1, 2 } } } ),
		  substitute + "unsupported value data size: 2." },
		{ "odd UTF-16 value", instance_document( data_element, { { 0x01, { 'a', 0, 'b' } } } ),
		  substitute + "invalid UTF-16 substitution value data size value out of bounds." },
		{ "uint32 array of 10 bytes", instance_document( data_element, { { 0x88, std::vector<uint8_t>( 10 ) } } ),
		  substitute + "invalid template value size value out of bounds." },
		{ "odd UTF-16 array", instance_document( data_element, { { 0x81, { 'a', 0, 0, 0, 'b' } } } ),
		  substitute + "invalid UTF-16 template value data size value out of bounds." },
		{ "index past the values", instance_document( substituted_element( u"E", 1 ), { { 0x01, {} } } ),
		  "stash_array_get_entry_by_index: invalid entry index value out of bounds." },
		{ "text before a uint32", instance_document(
		   []( writer &out ) {
			   const size_t element = out.open_element( u"E" );
			   out.close_start().value_text( u"t" ).substitution( 0 ).end_element( element );
		   },
		   { { 0x08, { 1, 0, 0, 0 } } } ),
		  "kestrel_xml_tag_set_value_type: invalid value type value mismatch." },
		{ "text after an array item", instance_document(
		   []( writer &out ) {
			   const size_t element = out.open_element( u"E" );
			   out.close_start().substitution( 0 ).value_text( u"t" ).end_element( element );
		   },
		   { { 0x81, utf16le( std::u16string( u"a\0b", 3 ) ) } } ),
		  "kestrel_xml_document_read_element: invalid template value offset value out of bounds." },
		{ "definition followed by an end-element token", [] {
			 writer out;
			 out.fragment_header();
			 const size_t definition = out.begin_template_instance();
			 out.fragment_header();
			 const size_t element = out.open_element( u"E" );
			 out.close_empty().close_element( element ).u8( 0x04 ).end_definition( definition ).values( {} ).end_of_file().u8( 0 );
			 return out.bytes;
		 }(),
		  "kestrel_xml_document_read_template_instance: invalid binary XML token - unsupported type: 0x04." },
		{ "values block ending the data", [] {
			 writer out;
			 out.fragment_header();
			 const size_t definition = out.begin_template_instance();
			 out.fragment_header();
			 const size_t element = out.open_element( u"E" );
			 // The data ends right after an empty values block: no end-of-file byte and no
			 // trailing zero follow.
			 out.close_empty().close_element( element ).end_of_file().end_definition( definition ).values( {} );
			 return out.bytes;
		 }(),
		  values_block + "invalid binary data size value out of bounds." },
		{ "values data ending the data", [ & ] {
			 std::vector<uint8_t> document = instance_document( data_element, { { 0x01, utf16le( u"x" ) } } );
			 // Cuts the last two bytes, which lie inside the one value's data, so the declared
			 // data runs past the end.
			 document.resize( document.size() - 2 );
			 return document;
		 }(),
		  values_block + "invalid template values data size value out of bounds." },
		{ "2^30 + 1 values", [ & ] {
			 writer out;
			 out.fragment_header();
			 const size_t definition = out.begin_template_instance();
			 out.fragment_header();
			 data_element( out );
			 // A count of 2^30 + 1 with almost no bytes behind it; its descriptors cannot fit in
			 // the data.
			 out.end_of_file().end_definition( definition ).u32( ( 1U << 30 ) + 1 ).u32( 0 ).end_of_file().u8( 0 );
			 return out.bytes;
		 }(),
		  values_block + "invalid template value definitions data size value out of bounds." },
		{ "values whose sizes sum past 32 bits", [ & ] {
			 /* 65537 values of 65535 bytes: 2^32 + 65535 bytes, 65535 in 32 bits. */
			 writer out;
			 out.fragment_header();
			 const size_t definition = out.begin_template_instance();
			 out.fragment_header();
			 data_element( out );
			 // Each descriptor below is a 16-bit size of 0xffff, type 0x01 and a zero byte.
			 out.end_of_file().end_definition( definition ).u32( 65537 );
			 for( int index = 0; index < 65537; index++ )
			 {
				 out.u16( 0xffff ).u8( 0x01 ).u8( 0 );
			 }
			 // Far fewer data bytes follow than the descriptors declare in total.
			 out.raw( std::vector<uint8_t>( 70000, 0 ) );
			 return out.bytes;
		 }(),
		  values_block + "invalid template values data size value out of bounds." },
	};
	// These types must be refused by name. Each is given four zero bytes, and its message prints
	// the type as two hex digits.
	for( uint8_t type : { 0x16, 0x20, 0x22, 0x80, 0x8d, 0x8e, 0x90, 0x93, 0x96, 0xa1, 0xff } )
	{
		char message[ 96 ];
		std::snprintf( message, sizeof( message ), "unsupported value type: 0x%02x.", type );
		cases.push_back( { "unsupported type", instance_document( data_element, { { type, { 0, 0, 0, 0 } } } ),
		                   substitute + message } );
	}
	for( const failure_case &test : cases )
	{
		const auto read = read_document( test.document );

		// Every case must fail, and its first message identifies the check that caught it.
		EXPECT_EQ( read.result, -1 ) << test.name;
		EXPECT_EQ( first_message( read.messages ), test.message ) << test.name << "\n" << read.messages;
	}
}

TEST( template_values, index_past_the_values_names_the_substitution )
{
	// The definition substitutes index 1, but only index 0 exists.
	const auto read = read_document( instance_document( substituted_element( u"E", 1 ), { { 0x01, {} } } ) );

	// The whole chain is compared. Each caller adds one line below the one it called, and the
	// second line names the missing index.
	EXPECT_EQ( read.messages,
	           "stash_array_get_entry_by_index: invalid entry index value out of bounds.\n"
	           "kestrel_xml_document_substitute_template_value: unable to retrieve template value: 1 from array.\n"
	           "kestrel_xml_document_read_normal_substitution: unable to substitute template value.\n"
	           "kestrel_xml_document_read_element: unable to read normal substitution.\n"
	           "kestrel_xml_document_read_template_instance: unable to read element.\n"
	           "kestrel_xml_document_read_fragment: unable to read document template instance.\n"
	           "kestrel_xml_document_read_with_template_values: unable to read fragment header.\n"
	           "kestrel_xml_document_read: unable to read XML document.\n" );
}

/* <name>%first%second</name> as a standalone element at a position. */
std::vector<uint8_t> two_substitutions( size_t base, const std::u16string &name, uint16_t first, uint16_t second )
{
	// Base lets the element be written at the offset it will have inside the values block.
	writer out( base );
	const size_t element = out.open_element( name );
	out.close_start().substitution( first ).substitution( second ).end_element( element );
	return out.bytes;
}

TEST( template_values, work_stays_in_proportion_to_the_data )
{
	/* Three levels of 255-item arrays, each pass of one level reading the
	 * next level again: 255^3 elements from a few hundred bytes. Values: 0
	 * the array, 1 <c>%0%0</c>, 2 <b>%1%0</b>; the definition <a>%2%0</a>. */
	writer out;
	out.fragment_header();
	const size_t definition = out.begin_template_instance();
	out.fragment_header();
	const size_t element = out.open_element( u"a" );
	out.close_start().substitution( 2 ).substitution( 0 ).end_element( element );
	out.end_of_file().end_definition( definition );

	// Data starts after the count and three four-byte descriptors. The array is 255 copies of 7,
	// then c, then b, each placed at its final offset.
	const size_t data = out.position() + 4 + 3 * 4;
	const std::vector<uint8_t> array( 255, 7 );
	const std::vector<uint8_t> c = two_substitutions( data + array.size(), u"c", 0, 0 );
	const std::vector<uint8_t> b = two_substitutions( data + array.size() + c.size(), u"b", 1, 0 );

	out.values( { { 0x84, array }, { 0x21, c }, { 0x21, b } } ).end_of_file().u8( 0 );

	const auto read = read_document( out.bytes );
	// 255 cubed is 16,581,375 elements. The read must stop at the tag limit, not build them.
	EXPECT_EQ( read.result, -1 );
	EXPECT_EQ( read.messages.find( "invalid number of XML tags value exceeds maximum." ) != std::string::npos, true )
	 << read.messages;
	// Keeps the input small, so the failure comes from the work it causes rather than its size.
	EXPECT_LT( out.bytes.size(), 500U );
}

TEST( template_values, copies_stay_in_proportion_to_the_data )
{
	/* A definition with a text of 60000 characters, then 2000 fragments of
	 * 14 bytes whose instances use it again: each copies the text, 240 MB in
	 * all from 150 kB. The text reader that copies past the budget says so. */
	writer out;
	out.fragment_header();
	const size_t first_instance = out.position();
	const size_t definition = out.begin_template_instance();
	out.fragment_header();
	const size_t element = out.open_element( u"E" );
	out.close_start().value_text( std::u16string( 60000, u'x' ) ).end_element( element );
	// The first instance writes the definition, with its 60,000-character text, and an empty
	// values block.
	out.end_of_file().end_definition( definition ).values( {} );

	for( int fragment = 0; fragment < 2000; fragment++ )
	{
		// Each later fragment repeats only a token that points back to that definition, plus an
		// empty values block.
		out.fragment_header().u8( 0x0c ).u8( 0 ).u32( 0 ).u32( static_cast<uint32_t>( first_instance + 10 ) ).values( {} );
	}
	out.end_of_file().u8( 0 );

	const auto read = read_document( out.bytes );
	EXPECT_EQ( read.result, -1 );
	// The first message comes from the text reader, which refuses to copy past the budget.
	EXPECT_EQ( first_message( read.messages ),
	           "kestrel_xml_document_read_value: invalid number of XML tags value exceeds maximum." );

	binxml_test::document_owner document;
	error_handle error;
	// The plain entry point fails the same way, and its error carries the runtime exceeds-maximum
	// code.
	EXPECT_EQ( kestrel_xml_document_read( document.get(), out.bytes.data(), out.bytes.size(), 0, 1252, 1, error.get() ), -1 );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_EXCEEDS_MAXIMUM ) );
}

} // namespace
