/*
 * Template instances, their values blocks and the substitutions.
 *
 * Template instance token, 10 bytes: +0 0x0C, +1 five bytes not
 * interpreted, +6 definition offset u32. The definition: 20 bytes not
 * interpreted, +20 definition data size u32, +24 the body (fragment header,
 * one element, end-of-file token). A definition right after the instance
 * (or after bytes skipped to reach it) is inline and its values block
 * follows it; one that lies earlier is shared and the values block follows
 * the instance token.
 *
 * Values block: value count n u32, n descriptors of 4 bytes (data size u16,
 * value type u8, one byte not interpreted), then the values' data in
 * descriptor order.
 *
 * A substitution token (+1 value index u16, +3 a value type byte that the
 * descriptor's type overrides) sets the value on the tag of its element or
 * attribute. An array value gives one item a pass: the element or
 * attribute is read again for each item, the template value offset telling
 * where the next item starts. A value of type 0x21 is binary XML itself and
 * is read in place under the tag.
 */
#include <cstdlib>
#include <memory>

#include "binxml/kestrel_internal_reader.h"
#include "binxml/kestrel_xml_document.h"
#include "core/byte_order.h"
#include "values/morsel_integer.h"
#include "values/morsel_string.h"
#include "values/onyx_identifier.h"
#include "values/tempo_date_time_values.h"

using namespace kestrel_internal;

