/*
 * The XML tag: life cycle, building, the value and name accessors, and the
 * lookups by name without regard to case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binxml/kestrel_xml_tag.h"
#include "binxml/tests/binxml_test_support.h"

using binxml_test::error_handle;
using binxml_test::tag_owner;
using binxml_test::utf16le;

namespace {

// A name in the form the setter takes: the UTF-16 bytes from utf16le with a two-byte terminator
// added.
std::vector<uint8_t> name_data( const std::u16string &name )
{
	std::vector<uint8_t> data = utf16le( name );
	data.insert( data.end(), { 0, 0 } );
	return data;
}

// A new tag with that name, left with the element type that initialize gives.
kestrel_xml_tag_t *named( const std::u16string &name )
{
	kestrel_xml_tag_t *tag = nullptr;
	const std::vector<uint8_t> data = name_data( name );

	EXPECT_EQ( kestrel_xml_tag_initialize( &tag, nullptr ), 1 );
	EXPECT_EQ( kestrel_xml_tag_set_name_data( tag, data.data(), data.size(), 1200, nullptr ), 1 );
	return tag;
}

// The name in UTF-8, or '?' when its size cannot be had, as for a tag with no name; the size
// counts the terminator, which is popped.
std::string utf8_name( kestrel_xml_tag_t *tag )
{
	size_t size = 0;

	if( kestrel_xml_tag_get_utf8_name_size( tag, &size, nullptr ) != 1 )
	{
		return "?";
	}
	std::string name( size, '\0' );
	EXPECT_EQ( kestrel_xml_tag_get_utf8_name( tag, reinterpret_cast<uint8_t *>( name.data() ), size, nullptr ), 1 );
	name.pop_back();
	return name;
}

TEST( tag, life_cycle )
{
	error_handle error;
	kestrel_xml_tag_t *tag = nullptr;

	// Freeing through a pointer that already holds null succeeds; only a null address is refused.
	EXPECT_EQ( kestrel_xml_tag_free( &tag, error.get() ), 1 );
	EXPECT_EQ( kestrel_xml_tag_free( nullptr, error.get() ), -1 );
	EXPECT_EQ( error.first(), "kestrel_xml_tag_free: invalid XML tag." );
	error.clear();

	ASSERT_EQ( kestrel_xml_tag_initialize( &tag, error.get() ), 1 );
	EXPECT_EQ( tag->type, KESTREL_XML_TAG_TYPE_ELEMENT );
	EXPECT_EQ( tag->name, nullptr );
	EXPECT_EQ( tag->value, nullptr );
	EXPECT_EQ( tag->value_type, 0 );
	EXPECT_EQ( tag->flags, 0 );

	/* The arrays come with the first entry; until then they read as empty. */
	EXPECT_EQ( tag->attributes, nullptr );
	EXPECT_EQ( tag->elements, nullptr );

	kestrel_xml_tag_t *kept = tag;
	// Initialize refuses an output that already holds a tag, and leaves it as it was.
	EXPECT_EQ( kestrel_xml_tag_initialize( &tag, error.get() ), -1 );
	EXPECT_EQ( error.first(), "kestrel_xml_tag_initialize: invalid XML tag value already set." );
	EXPECT_EQ( tag, kept );

	/* A subtree of sub tags and attributes goes with its root (the leak
	 * checker sees what would stay). */
	kestrel_xml_tag_t *child = named( u"child" );
	// Appending hands the tag over: the attribute, the grandchild and the child are all freed by
	// freeing tag, which also sets the pointer to null.
	ASSERT_EQ( kestrel_xml_tag_append_attribute( child, named( u"attribute" ), nullptr ), 1 );
	ASSERT_EQ( kestrel_xml_tag_append_element( child, named( u"grandchild" ), nullptr ), 1 );
	ASSERT_EQ( kestrel_xml_tag_append_element( tag, child, nullptr ), 1 );
	ASSERT_EQ( kestrel_xml_tag_set_value_type( tag, MORSEL_VALUE_TYPE_UTF16_STRING, nullptr ), 1 );
	EXPECT_EQ( kestrel_xml_tag_free( &tag, error.get() ), 1 );
	EXPECT_EQ( tag, nullptr );
}

