/*
 * The descriptor of one value of a template instance's values block: its
 * value type, where its data lies in the binary data and how many bytes it
 * takes. Descriptors refer into the caller's data; nothing is copied until
 * a substitution sets the value on a tag.
 */
#pragma once

#include <cstdint>

#include "core/mishap_error.h"

typedef struct kestrel_xml_template_value kestrel_xml_template_value_t;

/* The substitution reads the value as a UTF-16 string whatever its type. */
inline constexpr uint8_t KESTREL_XML_TEMPLATE_VALUE_FLAG_AS_UTF16_STRING = 0x01;

struct kestrel_xml_template_value
{
	uint8_t type;    /* value type of the descriptor (KESTREL_VALUE_TYPE_...) */
	uint64_t offset; /* absolute offset of the data in the binary data; 0 for size 0 */
	uint16_t size;   /* bytes of data */
	uint8_t flags;   /* KESTREL_XML_TEMPLATE_VALUE_FLAG_AS_UTF16_STRING */
};

[[nodiscard]] int kestrel_xml_template_value_initialize(
	kestrel_xml_template_value_t **template_value,
	mishap_error_t **error );

int kestrel_xml_template_value_free(
	kestrel_xml_template_value_t **template_value,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_template_value_get_type(
	kestrel_xml_template_value_t *template_value,
	uint8_t *type,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_template_value_set_type(
	kestrel_xml_template_value_t *template_value,
	uint8_t type,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_template_value_get_offset(
	kestrel_xml_template_value_t *template_value,
	uint64_t *offset,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_template_value_set_offset(
	kestrel_xml_template_value_t *template_value,
	uint64_t offset,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_template_value_get_size(
	kestrel_xml_template_value_t *template_value,
	uint16_t *size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_template_value_set_size(
	kestrel_xml_template_value_t *template_value,
	uint16_t size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_template_value_get_flags(
	kestrel_xml_template_value_t *template_value,
	uint8_t *flags,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_template_value_set_flags(
	kestrel_xml_template_value_t *template_value,
	uint8_t flags,
	mishap_error_t **error );