namespace {

/* Templates nest at most 16 levels. */
constexpr int32_t maximum_template_instance_recursion_depth = 16;

// Adapts kestrel_xml_template_value_free to the entry-callback shape that stash_array_free
// expects, by casting the array's intptr_t entry back to a template value; both values guards and
// the explicit free in the instance reader pass this callback.
int free_template_value_entry( intptr_t **entry, mishap_error_t **error )
{
	return kestrel_xml_template_value_free( reinterpret_cast<kestrel_xml_template_value_t **>( entry ), error );
}

/* How a value type becomes a typed value. */
enum class value_encoding : uint8_t
{
	utf16_little_endian, /* code page 1200 */
	codepage,            /* the reader's code page */
	little_endian,       /* byte order 'l' */
	none,                /* binary data: 0 */
};

// One row of the table that definition() returns; the substituter copies it, so it can narrow the
// size type in its own copy without touching the table.
struct value_type_definition
{
	int32_t value_type;    /* typed value type; 0: the type is not supported */
	size_t item_size;      /* bytes of one value or array item; 0: any size */
	value_encoding encoding;
	uint32_t format_flags; /* 0: the value's format flags are not set */
	bool array;            /* the 0x80 form is supported */
};

// The integer rows share these two combinations, which differ only in the signed or unsigned flag.
constexpr uint32_t signed_decimal   = MORSEL_INTEGER_FORMAT_TYPE_DECIMAL | MORSEL_INTEGER_FORMAT_FLAG_SIGNED;
constexpr uint32_t unsigned_decimal = MORSEL_INTEGER_FORMAT_TYPE_DECIMAL | MORSEL_INTEGER_FORMAT_FLAG_UNSIGNED;
// FILETIME and SYSTEMTIME both start from this combination and each adds its own precision flag:
// nanoseconds for FILETIME, milliseconds for SYSTEMTIME.
constexpr uint32_t iso8601_with_utc = TEMPO_FORMAT_ISO8601 | TEMPO_FORMAT_DATE | TEMPO_FORMAT_TIME | TEMPO_FORMAT_UTC_INDICATOR;

// Maps a value type with the array bit already cleared to its row. It is constexpr so that the
// static_asserts below can check rows at compile time. Any type without a case falls to the
// default row, whose value_type of 0 the substituter reports as unsupported.
constexpr value_type_definition definition( uint8_t type )
{
	using enum value_encoding;

	switch( type )
	{
		case KESTREL_VALUE_TYPE_UTF16_STRING:       return { MORSEL_VALUE_TYPE_UTF16_STRING, 0, utf16_little_endian, 0, true };
		case KESTREL_VALUE_TYPE_BYTE_STREAM_STRING: return { MORSEL_VALUE_TYPE_BYTE_STREAM_STRING, 0, codepage, 0, true };
		// Each integer row has an item size equal to the integer's width, so a non-array value
		// must be exactly that many bytes. An array value is cut into items of that width.
		case KESTREL_VALUE_TYPE_INT8:               return { MORSEL_VALUE_TYPE_INT8, 1, little_endian, signed_decimal, true };
		case KESTREL_VALUE_TYPE_UINT8:              return { MORSEL_VALUE_TYPE_UINT8, 1, little_endian, unsigned_decimal, true };
		case KESTREL_VALUE_TYPE_INT16:              return { MORSEL_VALUE_TYPE_INT16, 2, little_endian, signed_decimal, true };
		case KESTREL_VALUE_TYPE_UINT16:             return { MORSEL_VALUE_TYPE_UINT16, 2, little_endian, unsigned_decimal, true };
		case KESTREL_VALUE_TYPE_INT32:              return { MORSEL_VALUE_TYPE_INT32, 4, little_endian, signed_decimal, true };
		case KESTREL_VALUE_TYPE_UINT32:             return { MORSEL_VALUE_TYPE_UINT32, 4, little_endian, unsigned_decimal, true };
		case KESTREL_VALUE_TYPE_INT64:              return { MORSEL_VALUE_TYPE_INT64, 8, little_endian, signed_decimal, true };
		case KESTREL_VALUE_TYPE_UINT64:             return { MORSEL_VALUE_TYPE_UINT64, 8, little_endian, unsigned_decimal, true };
		case KESTREL_VALUE_TYPE_FLOAT32:            return { MORSEL_VALUE_TYPE_FLOAT32, 4, little_endian, 0x01, true };
		case KESTREL_VALUE_TYPE_FLOAT64:            return { MORSEL_VALUE_TYPE_FLOAT64, 8, little_endian, 0x01, true };
		// A boolean takes 4 bytes and has no array form, so an array-flagged boolean is rejected
		// as unsupported.
		case KESTREL_VALUE_TYPE_BOOLEAN:            return { MORSEL_VALUE_TYPE_BOOLEAN, 4, little_endian, MORSEL_INTEGER_FORMAT_TYPE_BOOLEAN, false };
		// Binary data takes any size and gets no encoding word (0). It has no array form, so each
		// value is set whole.
		case KESTREL_VALUE_TYPE_BINARY_DATA:        return { MORSEL_VALUE_TYPE_BINARY_DATA, 0, none, 0x201, false };
		case KESTREL_VALUE_TYPE_GUID:               return { MORSEL_VALUE_TYPE_GUID, 16, little_endian, ONYX_FORMAT_UPPER_CASE | ONYX_FORMAT_BRACES, true };
		/* The typed value type of a size follows its data size. */
		case KESTREL_VALUE_TYPE_SIZE:               return { MORSEL_VALUE_TYPE_UINT64, 8, little_endian, unsigned_decimal, false };
		case KESTREL_VALUE_TYPE_FILETIME:           return { MORSEL_VALUE_TYPE_FILETIME, 8, little_endian, iso8601_with_utc | TEMPO_FORMAT_NANOSECONDS, true };
		case KESTREL_VALUE_TYPE_SYSTEMTIME:         return { MORSEL_VALUE_TYPE_SYSTEMTIME, 16, little_endian, iso8601_with_utc | TEMPO_FORMAT_MILLISECONDS, true };
		// An SID has no fixed item size, so a non-array SID of any length is passed whole to
		// set_value_data. It sets no format flags and has no array form.
		case KESTREL_VALUE_TYPE_NT_SID:             return { MORSEL_VALUE_TYPE_NT_SID, 0, little_endian, 0, false };
		// Both hexadecimal types become plain unsigned typed values of their width, and only the
		// format flag makes them print in hexadecimal.
		case KESTREL_VALUE_TYPE_HEX_INT32:          return { MORSEL_VALUE_TYPE_UINT32, 4, little_endian, MORSEL_INTEGER_FORMAT_TYPE_HEXADECIMAL, true };
		case KESTREL_VALUE_TYPE_HEX_INT64:          return { MORSEL_VALUE_TYPE_UINT64, 8, little_endian, MORSEL_INTEGER_FORMAT_TYPE_HEXADECIMAL, true };
		// value_type 0 here is the marker the substituter tests for an unsupported type. The other
		// fields of this row are never read.
		default:                                    return { 0, 0, none, 0, false };
	}
}

// These checks fix the combined format flags of these rows to the literal numbers shown, so any
// change to the flag constants that alters a combination stops the build.
static_assert( definition( KESTREL_VALUE_TYPE_FILETIME ).format_flags == 0x80040302UL );
static_assert( definition( KESTREL_VALUE_TYPE_SYSTEMTIME ).format_flags == 0x80010302UL );
static_assert( definition( KESTREL_VALUE_TYPE_GUID ).format_flags == 0x06 );
static_assert( definition( KESTREL_VALUE_TYPE_INT8 ).format_flags == 0x101 && definition( KESTREL_VALUE_TYPE_UINT8 ).format_flags == 0x201 );

// Turns a row's encoding into the int handed to set_value_data and set_value_string. Strings get a
// code page (UTF-16 little-endian, or the caller's code page unchanged), numbers get the
// little-endian byte-order word, and binary data gets 0.
int32_t encoding_word( value_encoding encoding, int codepage )
{
	switch( encoding )
	{
		case value_encoding::utf16_little_endian:
			return MORSEL_CODEPAGE_UTF16_LITTLE_ENDIAN;
		case value_encoding::codepage:
			return codepage;
		case value_encoding::little_endian:
			return ENDIAN_LITTLE;
		default:
			return 0;
	}
}

/* Reads a value of type 0x21 in place under the tag: an element, a
 * fragment or a template instance, which may not reach past the value. */
bool substitute_binary_xml( kestrel_xml_document_t *document, const uint8_t *binary_data, size_t binary_data_size,
                            int codepage, uint8_t flags, stash_array_t *template_values, uint64_t value_offset,
                            uint16_t value_size, kestrel_xml_tag_t *tag, int32_t element_recursion_depth,
                            int32_t template_instance_recursion_depth, const char *function, mishap_error_t **error )
{
	// A scratch token that is read at value_offset only to learn which construct starts the value.
	// release() at the end reports whether it could be disposed of.
	token_owner sub_token;

	if( !sub_token.create( function, error )
	 || !read_sub_token( document, sub_token.get(), binary_data, binary_data_size, value_offset, function, error ) )
	{
		return false;
	}
	kestrel_xml_token_t *token = sub_token.get();
	// The dispatch compares the masked type, while an unsupported-token error reports the raw
	// token->type.
	const uint8_t type = masked_type( token->type );

	if( type == KESTREL_XML_TOKEN_OPEN_START_ELEMENT )
	{
		// An element inside the value reuses the same template_values, so substitutions within it
		// index the enclosing instance's values. The dependency-identifiers flag is cleared for
		// it, and the element depth grows by one.
		if( kestrel_xml_document_read_element( document, token, binary_data, binary_data_size, value_offset, codepage,
		     flags & ~KESTREL_XML_DOCUMENT_READ_FLAG_DEPENDENCY_IDENTIFIERS, template_values, tag,
		     element_recursion_depth + 1, template_instance_recursion_depth, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
			 "%s: unable to read element.", function );
			return false;
		}
	}
	else if( type == KESTREL_XML_TOKEN_FRAGMENT_HEADER )
	{
		// A fragment is read with no template values (nullptr) and at the same depths as the
		// caller.
		if( kestrel_xml_document_read_fragment( document, token, binary_data, binary_data_size, value_offset, codepage,
		     flags, nullptr, tag, element_recursion_depth, template_instance_recursion_depth, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
			 "%s: unable to read fragment header.", function );
			return false;
		}
	}
	else if( type == KESTREL_XML_TOKEN_TEMPLATE_INSTANCE )
	{
		// A nested instance raises the instance depth by one. read_template_instance rejects any
		// depth above 16, which bounds how deep values of this type can nest.
		if( kestrel_xml_document_read_template_instance( document, token, binary_data, binary_data_size, value_offset,
		     codepage, flags, tag, element_recursion_depth, template_instance_recursion_depth + 1, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
			 "%s: unable to read document template instance.", function );
			return false;
		}
	}
	else
	{
		set_unsupported_token( function, token->type, error );
		return false;
	}
	// The bound is checked only after the read: the construct is parsed first, then its consumed
	// size (token->size, set by the read) must fit in the value. For example, an element of 30
	// bytes inside a 24-byte value fails here even though it parsed.
	if( token->size > value_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid substitution value data size value out of bounds.", function );
		return false;
	}
	return sub_token.release( function, error );
}

/* Sets one item of an array value and moves the template value offset to
 * the next item, or to 0 after the last. */
bool substitute_array_item( kestrel_xml_document_t *document, const uint8_t *binary_data, size_t binary_data_size,
                            uint8_t type, const value_type_definition &definition, int32_t encoding,
                            uint64_t value_offset, uint16_t value_size, uint64_t *template_value_offset,
                            kestrel_xml_tag_t *tag, const char *function, mishap_error_t **error )
{
	// Works on a local copy, so on any error *template_value_offset keeps the value it had on
	// entry.
	uint64_t item_offset = *template_value_offset;

	// An empty array value sets nothing on the tag and leaves the offset as it was.
	if( value_size != 0 )
	{
		// A stored offset at or past the value's end cannot start an item; after a normal last
		// item the offset is 0, not value_size.
		if( item_offset >= value_size )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: invalid template value offset value out of bounds.", function );
			return false;
		}
		// The substituter has already checked that value_offset + value_size lies within the
		// binary data, so this item pointer and the remaining bytes stay inside it.
		const uint8_t *item = &( binary_data[ value_offset + item_offset ] );
		const size_t remaining = static_cast<size_t>( value_size - item_offset );

		// Variable-size items are strings: set_value_string decides how much of the remaining
		// bytes one item uses and returns that count, or -1 on failure.
		if( definition.item_size == 0 )
		{
			// Only the UTF-16 array needs an even remainder; a byte-stream string array has no
			// parity rule.
			if( type == ( KESTREL_VALUE_TYPE_ARRAY | KESTREL_VALUE_TYPE_UTF16_STRING ) && remaining % 2 != 0 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: invalid UTF-16 template value data size value out of bounds.", function );
				return false;
			}
			const ssize_t string_size = set_value_string( document, binary_data_size, tag, item, remaining, encoding,
			                                              function, error );
			if( string_size == -1 )
			{
				return false;
			}
			item_offset += static_cast<uint64_t>( string_size );
		}
		else
		{
			// Example with a UINT32 array of 12 bytes: passes read items at offsets 0, 4 and 8,
			// and after the third the offset reaches 12 and wraps to 0. With 10 bytes, the third
			// pass has 2 remaining, which is less than 4, and fails.
			if( remaining < definition.item_size )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: invalid template value size value out of bounds.", function );
				return false;
			}
			if( !set_value_data( document, binary_data_size, tag, item, definition.item_size, encoding, function, error ) )
			{
				return false;
			}
			item_offset += definition.item_size;
		}
		// Wrapping to 0 is how a caller sees that the last item has been set; it is also the start
		// offset for the next use of this value.
		if( item_offset >= value_size )
		{
			item_offset = 0;
		}
	}
	*template_value_offset = item_offset;

	return true;
}