TEST( tag, building )
{
	tag_owner owner;
	kestrel_xml_tag_t *tag = owner.get();
	error_handle error;

	/* Types and flags. */
	EXPECT_EQ( kestrel_xml_tag_set_type( tag, KESTREL_XML_TAG_TYPE_PI, error.get() ), 1 );
	// An unsupported type fails with an argument error and keeps the type set before it.
	EXPECT_EQ( kestrel_xml_tag_set_type( tag, 3, error.get() ), -1 );
	EXPECT_EQ( error.first(), "kestrel_xml_tag_set_type: unsupported tag type: 0x03." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE ) );
	EXPECT_EQ( tag->type, KESTREL_XML_TAG_TYPE_PI );
	error.clear();

	uint8_t flags = 0xff;
	// Only 0x01 and 0x00 are tried as accepted flags; each reads back as set, while 0x02 below is
	// refused.
	for( const uint8_t accepted : { 0x01, 0x00 } )
	{
		EXPECT_EQ( kestrel_xml_tag_set_flags( tag, accepted, error.get() ), 1 );
		EXPECT_EQ( kestrel_xml_tag_get_flags( tag, &flags, error.get() ), 1 );
		EXPECT_EQ( flags, accepted );
	}
	EXPECT_EQ( kestrel_xml_tag_set_flags( tag, 0x02, error.get() ), -1 );
	EXPECT_EQ( error.first(), "kestrel_xml_tag_set_flags: unsupported flags: 0x02." );
	error.clear();

	/* Appending takes tags, not null. */
	EXPECT_EQ( kestrel_xml_tag_append_attribute( tag, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.first(), "kestrel_xml_tag_append_attribute: invalid attribute XML tag." );
	error.clear();
	EXPECT_EQ( kestrel_xml_tag_append_element( tag, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.first(), "kestrel_xml_tag_append_element: invalid element XML tag." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE ) );
	error.clear();

	/* One name, kept when a second is refused. */
	const std::vector<uint8_t> first = name_data( u"first" );
	const std::vector<uint8_t> second = name_data( u"second" );
	EXPECT_EQ( kestrel_xml_tag_set_name_data( tag, first.data(), first.size(), 1200, error.get() ), 1 );
	// The second name is refused, and the first is still the one read back.
	EXPECT_EQ( kestrel_xml_tag_set_name_data( tag, second.data(), second.size(), 1200, error.get() ), -1 );
	EXPECT_EQ( error.first(), "kestrel_xml_tag_set_name_data: unable to create name." );
	EXPECT_EQ( utf8_name( tag ), "first" );
}

