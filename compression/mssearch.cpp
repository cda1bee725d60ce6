/*
 * Windows Search property value decoding.
 *
 * Scrambling: byte i of a value is XORed with byte (i mod 4) of the key, the
 * value's size XOR 0x4A7C92E6 least significant byte first, and with i mod
 * 256. The pattern repeats every 256 bytes.
 *
 * Run-length compressed UTF-16 text: runs of a count byte, a high byte shared
 * by the run and count low bytes. Truncated runs are cut to the bytes there.
 *
 * Byte-index compression: a 16-bit little-endian uncompressed size, then an
 * LZXPRESS Huffman-like block: 256 bytes of 4-bit code sizes for 512 symbols
 * (low nibble first), then a bit stream of 16-bit little-endian words read
 * most significant bit first, the first two words loaded as one 32-bit value.
 * Symbols below 256 are literals; a symbol 256 + m is a match whose length
 * nibble is the low 4 bits of m (15 takes an extra length byte, and 15 + 255
 * a 16-bit length after it) and whose offset is 2^k plus k bits, k being the
 * high 4 bits of m. The extra length bytes come from the byte stream at the
 * read position, between the bit stream's words.
 *
 * Decoding table: 2048 16-bit entries. Entries 0 to 1023 are looked up by the
 * top 10 bits; codes of 11 to 15 bits continue as a binary tree stored in
 * entries 1024 to 2047. An entry is 0 (unassigned), a symbol entry
 * (symbol x 16 + code size) or a tree entry (0x8000 + index of a pair: the
 * child for a 0 bit, the child for a 1 bit after it). Every unassigned entry
 * that a code reaches fails the decoding, so no input can read an unset slot.
 */
#include "compression/mssearch.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "compression/argument_checks.h"
#include "compression/match_copy.h"
#include "core/byte_order.h"

