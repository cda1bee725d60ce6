/*
 * The property list: reads an XML property list document into its tag tree
 * and finds the top-level dictionary, which is the root itself when the root
 * is named "dict", or the last "dict" child of a "plist" root before the
 * first child that is neither "dict" nor "text".
 */
#include "plist/sorrel_property_list.h"

#include <cstdlib>
#include <cstring>

#include "plist/sorrel_internal.h"
#include "plist/xml_parser.h"

namespace {

// Shared argument check for the public functions; it reports the caller's function name in the
// error and returns false only on a null list.
bool check_property_list( const sorrel_property_list_t *property_list, const char *function, mishap_error_t **error )
{
	if( property_list == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid property list.", function );
		return false;
	}
	return true;
}

template <size_t Size>
int compare_name( sorrel_xml_tag_t *tag, const char ( &name )[ Size ], mishap_error_t **error )
{
	// Size counts the literal's terminating NUL, so Size - 1 is the name length: "dict" has Size 5
	// and compares 4 bytes. The tag compare's result passes through unchanged: 1 on a match, 0 on
	// none, -1 on failure.
	return sorrel_xml_tag_compare_name( tag, reinterpret_cast<const uint8_t *>( name ), Size - 1, error );
}

/* The working copy ends in two NUL bytes, the scanner's end markers; NUL
 * bytes that end the stream already serve as such. */
size_t working_copy_size( const uint8_t *byte_stream, size_t byte_stream_size )
{
	// Example: a 10-byte stream ending in 'x' needs 12 bytes; one ending in a NUL after 'x' needs
	// 11; one ending in two NULs keeps its 10. The second test reads the byte before the last, so
	// the stream is taken to hold at least two bytes.
	if( byte_stream[ byte_stream_size - 1 ] != 0 )
	{
		return byte_stream_size + 2;
	}
	if( byte_stream[ byte_stream_size - 2 ] != 0 )
	{
		return byte_stream_size + 1;
	}
	return byte_stream_size;
}

/* Sets the dict tag from the children of a "plist" root: "text" children
 * are passed over, each "dict" replaces the one before, and any other name
 * ends the search. */
bool find_dict_in_plist( sorrel_property_list_t *property_list, const char *function, mishap_error_t **error )
{
	int32_t number_of_elements = 0;

	if( sorrel_xml_tag_get_number_of_elements( property_list->plist_tag, &number_of_elements, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve number of elements.", function );
		return false;
	}
	for( int32_t element_index = 0; element_index < number_of_elements; element_index++ )
	{
		sorrel_xml_tag_t *element_tag = nullptr;

		if( sorrel_xml_tag_get_element( property_list->plist_tag, element_index, &element_tag, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve element: %d.", function, element_index );
			return false;
		}
		// A "text" child gives 1 here, which passes over the dict test and the -1 check alike, so
		// the loop simply moves on.
		int result = compare_name( element_tag, "text", error );

		if( result == 0 )
		{
			// Reached only for a child not named "text"; a match records it and keeps scanning, so
			// when several dicts come before the stop, the last one wins.
			result = compare_name( element_tag, "dict", error );

			if( result == 1 )
			{
				property_list->dict_tag = element_tag;
				continue;
			}
			if( result == 0 )
			{
				// The first child named neither "text" nor "dict" ends the search, leaving
				// dict_tag as the last dict seen before it, or null if none came first.
				break;
			}
		}
		// Catches a -1 from either compare: the "text" compare when it fails outright, or the
		// "dict" compare.
		if( result == -1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to compare name of element tag: %d.", function, element_index );
			return false;
		}
	}
	return true;
}

/* Finds the plist and dict tags of a freshly parsed tree. */
bool designate_tags( sorrel_property_list_t *property_list, const char *function, mishap_error_t **error )
{
	if( property_list->root_tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid property list - missing root XML tag.", function );
		return false;
	}
	int result = compare_name( property_list->root_tag, "dict", error );

	// A "dict" root is the dictionary itself; plist_tag stays null, so
	// sorrel_property_list_has_plist_root_element reports 0 for such a list.
	if( result == 1 )
	{
		property_list->dict_tag = property_list->root_tag;
		return true;
	}
	if( result == 0 )
	{
		result = compare_name( property_list->root_tag, "plist", error );
	}
	// The -1 here may come from the "dict" compare or from the "plist" compare.
	if( result == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to compare name of root tag.", function );
		return false;
	}
	if( result == 1 )
	{
		property_list->plist_tag = property_list->root_tag;

		// A plist root with no dict child before the first other element still succeeds, with
		// dict_tag null.
		return find_dict_in_plist( property_list, function, error );
	}
	/* Any other root is accepted: no plist and no dict tag. */
	return true;
}

} // namespace

int sorrel_property_list_initialize(
	sorrel_property_list_t **property_list,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_list_initialize";

	if( !sorrel_internal_check_new_handle( property_list, "property list", function, error ) )
	{
		return -1;
	}
	*property_list = static_cast<sorrel_property_list_t *>( std::calloc( 1, sizeof( sorrel_property_list_t ) ) );

	// calloc zeroes every field, so the root, plist and dict tags start null, which
	// sorrel_property_list_copy_from_byte_stream requires.
	if( *property_list == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create property list.", function );
		return -1;
	}
	return 1;
}

int sorrel_property_list_free(
	sorrel_property_list_t **property_list,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_list_free";

	if( property_list == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid property list.", function );
		return -1;
	}
	sorrel_property_list_t *list = *property_list;
	int result                   = 1;

	// A handle already holding null has nothing to free and counts as success.
	if( list == nullptr )
	{
		return 1;
	}
	*property_list = nullptr;

	// The caller's handle is cleared first. plist_tag and dict_tag point at the root or its
	// children, so only the root is freed here; the struct is freed even when this fails, and -1
	// is returned.
	if( sorrel_xml_tag_free( &( list->root_tag ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free root XML tag.", function );
		result = -1;
	}
	std::free( list );

	return result;
}

int sorrel_property_list_check_byte_stream_size(
	size_t byte_stream_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_list_copy_from_byte_stream";

	// Both bounds are inclusive: sizes equal to the minimum or the maximum pass.
	if( byte_stream_size < SORREL_MINIMUM_BYTE_STREAM_SIZE || byte_stream_size > SORREL_MAXIMUM_BYTE_STREAM_SIZE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid byte stream size value out of bounds.", function );
		return -1;
	}
	return 1;
}

int sorrel_property_list_copy_from_byte_stream(
	sorrel_property_list_t *property_list,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_list_copy_from_byte_stream";

	if( !check_property_list( property_list, function, error ) )
	{
		return -1;
	}
	// Only an empty list may be filled; a second call fails here without touching the tree already
	// read.
	if( property_list->dict_tag != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid property list - dict XML tag already set.", function );
		return -1;
	}
	if( property_list->root_tag != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid property list - root XML tag already set.", function );
		return -1;
	}
	if( byte_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte stream.", function );
		return -1;
	}
	if( sorrel_property_list_check_byte_stream_size( byte_stream_size, error ) != 1 )
	{
		return -1;
	}
	// Working on a copy leaves the caller's bytes untouched and gives the scanner its two trailing
	// NULs.
	const size_t buffer_size = working_copy_size( byte_stream, byte_stream_size );
	auto *buffer             = static_cast<uint8_t *>( std::malloc( buffer_size ) );

	if( buffer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create buffer.", function );
		return -1;
	}
	std::memcpy( buffer, byte_stream, byte_stream_size );

	// Only byte_stream_size bytes were copied; when buffer_size equals byte_stream_size these two
	// positions already hold the stream's own NULs.
	buffer[ buffer_size - 2 ] = 0;
	buffer[ buffer_size - 1 ] = 0;

	const int result = xml_parser_parse_buffer( property_list, buffer, buffer_size, error );

	// The buffer is freed as soon as parsing returns, whether it succeeded or not.
	std::free( buffer );

	if( result != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to parse XML.", function );
		return -1;
	}
	// Classification fails only on a missing root, a failed name compare or a failed child lookup;
	// an unrecognised root name is not a failure.
	if( !designate_tags( property_list, function, error ) )
	{
		/* The list is left empty, as before the call. */
		sorrel_xml_tag_free( &( property_list->root_tag ), nullptr );

		// find_dict_in_plist may have set dict_tag before a later child failed, so both views are
		// cleared along with the tree.
		property_list->plist_tag = nullptr;
		property_list->dict_tag  = nullptr;

		return -1;
	}
	return 1;
}

int sorrel_property_list_has_plist_root_element(
	sorrel_property_list_t *property_list,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_list_has_plist_root_element";

	if( !check_property_list( property_list, function, error ) )
	{
		return -1;
	}
	// 1 only for a root named "plist"; a bare "dict" root gives 0.
	return property_list->plist_tag != nullptr ? 1 : 0;
}

int sorrel_property_list_get_root_property(
	sorrel_property_list_t *property_list,
	sorrel_property_t **property,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_list_get_root_property";

	if( !check_property_list( property_list, function, error ) )
	{
		return -1;
	}
	if( !sorrel_internal_check_new_handle( property, "property", function, error ) )
	{
		return -1;
	}
	// No dictionary is not an error: this happens for an unrecognised root, or a plist root
	// without a dict child before its first other element.
	if( property_list->dict_tag == nullptr )
	{
		return 0;
	}
	// The root property has no key tag and views dict_tag without owning it, so it must not be
	// used after the list is freed.
	if( sorrel_property_initialize( property, nullptr, property_list->dict_tag, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create property.", function );
		return -1;
	}
	return 1;
}

int sorrel_property_list_set_root_tag(
	sorrel_property_list_t *property_list,
	sorrel_xml_tag_t *tag,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_property_list_set_root_tag";

	if( !check_property_list( property_list, function, error ) )
	{
		return -1;
	}
	if( tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid tag.", function );
		return -1;
	}
	/* A second tree would leave the first one unowned. */
	if( property_list->root_tag != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid property list - root XML tag already set.", function );
		return -1;
	}
	// The list takes the tree over and frees it through root_tag in sorrel_property_list_free;
	// plist and dict tags are left unchanged here.
	property_list->root_tag = tag;

	return 1;
}
