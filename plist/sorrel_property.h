/*
 * A property: a light view on a property list's tag tree, a value tag and,
 * for a member of a dictionary, its key tag. Properties own no tags and are
 * valid only as long as their property list.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "plist/sorrel_xml_tag.h"

typedef struct sorrel_property sorrel_property_t;

struct sorrel_property
{
	sorrel_xml_tag_t *key_tag;   /* the "key" element naming a dictionary member, or null */
	sorrel_xml_tag_t *value_tag; /* the element holding the value */
	int32_t value_type;          /* SORREL_VALUE_TYPE_*; 0 until first derived */
};

/* A given key tag must be named "key". */
[[nodiscard]] int sorrel_property_initialize(
	sorrel_property_t **property,
	sorrel_xml_tag_t *key_tag,
	sorrel_xml_tag_t *value_tag,
	mishap_error_t **error );

int sorrel_property_free(
	sorrel_property_t **property,
	mishap_error_t **error );

[[nodiscard]] int sorrel_property_get_value_type(
	sorrel_property_t *property,
	int32_t *value_type,
	mishap_error_t **error );

/* The bytes the base64 text of a "data" value decodes to. */
[[nodiscard]] int sorrel_property_get_value_data_size(
	sorrel_property_t *property,
	size_t *data_size,
	mishap_error_t **error );

[[nodiscard]] int sorrel_property_get_value_data(
	sorrel_property_t *property,
	uint8_t *data,
	size_t data_size,
	mishap_error_t **error );

/* An "integer" value: decimal, or hexadecimal after "0x" or "0X". */
[[nodiscard]] int sorrel_property_get_value_integer(
	sorrel_property_t *property,
	uint64_t *value_64bit,
	mishap_error_t **error );

/* A new NUL-terminated copy of a "string" value, which the caller frees, and
 * its size with the NUL. */
[[nodiscard]] int sorrel_property_get_value_string(
	sorrel_property_t *property,
	uint8_t **string,
	size_t *string_size,
	mishap_error_t **error );

/* A "string" value read as a GUID text, written as 16 big-endian bytes. */
[[nodiscard]] int sorrel_property_value_uuid_string_copy_to_byte_stream(
	sorrel_property_t *property,
	uint8_t *byte_stream,
	size_t byte_stream_size,
	mishap_error_t **error );

/* The entries of an "array" value: its children other than "text". */
[[nodiscard]] int sorrel_property_get_array_number_of_entries(
	sorrel_property_t *property,
	int32_t *number_of_entries,
	mishap_error_t **error );

/* 0 when the index is past the last entry. */
[[nodiscard]] int sorrel_property_get_array_entry_by_index(
	sorrel_property_t *property,
	int32_t array_entry_index,
	sorrel_property_t **array_entry,
	mishap_error_t **error );

/* The member of a "dict" value whose key text is the name; 0 when there is
 * none. */
[[nodiscard]] int sorrel_property_get_sub_property_by_utf8_name(
	sorrel_property_t *property,
	const uint8_t *utf8_string,
	size_t utf8_string_length,
	sorrel_property_t **sub_property,
	mishap_error_t **error );
