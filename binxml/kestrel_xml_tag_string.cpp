/*
 * XML text of a tag tree, one tag a line, indented by two blanks a level,
 * in UTF-8 or UTF-16 (one template for both). Forms, with I the
 * indentation, N the name, A the attributes, X the element's value text and
 * V the text of value entry 0:
 *
 *   element with value text       I<NA>X</N>\n
 *   ... and sub tags              I<NA>X\n, sub tags, I</N>\n
 *   element with sub tags only    I<NA>\n, sub tags, I</N>\n
 *   element without either        I<NA/>\n
 *   CDATA                         I<![CDATA[V]]>\n
 *   processing instruction        I<?N V?>\n
 *   any other type byte           I<>\n
 *
 * A is, for each attribute, a blank, its name, =, and its value between
 * double quotation marks with & < > and " escaped. The text of a string
 * value (types 15 to 18) in an element escapes & < and >; other values are
 * written in the text form their format flags choose, which holds none of
 * these. A value entry that is exactly a character reference as the reader
 * stores it, "&#", decimal digits and ";", is written as it is. An element
 * whose value text is a lone line feed counts as without value text.
 *
 * Every size is exactly what its writer needs, terminating zero included;
 * a writer leaves the caller's index unchanged on failure.
 */
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "binxml/kestrel_xml_document.h"
#include "binxml/kestrel_xml_tag.h"

namespace {

// Chooses per unit type the encoding name for messages, a bound on the scratch buffer and wrappers
// over the typed value's size and copy calls, so that the renderer below is written once and
// serves both encodings.
template <typename Unit>
struct text_traits;

// The UTF-8 form: every size and index it deals with counts bytes.
template <>
struct text_traits<uint8_t>
{
	// Used only inside error messages, where it fills the %s that names the encoding.
	static constexpr const char *name = "UTF-8";

	/* The largest entry text copied aside, in units. */
	static constexpr size_t maximum_copy_size = 0x8000000;

	// Gives the text size of one value entry, terminator included. The renderer reads a result of
	// 1 as text, 0 as an entry without text and -1 as failure.
	static int size( morsel_value_t *value, int32_t entry_index, size_t *string_size, mishap_error_t **error )
	{
		return morsel_value_get_utf8_string_size( value, entry_index, string_size, error );
	}
	// Writes an entry's text and its terminator at *index and moves *index past the terminator.
	// This is why callers step back one unit afterwards.
	static int copy( morsel_value_t *value, int32_t entry_index, uint8_t *string, size_t string_size, size_t *index,
	                 mishap_error_t **error )
	{
		return morsel_value_copy_to_utf8_string_with_index( value, entry_index, string, string_size, index, error );
	}
};

// The UTF-16 form: sizes and indexes count 16-bit units, not bytes.
template <>
struct text_traits<uint16_t>
{
	static constexpr const char *name = "UTF-16";

	// Half the UTF-8 bound in units, so both bounds allow the same number of bytes of scratch
	// buffer.
	static constexpr size_t maximum_copy_size = 0x4000000;

