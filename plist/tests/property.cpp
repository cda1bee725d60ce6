/*
 * Tests the property getters over property lists parsed from short documents: value types derived
 * from tag names, base64 data, unsigned integers, UUID strings, strings, array entries and
 * dictionary members, plus the argument checks with the exact messages each failure leaves. The
 * document fixture owns the parsed list and every property taken from it, and frees the properties
 * before the list because they point at tags of its tree. Most cases reach a value through member,
 * which looks up a key in the top-level dictionary.
 */
#include "plist/sorrel_property.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plist/sorrel_property_list.h"
#include "plist/tests/plist_test_support.h"

namespace {

using plist_test::data_of;
using plist_test::error_capture;

/* A property list read from a document, and properties on it freed with it. */
class document
{
public:
	// EXPECT is used rather than ASSERT, so a document that fails to parse is reported and the
	// fixture is still built.
	explicit document( const std::string &text )
	{
		EXPECT_EQ( sorrel_property_list_initialize( &list_, nullptr ), 1 );
		EXPECT_EQ( sorrel_property_list_copy_from_byte_stream( list_, data_of( text ), text.size(), nullptr ), 1 ) << text;
	}
	document( const document & ) = delete;
	document &operator=( const document & ) = delete;
	~document()
	{
		// Properties are freed first because they point at tags that sorrel_property_list_free
		// releases with the tree.
		for( auto *&property : properties_ )
		{
			EXPECT_EQ( sorrel_property_free( &property, nullptr ), 1 );
		}
		EXPECT_EQ( sorrel_property_list_free( &list_, nullptr ), 1 );
	}

	// Null properties may be kept too, since freeing a null property returns 1.
	sorrel_property_t *keep( sorrel_property_t *property )
	{
		properties_.push_back( property );
		return property;
	}

	// Each call asks for a new root property, which is kept and freed with the fixture.
	sorrel_property_t *root()
	{
		sorrel_property_t *property = nullptr;
		EXPECT_EQ( sorrel_property_list_get_root_property( list_, &property, nullptr ), 1 );
		return keep( property );
	}

	/* The member of the root dictionary named name. */
	sorrel_property_t *member( const std::string &name )
	{
		sorrel_property_t *property = nullptr;
		// The lookup must return 1, so member is only used for names present in the root
		// dictionary.
		EXPECT_EQ( sorrel_property_get_sub_property_by_utf8_name( root(), data_of( name ), name.size(), &property, nullptr ), 1 )
		    << name;
		return keep( property );
	}

private:
	sorrel_property_list_t *list_ = nullptr;
	std::vector<sorrel_property_t *> properties_;
};

std::string tag_name( const sorrel_xml_tag_t *tag )
{
	// "(none)" marks a missing tag or value, so comparisons stay readable when a lookup finds
	// nothing.
	return tag == nullptr ? "(none)" : reinterpret_cast<const char *>( tag->name );
}

std::string tag_value( const sorrel_xml_tag_t *tag )
{
	return tag == nullptr || tag->value == nullptr ? "(none)" : reinterpret_cast<const char *>( tag->value );
}

TEST( property, value_types_from_tag_names )
{
	// Besides the nine known tag names, "Integer" checks that matching is case-sensitive, and key
	// k checks a key tag used as a value.
	document plist( "<dict><key>a</key><array/><key>b</key><data>AA==</data><key>c</key><true/><key>d</key><false/>"
	                "<key>e</key><date>2020-01-01T00:00:00Z</date><key>f</key><dict/><key>g</key><real>1.5</real>"
	                "<key>h</key><integer>1</integer><key>i</key><string>s</string><key>j</key><Integer>1</Integer>"
	                "<key>k</key><key>v</key></dict>" );
	const struct
	{
		const char *member;
		int32_t value_type;
	} cases[] = {
		{ "a", SORREL_VALUE_TYPE_ARRAY }, { "b", SORREL_VALUE_TYPE_BINARY_DATA }, { "c", SORREL_VALUE_TYPE_BOOLEAN },
		{ "d", SORREL_VALUE_TYPE_BOOLEAN }, { "e", SORREL_VALUE_TYPE_DATE }, { "f", SORREL_VALUE_TYPE_DICTIONARY },
		{ "g", SORREL_VALUE_TYPE_FLOATING_POINT }, { "h", SORREL_VALUE_TYPE_INTEGER }, { "i", SORREL_VALUE_TYPE_STRING },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.member );
		// -1 is not a type value, so a getter that returned without storing would be caught.
		int32_t value_type = -1;

		sorrel_property_t *property = plist.member( test_case.member );
		EXPECT_EQ( sorrel_property_get_value_type( property, &value_type, nullptr ), 1 );
		EXPECT_EQ( value_type, test_case.value_type );
		// After a successful get, the derived type is also stored in the property.
		EXPECT_EQ( property->value_type, test_case.value_type ) << "kept once derived";
	}
	for( const char *member : { "j", "k" } )
	{
		SCOPED_TRACE( member );
		error_capture error;
		int32_t value_type = -1;

		// An unknown tag name and a key tag used as a value both fail with an unsupported type,
		// rather than returning UNKNOWN with 1.
		EXPECT_EQ( sorrel_property_get_value_type( plist.member( member ), &value_type, error.handle() ), -1 );
		EXPECT_EQ( error.first(), "sorrel_property_get_value_type: unsupported value type." );
		EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE ) );
	}
}

