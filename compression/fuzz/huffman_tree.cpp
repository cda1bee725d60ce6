/* Huffman table build: any list of code sizes, for any alphabet size (those
 * of the decoders: 19, 20, 30, 249, 288, 496, 512 and the largest, and any
 * other) and longest code size, either fails cleanly or gives a lookup table
 * that agrees with the bit-by-bit walk on every index, and decoding arbitrary
 * bits through the public walk never reads out of bounds. */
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
	/* Byte 0: the longest code size (0 to 32) and, in bit 7, one code size
	 * more than the tree holds (which must fail). Byte 1: below 8 one of the
	 * alphabet sizes the decoders use, else a size from 1 to 1024. */
	constexpr int32_t alphabets[] = { 19, 20, 30, 249, 288, 496, 512, HUFFMAN_MAXIMUM_NUMBER_OF_SYMBOLS };
	const uint8_t maximum_code_size = ( data[ 0 ] & 0x7f ) % ( HUFFMAN_MAXIMUM_CODE_SIZE + 1 );
	const int32_t number_of_symbols = data[ 1 ] < 8 ? alphabets[ data[ 1 ] ]
	                                                : 1 + ( ( data[ 1 ] - 8 ) * 4 + data[ 2 ] % 4 ) % HUFFMAN_MAXIMUM_NUMBER_OF_SYMBOLS;
	const size_t sizes_wanted       = static_cast<size_t>( number_of_symbols ) + ( data[ 0 ] >> 7 );
	const size_t sizes_count        = size - 2 < sizes_wanted ? size - 2 : sizes_wanted;
	std::vector<uint8_t> sizes( data + 2, data + 2 + sizes_count );

	/* Sizes up to one more than the longest allowed (which must fail),
	 * mostly the short ones real codes have. */
	const unsigned size_limit = maximum_code_size < 17 ? 18 : maximum_code_size + 2u;

	for( auto &code_size : sizes )
	{
		code_size %= size_limit;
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
