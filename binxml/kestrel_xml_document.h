/*
 * The Windows Event Log binary XML document: a byte buffer of tokens read
 * into a tree of XML tags (binxml/kestrel_xml_tag.h). A fragment holds one
 * element or template instance; an element holds attributes and content;
 * a template instance refers to a definition (a fragment whose elements hold
 * substitution tokens) and carries the block of values that the
 * substitutions put into the tree.
 *
 * Every multi-byte field is little-endian and every offset in the format is
 * absolute in the buffer given to the reader. The construct readers share
 * one argument list (document, token read at the offset, data, data size,
 * offset, then their own arguments) and set the size their construct
 * occupies in the token.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "binxml/kestrel_xml_tag.h"
#include "binxml/kestrel_xml_template_value.h"
#include "core/mishap_error.h"
#include "core/stash_array.h"

typedef struct kestrel_xml_document kestrel_xml_document_t;
typedef struct kestrel_xml_token kestrel_xml_token_t;

/* Read flags. */
inline constexpr uint8_t KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS           = 0x01;
inline constexpr uint8_t KESTREL_XML_DOCUMENT_READ_FLAG_DEPENDENCY_IDENTIFIERS = 0x02;

/* Token types; readers that accept the 0x40 variant compare without it. */
enum KESTREL_XML_TOKEN_TYPES : uint8_t
{
	KESTREL_XML_TOKEN_END_OF_FILE            = 0x00,
	KESTREL_XML_TOKEN_OPEN_START_ELEMENT     = 0x01,
	KESTREL_XML_TOKEN_CLOSE_START_ELEMENT    = 0x02,
	KESTREL_XML_TOKEN_CLOSE_EMPTY_ELEMENT    = 0x03,
	KESTREL_XML_TOKEN_END_ELEMENT            = 0x04,
	KESTREL_XML_TOKEN_VALUE                  = 0x05,
	KESTREL_XML_TOKEN_ATTRIBUTE              = 0x06,
	KESTREL_XML_TOKEN_CDATA_SECTION          = 0x07,
	KESTREL_XML_TOKEN_CHARACTER_REFERENCE    = 0x08,
	KESTREL_XML_TOKEN_ENTITY_REFERENCE       = 0x09,
	KESTREL_XML_TOKEN_PI_TARGET              = 0x0a,
	KESTREL_XML_TOKEN_PI_DATA                = 0x0b,
	KESTREL_XML_TOKEN_TEMPLATE_INSTANCE      = 0x0c,
	KESTREL_XML_TOKEN_NORMAL_SUBSTITUTION    = 0x0d,
	KESTREL_XML_TOKEN_OPTIONAL_SUBSTITUTION  = 0x0e,
	KESTREL_XML_TOKEN_FRAGMENT_HEADER        = 0x0f,
};

inline constexpr uint8_t KESTREL_XML_TOKEN_FLAG_EXTENDED = 0x40;

/* Value types of template values; the array form has bit 0x80 set. */
enum KESTREL_VALUE_TYPES : uint8_t
{
	KESTREL_VALUE_TYPE_NULL               = 0x00,
	KESTREL_VALUE_TYPE_UTF16_STRING       = 0x01,
	KESTREL_VALUE_TYPE_BYTE_STREAM_STRING = 0x02,
	KESTREL_VALUE_TYPE_INT8               = 0x03,
	KESTREL_VALUE_TYPE_UINT8              = 0x04,
	KESTREL_VALUE_TYPE_INT16              = 0x05,
	KESTREL_VALUE_TYPE_UINT16             = 0x06,
	KESTREL_VALUE_TYPE_INT32              = 0x07,
	KESTREL_VALUE_TYPE_UINT32             = 0x08,
	KESTREL_VALUE_TYPE_INT64              = 0x09,
	KESTREL_VALUE_TYPE_UINT64             = 0x0a,
	KESTREL_VALUE_TYPE_FLOAT32            = 0x0b,
	KESTREL_VALUE_TYPE_FLOAT64            = 0x0c,
	KESTREL_VALUE_TYPE_BOOLEAN            = 0x0d,
	KESTREL_VALUE_TYPE_BINARY_DATA        = 0x0e,
	KESTREL_VALUE_TYPE_GUID               = 0x0f,
	KESTREL_VALUE_TYPE_SIZE               = 0x10,
	KESTREL_VALUE_TYPE_FILETIME           = 0x11,
	KESTREL_VALUE_TYPE_SYSTEMTIME         = 0x12,
	KESTREL_VALUE_TYPE_NT_SID             = 0x13,
	KESTREL_VALUE_TYPE_HEX_INT32          = 0x14,
	KESTREL_VALUE_TYPE_HEX_INT64          = 0x15,
	KESTREL_VALUE_TYPE_BINARY_XML         = 0x21,
};

inline constexpr uint8_t KESTREL_VALUE_TYPE_ARRAY = 0x80;

/* The names read during a top-level read, by the offset of their record. */
struct kestrel_xml_name_table;

struct kestrel_xml_document
{
	kestrel_xml_tag_t *root_xml_tag;      /* owned; null until the first top-level element is read */
	uint64_t size;                        /* bytes of the top-level tokens read */
	uint64_t budget;                      /* what one read may build, in bytes, in proportion to the data size */
	uint64_t spent;                       /* what the read has built so far, in bytes */
	kestrel_xml_name_table *shared_names; /* owned; the names the tags of the tree share */
};

