/*
 * Template value descriptors: a zeroed record and its four fields.
 */
#include "binxml/kestrel_xml_template_value.h"

#include <cstdlib>

#include "binxml/kestrel_internal_reader.h"

namespace {

// Returns false and records an argument error when the record pointer is null, with the caller's
// name as the message prefix, so every accessor reports failures under its own public name.
bool check_template_value( const kestrel_xml_template_value_t *template_value, const char *function,
                           mishap_error_t **error )
{
	if( template_value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid binary XML template value.", function );
		return false;
	}
	return true;
}

/* Copies one field out: "%s: invalid <noun>." for a null address. */
template <typename Field>
int get_field( kestrel_xml_template_value_t *template_value, Field kestrel_xml_template_value_t::*field, Field *target,
               const char *noun, const char *function, mishap_error_t **error )
{
	// The record is checked before the target, so when both are null the error describes the
	// record. On any failure, *target is left unchanged.
	if( !check_template_value( template_value, function, error ) )
	{
		return -1;
	}
	// For a null target the error names the field. For example, a null type pointer in get_type
	// produces "kestrel_xml_template_value_get_type: invalid type.".
	if( target == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s.", function, noun );
		return -1;
	}
	*target = template_value->*field;

	// Returns 1 on success and -1 on either null-pointer error.
	return 1;
}

// Field is deduced from both the member pointer and the value, so the two types must match
// exactly. Any value of that width is stored as given, with no range check.
template <typename Field>
int set_field( kestrel_xml_template_value_t *template_value, Field kestrel_xml_template_value_t::*field, Field value,
               const char *function, mishap_error_t **error )
{
	if( !check_template_value( template_value, function, error ) )
	{
		return -1;
	}
	// The write happens only after the record check passes. A null record therefore leaves nothing
	// modified.
	template_value->*field = value;

	return 1;
}

} // namespace

int kestrel_xml_template_value_initialize(
     kestrel_xml_template_value_t **template_value,
     mishap_error_t **error )
{
	// Allocation and error reporting are left to the shared record helper. This file passes only
	// the noun and public function name used in its messages.
	return kestrel_internal::record_initialize( template_value, "binary XML template value",
	 "kestrel_xml_template_value_initialize", error );
}

int kestrel_xml_template_value_free(
     kestrel_xml_template_value_t **template_value,
     mishap_error_t **error )
{
	// Release goes through the matching shared helper.
	return kestrel_internal::record_free( template_value, "binary XML template value", "kestrel_xml_template_value_free",
	 error );
}

int kestrel_xml_template_value_get_type(
     kestrel_xml_template_value_t *template_value,
     uint8_t *type,
     mishap_error_t **error )
{
	// A pointer-to-member selects the one-byte type field, so all four getters share a single
	// body.
	return get_field( template_value, &kestrel_xml_template_value_t::type, type, "type",
	 "kestrel_xml_template_value_get_type", error );
}

int kestrel_xml_template_value_set_type(
     kestrel_xml_template_value_t *template_value,
     uint8_t type,
     mishap_error_t **error )
{
	return set_field( template_value, &kestrel_xml_template_value_t::type, type,
	 "kestrel_xml_template_value_set_type", error );
}

int kestrel_xml_template_value_get_offset(
     kestrel_xml_template_value_t *template_value,
     uint64_t *offset,
     mishap_error_t **error )
{
	return get_field( template_value, &kestrel_xml_template_value_t::offset, offset, "offset",
	 "kestrel_xml_template_value_get_offset", error );
}

int kestrel_xml_template_value_set_offset(
     kestrel_xml_template_value_t *template_value,
     uint64_t offset,
     mishap_error_t **error )
{
	return set_field( template_value, &kestrel_xml_template_value_t::offset, offset,
	 "kestrel_xml_template_value_set_offset", error );
}

int kestrel_xml_template_value_get_size(
     kestrel_xml_template_value_t *template_value,
     uint16_t *size,
     mishap_error_t **error )
{
	// The size field is 16 bits wide, narrower than the 64-bit offset. A caller's target must
	// match that width.
	return get_field( template_value, &kestrel_xml_template_value_t::size, size, "size",
	 "kestrel_xml_template_value_get_size", error );
}

int kestrel_xml_template_value_set_size(
     kestrel_xml_template_value_t *template_value,
     uint16_t size,
     mishap_error_t **error )
{
	return set_field( template_value, &kestrel_xml_template_value_t::size, size,
	 "kestrel_xml_template_value_set_size", error );
}

int kestrel_xml_template_value_get_flags(
     kestrel_xml_template_value_t *template_value,
     uint8_t *flags,
     mishap_error_t **error )
{
	return get_field( template_value, &kestrel_xml_template_value_t::flags, flags, "flags",
	 "kestrel_xml_template_value_get_flags", error );
}

int kestrel_xml_template_value_set_flags(
     kestrel_xml_template_value_t *template_value,
     uint8_t flags,
     mishap_error_t **error )
{
	// Flags are stored as one raw byte with no interpretation here.
	return set_field( template_value, &kestrel_xml_template_value_t::flags, flags,
	 "kestrel_xml_template_value_set_flags", error );
}
