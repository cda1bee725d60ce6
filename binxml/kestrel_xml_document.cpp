/*
 * The binary XML document reader: the document and token objects, the
 * top-level token loop and the readers of fragments, elements, attributes,
 * names, value texts, CDATA sections, character and entity references and
 * processing instructions. Templates and substitutions are read in
 * kestrel_xml_template.cpp.
 *
 * Element layout (s is 3 with dependency identifiers, else 1):
 *   +0 type 0x01 or 0x41, [+1 dependency identifier u16], +s element size
 *   u32 (the bytes after this field up to the element's last token), [name
 *   offset u32 with data offsets], [inline name record], [attribute list
 *   size u32 and the attributes for 0x41], 0x02 and content up to 0x04, or
 *   0x03.
 * Name record: [u32 and u16 not interpreted with data offsets, else u16],
 *   character count n u16, n + 1 UTF-16 little-endian units with the NUL.
 *   A name lies inline when its offset is the position right after the
 *   fields before it; a smaller offset is a name shared from earlier data.
 *
 * Sizes are checked against the bytes remaining, never by advancing
 * pointers; every check runs before the bytes it guards are read.
 */
#include "binxml/kestrel_xml_document.h"

#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>

#include "binxml/kestrel_internal_reader.h"
#include "values/morsel_integer.h"
#include "values/morsel_string.h"

namespace kestrel_internal {

// Reports data that ends before a field or construct the caller must read, as an out-of-bounds
// runtime error under the caller's function name.
void set_too_small( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
	 "%s: invalid binary XML document data size value too small.", function );
}

// Reports a token byte the caller does not accept at this point. The type is printed as the raw
// byte, so a token with flag bits shows exactly as it appears in the data.
void set_unsupported_token( const char *function, uint8_t type, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
	 "%s: invalid binary XML token - unsupported type: 0x%02x.", function, type );
}

// Sets the work budget of a read in proportion to the data: budget_per_byte for each byte plus a
// fixed budget_in_any_case. Resetting spent to zero gives each read its full budget.
void start_budget( kestrel_xml_document_t *document, size_t data_size )
{
	document->budget = budget_per_byte * data_size + budget_in_any_case;
	document->spent = 0;
}

// Charges cost units against the document's budget and refuses, with an error, a charge that would
// exceed it. Every allocation the readers make is charged here before it is made, so the total
// work of one read stays linear in the data size.
bool spend( kestrel_xml_document_t *document, size_t data_size, uint64_t cost, const char *function,
            mishap_error_t **error )
{
	// A zero budget means no read has started one, as when a reader is called on its own. The
	// budget is then started from the data size, clamped to maximum_data_size, so an oversized
	// buffer cannot buy a larger budget.
	if( document->budget == 0 )
	{
		start_budget( document, data_size <= maximum_data_size ? data_size : maximum_data_size );
	}
	// Comparing with the budget that remains, rather than adding cost to spent, cannot overflow:
	// spent only grows by charges that fit, so it never exceeds budget. Example: with budget 100
	// and spent 90, a cost of 11 is refused and spent stays 90.
	if( cost > document->budget - document->spent )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid number of XML tags value exceeds maximum.", function );
		return false;
	}
	document->spent += cost;

	return true;
}

namespace {

/* A typed value: its record and its data handle, before any data. Its
 * instance cache is made when it first needs one slot more. */
constexpr uint64_t value_cost = block_cost( sizeof( morsel_value_t ) ) + block_cost( sizeof( morsel_data_handle_t ) );

/* Setting data replaces a value that holds data with a new one. */
uint64_t renewal_cost( const kestrel_xml_tag_t *tag )
{
	// Only a value whose data handle already holds data is renewed. A tag with no value, or a
	// value without data, costs nothing extra here.
	const bool renewed = tag->value != nullptr && tag->value->data_handle != nullptr
	                  && tag->value->data_handle->data != nullptr;

	return renewed ? value_cost : 0;
}

/* The first piece of a value's text is its whole data. A later one adds an
 * entry, a slot in the entry list and one in the instance cache, and grows
 * the data buffer by doubling: the buffers made take at most four times the
 * data, the old one held for a moment beside the new. The second piece also
 * makes the entry list, with an entry for the first piece, and the instance
 * cache. */
uint64_t append_data_cost( const kestrel_xml_tag_t *tag, size_t size )
{
	const morsel_data_handle_t *handle = tag->value != nullptr ? tag->value->data_handle : nullptr;

	// A missing value or a handle without data means this is the first piece, charged as one block
	// of its size. The costs below apply from the second piece on.
	if( handle == nullptr || handle->data == nullptr )
	{
		return block_cost( size );
	}
	// Example for a second piece of 10 bytes: 40 units of buffer work, one entry block and two
	// later array slots. Because the entry list does not exist yet, two first arrays, the first
	// piece's entry and a 64-byte block are added as well.
	uint64_t cost = 4 * static_cast<uint64_t>( size ) + block_cost( sizeof( morsel_value_entry_t ) )
	              + 2 * later_array_entry_cost;

	// value_entries is still null until the second piece is appended, so this branch covers
	// exactly that piece.
	if( handle->value_entries == nullptr )
	{
		/* The buffer starts anew at 64 bytes. */
		cost += 2 * first_array_cost + block_cost( sizeof( morsel_value_entry_t ) ) + block_cost( 64 );
	}
	return cost;
}

} // namespace

// Charges a tag's block before creating it, so a refused charge leaves *tag untouched. If
// initialization fails, the caller's failure text is added to the error under function's name. The
// caller owns the tag that is made.
bool create_tag( kestrel_xml_document_t *document, size_t data_size, kestrel_xml_tag_t **tag, const char *failure,
                 const char *function, mishap_error_t **error )
{
	if( !spend( document, data_size, block_cost( sizeof( kestrel_xml_tag_t ) ), function, error ) )
	{
		return false;
	}
	if( kestrel_xml_tag_initialize( tag, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: %s", function, failure );
		return false;
	}
	return true;
}

// Appends child as an attribute or an element of parent. It charges first_array_cost when that
// list does not exist yet, and later_array_entry_cost otherwise. Callers hand ownership over only
// after this returns true, so a child that was not appended stays with them.
bool append_child( kestrel_xml_document_t *document, size_t data_size, kestrel_xml_tag_t *parent,
                   kestrel_xml_tag_t *child, bool attribute, const char *failure, const char *function,
                   mishap_error_t **error )
{
	/* A parent left out is reported by the append. */
	const stash_array_t *array = parent == nullptr ? nullptr : attribute ? parent->attributes : parent->elements;

	if( !spend( document, data_size, array == nullptr ? first_array_cost : later_array_entry_cost, function, error ) )
	{
		return false;
	}
	const int result = attribute ? kestrel_xml_tag_append_attribute( parent, child, error )
	                             : kestrel_xml_tag_append_element( parent, child, error );
	if( result != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
		 "%s: %s", function, failure );
		return false;
	}
	return true;
}

