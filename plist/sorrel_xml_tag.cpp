/*
 * The XML tag tree of a property list. Freeing walks the tree through the
 * parent links instead of recursing, so that the deepest nesting the parser
 * accepts (close to 10000 levels) costs no stack.
 *
 * Most tags are leaves without attributes, and an array takes room for 16
 * entries at once: a tag's arrays are created with their first entry, which
 * makes the tree of a large document about a quarter of the size (and, as
 * the memory is touched for the first time, that much faster to build). A
 * missing array reads as an empty one.
 */
#include "plist/sorrel_xml_tag.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "plist/sorrel_internal.h"

namespace {

// These adapt the typed free functions to the intptr_t entry form that stash_array_free passes to
// its callback; each frees a whole subtree or one attribute and clears the entry.
int free_element_entry( intptr_t **entry, mishap_error_t **error )
{
	return sorrel_xml_tag_free( reinterpret_cast<sorrel_xml_tag_t **>( entry ), error );
}

int free_attribute_entry( intptr_t **entry, mishap_error_t **error )
{
	return sorrel_xml_attribute_free( reinterpret_cast<sorrel_xml_attribute_t **>( entry ), error );
}

/* Creates the array on its first use. */
bool ensure_array( stash_array_t **array, mishap_error_t **error )
{
	// An existing array is kept and only a missing one is created, empty; false means creation
	// failed and the error is set.
	return *array != nullptr || stash_array_initialize( array, 0, error ) == 1;
}

bool check_tag( const sorrel_xml_tag_t *tag, const char *function, mishap_error_t **error )
{
	if( tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid XML plist tag.", function );
		return false;
	}
	return true;
}

/* Detaches the last child that is set, or gives null when none is left. */
sorrel_xml_tag_t *take_last_element( sorrel_xml_tag_t *tag )
{
	// Entries are removed from the end, so each removal is a pop. Null entries are dropped and the
	// search goes on. A failed removal, made without an error handle, ends the search as if no
	// child were left.
	stash_array_t *elements = tag->elements;

	while( elements != nullptr && elements->number_of_entries > 0 )
	{
		intptr_t *entry = nullptr;

		if( stash_array_remove_entry( elements, elements->number_of_entries - 1, &entry, nullptr ) != 1 )
		{
			break;
		}
		if( entry != nullptr )
		{
			return reinterpret_cast<sorrel_xml_tag_t *>( entry );
		}
	}
	return nullptr;
}

/* Frees one tag whose children have been taken away. */
int free_tag_record( sorrel_xml_tag_t *tag, const char *function, mishap_error_t **error )
{
	// Both arrays are freed even when the first fails, and the record and its texts are always
	// released; the result only records that something failed.
	int result = 1;

	// The elements array is normally empty here; children still in it, which happens only after a
	// failed removal, are freed through free_element_entry.
	if( stash_array_free( &( tag->elements ), free_element_entry, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free elements array.", function );
		result = -1;
	}
	if( stash_array_free( &( tag->attributes ), free_attribute_entry, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free attributes array.", function );
		result = -1;
	}
	std::free( tag->value );
	std::free( tag->name );
	std::free( tag );

	return result;
}

struct value_type_name
{
	std::string_view name;
	int32_t value_type;
};

// Names are compared whole and case-sensitively, so "Integer" or "dicts" find no entry; both
// "true" and "false" map to the boolean type.
constexpr value_type_name value_type_names[] = {
	{ "array", SORREL_VALUE_TYPE_ARRAY },
	{ "data", SORREL_VALUE_TYPE_BINARY_DATA },
	{ "true", SORREL_VALUE_TYPE_BOOLEAN },
	{ "false", SORREL_VALUE_TYPE_BOOLEAN },
	{ "date", SORREL_VALUE_TYPE_DATE },
	{ "dict", SORREL_VALUE_TYPE_DICTIONARY },
	{ "real", SORREL_VALUE_TYPE_FLOATING_POINT },
	{ "integer", SORREL_VALUE_TYPE_INTEGER },
	{ "string", SORREL_VALUE_TYPE_STRING },
};

} // namespace

int sorrel_xml_tag_initialize(
	sorrel_xml_tag_t **tag,
	const uint8_t *name,
	size_t name_length,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_xml_tag_initialize";

	if( !sorrel_internal_check_new_handle( tag, "XML plist tag", function, error )
	 || !sorrel_internal_check_text( name, name_length, "name", function, error ) )
	{
		return -1;
	}
	// The tag is zeroed, so parent, value and both arrays start null and value_size 0, as for a
	// tag without value, attributes or elements.
	auto *new_tag = static_cast<sorrel_xml_tag_t *>( std::calloc( 1, sizeof( sorrel_xml_tag_t ) ) );

	if( new_tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create XML plist tag.", function );
		return -1;
	}
	new_tag->name = sorrel_internal_text_copy( name, name_length );

	if( new_tag->name == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create name.", function );
		std::free( new_tag );
		return -1;
	}
	new_tag->name_size = name_length + 1;

	*tag = new_tag;

	return 1;
}

int sorrel_xml_tag_free(
	sorrel_xml_tag_t **tag,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_xml_tag_free";

	if( tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid XML plist tag.", function );
		return -1;
	}
	// The caller's handle is cleared before the walk, so it never points at a partly freed tree,
	// even when an error is returned. A null *tag skips the loop and returns 1.
	sorrel_xml_tag_t *top = *tag;
	int result            = 1;

	*tag = nullptr;

	/* Down to a leaf, free it, back up through its parent link. */
	sorrel_xml_tag_t *node = top;

	while( node != nullptr )
	{
		// The walk descends into the last remaining child. For A with children B and C: C is
		// freed, then B, then A, so each tag is freed only after all its children.
		if( sorrel_xml_tag_t *child = take_last_element( node ); child != nullptr )
		{
			// The link is rewritten to the tag just left, so the climb back up always returns
			// here, whatever the child held before.
			child->parent = node;
			node          = child;
			continue;
		}
		// The top tag's own parent link is not followed, so freeing a subtree stops at its top and
		// leaves the enclosing tags alone.
		sorrel_xml_tag_t *parent = ( node == top ) ? nullptr : node->parent;

		// A failed record free is noted but the walk continues, so the rest of the tree is still
		// released.
		if( free_tag_record( node, function, error ) != 1 )
		{
			result = -1;
		}
		node = parent;
	}
	return result;
}

int sorrel_xml_tag_get_value_type(
	sorrel_xml_tag_t *tag,
	int32_t *value_type,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_xml_tag_get_value_type";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	if( tag->name == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid tag - missing name.", function );
		return -1;
	}
	if( value_type == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value type.", function );
		return -1;
	}
	// The view spans name_size - 1 bytes, so the terminating NUL takes no part in the comparison.
	const std::string_view name( reinterpret_cast<const char *>( tag->name ), tag->name_size - 1 );

