/*
 * Reads any bytes as a binary XML document, with or without template values
 * from the caller, and renders what was read. The first byte chooses the
 * read flags (bits 0-1), caller template values (bit 2) and the code page
 * (bits 3-4); with template values, the next byte gives their number (at
 * most 7) and each takes 4 bytes: type, flags, size and offset into the data.
 * The rest is the document.
 *
 * A read document renders in UTF-8 exactly when it renders in UTF-16 (a
 * name or text that is not valid UTF-16 stops both), the size operations
 * give exactly what the writers write, one unit less is refused, and the
 * UTF-16 text is the UTF-8 text in other units.
 */
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "binxml/kestrel_xml_document.h"
#include "encodings/runic_utf8_string.h"

namespace {

constexpr int codepages[] = { 1252, 932, 20127, 28605 };

volatile uint64_t sink = 0;

int free_template_value( intptr_t **entry, mishap_error_t **error )
{
	return kestrel_xml_template_value_free( reinterpret_cast<kestrel_xml_template_value_t **>( entry ), error );
}

/* The caller's values, or null. */
stash_array_t *template_values( const uint8_t *&data, size_t &size )
{
	if( size < 1 )
	{
		return nullptr;
	}
	const int number_of_values = data[ 0 ] % 8;
	data++;
	size--;

	stash_array_t *values = nullptr;

	if( stash_array_initialize( &values, number_of_values, nullptr ) != 1 )
	{
		std::abort();
	}
	for( int index = 0; index < number_of_values && size >= 4; index++ )
	{
		kestrel_xml_template_value_t *value = nullptr;

		if( kestrel_xml_template_value_initialize( &value, nullptr ) != 1
		 || kestrel_xml_template_value_set_type( value, data[ 0 ], nullptr ) != 1
		 || kestrel_xml_template_value_set_flags( value, data[ 1 ], nullptr ) != 1
		 || kestrel_xml_template_value_set_size( value, data[ 2 ], nullptr ) != 1
		 || kestrel_xml_template_value_set_offset( value, data[ 3 ], nullptr ) != 1
		 || stash_array_set_entry_by_index( values, index, reinterpret_cast<intptr_t *>( value ), nullptr ) != 1 )
		{
			std::abort();
		}
		data += 4;
		size -= 4;
	}
	return values;
}

/* The document's text, or nothing when its size cannot be had. */
template <typename Unit>
std::vector<Unit> render( kestrel_xml_document_t *document )
{
	mishap_error_t *error = nullptr;
	size_t size = 0;
	int result = sizeof( Unit ) == 1
	 ? kestrel_xml_document_get_utf8_xml_string_size( document, &size, &error )
	 : kestrel_xml_document_get_utf16_xml_string_size( document, &size, &error );

	if( result != 1 )
	{
		if( error == nullptr )
		{
			std::abort();
		}
		mishap_error_free( &error );
		return {};
	}
	if( size == 0 )
	{
		std::abort();
	}
	std::vector<Unit> text( size );
	kestrel_xml_tag_t *root = document->root_xml_tag;
	size_t index = 0;

	if constexpr( sizeof( Unit ) == 1 )
	{
		result = kestrel_xml_tag_get_utf8_xml_string_with_index( root, 0, text.data(), size, &index, nullptr );
	}
	else
	{
		result = kestrel_xml_tag_get_utf16_xml_string_with_index( root, 0, text.data(), size, &index, nullptr );
	}
	if( result != 1 || index != size || text.back() != 0 )
	{
		std::abort();
	}
	/* One unit less is refused, and the index stays. */
	std::vector<Unit> short_text( size - 1 );
	index = 0;

	if constexpr( sizeof( Unit ) == 1 )
	{
		result = kestrel_xml_tag_get_utf8_xml_string_with_index( root, 0, short_text.data(), size - 1, &index, nullptr );
	}
	else
	{
		result = kestrel_xml_tag_get_utf16_xml_string_with_index( root, 0, short_text.data(), size - 1, &index, nullptr );
	}
	if( result != -1 || index != 0 )
	{
		std::abort();
	}
	return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 1 )
	{
		return 0;
	}
	const uint8_t options = data[ 0 ];
	data++;
	size--;

	stash_array_t *values = ( options & 0x04 ) != 0 ? template_values( data, size ) : nullptr;
	kestrel_xml_document_t *document = nullptr;
	mishap_error_t *error = nullptr;

	if( kestrel_xml_document_initialize( &document, nullptr ) != 1 )
	{
		std::abort();
	}
	/* A copy of exactly the document's size, so that a read past it is seen. */
	std::vector<uint8_t> copy( data, data + size );
	const uint8_t *bytes = copy.empty() ? data : copy.data();
	const int result = kestrel_xml_document_read_with_template_values( document, bytes, size, 0,
	 codepages[ ( options >> 3 ) & 0x03 ], options & 0x03, values, &error );

	if( result == 1 && document->root_xml_tag != nullptr )
	{
		const std::vector<uint8_t> utf8 = render<uint8_t>( document );
		const std::vector<uint16_t> utf16 = render<uint16_t>( document );

		if( utf8.empty() != utf16.empty() )
		{
			std::abort();
		}
		if( !utf8.empty() )
		{
			size_t converted_size = 0;

			if( runic_utf8_string_size_from_utf16( utf16.data(), utf16.size(), &converted_size, nullptr ) != 1
			 || converted_size != utf8.size() )
			{
				std::abort();
			}
			std::vector<uint8_t> converted( converted_size );

			if( runic_utf8_string_copy_from_utf16( converted.data(), converted.size(), utf16.data(), utf16.size(),
			     nullptr ) != 1
			 || converted != utf8 )
			{
				std::abort();
			}
		}
		sink = sink + utf8.size();
	}
	else if( result != 1 && error == nullptr )
	{
		std::abort();
	}
	mishap_error_free( &error );

	if( kestrel_xml_document_free( &document, nullptr ) != 1 )
	{
		std::abort();
	}
	stash_array_free( &values, free_template_value, nullptr );

	return 0;
}