TEST( tag, values )
{
	tag_owner owner;
	kestrel_xml_tag_t *tag = owner.get();
	error_handle error;
	size_t size = 99;
	uint8_t text[ 16 ] = {};
	morsel_value_t *value = nullptr;

	/* Without a value the typed value reports the missing value. */
	EXPECT_EQ( kestrel_xml_tag_set_value_format_flags( tag, 1, error.get() ), -1 );
	// The format flags go to the value, so with no value the error passes up from
	// morsel_value_set_format_flags; getting the value meanwhile succeeds and gives null.
	EXPECT_EQ( error.text(), "morsel_value_set_format_flags: invalid value.\n"
	                         "kestrel_xml_tag_set_value_format_flags: unable to set value format flags.\n" );
	error.clear();
	EXPECT_EQ( kestrel_xml_tag_get_value( tag, &value, error.get() ), 1 );
	EXPECT_EQ( value, nullptr );

	/* A value type without data: size 0, and no text. */
	ASSERT_EQ( kestrel_xml_tag_set_value_type( tag, MORSEL_VALUE_TYPE_UTF16_STRING, error.get() ), 1 );
	// With a type but no data the size is 0, yet copying out fails even into 16 bytes.
	EXPECT_EQ( kestrel_xml_tag_get_utf8_value_size( tag, &size, error.get() ), 1 );
	EXPECT_EQ( size, 0U );
	EXPECT_EQ( kestrel_xml_tag_get_utf8_value_size( tag, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.first(), "kestrel_xml_tag_get_utf8_value_size: invalid UTF-8 string size." );
	error.clear();
	EXPECT_EQ( kestrel_xml_tag_get_utf8_value( tag, text, sizeof( text ), error.get() ), -1 );
	EXPECT_EQ( error.first(), "kestrel_xml_tag_get_utf8_value: unable to copy value to UTF-8 string." );
	error.clear();

	/* Appended entries, then data set in their place: one entry. */
	const std::vector<uint8_t> ab = utf16le( u"ab" );
	const std::vector<uint8_t> cde = utf16le( u"cde" );
	int32_t entry_index = -1;
	// The entry index counts the appends from 0.
	ASSERT_EQ( kestrel_xml_tag_append_value_data( tag, ab.data(), ab.size(), 1200, &entry_index, error.get() ), 1 );
	EXPECT_EQ( entry_index, 0 );
	ASSERT_EQ( kestrel_xml_tag_append_value_data( tag, cde.data(), cde.size(), 1200, &entry_index, error.get() ), 1 );
	EXPECT_EQ( entry_index, 1 );
	EXPECT_EQ( kestrel_xml_tag_get_utf8_value_size( tag, &size, error.get() ), 1 );
	EXPECT_EQ( size, 3U );

	ASSERT_EQ( kestrel_xml_tag_set_value_format_flags( tag, 0, error.get() ), 1 );
	// Setting data replaces the entries with one: 4 bytes of the UTF-16 'cde' are 'cd', so the
	// UTF-8 size is 2 characters plus the terminator, 3.
	ASSERT_EQ( kestrel_xml_tag_set_value_data( tag, cde.data(), 4, 1200, error.get() ), 1 );
	int32_t entries = 0;
	ASSERT_EQ( morsel_value_get_number_of_value_entries( tag->value, &entries, error.get() ), 1 );
	EXPECT_EQ( entries, 1 );

	/* The same type again keeps the value; another is a mismatch. */
	EXPECT_EQ( kestrel_xml_tag_set_value_type( tag, MORSEL_VALUE_TYPE_UTF16_STRING, error.get() ), 1 );
	// Setting the same type again keeps the value; a different type is refused as a runtime
	// out-of-bounds error, and the value stays.
	EXPECT_EQ( kestrel_xml_tag_set_value_type( tag, MORSEL_VALUE_TYPE_UINT32, error.get() ), -1 );
	EXPECT_EQ( error.first(), "kestrel_xml_tag_set_value_type: invalid value type value mismatch." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS ) );
	error.clear();

	ASSERT_EQ( kestrel_xml_tag_get_utf8_value_size( tag, &size, error.get() ), 1 );
	EXPECT_EQ( size, 3U );
	ASSERT_EQ( kestrel_xml_tag_get_utf8_value( tag, text, size, error.get() ), 1 );
	EXPECT_EQ( std::string( reinterpret_cast<char *>( text ) ), "cd" );

	uint16_t wide[ 4 ] = {};
	ASSERT_EQ( kestrel_xml_tag_get_utf16_value_size( tag, &size, error.get() ), 1 );
	EXPECT_EQ( size, 3U );
	// The UTF-16 size is also 3 units, 'cd' and its terminator, so 4 units give room.
	ASSERT_EQ( kestrel_xml_tag_get_utf16_value( tag, wide, 4, error.get() ), 1 );
	EXPECT_EQ( std::u16string( reinterpret_cast<char16_t *>( wide ) ), u"cd" );

	/* The first string of an array, with the bytes it took. */
	const std::vector<uint8_t> strings = utf16le( std::u16string( u"xy\0z", 4 ) );
	// The bytes of 'xy', a terminator and 'z': only the first string is taken, and the 6 returned
	// is the bytes it used, 'xy' and its two-byte terminator.
	EXPECT_EQ( kestrel_xml_tag_set_value_strings_array( tag, strings.data(), strings.size(), 1200, error.get() ), 6 );
	ASSERT_EQ( kestrel_xml_tag_get_utf8_value( tag, text, sizeof( text ), error.get() ), 1 );
	EXPECT_EQ( std::string( reinterpret_cast<char *>( text ) ), "xy" );
}