// Sets the tag's value type. value_cost is charged only when the tag has no value yet, because
// only then are the value record and its data handle made; setting the type on an existing value
// is not charged.
bool set_value_type( kestrel_xml_document_t *document, size_t data_size, kestrel_xml_tag_t *tag, int32_t value_type,
                     const char *function, mishap_error_t **error )
{
	if( tag->value == nullptr && !spend( document, data_size, value_cost, function, error ) )
	{
		return false;
	}
	if( kestrel_xml_tag_set_value_type( tag, value_type, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set value type.", function );
		return false;
	}
	return true;
}

// Replaces the value's data with one block of size bytes, charging first for the renewal of a
// value that already held data. CDATA sections and PI data use it, because their text is the whole
// value.
bool set_value_data( kestrel_xml_document_t *document, size_t data_size, kestrel_xml_tag_t *tag, const uint8_t *data,
                     size_t size, int32_t encoding, const char *function, mishap_error_t **error )
{
	if( !spend( document, data_size, renewal_cost( tag ) + block_cost( size ), function, error ) )
	{
		return false;
	}
	if( kestrel_xml_tag_set_value_data( tag, data, size, encoding, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set value data.", function );
		return false;
	}
	return true;
}

// Adds one more piece of text to the value. append_data_cost is worked out before the append, from
// the value's state without this piece. Value texts and character and entity references use it, so
// they build up one element's value.
bool append_value_data( kestrel_xml_document_t *document, size_t data_size, kestrel_xml_tag_t *tag,
                        const uint8_t *data, size_t size, int32_t encoding, const char *function,
                        mishap_error_t **error )
{
	if( !spend( document, data_size, append_data_cost( tag, size ), function, error ) )
	{
		return false;
	}
	int32_t entry_index = 0;

	if( kestrel_xml_tag_append_value_data( tag, data, size, encoding, &entry_index, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
		 "%s: unable to append value data.", function );
		return false;
	}
	return true;
}

// Sets the value from a strings array and gives the size the setter reports, or -1 on any failure.
// The budget is charged in two steps because the size is only known once the setter returns.
ssize_t set_value_string( kestrel_xml_document_t *document, size_t data_size, kestrel_xml_tag_t *tag,
                          const uint8_t *data, size_t size, int32_t encoding, const char *function,
                          mishap_error_t **error )
{
	/* The string's length is known once it is set; until then only the
	 * value it may replace is charged. */
	if( !spend( document, data_size, renewal_cost( tag ), function, error ) )
	{
		return -1;
	}
	const ssize_t string_size = kestrel_xml_tag_set_value_strings_array( tag, data, size, encoding, error );

	if( string_size == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set value data.", function );
		return -1;
	}
	// The second charge covers the string size the setter reported.
	if( !spend( document, data_size, block_cost( static_cast<uint64_t>( string_size ) ), function, error ) )
	{
		return -1;
	}
	return string_size;
}

// Refuses a null document with an argument error; every entry point that takes a document shares
// this check.
bool check_document( const kestrel_xml_document_t *document, const char *function, mishap_error_t **error )
{
	if( document == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid binary XML document.", function );
		return false;
	}
	return true;
}

// Refuses a null data pointer before any byte is read.
bool check_data( const uint8_t *binary_data, const char *function, mishap_error_t **error )
{
	if( binary_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid binary data.", function );
		return false;
	}
	return true;
}

// The common argument checks of a construct reader, in order: document, token, token type, data
// pointer, data size and offset. With extended set, the type is compared through masked_type, so a
// token with flag bits matches its plain type. Without extended, the byte must equal accepted_type
// exactly.
bool check_construct( kestrel_xml_document_t *document, kestrel_xml_token_t *token, uint8_t accepted_type, bool extended,
                      const uint8_t *binary_data, size_t binary_data_size, size_t binary_data_offset,
                      const char *function, mishap_error_t **error )
{
	if( !check_document( document, function, error ) )
	{
		return false;
	}
	if( token == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid binary XML token.", function );
		return false;
	}
	const uint8_t type = extended ? masked_type( token->type ) : token->type;

	if( type != accepted_type )
	{
		set_unsupported_token( function, token->type, error );
		return false;
	}
	if( !check_data( binary_data, function, error ) )
	{
		return false;
	}
	// Caps the data size at INT64_MAX, the same limit the token and name readers apply.
	if( binary_data_size > static_cast<size_t>( INT64_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid binary XML document data size value exceeds maximum.", function );
		return false;
	}
	// An offset inside the data ensures that the token byte exists. It also ensures that
	// binary_data_size - binary_data_offset, which the readers use as their remaining size, is at
	// least 1.
	if( binary_data_offset >= binary_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid binary data offset value out of bounds.", function );
		return false;
	}
	return true;
}

// Refuses a null tag that a reader would fill.
bool check_tag( const kestrel_xml_tag_t *tag, const char *function, mishap_error_t **error )
{
	if( tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid XML tag.", function );
		return false;
	}
	return true;
}

// Charges one token against the budget, then reads the token byte at binary_data_offset into
// token. Only the type is set; each construct reader sets the size once it knows it.
bool read_sub_token( kestrel_xml_document_t *document, kestrel_xml_token_t *token, const uint8_t *binary_data,
                     size_t binary_data_size, size_t binary_data_offset, const char *function, mishap_error_t **error )
{
	if( !spend_tokens( document, binary_data_size, 1, function, error ) )
	{
		return false;
	}
	if( kestrel_xml_token_read( token, binary_data, binary_data_size, binary_data_offset, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read binary XML sub token.", function );
		return false;
	}
	return true;
}

// Gives tag a name from the name record at name_offset, and the record's size in *name_size. A
// name already in the document's shared table is reused without reading or charging. Otherwise the
// record is read, charged and offered to the table, so a later element, attribute or reference
// pointing at the same offset can share it.
bool read_name( kestrel_xml_document_t *document, const uint8_t *binary_data, size_t binary_data_size,
                uint32_t name_offset, uint8_t flags, uint32_t *name_size, kestrel_xml_tag_t *tag, const char *message,
                const char *function, mishap_error_t **error )
{
	// When there is no table for this data, the name is read and charged at each use.
	kestrel_xml_name_table *names = shared_names_of( document, binary_data, binary_data_size );

	/* A tag that has a name already is refused by the name's setter. */
	if( names != nullptr && tag != nullptr && tag->name == nullptr )
	{
		const name_slot *known = find_shared_name( names, name_offset );

		if( known != nullptr )
		{
			// shares_name marks the name as the table's. kestrel_xml_document_free frees the table
			// only after the root tag.
			tag->name = known->name;
			tag->shares_name = 1;
			*name_size = known->record_size;

			return true;
		}
	}
	if( kestrel_xml_document_read_name( binary_data, binary_data_size, name_offset, flags, name_size, tag, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED, "%s: %s", function, message );
		return false;
	}
	// With data offsets, a u32 and a u16 come before the count, making 8 bytes; otherwise a u16
	// and the count make 4. Example: a two-character inline name gives *name_size of 4 + 6 = 10,
	// so the text block charged is 6 bytes.
	const uint32_t header_size = ( flags & KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS ) != 0 ? 8 : 4;

	/* Charged once the record's size is known: the name is at most 128 KiB. */
	if( !spend( document, binary_data_size,
	     value_cost + block_cost( *name_size - header_size ) + shared_name_cost( names, name_offset ), function,
	     error ) )
	{
		return false;
	}
	/* Where the table cannot grow the tag keeps a name of its own. */
	if( names != nullptr && add_shared_name( names, name_offset, *name_size, tag->name ) )
	{
		tag->shares_name = 1;
	}
	return true;
}

// Creates the owned sub token; this must succeed before get() is used.
bool token_owner::create( const char *function, mishap_error_t **error )
{
	if( kestrel_xml_token_initialize( token_.address(), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create binary XML sub token.", function );
		return false;
	}
	return true;
}

// Frees the sub token and reports a failure. The readers call it last on success and return its
// result as their own.
bool token_owner::release( const char *function, mishap_error_t **error )
{
	if( kestrel_xml_token_free( token_.address(), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free binary XML sub token.", function );
		return false;
	}
	return true;
}

} // namespace kestrel_internal

using namespace kestrel_internal;

namespace {

/* The token bytes the token reader accepts: 0x00 to 0x0F, 0x41 and 0x45 to
 * 0x49. */
constexpr bool is_token_type( uint8_t type )
{
	return type <= 0x0f || type == 0x41 || ( type >= 0x45 && type <= 0x49 );
}

// Checks the edges of the accepted ranges at compile time.
static_assert( is_token_type( 0x0f ) && !is_token_type( 0x40 ) && !is_token_type( 0x4a ) && !is_token_type( 0x10 ) );

/* Reads the text of 2n bytes that follows a header of header_size bytes
 * with its count n at +count_offset: the text must end before the last byte
 * of the data. Gives the text's size. */
bool text_size( const uint8_t *binary_data, size_t binary_data_size, size_t binary_data_offset, size_t count_offset,
                size_t header_size, size_t *size, const char *function, mishap_error_t **error )
{
	// Example: offset 10, header 4 and a count of 3 give a 6-byte text, and the check passes only
	// when 14 < binary_data_size - 6. The data must then be at least 21 bytes, and the text spans
	// bytes 14 to 19. The first test keeps the subtraction from wrapping; callers have already
	// checked that the count's two bytes remain.
	const size_t text_size = 2 * static_cast<size_t>( load_16bit( &( binary_data[ binary_data_offset + count_offset ] ) ) );

	if( text_size > binary_data_size
	 || binary_data_offset + header_size >= binary_data_size - text_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid value data size value out of bounds.", function );
		return false;
	}
	*size = text_size;

	return true;
}

/* The name offset of an entity reference or PI target at +1, or its inline
 * position without data offsets; position is the byte after the fields. */
bool reference_name_offset( const uint8_t *binary_data, size_t binary_data_size, size_t binary_data_offset,
                            uint8_t flags, uint32_t *name_offset, size_t *position, const char *offset_message,
                            const char *function, mishap_error_t **error )
{
	// remaining is at least 1 because check_construct has run. Without data offsets, at least five
	// bytes must remain: the type byte and the four-byte header that an inline name then begins
	// with.
	const size_t remaining = binary_data_size - binary_data_offset;
	const size_t offset_size = ( flags & KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS ) != 0 ? 0 : 4;

	if( remaining < 1 + offset_size )
	{
		set_too_small( function, error );
		return false;
	}
	*position = 1;

	if( ( flags & KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS ) != 0 )
	{
		// With data offsets, at least six bytes must remain: the type byte, the u32 offset and one
		// more byte. The first test keeps remaining - 4 from wrapping.
		if( remaining < 4 || 1 >= remaining - 4 )
		{
			set_too_small( function, error );
			return false;
		}
		*name_offset = load_32bit( &( binary_data[ binary_data_offset + 1 ] ) );
		*position += 4;
	}
	else
	{
		*name_offset = static_cast<uint32_t>( binary_data_offset + 1 );
	}
	// The name must lie at or before the position right after these fields. An equal offset is an
	// inline record that the caller skips; a smaller one is a name shared from earlier data.
	// Example: for a token at 100 with data offsets, position is 5, so offset 105 is inline and
	// 106 is refused.
	if( *name_offset > binary_data_offset + *position )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: %s", function, offset_message );
		return false;
	}
	return true;
}

/* The keep flag of a substitution: 1 or 0, -1 after the message. */
int read_substitution( kestrel_xml_document_t *document, kestrel_xml_token_t *token, const uint8_t *binary_data,
                       size_t binary_data_size, size_t binary_data_offset, int codepage, uint8_t flags,
                       stash_array_t *template_values, uint64_t *template_value_offset, kestrel_xml_tag_t *tag,
                       int32_t element_recursion_depth, int32_t template_instance_recursion_depth,
                       const char *function, mishap_error_t **error )
{
	// Calls the normal substitution reader when masked_type matches it, and the optional reader
	// for every other type; callers pass only these two. The keep flag comes back unchanged, and
	// only -1 gets this function's message added.
	int result = 0;

	if( masked_type( token->type ) == KESTREL_XML_TOKEN_NORMAL_SUBSTITUTION )
	{
		result = kestrel_xml_document_read_normal_substitution( document, token, binary_data, binary_data_size,
		 binary_data_offset, codepage, flags, template_values, template_value_offset, tag, element_recursion_depth,
		 template_instance_recursion_depth, error );
	}
	else
	{
		result = kestrel_xml_document_read_optional_substitution( document, token, binary_data, binary_data_size,
		 binary_data_offset, codepage, flags, template_values, template_value_offset, tag, element_recursion_depth,
		 template_instance_recursion_depth, error );
	}
	if( result == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED, "%s: unable to read %s substitution.",
		 function, masked_type( token->type ) == KESTREL_XML_TOKEN_NORMAL_SUBSTITUTION ? "normal" : "optional" );
	}
	return result;
}

// A nonzero offset means another pass over the element or attribute will follow for an array
// substitution. Value texts, CDATA, references and PIs are refused while it is set.
bool check_template_value_offset( uint64_t template_value_offset, const char *function, mishap_error_t **error )
{
	if( template_value_offset != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid template value offset value out of bounds.", function );
		return false;
	}
	return true;
}

/* The argument checks of a reader that fills a tag from a construct of at
 * least minimum_size bytes, and that those bytes remain. */
bool check_tag_construct( kestrel_xml_document_t *document, kestrel_xml_token_t *token, uint8_t accepted_type,
                          bool extended, const uint8_t *binary_data, size_t binary_data_size,
                          size_t binary_data_offset, kestrel_xml_tag_t *tag, size_t minimum_size, const char *function,
                          mishap_error_t **error )
{
	if( !check_construct( document, token, accepted_type, extended, binary_data, binary_data_size, binary_data_offset,
	     function, error )
	 || !check_tag( tag, function, error ) )
	{
		return false;
	}
	// This cannot wrap, because check_construct has made the offset smaller than the size.
	if( binary_data_size - binary_data_offset < minimum_size )
	{
		set_too_small( function, error );
		return false;
	}
	return true;
}

/* A CDATA section becomes a child tag of the element, as a processing
 * instruction does, so that the element keeps its name, attributes and
 * other content. */
bool read_cdata_child( kestrel_xml_document_t *document, kestrel_xml_token_t *token, const uint8_t *binary_data,
                       size_t binary_data_size, size_t binary_data_offset, kestrel_xml_tag_t *element_tag,
                       const char *function, mishap_error_t **error )
{
	// handed_over is called only after the append succeeds, so a tag the element did not take
	// stays with cdata_tag.
	tag_owner cdata_tag;

	if( !create_tag( document, binary_data_size, cdata_tag.address(), "unable to create CDATA XML tag.", function,
	     error ) )
	{
		return false;
	}
	if( kestrel_xml_document_read_cdata_section( document, token, binary_data, binary_data_size, binary_data_offset,
	     cdata_tag.get(), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read CDATA section.", function );
		return false;
	}
	if( !append_child( document, binary_data_size, element_tag, cdata_tag.get(), false,
	     "unable to append CDATA to XML tag.", function, error ) )
	{
		return false;
	}
	cdata_tag.handed_over();

	return true;
}

/* Reads the content tokens of an element after its 0x02 until its
 * element size is used up or an end token is met. Gives the keep flag. */
bool read_element_content( kestrel_xml_document_t *document, kestrel_xml_token_t *sub_token,
                           const uint8_t *binary_data, size_t binary_data_size, size_t binary_data_offset, int codepage,
                           uint8_t flags, stash_array_t *template_values, kestrel_xml_tag_t *element_tag,
                           int32_t element_recursion_depth, int32_t template_instance_recursion_depth,
                           uint64_t *template_value_offset, size_t *position, uint32_t *element_size, int *keep,
                           const char *function, mishap_error_t **error )
{
	// position counts from binary_data_offset, the element's start, and element_size is what
	// remains of the element's size. Both are updated in place for the caller. keep starts at 1,
	// and only substitutions change it.
	const size_t remaining = binary_data_size - binary_data_offset;

	*keep = 1;

	while( *element_size > 0 )
	{
		const size_t token_offset = binary_data_offset + *position;

		// Each content token is charged and typed at the current position before it is dispatched.
		if( !read_sub_token( document, sub_token, binary_data, binary_data_size, token_offset, function, error ) )
		{
			return false;
		}
		bool read = true;

		switch( masked_type( sub_token->type ) )
		{
			case KESTREL_XML_TOKEN_OPEN_START_ELEMENT:
				// A nested element goes one level deeper, with this element as its parent; the
				// element reader enforces the depth limit.
				if( kestrel_xml_document_read_element( document, sub_token, binary_data, binary_data_size, token_offset,
				     codepage, flags, template_values, element_tag, element_recursion_depth + 1,
				     template_instance_recursion_depth, error ) != 1 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
					 "%s: unable to read element.", function );
					return false;
				}
				break;

			case KESTREL_XML_TOKEN_CLOSE_EMPTY_ELEMENT:
			case KESTREL_XML_TOKEN_END_ELEMENT:
				// End tokens are one byte. This keeps that byte within the data before it is
				// counted.
				if( *position >= remaining )
				{
					set_too_small( function, error );
					return false;
				}
				// token_read sets only the type, so the size of this one-byte token is set here.
				sub_token->size = 1;
				break;

			case KESTREL_XML_TOKEN_VALUE:
				// A value text is appended to this element's own value.
				read = check_template_value_offset( *template_value_offset, function, error );

				if( read && kestrel_xml_document_read_value( document, sub_token, binary_data, binary_data_size,
				             token_offset, element_tag, error ) != 1 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
					 "%s: unable to read value.", function );
					read = false;
				}
				break;

			case KESTREL_XML_TOKEN_CDATA_SECTION:
				read = check_template_value_offset( *template_value_offset, function, error )
				    && read_cdata_child( document, sub_token, binary_data, binary_data_size, token_offset, element_tag,
				                         function, error );
				break;

			case KESTREL_XML_TOKEN_CHARACTER_REFERENCE:
				// A character reference is appended to the element's value as text.
				read = check_template_value_offset( *template_value_offset, function, error );

				if( read && kestrel_xml_document_read_character_reference( document, sub_token, binary_data,
				             binary_data_size, token_offset, element_tag, error ) != 1 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
					 "%s: unable to read character reference.", function );
					read = false;
				}
				break;

			case KESTREL_XML_TOKEN_ENTITY_REFERENCE:
				// An entity reference adds the character it names to the element's value.
				read = check_template_value_offset( *template_value_offset, function, error );

				if( read && kestrel_xml_document_read_entity_reference( document, sub_token, binary_data,
				             binary_data_size, token_offset, flags, element_tag, error ) != 1 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
					 "%s: unable to read entity reference.", function );
					read = false;
				}
				break;

			case KESTREL_XML_TOKEN_PI_TARGET:
				// A PI becomes a child tag of the element, read together with its data token.
				read = check_template_value_offset( *template_value_offset, function, error );

				if( read && kestrel_xml_document_read_pi_target( document, sub_token, binary_data, binary_data_size,
				             token_offset, flags, element_tag, error ) != 1 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
					 "%s: unable to read PI target.", function );
					read = false;
				}
				break;

			// Each substitution overwrites keep, so the flag returned is that of the last
			// substitution in the content. -1 ends the loop as a failure.
			case KESTREL_XML_TOKEN_NORMAL_SUBSTITUTION:
			case KESTREL_XML_TOKEN_OPTIONAL_SUBSTITUTION:
				*keep = read_substitution( document, sub_token, binary_data, binary_data_size, token_offset, codepage,
				 flags, template_values, template_value_offset, element_tag, element_recursion_depth,
				 template_instance_recursion_depth, function, error );
				read = *keep != -1;
				break;

			default:
				// Any other token type is refused in element content.
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
				 "%s: invalid binary XML sub token - unsupported type: 0x%02x.", function, sub_token->type );
				read = false;
				break;
		}
		if( !read )
		{
			return false;
		}
		*position += sub_token->size;

		// This is checked after position moves but before the size is reduced, so element_size
		// never wraps here. A token longer than what the element has left fails.
		if( *element_size < sub_token->size )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: invalid element size value too small.", function );
			return false;
		}
		*element_size -= static_cast<uint32_t>( sub_token->size );

		// An end or close-empty token ends the content even when element_size is still above zero;
		// the caller then refuses the leftover size.
		if( sub_token->type == KESTREL_XML_TOKEN_CLOSE_EMPTY_ELEMENT || sub_token->type == KESTREL_XML_TOKEN_END_ELEMENT )
		{
			break;
		}
	}
	return true;
}

} // namespace

