/*
 * Properties: typed views on the tag tree. The value type comes from the
 * value tag's name and is kept once derived; every typed getter checks it.
 */
#include "plist/sorrel_property.h"

#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "encodings/runic_base64.h"
#include "plist/sorrel_internal.h"
#include "values/morsel_integer.h"
#include "values/onyx_identifier.h"

namespace {

/* Base64 of "data" values: standard alphabet, '=' padding required, no line
 * length limit, blanks skipped. */
constexpr uint32_t data_base64_variant = RUNIC_BASE64_VARIANT_ALPHABET_NORMAL | RUNIC_BASE64_VARIANT_PADDING_REQUIRED;

/* A "string" value is at most this many bytes with its NUL. */
constexpr size_t maximum_string_size = 134217728;

// Compares a tag's name with a string literal. The callers here read the result as 1 for the same
// name, 0 for a different one and -1 for failure.
template <size_t Size>
int compare_name( sorrel_xml_tag_t *tag, const char ( &name )[ Size ], mishap_error_t **error )
{
	// Size counts the literal's terminating NUL, so Size - 1 is the name's length: "key" gives
	// Size 4 and length 3.
	return sorrel_xml_tag_compare_name( tag, reinterpret_cast<const uint8_t *>( name ), Size - 1, error );
}

/* The checks every getter starts with: the property, its value tag and, for
 * the getters that read the tag's text, that text. */
bool check_property( const sorrel_property_t *property, bool needs_text, const char *function, mishap_error_t **error )
{
	if( property == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid property.", function );
		return false;
	}
	if( property->value_tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid property - missing value XML tag.", function );
		return false;
	}
	// Only the integer and string getters ask for the text. The data getters pass a missing text
	// on to the decoder as a null pointer with size 0 through base64_text.
	if( needs_text && property->value_tag->value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid property - invalid value XML tag - missing value.", function );
		return false;
	}
	return true;
}

/* Derives the value type once; a name that stands for no type fails. */
bool derive_value_type( sorrel_property_t *property, const char *function, mishap_error_t **error )
{
	// The tag is read only while value_type still holds SORREL_VALUE_TYPE_UNKNOWN. Once a type is
	// stored, every later getter on this property reuses it without looking at the tag again.
	if( property->value_type == SORREL_VALUE_TYPE_UNKNOWN
	 && sorrel_xml_tag_get_value_type( property->value_tag, &( property->value_type ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve value type.", function );
		return false;
	}
	// A successful lookup can still yield UNKNOWN for a name that stands for no type, and that
	// fails here too. A getter that succeeds therefore never reports UNKNOWN.
	if( property->value_type == SORREL_VALUE_TYPE_UNKNOWN )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported value type.", function );
		return false;
	}
	return true;
}

bool check_value_type( sorrel_property_t *property, int32_t value_type, const char *function, mishap_error_t **error )
{
	if( !derive_value_type( property, function, error ) )
	{
		return false;
	}
	// A known type that is not the one the getter wants gives the same "unsupported value type"
	// message as an unknown one.
	if( property->value_type != value_type )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported value type.", function );
		return false;
	}
	return true;
}

/* The base64 text of a "data" value without a leading line feed; null with
 * size 0 when the element has no text. */
void base64_text( const sorrel_xml_tag_t *tag, const uint8_t *&text, size_t &text_size )
{
	// value_size counts the trailing NUL, so the text is one byte shorter. A tag without text, or
	// with value_size 0, gives size 0. For example, "\nAAE=" has value_size 6, which gives 5 here
	// and 4 once the line feed below is dropped.
	text      = tag->value;
	text_size = ( tag->value != nullptr && tag->value_size > 0 ) ? tag->value_size - 1 : 0;

	// Only one leading line feed is removed. Any other blanks are left to the decoder's whitespace
	// stripping.
	if( text_size > 0 && text[ 0 ] == '\n' )
	{
		text      += 1;
		text_size -= 1;
	}
}

/* Walks the children of a tag in order, passing over those named "text". */
class entry_walk
{
public:
	entry_walk( sorrel_xml_tag_t *tag, const char *function, mishap_error_t **error )
	    : tag_( tag ), function_( function ), error_( error )
	{
	}