	static int size( morsel_value_t *value, int32_t entry_index, size_t *string_size, mishap_error_t **error )
	{
		return morsel_value_get_utf16_string_size( value, entry_index, string_size, error );
	}
	static int copy( morsel_value_t *value, int32_t entry_index, uint16_t *string, size_t string_size, size_t *index,
	                 mishap_error_t **error )
	{
		return morsel_value_copy_to_utf16_string_with_index( value, entry_index, string, string_size, index, error );
	}
};

/* Where the escapes apply. */
enum class escaping : uint8_t
{
	// Text between an element's tags, where a double quotation mark is written as it is.
	element_text, /* & < > */
	// Text inside an attribute's double quotation marks, where a bare " would end the value.
	attribute,    /* & < > " */
};

// Gives the entity that replaces a character, or null when the character is written as it is. A
// UTF-16 unit is widened to uint32_t first, so no unit outside ASCII matches a case.
constexpr const char *escape_of( uint32_t character, escaping context )
{
	switch( character )
	{
		case '&': return "&amp;";
		case '<': return "&lt;";
		case '>': return "&gt;";
		case '"': return context == escaping::attribute ? "&quot;" : nullptr;
		default:  return nullptr;
	}
}

// A strlen that can run at compile time, so escape lengths are constants and the check below is
// made by the compiler.
constexpr size_t length_of( const char *text )
{
	size_t length = 0;

	while( text[ length ] != 0 )
	{
		length++;
	}
	return length;
}

// Every escape is longer than the one character it replaces, which escaped_length's length - 1
// step relies on.
static_assert( length_of( "&amp;" ) == 5 && length_of( "&quot;" ) == 6 );

// Relies on the string type codes forming one contiguous range, from the byte stream string to the
// UTF-32 string.
constexpr bool is_string_type( uint32_t value_type )
{
	return value_type >= MORSEL_VALUE_TYPE_BYTE_STREAM_STRING && value_type <= MORSEL_VALUE_TYPE_UTF32_STRING;
}

/* A character reference as the reader stores it: "&#", decimal digits and
 * ";", nothing else. */
template <typename Unit>
bool is_character_reference( const Unit *text, size_t length )
{
	// The shortest accepted form is "&#", one digit and ";", four units, so "&#;" is rejected.
	// Checking the length first also keeps text[length - 1] in bounds. Example: "&#10;" has length
	// 5, with digits at positions 2 and 3.
	if( length < 4 || text[ 0 ] != '&' || text[ 1 ] != '#' || text[ length - 1 ] != ';' )
	{
		return false;
	}
	// Only the units between "&#" and ";" are checked. Any non-digit there, a hexadecimal x
	// included, makes the entry ordinary text that gets escaped.
	for( size_t index = 2; index < length - 1; index++ )
	{
		if( text[ index ] < '0' || text[ index ] > '9' )
		{
			return false;
		}
	}
	return true;
}

// Adds amount to *total in place. __builtin_add_overflow stores the sum and reports whether it
// wrapped, so a tree too large to size gives an error instead of a small, wrong size.
bool add_size( size_t *total, size_t amount, const char *unit_name, const char *function, mishap_error_t **error )
{
	if( __builtin_add_overflow( *total, amount, total ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid %s string size value exceeds maximum.", function, unit_name );
		return false;
	}
	return true;
}

/* One rendering: the scratch buffer into which entry texts are copied to
 * be escaped, reused from entry to entry. */
template <typename Unit>
struct renderer
{
	using traits = text_traits<Unit>;

	// The public function's name, passed as the first argument of every error message set here.
	const char *function;
	// The caller's error slot, passed on to every typed value call and tag call made during one
	// rendering.
	mishap_error_t **error;
	// Starts empty for each public call and is resized for each loaded entry. It holds that
	// entry's text and terminator until the next load overwrites it.
	std::vector<Unit> scratch;

	/* --- Output ---------------------------------------------------------- */

	bool room( size_t index, size_t string_size, size_t units )
	{
		// Compares index with string_size first so that string_size - index cannot wrap. Example:
		// with string_size 10 and index 8, 3 units fail because only 2 remain.
		if( index > string_size || units > string_size - index )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: %s string size too small.", function, traits::name );
			return false;
		}
		return true;
	}

	/* Writes ASCII text after checking room for it. */
	bool put( Unit *string, size_t string_size, size_t *index, const char *text )
	{
		// The whole text is checked before any unit is written, so a failed put writes nothing.
		// Each char is widened to the unit type, which keeps its value only for ASCII.
		const size_t length = length_of( text );

		if( !room( *index, string_size, length ) )
		{
			return false;
		}
		for( size_t offset = 0; offset < length; offset++ )
		{
			string[ *index + offset ] = static_cast<Unit>( text[ offset ] );
		}
		*index += length;

		return true;
	}

	// Writes 2 × level blanks. The public checks keep level from being negative, and sub tags are
	// written at level + 1.
	bool indent( Unit *string, size_t string_size, size_t *index, int32_t level )
	{
		const size_t blanks = 2 * static_cast<size_t>( level );

		if( !room( *index, string_size, blanks ) )
		{
			return false;
		}
		for( size_t offset = 0; offset < blanks; offset++ )
		{
			string[ *index + offset ] = ' ';
		}
		*index += blanks;

		return true;
	}

	/* Writes the text of the entry with the typed value's copy, stepping
	 * back over its terminator; an entry without text writes nothing. */
	int copy_entry( morsel_value_t *value, int32_t entry_index, Unit *string, size_t string_size, size_t *index )
	{
		// On a result of 1 the copy has put the terminator at *index - 1, and stepping back lets
		// the next write overwrite it. Example: "ab" copied at index 5 puts its 0 at 7 and leaves
		// *index at 7.
		const int result = traits::copy( value, entry_index, string, string_size, index, error );

		if( result == 1 )
		{
			*index -= 1;
		}
		return result;
	}

	/* --- Entry texts ----------------------------------------------------- */

	/* Copies the text of an entry of text size text_size into the scratch
	 * buffer; its length without the terminator is text_size - 1. */
	bool load_entry( morsel_value_t *value, int32_t entry_index, size_t text_size, bool element_value )
	{
		// Bounds text_size before allocating: 0 would leave no room for the terminator, and the
		// upper bound caps the scratch buffer for any one entry.
		if( text_size < 1 || text_size > traits::maximum_copy_size )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: invalid value string size value out of bounds.", function );
			return false;
		}
		// The vector throws when it cannot allocate. That exception is turned into the error and
		// -1 form that every function here returns.
		try
		{
			scratch.resize( text_size );
		}
		catch( const std::bad_alloc & )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
			 "%s: unable to create value string.", function );
			return false;
		}
		// The copy starts at the buffer's start, and the buffer is exactly text_size units, so the
		// text and its terminator fill it.
		size_t index = 0;

		if( traits::copy( value, entry_index, scratch.data(), text_size, &index, error ) != 1 )
		{
			// element_value only chooses which message is set.
			if( element_value )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
				 "%s: unable to copy element value: %d to %s string.", function, entry_index, traits::name );
			}
			else
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
				 "%s: unable to copy attribute value to %s string.", function, traits::name );
			}
			return false;
		}
		return true;
	}

	/* The units of the loaded text once escaped, without the terminator. */
	size_t escaped_length( size_t length, escaping context ) const
	{
		// Starts from the plain length and adds, for each escaped character, the entity's length
		// less the one unit it replaces. Example: a<b has length 3 and becomes a&lt;b, 3 + 3 = 6.
		size_t escaped = length;

		for( size_t index = 0; index < length; index++ )
		{
			if( const char *escape = escape_of( scratch[ index ], context ); escape != nullptr )
			{
				escaped += length_of( escape ) - 1;
			}
		}
		return escaped;
	}

	// Writes the first length units of the scratch buffer, sending entities through put. On
	// failure some units may already be in the output, but the public writers work on a copy of
	// the index.
	bool put_escaped( Unit *string, size_t string_size, size_t *index, size_t length, escaping context )
	{
		for( size_t offset = 0; offset < length; offset++ )
		{
			// The unit is compared as uint32_t, so in UTF-16 only the ASCII characters & < > and "
			// are replaced.
			const Unit character = scratch[ offset ];

			if( const char *escape = escape_of( character, context ); escape != nullptr )
			{
				if( !put( string, string_size, index, escape ) )
				{
					return false;
				}
			}
			else
			{
				if( !room( *index, string_size, 1 ) )
				{
					return false;
				}
				// Plain units are copied unchanged, checked for room one at a time.
				string[ ( *index )++ ] = character;
			}
		}
		return true;
	}

	/* --- Attribute values ------------------------------------------------ */

	/* The escaped text size of entry 0 of an attribute value, terminator
	 * included; 1 when the entry has no text. */
	bool attribute_value_size( morsel_value_t *value, size_t *size )
	{
		// *size is set to 1 only after the size call succeeds. An entry without text (result 0) or
		// with empty text (size 1) is then counted as the bare terminator, and the attribute is
		// written as "".
		size_t text_size = 0;
		const int result = traits::size( value, 0, &text_size, error );

		if( result == -1 )
		{
			return false;
		}
		*size = 1;

		// Example: the value a"b has text size 4 and length 3. The quotation mark becomes &quot;,
		// adding 5, so the size is 8 + 1 = 9.
		if( result == 1 && text_size > 1 )
		{
			if( !load_entry( value, 0, text_size, false ) )
			{
				return false;
			}
			*size = escaped_length( text_size - 1, escaping::attribute ) + 1;
		}
		return true;
	}

	// Must take the same branches as attribute_value_size, because the size pass reserved exactly
	// what this writes.
	bool put_attribute_value( morsel_value_t *value, Unit *string, size_t string_size, size_t *index )
	{
		size_t text_size = 0;
		const int result = traits::size( value, 0, &text_size, error );

		if( result == -1 )
		{
			return false;
		}
		if( result == 1 && text_size > 1 )
		{
			return load_entry( value, 0, text_size, false )
			    && put_escaped( string, string_size, index, text_size - 1, escaping::attribute );
		}
		return true;
	}

	/* --- Element value text ---------------------------------------------- */

	/* Visits each entry that has text: on_entry( entry index, text size,
	 * whether the text is loaded in the scratch buffer ). Gives the number
	 * of entries through *number_of_entries. */
	template <typename OnEntry>
	bool for_each_entry( kestrel_xml_tag_t *tag, uint32_t *value_type, int32_t *number_of_entries, OnEntry &&on_entry )
	{
		// The value type and the entry count are both written through the caller's pointers before
		// the first callback. A lambda that captures them by reference therefore already sees
		// both.
		if( morsel_value_get_type( tag->value, value_type, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve element value type.", function );
			return false;
		}
		if( morsel_value_get_number_of_value_entries( tag->value, number_of_entries, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve element value number of value entries.", function );
			return false;
		}
		for( int32_t entry_index = 0; entry_index < *number_of_entries; entry_index++ )
		{
			size_t text_size = 0;
			const int result = traits::size( tag->value, entry_index, &text_size, error );

			if( result == -1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to retrieve %s string size of element value entry: %d.", function, traits::name,
				 entry_index );
				return false;
			}
			// A lone entry without text counts as an empty value and is skipped. Among several
			// entries, an entry without text fails the whole walk.
			if( result == 0 )
			{
				if( *number_of_entries == 1 )
				{
					continue;
				}
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
				 "%s: missing element value entry: %d.", function, entry_index );
				return false;
			}
			// A size of 1 is only the terminator: an empty text adds nothing and is never loaded.
			if( text_size <= 1 )
			{
				continue;
			}
			/* String texts are escaped, so they are looked at first; so is a
			 * lone entry of one character, which may be a lone line feed. */
			const bool loaded = is_string_type( *value_type ) || ( *number_of_entries == 1 && text_size == 2 );

			// Entries that are not loaded, such as numbers, are later copied straight into the
			// output without the scratch copy. Loaded entries are copied here so that on_entry can
			// read scratch.
			if( loaded && !load_entry( tag->value, entry_index, text_size, true ) )
			{
				return false;
			}
			// A false from the callback ends the walk at once, with the callback's error already
			// set.
			if( !on_entry( entry_index, text_size, loaded ) )
			{
				return false;
			}
		}
		return true;
	}

	/* Escapes apply to the loaded text of a string entry unless it is a
	 * character reference. */
	bool escapes( uint32_t value_type, size_t length ) const
	{
		// Reads the scratch buffer, so it may be called only for a loaded entry. value_text_size
		// tests loaded first with &&, and put_value_text returns before this call when the entry
		// is not loaded.
		return is_string_type( value_type ) && !is_character_reference( scratch.data(), length );
	}

	// Gives the length of all entries together plus one terminator. Example: a string value with
	// entries a&b and &#10; gives 7 + 5 + 1 = 13, since only the first is escaped.
	bool value_text_size( kestrel_xml_tag_t *tag, size_t *size )
	{
		uint32_t value_type = 0;
		int32_t number_of_entries = 0;
		size_t total = 0;
		bool any_text = false;
		bool lone_line_feed = false;

		if( !for_each_entry( tag, &value_type, &number_of_entries,
		     [ & ]( int32_t, size_t text_size, bool loaded ) {
			     const size_t length = text_size - 1;

			     // Only a one-entry value whose text is "\n" matches. Such an element is then
			     // written in a form without value text.
			     if( loaded && number_of_entries == 1 && length == 1 && scratch[ 0 ] == '\n' )
			     {
				     lone_line_feed = true;
			     }
			     any_text = true;

			     // An unloaded entry, and a loaded entry that is not a string, counts its plain
			     // length. Only loaded string texts that are not character references count their
			     // escaped length.
			     return add_size( &total, loaded && escapes( value_type, length )
			                               ? escaped_length( length, escaping::element_text ) : length,
			                      traits::name, function, error );
		     } ) )
		{
			return false;
		}
		/* The terminator counts only where there is text. */
		if( any_text && !lone_line_feed && !add_size( &total, 1, traits::name, function, error ) )
		{
			return false;
		}
		*size = any_text && !lone_line_feed ? total : 0;

		return true;
	}

	// Writes the entries one after another with no separator, then one terminator. It must match
	// value_text_size unit for unit, because that function sized exactly this text.
	bool put_value_text( kestrel_xml_tag_t *tag, Unit *string, size_t string_size, size_t *index )
	{
		uint32_t value_type = 0;
		int32_t number_of_entries = 0;

		if( !for_each_entry( tag, &value_type, &number_of_entries,
		     [ & ]( int32_t entry_index, size_t text_size, bool loaded ) {
			     const size_t length = text_size - 1;

			     if( !loaded )
			     {
				     // copy_entry steps back over the entry's own terminator, so the next entry or
				     // the final terminator follows directly.
				     if( copy_entry( tag->value, entry_index, string, string_size, index ) != 1 )
				     {
					     mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
					      "%s: unable to copy value to %s string.", function, traits::name );
					     return false;
				     }
				     return true;
			     }
			     if( escapes( value_type, length ) )
			     {
				     return put_escaped( string, string_size, index, length, escaping::element_text );
			     }
			     if( !room( *index, string_size, length ) )
			     {
				     return false;
			     }
			     for( size_t offset = 0; offset < length; offset++ )
			     {
				     string[ *index + offset ] = scratch[ offset ];
			     }
			     *index += length;

			     return true;
		     } ) )
		{
			return false;
		}
		// The single final terminator. put_tag steps back over it to go on writing.
		if( !room( *index, string_size, 1 ) )
		{
			return false;
		}
		string[ ( *index )++ ] = 0;

		return true;
	}

	/* --- Tags -------------------------------------------------------------- */

	bool number_of( kestrel_xml_tag_t *tag, bool attributes, int32_t *count )
	{
		// One helper gives both counts; the flag chooses both the call and the message.
		const int result = attributes ? kestrel_xml_tag_get_number_of_attributes( tag, count, error )
		                              : kestrel_xml_tag_get_number_of_elements( tag, count, error );
		if( result != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve number of %s.", function, attributes ? "attributes" : "elements" );
			return false;
		}
		return true;
	}

	// A null attribute is reported as missing, so callers may use the result without a check of
	// their own.
	bool attribute( kestrel_xml_tag_t *tag, int32_t attribute_index, kestrel_xml_tag_t **attribute_tag )
	{
		*attribute_tag = nullptr;

		if( kestrel_xml_tag_get_attribute_by_index( tag, attribute_index, attribute_tag, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve attribute: %d.", function, attribute_index );
			return false;
		}
		if( *attribute_tag == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
			 "%s: missing attribute: %d.", function, attribute_index );
			return false;
		}
		return true;
	}

	// Unlike attribute, this does not catch a null sub tag. tag_size and put_tag reject one
	// through their own null check.
	bool sub_element( kestrel_xml_tag_t *tag, int32_t element_index, kestrel_xml_tag_t **element_tag )
	{
		*element_tag = nullptr;

		if( kestrel_xml_tag_get_element_by_index( tag, element_index, element_tag, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve sub element: %d.", function, element_index );
			return false;
		}
		return true;
	}

	// The type is fetched and then dropped. A failure here stops the rendering before the value's
	// text is used.
	bool attribute_value_type( kestrel_xml_tag_t *attribute_tag )
	{
		uint32_t value_type = 0;

		if( morsel_value_get_type( attribute_tag->value, &value_type, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve attribute value type.", function );
			return false;
		}
		return true;
	}

	/* The size of the text of entry 0 of a typed value: 1 when it has none. */
	bool entry_size( morsel_value_t *value, size_t *size )
	{
		*size = 1;
		// *size is preset to 1 so that an entry without text counts as the bare terminator. Only
		// -1 fails.
		return traits::size( value, 0, size, error ) != -1;
	}

	// message is a format that takes the function name and the encoding name. Any result but 1
	// fails, a name without text included.
	bool name_size( kestrel_xml_tag_t *tag, size_t *size, const char *message )
	{
		if( traits::size( tag->name, 0, size, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED, message, function,
			 traits::name );
			return false;
		}
		return true;
	}

	// Computes the size of the tag's line or lines with one final terminator, by the same forms
	// that put_tag writes. The name and value sizes used here each include a terminator, which the
	// formulas below account for.
	bool tag_size( kestrel_xml_tag_t *tag, int32_t level, size_t *size )
	{
		if( tag == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
			 "%s: invalid XML tag.", function );
			return false;
		}
		// Two blanks a level, counted in units for either encoding.
		const size_t indentation = 2 * static_cast<size_t>( level );
		int32_t number_of_attributes = 0;

		if( !number_of( tag, true, &number_of_attributes ) )
		{
			return false;
		}
		if( tag->type == KESTREL_XML_TAG_TYPE_CDATA )
		{
			size_t value_size = 0;

			if( !entry_size( tag->value, &value_size ) )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to retrieve %s string size of value.", function, traits::name );
				return false;
			}
			*size = indentation;
			// "<![CDATA[" is 9 units and "]]>\n" is 4, and value_size's terminator stands for the
			// final 0. Example: at level 1 with value ab, 2 + 3 + 13 = 18.
			return add_size( size, value_size + 13, traits::name, function, error );
		}
		if( tag->type == KESTREL_XML_TAG_TYPE_PI )
		{
			size_t pi_name_size = 0;
			size_t value_size = 0;

			if( !name_size( tag, &pi_name_size, "%s: unable to retrieve %s string size of name." ) )
			{
				return false;
			}
			if( !entry_size( tag->value, &value_size ) )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to retrieve %s string size of value.", function, traits::name );
				return false;
			}
			*size = indentation;
			// Example: at level 0, name xml (size 4) and value v (size 2) give 4 + 2 + 5 = 11, the
			// units of "<?xml v?>\n" and its 0.
			return add_size( size, pi_name_size + value_size + 5, traits::name, function, error );
		}
		// Any other type byte is written as "<>\n" and 0, which is four units after the
		// indentation.
		if( tag->type != KESTREL_XML_TAG_TYPE_ELEMENT )
		{
			*size = indentation + 4;
			return true;
		}
		int32_t number_of_elements = 0;
		size_t element_name_size = 0;
		size_t total = 0;

		if( !number_of( tag, false, &number_of_elements )
		 || !name_size( tag, &element_name_size, "%s: unable to retrieve size of %s string of name." ) )
		{
			return false;
		}
		// Each attribute takes a blank, its name, =, two quotation marks and its escaped value.
		// That is name size + value size + 2, since the two terminators cover two of the four
		// markup units.
		for( int32_t attribute_index = 0; attribute_index < number_of_attributes; attribute_index++ )
		{
			kestrel_xml_tag_t *attribute_tag = nullptr;
			size_t attribute_name_size = 0;
			size_t attribute_value_size_ = 0;

			if( !attribute( tag, attribute_index, &attribute_tag ) )
			{
				return false;
			}
			if( traits::size( attribute_tag->name, 0, &attribute_name_size, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to retrieve %s string size of attribute: %d name.", function, traits::name,
				 attribute_index );
				return false;
			}
			if( !attribute_value_type( attribute_tag ) )
			{
				return false;
			}
			if( !attribute_value_size( attribute_tag->value, &attribute_value_size_ ) )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to retrieve %s string size of attribute: %d value.", function, traits::name,
				 attribute_index );
				return false;
			}
			if( !add_size( &total, attribute_name_size + attribute_value_size_ + 2, traits::name, function, error ) )
			{
				return false;
			}
		}
		size_t value_text_size_ = 0;

		// A tag without a value keeps value text size 0 and takes a form without value text.
		if( tag->value != nullptr && !value_text_size( tag, &value_text_size_ ) )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve %s string size of element value.", function, traits::name );
			return false;
		}
		// Example: an empty <b/> at level 1 is 2 + 2 + 0 + 4 = 8 units, "  <b/>\n" and 0.
		if( number_of_elements == 0 )
		{
			/* 2L + 2Sn + Sa + Sx + 4, or the empty form 2L + Sn + Sa + 4. */
			const size_t form = value_text_size_ != 0 ? 2 * element_name_size + value_text_size_ + 4
			                                          : element_name_size + 4;
			*size = indentation;
			return add_size( size, total, traits::name, function, error )
			    && add_size( size, form, traits::name, function, error );
		}
		/* 4L + 2Sn + Sa + 6, or with value text 4L + 2Sn + Sa + Sx + 5, and
		 * each sub tag without its terminator. */
		const size_t form = value_text_size_ != 0 ? 2 * element_name_size + value_text_size_ + 5
		                                          : 2 * element_name_size + 6;

		// Example: <a> at level 0 holding that empty b of 8 units is 0 + 2·2 + 6 + 7 = 17, the
		// units of "<a>\n  <b/>\n</a>\n" and 0.
		if( !add_size( &total, 2 * indentation, traits::name, function, error )
		 || !add_size( &total, form, traits::name, function, error ) )
		{
			return false;
		}
		for( int32_t element_index = 0; element_index < number_of_elements; element_index++ )
		{
			kestrel_xml_tag_t *element_tag = nullptr;
			size_t element_size = 0;

			if( !sub_element( tag, element_index, &element_tag ) )
			{
				return false;
			}
			// Recurses as deep as the tree goes. Each sub tag's size includes a terminator that
			// put_sub_elements overwrites, hence the - 1 below.
			if( !tag_size( element_tag, level + 1, &element_size ) )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to retrieve %s string size of sub element: %d.", function, traits::name, element_index );
				return false;
			}
			if( !add_size( &total, element_size - 1, traits::name, function, error ) )
			{
				return false;
			}
		}
		*size = total;

		return true;
	}

	// A name without text fails here, because copy_entry must return 1.
	bool put_name( kestrel_xml_tag_t *tag, Unit *string, size_t string_size, size_t *index )
	{
		if( copy_entry( tag->name, 0, string, string_size, index ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
			 "%s: unable to copy name to %s string.", function, traits::name );
			return false;
		}
		return true;
	}

	// Only -1 fails: a value entry without text writes nothing, just as entry_size counted it as
	// the bare terminator.
	bool put_value_entry( kestrel_xml_tag_t *tag, Unit *string, size_t string_size, size_t *index )
	{
		if( copy_entry( tag->value, 0, string, string_size, index ) == -1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
			 "%s: unable to copy value to %s string.", function, traits::name );
			return false;
		}
		return true;
	}

	// For each attribute writes a blank, the name, =", the escaped value and ", which is the name
	// + value + 2 units that tag_size reserved.
	bool put_attributes( kestrel_xml_tag_t *tag, int32_t number_of_attributes, Unit *string, size_t string_size,
	                     size_t *index )
	{
		for( int32_t attribute_index = 0; attribute_index < number_of_attributes; attribute_index++ )
		{
			kestrel_xml_tag_t *attribute_tag = nullptr;

			if( !attribute( tag, attribute_index, &attribute_tag ) || !put( string, string_size, index, " " ) )
			{
				return false;
			}
			if( copy_entry( attribute_tag->name, 0, string, string_size, index ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
				 "%s: unable to copy attribute: %d name to %s string.", function, attribute_index, traits::name );
				return false;
			}
			if( !put( string, string_size, index, "=\"" ) || !attribute_value_type( attribute_tag ) )
			{
				return false;
			}
			if( !put_attribute_value( attribute_tag->value, string, string_size, index ) )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
				 "%s: unable to copy attribute: %d value to %s string.", function, attribute_index, traits::name );
				return false;
			}
			if( !put( string, string_size, index, "\"" ) )
			{
				return false;
			}
		}
		return true;
	}

	bool put_sub_elements( kestrel_xml_tag_t *tag, int32_t number_of_elements, int32_t level, Unit *string,
	                       size_t string_size, size_t *index )
	{
		for( int32_t element_index = 0; element_index < number_of_elements; element_index++ )
		{
			kestrel_xml_tag_t *element_tag = nullptr;

			if( !sub_element( tag, element_index, &element_tag ) )
			{
				return false;
			}
			// put_tag ends each sub tag with ">\n" and 0 and moves past the 0. Stepping back below
			// lets the next sub tag, or the closing indentation, overwrite that 0.
			if( !put_tag( element_tag, level + 1, string, string_size, index ) )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
				 "%s: unable to copy sub element: %d to %s string.", function, element_index, traits::name );
				return false;
			}
			/* Go on at the sub tag's terminator. */
			*index -= 1;
		}
		return true;
	}

	// Works on a local copy of the index and stores it back only after the final terminator. On
	// any failure the caller's index stays unchanged, even if some units were already written.
	bool put_tag( kestrel_xml_tag_t *tag, int32_t level, Unit *string, size_t string_size, size_t *string_index )
	{
		if( tag == nullptr )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
			 "%s: invalid XML tag.", function );
			return false;
		}
		size_t index = *string_index;

		// Checks room for the indentation and "<" together before writing either.
		if( !room( index, string_size, 2 * static_cast<size_t>( level ) + 1 )
		 || !indent( string, string_size, &index, level )
		 || !put( string, string_size, &index, "<" ) )
		{
			return false;
		}
		if( tag->type == KESTREL_XML_TAG_TYPE_ELEMENT )
		{
			int32_t number_of_attributes = 0;
			int32_t number_of_elements = 0;

			if( !number_of( tag, true, &number_of_attributes )
			 || !number_of( tag, false, &number_of_elements )
			 || !put_name( tag, string, string_size, &index )
			 || !put_attributes( tag, number_of_attributes, string, string_size, &index ) )
			{
				return false;
			}
			size_t value_text_size_ = 0;

			// The value text is measured again only to choose the form. A size of 0, which a lone
			// line feed also gives, selects a form without value text.
			if( tag->value != nullptr && !value_text_size( tag, &value_text_size_ ) )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to retrieve %s string size of element value.", function, traits::name );
				return false;
			}
			if( value_text_size_ != 0 )
			{
				if( !put( string, string_size, &index, ">" ) )
				{
					return false;
				}
				if( !put_value_text( tag, string, string_size, &index ) )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
					 "%s: unable to retrieve %s string of element value.", function, traits::name );
					return false;
				}
				// put_value_text ends with a terminator; stepping back lets "\n" or "</" follow
				// the text directly.
				index -= 1;

				if( number_of_elements > 0
				 && ( !put( string, string_size, &index, "\n" )
				   || !put_sub_elements( tag, number_of_elements, level, string, string_size, &index )
				   || !indent( string, string_size, &index, level ) ) )
				{
					return false;
				}
				if( !put( string, string_size, &index, "</" ) || !put_name( tag, string, string_size, &index ) )
				{
					return false;
				}
			}
			else if( number_of_elements > 0 )
			{
				if( !put( string, string_size, &index, ">\n" )
				 || !put_sub_elements( tag, number_of_elements, level, string, string_size, &index )
				 || !indent( string, string_size, &index, level )
				 || !put( string, string_size, &index, "</" )
				 || !put_name( tag, string, string_size, &index ) )
				{
					return false;
				}
			}
			else if( !put( string, string_size, &index, "/" ) )
			{
				return false;
			}
		}
		else if( tag->type == KESTREL_XML_TAG_TYPE_CDATA )
		{
			if( !put( string, string_size, &index, "![CDATA[" )
			 || !put_value_entry( tag, string, string_size, &index )
			 || !put( string, string_size, &index, "]]" ) )
			{
				return false;
			}
		}
		else if( tag->type == KESTREL_XML_TAG_TYPE_PI )
		{
			if( !put( string, string_size, &index, "?" )
			 || !put_name( tag, string, string_size, &index )
			 || !put( string, string_size, &index, " " )
			 || !put_value_entry( tag, string, string_size, &index )
			 || !put( string, string_size, &index, "?" ) )
			{
				return false;
			}
		}
		// Every type ends here. This follows "/" for an empty element, the name for a closed
		// element, "]]" for CDATA, "?" for a processing instruction, or comes directly after "<"
		// for any other type byte.
		if( !room( index, string_size, 3 ) )
		{
			return false;
		}
		// These three units match the ">\n" and the final 0 counted in every form of tag_size.
		string[ index++ ] = '>';
		string[ index++ ] = '\n';
		string[ index++ ] = 0;

		*string_index = index;

		return true;
	}
};