int kestrel_xml_document_initialize(
     kestrel_xml_document_t **document,
     mishap_error_t **error )
{
	// Creates the document record through record_initialize, which reports errors under this
	// function's name.
	return record_initialize( document, "binary XML document", "kestrel_xml_document_initialize", error );
}

// Frees the root tag, then the shared name table, then the record, and sets *document to null. A
// null *document is accepted and does nothing. A failed tag free makes the result -1, but the
// table and record are still freed.
int kestrel_xml_document_free(
     kestrel_xml_document_t **document,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_free";

	if( document == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid binary XML document.", function );
		return -1;
	}
	int result = 1;

	if( *document != nullptr )
	{
		if( kestrel_xml_tag_free( &( ( *document )->root_xml_tag ), error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
			 "%s: unable to free root XML tag.", function );
			result = -1;
		}
		/* After the tags that share them. */
		free_shared_names( &( ( *document )->shared_names ) );

		std::free( *document );
		*document = nullptr;
	}
	return result;
}

int kestrel_xml_document_clone(
     kestrel_xml_document_t **destination_document,
     kestrel_xml_document_t *source_document,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_clone";

	static_cast<void>( source_document );

	if( destination_document == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid destination binary XML document.", function );
		return -1;
	}
	if( *destination_document != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid destination binary XML document value already set.", function );
		return -1;
	}
	return 1;
}