	*value_type = SORREL_VALUE_TYPE_UNKNOWN;

	for( const auto &entry : value_type_names )
	{
		if( entry.name == name )
		{
			*value_type = entry.value_type;
			break;
		}
	}
	return 1;
}

int sorrel_xml_tag_compare_name(
	sorrel_xml_tag_t *tag,
	const uint8_t *name,
	size_t name_length,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_xml_tag_compare_name";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	if( name == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid name.", function );
		return -1;
	}
	// This bounds the length so that name_length + 1 below cannot wrap.
	if( name_length >= static_cast<size_t>( INT64_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid name length value exceeds maximum.", function );
		return -1;
	}
	// Sizes are compared first. For a tag named "dict" (size 5), "dict" with length 4 reaches
	// memcmp and gives 1, while "dic" (length 3) gives 0 without comparing bytes.
	if( tag->name == nullptr || tag->name_size != name_length + 1 )
	{
		return 0;
	}
	return std::memcmp( tag->name, name, name_length ) == 0 ? 1 : 0;
}

int sorrel_xml_tag_set_value(
	sorrel_xml_tag_t *tag,
	const uint8_t *value,
	size_t value_length,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_xml_tag_set_value";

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
	if( value_length > SORREL_MAXIMUM_TEXT_LENGTH )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid value length value exceeds maximum allocation size.", function );
		return -1;
	}
	// The old value is freed before the copy is made; if the copy fails, the tag is left with no
	// value (null, size 0) rather than the old one.
	std::free( tag->value );

	tag->value      = sorrel_internal_text_copy( value, value_length );
	tag->value_size = 0;

	if( tag->value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create value.", function );
		return -1;
	}
	// An empty text gives a one-byte copy holding only the NUL and a value_size of 1, which
	// differs from having no value (size 0).
	tag->value_size = value_length + 1;

	return 1;
}

