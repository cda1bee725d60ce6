/*
 * Canonical Huffman codes (RFC 1951 section 3.2.2) built from a list of code
 * sizes: codes of one size are consecutive in symbol order, shorter codes come
 * first. huffman_tree_t serves the deflate decoder with bit_stream_t;
 * basalt_huffman_tree_t serves LZX and LZXPRESS with basalt_bit_stream_t. One
 * implementation serves both.
 *
 * Incomplete codes are accepted: a code that no symbol holds fails when it is
 * decoded, as does any code of a tree built from sizes that are all zero.
 *
 * Besides the counts and the sorted symbols, a build fills a lookup table for
 * the decoders' fast paths: indexed by the next lookup_bits bits (in stream
 * order for bit-reversed deflate codes, as a number for most-significant-first
 * streams), an entry holds the symbol in bits 0-15 and its code size in bits
 * 16-23. Size 0 means that no code of lookup_bits bits or fewer matches, and
 * the decoder walks the code sizes from the counts (huffman_internal_walk).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "compression/bit_stream.h"
#include "core/mishap_error.h"

/* The largest lookup table index: 2 KiB entries cover all but rare codes. */
inline constexpr uint8_t HUFFMAN_LOOKUP_MAXIMUM_BITS = 11;

/* Largest number of symbols and code size a tree can be created for. */
inline constexpr int32_t HUFFMAN_MAXIMUM_NUMBER_OF_SYMBOLS = 1024;
inline constexpr uint8_t HUFFMAN_MAXIMUM_CODE_SIZE        = 32;

typedef struct huffman_tree huffman_tree_t;

struct huffman_tree
{
	uint8_t maximum_code_size;  /* longest code in bits, 0 to 32 */
	int32_t *symbols;           /* symbols with a code, by code size, then by value */
	int32_t *code_size_counts;  /* maximum_code_size + 1 entries: symbols per code size; [0] those without */
	int32_t number_of_symbols;  /* entries in symbols: the most code sizes a build takes */
	uint8_t lookup_bits;        /* index width of lookup_table for the current build */
	uint32_t *lookup_table;     /* symbol | code size << 16, 1 << lookup_bits entries */
};

typedef struct basalt_huffman_tree basalt_huffman_tree_t;

struct basalt_huffman_tree
{
	uint8_t maximum_code_size;  /* longest code in bits, 0 to 32 */
	int32_t *symbols;           /* symbols with a code, by code size, then by value */
	int32_t *code_size_counts;  /* maximum_code_size + 1 entries: symbols per code size; [0] those without */
	int32_t number_of_symbols;  /* entries in symbols: the most code sizes a build takes */
	uint8_t lookup_bits;        /* index width of lookup_table for the current build */
	uint32_t *lookup_table;     /* symbol | code size << 16, 1 << lookup_bits entries */
};

[[nodiscard]] int huffman_tree_initialize(
	huffman_tree_t **huffman_tree,
	int32_t number_of_symbols,
	uint8_t maximum_code_size,
	mishap_error_t **error );

int huffman_tree_free(
	huffman_tree_t **huffman_tree,
	mishap_error_t **error );

/* Returns 1 when built, 0 when every code size is 0 (no codes), -1 on failure. */
[[nodiscard]] int huffman_tree_build(
	huffman_tree_t *huffman_tree,
	const uint8_t *code_sizes_array,
	int32_t number_of_code_sizes,
	mishap_error_t **error );

/* huffman_tree_build without the lookup table, for a decoder that decodes
 * with tables of its own and leaves only rare symbols to the tree: the index
 * width is 0, so every decode through the tree walks the counts. Saves the
 * table's fill for trees built once per block. */
[[nodiscard]] int huffman_internal_tree_build_without_lookup(
	huffman_tree_t *huffman_tree,
	const uint8_t *code_sizes_array,
	int32_t number_of_code_sizes,
	mishap_error_t **error );

[[nodiscard]] int huffman_tree_get_symbol_from_bit_stream(
	huffman_tree_t *huffman_tree,
	bit_stream_t *bit_stream,
	uint32_t *symbol,
	mishap_error_t **error );

[[nodiscard]] int basalt_huffman_tree_initialize(
	basalt_huffman_tree_t **huffman_tree,
	int32_t number_of_symbols,
	uint8_t maximum_code_size,
	mishap_error_t **error );

int basalt_huffman_tree_free(
	basalt_huffman_tree_t **huffman_tree,
	mishap_error_t **error );

[[nodiscard]] int basalt_huffman_tree_build(
	basalt_huffman_tree_t *huffman_tree,
	const uint8_t *code_sizes_array,
	int32_t number_of_code_sizes,
	mishap_error_t **error );

[[nodiscard]] int basalt_huffman_tree_get_symbol_from_bit_stream(
	basalt_huffman_tree_t *huffman_tree,
	basalt_bit_stream_t *bit_stream,
	uint32_t *symbol,
	mishap_error_t **error );

/* Where a canonical walk stands after the sizes up to size found no code:
 * the first code and the symbols' index of the next size. A walk that a
 * lookup table of size index bits sends on may start there. */
struct huffman_walk_start
{
	unsigned size = 0;
	int64_t first = 0;
	int64_t index = 0;
};

template <typename Tree>
inline huffman_walk_start huffman_internal_walk_start( const Tree *tree, unsigned size )
{
	huffman_walk_start start;

	start.size = size;

	for( unsigned passed = 1; passed <= size; passed++ )
	{
		const int64_t count = tree->code_size_counts[ passed ];

		start.index += count;
		start.first  = ( start.first + count ) * 2;
	}
	return start;
}

/* The canonical walk over the counts, for the fast paths' rare cases. code_bits
 * holds the next limit bits with the first one as the most significant bit.
 * Returns true with the symbol and its code size, or false with the code that
 * limit bits spell (the value of the "invalid Huffman code" message). A walk
 * from a start (at most limit) takes the sizes after it only, where no code
 * of the sizes up to it matches. */
template <typename Tree>
inline bool huffman_internal_walk(
	const Tree *tree,
	uint32_t code_bits,
	unsigned limit,
	uint32_t &symbol,
	unsigned &code_size,
	uint32_t &code,
	const huffman_walk_start &start = {} )
{
	/* The first start.size bits, as the steps below would have read them. */
	const uint64_t read_mask = ( uint64_t { 1 } << start.size ) - 1;
	int64_t value            = start.size == 0 ? 0 : static_cast<int64_t>( ( code_bits >> ( limit - start.size ) ) & read_mask );
	int64_t first = start.first;
	int64_t index = start.index;

	for( unsigned size = start.size + 1; size <= limit; size++ )
	{
		value = value * 2 + ( ( code_bits >> ( limit - size ) ) & 1 );

		const int64_t count = tree->code_size_counts[ size ];

		/* value >= first holds at every size of a code that is not
		 * over-subscribed, so the index stays inside the symbols. */
		if( value - count < first )
		{
			symbol    = static_cast<uint32_t>( tree->symbols[ index + value - first ] );
			code_size = size;
			return true;
		}
		index += count;
		first  = ( first + count ) * 2;
	}
	code      = static_cast<uint32_t>( value );
	code_size = limit;
	return false;
}

/* Reverses the low count bits of value (count up to 32). */
constexpr uint32_t huffman_internal_reverse_bits( uint32_t value, unsigned count ) noexcept
{
	uint32_t reversed = 0;

	for( unsigned bit = 0; bit < count; bit++ )
	{
		reversed = ( reversed << 1 ) | ( ( value >> bit ) & 1 );
	}
	return reversed;
}
