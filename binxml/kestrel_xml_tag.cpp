/*
 * The XML tag: building (name, value, attribute and sub tags), the
 * accessors, and the lookups of attributes and sub elements by a name that
 * is compared without regard to case. The XML text forms are in
 * kestrel_xml_tag_string.cpp.
 */
#include "binxml/kestrel_xml_tag.h"

#include <cstdlib>
#include <climits>
#include <cwctype>

#include "core/byte_order.h"
#include "encodings/runic_unicode_character.h"
#include "values/morsel_value_type.h"

namespace {

// Adapter with the entry-free signature that stash_array_free takes: the arrays store tags as
// intptr_t pointers, so each entry is freed as the tag it is, with its own sub tags, value and
// name.
int free_tag_entry( intptr_t **entry, mishap_error_t **error )
{
	return kestrel_xml_tag_free( reinterpret_cast<kestrel_xml_tag_t **>( entry ), error );
}

// Common null check of every accessor; on a null tag it sets an argument error naming the calling
// function and gives false, so the caller returns -1 without touching the tag.
bool check_tag( const kestrel_xml_tag_t *tag, const char *function, mishap_error_t **error )
{
	if( tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid XML tag.", function );
		return false;
	}
	return true;
}

/* A value that holds data is made anew before its data is set: setting data
 * keeps the entries that appends made, which would then name ranges of the
 * old data, and cached instances of the old data. The new value keeps the
 * type and the format flags. */
bool renew_filled_value( kestrel_xml_tag_t *tag, mishap_error_t **error )
{
	// morsel_value_has_data gives 1, 0 or -1; -1 ends the renewal as a failure, and 0 means there
	// is nothing stale to drop, so the current value is kept as it is.
	const int has_data = morsel_value_has_data( tag->value, error );

	if( has_data != 1 )
	{
		return has_data == 0;
	}
	morsel_value_t *new_value = nullptr;

	// The replacement takes its type from tag->value_type, which kestrel_xml_tag_set_value_type
	// records when it creates the value, so the tag's type and its value stay in step.
	if( morsel_value_type_initialize( &new_value, tag->value_type, error ) != 1 )
	{
		return false;
	}
	new_value->format_flags = tag->value->format_flags;

	// The tag is given the new value on both paths, so after this call it never points at the
	// value just handed to morsel_value_free.
	if( morsel_value_free( &( tag->value ), error ) != 1 )
	{
		tag->value = new_value;
		return false;
	}
	tag->value = new_value;

	return true;
}

/* The UTF-8 or UTF-16 operations of the typed value, by unit type. */
template <typename Unit>
struct text_operations;

template <>
struct text_operations<uint8_t>
{
	// Names the encoding in error messages; the 0 passed to the typed value below selects its
	// entry 0, the only entry these accessors turn into text.
	static constexpr const char *name = "UTF-8";

	static int size( morsel_value_t *value, size_t *string_size, mishap_error_t **error )
	{
		return morsel_value_get_utf8_string_size( value, 0, string_size, error );
	}
	static int copy( morsel_value_t *value, uint8_t *string, size_t string_size, mishap_error_t **error )
	{
		return morsel_value_copy_to_utf8_string( value, 0, string, string_size, error );
	}
};

template <>
struct text_operations<uint16_t>
{
	static constexpr const char *name = "UTF-16";