/* --- Argument checks ------------------------------------------------------ */

bool check_tag( const kestrel_xml_tag_t *tag, const char *function, mishap_error_t **error )
{
	// The shared null check run by each public entry point before a renderer is made.
	if( tag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid XML tag.", function );
		return false;
	}
	return true;
}

// Unit only names the encoding in the message. The template argument must be given at each call,
// since no parameter carries Unit.
template <typename Unit>
bool check_size_address( const size_t *string_size, const char *function, mishap_error_t **error )
{
	if( string_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s string size.", function, text_traits<Unit>::name );
		return false;
	}
	return true;
}

template <typename Unit>
bool check_string( const Unit *string, size_t string_size, const size_t *string_index, const char *function,
                   mishap_error_t **error )
{
	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s string.", function, text_traits<Unit>::name );
		return false;
	}
	// Buffer sizes above INT64_MAX are refused before any writing starts.
	if( string_size > static_cast<size_t>( INT64_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid %s string size value exceeds maximum.", function, text_traits<Unit>::name );
		return false;
	}
	if( string_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s string index.", function, text_traits<Unit>::name );
		return false;
	}
	return true;
}

// A negative level is refused because the indentation is 2 × level converted to size_t, which
// would turn it into a huge blank count.
bool check_level( int32_t level, const char *function, mishap_error_t **error )
{
	if( level < 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_LESS_THAN_ZERO,
		 "%s: invalid level value less than zero.", function );
		return false;
	}
	return true;
}