	// Must succeed before next_entry is called. next_entry uses number_of_elements_ as its bound,
	// and without start() that bound stays 0, so every walk would end at once.
	bool start()
	{
		if( sorrel_xml_tag_get_number_of_elements( tag_, &number_of_elements_, error_ ) != 1 )
		{
			mishap_error_set( error_, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve number of elements.", function_ );
			return false;
		}
		return true;
	}

	/* 1 with the next child at or after the index that is not "text", 0 at
	 * the end, -1 on failure. The index is left at that child. */
	int next_entry( int32_t &element_index, sorrel_xml_tag_t *&element_tag )
	{
		// element_index belongs to the caller and is both input and output. The loop resumes from
		// it, and a found child leaves it pointing at that child. The caller must add one before
		// the next call, or it gets the same child back.
		for( ; element_index < number_of_elements_; element_index++ )
		{
			element_tag = nullptr;

			if( sorrel_xml_tag_get_element( tag_, element_index, &element_tag, error_ ) != 1 )
			{
				mishap_error_set( error_, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to retrieve element: %d.", function_, element_index );
				return -1;
			}
			const int result = compare_name( element_tag, "text", error_ );

			if( result == -1 )
			{
				mishap_error_set( error_, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to compare name of value tag.", function_ );
				return -1;
			}
			// 0 from the comparison means the name differs from "text", so this child counts as an
			// entry.
			if( result == 0 )
			{
				return 1;
			}
		}
		// No entry is left; element_index now equals the number of elements.
		return 0;
	}

	int32_t number_of_elements() const { return number_of_elements_; }

private:
	sorrel_xml_tag_t *tag_;
	const char *function_;
	mishap_error_t **error_;
	// Stays 0 until start() succeeds.
	int32_t number_of_elements_ = 0;
};

} // namespace

int sorrel_property_initialize(
	sorrel_property_t **property,
	sorrel_xml_tag_t *key_tag,
	sorrel_xml_tag_t *value_tag,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_initialize";

	if( !sorrel_internal_check_new_handle( property, "property", function, error ) )
	{
		return -1;
	}
	// key_tag may be null, as it is for array entries created below. The value tag is required.
	if( value_tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value XML tag.", function );
		return -1;
	}
	if( key_tag != nullptr )
	{
		const int result = compare_name( key_tag, "key", error );

		if( result == -1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to compare name of key tag.", function );
			return -1;
		}
		// A key tag named anything other than "key" is refused.
		if( result == 0 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
			 "%s: unsupported key tag: %s.", function, reinterpret_cast<const char *>( key_tag->name ) );
			return -1;
		}
	}
	// calloc zeroes every field before the two tag pointers are set. The property keeps the tags
	// only by pointer, so the tree must outlive the property.
	auto *new_property = static_cast<sorrel_property_t *>( std::calloc( 1, sizeof( sorrel_property_t ) ) );

	if( new_property == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create property.", function );
		return -1;
	}
	new_property->key_tag   = key_tag;
	new_property->value_tag = value_tag;
	*property               = new_property;

	return 1;
}

int sorrel_property_free(
	sorrel_property_t **property,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_free";

	if( property == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid property.", function );
		return -1;
	}
	// Only the property record is released. The tags it points to belong to the tree and are left
	// alone. A handle that already holds null still returns 1.
	std::free( *property );

	*property = nullptr;

	return 1;
}

int sorrel_property_get_value_type(
	sorrel_property_t *property,
	int32_t *value_type,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_get_value_type";

	if( !check_property( property, false, function, error ) )
	{
		return -1;
	}
	if( value_type == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value type.", function );
		return -1;
	}
	if( !derive_value_type( property, function, error ) )
	{
		return -1;
	}
	*value_type = property->value_type;

	return 1;
}

int sorrel_property_get_value_data_size(
	sorrel_property_t *property,
	size_t *data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_get_value_data_size";

	if( !check_property( property, false, function, error ) )
	{
		return -1;
	}
	if( data_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid data size.", function );
		return -1;
	}
	if( !check_value_type( property, SORREL_VALUE_TYPE_BINARY_DATA, function, error ) )
	{
		return -1;
	}
	const uint8_t *text = nullptr;
	size_t text_size    = 0;

	base64_text( property->value_tag, text, text_size );

	// The size comes from the same text, variant and flag that sorrel_property_get_value_data
	// uses. A buffer of this size therefore fits the later copy.
	if( runic_base64_stream_size_to_byte_stream( text, text_size, data_size, data_base64_variant,
	                                             RUNIC_BASE64_FLAG_STRIP_WHITESPACE, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to determine size of base64 encoded data.", function );
		return -1;
	}
	return 1;
}

int sorrel_property_get_value_data(
	sorrel_property_t *property,
	uint8_t *data,
	size_t data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_get_value_data";

	if( !check_property( property, false, function, error ) )
	{
		return -1;
	}
	if( data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid data.", function );
		return -1;
	}
	// Sizes above INT64_MAX are refused before the type is checked or any text is decoded.
	if( data_size > static_cast<size_t>( INT64_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid data size value exceeds maximum.", function );
		return -1;
	}
	if( !check_value_type( property, SORREL_VALUE_TYPE_BINARY_DATA, function, error ) )
	{
		return -1;
	}
	const uint8_t *text = nullptr;
	size_t text_size    = 0;

	base64_text( property->value_tag, text, text_size );

	if( runic_base64_stream_copy_to_byte_stream( text, text_size, data, data_size, data_base64_variant,
	                                             RUNIC_BASE64_FLAG_STRIP_WHITESPACE, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy base64 encoded data to byte stream.", function );
		return -1;
	}
	return 1;
}

int sorrel_property_get_value_integer(
	sorrel_property_t *property,
	uint64_t *value_64bit,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_get_value_integer";

	if( !check_property( property, true, function, error )
	 || !check_value_type( property, SORREL_VALUE_TYPE_INTEGER, function, error ) )
	{
		return -1;
	}
	const uint8_t *text = property->value_tag->value;
	// check_property has already ensured the text exists; the length excludes the trailing NUL.
	size_t text_length  = property->value_tag->value_size > 0 ? property->value_tag->value_size - 1 : 0;
	uint32_t format     = MORSEL_INTEGER_FORMAT_TYPE_DECIMAL | MORSEL_INTEGER_FORMAT_FLAG_UNSIGNED;

	/* "0x1" is too short for the hexadecimal form, and fails as a decimal. */
	if( text_length >= 4 && text[ 0 ] == '0' && ( text[ 1 ] == 'x' || text[ 1 ] == 'X' ) )
	{
		// The lower-case "0x" form keeps its prefix, which the hexadecimal reader takes as the
		// base indicator. For example, "0x1f" has length 4 and reads as 31.
		format = MORSEL_INTEGER_FORMAT_TYPE_HEXADECIMAL;

		/* The integer reader takes only the lower-case prefix. */
		if( text[ 1 ] == 'X' )
		{
			// The upper-case prefix is skipped instead. "0X1F" becomes "1F" with length 2, read
			// without an indicator, which gives 31.
			text        += 2;
			text_length -= 2;
			format      |= MORSEL_INTEGER_FORMAT_FLAG_NO_BASE_INDICATOR;
		}
	}
	// The value is read with a width of 64 bits straight into the caller's variable. On failure
	// the reader's message is chained under this one.
	if( morsel_utf8_string_copy_to_integer( text, text_length, value_64bit, 64, format, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to convert value to integer.", function );
		return -1;
	}
	return 1;
}

int sorrel_property_get_value_string(
	sorrel_property_t *property,
	uint8_t **string,
	size_t *string_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_get_value_string";

	if( !check_property( property, true, function, error ) )
	{
		return -1;
	}
	if( !sorrel_internal_check_new_handle( string, "string", function, error ) )
	{
		return -1;
	}
	if( string_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid string size.", function );
		return -1;
	}
	if( !check_value_type( property, SORREL_VALUE_TYPE_STRING, function, error ) )
	{
		return -1;
	}
	// value_size includes the trailing NUL, so the returned copy ends with it, and string_size
	// counts it: "abc" gives 4.
	const size_t value_size = property->value_tag->value_size;

	// An empty size and anything over maximum_string_size fail, which bounds the allocation below.
	if( value_size == 0 || value_size > maximum_string_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid property - invalid value tag - value size value out of bounds.", function );
		return -1;
	}
	*string = static_cast<uint8_t *>( std::malloc( value_size ) );

	// On failure *string stays null and *string_size is set to 0.
	if( *string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create string.", function );
		*string_size = 0;
		return -1;
	}
	// The caller owns the copy and releases it with free.
	std::memcpy( *string, property->value_tag->value, value_size );

	*string_size = value_size;

	return 1;
}

int sorrel_property_get_array_number_of_entries(
	sorrel_property_t *property,
	int32_t *number_of_entries,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_get_array_number_of_entries";

	if( !check_property( property, false, function, error ) )
	{
		return -1;
	}
	if( number_of_entries == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid number of entries.", function );
		return -1;
	}
	if( !check_value_type( property, SORREL_VALUE_TYPE_ARRAY, function, error ) )
	{
		return -1;
	}
	// Array entries are the children not named "text", taken in document order.
	entry_walk walk( property->value_tag, function, error );

	if( !walk.start() )
	{
		return -1;
	}
	int32_t count                 = 0;
	int32_t element_index         = 0;
	sorrel_xml_tag_t *element_tag = nullptr;
	int result                    = 0;

	// The increment moves past the child just found; without it next_entry would return that child
	// forever.
	while( ( result = walk.next_entry( element_index, element_tag ) ) == 1 )
	{
		count++;
		element_index++;
	}
	// A failure part-way through discards the partial count, and *number_of_entries is left
	// unchanged.
	if( result == -1 )
	{
		return -1;
	}
	*number_of_entries = count;

	return 1;
}

int sorrel_property_get_array_entry_by_index(
	sorrel_property_t *property,
	int32_t array_entry_index,
	sorrel_property_t **array_entry,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_get_array_entry_by_index";

	if( !check_property( property, false, function, error ) )
	{
		return -1;
	}
	// Negative indexes are refused here. An index at or past the number of entries makes the loop
	// below return 0, with no error set and *array_entry still null.
	if( array_entry_index < 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid array entry index value out of bounds.", function );
		return -1;
	}
	if( !sorrel_internal_check_new_handle( array_entry, "array entry", function, error ) )
	{
		return -1;
	}
	if( !check_value_type( property, SORREL_VALUE_TYPE_ARRAY, function, error ) )
	{
		return -1;
	}
	entry_walk walk( property->value_tag, function, error );

	if( !walk.start() )
	{
		return -1;
	}
	int32_t element_index         = 0;
	sorrel_xml_tag_t *element_tag = nullptr;

	// Each pass takes the next non-"text" child. With children string, text, integer, entry 0 is
	// the element at 0. Index 1 moves to the element at 1, the walk skips "text" there and finds
	// integer at the element at 2.
	for( int32_t entry_index = 0;; entry_index++ )
	{
		const int result = walk.next_entry( element_index, element_tag );

		if( result != 1 )
		{
			// Returns 0 when the array has fewer entries than the index asks for, and -1 when the
			// walk fails.
			return result;
		}
		if( entry_index == array_entry_index )
		{
			break;
		}
		element_index++;
	}
	// Array entries carry no key tag, so the property is created with a null key.
	if( sorrel_property_initialize( array_entry, nullptr, element_tag, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create array entry: %d.", function, array_entry_index );
		return -1;
	}
	return 1;
}

int sorrel_property_get_sub_property_by_utf8_name(
	sorrel_property_t *property,
	const uint8_t *utf8_string,
	size_t utf8_string_length,
	sorrel_property_t **sub_property,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_get_sub_property_by_utf8_name";

	if( !check_property( property, false, function, error ) )
	{
		return -1;
	}
	if( utf8_string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid UTF-8 string.", function );
		return -1;
	}
	// This bound keeps utf8_string_length + 1 in the comparison below from overflowing.
	if( utf8_string_length >= static_cast<size_t>( INT64_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid UTF-8 string length value exceeds maximum.", function );
		return -1;
	}
	if( !sorrel_internal_check_new_handle( sub_property, "sub property", function, error ) )
	{
		return -1;
	}
	if( !check_value_type( property, SORREL_VALUE_TYPE_DICTIONARY, function, error ) )
	{
		return -1;
	}
	entry_walk walk( property->value_tag, function, error );

	if( !walk.start() )
	{
		return -1;
	}
	sorrel_xml_tag_t *key_tag = nullptr;
	// Declared outside the loop so that after a match it still indexes the key tag, where the
	// value search begins.
	int32_t element_index     = 0;

	/* The first "key" child whose text is the name. */
	for( ; element_index < walk.number_of_elements(); element_index++ )
	{
		sorrel_xml_tag_t *element_tag = nullptr;

		if( sorrel_xml_tag_get_element( property->value_tag, element_index, &element_tag, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve element: %d.", function, element_index );
			return -1;
		}
		const int result = compare_name( element_tag, "key", error );

		if( result == -1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to compare name of key tag.", function );
			return -1;
		}
		// value_size must equal the name's length plus its NUL, and only the name's bytes are
		// compared. The name "size", with length 4, matches a key whose value_size is 5. The first
		// matching key wins, so a duplicate key later in the dictionary is never reached.
		if( result == 1 && element_tag->value != nullptr && element_tag->value_size == utf8_string_length + 1
		 && std::memcmp( element_tag->value, utf8_string, utf8_string_length ) == 0 )
		{
			key_tag = element_tag;
			break;
		}
	}
	if( key_tag == nullptr )
	{
		// A missing name returns 0 with no error, and *sub_property stays null.
		return 0;
	}
	/* Its value: the next child that is not "text", whatever its name. */
	sorrel_xml_tag_t *value_tag = nullptr;

	// The search starts at the child after the key. next_entry skips "text" children and returns
	// the next one, even if that is another "key".
	element_index++;

	const int result = walk.next_entry( element_index, value_tag );

	if( result != 1 )
	{
		// A key that is the dictionary's last entry has no value, so this returns 0.
		return result;
	}
	if( sorrel_property_initialize( sub_property, key_tag, value_tag, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create sub property.", function );
		return -1;
	}
	return 1;
}

int sorrel_property_value_uuid_string_copy_to_byte_stream(
	sorrel_property_t *property,
	uint8_t *byte_stream,
	size_t byte_stream_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_value_uuid_string_copy_to_byte_stream";

	if( !check_property( property, false, function, error ) )
	{
		return -1;
	}
	uint8_t *string    = nullptr;
	size_t string_size = 0;

	// The copy carries its NUL, so the parse below gets string_size - 1 bytes, which are the
	// digits alone.
	if( sorrel_property_get_value_string( property, &string, &string_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve string value.", function );
		return -1;
	}
	if( string_size == 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid string size value out of bounds.", function );
		std::free( string );
		return -1;
	}
	onyx_identifier_t *guid = nullptr;

	if( onyx_identifier_initialize( &guid, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create GUID.", function );
		std::free( string );
		return -1;
	}
	/* Hexadecimal digits of either case, no braces. */
	const int result = onyx_identifier_copy_from_utf8_string( guid, string, string_size - 1,
	                                                          ONYX_FORMAT_LOWER_CASE | ONYX_FORMAT_UPPER_CASE, error );
	// The string is freed right after parsing, so neither branch below needs to free it.
	std::free( string );

	if( result != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to copy GUID from string.", function );
		// The free gets a null error so its own failure adds nothing to the message chain already
		// set.
		static_cast<void>( onyx_identifier_free( &guid, nullptr ) );
		return -1;
	}
	// The identifier is written in big-endian byte order. byte_stream and byte_stream_size are
	// checked only by the identifier's copy, not in this function.
	if( onyx_identifier_copy_to_byte_stream( guid, byte_stream, byte_stream_size, ENDIAN_BIG, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to copy GUID to byte stream.", function );
		static_cast<void>( onyx_identifier_free( &guid, nullptr ) );
		return -1;
	}
	// A failure to free still fails the whole call, even though the bytes were already written.
	if( onyx_identifier_free( &guid, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free GUID.", function );
		return -1;
	}
	return 1;
}
