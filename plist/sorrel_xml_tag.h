/*
 * The XML tag tree of a property list: one tag per element, with its
 * attributes, its child elements and, for an element that holds text, the
 * text as its value. Names and values are stored as the scanner delivered
 * them.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "core/stash_array.h"
#include "plist/sorrel_xml_attribute.h"

typedef struct sorrel_xml_tag sorrel_xml_tag_t;

struct sorrel_xml_tag
{
	sorrel_xml_tag_t *parent; /* enclosing tag, not owned; null for the root */
	uint8_t *name;            /* owned, NUL-terminated */
	size_t name_size;         /* length plus 1 */
	uint8_t *value;           /* owned, NUL-terminated text, or null */
	size_t value_size;        /* length plus 1, or 0 without a value */
	stash_array_t *attributes; /* sorrel_xml_attribute_t entries, owned, in document order; null until the first */
	stash_array_t *elements;   /* child sorrel_xml_tag_t entries, owned, in document order; null until the first */
};

/* The value type a tag's name stands for. */
enum SORREL_VALUE_TYPES : int32_t
{
	SORREL_VALUE_TYPE_UNKNOWN        = 0,
	SORREL_VALUE_TYPE_ARRAY          = 1, /* "array" */
	SORREL_VALUE_TYPE_BINARY_DATA    = 2, /* "data" */
	SORREL_VALUE_TYPE_BOOLEAN        = 3, /* "true", "false" */
	SORREL_VALUE_TYPE_DATE           = 4, /* "date" */
	SORREL_VALUE_TYPE_DICTIONARY     = 5, /* "dict" */
	SORREL_VALUE_TYPE_FLOATING_POINT = 6, /* "real" */
	SORREL_VALUE_TYPE_INTEGER        = 7, /* "integer" */
	SORREL_VALUE_TYPE_STRING         = 8, /* "string" */
};

/* A tag named by a copy of name (1 to 134217727 bytes), without value,
 * attributes or elements; its arrays are created with their first entry. */
[[nodiscard]] int sorrel_xml_tag_initialize(
	sorrel_xml_tag_t **tag,
	const uint8_t *name,
	size_t name_length,
	mishap_error_t **error );

/* Frees the tag with its whole subtree, without recursion, so that any depth
 * can be freed. A null tag is accepted. */
int sorrel_xml_tag_free(
	sorrel_xml_tag_t **tag,
	mishap_error_t **error );

/* Stores SORREL_VALUE_TYPE_UNKNOWN for a name that stands for no type. */
[[nodiscard]] int sorrel_xml_tag_get_value_type(
	sorrel_xml_tag_t *tag,
	int32_t *value_type,
	mishap_error_t **error );

/* 1 when the tag is named exactly name, 0 when not, -1 on error. */
[[nodiscard]] int sorrel_xml_tag_compare_name(
	sorrel_xml_tag_t *tag,
	const uint8_t *name,
	size_t name_length,
	mishap_error_t **error );

/* Replaces the value with a copy of the text (an empty text is a value). */
[[nodiscard]] int sorrel_xml_tag_set_value(
	sorrel_xml_tag_t *tag,
	const uint8_t *value,
	size_t value_length,
	mishap_error_t **error );

[[nodiscard]] int sorrel_xml_tag_append_attribute(
	sorrel_xml_tag_t *tag,
	const uint8_t *name,
	size_t name_length,
	const uint8_t *value,
	size_t value_length,
	mishap_error_t **error );

/* The tag owns the element once this succeeds, and becomes its parent. */
[[nodiscard]] int sorrel_xml_tag_append_element(
	sorrel_xml_tag_t *tag,
	sorrel_xml_tag_t *element_tag,
	mishap_error_t **error );

[[nodiscard]] int sorrel_xml_tag_get_number_of_elements(
	sorrel_xml_tag_t *tag,
	int32_t *number_of_elements,
	mishap_error_t **error );

/* The child at the index; it stays owned by the tag. */
[[nodiscard]] int sorrel_xml_tag_get_element(
	sorrel_xml_tag_t *tag,
	int32_t element_index,
	sorrel_xml_tag_t **element_tag,
	mishap_error_t **error );
