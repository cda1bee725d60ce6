/*
 * What the binary XML readers share: little-endian fields, the token type
 * tests, the argument checks of a construct reader, the too-small message,
 * the budget of one read, and owners that free a token or a tag on every
 * path out of a reader.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "binxml/kestrel_xml_document.h"
#include "core/byte_order.h"
#include "core/handle_owner.h"
#include "core/mishap_error.h"

namespace kestrel_internal {

/* The format's offsets are 32-bit: larger data cannot be addressed. */
inline constexpr size_t maximum_data_size = UINT32_MAX;

/* What one read may do, per byte of data and in any case: tokens read, and
 * name and value bytes copied into the tree. Array substitutions read an
 * element again for each item and shared names and definitions are read
 * again at each use, so without a bound a few hundred bytes could ask for
 * millions of tags and a megabyte for gigabytes of copies. */
inline constexpr uint64_t tokens_per_byte         = 64;
inline constexpr uint64_t tokens_in_any_case      = 65536;
inline constexpr uint64_t copied_bytes_per_byte   = 64;
inline constexpr uint64_t copied_bytes_in_any_case = 16 * 1024 * 1024;

inline constexpr uint8_t maximum_read_flags = KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS
                                            | KESTREL_XML_DOCUMENT_READ_FLAG_DEPENDENCY_IDENTIFIERS;

inline uint16_t load_16bit( const uint8_t *data )
{
	return byte_order::load_little_endian<uint16_t>( data );
}

inline uint32_t load_32bit( const uint8_t *data )
{
	return byte_order::load_little_endian<uint32_t>( data );
}

inline constexpr uint8_t masked_type( uint8_t type )
{
	return static_cast<uint8_t>( type & ~KESTREL_XML_TOKEN_FLAG_EXTENDED );
}

/* Creates a zeroed record in a handle that holds null, with the messages
 * "%s: invalid <noun>.", "%s: invalid <noun> value already set." and
 * "%s: unable to create <noun>.". */
template <typename Record>
int record_initialize( Record **record, const char *noun, const char *function, mishap_error_t **error )
{
	if( record == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s.", function, noun );
		return -1;
	}
	if( *record != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid %s value already set.", function, noun );
		return -1;
	}
	*record = static_cast<Record *>( std::calloc( 1, sizeof( Record ) ) );

	if( *record == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create %s.", function, noun );
		return -1;
	}
	return 1;
}

/* Frees a record of plain fields and sets the handle to null. */
template <typename Record>
int record_free( Record **record, const char *noun, const char *function, mishap_error_t **error )
{
	if( record == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s.", function, noun );
		return -1;
	}
	std::free( *record );
	*record = nullptr;

	return 1;
}

/* "%s: invalid binary XML document." and "%s: invalid binary data.". */
[[nodiscard]] bool check_document(
	const kestrel_xml_document_t *document,
	const char *function,
	mishap_error_t **error );

[[nodiscard]] bool check_data(
	const uint8_t *binary_data,
	const char *function,
	mishap_error_t **error );

void set_too_small(
	const char *function,
	mishap_error_t **error );

void set_unsupported_token(
	const char *function,
	uint8_t type,
	mishap_error_t **error );

/* Sets the budget of a read of data_size bytes and clears what was spent. */
void start_budget(
	kestrel_xml_document_t *document,
	size_t data_size );

/* Spends from the budget: false, after "%s: invalid number of XML tags value
 * exceeds maximum.", when it is exhausted. A reader called without the
 * top-level read takes the budget of its data size. */
[[nodiscard]] bool spend_tokens(
	kestrel_xml_document_t *document,
	size_t data_size,
	uint64_t number_of_tokens,
	const char *function,
	mishap_error_t **error );

[[nodiscard]] bool spend_copied_bytes(
	kestrel_xml_document_t *document,
	size_t data_size,
	uint64_t number_of_bytes,
	const char *function,
	mishap_error_t **error );

/* The argument checks of a construct reader, in order: the document, the
 * token, its type (accepted when the raw type, or the type without the 0x40
 * bit when extended is true, equals one of the types), the data, its size
 * and the offset. */
[[nodiscard]] bool check_construct(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	uint8_t accepted_type,
	bool extended,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	const char *function,
	mishap_error_t **error );

[[nodiscard]] bool check_tag(
	const kestrel_xml_tag_t *tag,
	const char *function,
	mishap_error_t **error );

/* Reads the token at the offset after spending one token of the budget;
 * "%s: unable to read binary XML sub token." when the read fails. */
[[nodiscard]] bool read_sub_token(
	kestrel_xml_document_t *document,
	kestrel_xml_token_t *token,
	const uint8_t *binary_data,
	size_t binary_data_size,
	size_t binary_data_offset,
	const char *function,
	mishap_error_t **error );

/* Reads a name record into the tag and spends its bytes: the reader that
 * asks for the name is the one that copies it. */
[[nodiscard]] bool read_name(
	kestrel_xml_document_t *document,
	const uint8_t *binary_data,
	size_t binary_data_size,
	uint32_t name_offset,
	uint8_t flags,
	uint32_t *name_size,
	kestrel_xml_tag_t *tag,
	const char *message,
	const char *function,
	mishap_error_t **error );

/* A token owned by one reader call. */
class token_owner
{
public:
	/* Creates the token: "%s: unable to create binary XML sub token." */
	[[nodiscard]] bool create( const char *function, mishap_error_t **error );

	/* Frees it now, so that a failure is reported: "%s: unable to free
	 * binary XML sub token." */
	[[nodiscard]] bool release( const char *function, mishap_error_t **error );

	kestrel_xml_token_t *get() const { return token_.get(); }

private:
	handle_owner<kestrel_xml_token_t, kestrel_xml_token_free> token_;
};

/* A tag that its reader frees unless a parent or the document took it. */
using tag_owner = handle_owner<kestrel_xml_tag_t, kestrel_xml_tag_free>;

} // namespace kestrel_internal
