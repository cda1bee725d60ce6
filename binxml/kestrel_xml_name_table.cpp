/*
 * The names a top-level read shares among its tags. Elements and attributes
 * name themselves by the offset of a name record, and most of a document's
 * tags use a few records again and again (every Data element of an event,
 * every element of a template read again for each item of an array), so a
 * name is read once and held here, by its record's offset, for every tag
 * that uses it. The table is an open-addressing hash table with linear
 * probing, kept at most half full.
 */
#include <cstdlib>

#include "binxml/kestrel_internal_reader.h"

namespace kestrel_internal {

namespace {

constexpr size_t first_capacity = 64;

size_t home_slot( uint32_t offset, size_t capacity )
{
	/* Fibonacci hashing: offsets of nearby records spread over the table. */
	return static_cast<size_t>( ( static_cast<uint64_t>( offset ) * 0x9e3779b97f4a7c15ULL ) >> 32 ) & ( capacity - 1 );
}

bool needs_growth( const kestrel_xml_name_table *table )
{
	return 2 * ( table->count + 1 ) > table->capacity;
}

/* Moves every name into a table of twice the slots. */
bool grow( kestrel_xml_name_table *table )
{
	const size_t capacity = table->capacity == 0 ? first_capacity : 2 * table->capacity;
	auto *slots = static_cast<name_slot *>( std::calloc( capacity, sizeof( name_slot ) ) );

	if( slots == nullptr )
	{
		return false;
	}
	for( size_t index = 0; index < table->capacity; index++ )
	{
		const name_slot &moved = table->slots[ index ];

		if( moved.name == nullptr )
		{
			continue;
		}
		size_t slot = home_slot( moved.offset, capacity );

		while( slots[ slot ].name != nullptr )
		{
			slot = ( slot + 1 ) & ( capacity - 1 );
		}
		slots[ slot ] = moved;
	}
	std::free( table->slots );

	table->slots = slots;
	table->capacity = capacity;

	return true;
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
	for( size_t index = 0; index < ( *table )->capacity; index++ )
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
	if( table->capacity == 0 )
	{
		return nullptr;
	}
	for( size_t slot = home_slot( offset, table->capacity ); table->slots[ slot ].name != nullptr;
	     slot = ( slot + 1 ) & ( table->capacity - 1 ) )
	{
		if( table->slots[ slot ].offset == offset )
		{
			return &( table->slots[ slot ] );
		}
	}
	return nullptr;
}

uint64_t shared_name_cost( const kestrel_xml_name_table *table )
{
	if( table == nullptr || !needs_growth( table ) )
	{
		return 0;
	}
	const size_t capacity = table->capacity == 0 ? first_capacity : 2 * table->capacity;

	return block_cost( capacity * sizeof( name_slot ) );
}

bool add_shared_name( kestrel_xml_name_table *table, uint32_t offset, uint32_t record_size, morsel_value_t *name )
{
	if( needs_growth( table ) && !grow( table ) )
	{
		return false;
	}
	size_t slot = home_slot( offset, table->capacity );

	while( table->slots[ slot ].name != nullptr )
	{
		slot = ( slot + 1 ) & ( table->capacity - 1 );
	}
	table->slots[ slot ] = { name, offset, record_size };
	table->count += 1;

	return true;
}

} // namespace kestrel_internal