// Gives the document's root tag, which may be null. The document keeps ownership and frees it in
// kestrel_xml_document_free, so the caller must not free it.
int kestrel_xml_document_get_root_xml_tag(
     kestrel_xml_document_t *document,
     kestrel_xml_tag_t **root_xml_tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_get_root_xml_tag";

	if( !check_document( document, function, error ) )
	{
		return -1;
	}
	if( root_xml_tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid root XML tag.", function );
		return -1;
	}
	*root_xml_tag = document->root_xml_tag;

	return 1;
}

// Refuses a data size above maximum_data_size, the same cap that spend applies to a budget started
// on the fly.
int kestrel_xml_document_check_data_size(
     size_t binary_data_size,
     mishap_error_t **error )
{
	/* Reported as the read's own check. */
	static constexpr char function[] = "kestrel_xml_document_read_with_template_values";

	if( binary_data_size > maximum_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid binary XML document data size value exceeds maximum.", function );
		return -1;
	}
	return 1;
}

// Reads a document without template values. Any failure is reported again under this function's
// name.
int kestrel_xml_document_read(
     kestrel_xml_document_t *document,
     const uint8_t *binary_data,
     size_t binary_data_size,
     size_t binary_data_offset,
     int codepage,
     uint8_t flags,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read";

	if( kestrel_xml_document_read_with_template_values( document, binary_data, binary_data_size, binary_data_offset,
	     codepage, flags, nullptr, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read XML document.", function );
		return -1;
	}
	return 1;
}

// Reads a series of top-level tokens from binary_data_offset, ending at an end-of-file token or at
// the end of the data. Each fragment's top element goes to the root: the first becomes the root
// tag and later ones become its children. All argument checks run before the budget, shared names
// or token are set up.
int kestrel_xml_document_read_with_template_values(
     kestrel_xml_document_t *document,
     const uint8_t *binary_data,
     size_t binary_data_size,
     size_t binary_data_offset,
     int codepage,
     uint8_t flags,
     stash_array_t *template_values,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_with_template_values";

	if( !check_document( document, function, error ) )
	{
		return -1;
	}
	// A second read on the same document is refused rather than replacing its tags.
	if( document->root_xml_tag != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid binary XML document - root XML tag already set.", function );
		return -1;
	}
	if( !check_data( binary_data, function, error ) )
	{
		return -1;
	}
	if( kestrel_xml_document_check_data_size( binary_data_size, error ) != 1 )
	{
		return -1;
	}
	if( binary_data_offset >= binary_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid binary data offset value out of bounds.", function );
		return -1;
	}
	// Only bits within maximum_read_flags are accepted.
	if( ( flags & ~maximum_read_flags ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported flags: 0x%02x.", function, flags );
		return -1;
	}
	// A fresh budget for this read, from the size checked above.
	start_budget( document, binary_data_size );
	bind_shared_names( document, binary_data, binary_data_size );

	/* The names stay with the tags, but reader calls after this read, on
	 * other data, must not find them. */
	struct read_binding
	{
		kestrel_xml_document_t *document;
		// The destructor runs on every return from here on, including failures.
		~read_binding() { unbind_shared_names( document ); }
	} const binding{ document };

	kestrel_xml_token_t *token = nullptr;

	if( kestrel_xml_token_initialize( &token, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create binary XML token.", function );
		return -1;
	}
	// token_guard frees the token on every early return. It is released before the final free so
	// that a failure of that free can be reported.
	std::unique_ptr<kestrel_xml_token_t, void ( * )( kestrel_xml_token_t * )> token_guard(
	 token, []( kestrel_xml_token_t *owned ) { kestrel_xml_token_free( &owned, nullptr ); } );

	while( binary_data_offset < binary_data_size )
	{
		// Each top-level token is charged like a sub token.
		if( !spend_tokens( document, binary_data_size, 1, function, error ) )
		{
			return -1;
		}
		if( kestrel_xml_token_read( token, binary_data, binary_data_size, binary_data_offset, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
			 "%s: unable to read binary XML token.", function );
			return -1;
		}
		switch( masked_type( token->type ) )
		{
			case KESTREL_XML_TOKEN_END_OF_FILE:
				/* At least one byte must follow the end-of-file token. */
				if( binary_data_size < 1 || binary_data_offset >= binary_data_size - 1 )
				{
					set_too_small( function, error );
					return -1;
				}
				// The end-of-file token is one byte.
				token->size = 1;
				break;

			case KESTREL_XML_TOKEN_FRAGMENT_HEADER:
				// The root tag is passed as the parent. It is null for the first fragment, so that
				// fragment's element becomes the root; later fragments' elements are appended to
				// it. Both recursion depths start at zero.
				if( kestrel_xml_document_read_fragment( document, token, binary_data, binary_data_size,
				     binary_data_offset, codepage, flags, template_values, document->root_xml_tag, 0, 0, error ) != 1 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
					 "%s: unable to read fragment header.", function );
					return -1;
				}
				break;

			default:
				set_unsupported_token( function, token->type, error );
				return -1;
		}
		// document->size grows by the bytes of each token read, the end-of-file byte included.
		document->size += token->size;
		binary_data_offset += token->size;

		// The raw type is compared; after end-of-file the loop stops even if data remains.
		if( token->type == KESTREL_XML_TOKEN_END_OF_FILE )
		{
			break;
		}
	}
	token_guard.release();

	if( kestrel_xml_token_free( &token, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free binary XML token.", function );
		return -1;
	}
	return 1;
}

int kestrel_xml_token_initialize(
     kestrel_xml_token_t **token,
     mishap_error_t **error )
{
	return record_initialize( token, "binary XML token", "kestrel_xml_token_initialize", error );
}

int kestrel_xml_token_free(
     kestrel_xml_token_t **token,
     mishap_error_t **error )
{
	return record_free( token, "binary XML token", "kestrel_xml_token_free", error );
}

// Checks the arguments and sets token->type from the byte at binary_data_offset once that byte
// passes is_token_type. The token's size is left for the construct reader to set.
int kestrel_xml_token_read(
     kestrel_xml_token_t *token,
     const uint8_t *binary_data,
     size_t binary_data_size,
     size_t binary_data_offset,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_token_read";

	if( token == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid binary XML token.", function );
		return -1;
	}
	if( binary_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid chunk data.", function );
		return -1;
	}
	if( binary_data_size > static_cast<size_t>( INT64_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid binary XML token data size value exceeds maximum.", function );
		return -1;
	}
	if( binary_data_offset >= binary_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid chunk data offset value out of bounds.", function );
		return -1;
	}
	// The offset check above keeps this read within the data.
	const uint8_t type = binary_data[ binary_data_offset ];

	if( !is_token_type( type ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported binary XML token type: 0x%02x.", function, type );
		return -1;
	}
	token->type = type;

	return 1;
}

// A fragment is a four-byte header followed by one top element or one template instance;
// token->size becomes 4 plus that construct's size. An element is read one level deeper. A
// template instance keeps the element depth and goes one template level deeper.
int kestrel_xml_document_read_fragment(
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
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_fragment";

	if( !check_construct( document, token, KESTREL_XML_TOKEN_FRAGMENT_HEADER, false, binary_data, binary_data_size,
	     binary_data_offset, function, error ) )
	{
		return -1;
	}
	if( kestrel_xml_document_read_fragment_header( document, token, binary_data, binary_data_size,
	     binary_data_offset, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read fragment header.", function );
		return -1;
	}
	// The construct after the header starts right after its four bytes.
	const size_t sub_offset = binary_data_offset + token->size;
	token_owner sub_token;

	if( !sub_token.create( function, error )
	 || !read_sub_token( document, sub_token.get(), binary_data, binary_data_size, sub_offset, function, error ) )
	{
		return -1;
	}
	// The element is matched through masked_type, so both element forms are accepted; a template
	// instance must match its byte exactly.
	if( masked_type( sub_token.get()->type ) == KESTREL_XML_TOKEN_OPEN_START_ELEMENT )
	{
		if( kestrel_xml_document_read_element( document, sub_token.get(), binary_data, binary_data_size, sub_offset,
		     codepage, flags, template_values, parent_xml_tag, element_recursion_depth + 1,
		     template_instance_recursion_depth, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
			 "%s: unable to read element.", function );
			return -1;
		}
	}
	else if( sub_token.get()->type == KESTREL_XML_TOKEN_TEMPLATE_INSTANCE )
	{
		if( kestrel_xml_document_read_template_instance( document, sub_token.get(), binary_data, binary_data_size,
		     sub_offset, codepage, flags, parent_xml_tag, element_recursion_depth,
		     template_instance_recursion_depth + 1, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
			 "%s: unable to read document template instance.", function );
			return -1;
		}
	}
	else
	{
		set_unsupported_token( function, sub_token.get()->type, error );
		return -1;
	}
	// The fragment's size is its header plus the whole element or template instance.
	token->size += sub_token.get()->size;

	return sub_token.release( function, error ) ? 1 : -1;
}

// The header is four bytes. None of them is interpreted here; the only requirement is that they
// remain.
int kestrel_xml_document_read_fragment_header(
     kestrel_xml_document_t *document,
     kestrel_xml_token_t *token,
     const uint8_t *binary_data,
     size_t binary_data_size,
     size_t binary_data_offset,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_fragment_header";

	if( !check_construct( document, token, KESTREL_XML_TOKEN_FRAGMENT_HEADER, false, binary_data, binary_data_size,
	     binary_data_offset, function, error ) )
	{
		return -1;
	}
	if( binary_data_size - binary_data_offset < 4 )
	{
		set_too_small( function, error );
		return -1;
	}
	token->size = 4;

	return 1;
}

// Reads an element from its start token. Its tag is attached to parent_xml_tag, or becomes the
// root when there is no parent and no root yet; otherwise it is freed. token->size is set to the
// bytes consumed. The name offset, inline name, attribute list, close token and content must add
// up exactly to the element size field.
int kestrel_xml_document_read_element(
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
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_element";

	/* Elements nest at most 256 levels; the top element of a fragment is
	 * at depth 1. */
	constexpr int32_t maximum_element_recursion_depth = 256;

	if( !check_construct( document, token, KESTREL_XML_TOKEN_OPEN_START_ELEMENT, true, binary_data, binary_data_size,
	     binary_data_offset, function, error ) )
	{
		return -1;
	}
	// Negative depths are refused as well.
	if( element_recursion_depth < 0 || element_recursion_depth > maximum_element_recursion_depth )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid element recursion depth value out of bounds.", function );
		return -1;
	}
	const bool data_offsets = ( flags & KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS ) != 0;
	// With dependency identifiers a u16 follows the type byte, so the element size lies at +3
	// rather than +1.
	const size_t size_offset = ( flags & KESTREL_XML_DOCUMENT_READ_FLAG_DEPENDENCY_IDENTIFIERS ) != 0 ? 3 : 1;
	const size_t remaining = binary_data_size - binary_data_offset;

	// Without data offsets, the four-byte header of an inline name must also fit. Example: s = 1
	// needs 9 bytes without data offsets and 5 with them; the name offset is checked below.
	if( remaining < size_offset + 4 + ( data_offsets ? 0 : 4 ) )
	{
		set_too_small( function, error );
		return -1;
	}
	token_owner sub_token;

	if( !sub_token.create( function, error ) )
	{
		return -1;
	}
	// template_value_offset carries over between passes. Substitution readers update it through
	// their pointer, and the loop repeats while it is above zero.
	uint64_t template_value_offset = 0;
	size_t position = 0;

	/* One pass, or one per item of an array substitution, each reading the
	 * element again from its start into a tag of its own. */
	do
	{
		tag_owner element_tag;

		// Each pass charges and creates a fresh tag, so an array substitution adds one element tag
		// per item.
		if( !create_tag( document, binary_data_size, element_tag.address(), "unable to create element XML tag.",
		     function, error ) )
		{
			return -1;
		}
		/* Decreases wrap modulo 2^32: an element size that does not match
		 * its contents ends in the out-of-bounds check below. */
		uint32_t element_size = load_32bit( &( binary_data[ binary_data_offset + size_offset ] ) );
		uint32_t name_offset = 0;

		// Each pass starts right after the element size field.
		position = size_offset + 4;

		if( data_offsets )
		{
			// The u32 name offset must fit with at least one byte after it. remaining is at least
			// size_offset + 4 here, so remaining - 4 cannot wrap.
			if( position >= remaining - 4 )
			{
				set_too_small( function, error );
				return -1;
			}
			name_offset = load_32bit( &( binary_data[ binary_data_offset + position ] ) );
			position += 4;
			// The name offset field is among the bytes that the element size counts.
			element_size -= 4;
		}
		else
		{
			name_offset = static_cast<uint32_t>( binary_data_offset + position );
		}
		// An equal offset is an inline name and a smaller one is a shared name; a larger one
		// points past the fields read and is refused.
		if( name_offset > binary_data_offset + position )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: invalid element data offset value out of bounds.", function );
			return -1;
		}
		uint32_t name_size = 0;

		if( !read_name( document, binary_data, binary_data_size, name_offset, flags, &name_size, element_tag.get(),
		     "unable to read element name.", function, error ) )
		{
			return -1;
		}
		// Only an inline record lies inside the element, so only it is skipped and counted; a
		// shared name takes no bytes here. Example: an inline two-character name without data
		// offsets moves position by 10.
		if( name_offset == binary_data_offset + position )
		{
			position += name_size;
			element_size -= name_size;
		}
		// With the extended flag, as in 0x41, an attribute list size and the attributes follow the
		// name.
		if( ( token->type & KESTREL_XML_TOKEN_FLAG_EXTENDED ) != 0 )
		{
			// The list size and one more byte must fit after the name.
			if( position >= remaining - 4 )
			{
				set_too_small( function, error );
				return -1;
			}
			uint32_t attribute_list_size = load_32bit( &( binary_data[ binary_data_offset + position ] ) );

			position += 4;
			element_size -= 4;

			// The list must fit in what remains after its size field. position is below remaining
			// - 4 here, so the subtraction cannot wrap.
			if( attribute_list_size > remaining - position )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: invalid attribute list size value out of bounds.", function );
				return -1;
			}
			// Attributes are read one after another until the list size is used up; each one's
			// size moves position and reduces both the list size and the element size.
			while( attribute_list_size > 0 )
			{
				const size_t attribute_offset = binary_data_offset + position;

				if( !read_sub_token( document, sub_token.get(), binary_data, binary_data_size, attribute_offset,
				     function, error ) )
				{
					return -1;
				}
				if( kestrel_xml_document_read_attribute( document, sub_token.get(), binary_data, binary_data_size,
				     attribute_offset, codepage, flags, template_values, element_tag.get(), element_recursion_depth,
				     template_instance_recursion_depth, error ) != 1 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
					 "%s: unable to read attribute.", function );
					return -1;
				}
				const uint64_t attribute_size = sub_token.get()->size;

				position += attribute_size;
				element_size -= static_cast<uint32_t>( attribute_size );

				// An attribute larger than what the list has left fails, rather than wrapping the
				// list size.
				if( attribute_list_size < attribute_size )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
					 "%s: invalid attribute list size value too small.", function );
					return -1;
				}
				attribute_list_size -= static_cast<uint32_t>( attribute_size );
			}
		}
		// The start tag ends with a close-start token (0x02), which content follows, or a
		// close-empty token (0x03), which ends the element. Both are compared as raw bytes.
		if( !read_sub_token( document, sub_token.get(), binary_data, binary_data_size, binary_data_offset + position,
		     function, error ) )
		{
			return -1;
		}
		const uint8_t close_type = sub_token.get()->type;

		if( close_type != KESTREL_XML_TOKEN_CLOSE_START_ELEMENT && close_type != KESTREL_XML_TOKEN_CLOSE_EMPTY_ELEMENT )
		{
			set_unsupported_token( function, close_type, error );
			return -1;
		}
		// This keeps the close byte within the data before it is counted.
		if( position >= remaining )
		{
			set_too_small( function, error );
			return -1;
		}
		position += 1;
		element_size -= 1;

		int keep = 1;

		// Only an element closed by 0x02 reads content; its tokens continue from position and
		// reduce element_size.
		if( close_type == KESTREL_XML_TOKEN_CLOSE_START_ELEMENT
		 && !read_element_content( document, sub_token.get(), binary_data, binary_data_size, binary_data_offset,
		                           codepage, flags, template_values, element_tag.get(), element_recursion_depth,
		                           template_instance_recursion_depth, &template_value_offset, &position,
		                           &element_size, &keep, function, error ) )
		{
			return -1;
		}
		// The element size must be used up exactly. Example: s = 1, no data offsets, not extended,
		// an inline two-character name and 0x03. The size field must then be 11 (10 name bytes and
		// the close byte), and token->size ends at 16.
		if( element_size != 0 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: invalid element size value out of bounds.", function );
			return -1;
		}
		// A keep flag of 0 from a substitution drops the element: it is not attached and is freed
		// below.
		if( keep != 0 )
		{
			if( parent_xml_tag != nullptr )
			{
				if( !append_child( document, binary_data_size, parent_xml_tag, element_tag.get(), false,
				     "unable to append element to XML tag.", function, error ) )
				{
					return -1;
				}
				element_tag.handed_over();
			}
			else if( document->root_xml_tag == nullptr )
			{
				// Only the first top element read without a parent becomes the root.
				document->root_xml_tag = element_tag.get();
				element_tag.handed_over();
			}
		}
		/* A tag that no parent took (dropped, or a second root) goes at the
		 * end of its own pass. */
		if( kestrel_xml_tag_free( element_tag.address(), error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
			 "%s: unable to free element XML tag.", function );
			return -1;
		}
	}
	while( template_value_offset > 0 );

	// The element's size is the position reached by the last pass.
	token->size = position;

	return sub_token.release( function, error ) ? 1 : -1;
}

