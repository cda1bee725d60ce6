/*
 * Canonical Huffman trees: the counts and sorted symbols of the walk, and the
 * lookup table that the decoders' fast paths index with the next bits.
 *
 * The public decode walks the code one bit at a time, as the format defines
 * it; the fast paths use the table and fall back to the same walk, so both
 * give the same symbols, the same bits consumed and the same invalid code.
 */
#include "compression/huffman_tree.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

template <typename Tree>
constexpr const char *function_name( const char *plain, const char *basalt )
{
	return std::is_same_v<Tree, basalt_huffman_tree_t> ? basalt : plain;
}

/* Deflate trees index their table with the bits in stream order (codes are
 * sent most significant bit first into a least-significant-first stream, so
 * the index is the bit-reversed code); basalt trees with the code itself. */
template <typename Tree>
constexpr bool reversed_lookup = std::is_same_v<Tree, huffman_tree_t>;

template <typename Tree>
void release( Tree *tree )
{
	std::free( tree->lookup_table );
	std::free( tree->code_size_counts );
	std::free( tree->symbols );
	std::free( tree );
}

/* Leaves the tree without codes: every decode fails. */
template <typename Tree>
void clear_codes( Tree *tree )
{
	std::fill_n( tree->code_size_counts, tree->maximum_code_size + 1, 0 );
	tree->lookup_bits       = 0;
	tree->lookup_table[ 0 ] = 0;
}

template <typename Tree>
int initialize( Tree **huffman_tree, int32_t number_of_symbols, uint8_t maximum_code_size, mishap_error_t **error )
{
	const char *function = function_name<Tree>( "huffman_tree_initialize", "basalt_huffman_tree_initialize" );

	if( huffman_tree == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid Huffman tree.", function );
		return -1;
	}
	if( *huffman_tree != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid Huffman tree value already set.", function );
		return -1;
	}
	if( number_of_symbols < 0 || number_of_symbols > HUFFMAN_MAXIMUM_NUMBER_OF_SYMBOLS )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid number of symbols value out of bounds.", function );
		return -1;
	}
	if( maximum_code_size > HUFFMAN_MAXIMUM_CODE_SIZE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid maximum code size value out of bounds.", function );
		return -1;
	}
	auto *tree = static_cast<Tree *>( std::calloc( 1, sizeof( Tree ) ) );

	if( tree == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create Huffman tree.", function );
		return -1;
	}
	tree->maximum_code_size = maximum_code_size;
	tree->number_of_symbols = number_of_symbols;

	/* One entry more than needed, so that no size asks calloc for 0 bytes. */
	tree->symbols = static_cast<int32_t *>( std::calloc( static_cast<size_t>( number_of_symbols ) + 1, sizeof( int32_t ) ) );

	if( tree->symbols == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create symbols.", function );
		release( tree );
		return -1;
	}
	tree->code_size_counts = static_cast<int32_t *>( std::calloc( static_cast<size_t>( maximum_code_size ) + 1, sizeof( int32_t ) ) );

	if( tree->code_size_counts == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create code size counts.", function );
		release( tree );
		return -1;
	}
	const size_t table_entries = size_t { 1 } << std::min( maximum_code_size, HUFFMAN_LOOKUP_MAXIMUM_BITS );

	/* Not cleared: a build fills every entry its index width reaches, and
	 * an index of no bits reads only entry 0. */
	tree->lookup_table = static_cast<uint32_t *>( std::malloc( table_entries * sizeof( uint32_t ) ) );

	if( tree->lookup_table == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create lookup table.", function );
		release( tree );
		return -1;
	}
	tree->lookup_table[ 0 ] = 0;
	*huffman_tree = tree;

	return 1;
}

template <typename Tree>
int free_tree( Tree **huffman_tree, mishap_error_t **error )
{
	if( huffman_tree == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid Huffman tree.", function_name<Tree>( "huffman_tree_free", "basalt_huffman_tree_free" ) );
		return -1;
	}
	if( *huffman_tree != nullptr )
	{
		release( *huffman_tree );
		*huffman_tree = nullptr;
	}
	return 1;
}

