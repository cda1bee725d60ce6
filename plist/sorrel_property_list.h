/*
 * A property list: the parsed form of an XML property list document. It owns
 * the XML tag tree and designates the document's top-level dictionary.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "plist/sorrel_property.h"
#include "plist/sorrel_xml_tag.h"

typedef struct sorrel_property_list sorrel_property_list_t;

struct sorrel_property_list
{
	sorrel_xml_tag_t *plist_tag; /* the root when it is named "plist", else null */
	sorrel_xml_tag_t *root_tag;  /* root of the tree, owned */
	sorrel_xml_tag_t *dict_tag;  /* the top-level dictionary inside the tree, or null */
};

/* Documents are 2 to 134217726 bytes: the working copy adds two NUL bytes
 * and stays below 128 MiB. */
inline constexpr size_t SORREL_MINIMUM_BYTE_STREAM_SIZE = 2;
inline constexpr size_t SORREL_MAXIMUM_BYTE_STREAM_SIZE = 134217726;

[[nodiscard]] int sorrel_property_list_initialize(
	sorrel_property_list_t **property_list,
	mishap_error_t **error );

/* Frees the list with its tree. A null list is accepted. */
int sorrel_property_list_free(
	sorrel_property_list_t **property_list,
	mishap_error_t **error );

/* The size check of sorrel_property_list_copy_from_byte_stream on its own,
 * reported in that function's name, so that a caller can refuse a document
 * before it reads one. */
[[nodiscard]] int sorrel_property_list_check_byte_stream_size(
	size_t byte_stream_size,
	mishap_error_t **error );

/* Parses the document; the list must be empty. */
[[nodiscard]] int sorrel_property_list_copy_from_byte_stream(
	sorrel_property_list_t *property_list,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	mishap_error_t **error );

/* 1 when the root element is named "plist", 0 when not. */
[[nodiscard]] int sorrel_property_list_has_plist_root_element(
	sorrel_property_list_t *property_list,
	mishap_error_t **error );

/* A property for the top-level dictionary; 0 when there is none. */
[[nodiscard]] int sorrel_property_list_get_root_property(
	sorrel_property_list_t *property_list,
	sorrel_property_t **property,
	mishap_error_t **error );

/* Takes the tree; the list must not hold one yet. */
[[nodiscard]] int sorrel_property_list_set_root_tag(
	sorrel_property_list_t *property_list,
	sorrel_xml_tag_t *tag,
	mishap_error_t **error );