// Reads one attribute: a type byte, a u32 name offset with data offsets, an inline name record
// when the offset points right after those fields, then a value text or a substitution. The tag is
// appended to xml_tag unless a substitution drops it. token->size runs from the type byte to the
// end of the value token. Passes repeat while a substitution leaves a template value offset.
int kestrel_xml_document_read_attribute(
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
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_attribute";

	if( !check_construct( document, token, KESTREL_XML_TOKEN_ATTRIBUTE, true, binary_data, binary_data_size,
	     binary_data_offset, function, error ) )
	{
		return -1;
	}
	const bool data_offsets = ( flags & KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS ) != 0;
	const size_t remaining = binary_data_size - binary_data_offset;
	token_owner sub_token;

	if( !sub_token.create( function, error ) )
	{
		return -1;
	}
	uint64_t template_value_offset = 0;
	size_t position = 0;

	do
	{
		tag_owner attribute_tag;

		if( !create_tag( document, binary_data_size, attribute_tag.address(), "unable to create attribute XML tag.",
		     function, error ) )
		{
			return -1;
		}
		// Each pass reads the attribute again from its type byte.
		position = 0;

		// The type byte must remain, and without data offsets so must the four-byte header of the
		// inline name.
		if( position + 1 + ( data_offsets ? 0 : 4 ) > remaining )
		{
			set_too_small( function, error );
			return -1;
		}
		position += 1;

		uint32_t name_offset = 0;

		if( data_offsets )
		{
			// The offset and at least one more byte must follow the type byte; the remaining < 4
			// test keeps the subtraction from wrapping.
			if( remaining < 4 || position >= remaining - 4 )
			{
				set_too_small( function, error );
				return -1;
			}
			name_offset = load_32bit( &( binary_data[ binary_data_offset + position ] ) );
			position += 4;
		}
		else
		{
			name_offset = static_cast<uint32_t>( binary_data_offset + position );
		}
		// As for elements, an offset past the fields read is refused.
		if( name_offset > binary_data_offset + position )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: invalid attribute data offset value out of bounds.", function );
			return -1;
		}
		uint32_t name_size = 0;

		if( !read_name( document, binary_data, binary_data_size, name_offset, flags, &name_size, attribute_tag.get(),
		     "unable to read attribute name.", function, error ) )
		{
			return -1;
		}
		// An inline name lies inside the attribute; a shared one takes no bytes here.
		if( name_offset == binary_data_offset + position )
		{
			position += name_size;
		}
		const size_t value_offset = binary_data_offset + position;

		if( !read_sub_token( document, sub_token.get(), binary_data, binary_data_size, value_offset, function, error ) )
		{
			return -1;
		}
		int keep = 1;

		switch( masked_type( sub_token.get()->type ) )
		{
			case KESTREL_XML_TOKEN_VALUE:
				// A value text is refused once an array substitution of this attribute has
				// started.
				if( !check_template_value_offset( template_value_offset, function, error ) )
				{
					return -1;
				}
				if( kestrel_xml_document_read_value( document, sub_token.get(), binary_data, binary_data_size,
				     value_offset, attribute_tag.get(), error ) != 1 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
					 "%s: unable to read value.", function );
					return -1;
				}
				break;

			case KESTREL_XML_TOKEN_NORMAL_SUBSTITUTION:
			case KESTREL_XML_TOKEN_OPTIONAL_SUBSTITUTION:
				// A substitution fills the attribute's value and may drop the attribute through
				// its keep flag.
				keep = read_substitution( document, sub_token.get(), binary_data, binary_data_size, value_offset,
				 codepage, flags, template_values, &template_value_offset, attribute_tag.get(),
				 element_recursion_depth, template_instance_recursion_depth, function, error );

				if( keep == -1 )
				{
					return -1;
				}
				break;

			default:
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
				 "%s: invalid binary XML sub token - unsupported type: 0x%02x.", function, sub_token.get()->type );
				return -1;
		}
		// A dropped attribute is not appended and is freed below.
		if( keep != 0 )
		{
			if( !append_child( document, binary_data_size, xml_tag, attribute_tag.get(), true,
			     "unable to append attribute to XML tag.", function, error ) )
			{
				return -1;
			}
			attribute_tag.handed_over();
		}
		// The value token's size completes the attribute's size.
		position += sub_token.get()->size;

		if( kestrel_xml_tag_free( attribute_tag.address(), error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
			 "%s: unable to free attribute XML tag.", function );
			return -1;
		}
	}
	while( template_value_offset > 0 );

	token->size = position;

	return sub_token.release( function, error ) ? 1 : -1;
}