/* Fills the lookup table from the counts and sorted symbols of a valid build. */
template <typename Tree>
void fill_lookup_table( Tree *tree, unsigned longest_code_size )
{
	const unsigned lookup_bits = std::min<unsigned>( { longest_code_size, tree->maximum_code_size, HUFFMAN_LOOKUP_MAXIMUM_BITS } );

	tree->lookup_bits = static_cast<uint8_t>( lookup_bits );

	/* Codes in order fill the front of a table indexed by the code itself,
	 * so only the rest needs clearing; reversed codes land anywhere. */
	size_t covered = 0;

	if constexpr( !reversed_lookup<Tree> )
	{
		for( unsigned size = 1; size <= lookup_bits; size++ )
		{
			covered += static_cast<size_t>( tree->code_size_counts[ size ] ) << ( lookup_bits - size );
		}
	}
	std::fill( tree->lookup_table + covered, tree->lookup_table + ( size_t { 1 } << lookup_bits ), 0 );

	if constexpr( !reversed_lookup<Tree> )
	{
		/* Each code's entries are the run that follows the previous code's:
		 * the table is written front to back, in runs of one length per
		 * code size. */
		uint32_t *out = tree->lookup_table;
		int32_t index = 0;

		for( unsigned size = 1; size <= lookup_bits; size++ )
		{
			const int32_t count    = tree->code_size_counts[ size ];
			const int32_t *symbols = &( tree->symbols[ index ] );
			const uint32_t span    = uint32_t { 1 } << ( lookup_bits - size );
			const uint32_t sized   = size << 16;

			if( span == 1 )
			{
				for( int32_t position = 0; position < count; position++ )
				{
					out[ position ] = static_cast<uint32_t>( symbols[ position ] ) | sized;
				}
			}
			else if( span == 2 )
			{
				for( int32_t position = 0; position < count; position++ )
				{
					out[ 2 * position ]     = static_cast<uint32_t>( symbols[ position ] ) | sized;
					out[ 2 * position + 1 ] = static_cast<uint32_t>( symbols[ position ] ) | sized;
				}
			}
			else
			{
				/* Four entries at a time: span is a multiple of 4. */
				for( int32_t position = 0; position < count; position++ )
				{
					const uint32_t entry = static_cast<uint32_t>( symbols[ position ] ) | sized;
					uint32_t *run        = &( out[ static_cast<size_t>( position ) * span ] );

					for( uint32_t filled = 0; filled < span; filled += 4 )
					{
						run[ filled ]     = entry;
						run[ filled + 1 ] = entry;
						run[ filled + 2 ] = entry;
						run[ filled + 3 ] = entry;
					}
				}
			}
			out += static_cast<size_t>( count ) * span;
			index += count;
		}
		return;
	}
	/* first: the canonical code of the first symbol of each size. */
	uint32_t first = 0;
	int32_t index  = 0;

	for( unsigned size = 1; size <= lookup_bits; size++ )
	{
		const int32_t count = tree->code_size_counts[ size ];

		for( int32_t position = 0; position < count; position++ )
		{
			const uint32_t code     = first + static_cast<uint32_t>( position );
			const uint32_t entry    = static_cast<uint32_t>( tree->symbols[ index + position ] ) | ( size << 16 );
			const uint32_t span     = uint32_t { 1 } << ( lookup_bits - size );
			const uint32_t reversed = huffman_internal_reverse_bits( code, size );

			for( uint32_t high = 0; high < span; high++ )
			{
				tree->lookup_table[ reversed | ( high << size ) ] = entry;
			}
		}
		index += count;
		first  = ( first + static_cast<uint32_t>( count ) ) * 2;
	}
}

