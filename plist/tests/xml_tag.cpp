/*
 * Checks the XML tag tree: building a root with attributes, values and child tags, reading
 * children back by index, mapping tag names to value types, comparing names and rejecting bad
 * arguments. Calls return 1 on success and -1 on failure, with messages in the error.
 * error_capture collects those messages so a test can check the whole backtrace or only its first
 * entry. Tags are made with sorrel_xml_tag_initialize and released with sorrel_xml_tag_free, which
 * nulls the caller's pointer.
 */
#include "plist/sorrel_xml_tag.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "plist/tests/plist_test_support.h"

namespace {

using plist_test::data_of;
using plist_test::error_capture;
using plist_test::tree_text;

// Expects creation to succeed; the shown calls leave the output null when it fails, so a failed
// creation returns null.
sorrel_xml_tag_t *new_tag( const std::string &name )
{
	sorrel_xml_tag_t *tag = nullptr;
	EXPECT_EQ( sorrel_xml_tag_initialize( &tag, data_of( name ), name.size(), nullptr ), 1 );
	return tag;
}

TEST( xml_tag, builds_and_frees_a_tree )
{
	sorrel_xml_tag_t *root  = new_tag( "plist" );
	sorrel_xml_tag_t *child = new_tag( "string" );

	// The lengths 7 and 3 are the byte counts of "version" and "1.0".
	EXPECT_EQ( sorrel_xml_tag_append_attribute( root, data_of( "version" ), 7, data_of( "1.0" ), 3, nullptr ), 1 );
	EXPECT_EQ( sorrel_xml_tag_set_value( child, data_of( "old" ), 3, nullptr ), 1 );
	// Setting a value again replaces the old one, and only the given length is used: "new!" with
	// length 3 is stored as "new".
	EXPECT_EQ( sorrel_xml_tag_set_value( child, data_of( "new!" ), 3, nullptr ), 1 );
	// The appended children are not freed on their own here; they go only through root.
	EXPECT_EQ( sorrel_xml_tag_append_element( root, child, nullptr ), 1 );
	EXPECT_EQ( sorrel_xml_tag_append_element( root, new_tag( "empty" ), nullptr ), 1 );

	sorrel_xml_tag_t *empty = nullptr;
	// Elements are numbered from 0 in the order they were appended, so index 1 is the "empty" tag.
	ASSERT_EQ( sorrel_xml_tag_get_element( root, 1, &empty, nullptr ), 1 );
	EXPECT_EQ( sorrel_xml_tag_set_value( empty, data_of( "" ), 0, nullptr ), 1 );
	// An empty value of length 0 still gets a value_size of 1.
	EXPECT_EQ( empty->value_size, 1u );

	EXPECT_EQ( tree_text( root ), "plist version=1.0\n  string \"new\"\n  empty \"\"\n" );

	int32_t count = 0;
	EXPECT_EQ( sorrel_xml_tag_get_number_of_elements( root, &count, nullptr ), 1 );
	EXPECT_EQ( count, 2 );

	error_capture error;
	sorrel_xml_tag_t *absent = nullptr;
	// With two elements, index 2 is out of range. The backtrace lists the innermost message first,
	// then the caller's.
	EXPECT_EQ( sorrel_xml_tag_get_element( root, 2, &absent, error.handle() ), -1 );
	EXPECT_EQ( error.backtrace(), "stash_array_get_entry_by_index: invalid entry index value out of bounds.\n"
	                              "sorrel_xml_tag_get_element: unable to retrieve entry: 2.\n" );

	EXPECT_EQ( sorrel_xml_tag_free( &root, nullptr ), 1 );
	EXPECT_EQ( root, nullptr );
	// Freeing through a pointer that is already null returns 1.
	EXPECT_EQ( sorrel_xml_tag_free( &root, nullptr ), 1 );
}

TEST( xml_tag, value_types_and_names )
{
	const struct
	{
		const char *name;
		int32_t value_type;
	} cases[] = {
		{ "array", SORREL_VALUE_TYPE_ARRAY }, { "data", SORREL_VALUE_TYPE_BINARY_DATA }, { "true", SORREL_VALUE_TYPE_BOOLEAN },
		{ "false", SORREL_VALUE_TYPE_BOOLEAN }, { "date", SORREL_VALUE_TYPE_DATE }, { "dict", SORREL_VALUE_TYPE_DICTIONARY },
		{ "real", SORREL_VALUE_TYPE_FLOATING_POINT }, { "integer", SORREL_VALUE_TYPE_INTEGER },
		{ "string", SORREL_VALUE_TYPE_STRING }, { "String", SORREL_VALUE_TYPE_UNKNOWN }, { "dic", SORREL_VALUE_TYPE_UNKNOWN },
		{ "dicts", SORREL_VALUE_TYPE_UNKNOWN }, { "key", SORREL_VALUE_TYPE_UNKNOWN },
	};
	// A name maps to a type only on an exact, case-sensitive match, so "String", "dic", "dicts"
	// and "key" give SORREL_VALUE_TYPE_UNKNOWN.
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		sorrel_xml_tag_t *tag = new_tag( test_case.name );
		int32_t value_type    = -1;

		EXPECT_EQ( sorrel_xml_tag_get_value_type( tag, &value_type, nullptr ), 1 );
		EXPECT_EQ( value_type, test_case.value_type );

		const std::string name = test_case.name;
		// compare_name returns 1 only when both the length and the bytes agree. One byte more or
		// less gives 0, so neither a prefix nor an extension matches.
		EXPECT_EQ( sorrel_xml_tag_compare_name( tag, data_of( name ), name.size(), nullptr ), 1 );
		EXPECT_EQ( sorrel_xml_tag_compare_name( tag, data_of( name + "x" ), name.size() + 1, nullptr ), 0 );
		EXPECT_EQ( sorrel_xml_tag_compare_name( tag, data_of( name ), name.size() - 1, nullptr ), 0 );
		EXPECT_EQ( sorrel_xml_tag_free( &tag, nullptr ), 1 );
	}
}