/* --- The public operations, by unit type ----------------------------------- */

template <typename Unit>
int xml_string_size( kestrel_xml_tag_t *tag, int32_t level, size_t *string_size, const char *function,
                     mishap_error_t **error )
{
	if( !check_tag( tag, function, error ) || !check_size_address<Unit>( string_size, function, error )
	 || !check_level( level, function, error ) )
	{
		return -1;
	}
	// Each call gets a new renderer with an empty scratch buffer, so no state passes from one call
	// to the next.
	renderer<Unit> render{ function, error, {} };

	return render.tag_size( tag, level, string_size ) ? 1 : -1;
}

template <typename Unit>
int xml_string_with_index( kestrel_xml_tag_t *tag, int32_t level, Unit *string, size_t string_size,
                           size_t *string_index, const char *function, mishap_error_t **error )
{
	if( !check_tag( tag, function, error ) || !check_string( string, string_size, string_index, function, error )
	 || !check_level( level, function, error ) )
	{
		return -1;
	}
	renderer<Unit> render{ function, error, {} };

	// The caller's index advances past the terminator only on success, so text written by a later
	// call starts at that terminator's position plus one.
	return render.put_tag( tag, level, string, string_size, string_index ) ? 1 : -1;
}

template <typename Unit>
int xml_value_string_size( kestrel_xml_tag_t *tag, size_t *string_size, const char *function, mishap_error_t **error )
{
	if( !check_tag( tag, function, error ) || !check_size_address<Unit>( string_size, function, error ) )
	{
		return -1;
	}
	renderer<Unit> render{ function, error, {} };

	return render.value_text_size( tag, string_size ) ? 1 : -1;
}

