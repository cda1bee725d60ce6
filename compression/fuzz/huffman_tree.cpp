/* Huffman table build: any list of code sizes either fails cleanly or gives a
 * lookup table that agrees with the bit-by-bit walk on every index, and
 * decoding arbitrary bits through the public walk never reads out of bounds. */
#include <cstdlib>
#include <vector>

#include "compression/huffman_tree.h"

namespace {

template <typename Tree>
void check_table( const Tree *tree, bool reversed )
{
	const unsigned bits = tree->lookup_bits;

	for( uint32_t index = 0; index < ( uint32_t { 1 } << bits ); index++ )
	{
		const uint32_t code_bits = reversed ? huffman_internal_reverse_bits( index, bits ) : index;
		uint32_t symbol          = 0;
		unsigned code_size       = 0;
		uint32_t code            = 0;
		const uint32_t entry     = tree->lookup_table[ index ];
		const bool found         = huffman_internal_walk( tree, code_bits, bits, symbol, code_size, code );

		if( found ? entry != ( symbol | ( code_size << 16 ) ) : ( entry >> 16 ) != 0 )
		{
			std::abort();
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 3 )
	{
		return 0;
	}
	const uint8_t maximum_code_size = data[ 0 ] % 18;
	const int32_t number_of_symbols = 1 + data[ 1 ] % 64 * 8;
	const size_t sizes_count        = size - 2 < 520 ? size - 2 : 520;
	std::vector<uint8_t> sizes( data + 2, data + 2 + sizes_count );

	for( auto &code_size : sizes )
	{
		code_size %= 18;
	}
	huffman_tree_t *plain         = nullptr;
	basalt_huffman_tree_t *basalt = nullptr;

	if( huffman_tree_initialize( &plain, number_of_symbols, maximum_code_size, nullptr ) != 1
	 || basalt_huffman_tree_initialize( &basalt, number_of_symbols, maximum_code_size, nullptr ) != 1 )
	{
		std::abort();
	}
	const int32_t count = static_cast<int32_t>( sizes.size() );
	const int result    = huffman_tree_build( plain, sizes.data(), count, nullptr );

	if( basalt_huffman_tree_build( basalt, sizes.data(), count, nullptr ) != result )
	{
		std::abort();
	}
	check_table( plain, true );
	check_table( basalt, false );

	/* Decode the sizes' bytes as a bit stream through both walks. */
	bit_stream_t *bits                = nullptr;
	basalt_bit_stream_t *basalt_bits  = nullptr;

	if( bit_stream_initialize( &bits, data + 2, size - 2, nullptr ) != 1
	 || basalt_bit_stream_initialize( &basalt_bits, data + 2, size - 2, nullptr ) != 1 )
	{
		std::abort();
	}
	uint32_t symbol = 0;

	for( int round = 0; round < 64; round++ )
	{
		if( huffman_tree_get_symbol_from_bit_stream( plain, bits, &symbol, nullptr ) != 1 )
		{
			break;
		}
	}
	for( int round = 0; round < 64; round++ )
	{
		if( basalt_huffman_tree_get_symbol_from_bit_stream( basalt, basalt_bits, &symbol, nullptr ) != 1 )
		{
			break;
		}
	}
	bit_stream_free( &bits, nullptr );
	basalt_bit_stream_free( &basalt_bits, nullptr );
	huffman_tree_free( &plain, nullptr );
	basalt_huffman_tree_free( &basalt, nullptr );
	return 0;
}
