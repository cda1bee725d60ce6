/*
 * The names a top-level read shares among its tags. Elements and attributes
 * name themselves by the offset of a name record, and most of a document's
 * tags use a few records again and again (every Data element of an event,
 * every element of a template read again for each item of an array), so a
 * name is read once and held here, by its record's offset, for every tag
 * that uses it.
 *
 * The offsets are the document's choice, so the table is an index by offset
 * rather than a hash: a document can pick records whose hashes collide and
 * make every lookup walk the table, or first use them in any order. A record
 * lies within the data, so its offset is below the data size; the index is
 * a directory of pages, one for every 32 offsets, each made when a name
 * first lies in it and holding, per offset, where its name is in the list of
 * names read (0 for none). A lookup and an addition take constant time
 * whatever the offsets. The directory takes a quarter of a byte per byte of
 * data and each name at most one page, all charged with the name that makes
 * them. The index goes when the read ends; the names stay with their tags.
 */
#include <cstdlib>

#include "binxml/kestrel_internal_reader.h"

namespace kestrel_internal {

namespace {

constexpr unsigned page_bits = 5;
constexpr size_t page_entries = size_t{ 1 } << page_bits;
constexpr size_t page_size = page_entries * sizeof( uint32_t );

/* The list of names starts at this many and doubles. */
constexpr size_t first_capacity = 16;

/* Entries hold a name's place in the list plus one; the list holds at most
 * one name per offset, and offsets are 32-bit. */
static_assert( maximum_data_size <= UINT32_MAX );

size_t number_of_pages( size_t data_size )
{
	return ( data_size + page_entries - 1 ) >> page_bits;
}

size_t next_capacity( const kestrel_xml_name_table *table )
{
	return table->capacity == 0 ? first_capacity : 2 * table->capacity;
}

/* Every page holds a name of the list, so the pages are found through the
 * names, in time in proportion to them rather than to the data. */
void free_index( kestrel_xml_name_table *table )
{
	if( table->pages == nullptr )
	{
		return;
	}
	for( size_t index = 0; index < table->count; index++ )
	{
		uint32_t *&page = table->pages[ table->slots[ index ].offset >> page_bits ];

		std::free( page );
		page = nullptr;
	}
	std::free( table->pages );

	table->pages = nullptr;
	table->number_of_pages = 0;
}

} // namespace

void bind_shared_names( kestrel_xml_document_t *document, const uint8_t *binary_data, size_t binary_data_size )
{
	free_shared_names( &( document->shared_names ) );

	document->shared_names = static_cast<kestrel_xml_name_table *>( std::calloc( 1, sizeof( kestrel_xml_name_table ) ) );

	if( document->shared_names != nullptr )
	{
		document->shared_names->data = binary_data;
		document->shared_names->data_size = binary_data_size;
	}
}

void unbind_shared_names( kestrel_xml_document_t *document )
{
	if( document->shared_names != nullptr )
	{
		free_index( document->shared_names );

		document->shared_names->data = nullptr;
		document->shared_names->data_size = 0;
	}
}

void free_shared_names( kestrel_xml_name_table **table )
{
	if( *table == nullptr )
	{
		return;
	}
	free_index( *table );

	for( size_t index = 0; index < ( *table )->count; index++ )
	{
		/* A typed value of plain data cannot fail to be freed. */
		static_cast<void>( morsel_value_free( &( ( *table )->slots[ index ].name ), nullptr ) );
	}
	std::free( ( *table )->slots );
	std::free( *table );
	*table = nullptr;
}

kestrel_xml_name_table *shared_names_of( kestrel_xml_document_t *document, const uint8_t *binary_data,
                                         size_t binary_data_size )
{
	kestrel_xml_name_table *table = document->shared_names;

	if( table == nullptr || table->data == nullptr || table->data != binary_data || table->data_size != binary_data_size )
	{
		return nullptr;
	}
	return table;
}

const name_slot *find_shared_name( const kestrel_xml_name_table *table, uint32_t offset )
{
	const size_t page = offset >> page_bits;

	if( table->pages == nullptr || page >= table->number_of_pages || table->pages[ page ] == nullptr )
	{
		return nullptr;
	}
	const uint32_t entry = table->pages[ page ][ offset & ( page_entries - 1 ) ];

	return entry == 0 ? nullptr : &( table->slots[ entry - 1 ] );
}

uint64_t shared_name_cost( const kestrel_xml_name_table *table, uint32_t offset )
{
	if( table == nullptr || offset >= table->data_size )
	{
		return 0;
	}
	uint64_t cost = 0;

	if( table->pages == nullptr )
	{
		cost += block_cost( number_of_pages( table->data_size ) * sizeof( uint32_t * ) );
	}
	if( table->pages == nullptr || table->pages[ offset >> page_bits ] == nullptr )
	{
		cost += block_cost( page_size );
	}
	if( table->count == table->capacity )
	{
		cost += block_cost( next_capacity( table ) * sizeof( name_slot ) );
	}
	return cost;
}

bool add_shared_name( kestrel_xml_name_table *table, uint32_t offset, uint32_t record_size, morsel_value_t *name )
{
	/* Only a record within the bound data has a place in the index. */
	if( offset >= table->data_size )
	{
		return false;
	}
	if( table->pages == nullptr )
	{
		const size_t pages = number_of_pages( table->data_size );

		table->pages = static_cast<uint32_t **>( std::calloc( pages, sizeof( uint32_t * ) ) );

		if( table->pages == nullptr )
		{
			return false;
		}
		table->number_of_pages = pages;
	}
	if( table->count == table->capacity )
	{
		const size_t capacity = next_capacity( table );
		auto *slots = static_cast<name_slot *>( std::realloc( table->slots, capacity * sizeof( name_slot ) ) );

		if( slots == nullptr )
		{
			return false;
		}
		table->slots = slots;
		table->capacity = capacity;
	}
	/* Made last, so that a page made always gets its name. */
	uint32_t *&page = table->pages[ offset >> page_bits ];

	if( page == nullptr )
	{
		page = static_cast<uint32_t *>( std::calloc( page_entries, sizeof( uint32_t ) ) );

		if( page == nullptr )
		{
			return false;
		}
	}
	table->slots[ table->count ] = { name, offset, record_size };
	table->count += 1;
	page[ offset & ( page_entries - 1 ) ] = static_cast<uint32_t>( table->count );

	return true;
}

} // namespace kestrel_internal
