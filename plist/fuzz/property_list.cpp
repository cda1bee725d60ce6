/*
 * Reads any bytes as a property list. A document that is read has every tag
 * visited through the property accessors, and is written back as XML, which
 * must read into the same tree: the scanner and the parser agree with
 * themselves on the texts, names and attributes they delivered.
 */
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "plist/sorrel_property.h"
#include "plist/sorrel_property_list.h"

namespace {

/* Entries and members looked at per container: each lookup walks from the
 * start, so all of them would make large containers quadratic. */
constexpr int32_t lookups_per_container = 16;

volatile uint64_t sink = 0;

/* Entries of a tag's array, which is null until its first entry. */
int32_t entries_of( const stash_array_t *array )
{
	return array != nullptr ? array->number_of_entries : 0;
}

template <typename Entry>
Entry *entry_of( const stash_array_t *array, int32_t index )
{
	return reinterpret_cast<Entry *>( array->entries[ index ] );
}

void consume( const uint8_t *data, size_t size )
{
	uint64_t sum = 0;
	for( size_t index = 0; index < size; index++ )
	{
		sum = sum * 31 + data[ index ];
	}
	sink = sink + sum;
}

void visit_property( sorrel_property_t *property, sorrel_xml_tag_t *tag )
{
	int32_t value_type = 0;

	if( sorrel_property_get_value_type( property, &value_type, nullptr ) != 1 )
	{
		return;
	}
	if( value_type == SORREL_VALUE_TYPE_BINARY_DATA )
	{
		size_t data_size = 0;

		/* Base64 never decodes to more bytes than it has characters. */
		if( sorrel_property_get_value_data_size( property, &data_size, nullptr ) == 1 && data_size <= tag->value_size )
		{
			std::vector<uint8_t> data( data_size + 1 );

			if( sorrel_property_get_value_data( property, data.data(), data_size, nullptr ) == 1 )
			{
				consume( data.data(), data_size );
			}
		}
	}
	else if( value_type == SORREL_VALUE_TYPE_STRING )
	{
		uint8_t *string    = nullptr;
		size_t string_size = 0;

		if( sorrel_property_get_value_string( property, &string, &string_size, nullptr ) == 1 )
		{
			consume( string, string_size );
			std::free( string );
		}
		uint8_t guid[ 16 ];

		if( sorrel_property_value_uuid_string_copy_to_byte_stream( property, guid, sizeof( guid ), nullptr ) == 1 )
		{
			consume( guid, sizeof( guid ) );
		}
	}
	else if( value_type == SORREL_VALUE_TYPE_INTEGER )
	{
		uint64_t value = 0;

		if( sorrel_property_get_value_integer( property, &value, nullptr ) == 1 )
		{
			sink = sink + value;
		}
	}
	else if( value_type == SORREL_VALUE_TYPE_ARRAY )
	{
		int32_t number_of_entries = 0;

		if( sorrel_property_get_array_number_of_entries( property, &number_of_entries, nullptr ) == 1 )
		{
			for( int32_t index = 0; index < number_of_entries && index < lookups_per_container; index++ )
			{
				sorrel_property_t *entry = nullptr;

				if( sorrel_property_get_array_entry_by_index( property, index, &entry, nullptr ) != 1 )
				{
					std::abort();
				}
				sorrel_property_free( &entry, nullptr );
			}
		}
	}
	else if( value_type == SORREL_VALUE_TYPE_DICTIONARY )
	{
		int32_t looked_up = 0;

		for( int32_t index = 0; index < entries_of( tag->elements ) && looked_up < lookups_per_container; index++ )
		{
			const auto *child = entry_of<const sorrel_xml_tag_t>( tag->elements, index );

			if( child->value != nullptr )
			{
				sorrel_property_t *member = nullptr;

				if( sorrel_property_get_sub_property_by_utf8_name( property, child->value, child->value_size - 1, &member,
				                                                   nullptr ) == -1 )
				{
					std::abort();
				}
				sorrel_property_free( &member, nullptr );
				looked_up++;
			}
		}
	}
}

/* Every tag through a property of its own, without recursion. */
void visit_tree( sorrel_xml_tag_t *root )
{
	std::vector<sorrel_xml_tag_t *> pending = { root };

	while( !pending.empty() )
	{
		sorrel_xml_tag_t *tag = pending.back();
		pending.pop_back();

		sorrel_property_t *property = nullptr;

		if( sorrel_property_initialize( &property, nullptr, tag, nullptr ) != 1 )
		{
			std::abort();
		}
		visit_property( property, tag );
		sorrel_property_free( &property, nullptr );

		for( int32_t index = 0; index < entries_of( tag->elements ); index++ )
		{
			pending.push_back( entry_of<sorrel_xml_tag_t>( tag->elements, index ) );
		}
	}
}

std::string text_of( const uint8_t *text )
{
	return reinterpret_cast<const char *>( text );
}

/* The tree as XML that reads back into it: a line feed after each '>' for
 * the start tag to take (a text may begin with a line end of its own), each
 * attribute value in the quote it cannot hold, a line feed after a text of
 * blanks alone. */
std::string write_tree( sorrel_xml_tag_t *root )
{
	std::string xml;
	std::vector<std::pair<sorrel_xml_tag_t *, int32_t>> open = { { root, -1 } };

	while( !open.empty() )
	{
		auto &[ tag, next_child ] = open.back();

		if( next_child == -1 )
		{
			xml += "<" + text_of( tag->name );

			for( int32_t index = 0; index < entries_of( tag->attributes ); index++ )
			{
				const auto *attribute = entry_of<const sorrel_xml_attribute_t>( tag->attributes, index );
				const std::string value = text_of( attribute->value );
				const char quote        = value.find( '"' ) == std::string::npos ? '"' : '\'';

				xml += " " + text_of( attribute->name ) + "=" + quote + value + quote;
			}
			xml += ">\n";

			if( tag->value != nullptr )
			{
				const std::string value = text_of( tag->value );

				/* Blanks alone would fall into the end tag; a line end after
				 * them stays outside the text. */
				xml += value;
				if( value.find_first_not_of( " \t" ) == std::string::npos )
				{
					xml += "\n";
				}
			}
			next_child = 0;
		}
		if( next_child < entries_of( tag->elements ) )
		{
			sorrel_xml_tag_t *child = entry_of<sorrel_xml_tag_t>( tag->elements, next_child );
			next_child++;
			open.emplace_back( child, -1 );
			continue;
		}
		xml += "</" + text_of( tag->name ) + ">\n";
		open.pop_back();
	}
	return xml;
}

/* Names, attributes, texts and shape, compared without recursion. */
bool same_tree( sorrel_xml_tag_t *first, sorrel_xml_tag_t *second )
{
	std::vector<std::pair<sorrel_xml_tag_t *, sorrel_xml_tag_t *>> pending = { { first, second } };

	while( !pending.empty() )
	{
		auto [ one, other ] = pending.back();
		pending.pop_back();

		if( text_of( one->name ) != text_of( other->name ) || ( one->value == nullptr ) != ( other->value == nullptr )
		 || ( one->value != nullptr && text_of( one->value ) != text_of( other->value ) )
		 || entries_of( one->attributes ) != entries_of( other->attributes )
		 || entries_of( one->elements ) != entries_of( other->elements ) )
		{
			return false;
		}
		for( int32_t index = 0; index < entries_of( one->attributes ); index++ )
		{
			const auto *a = entry_of<const sorrel_xml_attribute_t>( one->attributes, index );
			const auto *b = entry_of<const sorrel_xml_attribute_t>( other->attributes, index );

			if( text_of( a->name ) != text_of( b->name ) || text_of( a->value ) != text_of( b->value ) )
			{
				return false;
			}
		}
		for( int32_t index = 0; index < entries_of( one->elements ); index++ )
		{
			pending.emplace_back( entry_of<sorrel_xml_tag_t>( one->elements, index ),
			                      entry_of<sorrel_xml_tag_t>( other->elements, index ) );
		}
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	sorrel_property_list_t *list = nullptr;
	mishap_error_t *error        = nullptr;

	if( sorrel_property_list_initialize( &list, nullptr ) != 1 )
	{
		return 0;
	}
	if( sorrel_property_list_copy_from_byte_stream( list, data, size, &error ) == 1 )
	{
		visit_tree( list->root_tag );

		sorrel_property_t *root = nullptr;
		if( sorrel_property_list_get_root_property( list, &root, nullptr ) == 1 )
		{
			visit_property( root, list->dict_tag );
			sorrel_property_free( &root, nullptr );
		}
		const std::string xml = write_tree( list->root_tag );

		sorrel_property_list_t *copy = nullptr;
		if( sorrel_property_list_initialize( &copy, nullptr ) != 1
		 || sorrel_property_list_copy_from_byte_stream( copy, reinterpret_cast<const uint8_t *>( xml.data() ), xml.size(),
		                                                nullptr ) != 1
		 || !same_tree( list->root_tag, copy->root_tag ) )
		{
			std::abort();
		}
		sorrel_property_list_free( &copy, nullptr );
	}
	mishap_error_free( &error );
	sorrel_property_list_free( &list, nullptr );

	return 0;
}
