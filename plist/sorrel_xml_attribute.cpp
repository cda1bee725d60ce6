/*
 * XML attributes of the property list's tag tree.
 */
#include "plist/sorrel_xml_attribute.h"

#include <cstdlib>

#include "plist/sorrel_internal.h"

int sorrel_xml_attribute_initialize(
	sorrel_xml_attribute_t **attribute,
	const uint8_t *name,
	size_t name_length,
	const uint8_t *value,
	size_t value_length,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_xml_attribute_initialize";

	// Every argument is checked before anything is allocated, so a rejected call allocates nothing
	// and leaves *attribute as it was.
	if( !sorrel_internal_check_new_handle( attribute, "XML attribute", function, error )
	 || !sorrel_internal_check_text( name, name_length, "name", function, error )
	 || !sorrel_internal_check_text( value, value_length, "value", function, error ) )
	{
		return -1;
	}
	// calloc zeroes the record, so both text pointers start null and both sizes start at 0.
	auto *new_attribute = static_cast<sorrel_xml_attribute_t *>( std::calloc( 1, sizeof( sorrel_xml_attribute_t ) ) );

	if( new_attribute == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create XML attribute.", function );
		return -1;
	}
	new_attribute->name = sorrel_internal_text_copy( name, name_length );

	if( new_attribute->name == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create name.", function );
		std::free( new_attribute );
		return -1;
	}
	// The size counts the terminating NUL: a name of 4 bytes is stored in 5.
	new_attribute->name_size = name_length + 1;
	new_attribute->value     = sorrel_internal_text_copy( value, value_length );

	// Each failure frees what was built before it, in reverse order; *attribute is set only once
	// both copies exist.
	if( new_attribute->value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create value.", function );
		std::free( new_attribute->name );
		std::free( new_attribute );
		return -1;
	}
	new_attribute->value_size = value_length + 1;
	*attribute                = new_attribute;

	return 1;
}

int sorrel_xml_attribute_free(
	sorrel_xml_attribute_t **attribute,
	mishap_error_t **error )
{
	static constexpr char function[] = "sorrel_xml_attribute_free";

	if( attribute == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid XML attribute.", function );
		return -1;
	}
	// A null *attribute is accepted and returns 1; after freeing, the handle is cleared, so a
	// second call frees nothing.
	if( *attribute != nullptr )
	{
		// The value and the name are freed before the record that points to them.
		std::free( ( *attribute )->value );
		std::free( ( *attribute )->name );
		std::free( *attribute );

		*attribute = nullptr;
	}
	return 1;
}
