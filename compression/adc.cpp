/*
 * ADC decompression.
 *
 * A sequence of opcodes, each one byte with its operands after it:
 *
 *   1LLLLLLL           literal run of L + 1 bytes (1 to 128), the bytes follow
 *   01LLLLLL dd dd     match of L + 4 bytes (4 to 67), 16-bit big-endian d
 *   00LLLLdd dd        match of L + 3 bytes (3 to 18), 10-bit d
 *
 * A match copies from d + 1 bytes back in the output, forward, so a match
 * longer than its distance repeats its bytes.
 */
#include "compression/adc.h"

#include <cstring>

#include "compression/argument_checks.h"
#include "compression/match_copy.h"
#include "core/byte_order.h"

int adc_decompress(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	uint8_t *uncompressed_data,
	size_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "adc_decompress";

	if( !compression_internal_check_decompress_arguments( function, compressed_data, compressed_data_size, uncompressed_data,
	                                                      uncompressed_data_size, error ) )
	{
		return -1;
	}
	const size_t capacity = *uncompressed_data_size;
	size_t input_offset   = 0;
	size_t output_offset  = 0;

	while( input_offset < compressed_data_size && output_offset < capacity )
	{
		const uint8_t opcode = compressed_data[ input_offset++ ];

		if( ( opcode & 0x80 ) != 0 )
		{
			const size_t literal_size = static_cast<size_t>( opcode & 0x7f ) + 1;

			if( literal_size > compressed_data_size - input_offset )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: literal size value exceeds compressed data size.", function );
				return -1;
			}
			if( literal_size > capacity - output_offset )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: literal size value exceeds uncompressed data size.", function );
				return -1;
			}
			std::memcpy( &( uncompressed_data[ output_offset ] ), &( compressed_data[ input_offset ] ), literal_size );

			input_offset  += literal_size;
			output_offset += literal_size;

			continue;
		}
		size_t match_size = 0;
		size_t distance   = 0;

		if( ( opcode & 0x40 ) != 0 )
		{
			if( compressed_data_size - input_offset < 2 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: compressed data size value too small.", function );
				return -1;
			}
			match_size    = static_cast<size_t>( opcode & 0x3f ) + 4;
			distance      = byte_order::load_big_endian<uint16_t>( &( compressed_data[ input_offset ] ) );
			input_offset += 2;
		}
		else
		{
			if( compressed_data_size - input_offset < 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: compressed data size value too small.", function );
				return -1;
			}
			match_size = static_cast<size_t>( ( opcode >> 2 ) & 0x0f ) + 3;
			distance   = ( static_cast<size_t>( opcode & 0x03 ) << 8 ) | compressed_data[ input_offset++ ];
		}
		/* The field holds the distance minus one, so it is never 0. */
		distance += 1;

		if( distance > output_offset )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: distance value exceeds uncompressed data offset.", function );
			return -1;
		}
		if( match_size > capacity - output_offset )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: match size value exceeds uncompressed data size.", function );
			return -1;
		}
		match_copy::forward( &( uncompressed_data[ output_offset ] ), distance, match_size );

		output_offset += match_size;
	}
	*uncompressed_data_size = output_offset;

	return 1;
}