TEST( tag, lookups_by_name )
{
	tag_owner owner;
	kestrel_xml_tag_t *tag = owner.get();
	error_handle error;
	kestrel_xml_tag_t *found = nullptr;

	// With no attributes yet the lookup returns 0, not found, rather than an error.
	EXPECT_EQ( kestrel_xml_tag_get_attribute_by_utf8_name( tag, reinterpret_cast<const uint8_t *>( "Name" ), 4, &found,
	            error.get() ), 0 );

	ASSERT_EQ( kestrel_xml_tag_append_attribute( tag, named( u"Other" ), nullptr ), 1 );
	kestrel_xml_tag_t *name_attribute = named( u"Name" );
	ASSERT_EQ( kestrel_xml_tag_append_attribute( tag, name_attribute, nullptr ), 1 );
	kestrel_xml_tag_t *first_child = named( u"Data" );
	ASSERT_EQ( kestrel_xml_tag_append_element( tag, first_child, nullptr ), 1 );
	ASSERT_EQ( kestrel_xml_tag_append_element( tag, named( u"DATA" ), nullptr ), 1 );
	ASSERT_EQ( kestrel_xml_tag_append_element( tag, named( u"caf\u00e9" ), nullptr ), 1 );

	struct lookup_case
	{
		const char *name;
		size_t length;
		int result;
	};
	// Matching ignores case but needs the whole name; the length counts characters without the
	// terminator, so 'Name' with length 5 fails, as do a prefix, a longer name and the empty name,
	// and a result of 0 leaves found null.
	const lookup_case cases[] = {
		{ "name", 4, 1 }, { "NAME", 4, 1 }, { "Name", 4, 1 },
		{ "Name", 5, 0 }, /* the terminator counted */
		{ "Nam", 3, 0 }, { "Names", 5, 0 }, { "", 0, 0 },
	};
	for( const lookup_case &test : cases )
	{
		found = nullptr;
		EXPECT_EQ( kestrel_xml_tag_get_attribute_by_utf8_name( tag, reinterpret_cast<const uint8_t *>( test.name ),
		            test.length, &found, error.get() ), test.result ) << test.name << " " << test.length;
		EXPECT_EQ( found, test.result == 1 ? name_attribute : nullptr );

		// The UTF-16 form widens each byte, keeps the terminator and uses the same length as the
		// UTF-8 case.
		const std::u16string wide( test.name, test.name + std::char_traits<char>::length( test.name ) + 1 );
		found = nullptr;
		EXPECT_EQ( kestrel_xml_tag_get_attribute_by_utf16_name( tag, reinterpret_cast<const uint16_t *>( wide.data() ),
		            test.length, &found, error.get() ), test.result ) << test.name;
	}
	/* Names that differ only in case: the first in index order. */
	found = nullptr;
	// 'Data' and 'DATA' both match 'data'; the one appended first is returned.
	EXPECT_EQ( kestrel_xml_tag_get_element_by_utf8_name( tag, reinterpret_cast<const uint8_t *>( "data" ), 4, &found,
	            error.get() ), 1 );
	EXPECT_EQ( found, first_child );

	/* Non-ASCII names decode on both sides. */
	found = nullptr;
	// The UTF-8 length is in bytes: the name has 4 characters but 5 bytes.
	EXPECT_EQ( kestrel_xml_tag_get_element_by_utf8_name( tag, reinterpret_cast<const uint8_t *>( "caf\xc3\xa9" ), 5, &found,
	            error.get() ), 1 );
	EXPECT_EQ( utf8_name( found ), "caf\xc3\xa9" );

	/* An output that holds a tag fails before looking. */
	EXPECT_EQ( kestrel_xml_tag_get_element_by_utf8_name( tag, reinterpret_cast<const uint8_t *>( "x" ), 1, &found,
	            error.get() ), -1 );
	// found still holds the tag from the lookup above.
	EXPECT_EQ( error.first(), "kestrel_xml_tag_get_element_by_utf8_name: element XML tag already set." );
	error.clear();

	/* An undecodable given name fails. */
	found = nullptr;
	// The byte 0xff alone is not valid UTF-8, so the given name fails to decode; the second error
	// line comes from the lookup.
	EXPECT_EQ( kestrel_xml_tag_get_attribute_by_utf8_name( tag, reinterpret_cast<const uint8_t *>( "\xff" ), 1, &found,
	            error.get() ), -1 );
	EXPECT_EQ( error.text().substr( error.text().find( '\n' ) + 1 ),
	           "kestrel_xml_tag_get_attribute_by_utf8_name: unable to copy UTF-8 string to Unicode character.\n" );
}

