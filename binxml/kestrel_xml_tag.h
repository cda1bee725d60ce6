/*
 * The XML tag of the event binary XML tree: one record for elements,
 * attributes, CDATA sections and processing instructions. Names and values
 * are typed values, so a value read from binary data keeps its type and
 * format flags and becomes text only when asked for text. A tag owns its
 * value, its attribute tags and its sub tags, and its name unless the name is
 * shared: the document reader gives every tag that uses one name record the
 * same name, which the document owns.
 *
 * Most tags are leaves without attributes, and an array takes room for 16
 * entries at once: a tag's arrays are created with their first entry, and a
 * missing array reads as an empty one. They then grow geometrically, so that
 * appending n tags one by one takes time in proportion to n.
 *
 * The tree renders as XML text, one tag a line, in UTF-8 or UTF-16; each
 * size operation gives exactly the units its writer needs, terminating zero
 * included.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "core/mishap_error.h"
#include "core/stash_array.h"
#include "values/morsel_value.h"

typedef struct kestrel_xml_tag kestrel_xml_tag_t;

enum KESTREL_XML_TAG_TYPES : uint8_t
{
	KESTREL_XML_TAG_TYPE_ELEMENT = 0,
	KESTREL_XML_TAG_TYPE_CDATA   = 1,
	KESTREL_XML_TAG_TYPE_PI      = 2,
};

/* The value was set by substituting a template value. */
inline constexpr uint8_t KESTREL_XML_TAG_FLAG_TEMPLATE_VALUE = 0x01;

struct kestrel_xml_tag
{
	uint8_t type;               /* KESTREL_XML_TAG_TYPE_ELEMENT, _CDATA or _PI */
	morsel_value_t *name;       /* owned; one UTF-16 string entry with its NUL, null until set */
	int32_t value_type;         /* type code the value was created with; 0 without a value */
	morsel_value_t *value;      /* owned; null until a value type is set; one entry per text piece */
	stash_array_t *attributes;  /* owned attribute tags, in the order appended; null until the first */
	stash_array_t *elements;    /* owned sub elements, CDATA and PI tags, in the order appended; null until the first */
	uint8_t flags;              /* KESTREL_XML_TAG_FLAG_TEMPLATE_VALUE */
	uint8_t shares_name;        /* the name belongs to the document, which frees it */
};

/* Life cycle and building */

[[nodiscard]] int kestrel_xml_tag_initialize(
	kestrel_xml_tag_t **tag,
	mishap_error_t **error );

int kestrel_xml_tag_free(
	kestrel_xml_tag_t **tag,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_set_type(
	kestrel_xml_tag_t *tag,
	uint8_t type,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_set_name_data(
	kestrel_xml_tag_t *tag,
	const uint8_t *data,
	size_t data_size,
	int32_t encoding,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_set_value_type(
	kestrel_xml_tag_t *tag,
	int32_t value_type,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_set_value_format_flags(
	kestrel_xml_tag_t *tag,
	uint32_t format_flags,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_set_value_data(
	kestrel_xml_tag_t *tag,
	const uint8_t *data,
	size_t data_size,
	int32_t encoding,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_append_value_data(
	kestrel_xml_tag_t *tag,
	const uint8_t *data,
	size_t data_size,
	int32_t encoding,
	int32_t *value_entry_index,
	mishap_error_t **error );

/* Sets the value from the first NUL-terminated string of the data; returns
 * the bytes that string took, terminator included, or -1. */
[[nodiscard]] ssize_t kestrel_xml_tag_set_value_strings_array(
	kestrel_xml_tag_t *tag,
	const uint8_t *data,
	size_t data_size,
	int32_t encoding,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_append_attribute(
	kestrel_xml_tag_t *tag,
	kestrel_xml_tag_t *attribute_tag,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_append_element(
	kestrel_xml_tag_t *tag,
	kestrel_xml_tag_t *element_tag,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_set_flags(
	kestrel_xml_tag_t *tag,
	uint8_t flags,
	mishap_error_t **error );

/* Accessors */

[[nodiscard]] int kestrel_xml_tag_get_value(
	kestrel_xml_tag_t *tag,
	morsel_value_t **value,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_flags(
	kestrel_xml_tag_t *tag,
	uint8_t *flags,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf8_name_size(
	kestrel_xml_tag_t *tag,
	size_t *utf8_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf8_name(
	kestrel_xml_tag_t *tag,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf16_name_size(
	kestrel_xml_tag_t *tag,
	size_t *utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf16_name(
	kestrel_xml_tag_t *tag,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf8_value_size(
	kestrel_xml_tag_t *tag,
	size_t *utf8_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf8_value(
	kestrel_xml_tag_t *tag,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf16_value_size(
	kestrel_xml_tag_t *tag,
	size_t *utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf16_value(
	kestrel_xml_tag_t *tag,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_number_of_attributes(
	kestrel_xml_tag_t *tag,
	int32_t *number_of_attributes,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_attribute_by_index(
	kestrel_xml_tag_t *tag,
	int32_t attribute_index,
	kestrel_xml_tag_t **attribute_tag,
	mishap_error_t **error );

/* Lookups compare names without regard to case; 1 found, 0 not found. */
[[nodiscard]] int kestrel_xml_tag_get_attribute_by_utf8_name(
	kestrel_xml_tag_t *tag,
	const uint8_t *utf8_string,
	size_t utf8_string_length,
	kestrel_xml_tag_t **attribute_tag,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_attribute_by_utf16_name(
	kestrel_xml_tag_t *tag,
	const uint16_t *utf16_string,
	size_t utf16_string_length,
	kestrel_xml_tag_t **attribute_tag,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_number_of_elements(
	kestrel_xml_tag_t *tag,
	int32_t *number_of_elements,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_element_by_index(
	kestrel_xml_tag_t *tag,
	int32_t element_index,
	kestrel_xml_tag_t **element_tag,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_element_by_utf8_name(
	kestrel_xml_tag_t *tag,
	const uint8_t *utf8_string,
	size_t utf8_string_length,
	kestrel_xml_tag_t **element_tag,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_element_by_utf16_name(
	kestrel_xml_tag_t *tag,
	const uint16_t *utf16_string,
	size_t utf16_string_length,
	kestrel_xml_tag_t **element_tag,
	mishap_error_t **error );

/* XML text: the tag and its subtree at a level of indentation (two blanks a
 * level), and an element's value text (size 0 when it is empty). */

[[nodiscard]] int kestrel_xml_tag_get_utf8_xml_string_size(
	kestrel_xml_tag_t *tag,
	int32_t level,
	size_t *utf8_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf8_xml_string_with_index(
	kestrel_xml_tag_t *tag,
	int32_t level,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf8_xml_value_string_size(
	kestrel_xml_tag_t *tag,
	size_t *utf8_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf8_xml_value_string_with_index(
	kestrel_xml_tag_t *tag,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf16_xml_string_size(
	kestrel_xml_tag_t *tag,
	int32_t level,
	size_t *utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf16_xml_string_with_index(
	kestrel_xml_tag_t *tag,
	int32_t level,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf16_xml_value_string_size(
	kestrel_xml_tag_t *tag,
	size_t *utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_tag_get_utf16_xml_value_string_with_index(
	kestrel_xml_tag_t *tag,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	mishap_error_t **error );