template <typename Unit>
int xml_value_string_with_index( kestrel_xml_tag_t *tag, Unit *string, size_t string_size, size_t *string_index,
                                 const char *function, mishap_error_t **error )
{
	if( !check_tag( tag, function, error ) || !check_string( string, string_size, string_index, function, error ) )
	{
		return -1;
	}
	renderer<Unit> render{ function, error, {} };
	// Works on a copy so that the caller's index moves only when the whole value text and its
	// terminator fit.
	size_t index = *string_index;

	if( !render.put_value_text( tag, string, string_size, &index ) )
	{
		return -1;
	}
	*string_index = index;

	return 1;
}

template <typename Unit>
int document_string_size( kestrel_xml_document_t *document, size_t *string_size, const char *function,
                          mishap_error_t **error )
{
	if( document == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid XML document.", function );
		return -1;
	}
	// Both branches are ordinary calls that compile for either Unit, and the condition picks the
	// encoding. The root is rendered at level 0, and a null root is caught by the tag function's
	// own check.
	const int result = sizeof( Unit ) == 1
	 ? kestrel_xml_tag_get_utf8_xml_string_size( document->root_xml_tag, 0, string_size, error )
	 : kestrel_xml_tag_get_utf16_xml_string_size( document->root_xml_tag, 0, string_size, error );

	if( result != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve size of %s string of root XML tag.", function, text_traits<Unit>::name );
		return -1;
	}
	return 1;
}