TEST( property, data_values )
{
	// Whitespace inside data, line feeds and tabs included, is skipped before base64 decoding:
	// "AAEC" gives 00 01 02, and "/w==" gives the single byte ff.
	document plist( "<dict><key>plain</key><data>AAEC</data>"
	                "<key>line feed first</key><data>\n\nAAEC\n</data>"
	                "<key>indented</key><data>\n\t\tAAECAwQF\n\t\tBgcI\n\t\t</data>"
	                "<key>padded</key><data>/w==</data>"
	                "<key>empty</key><data></data>"
	                "<key>bad</key><data>A*==</data></dict>" );
	const struct
	{
		const char *member;
		std::vector<uint8_t> expected;
	} cases[] = {
		{ "plain", { 0, 1, 2 } },
		{ "line feed first", { 0, 1, 2 } },
		{ "indented", { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
		{ "padded", { 0xff } },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.member );
		sorrel_property_t *property = plist.member( test_case.member );
		size_t data_size            = 0;
		error_capture error;

		// The size is asked for first and the buffer is made exactly that size, as a caller would
		// do.
		ASSERT_EQ( sorrel_property_get_value_data_size( property, &data_size, error.handle() ), 1 ) << error.backtrace();
		ASSERT_EQ( data_size, test_case.expected.size() );

		std::vector<uint8_t> data( data_size );
		ASSERT_EQ( sorrel_property_get_value_data( property, data.data(), data.size(), error.handle() ), 1 )
		    << error.backtrace();
		EXPECT_EQ( data, test_case.expected );
	}
	// An empty data element fails like invalid base64 ('*' is not a base64 character): both the
	// size and the copy fail, and the outermost messages are checked.
	for( const char *member : { "empty", "bad" } )
	{
		SCOPED_TRACE( member );
		sorrel_property_t *property = plist.member( member );
		size_t data_size            = 0;
		uint8_t data[ 4 ];
		// Separate error objects keep the size call's messages apart from the copy call's.
		error_capture size_error;
		error_capture data_error;

		EXPECT_EQ( sorrel_property_get_value_data_size( property, &data_size, size_error.handle() ), -1 );
		EXPECT_EQ( size_error.messages().back(),
		           "sorrel_property_get_value_data_size: unable to determine size of base64 encoded data." );
		EXPECT_EQ( sorrel_property_get_value_data( property, data, sizeof( data ), data_error.handle() ), -1 );
		EXPECT_EQ( data_error.messages().back(),
		           "sorrel_property_get_value_data: unable to copy base64 encoded data to byte stream." );
	}
	/* Too small a buffer for the data. */
	uint8_t two[ 2 ];
	error_capture error;
	// Three decoded bytes do not fit in two, so the copy fails.
	EXPECT_EQ( sorrel_property_get_value_data( plist.member( "plain" ), two, sizeof( two ), error.handle() ), -1 );
}

TEST( property, integer_values )
{
	// Decimal numbers, and hexadecimal ones with an 0x or 0X prefix and digits in either case, are
	// accepted up to UINT64_MAX; leading zeros are allowed in both forms.
	const struct
	{
		const char *text;
		uint64_t expected;
		bool converts;
	} cases[] = {
		{ "42", 42, true },
		{ "0", 0, true },
		{ "00042", 42, true },
		{ "18446744073709551615", UINT64_MAX, true },
		{ "0x1F", 31, true },
		{ "0X1f", 31, true },
		{ "0xFFFFffffFFFFffff", UINT64_MAX, true },
		{ "0x0000000000000001", 1, true },
		{ "0x1", 0, false },      /* too short for the hexadecimal form, not decimal */
		{ "0X", 0, false },
		{ "-5", 0, false },       /* unsigned: no sign */
		{ "+5", 0, false },
		{ " 42", 0, false },      /* no blanks around the number */
		{ "42 ", 0, false },
		{ "4x2", 0, false },
		{ "0x1G", 0, false },
		{ "1.5", 0, false },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.text );
		// Each case parses its own document, so the fixture is freed at the end of each iteration.
		document plist( std::string( "<dict><key>n</key><integer>" ) + test_case.text + "</integer></dict>" );
		// The 7 is only a marker; the value is checked only on success.
		uint64_t value = 7;
		error_capture error;

		// Every failure here is reported with the getter's own message as the outermost one.
		EXPECT_EQ( sorrel_property_get_value_integer( plist.member( "n" ), &value, error.handle() ),
		           test_case.converts ? 1 : -1 );
		if( test_case.converts )
		{
			EXPECT_EQ( value, test_case.expected );
		}
		else
		{
			EXPECT_EQ( error.messages().back(), "sorrel_property_get_value_integer: unable to convert value to integer." );
		}
	}
}

