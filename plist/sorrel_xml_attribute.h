/*
 * An attribute of a property list's XML tag: name and value as the scanner
 * delivered them (character references undecoded, nothing trimmed).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

typedef struct sorrel_xml_attribute sorrel_xml_attribute_t;

struct sorrel_xml_attribute
{
	uint8_t *name;     /* owned, NUL-terminated */
	size_t name_size;  /* length plus 1 */
	uint8_t *value;    /* owned, NUL-terminated */
	size_t value_size; /* length plus 1 */
};

/* Names, values and tag texts are at most this long (128 MiB - 1). */
inline constexpr size_t SORREL_MAXIMUM_TEXT_LENGTH = 134217727;

/* Copies name and value; neither may be empty. */
[[nodiscard]] int sorrel_xml_attribute_initialize(
	sorrel_xml_attribute_t **attribute,
	const uint8_t *name,
	size_t name_length,
	const uint8_t *value,
	size_t value_length,
	mishap_error_t **error );

int sorrel_xml_attribute_free(
	sorrel_xml_attribute_t **attribute,
	mishap_error_t **error );
