/* Pieces the property list's records share. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/mishap_error.h"
#include "plist/sorrel_xml_attribute.h"

/* length bytes and a NUL, or null when memory runs out. The callers bound
 * the length well below SIZE_MAX. */
inline uint8_t *sorrel_internal_text_copy(
	const uint8_t *text,
	size_t length )
{
	auto *copy = static_cast<uint8_t *>( std::malloc( length + 1 ) );

	if( copy != nullptr )
	{
		if( length > 0 )
		{
			std::memcpy( copy, text, length );
		}
		copy[ length ] = 0;
	}
	return copy;
}

/* The checks of a handle that is to receive a new object: it must exist
 * ("%s: invalid <name>.") and hold null ("%s: invalid <name> value already
 * set."). */
template <typename Object>
bool sorrel_internal_check_new_handle(
	Object **handle,
	const char *name,
	const char *function,
	mishap_error_t **error )
{
	if( handle == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s.", function, name );
		return false;
	}
	if( *handle != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid %s value already set.", function, name );
		return false;
	}
	return true;
}

/* The checks of a name or value to be copied into a tag or an attribute: it
 * must exist ("%s: invalid <name>.") and hold 1 to 134217727 bytes ("%s:
 * invalid <name> length value out of bounds."). */
inline bool sorrel_internal_check_text(
	const uint8_t *text,
	size_t length,
	const char *name,
	const char *function,
	mishap_error_t **error )
{
	if( text == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s.", function, name );
		return false;
	}
	if( length == 0 || length > SORREL_MAXIMUM_TEXT_LENGTH )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid %s length value out of bounds.", function, name );
		return false;
	}
	return true;
}