TEST( property, integer_values_beyond_64_bits )
{
	// One past UINT64_MAX in decimal and in hexadecimal, and larger values, each fail inside the
	// conversion routine, whose message is the innermost.
	for( const char *text : { "18446744073709551616", "99999999999999999999", "0x10000000000000000", "0X1ffffffffffffffff" } )
	{
		SCOPED_TRACE( text );
		document plist( std::string( "<dict><key>n</key><integer>" ) + text + "</integer></dict>" );
		uint64_t value = 0;
		error_capture error;

		EXPECT_EQ( sorrel_property_get_value_integer( plist.member( "n" ), &value, error.handle() ), -1 );
		EXPECT_EQ( error.first(), "morsel_utf8_string_with_index_copy_to_integer: string too large." );
		EXPECT_EQ( error.messages().back(), "sorrel_property_get_value_integer: unable to convert value to integer." );
	}
}

TEST( property, integer_getter_checks )
{
	// The cases are an empty integer element, a string, and a null output pointer; the last passes
	// the property's own checks and fails only inside the conversion routine.
	document plist( "<dict><key>n</key><integer>1</integer><key>e</key><integer></integer>"
	                "<key>s</key><string>1</string></dict>" );
	uint64_t value = 0;

	const struct
	{
		const char *member;
		uint64_t *value;
		std::string message;
	} cases[] = {
		{ "e", &value, "sorrel_property_get_value_integer: invalid property - invalid value XML tag - missing value." },
		{ "s", &value, "sorrel_property_get_value_integer: unsupported value type." },
		{ "n", nullptr, "morsel_utf8_string_with_index_copy_to_integer: invalid integer value." },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.member );
		error_capture error;

		EXPECT_EQ( sorrel_property_get_value_integer( plist.member( test_case.member ), test_case.value, error.handle() ), -1 );
		// first() is the innermost message, so the failing check is identified even when the
		// getter adds its own.
		EXPECT_EQ( error.first(), test_case.message );
	}
}