template <typename Tree>
int build( Tree *tree, const uint8_t *code_sizes_array, int32_t number_of_code_sizes, mishap_error_t **error, bool lookup = true )
{
	const char *function = function_name<Tree>( "huffman_tree_build", "basalt_huffman_tree_build" );

	if( tree == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid Huffman tree.", function );
		return -1;
	}
	if( code_sizes_array == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid code sizes array.", function );
		return -1;
	}
	/* More sizes than the tree holds symbols would write past its array. */
	if( number_of_code_sizes < 0 || number_of_code_sizes > tree->number_of_symbols )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid number of code sizes value out of bounds.", function );
		return -1;
	}
	const unsigned maximum_code_size = tree->maximum_code_size;
	int32_t *counts                  = tree->code_size_counts;
	unsigned longest_code_size       = 0;

	for( int32_t symbol = 0; symbol < number_of_code_sizes; symbol++ )
	{
		longest_code_size = std::max<unsigned>( longest_code_size, code_sizes_array[ symbol ] );
	}
	if( longest_code_size > maximum_code_size )
	{
		const int32_t symbol = static_cast<int32_t>(
		    std::find_if( code_sizes_array, code_sizes_array + number_of_code_sizes,
		                  [ & ]( uint8_t code_size ) { return code_size > maximum_code_size; } )
		    - code_sizes_array );

		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid symbol: %d code size: %u value out of bounds.", function, symbol, code_sizes_array[ symbol ] );
		clear_codes( tree );
		return -1;
	}
	/* Four sets of counts side by side: with one, each symbol of the size
	 * just counted would wait for the previous increment to be stored. */
	int32_t partial[ 4 ][ HUFFMAN_MAXIMUM_CODE_SIZE + 1 ] = {};
	int32_t symbol = 0;

	for( ; number_of_code_sizes - symbol >= 4; symbol += 4 )
	{
		partial[ 0 ][ code_sizes_array[ symbol ] ]++;
		partial[ 1 ][ code_sizes_array[ symbol + 1 ] ]++;
		partial[ 2 ][ code_sizes_array[ symbol + 2 ] ]++;
		partial[ 3 ][ code_sizes_array[ symbol + 3 ] ]++;
	}
	for( ; symbol < number_of_code_sizes; symbol++ )
	{
		partial[ 0 ][ code_sizes_array[ symbol ] ]++;
	}
	for( unsigned code_size = 0; code_size <= maximum_code_size; code_size++ )
	{
		counts[ code_size ] = partial[ 0 ][ code_size ] + partial[ 1 ][ code_size ] + partial[ 2 ][ code_size ] + partial[ 3 ][ code_size ];
	}
	if( counts[ 0 ] == number_of_code_sizes )
	{
		clear_codes( tree );
		return 0;
	}
	/* left: codes of the current size still free; an incomplete code leaves
	 * some, an over-subscribed one needs more than exist. */
	int64_t left = 1;

	for( unsigned code_size = 1; code_size <= maximum_code_size; code_size++ )
	{
		left = left * 2 - counts[ code_size ];

		if( left < 0 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: code sizes are over-subscribed.", function );
			clear_codes( tree );
			return -1;
		}
	}
	/* offsets[s]: where the next symbol of size s goes in the sorted symbols. */
	int32_t offsets[ HUFFMAN_MAXIMUM_CODE_SIZE + 2 ] = {};

	for( unsigned code_size = 1; code_size < maximum_code_size; code_size++ )
	{
		offsets[ code_size + 1 ] = offsets[ code_size ] + counts[ code_size ];
	}
	/* The sizes eight at a time: a mask of the non-zero ones, whose symbols
	 * are placed in order, skips runs of unused symbols without a branch
	 * per symbol. */
	constexpr uint64_t low_bits = 0x7f7f7f7f7f7f7f7fULL;

	symbol = 0;

	for( ; number_of_code_sizes - symbol >= 8; symbol += 8 )
	{
		uint64_t group = 0;

		std::memcpy( &group, &( code_sizes_array[ symbol ] ), sizeof( group ) );

		/* Bit 7 of each byte: set when the byte is not zero. */
		uint64_t used = ( ( ( group & low_bits ) + low_bits ) | group ) & ~low_bits;

		while( used != 0 )
		{
			const int32_t position   = symbol + std::countr_zero( used ) / 8;
			const unsigned code_size = code_sizes_array[ position ];

			tree->symbols[ offsets[ code_size ]++ ] = position;
			used &= used - 1;
		}
	}
	for( ; symbol < number_of_code_sizes; symbol++ )
	{
		const unsigned code_size = code_sizes_array[ symbol ];

		if( code_size != 0 )
		{
			tree->symbols[ offsets[ code_size ]++ ] = symbol;
		}
	}
	if( lookup )
	{
		fill_lookup_table( tree, longest_code_size );
	}
	else
	{
		tree->lookup_bits       = 0;
		tree->lookup_table[ 0 ] = 0;
	}
	return 1;
}