// Reads a name record at name_offset into xml_tag and gives the record's full size. Example: with
// data offsets, a count of 2 means an 8-byte header and 6 bytes of text with the NUL, so
// *name_size is 14; without data offsets it is 10. The largest count, 65535, gives 131072 bytes of
// text.
int kestrel_xml_document_read_name(
     const uint8_t *binary_data,
     size_t binary_data_size,
     uint32_t name_offset,
     uint8_t flags,
     uint32_t *name_size,
     kestrel_xml_tag_t *xml_tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_name";

	if( !check_data( binary_data, function, error ) )
	{
		return -1;
	}
	// A record needs at least a four-byte header, so smaller data is refused at once.
	if( binary_data_size < 4 || binary_data_size > static_cast<size_t>( INT64_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid binary XML document data size value out of bounds.", function );
		return -1;
	}
	if( name_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid name data size.", function );
		return -1;
	}
	if( !check_tag( xml_tag, function, error ) )
	{
		return -1;
	}
	const size_t header_size = ( flags & KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS ) != 0 ? 8 : 4;

	// The first test keeps the subtraction from wrapping; together the tests place the whole
	// header inside the data.
	if( name_offset > binary_data_size || binary_data_size - name_offset < header_size )
	{
		set_too_small( function, error );
		return -1;
	}
	// The count is the u16 just before the text, at +2 without data offsets and +6 with them.
	const size_t number_of_characters = load_16bit( &( binary_data[ name_offset + header_size - 2 ] ) );

	if( number_of_characters == 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid name size value out of bounds.", function );
		return -1;
	}
	/* The characters and their terminating NUL, which is passed on. */
	const size_t name_data_size = 2 * ( number_of_characters + 1 );

	// This cannot wrap because the header is known to fit.
	if( name_data_size > binary_data_size - name_offset - header_size )
	{
		set_too_small( function, error );
		return -1;
	}
	if( kestrel_xml_tag_set_name_data( xml_tag, &( binary_data[ name_offset + header_size ] ), name_data_size,
	     MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set name data.", function );
		return -1;
	}
	*name_size = static_cast<uint32_t>( header_size + name_data_size );

	return 1;
}

// Reads a value text: the type byte, a value type byte at +1, a u16 count at +2, and count UTF-16
// units at +4 with no NUL. The text is appended to the tag's value, so value texts and references
// next to each other build one value. Example: a count of 3 gives a token of 10 bytes and appends
// 6 bytes.
int kestrel_xml_document_read_value(
     kestrel_xml_document_t *document,
     kestrel_xml_token_t *token,
     const uint8_t *binary_data,
     size_t binary_data_size,
     size_t binary_data_offset,
     kestrel_xml_tag_t *xml_tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_value";

	/* The only value type of a value text: a UTF-16 string. */
	constexpr uint8_t utf16_string_value_type = 0x01;

	// The four-byte minimum covers the value type byte and the count that text_size reads.
	if( !check_tag_construct( document, token, KESTREL_XML_TOKEN_VALUE, true, binary_data, binary_data_size,
	     binary_data_offset, xml_tag, 4, function, error ) )
	{
		return -1;
	}
	token->size = 4;

	const uint8_t value_type = binary_data[ binary_data_offset + 1 ];

	if( value_type != utf16_string_value_type )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported value type: 0x%02x.", function, value_type );
		return -1;
	}
	size_t value_data_size = 0;

	/* A text of no characters adds no entry: an entry without data among
	 * others would leave the element's value without a text to render. */
	if( !text_size( binary_data, binary_data_size, binary_data_offset, 2, 4, &value_data_size, function, error )
	 || !set_value_type( document, binary_data_size, xml_tag, MORSEL_VALUE_TYPE_UTF16_STRING, function, error )
	 || ( value_data_size > 0
	   && !append_value_data( document, binary_data_size, xml_tag, &( binary_data[ binary_data_offset + 4 ] ),
	                          value_data_size, MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN, function, error ) ) )
	{
		return -1;
	}
	token->size += value_data_size;

	return 1;
}

// Fills xml_tag as a CDATA tag: the type byte, a u16 count at +1 and the text at +3. Its data
// replaces any value data the tag had. token->size is 3 plus the text.
int kestrel_xml_document_read_cdata_section(
     kestrel_xml_document_t *document,
     kestrel_xml_token_t *token,
     const uint8_t *binary_data,
     size_t binary_data_size,
     size_t binary_data_offset,
     kestrel_xml_tag_t *xml_tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_cdata_section";

	if( !check_tag_construct( document, token, KESTREL_XML_TOKEN_CDATA_SECTION, true, binary_data, binary_data_size,
	     binary_data_offset, xml_tag, 3, function, error ) )
	{
		return -1;
	}
	if( kestrel_xml_tag_set_type( xml_tag, KESTREL_XML_TAG_TYPE_CDATA, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set XML tag type.", function );
		return -1;
	}
	token->size = 3;

	size_t value_data_size = 0;

	// The text must end before the last byte of the data.
	if( !text_size( binary_data, binary_data_size, binary_data_offset, 1, 3, &value_data_size, function, error )
	 || !set_value_type( document, binary_data_size, xml_tag, MORSEL_VALUE_TYPE_UTF16_STRING, function, error )
	 || !set_value_data( document, binary_data_size, xml_tag, &( binary_data[ binary_data_offset + 3 ] ),
	                     value_data_size, MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN, function, error ) )
	{
		return -1;
	}
	token->size += value_data_size;

	return 1;
}

// Turns the u16 at +1 into the text "&#", its decimal digits, ";" and a NUL. The text is stored as
// little-endian UTF-16 and appended to the tag's value. Example: 65 gives "&#65;" and a NUL, six
// units, so the stream is 12 bytes.
int kestrel_xml_document_read_character_reference(
     kestrel_xml_document_t *document,
     kestrel_xml_token_t *token,
     const uint8_t *binary_data,
     size_t binary_data_size,
     size_t binary_data_offset,
     kestrel_xml_tag_t *xml_tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_character_reference";

	/* The largest text a value entry is built from, in UTF-16 units. */
	constexpr size_t maximum_string_size = 0x4000000;

	if( !check_tag_construct( document, token, KESTREL_XML_TOKEN_CHARACTER_REFERENCE, true, binary_data, binary_data_size,
	     binary_data_offset, xml_tag, 3, function, error ) )
	{
		return -1;
	}
	const uint16_t character_value = load_16bit( &( binary_data[ binary_data_offset + 1 ] ) );

	// The reference is always 3 bytes: the type byte and the u16 value.
	token->size = 3;

	/* The reference stays text: "&#", the value in decimal, ";" and a NUL. */
	size_t string_size = 0;

	if( morsel_string_size_from_integer( &string_size, character_value, 16, MORSEL_INTEGER_FORMAT_TYPE_DECIMAL,
	     error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to determine size of character value string.", function );
		return -1;
	}
	// The three added units hold "&", "#" and ";" around the size given for the digits.
	string_size += 3;

	if( string_size > maximum_string_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid character value string size value out of bounds.", function );
		return -1;
	}
	/* At most "&#65535;" and its NUL. */
	uint16_t string[ 9 ] = {};

	if( string_size > std::size( string ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create character value string.", function );
		return -1;
	}
	// Digits are written from index 2, after "&#".
	size_t string_index = 2;

	string[ 0 ] = '&';
	string[ 1 ] = '#';

	if( morsel_utf16_string_with_index_copy_from_integer( string, string_size, &string_index, character_value, 16,
	     MORSEL_INTEGER_FORMAT_TYPE_DECIMAL, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy character value to UTF-16 string.", function );
		return -1;
	}
	// The last two units are placed from string_size, after the digits.
	string[ string_size - 2 ] = ';';
	string[ string_size - 1 ] = 0;

	if( !set_value_type( document, binary_data_size, xml_tag, MORSEL_VALUE_TYPE_UTF16_STRING, function, error ) )
	{
		return -1;
	}
	const size_t stream_size = 2 * string_size;
	uint8_t stream[ 2 * std::size( string ) ];

	// Each unit is stored little-endian, so the stream matches the codepage given, whatever the
	// host's byte order.
	for( size_t string_index_out = 0; string_index_out < string_size; string_index_out++ )
	{
		byte_order::store_little_endian<uint16_t>( &( stream[ 2 * string_index_out ] ), string[ string_index_out ] );
	}
	if( !append_value_data( document, binary_data_size, xml_tag, stream, stream_size,
	     MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN, function, error ) )
	{
		return -1;
	}
	return 1;
}

// Reads a named entity reference and appends the character it names to xml_tag's value. The name
// is read into a temporary tag only to get it as UTF-8. Only the five XML entity names are
// accepted; anything else fails. token->size covers the type byte, the optional offset and an
// inline name record.
int kestrel_xml_document_read_entity_reference(
     kestrel_xml_document_t *document,
     kestrel_xml_token_t *token,
     const uint8_t *binary_data,
     size_t binary_data_size,
     size_t binary_data_offset,
     uint8_t flags,
     kestrel_xml_tag_t *xml_tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_entity_reference";

	/* The largest entity name taken, in UTF-8 bytes. */
	constexpr size_t maximum_name_size = 0x8000000;

	// No minimum size is checked here; reference_name_offset checks the sizes of the fields.
	if( !check_construct( document, token, KESTREL_XML_TOKEN_ENTITY_REFERENCE, true, binary_data, binary_data_size,
	     binary_data_offset, function, error )
	 || !check_tag( xml_tag, function, error ) )
	{
		return -1;
	}
	uint32_t name_offset = 0;
	size_t position = 0;

	if( !reference_name_offset( binary_data, binary_data_size, binary_data_offset, flags, &name_offset, &position,
	     "invalid entity name offset value out of bounds.", function, error ) )
	{
		return -1;
	}
	// Set now; an inline name adds its record size below.
	token->size = position;

	tag_owner entity_tag;

	if( !create_tag( document, binary_data_size, entity_tag.address(), "unable to create entity XML tag.", function,
	     error ) )
	{
		return -1;
	}
	uint32_t name_size = 0;

	if( !read_name( document, binary_data, binary_data_size, name_offset, flags, &name_size, entity_tag.get(),
	     "unable to read entity name.", function, error ) )
	{
		return -1;
	}
	if( name_offset == binary_data_offset + position )
	{
		token->size += name_size;
	}
	size_t utf8_name_size = 0;

	if( kestrel_xml_tag_get_utf8_name_size( entity_tag.get(), &utf8_name_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve UTF-8 string size of entity name.", function );
		return -1;
	}
	// An empty or oversized UTF-8 name is refused before any buffer is made.
	if( utf8_name_size == 0 || utf8_name_size > maximum_name_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid UTF-8 string size value out of bounds.", function );
		return -1;
	}
	/* The name is converted at every use: its copy is charged as work. */
	if( !spend( document, binary_data_size, block_cost( utf8_name_size ), function, error ) )
	{
		return -1;
	}
	// nothrow new gives null on failure instead of throwing. The unique_ptr frees the buffer on
	// every return.
	std::unique_ptr<uint8_t[]> utf8_name( new ( std::nothrow ) uint8_t[ utf8_name_size ] );

	if( utf8_name == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create entity name.", function );
		return -1;
	}
	if( kestrel_xml_tag_get_utf8_name( entity_tag.get(), utf8_name.get(), utf8_name_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy entity name to UTF-16 string.", function );
		return -1;
	}
	if( !set_value_type( document, binary_data_size, xml_tag, MORSEL_VALUE_TYPE_UTF16_STRING, function, error ) )
	{
		return -1;
	}
	/* The five entities of XML, matched by their size with the NUL and
	 * their bytes, case-sensitively. */
	struct entity
	{
		std::string_view name;
		uint16_t character;
	};
	constexpr entity entities[] = {
		{ { "gt", 3 }, '>' }, { { "lt", 3 }, '<' }, { { "amp", 4 }, '&' }, { { "apos", 5 }, '\'' },
		{ { "quot", 5 }, '"' },
	};
	// The view spans the whole UTF-8 size, NUL included, so "gt" matches only a three-byte name
	// whose last byte is NUL.
	const std::string_view name( reinterpret_cast<const char *>( utf8_name.get() ), utf8_name_size );
	uint16_t character = 0;

	for( const entity &known : entities )
	{
		if( name == known.name )
		{
			character = known.character;
			break;
		}
	}
	// Zero marks no match, since none of the five characters is 0.
	if( character == 0 )
	{
		// The last byte is forced to NUL so that the name prints as a terminated string in the
		// message.
		utf8_name[ utf8_name_size - 1 ] = 0;

		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported entity name: %s\n", function, reinterpret_cast<const char *>( utf8_name.get() ) );
		return -1;
	}
	/* The character as one little-endian UTF-16 unit and a NUL unit. */
	const uint8_t stream[ 4 ] = { static_cast<uint8_t>( character ), 0, 0, 0 };

	// All five characters are below 0x80, so their low byte followed by a zero byte forms the
	// UTF-16 unit.
	if( !append_value_data( document, binary_data_size, xml_tag, stream, sizeof( stream ),
	     MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN, function, error ) )
	{
		return -1;
	}
	// The temporary tag only served to decode the name and is never attached.
	if( kestrel_xml_tag_free( entity_tag.address(), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free entity XML tag.", function );
		return -1;
	}
	return 1;
}

// Reads a processing instruction: the target name, from a shared or inline record, and the PI data
// token that must follow it. Both go into one PI tag, which is appended to xml_tag as a child.
// token->size covers the target fields, an inline name and the data token. The type byte is
// compared exactly.
int kestrel_xml_document_read_pi_target(
     kestrel_xml_document_t *document,
     kestrel_xml_token_t *token,
     const uint8_t *binary_data,
     size_t binary_data_size,
     size_t binary_data_offset,
     uint8_t flags,
     kestrel_xml_tag_t *xml_tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_pi_target";

	if( !check_construct( document, token, KESTREL_XML_TOKEN_PI_TARGET, false, binary_data, binary_data_size,
	     binary_data_offset, function, error )
	 || !check_tag( xml_tag, function, error ) )
	{
		return -1;
	}
	const size_t remaining = binary_data_size - binary_data_offset;

	if( remaining < 1 + ( ( flags & KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS ) != 0 ? 0 : 4 ) )
	{
		set_too_small( function, error );
		return -1;
	}
	tag_owner pi_tag;

	if( !create_tag( document, binary_data_size, pi_tag.address(), "unable to create PI XML tag.", function, error ) )
	{
		return -1;
	}
	// The tag is typed as a PI before its name and data are read.
	if( kestrel_xml_tag_set_type( pi_tag.get(), KESTREL_XML_TAG_TYPE_PI, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set XML tag type.", function );
		return -1;
	}
	uint32_t name_offset = 0;
	size_t position = 0;

	if( !reference_name_offset( binary_data, binary_data_size, binary_data_offset, flags, &name_offset, &position,
	     "invalid PI name offset value out of bounds.", function, error ) )
	{
		return -1;
	}
	uint32_t name_size = 0;

	if( !read_name( document, binary_data, binary_data_size, name_offset, flags, &name_size, pi_tag.get(),
	     "unable to read PI name.", function, error ) )
	{
		return -1;
	}
	if( name_offset == binary_data_offset + position )
	{
		position += name_size;
	}
	token_owner sub_token;

	if( !sub_token.create( function, error )
	 || !read_sub_token( document, sub_token.get(), binary_data, binary_data_size, binary_data_offset + position,
	                     function, error ) )
	{
		return -1;
	}
	// read_pi_data refuses any token other than PI data, so a target without its data fails.
	if( kestrel_xml_document_read_pi_data( document, sub_token.get(), binary_data, binary_data_size,
	     binary_data_offset + position, pi_tag.get(), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read PI target.", function );
		return -1;
	}
	position += sub_token.get()->size;

	// Appended only after the data is read, so xml_tag receives only complete PIs.
	if( !append_child( document, binary_data_size, xml_tag, pi_tag.get(), false, "unable to append PI to XML tag.",
	     function, error ) )
	{
		return -1;
	}
	pi_tag.handed_over();

	token->size = position;

	return sub_token.release( function, error ) ? 1 : -1;
}

// Sets the PI tag's value to the text after a type byte and a u16 count at +1; token->size is 3
// plus the text. Example: a count of 4 gives 8 bytes of text and an 11-byte token.
int kestrel_xml_document_read_pi_data(
     kestrel_xml_document_t *document,
     kestrel_xml_token_t *token,
     const uint8_t *binary_data,
     size_t binary_data_size,
     size_t binary_data_offset,
     kestrel_xml_tag_t *xml_tag,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_pi_data";

	if( !check_tag_construct( document, token, KESTREL_XML_TOKEN_PI_DATA, false, binary_data, binary_data_size,
	     binary_data_offset, xml_tag, 3, function, error ) )
	{
		return -1;
	}
	token->size = 3;

	size_t value_data_size = 0;

	if( !text_size( binary_data, binary_data_size, binary_data_offset, 1, 3, &value_data_size, function, error )
	 || !set_value_type( document, binary_data_size, xml_tag, MORSEL_VALUE_TYPE_UTF16_STRING, function, error )
	 || !set_value_data( document, binary_data_size, xml_tag, &( binary_data[ binary_data_offset + 3 ] ),
	                     value_data_size, MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN, function, error ) )
	{
		return -1;
	}
	token->size += value_data_size;

	return 1;
}