/* The expected bytes are Python's uuid.UUID( text ).bytes. */
TEST( property, uuid_strings )
{
	// The 16 bytes keep the order of the hexadecimal digits in the text, and upper- and lower-case
	// digits are both accepted; braces, a missing digit or missing hyphens are refused.
	const struct
	{
		const char *text;
		const char *bytes; /* hexadecimal, or the innermost message of a failure */
		bool converts;
	} cases[] = {
		{ "00112233-4455-6677-8899-aabbccddeeff", "00112233445566778899aabbccddeeff", true },
		{ "6BA7B810-9dad-11D1-80b4-00c04fd430c8", "6ba7b8109dad11d180b400c04fd430c8", true },
		{ "fffe0001-0203-0405-f0e1-d2c3b4a59687", "fffe000102030405f0e1d2c3b4a59687", true },
		{ "{00112233-4455-6677-8899-aabbccddeeff}", "", false },
		{ "00112233-4455-6677-8899-aabbccddeef", "", false },
		{ "00112233445566778899aabbccddeeff", "", false },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.text );
		document plist( std::string( "<dict><key>u</key><string>" ) + test_case.text + "</string></dict>" );
		uint8_t bytes[ 16 ] = {};
		error_capture error;

		const int result =
		    sorrel_property_value_uuid_string_copy_to_byte_stream( plist.member( "u" ), bytes, sizeof( bytes ), error.handle() );

		if( test_case.converts )
		{
			ASSERT_EQ( result, 1 ) << error.backtrace();
			std::string hexadecimal;
			// The 16 output bytes are hex-encoded in lower case to compare against the case's
			// expected text.
			for( const uint8_t byte : bytes )
			{
				static constexpr char digits[] = "0123456789abcdef";
				hexadecimal += digits[ byte >> 4 ];
				hexadecimal += digits[ byte & 0x0f ];
			}
			EXPECT_EQ( hexadecimal, test_case.bytes );
		}
		else
		{
			EXPECT_EQ( result, -1 );
			EXPECT_EQ( error.messages().back(),
			           "sorrel_property_value_uuid_string_copy_to_byte_stream: unable to copy GUID from string." );
		}
	}
	document plist( "<dict><key>u</key><string>00112233-4455-6677-8899-aabbccddeeff</string>"
	                "<key>i</key><integer>1</integer></dict>" );
	uint8_t bytes[ 16 ];

	error_capture small_error;
	// A 15-byte buffer is refused even for a well-formed UUID.
	EXPECT_EQ( sorrel_property_value_uuid_string_copy_to_byte_stream( plist.member( "u" ), bytes, 15, small_error.handle() ),
	           -1 );
	EXPECT_EQ( small_error.messages().back(),
	           "sorrel_property_value_uuid_string_copy_to_byte_stream: unable to copy GUID to byte stream." );

	error_capture type_error;
	EXPECT_EQ( sorrel_property_value_uuid_string_copy_to_byte_stream( plist.member( "i" ), bytes, 16, type_error.handle() ),
	           -1 );
	// A non-string value fails in sorrel_property_get_value_string, so its message comes first and
	// the wrapper's second.
	EXPECT_EQ( type_error.backtrace(), "sorrel_property_get_value_string: unsupported value type.\n"
	                                   "sorrel_property_value_uuid_string_copy_to_byte_stream: unable to retrieve string value.\n" );

	error_capture null_error;
	EXPECT_EQ( sorrel_property_value_uuid_string_copy_to_byte_stream( nullptr, bytes, 16, null_error.handle() ), -1 );
	EXPECT_EQ( null_error.backtrace(), "sorrel_property_value_uuid_string_copy_to_byte_stream: invalid property.\n" );
}

TEST( property, string_values )
{
	// Character references stay as written ("a&#65;" is not decoded), and UTF-8 bytes pass through
	// unchanged.
	document plist( "<dict><key>a</key><string>a&#65;</string><key>b</key><string>\xc3\xa9 x</string>"
	                "<key>c</key><string></string><key>d</key><integer>1</integer></dict>" );
	const struct
	{
		const char *member;
		std::string expected;
	} cases[] = {
		{ "a", "a&#65;" },
		{ "b", "\xc3\xa9 x" },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.member );
		uint8_t *string    = nullptr;
		size_t string_size = 0;

		// The string is a new allocation, released with std::free, and its size counts the
		// terminating NUL: "a&#65;" gives 7.
		ASSERT_EQ( sorrel_property_get_value_string( plist.member( test_case.member ), &string, &string_size, nullptr ), 1 );
		EXPECT_EQ( string_size, test_case.expected.size() + 1 );
		EXPECT_EQ( std::string( reinterpret_cast<char *>( string ), string_size ), test_case.expected + std::string( 1, '\0' ) );
		std::free( string );
	}
	uint8_t *string    = nullptr;
	size_t string_size = 0;
	error_capture empty_error;

	// An empty string element has no value, so it fails instead of giving an empty string.
	EXPECT_EQ( sorrel_property_get_value_string( plist.member( "c" ), &string, &string_size, empty_error.handle() ), -1 );
	EXPECT_EQ( empty_error.first(),
	           "sorrel_property_get_value_string: invalid property - invalid value XML tag - missing value." );

	/* The wrong type fails without touching the caller's string. */
	error_capture type_error;
	EXPECT_EQ( sorrel_property_get_value_string( plist.member( "d" ), &string, &string_size, type_error.handle() ), -1 );
	EXPECT_EQ( type_error.first(), "sorrel_property_get_value_string: unsupported value type." );
	EXPECT_EQ( string, nullptr );
	EXPECT_EQ( string_size, 0u );

	uint8_t existing = 0;
	// A caller's string that is already non-null is refused before anything is copied.
	string           = &existing;
	error_capture set_error;
	EXPECT_EQ( sorrel_property_get_value_string( plist.member( "a" ), &string, &string_size, set_error.handle() ), -1 );
	EXPECT_EQ( set_error.first(), "sorrel_property_get_value_string: invalid string value already set." );
}

