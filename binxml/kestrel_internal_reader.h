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
#include "binxml/kestrel_xml_tag.h"
#include "core/byte_order.h"
#include "core/handle_owner.h"
#include "core/mishap_error.h"

namespace kestrel_internal {

/* The format's offsets are 32-bit: larger data cannot be addressed. */
inline constexpr size_t maximum_data_size = UINT32_MAX;

/* What one read may build, in bytes of memory, per byte of data and in any
 * case. Array substitutions read an element again for each item and shared
 * definitions are read again at each use, so without a bound a few hundred
 * bytes could ask for millions of tags. Every allocation the read makes for
 * what it builds is charged at what the allocator takes for it, and nothing
 * is given back when a tag is dropped, so the charge bounds both the memory
 * the read holds at any time and the work it does. A token read counts too,
 * so that reading what builds nothing (end tokens, null optional
 * substitutions read again for every item) stays in proportion as well.
 * Real records take at most about 15 bytes of memory per byte of the record
 * (the Security log's). The fixed part is for what a chunk of 64 KiB can
 * hold: its values may hold an array of tens of thousands of one-byte items,
 * each read as a tag with a typed value, about 460 bytes in all, and an
 * array of any size a chunk can hold (up to about 65,000 such items) must
 * read. A real record takes at most about a thirtieth of its budget. */
inline constexpr uint64_t budget_per_byte      = 32;
inline constexpr uint64_t budget_in_any_case   = 32 * 1024 * 1024;
inline constexpr uint64_t token_cost           = 16;

/* Every block the read allocates is charged, so the heap it builds never
 * exceeds its budget. A program that reads a range stays within 64 bytes per
 * byte of the range plus 64 MiB: beside the budget it holds the range itself,
 * a byte per byte, and its code, stack and the allocator's slack, for which
 * at least 16 MiB are left (korvex takes under 2 MiB before it reads). */
inline constexpr uint64_t bound_per_byte      = 64;
inline constexpr uint64_t bound_in_any_case   = 64 * 1024 * 1024;
inline constexpr uint64_t left_to_the_program = 16 * 1024 * 1024;

static_assert( budget_per_byte + 1 <= bound_per_byte
            && budget_in_any_case + left_to_the_program <= bound_in_any_case );

/* What the allocator takes for a block of size bytes: a header word, the
 * size rounded up to 16 and at least 32 bytes (glibc's chunks on 64-bit). */
constexpr uint64_t block_cost( uint64_t size )
{
	return size + 8 <= 32 ? 32 : ( size + 8 + 15 ) & ~static_cast<uint64_t>( 15 );
}

static_assert( block_cost( 1 ) == 32 && block_cost( 24 ) == 32 && block_cost( 25 ) == 48 && block_cost( 56 ) == 64 );

/* An array record and its first table. */
inline constexpr uint64_t first_array_cost = block_cost( sizeof( stash_array_t ) )
                                           + block_cost( STASH_ARRAY_CAPACITY_STEP * sizeof( intptr_t * ) );

/* Every later entry: the table doubles when it is full, so the tables made
 * take at most two pointers per entry, and for a moment the old table is
 * held beside the new one. */
inline constexpr uint64_t later_array_entry_cost = 3 * sizeof( intptr_t * );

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
[[nodiscard]] bool spend(
	kestrel_xml_document_t *document,
	size_t data_size,
	uint64_t cost,
	const char *function,
	mishap_error_t **error );

[[nodiscard]] inline bool spend_tokens(
	kestrel_xml_document_t *document,
	size_t data_size,
	uint64_t number_of_tokens,
	const char *function,
	mishap_error_t **error )
{
	return spend( document, data_size, number_of_tokens * token_cost, function, error );
}

/* Creates a tag after spending what it takes; "%s: <failure>" when the tag
 * is not created. */
[[nodiscard]] bool create_tag(
	kestrel_xml_document_t *document,
	size_t data_size,
	kestrel_xml_tag_t **tag,
	const char *failure,
	const char *function,
	mishap_error_t **error );

/* Appends a tag to the attributes or the sub tags of its parent after
 * spending what the append takes; "%s: <failure>" when it is not appended. */
[[nodiscard]] bool append_child(
	kestrel_xml_document_t *document,
	size_t data_size,
	kestrel_xml_tag_t *parent,
	kestrel_xml_tag_t *child,
	bool attribute,
	const char *failure,
	const char *function,
	mishap_error_t **error );

/* The value operations of the readers, each after spending what it takes,
 * with "%s: unable to set value type.", "%s: unable to set value data." and
 * "%s: unable to append value data.". */
[[nodiscard]] bool set_value_type(
	kestrel_xml_document_t *document,
	size_t data_size,
	kestrel_xml_tag_t *tag,
	int32_t value_type,
	const char *function,
	mishap_error_t **error );

[[nodiscard]] bool set_value_data(
	kestrel_xml_document_t *document,
	size_t data_size,
	kestrel_xml_tag_t *tag,
	const uint8_t *data,
	size_t size,
	int32_t encoding,
	const char *function,
	mishap_error_t **error );

[[nodiscard]] bool append_value_data(
	kestrel_xml_document_t *document,
	size_t data_size,
	kestrel_xml_tag_t *tag,
	const uint8_t *data,
	size_t size,
	int32_t encoding,
	const char *function,
	mishap_error_t **error );

/* Sets the value to the first string of the data and gives the bytes it
 * took, or -1 after "%s: unable to set value data.". */
[[nodiscard]] ssize_t set_value_string(
	kestrel_xml_document_t *document,
	size_t data_size,
	kestrel_xml_tag_t *tag,
	const uint8_t *data,
	size_t size,
	int32_t encoding,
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

/* The names a top-level read shares among its tags, by record offset,
 * bound to the read's data while the read runs. */
struct name_slot
{
	morsel_value_t *name;  /* owned by the table */
	uint32_t offset;       /* of the name record */
	uint32_t record_size;  /* bytes of the record, header included */
};

} // namespace kestrel_internal

struct kestrel_xml_name_table
{
	const uint8_t *data;                /* the data of the read in progress; null when no read is */
	size_t data_size;
	uint32_t **pages;                   /* the index by offset; null outside a read and before its first name */
	size_t number_of_pages;             /* of the index, one per 32 offsets of the data */
	kestrel_internal::name_slot *slots; /* the names in the order read */
	size_t capacity;                    /* slots allocated */
	size_t count;                       /* slots in use */
};

namespace kestrel_internal {

/* Gives the document a new table bound to the data, freeing the old one:
 * a read starts without a root, so no tag holds a name of it. Without
 * memory for the table the tags keep names of their own. */
void bind_shared_names(
	kestrel_xml_document_t *document,
	const uint8_t *binary_data,
	size_t binary_data_size );

/* Ends the binding: the names stay for the tags that hold them. */
void unbind_shared_names(
	kestrel_xml_document_t *document );

void free_shared_names(
	kestrel_xml_name_table **table );

/* The table of a read of this data, or null. */
[[nodiscard]] kestrel_xml_name_table *shared_names_of(
	kestrel_xml_document_t *document,
	const uint8_t *binary_data,
	size_t binary_data_size );

[[nodiscard]] const name_slot *find_shared_name(
	const kestrel_xml_name_table *table,
	uint32_t offset );

/* What adding the name of the record at the offset allocates: the index's
 * directory with the first name, a page of it, and a longer list of names
 * now and then. */
[[nodiscard]] uint64_t shared_name_cost(
	const kestrel_xml_name_table *table,
	uint32_t offset );

/* Takes the name over; false, with the name left to its tag, when the table
 * cannot grow or the offset lies outside the data. */
[[nodiscard]] bool add_shared_name(
	kestrel_xml_name_table *table,
	uint32_t offset,
	uint32_t record_size,
	morsel_value_t *name );

/* Gives the tag the name of the record at the offset. During a top-level
 * read a record is read once and its name shared by every tag that uses it
 * (its size remembered with it); otherwise the tag gets a name of its own. */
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