[[nodiscard]] int stream_read( bit_stream_t *stream, uint8_t bits, mishap_error_t **error )
{
	return bit_stream_read( stream, bits, error );
}

[[nodiscard]] int stream_read( basalt_bit_stream_t *stream, uint8_t bits, mishap_error_t **error )
{
	return basalt_bit_stream_read( stream, bits, error );
}

[[nodiscard]] int stream_get_value( bit_stream_t *stream, uint8_t bits, uint32_t *value, mishap_error_t **error )
{
	return bit_stream_get_value( stream, bits, value, error );
}

[[nodiscard]] int stream_get_value( basalt_bit_stream_t *stream, uint8_t bits, uint32_t *value, mishap_error_t **error )
{
	return basalt_bit_stream_get_value( stream, bits, value, error );
}

template <typename Tree, typename Stream>
int get_symbol( Tree *tree, Stream *bit_stream, uint32_t *symbol, mishap_error_t **error )
{
	const char *function = function_name<Tree>( "huffman_tree_get_symbol_from_bit_stream",
	                                             "basalt_huffman_tree_get_symbol_from_bit_stream" );

	if( tree == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid Huffman tree.", function );
		return -1;
	}
	if( bit_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid bit stream.", function );
		return -1;
	}
	if( symbol == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid symbol.", function );
		return -1;
	}
	const uint8_t maximum_code_size = tree->maximum_code_size;

	/* Load what the longest code needs; only the code's own bits are taken. */
	while( bit_stream->bit_buffer_size < maximum_code_size )
	{
		const int result = stream_read( bit_stream, maximum_code_size, error );

		if( result == -1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
			 "%s: unable to read bits.", function );
			return -1;
		}
		if( result == 0 )
		{
			break;
		}
	}
	/* The basalt stream supplies zero bits past the end: its limit is always
	 * the longest code; the byte stream's shrinks to the bits it holds. */
	unsigned limit = maximum_code_size;

	if constexpr( std::is_same_v<Stream, bit_stream_t> )
	{
		limit = std::min<unsigned>( limit, bit_stream->bit_buffer_size );
	}
	/* The next limit bits, first bit most significant, give the same symbol
	 * and code size through the table as bit by bit through the walk. */
	constexpr bool least_significant_first_tree = reversed_lookup<Tree>;
	bool least_significant_first                = false;

	if constexpr( std::is_same_v<Stream, bit_stream_t> )
	{
		least_significant_first = bit_stream->storage_type == BIT_STREAM_STORAGE_TYPE_BYTE_FRONT_TO_BACK;
	}
	if( bit_stream->bit_buffer_size <= 32 && limit <= bit_stream->bit_buffer_size
	 && least_significant_first == least_significant_first_tree )
	{
		const uint32_t buffer = bit_stream->bit_buffer;
		const unsigned held   = bit_stream->bit_buffer_size;
		const uint32_t mask   = limit >= 32 ? 0xffffffffUL : ( uint32_t { 1 } << limit ) - 1;
		uint32_t code_bits    = 0;
		uint32_t entry        = 0;

		if( least_significant_first )
		{
			code_bits = huffman_internal_reverse_bits( buffer & mask, limit );
		}
		else
		{
			code_bits = static_cast<uint32_t>( ( static_cast<uint64_t>( buffer ) >> ( held - limit ) ) & mask );
		}
		const unsigned lookup_bits = tree->lookup_bits;

		/* A tree without codes has a lookup table of one entry (0 bits), so
		 * the shift can be 32 for codes of up to 32 bits: done in 64 bits. */
		if( limit >= lookup_bits )
		{
			const uint32_t index = least_significant_first ? buffer & ( ( uint32_t { 1 } << lookup_bits ) - 1 )
			                                               : static_cast<uint32_t>( uint64_t { code_bits } >> ( limit - lookup_bits ) );
			entry = tree->lookup_table[ index ];
		}
		unsigned code_size = entry >> 16;
		uint32_t found     = entry & 0xffff;
		uint32_t code      = 0;
		bool matched       = code_size != 0 && code_size <= limit;

		if( !matched )
		{
			matched = huffman_internal_walk( tree, code_bits, limit, found, code_size, code );
		}
		/* The walk takes the code's bits, or all it looked at when none matched. */
		uint32_t taken = 0;

		if( code_size > 0 && stream_get_value( bit_stream, static_cast<uint8_t>( code_size ), &taken, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve value from bit stream.", function );
			return -1;
		}
		if( !matched )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: invalid Huffman code: 0x%08x.", function, code );
			return -1;
		}
		*symbol = found;
		return 1;
	}
	int64_t code  = 0;
	int64_t first = 0;
	int64_t index = 0;

	for( unsigned code_size = 1; code_size <= limit; code_size++ )
	{
		uint32_t bit = 0;

		if( stream_get_value( bit_stream, 1, &bit, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve value from bit stream.", function );
			return -1;
		}
		code = code * 2 + bit;

		const int64_t count = tree->code_size_counts[ code_size ];

		if( code - count < first )
		{
			*symbol = static_cast<uint32_t>( tree->symbols[ index + code - first ] );
			return 1;
		}
		index += count;
		first  = ( first + count ) * 2;
	}
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
	 "%s: invalid Huffman code: 0x%08x.", function, static_cast<uint32_t>( code ) );
	return -1;
}

} // namespace