TEST( property, array_entries )
{
	// Array a holds four children but only two values, because text children are neither counted
	// nor returned as entries.
	document plist( "<dict><key>a</key><array><integer>1</integer><text>x</text><string>s</string><text/></array>"
	                "<key>e</key><array/><key>t</key><array><text/></array></dict>" );
	sorrel_property_t *array = plist.member( "a" );
	int32_t count            = -1;

	ASSERT_EQ( sorrel_property_get_array_number_of_entries( array, &count, nullptr ), 1 );
	EXPECT_EQ( count, 2 );

	const char *names[] = { "integer", "string" };
	for( int32_t index = 0; index < 2; index++ )
	{
		sorrel_property_t *entry = nullptr;
		// Each entry is a new property, kept so that the fixture frees it.
		ASSERT_EQ( sorrel_property_get_array_entry_by_index( array, index, &entry, nullptr ), 1 );
		plist.keep( entry );
		EXPECT_EQ( tag_name( entry->value_tag ), names[ index ] );
		// Array entries have a value tag but no key tag.
		EXPECT_EQ( entry->key_tag, nullptr );
	}
	sorrel_property_t *entry = nullptr;
	// An index equal to the count returns 0 with no entry, unlike a negative index, which is an
	// error.
	EXPECT_EQ( sorrel_property_get_array_entry_by_index( array, 2, &entry, nullptr ), 0 );
	EXPECT_EQ( entry, nullptr );

	for( const char *member : { "e", "t" } )
	{
		// An empty array and an array of only text children both count 0 entries, and asking
		// either for index 0 returns 0.
		EXPECT_EQ( sorrel_property_get_array_number_of_entries( plist.member( member ), &count, nullptr ), 1 );
		EXPECT_EQ( count, 0 );
		EXPECT_EQ( sorrel_property_get_array_entry_by_index( plist.member( member ), 0, &entry, nullptr ), 0 );
	}
	error_capture index_error;
	EXPECT_EQ( sorrel_property_get_array_entry_by_index( array, -1, &entry, index_error.handle() ), -1 );
	EXPECT_EQ( index_error.first(), "sorrel_property_get_array_entry_by_index: invalid array entry index value out of bounds." );

	error_capture type_error;
	// The root is a dictionary, so asking it for array entries fails with an unsupported type.
	EXPECT_EQ( sorrel_property_get_array_number_of_entries( plist.root(), &count, type_error.handle() ), -1 );
	EXPECT_EQ( type_error.first(), "sorrel_property_get_array_number_of_entries: unsupported value type." );
}