// The two overloads are chosen by the buffer's pointer type, so document_string needs no branch on
// Unit.
int root_string( kestrel_xml_tag_t *tag, uint8_t *string, size_t string_size, size_t *index, mishap_error_t **error )
{
	return kestrel_xml_tag_get_utf8_xml_string_with_index( tag, 0, string, string_size, index, error );
}

int root_string( kestrel_xml_tag_t *tag, uint16_t *string, size_t string_size, size_t *index, mishap_error_t **error )
{
	return kestrel_xml_tag_get_utf16_xml_string_with_index( tag, 0, string, string_size, index, error );
}

template <typename Unit>
int document_string( kestrel_xml_document_t *document, Unit *string, size_t string_size, const char *function,
                     mishap_error_t **error )
{
	if( document == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid XML document.", function );
		return -1;
	}
	// The document text always starts at the buffer's start, and the index the writer advances is
	// not passed back.
	size_t index = 0;

	if( root_string( document->root_xml_tag, string, string_size, &index, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve %s string of root XML tag.", function, text_traits<Unit>::name );
		return -1;
	}
	return 1;
}

} // namespace

// Each public function passes its own name for the messages. The size functions give Unit
// explicitly because no parameter carries it, while the writers deduce it from the buffer pointer.
int kestrel_xml_tag_get_utf8_xml_string_size(
     kestrel_xml_tag_t *tag,
     int32_t level,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	return xml_string_size<uint8_t>( tag, level, utf8_string_size, "kestrel_xml_tag_get_utf8_xml_string_size", error );
}