TEST( tag, stored_name_that_does_not_decode )
{
	tag_owner owner;
	kestrel_xml_tag_t *tag = owner.get();
	error_handle error;

	/* An unpaired high surrogate, then a tag that would match. */
	kestrel_xml_tag_t *broken = nullptr;
	const std::vector<uint8_t> surrogate = { 0x00, 0xd8, 'x', 0, 0, 0 };
	ASSERT_EQ( kestrel_xml_tag_initialize( &broken, nullptr ), 1 );
	ASSERT_EQ( kestrel_xml_tag_set_name_data( broken, surrogate.data(), surrogate.size(), 1200, nullptr ), 1 );
	ASSERT_EQ( kestrel_xml_tag_append_element( tag, broken, nullptr ), 1 );
	ASSERT_EQ( kestrel_xml_tag_append_element( tag, named( u"x" ), nullptr ), 1 );

	kestrel_xml_tag_t *found = nullptr;
	// The broken name is met first and fails the whole lookup, so the later match 'x' is never
	// reached and found stays null.
	EXPECT_EQ( kestrel_xml_tag_get_element_by_utf8_name( tag, reinterpret_cast<const uint8_t *>( "x" ), 1, &found,
	            error.get() ), -1 );
	EXPECT_EQ( error.text().substr( error.text().find( '\n' ) + 1 ),
	           "kestrel_xml_tag_get_element_by_utf8_name: unable to copy key name to Unicode character.\n" );
	EXPECT_EQ( found, nullptr );

	/* A tag without a name cannot be looked up. */
	error.clear();
	kestrel_xml_tag_t *nameless = nullptr;
	ASSERT_EQ( kestrel_xml_tag_initialize( &nameless, nullptr ), 1 );
	ASSERT_EQ( kestrel_xml_tag_append_attribute( tag, nameless, nullptr ), 1 );
	// This nameless tag is the only attribute, and the lookup fails on its missing name instead of
	// passing over it.
	EXPECT_EQ( kestrel_xml_tag_get_attribute_by_utf8_name( tag, reinterpret_cast<const uint8_t *>( "x" ), 1, &found,
	            error.get() ), -1 );
	EXPECT_EQ( error.text().substr( error.text().find( '\n' ) + 1 ),
	           "kestrel_xml_tag_get_attribute_by_utf8_name: unable to retrieve attribute name value type.\n" );
}

TEST( tag, accessors_by_index )
{
	tag_owner owner;
	kestrel_xml_tag_t *tag = owner.get();
	error_handle error;
	int32_t count = -1;
	kestrel_xml_tag_t *entry = nullptr;

	ASSERT_EQ( kestrel_xml_tag_append_element( tag, named( u"a" ), nullptr ), 1 );
	EXPECT_EQ( kestrel_xml_tag_get_number_of_elements( tag, &count, error.get() ), 1 );
	EXPECT_EQ( count, 1 );
	EXPECT_EQ( kestrel_xml_tag_get_number_of_attributes( tag, &count, error.get() ), 1 );
	EXPECT_EQ( count, 0 );
	EXPECT_EQ( kestrel_xml_tag_get_element_by_index( tag, 0, &entry, error.get() ), 1 );
	EXPECT_EQ( utf8_name( entry ), "a" );
	// Index 1 is past the only element, and -1 below is refused for the attributes, each with the
	// index in its message.
	EXPECT_EQ( kestrel_xml_tag_get_element_by_index( tag, 1, &entry, error.get() ), -1 );
	EXPECT_EQ( error.text().substr( error.text().find( '\n' ) + 1 ),
	           "kestrel_xml_tag_get_element_by_index: unable to retrieve element: 1.\n" );
	error.clear();
	EXPECT_EQ( kestrel_xml_tag_get_attribute_by_index( tag, -1, &entry, error.get() ), -1 );
	EXPECT_EQ( error.text().substr( error.text().find( '\n' ) + 1 ),
	           "kestrel_xml_tag_get_attribute_by_index: unable to retrieve attribute: -1.\n" );
	error.clear();

	/* Name getters of a tag without a name. */
	size_t size = 0;
	// The owner's tag was never given a name, so the UTF-16 name size fails.
	EXPECT_EQ( kestrel_xml_tag_get_utf16_name_size( tag, &size, error.get() ), -1 );
	EXPECT_EQ( error.text().substr( error.text().find( '\n' ) + 1 ),
	           "kestrel_xml_tag_get_utf16_name_size: unable to retrieve size of UTF-16 string of name.\n" );
}

} // namespace