TEST( property, dictionary_members )
{
	// The document covers a key followed by text, a key whose value is another key, an empty key,
	// and a trailing key with no value.
	document plist( "<dict><key>a</key><integer>1</integer><key>b</key><text/><string>s</string>"
	                "<key>k</key><key>v</key><key></key><string>empty</string><key>last</key></dict>" );
	const struct
	{
		const char *name;
		std::string lookup;
		size_t length;
		int result;
		std::string value; /* name and text of the value tag */
	} cases[] = {
		{ "first member", "a", 1, 1, "integer 1" },
		{ "text children passed over", "b", 1, 1, "string s" },
		{ "a key as the value", "k", 1, 1, "key v" },
		{ "absent", "c", 1, 0, "" },
		{ "length counts", "a", 2, 0, "" },
		{ "a key without text matches nothing", "", 0, 0, "" },
		{ "a key without value", "last", 4, 0, "" },
		{ "a value is not a key", "s", 1, 0, "" },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		sorrel_property_t *member = nullptr;

		/* The bytes after the length are the NUL of the lookup. */
		EXPECT_EQ( sorrel_property_get_sub_property_by_utf8_name( plist.root(), data_of( test_case.lookup ), test_case.length,
		                                                          &member, nullptr ),
		           test_case.result );
		// On no match, member stays null and is still kept, since freeing null is accepted.
		plist.keep( member );
		if( test_case.result == 1 )
		{
			EXPECT_EQ( tag_name( member->value_tag ) + " " + tag_value( member->value_tag ), test_case.value );
			// On a match, the property also keeps the key tag, whose text equals the lookup.
			EXPECT_EQ( tag_name( member->key_tag ) + " " + tag_value( member->key_tag ), "key " + test_case.lookup );
		}
	}
}

TEST( property, initialize_checks_the_key_tag )
{
	// A key tag named "string" is refused, and the message names the tag.
	sorrel_xml_tag_t *key   = nullptr;
	sorrel_xml_tag_t *value = nullptr;

	ASSERT_EQ( sorrel_xml_tag_initialize( &key, data_of( "string" ), 6, nullptr ), 1 );
	ASSERT_EQ( sorrel_xml_tag_initialize( &value, data_of( "string" ), 6, nullptr ), 1 );

	sorrel_property_t *property = nullptr;
	error_capture error;

	EXPECT_EQ( sorrel_property_initialize( &property, key, value, error.handle() ), -1 );
	// The failed call leaves the handle null.
	EXPECT_EQ( error.first(), "sorrel_property_initialize: unsupported key tag: string." );
	EXPECT_EQ( property, nullptr );

	error_capture null_error;
	// A null value tag is an error even without a key tag, while a null key with a value tag
	// succeeds, as for array entries.
	EXPECT_EQ( sorrel_property_initialize( &property, nullptr, nullptr, null_error.handle() ), -1 );
	EXPECT_EQ( null_error.first(), "sorrel_property_initialize: invalid value XML tag." );

	ASSERT_EQ( sorrel_property_initialize( &property, nullptr, value, nullptr ), 1 );
	error_capture set_error;
	// A handle that already holds a property is refused.
	EXPECT_EQ( sorrel_property_initialize( &property, nullptr, value, set_error.handle() ), -1 );
	EXPECT_EQ( set_error.first(), "sorrel_property_initialize: invalid property value already set." );

	EXPECT_EQ( sorrel_property_free( &property, nullptr ), 1 );
	EXPECT_EQ( property, nullptr );
	// Freeing twice is accepted because the first call clears the handle.
	EXPECT_EQ( sorrel_property_free( &property, nullptr ), 1 );
	// The property does not own its tags, so they are freed separately.
	EXPECT_EQ( sorrel_xml_tag_free( &key, nullptr ), 1 );
	EXPECT_EQ( sorrel_xml_tag_free( &value, nullptr ), 1 );
}