namespace {

constexpr uint32_t mssearch_scramble_constant = 0x4a7c92e6UL;

/* Byte-index layout: size field, code sizes of 512 symbols, the first two
 * words of the bit stream. */
constexpr size_t mssearch_size_field_size      = 2;
constexpr size_t mssearch_number_of_symbols    = 512;
constexpr size_t mssearch_code_sizes_end       = mssearch_size_field_size + mssearch_number_of_symbols / 2;
constexpr size_t mssearch_bit_stream_start     = mssearch_code_sizes_end + 4;
static_assert( mssearch_code_sizes_end == 258 && mssearch_bit_stream_start == 262 );

constexpr int mssearch_maximum_code_size        = 15;
constexpr int mssearch_lookup_bits              = 10;
constexpr size_t mssearch_lookup_size           = size_t{ 1 } << mssearch_lookup_bits;
constexpr size_t mssearch_table_size            = 2 * mssearch_lookup_size;
constexpr uint16_t mssearch_tree_entry_flag     = 0x8000;

/* The tree holds codes of up to 15 - 10 = 5 bits beyond the lookup. */
constexpr int mssearch_maximum_tree_steps = mssearch_maximum_code_size - mssearch_lookup_bits;

/* A match symbol's extended length: a length nibble of 15 plus a byte of
 * 255 announces a 16-bit length. */
constexpr uint32_t mssearch_extended_length = 15 + 255;

using mssearch_table = std::array<uint16_t, mssearch_table_size>;

/* Builds the decoding table from the code sizes. Fails as the caller's
 * function when the sizes cannot form a table. */
bool mssearch_internal_build_table(
	const uint8_t *code_sizes,
	mssearch_table &table,
	const char *function,
	mishap_error_t **error )
{
	std::array<size_t, mssearch_maximum_code_size + 1> counts{};

	for( size_t index = 0; index < mssearch_number_of_symbols / 2; index++ )
	{
		counts[ code_sizes[ index ] & 0x0f ]++;
		counts[ code_sizes[ index ] >> 4 ]++;
	}
	if( counts[ 0 ] >= mssearch_number_of_symbols - 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: first nibble count table entry value exceeds maximum.", function );
		return false;
	}
	/* Code-space test from the longest codes up: pairs of codes of one size
	 * make one code of the size above. */
	size_t code_space = 0;

	for( int size = mssearch_maximum_code_size; size >= 1; size-- )
	{
		code_space += counts[ size ];

		if( code_space == 1 )
		{
			break;
		}
		code_space /= 2;
	}
	if( code_space != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: nibble count value exceeds maximum.", function );
		return false;
	}
	/* Sorted list in entries 0 to total - 1: by code size, then symbol. */
	std::array<size_t, mssearch_maximum_code_size + 1> positions{};

	for( int size = 1; size <= mssearch_maximum_code_size; size++ )
	{
		positions[ size ] = positions[ size - 1 ] + counts[ size ];
	}
	size_t total = positions[ mssearch_maximum_code_size ];

	for( size_t symbol = mssearch_number_of_symbols; symbol-- > 0; )
	{
		const uint8_t byte = code_sizes[ symbol / 2 ];
		const int size     = ( symbol & 1 ) ? byte >> 4 : byte & 0x0f;

		if( size != 0 )
		{
			positions[ size ]--;
			table[ positions[ size ] ] = static_cast<uint16_t>( symbol * 16 + size );
		}
	}
	/* Tree for the codes of 11 to 15 bits, built from the longest codes
	 * down in entries 1024 to 2047: at each size, first one tree entry for
	 * every pair of nodes of the size below (all made in the previous step),
	 * then the symbols of this size. The sorted list (at most 512 entries)
	 * lies below 1024 and is never overwritten here. */
	size_t next   = mssearch_table_size;
	size_t pair   = mssearch_table_size;
	size_t lookup = mssearch_lookup_size;

	for( int size = mssearch_maximum_code_size; size > mssearch_lookup_bits; size-- )
	{
		const size_t level_start = next;

		while( pair > level_start )
		{
			if( next <= mssearch_lookup_size )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: nibble count value exceeds maximum.", function );
				return false;
			}
			pair -= 2;
			next -= 1;
			table[ next ] = static_cast<uint16_t>( mssearch_tree_entry_flag + pair );
		}
		for( size_t count = 0; count < counts[ size ]; count++ )
		{
			if( next <= mssearch_lookup_size )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: nibble count value exceeds maximum.", function );
				return false;
			}
			total -= 1;
			next  -= 1;
			table[ next ] = table[ total ];
		}
	}
	/* The tree's roots: one lookup entry per pair of 11-bit nodes, at the
	 * top of the lookup (the highest 10-bit prefixes). At most 512 of them,
	 * since next never went below 1024. */
	while( next < pair )
	{
		pair   -= 2;
		lookup -= 1;
		table[ lookup ] = static_cast<uint16_t>( mssearch_tree_entry_flag + pair );
	}
	/* Codes of 1 to 10 bits fill 2^(10 - size) lookup entries each. Their
	 * room is checked first, so filling from the top never overwrites a
	 * sorted entry that is still to be read. */
	size_t lookup_needed = 0;

	for( int size = 1; size <= mssearch_lookup_bits; size++ )
	{
		lookup_needed += counts[ size ] << ( mssearch_lookup_bits - size );
	}
	if( lookup_needed > lookup )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: nibble count value exceeds maximum.", function );
		return false;
	}
	while( total > 0 )
	{
		total -= 1;

		const uint16_t entry = table[ total ];
		const size_t span    = mssearch_lookup_size >> ( entry & 0x0f );

		lookup -= span;

		for( size_t index = 0; index < span; index++ )
		{
			table[ lookup + index ] = entry;
		}
	}
	/* Entries below lookup are unassigned: clear what the sorted list left
	 * there, so that a code reaching them fails instead of decoding. */
	std::fill( table.begin(), table.begin() + static_cast<std::ptrdiff_t>( lookup ), uint16_t{ 0 } );

	return true;
}

} // namespace