struct kestrel_xml_token
{
	uint8_t type;  /* the type byte as stored, 0x40 bit included */
	uint64_t size; /* bytes of the construct that starts at the token, set by its reader */
};

/* Document */

[[nodiscard]] int kestrel_xml_document_initialize(
	kestrel_xml_document_t **document,
	mishap_error_t **error );

int kestrel_xml_document_free(
	kestrel_xml_document_t **document,
	mishap_error_t **error );

/* Gives 1 with a null destination: the tree is not copied. */
[[nodiscard]] int kestrel_xml_document_clone(
	kestrel_xml_document_t **destination_document,
	kestrel_xml_document_t *source_document,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_get_root_xml_tag(
	kestrel_xml_document_t *document,
	kestrel_xml_tag_t **root_xml_tag,
	mishap_error_t **error );

/* Refuses a data size that the format's 32-bit offsets cannot address, as
 * the read does, so that a program can refuse a range before reading it. */
[[nodiscard]] int kestrel_xml_document_check_data_size(
	size_t binary_data_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_read(
	kestrel_xml_document_t *document,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	int codepage,
	uint8_t flags,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_read_with_template_values(
	kestrel_xml_document_t *document,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	int codepage,
	uint8_t flags,
	stash_array_t *template_values,
	mishap_error_t **error );

/* Token */

[[nodiscard]] int kestrel_xml_token_initialize(
	kestrel_xml_token_t **token,
	mishap_error_t **error );

int kestrel_xml_token_free(
	kestrel_xml_token_t **token,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_token_read(
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	mishap_error_t **error );

/* Construct readers */

[[nodiscard]] int kestrel_xml_document_read_fragment(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	int codepage,
	uint8_t flags,
	stash_array_t *template_values,
	kestrel_xml_tag_t *parent_xml_tag,
	int32_t element_recursion_depth,
	int32_t template_instance_recursion_depth,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_read_fragment_header(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_read_element(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	int codepage,
	uint8_t flags,
	stash_array_t *template_values,
	kestrel_xml_tag_t *parent_xml_tag,
	int32_t element_recursion_depth,
	int32_t template_instance_recursion_depth,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_read_attribute(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	int codepage,
	uint8_t flags,
	stash_array_t *template_values,
	kestrel_xml_tag_t *xml_tag,
	int32_t element_recursion_depth,
	int32_t template_instance_recursion_depth,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_read_value(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	kestrel_xml_tag_t *xml_tag,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_read_cdata_section(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	kestrel_xml_tag_t *xml_tag,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_read_character_reference(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	kestrel_xml_tag_t *xml_tag,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_read_entity_reference(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	uint8_t flags,
	kestrel_xml_tag_t *xml_tag,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_read_pi_target(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	uint8_t flags,
	kestrel_xml_tag_t *xml_tag,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_read_pi_data(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	kestrel_xml_tag_t *xml_tag,
	mishap_error_t **error );

/* Reads the name record at the offset into the tag's name and gives the
 * record's size. */
[[nodiscard]] int kestrel_xml_document_read_name(
	const uint8_t *binary_data,
	size_t binary_data_size,
	uint32_t name_offset,
	uint8_t flags,
	uint32_t *name_size,
	kestrel_xml_tag_t *xml_tag,
	mishap_error_t **error );

/* Templates and substitutions */

[[nodiscard]] int kestrel_xml_document_read_template_instance(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	int codepage,
	uint8_t flags,
	kestrel_xml_tag_t *parent_xml_tag,
	int32_t element_recursion_depth,
	int32_t template_instance_recursion_depth,
	mishap_error_t **error );

/* Creates the template values array of the block at the offset and gives
 * the block's size. */
[[nodiscard]] int kestrel_xml_document_read_template_instance_values(
	kestrel_xml_document_t *document,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t template_values_offset,
	stash_array_t **template_values_array,
	uint64_t *template_values_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_read_normal_substitution(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	int codepage,
	uint8_t flags,
	stash_array_t *template_values,
	uint64_t *template_value_offset,
	kestrel_xml_tag_t *xml_tag,
	int32_t element_recursion_depth,
	int32_t template_instance_recursion_depth,
	mishap_error_t **error );

/* Gives 0 for a null value: the element or attribute is then dropped. */
[[nodiscard]] int kestrel_xml_document_read_optional_substitution(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	int codepage,
	uint8_t flags,
	stash_array_t *template_values,
	uint64_t *template_value_offset,
	kestrel_xml_tag_t *xml_tag,
	int32_t element_recursion_depth,
	int32_t template_instance_recursion_depth,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_substitute_template_value(
	kestrel_xml_document_t *document,
	const uint8_t *binary_data,
	size_t binary_data_size,
	int codepage,
	uint8_t flags,
	stash_array_t *template_values,
	uint16_t template_value_index,
	uint8_t template_value_type,
	uint64_t *template_value_offset,
	kestrel_xml_tag_t *xml_tag,
	int32_t element_recursion_depth,
	int32_t template_instance_recursion_depth,
	mishap_error_t **error );

/* XML text of the root tag at level 0 */

[[nodiscard]] int kestrel_xml_document_get_utf8_xml_string_size(
	kestrel_xml_document_t *document,
	size_t *utf8_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_get_utf8_xml_string(
	kestrel_xml_document_t *document,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_get_utf16_xml_string_size(
	kestrel_xml_document_t *document,
	size_t *utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int kestrel_xml_document_get_utf16_xml_string(
	kestrel_xml_document_t *document,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	mishap_error_t **error );