int huffman_tree_initialize(
	huffman_tree_t **huffman_tree,
	int32_t number_of_symbols,
	uint8_t maximum_code_size,
	mishap_error_t **error )
{
	return initialize( huffman_tree, number_of_symbols, maximum_code_size, error );
}

int huffman_tree_free(
	huffman_tree_t **huffman_tree,
	mishap_error_t **error )
{
	return free_tree( huffman_tree, error );
}

int huffman_tree_build(
	huffman_tree_t *huffman_tree,
	const uint8_t *code_sizes_array,
	int32_t number_of_code_sizes,
	mishap_error_t **error )
{
	return build( huffman_tree, code_sizes_array, number_of_code_sizes, error );
}

int huffman_internal_tree_build_without_lookup(
	huffman_tree_t *huffman_tree,
	const uint8_t *code_sizes_array,
	int32_t number_of_code_sizes,
	mishap_error_t **error )
{
	return build( huffman_tree, code_sizes_array, number_of_code_sizes, error, false );
}

int huffman_tree_get_symbol_from_bit_stream(
	huffman_tree_t *huffman_tree,
	bit_stream_t *bit_stream,
	uint32_t *symbol,
	mishap_error_t **error )
{
	return get_symbol( huffman_tree, bit_stream, symbol, error );
}

int basalt_huffman_tree_initialize(
	basalt_huffman_tree_t **huffman_tree,
	int32_t number_of_symbols,
	uint8_t maximum_code_size,
	mishap_error_t **error )
{
	return initialize( huffman_tree, number_of_symbols, maximum_code_size, error );
}

int basalt_huffman_tree_free(
	basalt_huffman_tree_t **huffman_tree,
	mishap_error_t **error )
{
	return free_tree( huffman_tree, error );
}

int basalt_huffman_tree_build(
	basalt_huffman_tree_t *huffman_tree,
	const uint8_t *code_sizes_array,
	int32_t number_of_code_sizes,
	mishap_error_t **error )
{
	return build( huffman_tree, code_sizes_array, number_of_code_sizes, error );
}

int basalt_huffman_tree_get_symbol_from_bit_stream(
	basalt_huffman_tree_t *huffman_tree,
	basalt_bit_stream_t *bit_stream,
	uint32_t *symbol,
	mishap_error_t **error )
{
	return get_symbol( huffman_tree, bit_stream, symbol, error );
}