	static int size( morsel_value_t *value, size_t *string_size, mishap_error_t **error )
	{
		return morsel_value_get_utf16_string_size( value, 0, string_size, error );
	}
	static int copy( morsel_value_t *value, uint16_t *string, size_t string_size, mishap_error_t **error )
	{
		return morsel_value_copy_to_utf16_string( value, 0, string, string_size, error );
	}
};

template <typename Unit>
int get_name_size( kestrel_xml_tag_t *tag, size_t *string_size, const char *function, mishap_error_t **error )
{
	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	// The name is converted as a typed value of its own; kestrel_xml_tag_set_name_data creates it
	// as a UTF-16 string, and the conversion to the requested unit type is left to the typed
	// value.
	if( text_operations<Unit>::size( tag->name, string_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve size of %s string of name.", function, text_operations<Unit>::name );
		return -1;
	}
	return 1;
}

template <typename Unit>
int get_name( kestrel_xml_tag_t *tag, Unit *string, size_t string_size, const char *function, mishap_error_t **error )
{
	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	if( text_operations<Unit>::copy( tag->name, string, string_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to copy name to %s string.", function, text_operations<Unit>::name );
		return -1;
	}
	return 1;
}

template <typename Unit>
int get_value_size( kestrel_xml_tag_t *tag, size_t *string_size, const char *function, mishap_error_t **error )
{
	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	// The three results of the size call are kept apart: -1 is a failure, 0 has no text for entry
	// 0 and is turned into a size of 0 below, and 1 has already written the size.
	const int result = text_operations<Unit>::size( tag->value, string_size, error );

	if( result == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve size of %s string of value.", function, text_operations<Unit>::name );
		return -1;
	}
	if( result == 0 )
	{
		/* No text for entry 0: the size is 0. */
		if( string_size == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
			 "%s: invalid %s string size.", function, text_operations<Unit>::name );
			return -1;
		}
		*string_size = 0;
	}
	return 1;
}

template <typename Unit>
int get_value( kestrel_xml_tag_t *tag, Unit *string, size_t string_size, const char *function, mishap_error_t **error )
{
	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	// Any copy failure, including one the typed value reports for the given buffer size in units,
	// becomes a single failed-copy error that names the encoding.
	if( text_operations<Unit>::copy( tag->value, string, string_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to copy value to %s string.", function, text_operations<Unit>::name );
		return -1;
	}
	return 1;
}

int get_number_of_entries( stash_array_t *array, int32_t *number_of_entries, const char *plural, const char *function,
                           mishap_error_t **error )
{
	// Adds an error naming the function and the plural noun on top of the array's own error, so
	// callers only need to return -1.
	if( stash_array_get_number_of_entries( array, number_of_entries, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve number of %s.", function, plural );
		return -1;
	}
	return 1;
}

int get_entry_by_index( stash_array_t *array, int32_t index, kestrel_xml_tag_t **entry_tag, const char *noun,
                        const char *function, mishap_error_t **error )
{
	intptr_t *entry = nullptr;

	// The entry comes back as the intptr_t pointer it was stored as and is handed out as the tag
	// it was appended as; a failed retrieval names the noun and the index.
	if( stash_array_get_entry_by_index( array, index, &entry, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve %s: %d.", function, noun, index );
		return -1;
	}
	*entry_tag = reinterpret_cast<kestrel_xml_tag_t *>( entry );

	return 1;
}

/* Decodes one code point of the given name, by its unit type. */
int next_given_character( runic_unicode_character_t *character, const uint8_t *string, size_t length, size_t *index,
                          mishap_error_t **error )
{
	return runic_unicode_character_copy_from_utf8( character, string, length, index, error );
}

int next_given_character( runic_unicode_character_t *character, const uint16_t *string, size_t length, size_t *index,
                          mishap_error_t **error )
{
	return runic_unicode_character_copy_from_utf16( character, string, length, index, error );
}

// Case is folded by comparing upper-case forms; towupper works in the current C locale and leaves
// a code point it has no mapping for unchanged, so such a character only matches itself.
runic_unicode_character_t upper_case( runic_unicode_character_t character )
{
	return static_cast<runic_unicode_character_t>( std::towupper( static_cast<wint_t>( character ) ) );
}

/* The first tag of the array whose name equals the given one without regard
 * to case: 1 found, 0 not, -1 on failure. A stored name's single terminator
 * unit is left out; both names must end together. */
template <typename Unit>
int get_by_name( kestrel_xml_tag_t *tag, bool attributes, const Unit *string, size_t length, kestrel_xml_tag_t **found,
                 const char *function, mishap_error_t **error )
{
	// The one template serves both arrays and both unit types; the flag and sizeof( Unit ) pick
	// the array to search and the words of the error messages.
	const char *noun = attributes ? "attribute" : "element";
	const char *name = sizeof( Unit ) == 1 ? "UTF-8" : "UTF-16";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s string.", function, name );
		return -1;
	}
	// A length above SSIZE_MAX is refused before any decoding is tried.
	if( length > static_cast<size_t>( SSIZE_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid %s string length value exceeds maximum.", function, name );
		return -1;
	}
	if( found == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s XML tag.", function, noun );
		return -1;
	}
	// The result pointer must come in null, so a lookup never overwrites a tag the caller already
	// holds; when nothing is found it stays null.
	if( *found != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: %s XML tag already set.", function, noun );
		return -1;
	}
	stash_array_t *array = stash_array_or_empty( attributes ? tag->attributes : tag->elements );
	int32_t number_of_entries = 0;

	if( get_number_of_entries( array, &number_of_entries, attributes ? "attributes" : "elements", function, error ) != 1 )
	{
		return -1;
	}
	// Entries are tried in the order they were appended and the first that passes the end check
	// below is returned, so of two tags whose names differ only in case the earlier one wins.
	for( int32_t entry_index = 0; entry_index < number_of_entries; entry_index++ )
	{
		kestrel_xml_tag_t *entry_tag = nullptr;

		if( get_entry_by_index( array, entry_index, &entry_tag, noun, function, error ) != 1 )
		{
			return -1;
		}
		if( entry_tag == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
			 "%s: missing %s: %d.", function, noun, entry_index );
			return -1;
		}
		uint32_t name_type = 0;
		uint8_t *name_data = nullptr;
		size_t name_size = 0;
		int32_t encoding = 0;

		if( morsel_value_get_type( entry_tag->name, &name_type, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve %s name value type.", function, noun );
			return -1;
		}
		// Every name made by kestrel_xml_tag_set_name_data has the UTF-16 string type; a name of
		// any other type is refused as unsupported rather than compared.
		if( name_type != MORSEL_VALUE_TYPE_UTF16_STRING )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
			 "%s: unsupported %s name value type: %d.", function, noun, static_cast<int>( name_type ) );
			return -1;
		}
		if( morsel_value_get_entry_data( entry_tag->name, 0, &name_data, &name_size, &encoding, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve %s name value type.", function, noun );
			return -1;
		}
		// Example: a stored name Data with its terminator is 10 bytes and becomes 8 here, four
		// UTF-16 units, so a given name of length 4 such as data can end together with it; only
		// one two-byte terminator is dropped.
		if( name_size >= 2 && name_data[ name_size - 1 ] == 0 && name_data[ name_size - 2 ] == 0 )
		{
			name_size -= 2;
		}
		size_t name_index = 0;
		size_t string_index = 0;

		while( name_index < name_size && string_index < length )
		{
			runic_unicode_character_t name_character = 0;
			runic_unicode_character_t string_character = 0;

			// Stored names are decoded from little-endian UTF-16 bytes and the given name by its
			// unit type; each call advances its own index by the units its code point took, so the
			// two indexes drift apart for surrogate pairs or multi-byte UTF-8.
			if( runic_unicode_character_copy_from_utf16_stream( &name_character, name_data, name_size, &name_index,
			     ENDIAN_LITTLE, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
				 "%s: unable to copy key name to Unicode character.", function );
				return -1;
			}
			if( next_given_character( &string_character, string, length, &string_index, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
				 "%s: unable to copy %s string to Unicode character.", function, name );
				return -1;
			}
			if( upper_case( name_character ) != upper_case( string_character ) )
			{
				break;
			}
		}
		// A tag is returned only when both indexes reached their ends; a given length that counts
		// a terminator leaves a unit over and so never ends together with the stored name.
		if( name_index == name_size && string_index == length )
		{
			*found = entry_tag;
			return 1;
		}
	}
	// Reached after every entry was tried; *found is left null.
	return 0;
}

/* Appends to the array, creating it with its first entry and doubling its
 * table when it is full. */
int append_tag( stash_array_t **array, kestrel_xml_tag_t *entry_tag, const char *noun, const char *plural,
                const char *function, mishap_error_t **error )
{
	// The tag to append is checked first, so no array is created for a null entry.
	if( entry_tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s XML tag.", function, noun );
		return -1;
	}
	// The array is created on the first append only; until then the tag keeps a null attributes or
	// elements array.
	if( *array == nullptr && stash_array_initialize( array, 0, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create %s array.", function, plural );
		return -1;
	}
	int32_t entry_index = 0;

	/* A full array of INT32_MAX entries is refused by the append itself. */
	if( ( ( *array )->number_of_entries < INT32_MAX
	   && stash_internal_array_reserve( *array, ( *array )->number_of_entries + 1, error ) != 1 )
	 || stash_array_append_entry( *array, &entry_index, reinterpret_cast<intptr_t *>( entry_tag ), error ) != 1 )
	{
		// Once appended, the tag belongs to the array and is freed through free_tag_entry when
		// this tag is freed; on failure it is not freed here.
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
		 "%s: unable to append %s XML tag to array.", function, noun );
		return -1;
	}
	return 1;
}

} // namespace

int kestrel_xml_tag_initialize(
     kestrel_xml_tag_t **tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_initialize";

	if( tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid XML tag.", function );
		return -1;
	}
	// *tag must be null on entry, so an existing tag is never overwritten.
	if( *tag != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid XML tag value already set.", function );
		return -1;
	}
	// calloc zeroes every field: no name, value or arrays, flags and shares_name 0 and type 0; the
	// frees in kestrel_xml_tag_free test the value and name for null, so a partly built tag can be
	// freed.
	auto *new_tag = static_cast<kestrel_xml_tag_t *>( std::calloc( 1, sizeof( kestrel_xml_tag_t ) ) );

	if( new_tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create XML tag.", function );
		return -1;
	}
	*tag = new_tag;

	return 1;
}

int kestrel_xml_tag_free(
     kestrel_xml_tag_t **tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_free";

	if( tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid XML tag.", function );
		return -1;
	}
	// The caller's pointer is cleared before the parts go, and every part is attempted even after
	// an earlier failure; the result is -1 if any part failed, yet the tag itself is always freed.
	kestrel_xml_tag_t *freed = *tag;
	int result = 1;

	if( freed == nullptr )
	{
		// Freeing a null tag succeeds with nothing to do, so freeing twice through the same
		// pointer is harmless.
		return 1;
	}
	*tag = nullptr;

	// Sub elements and attributes are freed through free_tag_entry, which recurses into their own
	// arrays, so freeing the root frees the whole tree.
	if( stash_array_free( &( freed->elements ), free_tag_entry, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free elements array.", function );
		result = -1;
	}
	if( stash_array_free( &( freed->attributes ), free_tag_entry, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free attributes array.", function );
		result = -1;
	}
	if( freed->value != nullptr && morsel_value_free( &( freed->value ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free value.", function );
		result = -1;
	}
	// A name marked as shared belongs to the document's name table, where free_shared_names frees
	// each name it holds, so the tag leaves such a name alone.
	if( freed->name != nullptr && freed->shares_name == 0 && morsel_value_free( &( freed->name ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free name.", function );
		result = -1;
	}
	std::free( freed );

	return result;
}

int kestrel_xml_tag_set_type(
     kestrel_xml_tag_t *tag,
     uint8_t type,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_set_type";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	// Types from 0 up to KESTREL_XML_TAG_TYPE_PI are accepted; anything above is refused and the
	// type stays unchanged.
	if( type > KESTREL_XML_TAG_TYPE_PI )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported tag type: 0x%02x.", function, type );
		return -1;
	}
	tag->type = type;

	return 1;
}

int kestrel_xml_tag_set_name_data(
     kestrel_xml_tag_t *tag,
     const uint8_t *data,
     size_t data_size,
     int32_t encoding,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_set_name_data";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	/* A second name is refused; the first one stays. */
	if( tag->name != nullptr || morsel_value_type_initialize( &( tag->name ), MORSEL_VALUE_TYPE_UTF16_STRING, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create name.", function );
		return -1;
	}
	// On a failed set the name just created is freed again, so the tag does not keep an empty
	// name.
	if( morsel_value_set_data( tag->name, data, data_size, encoding, 0, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set name data.", function );
		morsel_value_free( &( tag->name ), nullptr );
		return -1;
	}
	return 1;
}

int kestrel_xml_tag_set_value_type(
     kestrel_xml_tag_t *tag,
     int32_t value_type,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_set_value_type";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	// Setting the type again is allowed only with the same type and then does nothing, keeping the
	// value and its data; a different type is refused because tag->value_type would no longer
	// match the value.
	if( tag->value != nullptr )
	{
		if( value_type != tag->value_type )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: invalid value type value mismatch.", function );
			return -1;
		}
		return 1;
	}
	if( morsel_value_type_initialize( &( tag->value ), value_type, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create value.", function );
		return -1;
	}
	// The type is recorded only after the value exists, so a failed creation leaves the tag as it
	// was.
	tag->value_type = value_type;

	return 1;
}

int kestrel_xml_tag_set_value_format_flags(
     kestrel_xml_tag_t *tag,
     uint32_t format_flags,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_set_value_format_flags";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	// The flags are set on the value itself, which kestrel_xml_tag_set_value_type creates;
	// renew_filled_value carries them over to any replacement.
	if( morsel_value_set_format_flags( tag->value, format_flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set value format flags.", function );
		return -1;
	}
	return 1;
}

// Replaces the whole value: a value that already holds data, including entries added by
// kestrel_xml_tag_append_value_data, is swapped for an empty one of the same type before the new
// data is set.
int kestrel_xml_tag_set_value_data(
     kestrel_xml_tag_t *tag,
     const uint8_t *data,
     size_t data_size,
     int32_t encoding,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_set_value_data";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	/* Without a value the typed value reports the missing value. */
	if( ( tag->value != nullptr && !renew_filled_value( tag, error ) )
	 || morsel_value_set_data( tag->value, data, data_size, encoding, 0, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set value data.", function );
		return -1;
	}
	return 1;
}

int kestrel_xml_tag_append_value_data(
     kestrel_xml_tag_t *tag,
     const uint8_t *data,
     size_t data_size,
     int32_t encoding,
     int32_t *value_entry_index,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_append_value_data";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	// Unlike setting, appending keeps what the value holds and adds one entry, whose index is
	// written to value_entry_index; no value is created or renewed here.
	if( morsel_value_append_entry_data( tag->value, value_entry_index, data, data_size, encoding, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
		 "%s: unable to append value data.", function );
		return -1;
	}
	return 1;
}

ssize_t kestrel_xml_tag_set_value_strings_array(
         kestrel_xml_tag_t *tag,
         const uint8_t *data,
         size_t data_size,
         int32_t encoding,
         mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_set_value_strings_array";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	ssize_t string_size = -1;

	// A renewal failure skips the set, so string_size stays -1 and both that and a failed set end
	// as the same error.
	if( tag->value == nullptr || renew_filled_value( tag, error ) )
	{
		string_size = morsel_value_type_set_data_string( tag->value, data, data_size, encoding, 0, error );
	}
	if( string_size == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set value data.", function );
		return -1;
	}
	// On success this gives the size that morsel_value_type_set_data_string reports, not 1.
	return string_size;
}

int kestrel_xml_tag_append_attribute(
     kestrel_xml_tag_t *tag,
     kestrel_xml_tag_t *attribute_tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_append_attribute";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	return append_tag( &( tag->attributes ), attribute_tag, "attribute", "attributes", function, error );
}

int kestrel_xml_tag_append_element(
     kestrel_xml_tag_t *tag,
     kestrel_xml_tag_t *element_tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_append_element";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	return append_tag( &( tag->elements ), element_tag, "element", "elements", function, error );
}

int kestrel_xml_tag_set_flags(
     kestrel_xml_tag_t *tag,
     uint8_t flags,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_set_flags";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	// Only the template value flag may be set, and the byte replaces the tag's flags rather than
	// adding to them, so passing 0 clears it.
	if( ( flags & ~KESTREL_XML_TAG_FLAG_TEMPLATE_VALUE ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported flags: 0x%02x.", function, flags );
		return -1;
	}
	tag->flags = flags;

	return 1;
}

int kestrel_xml_tag_get_value(
     kestrel_xml_tag_t *tag,
     morsel_value_t **value,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_get_value";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	if( value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value.", function );
		return -1;
	}
	*value = tag->value;

	return 1;
}

int kestrel_xml_tag_get_flags(
     kestrel_xml_tag_t *tag,
     uint8_t *flags,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_get_flags";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	if( flags == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid flags.", function );
		return -1;
	}
	*flags = tag->flags;

	return 1;
}

int kestrel_xml_tag_get_utf8_name_size(
     kestrel_xml_tag_t *tag,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	// The UTF-8 and UTF-16 accessors below differ only in the unit type given to the shared
	// templates and in the function name their errors carry.
	return get_name_size<uint8_t>( tag, utf8_string_size, "kestrel_xml_tag_get_utf8_name_size", error );
}

int kestrel_xml_tag_get_utf8_name(
     kestrel_xml_tag_t *tag,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     mishap_error_t **error )
{
	return get_name<uint8_t>( tag, utf8_string, utf8_string_size, "kestrel_xml_tag_get_utf8_name", error );
}

int kestrel_xml_tag_get_utf16_name_size(
     kestrel_xml_tag_t *tag,
     size_t *utf16_string_size,
     mishap_error_t **error )
{
	return get_name_size<uint16_t>( tag, utf16_string_size, "kestrel_xml_tag_get_utf16_name_size", error );
}

int kestrel_xml_tag_get_utf16_name(
     kestrel_xml_tag_t *tag,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     mishap_error_t **error )
{
	return get_name<uint16_t>( tag, utf16_string, utf16_string_size, "kestrel_xml_tag_get_utf16_name", error );
}

int kestrel_xml_tag_get_utf8_value_size(
     kestrel_xml_tag_t *tag,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	return get_value_size<uint8_t>( tag, utf8_string_size, "kestrel_xml_tag_get_utf8_value_size", error );
}

int kestrel_xml_tag_get_utf8_value(
     kestrel_xml_tag_t *tag,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     mishap_error_t **error )
{
	return get_value<uint8_t>( tag, utf8_string, utf8_string_size, "kestrel_xml_tag_get_utf8_value", error );
}

int kestrel_xml_tag_get_utf16_value_size(
     kestrel_xml_tag_t *tag,
     size_t *utf16_string_size,
     mishap_error_t **error )
{
	return get_value_size<uint16_t>( tag, utf16_string_size, "kestrel_xml_tag_get_utf16_value_size", error );
}

int kestrel_xml_tag_get_utf16_value(
     kestrel_xml_tag_t *tag,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     mishap_error_t **error )
{
	return get_value<uint16_t>( tag, utf16_string, utf16_string_size, "kestrel_xml_tag_get_utf16_value", error );
}

int kestrel_xml_tag_get_number_of_attributes(
     kestrel_xml_tag_t *tag,
     int32_t *number_of_attributes,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_get_number_of_attributes";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	// A tag that has never had an attribute appended still has a null array, so the count goes
	// through stash_array_or_empty.
	return get_number_of_entries( stash_array_or_empty( tag->attributes ), number_of_attributes, "attributes", function,
	 error );
}

int kestrel_xml_tag_get_attribute_by_index(
     kestrel_xml_tag_t *tag,
     int32_t attribute_index,
     kestrel_xml_tag_t **attribute_tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_get_attribute_by_index";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	// Indexes follow append order; a failed retrieval gives -1 and names the index.
	return get_entry_by_index( stash_array_or_empty( tag->attributes ), attribute_index, attribute_tag, "attribute",
	 function, error );
}

int kestrel_xml_tag_get_attribute_by_utf8_name(
     kestrel_xml_tag_t *tag,
     const uint8_t *utf8_string,
     size_t utf8_string_length,
     kestrel_xml_tag_t **attribute_tag,
     mishap_error_t **error )
{
	// Gives 1 with the first attribute whose name matches and 0 with none; the length is in bytes
	// of UTF-8 and must not count a terminator.
	return get_by_name( tag, true, utf8_string, utf8_string_length, attribute_tag,
	 "kestrel_xml_tag_get_attribute_by_utf8_name", error );
}

int kestrel_xml_tag_get_attribute_by_utf16_name(
     kestrel_xml_tag_t *tag,
     const uint16_t *utf16_string,
     size_t utf16_string_length,
     kestrel_xml_tag_t **attribute_tag,
     mishap_error_t **error )
{
	// The length is in 16-bit units; the given string is decoded as native uint16_t units, while
	// stored names are read as little-endian bytes.
	return get_by_name( tag, true, utf16_string, utf16_string_length, attribute_tag,
	 "kestrel_xml_tag_get_attribute_by_utf16_name", error );
}

int kestrel_xml_tag_get_number_of_elements(
     kestrel_xml_tag_t *tag,
     int32_t *number_of_elements,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_get_number_of_elements";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	// As with attributes, a tag with no sub elements yet is counted through stash_array_or_empty.
	return get_number_of_entries( stash_array_or_empty( tag->elements ), number_of_elements, "elements", function, error );
}

int kestrel_xml_tag_get_element_by_index(
     kestrel_xml_tag_t *tag,
     int32_t element_index,
     kestrel_xml_tag_t **element_tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_tag_get_element_by_index";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	return get_entry_by_index( stash_array_or_empty( tag->elements ), element_index, element_tag, "element", function,
	 error );
}

int kestrel_xml_tag_get_element_by_utf8_name(
     kestrel_xml_tag_t *tag,
     const uint8_t *utf8_string,
     size_t utf8_string_length,
     kestrel_xml_tag_t **element_tag,
     mishap_error_t **error )
{
	// The element lookups run the same comparison over the elements array: 1 with the first match,
	// 0 with none, -1 on failure.
	return get_by_name( tag, false, utf8_string, utf8_string_length, element_tag,
	 "kestrel_xml_tag_get_element_by_utf8_name", error );
}

int kestrel_xml_tag_get_element_by_utf16_name(
     kestrel_xml_tag_t *tag,
     const uint16_t *utf16_string,
     size_t utf16_string_length,
     kestrel_xml_tag_t **element_tag,
     mishap_error_t **error )
{
	return get_by_name( tag, false, utf16_string, utf16_string_length, element_tag,
	 "kestrel_xml_tag_get_element_by_utf16_name", error );
}