int kestrel_xml_tag_get_utf8_xml_string_with_index(
     kestrel_xml_tag_t *tag,
     int32_t level,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     mishap_error_t **error )
{
	return xml_string_with_index( tag, level, utf8_string, utf8_string_size, utf8_string_index,
	 "kestrel_xml_tag_get_utf8_xml_string_with_index", error );
}

int kestrel_xml_tag_get_utf8_xml_value_string_size(
     kestrel_xml_tag_t *tag,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	return xml_value_string_size<uint8_t>( tag, utf8_string_size, "kestrel_xml_tag_get_utf8_xml_value_string_size",
	 error );
}

int kestrel_xml_tag_get_utf8_xml_value_string_with_index(
     kestrel_xml_tag_t *tag,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     mishap_error_t **error )
{
	return xml_value_string_with_index( tag, utf8_string, utf8_string_size, utf8_string_index,
	 "kestrel_xml_tag_get_utf8_xml_value_string_with_index", error );
}

int kestrel_xml_tag_get_utf16_xml_string_size(
     kestrel_xml_tag_t *tag,
     int32_t level,
     size_t *utf16_string_size,
     mishap_error_t **error )
{
	return xml_string_size<uint16_t>( tag, level, utf16_string_size, "kestrel_xml_tag_get_utf16_xml_string_size",
	 error );
}