TEST( property, first_checks_of_the_getters )
{
	// One property has no value tag; the other has a "string" value tag that holds no text.
	sorrel_property_t without_value_tag = { nullptr, nullptr, 0 };
	sorrel_xml_tag_t *tag               = nullptr;
	ASSERT_EQ( sorrel_xml_tag_initialize( &tag, data_of( "string" ), 6, nullptr ), 1 );
	sorrel_property_t without_text = { nullptr, tag, 0 };

	int32_t value_type      = 0;
	size_t size             = 0;
	uint8_t byte            = 0;
	uint8_t *string         = nullptr;
	sorrel_property_t *out  = nullptr;
	// used points at an existing property, to trigger the "already set" checks.
	sorrel_property_t *used = &without_text;

	// The lambda runs a call with a fresh error object, expects -1 and returns the innermost
	// message.
	const auto message = [ & ]( auto call ) {
		error_capture error;
		EXPECT_EQ( call( error.handle() ), -1 );
		return error.first();
	};
	// The cases show what each getter checks first: the property and its value tag, then the
	// output arguments, then the value type; get_value_string checks for text before its output
	// pointer.
	const struct
	{
		std::string expected;
		std::function<int( mishap_error_t ** )> call;
	} cases[] = {
		{ "sorrel_property_get_value_type: invalid property.",
		  [ & ]( auto e ) { return sorrel_property_get_value_type( nullptr, &value_type, e ); } },
		{ "sorrel_property_get_value_type: invalid property - missing value XML tag.",
		  [ & ]( auto e ) { return sorrel_property_get_value_type( &without_value_tag, &value_type, e ); } },
		{ "sorrel_property_get_value_type: invalid value type.",
		  [ & ]( auto e ) { return sorrel_property_get_value_type( &without_text, nullptr, e ); } },
		{ "sorrel_property_get_value_data_size: invalid data size.",
		  [ & ]( auto e ) { return sorrel_property_get_value_data_size( &without_text, nullptr, e ); } },
		{ "sorrel_property_get_value_data_size: unsupported value type.",
		  [ & ]( auto e ) { return sorrel_property_get_value_data_size( &without_text, &size, e ); } },
		{ "sorrel_property_get_value_data: invalid data.",
		  [ & ]( auto e ) { return sorrel_property_get_value_data( &without_text, nullptr, 1, e ); } },
		{ "sorrel_property_get_value_data: invalid data size value exceeds maximum.",
		  [ & ]( auto e ) { return sorrel_property_get_value_data( &without_text, &byte, SIZE_MAX, e ); } },
		{ "sorrel_property_get_value_string: invalid property - missing value XML tag.",
		  [ & ]( auto e ) { return sorrel_property_get_value_string( &without_value_tag, &string, &size, e ); } },
		{ "sorrel_property_get_value_string: invalid property - invalid value XML tag - missing value.",
		  [ & ]( auto e ) { return sorrel_property_get_value_string( &without_text, nullptr, &size, e ); } },
		{ "sorrel_property_get_array_number_of_entries: invalid number of entries.",
		  [ & ]( auto e ) { return sorrel_property_get_array_number_of_entries( &without_text, nullptr, e ); } },
		{ "sorrel_property_get_array_entry_by_index: invalid array entry.",
		  [ & ]( auto e ) { return sorrel_property_get_array_entry_by_index( &without_text, 0, nullptr, e ); } },
		{ "sorrel_property_get_array_entry_by_index: invalid array entry value already set.",
		  [ & ]( auto e ) { return sorrel_property_get_array_entry_by_index( &without_text, 0, &used, e ); } },
		{ "sorrel_property_get_array_entry_by_index: unsupported value type.",
		  [ & ]( auto e ) { return sorrel_property_get_array_entry_by_index( &without_text, 0, &out, e ); } },
		{ "sorrel_property_get_sub_property_by_utf8_name: invalid UTF-8 string.",
		  [ & ]( auto e ) { return sorrel_property_get_sub_property_by_utf8_name( &without_text, nullptr, 1, &out, e ); } },
		{ "sorrel_property_get_sub_property_by_utf8_name: invalid UTF-8 string length value exceeds maximum.",
		  [ & ]( auto e ) {
			  // A length of INT64_MAX is refused before the one-byte buffer is read.
			  return sorrel_property_get_sub_property_by_utf8_name( &without_text, &byte, static_cast<size_t>( INT64_MAX ), &out, e );
		  } },
		{ "sorrel_property_get_sub_property_by_utf8_name: invalid sub property.",
		  [ & ]( auto e ) { return sorrel_property_get_sub_property_by_utf8_name( &without_text, &byte, 1, nullptr, e ); } },
		{ "sorrel_property_get_sub_property_by_utf8_name: invalid sub property value already set.",
		  [ & ]( auto e ) { return sorrel_property_get_sub_property_by_utf8_name( &without_text, &byte, 1, &used, e ); } },
		{ "sorrel_property_get_sub_property_by_utf8_name: unsupported value type.",
		  [ & ]( auto e ) { return sorrel_property_get_sub_property_by_utf8_name( &without_text, &byte, 1, &out, e ); } },
		{ "sorrel_property_free: invalid property.", [ & ]( auto e ) { return sorrel_property_free( nullptr, e ); } },
	};
	for( const auto &test_case : cases )
	{
		EXPECT_EQ( message( test_case.call ), test_case.expected );
	}
	// The two properties are local records, not allocated ones, so only the tag needs freeing.
	EXPECT_EQ( sorrel_xml_tag_free( &tag, nullptr ), 1 );
}

} // namespace