int mssearch_decode(
	uint8_t *decoded_data,
	size_t decoded_data_size,
	const uint8_t *encoded_data,
	size_t encoded_data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "mssearch_decode";

	if( decoded_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid decoded data.", function );
		return -1;
	}
	if( encoded_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid encoded data.", function );
		return -1;
	}
	if( encoded_data_size > static_cast<size_t>( INT64_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid encoded data size value exceeds maximum.", function );
		return -1;
	}
	if( decoded_data_size < encoded_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: data size value too small.", function );
		return -1;
	}
	const uint32_t key = static_cast<uint32_t>( encoded_data_size ) ^ mssearch_scramble_constant;

	std::array<uint8_t, 256> pattern;

	for( size_t index = 0; index < pattern.size(); index++ )
	{
		pattern[ index ] = static_cast<uint8_t>( ( key >> ( 8 * ( index % 4 ) ) ) ^ index );
	}
	for( size_t offset = 0; offset < encoded_data_size; offset++ )
	{
		decoded_data[ offset ] = encoded_data[ offset ] ^ pattern[ offset % pattern.size() ];
	}
	return 1;
}

int mssearch_get_run_length_uncompressed_utf16_string_size(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	size_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "mssearch_get_run_length_uncompressed_utf16_string_size";

	if( !compression_internal_check_size_arguments( function, compressed_data, compressed_data_size, uncompressed_data_size, error ) )
	{
		return -1;
	}
	size_t size   = 0;
	size_t offset = 0;

	while( offset < compressed_data_size )
	{
		size_t count = compressed_data[ offset++ ];

		/* A run needs its high byte and at least one low byte. */
		if( compressed_data_size - offset < 2 )
		{
			break;
		}
		count   = std::min( count, compressed_data_size - offset - 1 );
		size   += 2 * count;
		offset += count + 1;
	}
	*uncompressed_data_size = size;

	return 1;
}

int mssearch_decompress_run_length_compressed_utf16_string(
	uint8_t *utf16_stream,
	size_t utf16_stream_size,
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "mssearch_decompress_run_length_compressed_utf16_string";

	if( !compression_internal_check_uncompressed_data( function, utf16_stream, utf16_stream_size, error )
	 || !compression_internal_check_compressed_data( function, compressed_data, compressed_data_size, error ) )
	{
		return -1;
	}
	size_t stream_offset = 0;
	size_t offset        = 0;

	while( offset < compressed_data_size )
	{
		size_t count = compressed_data[ offset++ ];

		if( compressed_data_size - offset < 2 )
		{
			break;
		}
		const uint8_t high_byte = compressed_data[ offset++ ];

		count = std::min( count, compressed_data_size - offset );

		for( size_t index = 0; index < count; index++ )
		{
			if( utf16_stream_size - stream_offset < 2 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: uncompressed data size value too small.", function );
				return -1;
			}
			utf16_stream[ stream_offset++ ] = compressed_data[ offset++ ];
			utf16_stream[ stream_offset++ ] = high_byte;
		}
	}
	return 1;
}

int mssearch_get_byte_index_uncompressed_size(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	size_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "mssearch_get_byte_index_uncompressed_size";

	if( !compression_internal_check_size_arguments( function, compressed_data, compressed_data_size, uncompressed_data_size, error ) )
	{
		return -1;
	}
	if( compressed_data_size < mssearch_size_field_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: compressed data size value too small.", function );
		return -1;
	}
	*uncompressed_data_size = byte_order::load_little_endian<uint16_t>( compressed_data );

	return 1;
}

int mssearch_decompress_byte_indexed_compressed_data(
	uint8_t *uncompressed_data,
	size_t uncompressed_data_size,
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "mssearch_decompress_byte_indexed_compressed_data";

	if( !compression_internal_check_uncompressed_data( function, uncompressed_data, uncompressed_data_size, error )
	 || !compression_internal_check_compressed_data( function, compressed_data, compressed_data_size, error ) )
	{
		return -1;
	}
	if( compressed_data_size < mssearch_size_field_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: compressed data size value too small.", function );
		return -1;
	}
	const size_t output_size = byte_order::load_little_endian<uint16_t>( compressed_data );

	if( output_size > uncompressed_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: uncompressed data size value too small.", function );
		return -1;
	}
	if( compressed_data_size < mssearch_code_sizes_end )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: compressed data size value too small.", function );
		return -1;
	}
	mssearch_table table{};

	if( !mssearch_internal_build_table( &( compressed_data[ mssearch_size_field_size ] ), table, function, error ) )
	{
		return -1;
	}
	if( compressed_data_size < mssearch_bit_stream_start )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: compressed data size value too small.", function );
		return -1;
	}
	/* The next code starts at the top bit; bit_count counts the bits held
	 * beyond the top 16, so at least 16 bits (any code) are there whenever
	 * it is 0 or more. */
	uint32_t bits = ( static_cast<uint32_t>( byte_order::load_little_endian<uint16_t>( &( compressed_data[ 258 ] ) ) ) << 16 )
	              | byte_order::load_little_endian<uint16_t>( &( compressed_data[ 260 ] ) );
	int bit_count        = 16;
	size_t input_offset  = mssearch_bit_stream_start;
	size_t output_offset = 0;

	const auto refill = [ & ]() -> bool {
		if( bit_count >= 0 )
		{
			return true;
		}
		if( compressed_data_size - input_offset < 2 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: compressed data size value too small.", function );
			return false;
		}
		bits         += static_cast<uint32_t>( byte_order::load_little_endian<uint16_t>( &( compressed_data[ input_offset ] ) ) )
		                << -bit_count;
		input_offset += 2;
		bit_count    += 16;

		return true;
	};

	while( input_offset < compressed_data_size )
	{
		uint16_t entry = table[ bits >> ( 32 - mssearch_lookup_bits ) ];
		int code_size  = mssearch_lookup_bits;

		/* Codes longer than 10 bits: one more bit per tree step. The symbol
		 * reached must carry the size of the bits walked, which any table of
		 * real codes gives; anything else ends the decoding. */
		for( int step = 0; ( entry & mssearch_tree_entry_flag ) != 0; step++ )
		{
			const size_t index = static_cast<size_t>( entry & 0x7fff ) + ( ( bits >> ( 31 - code_size ) ) & 1 );

			code_size++;

			if( step >= mssearch_maximum_tree_steps || index >= mssearch_table_size )
			{
				entry = 0;
				break;
			}
			entry = table[ index ];

			if( entry != 0 && ( entry & mssearch_tree_entry_flag ) == 0 && ( entry & 0x0f ) != code_size )
			{
				entry = 0;
			}
		}
		if( entry == 0 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: compression value table index value exceeds maximum.", function );
			return -1;
		}
		code_size = entry & 0x0f;

		bits     <<= code_size;
		bit_count -= code_size;

		if( !refill() )
		{
			return -1;
		}
		const size_t symbol = entry >> 4;

		if( symbol < 256 )
		{
			if( output_offset >= output_size )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: uncompressed data size value too small.", function );
				return -1;
			}
			uncompressed_data[ output_offset++ ] = static_cast<uint8_t>( symbol );

			continue;
		}
		uint32_t length_nibble = symbol & 0x0f;
		const int offset_bits  = static_cast<int>( ( symbol >> 4 ) & 0x0f );

		if( input_offset == compressed_data_size && length_nibble == 0 && offset_bits == 0 )
		{
			return 1;
		}
		size_t distance = size_t{ 1 } << offset_bits;

		if( offset_bits > 0 )
		{
			distance  += bits >> ( 32 - offset_bits );
			bits     <<= offset_bits;
			bit_count -= offset_bits;
		}
		if( length_nibble == 15 )
		{
			if( compressed_data_size - input_offset < 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: compressed data size value too small.", function );
				return -1;
			}
			length_nibble += compressed_data[ input_offset++ ];

			if( length_nibble == mssearch_extended_length )
			{
				if( compressed_data_size - input_offset < 2 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
					 "%s: compressed data size value too small.", function );
					return -1;
				}
				length_nibble = byte_order::load_little_endian<uint16_t>( &( compressed_data[ input_offset ] ) );
				input_offset += 2;

				if( length_nibble < mssearch_extended_length )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
					 "%s: invalid compression size value out of bounds.", function );
					return -1;
				}
			}
		}
		/* 32 bits: a 16-bit length word plus 3 must not wrap. */
		const size_t match_size = static_cast<size_t>( length_nibble ) + 3;

		if( !refill() )
		{
			return -1;
		}
		if( match_size > output_size - output_offset )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: uncompressed data size value too small.", function );
			return -1;
		}
		if( distance > output_offset )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: compression offset value exceeds uncompressed data iterator.", function );
			return -1;
		}
		match_copy::forward( &( uncompressed_data[ output_offset ] ), distance, match_size );

		output_offset += match_size;
	}
	return 1;
}