int sorrel_xml_tag_append_attribute(
	sorrel_xml_tag_t *tag,
	const uint8_t *name,
	size_t name_length,
	const uint8_t *value,
	size_t value_length,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_xml_tag_append_attribute";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	sorrel_xml_attribute_t *attribute = nullptr;
	int32_t entry_index               = 0;

	// The attribute makes its own copies and checks name and value itself, so an empty name or
	// value is refused here.
	if( sorrel_xml_attribute_initialize( &attribute, name, name_length, value, value_length, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create attribute.", function );
		return -1;
	}
	if( !ensure_array( &( tag->attributes ), error )
	 || stash_array_append_entry( tag->attributes, &entry_index, reinterpret_cast<intptr_t *>( attribute ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
		 "%s: unable to append attribute to array.", function );
		// Until the append succeeds the attribute belongs to this call, so it is freed here and
		// its secondary error is discarded.
		sorrel_xml_attribute_free( &attribute, nullptr );
		return -1;
	}
	return 1;
}

int sorrel_xml_tag_append_element(
	sorrel_xml_tag_t *tag,
	sorrel_xml_tag_t *element_tag,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_xml_tag_append_element";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	if( element_tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid XML plist element tag.", function );
		return -1;
	}
	int32_t entry_index = 0;

	// On failure the element is neither freed nor re-parented, so the caller still owns it and
	// must free it.
	if( !ensure_array( &( tag->elements ), error )
	 || stash_array_append_entry( tag->elements, &entry_index, reinterpret_cast<intptr_t *>( element_tag ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
		 "%s: unable to append element tag to array.", function );
		return -1;
	}
	// The parent link is set only once the tag owns the element.
	element_tag->parent = tag;

	return 1;
}

int sorrel_xml_tag_get_number_of_elements(
	sorrel_xml_tag_t *tag,
	int32_t *number_of_elements,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_xml_tag_get_number_of_elements";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	// stash_array_or_empty lets a tag whose elements array was never created report 0 elements.
	if( stash_array_get_number_of_entries( stash_array_or_empty( tag->elements ), number_of_elements, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
		 "%s: unable to retrieve number of entries.", function );
		return -1;
	}
	return 1;
}

int sorrel_xml_tag_get_element(
	sorrel_xml_tag_t *tag,
	int32_t element_index,
	sorrel_xml_tag_t **element_tag,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_xml_tag_get_element";

	if( !check_tag( tag, function, error ) )
	{
		return -1;
	}
	// With no elements array, every index is out of range of the empty array, so the call fails
	// with -1.
	if( stash_array_get_entry_by_index( stash_array_or_empty( tag->elements ), element_index,
	                                    reinterpret_cast<intptr_t **>( element_tag ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
		 "%s: unable to retrieve entry: %d.", function, element_index );
		return -1;
	}
	return 1;
}