int kestrel_xml_tag_get_utf16_xml_string_with_index(
     kestrel_xml_tag_t *tag,
     int32_t level,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     mishap_error_t **error )
{
	return xml_string_with_index( tag, level, utf16_string, utf16_string_size, utf16_string_index,
	 "kestrel_xml_tag_get_utf16_xml_string_with_index", error );
}

int kestrel_xml_tag_get_utf16_xml_value_string_size(
     kestrel_xml_tag_t *tag,
     size_t *utf16_string_size,
     mishap_error_t **error )
{
	return xml_value_string_size<uint16_t>( tag, utf16_string_size, "kestrel_xml_tag_get_utf16_xml_value_string_size",
	 error );
}

int kestrel_xml_tag_get_utf16_xml_value_string_with_index(
     kestrel_xml_tag_t *tag,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     mishap_error_t **error )
{
	return xml_value_string_with_index( tag, utf16_string, utf16_string_size, utf16_string_index,
	 "kestrel_xml_tag_get_utf16_xml_value_string_with_index", error );
}

// The document functions render only the root tag at level 0, so the whole tree comes out as one
// string with a single terminator.
int kestrel_xml_document_get_utf8_xml_string_size(
     kestrel_xml_document_t *document,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	return document_string_size<uint8_t>( document, utf8_string_size, "kestrel_xml_document_get_utf8_xml_string_size",
	 error );
}

int kestrel_xml_document_get_utf8_xml_string(
     kestrel_xml_document_t *document,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     mishap_error_t **error )
{
	return document_string( document, utf8_string, utf8_string_size, "kestrel_xml_document_get_utf8_xml_string", error );
}

int kestrel_xml_document_get_utf16_xml_string_size(
     kestrel_xml_document_t *document,
     size_t *utf16_string_size,
     mishap_error_t **error )
{
	return document_string_size<uint16_t>( document, utf16_string_size,
	 "kestrel_xml_document_get_utf16_xml_string_size", error );
}

int kestrel_xml_document_get_utf16_xml_string(
     kestrel_xml_document_t *document,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     mishap_error_t **error )
{
	return document_string( document, utf16_string, utf16_string_size, "kestrel_xml_document_get_utf16_xml_string",
	 error );
}
