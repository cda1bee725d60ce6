/*
 * Builds a tag tree from any bytes through the tag operations and renders
 * it. Each step takes an operation byte and its operands:
 *   0 sub element and go into it     name
 *   1 back to the parent
 *   2 attribute                      name, value text
 *   3 text entry                     text
 *   4 typed value                    type code, format flags (u32), data
 *   5 CDATA tag, 6 PI tag            name (PI only), text
 *   7 flags byte                     byte
 * A name or text is a length byte and that many bytes, as UTF-16
 * little-endian (a name gets its NUL). Operations the tag refuses (a second
 * value type, a type without a value) are skipped.
 *
 * The tree renders in UTF-8 exactly when it renders in UTF-16; the size
 * operations give exactly what the writers write, a string one unit short
 * is refused without moving the index, and the UTF-16 text is the UTF-8
 * text in other units.
 */
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "binxml/kestrel_xml_tag.h"
#include "encodings/runic_utf8_string.h"

namespace {

/* Nesting kept well below what the recursive renderer could take. */
constexpr size_t maximum_depth = 64;

volatile uint64_t sink = 0;

struct input
{
	const uint8_t *data;
	size_t size;

	bool take( size_t count, const uint8_t **bytes )
	{
		if( count > size )
		{
			return false;
		}
		*bytes = data;
		data += count;
		size -= count;
		return true;
	}
	bool byte( uint8_t *value )
	{
		const uint8_t *bytes = nullptr;
		if( !take( 1, &bytes ) )
		{
			return false;
		}
		*value = bytes[ 0 ];
		return true;
	}
	/* A length byte and that many bytes. */
	bool counted( std::vector<uint8_t> *bytes )
	{
		uint8_t length = 0;
		const uint8_t *start = nullptr;
		if( !byte( &length ) || !take( length, &start ) )
		{
			return false;
		}
		bytes->assign( start, start + length );
		return true;
	}
};

kestrel_xml_tag_t *new_tag( uint8_t type, input &in, bool with_name )
{
	kestrel_xml_tag_t *tag = nullptr;
	std::vector<uint8_t> name;

	if( with_name && !in.counted( &name ) )
	{
		return nullptr;
	}
	if( kestrel_xml_tag_initialize( &tag, nullptr ) != 1 || kestrel_xml_tag_set_type( tag, type, nullptr ) != 1 )
	{
		std::abort();
	}
	if( with_name )
	{
		name.resize( name.size() & ~static_cast<size_t>( 1 ) );
		name.insert( name.end(), { 0, 0 } );
		static_cast<void>( kestrel_xml_tag_set_name_data( tag, name.data(), name.size(), 1200, nullptr ) );
	}
	return tag;
}

void add_text( kestrel_xml_tag_t *tag, input &in )
{
	std::vector<uint8_t> text;
	int32_t entry_index = 0;

	if( in.counted( &text ) && !text.empty()
	 && kestrel_xml_tag_set_value_type( tag, MORSEL_VALUE_TYPE_UTF16_STRING, nullptr ) == 1 )
	{
		static_cast<void>( kestrel_xml_tag_append_value_data( tag, text.data(), text.size(), 1200, &entry_index, nullptr ) );
	}
}

void add_child( kestrel_xml_tag_t *parent, kestrel_xml_tag_t *child )
{
	if( child != nullptr && kestrel_xml_tag_append_element( parent, child, nullptr ) != 1 )
	{
		std::abort();
	}
}

template <typename Unit>
std::vector<Unit> render( kestrel_xml_tag_t *tag )
{
	mishap_error_t *error = nullptr;
	size_t size = 0;
	int result = sizeof( Unit ) == 1 ? kestrel_xml_tag_get_utf8_xml_string_size( tag, 0, &size, &error )
	                                 : kestrel_xml_tag_get_utf16_xml_string_size( tag, 0, &size, &error );
	if( result != 1 )
	{
		if( error == nullptr )
		{
			std::abort();
		}
		mishap_error_free( &error );
		return {};
	}
	std::vector<Unit> text( size );
	std::vector<Unit> short_text( size - 1 );
	size_t index = 0;
	size_t short_index = 0;

	if constexpr( sizeof( Unit ) == 1 )
	{
		result = kestrel_xml_tag_get_utf8_xml_string_with_index( tag, 0, text.data(), size, &index, nullptr );
		static_cast<void>( kestrel_xml_tag_get_utf8_xml_string_with_index( tag, 0, short_text.data(), size - 1,
		 &short_index, nullptr ) );
	}
	else
	{
		result = kestrel_xml_tag_get_utf16_xml_string_with_index( tag, 0, text.data(), size, &index, nullptr );
		static_cast<void>( kestrel_xml_tag_get_utf16_xml_string_with_index( tag, 0, short_text.data(), size - 1,
		 &short_index, nullptr ) );
	}
	if( result != 1 || index != size || text.back() != 0 || short_index != 0 )
	{
		std::abort();
	}
	return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	input in = { data, size };
	kestrel_xml_tag_t *root = new_tag( KESTREL_XML_TAG_TYPE_ELEMENT, in, true );

	if( root == nullptr )
	{
		return 0;
	}
	std::vector<kestrel_xml_tag_t *> path = { root };
	uint8_t operation = 0;

	while( in.byte( &operation ) )
	{
		kestrel_xml_tag_t *tag = path.back();

		switch( operation % 8 )
		{
			case 0:
				if( path.size() < maximum_depth )
				{
					kestrel_xml_tag_t *child = new_tag( KESTREL_XML_TAG_TYPE_ELEMENT, in, true );
					add_child( tag, child );
					if( child != nullptr )
					{
						path.push_back( child );
					}
				}
				break;
			case 1:
				if( path.size() > 1 )
				{
					path.pop_back();
				}
				break;
			case 2:
				if( kestrel_xml_tag_t *attribute = new_tag( KESTREL_XML_TAG_TYPE_ELEMENT, in, true ); attribute != nullptr )
				{
					add_text( attribute, in );
					if( kestrel_xml_tag_append_attribute( tag, attribute, nullptr ) != 1 )
					{
						std::abort();
					}
				}
				break;
			case 3:
				add_text( tag, in );
				break;
			case 4:
			{
				uint8_t type = 0;
				const uint8_t *flags = nullptr;
				std::vector<uint8_t> value;

				if( in.byte( &type ) && in.take( 4, &flags ) && in.counted( &value )
				 && kestrel_xml_tag_set_value_type( tag, 1 + type % 27, nullptr ) == 1 )
				{
					const uint32_t format_flags = flags[ 0 ] | flags[ 1 ] << 8 | flags[ 2 ] << 16
					                            | static_cast<uint32_t>( flags[ 3 ] ) << 24;
					static_cast<void>( kestrel_xml_tag_set_value_format_flags( tag, format_flags, nullptr ) );
					static_cast<void>( kestrel_xml_tag_set_value_data( tag, value.data(), value.size(),
					 type >= 128 ? 1252 : 'l', nullptr ) );
				}
				break;
			}
			case 5:
			case 6:
			{
				kestrel_xml_tag_t *child = new_tag( operation % 8 == 5 ? KESTREL_XML_TAG_TYPE_CDATA : KESTREL_XML_TAG_TYPE_PI,
				 in, operation % 8 == 6 );
				if( child != nullptr )
				{
					add_text( child, in );
				}
				add_child( tag, child );
				break;
			}
			default:
			{
				uint8_t flags = 0;
				if( in.byte( &flags ) )
				{
					static_cast<void>( kestrel_xml_tag_set_flags( tag, flags, nullptr ) );
				}
				break;
			}
		}
	}
	const std::vector<uint8_t> utf8 = render<uint8_t>( root );
	const std::vector<uint16_t> utf16 = render<uint16_t>( root );

	if( utf8.empty() != utf16.empty() )
	{
		std::abort();
	}
	if( !utf8.empty() )
	{
		size_t converted_size = 0;

		if( runic_utf8_string_size_from_utf16( utf16.data(), utf16.size(), &converted_size, nullptr ) != 1 )
		{
			std::abort();
		}
		std::vector<uint8_t> converted( converted_size );

		if( runic_utf8_string_copy_from_utf16( converted.data(), converted.size(), utf16.data(), utf16.size(), nullptr ) != 1
		 || converted != utf8 )
		{
			std::abort();
		}
		sink = sink + utf8.size();
	}
	if( kestrel_xml_tag_free( &root, nullptr ) != 1 )
	{
		std::abort();
	}
	return 0;
}