TEST( xml_tag, argument_checks )
{
	sorrel_xml_tag_t *tag             = new_tag( "a" );
	sorrel_xml_tag_t *absent          = nullptr;
	sorrel_xml_attribute_t *attribute = nullptr;
	// Only a non-null pointer, so sorrel_xml_attribute_initialize reports that its output is
	// already set.
	sorrel_xml_attribute_t *existing  = reinterpret_cast<sorrel_xml_attribute_t *>( tag );
	int32_t value_type                = 0;
	const uint8_t *text               = data_of( "x" );
	// 134217728 bytes is rejected as too large by the tag and attribute initializers and by
	// set_value alike.
	const size_t too_long             = 134217728;

	const struct
	{
		std::string expected;
		// Each call receives the error handle so the first message it records can be compared.
		std::function<int( mishap_error_t ** )> call;
	} cases[] = {
		{ "sorrel_xml_tag_initialize: invalid XML plist tag.",
		  [ & ]( auto e ) { return sorrel_xml_tag_initialize( nullptr, text, 1, e ); } },
		{ "sorrel_xml_tag_initialize: invalid XML plist tag value already set.",
		  [ & ]( auto e ) { return sorrel_xml_tag_initialize( &tag, text, 1, e ); } },
		{ "sorrel_xml_tag_initialize: invalid name.",
		  [ & ]( auto e ) { return sorrel_xml_tag_initialize( &absent, nullptr, 1, e ); } },
		{ "sorrel_xml_tag_initialize: invalid name length value out of bounds.",
		  [ & ]( auto e ) { return sorrel_xml_tag_initialize( &absent, text, 0, e ); } },
		{ "sorrel_xml_tag_initialize: invalid name length value out of bounds.",
		  [ & ]( auto e ) { return sorrel_xml_tag_initialize( &absent, text, too_long, e ); } },
		{ "sorrel_xml_tag_free: invalid XML plist tag.", [ & ]( auto e ) { return sorrel_xml_tag_free( nullptr, e ); } },
		{ "sorrel_xml_tag_get_value_type: invalid XML plist tag.",
		  [ & ]( auto e ) { return sorrel_xml_tag_get_value_type( nullptr, &value_type, e ); } },
		{ "sorrel_xml_tag_get_value_type: invalid value type.",
		  [ & ]( auto e ) { return sorrel_xml_tag_get_value_type( tag, nullptr, e ); } },
		{ "sorrel_xml_tag_compare_name: invalid XML plist tag.",
		  [ & ]( auto e ) { return sorrel_xml_tag_compare_name( nullptr, text, 1, e ); } },
		{ "sorrel_xml_tag_compare_name: invalid name.",
		  [ & ]( auto e ) { return sorrel_xml_tag_compare_name( tag, nullptr, 1, e ); } },
		{ "sorrel_xml_tag_compare_name: invalid name length value exceeds maximum.",
		  [ & ]( auto e ) { return sorrel_xml_tag_compare_name( tag, text, static_cast<size_t>( INT64_MAX ), e ); } },
		{ "sorrel_xml_tag_set_value: invalid XML plist tag.",
		  [ & ]( auto e ) { return sorrel_xml_tag_set_value( nullptr, text, 1, e ); } },
		{ "sorrel_xml_tag_set_value: invalid value.",
		  [ & ]( auto e ) { return sorrel_xml_tag_set_value( tag, nullptr, 1, e ); } },
		{ "sorrel_xml_tag_set_value: invalid value length value exceeds maximum allocation size.",
		  [ & ]( auto e ) { return sorrel_xml_tag_set_value( tag, text, too_long, e ); } },
		{ "sorrel_xml_tag_append_attribute: invalid XML plist tag.",
		  [ & ]( auto e ) { return sorrel_xml_tag_append_attribute( nullptr, text, 1, text, 1, e ); } },
		{ "sorrel_xml_attribute_initialize: invalid name length value out of bounds.",
		  [ & ]( auto e ) { return sorrel_xml_tag_append_attribute( tag, text, 0, text, 1, e ); } },
		{ "sorrel_xml_tag_append_element: invalid XML plist tag.",
		  [ & ]( auto e ) { return sorrel_xml_tag_append_element( nullptr, tag, e ); } },
		{ "sorrel_xml_tag_append_element: invalid XML plist element tag.",
		  [ & ]( auto e ) { return sorrel_xml_tag_append_element( tag, nullptr, e ); } },
		{ "sorrel_xml_tag_get_number_of_elements: invalid XML plist tag.",
		  [ & ]( auto e ) { return sorrel_xml_tag_get_number_of_elements( nullptr, &value_type, e ); } },
		{ "stash_array_get_number_of_entries: invalid number of entries.",
		  [ & ]( auto e ) { return sorrel_xml_tag_get_number_of_elements( tag, nullptr, e ); } },
		{ "sorrel_xml_tag_get_element: invalid XML plist tag.",
		  [ & ]( auto e ) { return sorrel_xml_tag_get_element( nullptr, 0, &absent, e ); } },
		{ "sorrel_xml_attribute_initialize: invalid XML attribute.",
		  [ & ]( auto e ) { return sorrel_xml_attribute_initialize( nullptr, text, 1, text, 1, e ); } },
		{ "sorrel_xml_attribute_initialize: invalid XML attribute value already set.",
		  [ & ]( auto e ) { return sorrel_xml_attribute_initialize( &existing, text, 1, text, 1, e ); } },
		{ "sorrel_xml_attribute_initialize: invalid name.",
		  [ & ]( auto e ) { return sorrel_xml_attribute_initialize( &attribute, nullptr, 1, text, 1, e ); } },
		{ "sorrel_xml_attribute_initialize: invalid name length value out of bounds.",
		  [ & ]( auto e ) { return sorrel_xml_attribute_initialize( &attribute, text, too_long, text, 1, e ); } },
		{ "sorrel_xml_attribute_initialize: invalid value.",
		  [ & ]( auto e ) { return sorrel_xml_attribute_initialize( &attribute, text, 1, nullptr, 1, e ); } },
		{ "sorrel_xml_attribute_initialize: invalid value length value out of bounds.",
		  [ & ]( auto e ) { return sorrel_xml_attribute_initialize( &attribute, text, 1, text, 0, e ); } },
		{ "sorrel_xml_attribute_initialize: invalid value length value out of bounds.",
		  [ & ]( auto e ) { return sorrel_xml_attribute_initialize( &attribute, text, 1, text, too_long, e ); } },
		{ "sorrel_xml_attribute_free: invalid XML attribute.",
		  [ & ]( auto e ) { return sorrel_xml_attribute_free( nullptr, e ); } },
	};
	for( const auto &test_case : cases )
	{
		error_capture error;
		EXPECT_EQ( test_case.call( error.handle() ), -1 ) << test_case.expected;
		// first() is the first message recorded, from the innermost check. So a zero attribute
		// name length reports sorrel_xml_attribute_initialize's message, and a null count reports
		// stash_array_get_number_of_entries's.
		EXPECT_EQ( error.first(), test_case.expected );
	}
	// Failed initializations leave their output pointers null.
	EXPECT_EQ( absent, nullptr );
	EXPECT_EQ( attribute, nullptr );
	// Freeing through a pointer to a null attribute returns 1.
	EXPECT_EQ( sorrel_xml_attribute_free( &attribute, nullptr ), 1 );

	/* A value that cannot be set leaves the tag without one. */
	EXPECT_EQ( tag->value, nullptr );
	EXPECT_EQ( tag->value_size, 0u );
	EXPECT_EQ( sorrel_xml_tag_free( &tag, nullptr ), 1 );
}

} // namespace