// Calls one getter of a template value and, when it does not return 1, adds an error that names
// the field (noun). Used in the substituter's four-getter chain, where the first failure stops the
// chain.
template <typename Field>
bool get_descriptor_field( kestrel_xml_template_value_t *template_value,
                           int ( *getter )( kestrel_xml_template_value_t *, Field *, mishap_error_t ** ), Field *field,
                           const char *noun, const char *function, mishap_error_t **error )
{
	if( getter( template_value, field, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve template value %s.", function, noun );
		return false;
	}
	return true;
}

} // namespace

// Reads a template instance token at binary_data_offset: it finds the definition, reads the values
// block, then reads the definition body's fragment header, single element and end-of-file token.
// The element is read under parent_xml_tag with the values available for substitution. token->size
// becomes the bytes to step over: 10 for the instance, plus any bytes skipped, plus the values
// block, plus for an inline definition its header and data. Returns 1 on success, -1 on any error.
int kestrel_xml_document_read_template_instance(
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
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_template_instance";

	/* The instance token, and the definition's header before its body. */
	constexpr size_t instance_size = 10;
	// 20 bytes not interpreted plus the u32 data size at +20; the body starts right after.
	constexpr size_t definition_header_size = 24;

	if( !check_construct( document, token, KESTREL_XML_TOKEN_TEMPLATE_INSTANCE, false, binary_data, binary_data_size,
	     binary_data_offset, function, error ) )
	{
		return -1;
	}
	// Depths 0 to 16 inclusive are accepted. Each nested instance, directly or through a binary
	// XML value, arrives here with one more.
	if( template_instance_recursion_depth < 0
	 || template_instance_recursion_depth > maximum_template_instance_recursion_depth )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid template instance recursion depth value out of bounds.", function );
		return -1;
	}
	// This needs at least one byte after the 10-byte token. For example, with size 100 and offset
	// 90, 90 >= 90 is rejected.
	if( binary_data_size < instance_size || binary_data_offset >= binary_data_size - instance_size )
	{
		set_too_small( function, error );
		return -1;
	}
	// The definition offset is absolute within binary_data, not relative to the instance.
	const size_t definition_offset = load_32bit( &( binary_data[ binary_data_offset + 6 ] ) );
	size_t running_offset = binary_data_offset + instance_size;

	// token->size starts at the instance's 10 bytes; later steps add the skipped bytes, the values
	// block and any inline definition.
	token->size = instance_size;

	if( definition_offset >= binary_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid template definition data offset value out of bounds.", function );
		return -1;
	}
	/* Bytes between the instance and a later definition are skipped. */
	if( definition_offset > running_offset )
	{
		// Example: instance at 0 (running 10) with its definition at 14 makes token->size 14 and
		// running 14, so the definition then counts as inline. A definition at 5, earlier than
		// running, is shared and leaves both unchanged.
		token->size += definition_offset - running_offset;
		running_offset = definition_offset;
	}
	// The 24-byte header must fit with at least one byte after it, so the size field at +20 can be
	// read.
	if( binary_data_size < definition_header_size || definition_offset >= binary_data_size - definition_header_size )
	{
		set_too_small( function, error );
		return -1;
	}
	const size_t definition_data_size = load_32bit( &( binary_data[ definition_offset + 20 ] ) );

	// The data size is only bounded by the whole buffer here; it is checked against the body
	// actually read further down.
	if( definition_data_size > binary_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid template definition data size value out of bounds.", function );
		return -1;
	}
	const bool inline_definition = definition_offset == running_offset;
	// values_offset is relative to running_offset. For an inline definition at 14 with data size
	// 40, the values block starts at 14 + 24 + 40 = 78. For a shared one it starts right after the
	// instance token.
	const size_t values_offset = inline_definition ? definition_data_size + definition_header_size : 0;

	// This bounds values_offset against the space after the instance, not after running_offset.
	// The values block reader checks its own start against the buffer.
	if( values_offset >= binary_data_size - binary_data_offset )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid template values data offset value out of bounds.", function );
		return -1;
	}
	stash_array_t *template_values = nullptr;
	uint64_t template_values_size = 0;

	/* values_offset < binary_data_size - binary_data_offset, so the sum stays
	 * within twice the data size. */
	if( kestrel_xml_document_read_template_instance_values( document, binary_data, binary_data_size,
	     running_offset + values_offset, &template_values, &template_values_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read document template instance values.", function );
		return -1;
	}
	// The values block is read before the body because the element's substitutions index this
	// array. Its full size (4 + 4n + data) is added whether or not the definition is inline.
	token->size += template_values_size;

	// Frees the values array and every value in it on each early return below.
	std::unique_ptr<stash_array_t, void ( * )( stash_array_t * )> values_guard(
	 template_values, []( stash_array_t *owned ) { stash_array_free( &owned, free_template_value_entry, nullptr ); } );

	const size_t body_offset = definition_offset + definition_header_size;
	token_owner sub_token;

	if( !sub_token.create( function, error )
	 || !read_sub_token( document, sub_token.get(), binary_data, binary_data_size, body_offset, function, error ) )
	{
		return -1;
	}
	// The body must start with a fragment header; its parsed size locates the element that
	// follows.
	if( kestrel_xml_document_read_fragment_header( document, sub_token.get(), binary_data, binary_data_size,
	     body_offset, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read fragment header.", function );
		return -1;
	}
	const size_t element_offset = body_offset + sub_token.get()->size;

	if( !read_sub_token( document, sub_token.get(), binary_data, binary_data_size, element_offset, function, error ) )
	{
		return -1;
	}
	// The element is read under parent_xml_tag with this instance's values and one more element
	// depth; the instance depth is passed on unchanged.
	if( kestrel_xml_document_read_element( document, sub_token.get(), binary_data, binary_data_size, element_offset,
	     codepage, flags, template_values, parent_xml_tag, element_recursion_depth + 1,
	     template_instance_recursion_depth, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read element.", function );
		return -1;
	}
	const size_t end_offset = element_offset + sub_token.get()->size;

	if( !read_sub_token( document, sub_token.get(), binary_data, binary_data_size, end_offset, function, error ) )
	{
		return -1;
	}
	// The raw type is compared here, unlike the masked comparison used to dispatch a binary XML
	// value.
	if( sub_token.get()->type != KESTREL_XML_TOKEN_END_OF_FILE )
	{
		set_unsupported_token( function, sub_token.get()->type, error );
		return -1;
	}
	if( inline_definition )
	{
		// end_offset + 1 counts the end-of-file token as one byte. Example: body at 38 and end
		// token at 90 give 53, which the definition data size must cover.
		const size_t body_size = end_offset + 1 - body_offset;

		if( definition_data_size < body_size )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: invalid template definition data size value too small.", function );
			return -1;
		}
		/* The whole definition counts, so that reading goes on after the
		 * values block that follows it, however much of its body the element
		 * took. */
		token->size += definition_header_size + definition_data_size;
	}
	// The guard is released before the explicit free, so the array is freed only once, and a
	// failure of this free can be reported as an error.
	values_guard.release();

	if( stash_array_free( &template_values, free_template_value_entry, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free template values array.", function );
		return -1;
	}
	return sub_token.release( function, error ) ? 1 : -1;
}

// Parses a values block at template_values_offset into a new array holding one template value per
// descriptor, with each value's type and size, and the offset of its data in descriptor order. On
// success the caller owns the array and frees it with free_template_value_entry, and
// *template_values_size is the block's byte length. Returns 1 on success, -1 on error with nothing
// handed out.
int kestrel_xml_document_read_template_instance_values(
     kestrel_xml_document_t *document,
     const uint8_t *binary_data,
     size_t binary_data_size,
     size_t template_values_offset,
     stash_array_t **template_values_array,
     uint64_t *template_values_size,
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_read_template_instance_values";

	if( !check_document( document, function, error ) || !check_data( binary_data, function, error ) )
	{
		return -1;
	}
	if( template_values_array == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid template values array.", function );
		return -1;
	}
	if( template_values_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid template values size.", function );
		return -1;
	}
	// The count needs 4 bytes and at least one byte after them.
	if( binary_data_size < 4 || template_values_offset >= binary_data_size - 4 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid binary data size value out of bounds.", function );
		return -1;
	}
	const uint32_t number_of_values = load_32bit( &( binary_data[ template_values_offset ] ) );
	// Computed in 64 bits so that a count near 2^32 cannot wrap the descriptors' size.
	const uint64_t definitions_size = 4 * static_cast<uint64_t>( number_of_values );
	size_t position = template_values_offset + 4;

	if( definitions_size > binary_data_size || position >= binary_data_size - definitions_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid template value definitions data size value out of bounds.", function );
		return -1;
	}
	/* The descriptors and their array: a values block read again for every
	 * item of an array counts every time. */
	const uint64_t descriptors_cost = number_of_values * block_cost( sizeof( kestrel_xml_template_value_t ) )
	                                + block_cost( sizeof( stash_array_t ) )
	                                + block_cost( static_cast<uint64_t>( stash_array_capacity_for(
	                                   static_cast<int32_t>( number_of_values ) ) ) * sizeof( intptr_t * ) );

	// The descriptors are charged against the document before anything is allocated; if that
	// fails, -1 is returned with no allocation made.
	if( !spend( document, binary_data_size, descriptors_cost, function, error ) )
	{
		return -1;
	}
	stash_array_t *values = nullptr;

	if( stash_array_initialize( &values, static_cast<int32_t>( number_of_values ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create template values array.", function );
		return -1;
	}
	std::unique_ptr<stash_array_t, void ( * )( stash_array_t * )> values_guard(
	 values, []( stash_array_t *owned ) { stash_array_free( &owned, free_template_value_entry, nullptr ); } );

	// A sum of at most n values of 65535 bytes each, which fits in 64 bits.
	uint64_t values_data_size = 0;

	for( uint32_t value_index = 0; value_index < number_of_values; value_index++ )
	{
		// Of the descriptor's 4 bytes, only the u16 size and the type byte are read; the fourth
		// byte is skipped by the += 4.
		const uint16_t value_size = load_16bit( &( binary_data[ position ] ) );
		const uint8_t value_type = binary_data[ position + 2 ];

		position += 4;
		values_data_size += value_size;

		kestrel_xml_template_value_t *template_value = nullptr;

		// Until a value is stored in the array it is freed by hand on each failure; after
		// stash_array_set_entry_by_index succeeds, the guard owns it.
		if( kestrel_xml_template_value_initialize( &template_value, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
			 "%s: unable to create template value.", function );
			return -1;
		}
		if( kestrel_xml_template_value_set_type( template_value, value_type, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
			 "%s: unable to set template value type.", function );
			kestrel_xml_template_value_free( &template_value, nullptr );
			return -1;
		}
		if( kestrel_xml_template_value_set_size( template_value, value_size, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
			 "%s: unable to set template value data size.", function );
			kestrel_xml_template_value_free( &template_value, nullptr );
			return -1;
		}
		if( stash_array_set_entry_by_index( values, static_cast<int32_t>( value_index ),
		     reinterpret_cast<intptr_t *>( template_value ), error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
			 "%s: unable to set template value: %u in array.", function, value_index );
			kestrel_xml_template_value_free( &template_value, nullptr );
			return -1;
		}
	}
	/* At least one byte must follow the values' data. */
	if( values_data_size > binary_data_size || position >= binary_data_size - values_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid template values data size value out of bounds.", function );
		return -1;
	}
	// The second pass lays the data out in descriptor order. Example: n = 3 with sizes 4, 0 and 8
	// at block start 100: the data starts at 116, value 0 gets 116, value 1 gets no offset and
	// value 2 gets 120. The block size is 4 + 12 + 12 = 28.
	for( uint32_t value_index = 0; value_index < number_of_values; value_index++ )
	{
		intptr_t *entry = nullptr;
		uint16_t value_size = 0;

		if( stash_array_get_entry_by_index( values, static_cast<int32_t>( value_index ), &entry, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve template value: %u from array.", function, value_index );
			return -1;
		}
		auto *template_value = reinterpret_cast<kestrel_xml_template_value_t *>( entry );

		if( kestrel_xml_template_value_get_size( template_value, &value_size, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve template value data size.", function );
			return -1;
		}
		// A zero-size value is given no offset and takes no room in the data.
		if( value_size != 0 )
		{
			if( kestrel_xml_template_value_set_offset( template_value, position, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
				 "%s: unable to set template value data offset.", function );
				return -1;
			}
			position += value_size;
		}
	}
	*template_values_array = values_guard.release();
	*template_values_size = 4 + definitions_size + values_data_size;

	return 1;
}

namespace {

// Shared body of the two substitution readers. check_construct accepts only accepted_type, which
// also decides whether a null value is an error. The result is that of the substituter: 1 when the
// value was set, 0 for a null value on an optional substitution, and -1 otherwise.
int read_substitution_token( kestrel_xml_document_t *document, kestrel_xml_token_t *token, uint8_t accepted_type,
                             const uint8_t *binary_data, size_t binary_data_size, size_t binary_data_offset,
                             int codepage, uint8_t flags, stash_array_t *template_values,
                             uint64_t *template_value_offset, kestrel_xml_tag_t *tag,
                             int32_t element_recursion_depth, int32_t template_instance_recursion_depth,
                             const char *function, mishap_error_t **error )
{
	if( !check_construct( document, token, accepted_type, false, binary_data, binary_data_size, binary_data_offset,
	     function, error ) )
	{
		return -1;
	}
	// The token is 4 bytes: the type byte, the u16 value index at +1 and a type byte at +3.
	if( binary_data_size - binary_data_offset < 4 )
	{
		set_too_small( function, error );
		return -1;
	}
	const uint16_t template_value_index = load_16bit( &( binary_data[ binary_data_offset + 1 ] ) );
	const uint8_t template_value_type = binary_data[ binary_data_offset + 3 ];

	// token->size is 4 even for an array value that is re-read for each item, since each pass
	// reads the token again.
	token->size = 4;

	const int result = kestrel_xml_document_substitute_template_value( document, binary_data, binary_data_size,
	 codepage, flags, template_values, template_value_index, template_value_type, template_value_offset, tag,
	 element_recursion_depth, template_instance_recursion_depth, error );

	/* A normal substitution takes only a value; an optional one passes a null
	 * value on as 0. */
	if( result == -1 || ( result == 0 && accepted_type == KESTREL_XML_TOKEN_NORMAL_SUBSTITUTION ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to substitute template value.", function );
		return -1;
	}
	return result;
}

} // namespace

// Passes its own name so that errors name this entry point; a null value here is an error.
int kestrel_xml_document_read_normal_substitution(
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
     mishap_error_t **error )
{
	return read_substitution_token( document, token, KESTREL_XML_TOKEN_NORMAL_SUBSTITUTION, binary_data,
	 binary_data_size, binary_data_offset, codepage, flags, template_values, template_value_offset, xml_tag,
	 element_recursion_depth, template_instance_recursion_depth, "kestrel_xml_document_read_normal_substitution", error );
}

// Same as the normal reader, except that a null value returns 0 instead of failing.
int kestrel_xml_document_read_optional_substitution(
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
     mishap_error_t **error )
{
	return read_substitution_token( document, token, KESTREL_XML_TOKEN_OPTIONAL_SUBSTITUTION, binary_data,
	 binary_data_size, binary_data_offset, codepage, flags, template_values, template_value_offset, xml_tag,
	 element_recursion_depth, template_instance_recursion_depth, "kestrel_xml_document_read_optional_substitution",
	 error );
}

// Sets template value number template_value_index on xml_tag. A null value, or binary XML of size
// 0, sets nothing and returns 0. Other binary XML is read in place under the tag. Any other type
// is looked up in definition(); the tag gets its typed value type, format flags and data, and is
// flagged as a template value. For an array value, one item is set per call and
// *template_value_offset is moved on. Returns 1 when something was set, and -1 on error.
int kestrel_xml_document_substitute_template_value(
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
     mishap_error_t **error )
{
	static constexpr char function[] = "kestrel_xml_document_substitute_template_value";

	/* The descriptor's type decides, not the token's. */
	static_cast<void>( template_value_type );

	if( !check_document( document, function, error ) || !check_data( binary_data, function, error ) )
	{
		return -1;
	}
	if( template_value_offset == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid template value offset.", function );
		return -1;
	}
	if( !check_tag( xml_tag, function, error ) )
	{
		return -1;
	}
	intptr_t *entry = nullptr;

	// A failed lookup, such as an index the array does not hold, ends the substitution with -1.
	if( stash_array_get_entry_by_index( template_values, template_value_index, &entry, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve template value: %u from array.", function, template_value_index );
		return -1;
	}
	auto *template_value = reinterpret_cast<kestrel_xml_template_value_t *>( entry );
	uint8_t value_flags = 0;
	uint8_t type = 0;
	uint64_t value_offset = 0;
	uint16_t value_size = 0;

	if( !get_descriptor_field( template_value, kestrel_xml_template_value_get_flags, &value_flags, "flags", function, error )
	 || !get_descriptor_field( template_value, kestrel_xml_template_value_get_type, &type, "type", function, error )
	 || !get_descriptor_field( template_value, kestrel_xml_template_value_get_offset, &value_offset, "data offset",
	                           function, error )
	 || !get_descriptor_field( template_value, kestrel_xml_template_value_get_size, &value_size, "data size", function,
	                           error ) )
	{
		return -1;
	}
	// This flag makes the value read as a UTF-16 string whatever its descriptor type says, so the
	// array bit and size checks of the stored type no longer apply.
	if( ( value_flags & KESTREL_XML_TEMPLATE_VALUE_FLAG_AS_UTF16_STRING ) != 0 )
	{
		type = KESTREL_VALUE_TYPE_UTF16_STRING;
	}
	/* Template values given by a caller are not checked by a values block
	 * reader: their data must lie within the binary data. */
	if( value_size != 0 && ( value_offset > binary_data_size || binary_data_size - value_offset < value_size ) )
	{
		// Example: with 100 bytes of data, an offset of 96 and a size of 8, 100 - 96 = 4 < 8, so
		// the value is rejected.
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid template value data offset value out of bounds.", function );
		return -1;
	}
	/* A null value, and binary XML of no bytes, set nothing. */
	if( type == KESTREL_VALUE_TYPE_NULL || ( type == KESTREL_VALUE_TYPE_BINARY_XML && value_size == 0 ) )
	{
		*template_value_offset = 0;
		return 0;
	}
	// Binary XML always resets the offset, because it is set whole and is never split into items.
	if( type == KESTREL_VALUE_TYPE_BINARY_XML )
	{
		if( !substitute_binary_xml( document, binary_data, binary_data_size, codepage, flags, template_values,
		     value_offset, value_size, xml_tag, element_recursion_depth, template_instance_recursion_depth, function,
		     error ) )
		{
			return -1;
		}
		*template_value_offset = 0;
		return 1;
	}
	const bool array = ( type & KESTREL_VALUE_TYPE_ARRAY ) != 0;
	// The row is looked up by the base type with the array bit cleared; the array bit only selects
	// the per-item path.
	value_type_definition type_definition = definition( static_cast<uint8_t>( type & ~KESTREL_VALUE_TYPE_ARRAY ) );

	// For example, an array of booleans, SIDs, binary data or sizes is rejected here, because
	// their rows do not allow the array form.
	if( type_definition.value_type == 0 || ( array && !type_definition.array ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported value type: 0x%02x.", function, type );
		return -1;
	}
	// A size value can only reach here as a non-array. A 4-byte size becomes a UINT32 value and an
	// 8-byte one stays UINT64; any other size is rejected.
	if( type == KESTREL_VALUE_TYPE_SIZE )
	{
		if( value_size == 4 )
		{
			type_definition.value_type = MORSEL_VALUE_TYPE_UINT32;
			type_definition.item_size = 4;
		}
		else if( value_size != 8 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
			 "%s: unsupported value data size: %u.", function, value_size );
			return -1;
		}
	}
	// The type is set before the format flags and the data; a zero format-flags field means the
	// tag's flags are left unset.
	if( !set_value_type( document, binary_data_size, xml_tag, type_definition.value_type, function, error ) )
	{
		return -1;
	}
	if( type_definition.format_flags != 0
	 && kestrel_xml_tag_set_value_format_flags( xml_tag, type_definition.format_flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set value format flags.", function );
		return -1;
	}
	const int32_t encoding = encoding_word( type_definition.encoding, codepage );

	if( !array )
	{
		// A fixed-size value must match exactly: for example, an INT16 value of 4 bytes fails,
		// while strings, binary data and SIDs take any size.
		if( type_definition.item_size != 0 && value_size != type_definition.item_size )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: invalid substitution value data size value out of bounds.", function );
			return -1;
		}
		if( type == KESTREL_VALUE_TYPE_UTF16_STRING && value_size % 2 != 0 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: invalid UTF-16 substitution value data size value out of bounds.", function );
			return -1;
		}
		// The whole value is set in one call, and the offset is reset because nothing remains to
		// iterate.
		if( !set_value_data( document, binary_data_size, xml_tag, &( binary_data[ value_offset ] ), value_size, encoding,
		     function, error ) )
		{
			return -1;
		}
		*template_value_offset = 0;
	}
	else if( !substitute_array_item( document, binary_data, binary_data_size, type, type_definition, encoding,
	          value_offset, value_size, template_value_offset, xml_tag, function, error ) )
	{
		return -1;
	}
	// Reached only for typed values, on both the whole-value and the array-item paths; null and
	// binary XML values return before this.
	if( kestrel_xml_tag_set_flags( xml_tag, KESTREL_XML_TAG_FLAG_TEMPLATE_VALUE, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set flags.", function );
		return -1;
	}
	return 1;
}
