/*
 * LZFSE decompression.
 *
 * An LZFSE stream is a sequence of blocks, each opened by a 4-byte marker
 * (read as a 32-bit little-endian value) and a 32-bit little-endian raw
 * (uncompressed) size:
 *
 *   "bvx$"  end of stream (no raw size)
 *   "bvx-"  stored: raw size bytes follow as they are
 *   "bvxn"  LZVN: a 32-bit payload size, then that many bytes of LZVN data
 *   "bvx1"  entropy-coded, version 1: a fixed header of 770 bytes counted
 *           from the marker, frequencies stored as 16-bit values
 *   "bvx2"  entropy-coded, version 2: three 64-bit packed fields, the header
 *           size (32 to 720, counted from the marker) in the low 32 bits of
 *           the third, then the frequencies in a variable-length code
 *
 * Real encoders write "bvx2" blocks for inputs of 4 KiB and more. Their
 * payloads need a finite-state entropy decoder, which this decoder does not
 * have: such a block is read and checked up to the end of its header and then
 * reported as an unsupported block, naming its own marker.
 *
 * Every size taken from a block header is checked against the input and the
 * output left before a byte of the block is copied or decoded, and an LZVN
 * block must produce exactly its raw size.
 */
#include "compression/lzfse.h"

#include <array>
#include <cinttypes>
#include <cstring>

#include "compression/argument_checks.h"
#include "compression/lzvn.h"
#include "core/byte_order.h"

namespace {

/* Block markers: the 4 marker bytes read as a 32-bit little-endian value. */
constexpr uint32_t lzfse_end_of_stream_block_marker = 0x24787662; /* "bvx$" */
constexpr uint32_t lzfse_stored_block_marker        = 0x2d787662; /* "bvx-" */
constexpr uint32_t lzfse_lzvn_block_marker          = 0x6e787662; /* "bvxn" */
constexpr uint32_t lzfse_v1_block_marker            = 0x31787662; /* "bvx1" */
constexpr uint32_t lzfse_v2_block_marker            = 0x32787662; /* "bvx2" */

/* Version 1 header: marker, raw size, five 32-bit counts and sizes, a 32-bit
 * literal bit count, four 16-bit literal states, a 32-bit bit count, three
 * 16-bit states and the frequencies as 16-bit values. */
constexpr size_t lzfse_v1_header_size = 4 + 4 + 5 * 4 + 4 + 4 * 2 + 4 + 3 * 2 + LZFSE_NUMBER_OF_FREQUENCIES * 2;
static_assert( lzfse_v1_header_size == 770 );

/* Version 2 header: marker, raw size and three 64-bit packed fields, then the
 * frequency code up to the header size. */
constexpr size_t lzfse_v2_packed_fields_size  = 3 * 8;
constexpr size_t lzfse_v2_minimum_header_size = 4 + 4 + lzfse_v2_packed_fields_size;
constexpr size_t lzfse_v2_maximum_header_size = 720;
static_assert( lzfse_v2_minimum_header_size == 32 );

/* Frequency code: the low 5 bits of the accumulator select the code's bit
 * count and, for the short codes, its value. Counts 8 and 14 take their value
 * from the bits above the first 4. */
constexpr std::array<uint8_t, 32> lzfse_frequency_bit_counts = {
	2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14,
	2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14 };

constexpr std::array<uint8_t, 32> lzfse_frequency_values = {
	0, 2, 1, 4, 0, 3, 1, 0, 0, 2, 1, 5, 0, 3, 1, 0,
	0, 2, 1, 6, 0, 3, 1, 0, 0, 2, 1, 7, 0, 3, 1, 0 };

} // namespace

int lzfse_decode_frequency_table_stream(
	const uint8_t *bit_stream,
	size_t bit_stream_size,
	uint16_t *frequency_table,
	mishap_error_t **error )
{
	static constexpr char function[] = "lzfse_decode_frequency_table_stream";

	if( bit_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid bit stream.", function );
		return -1;
	}
	if( bit_stream_size < 4 || bit_stream_size > static_cast<size_t>( INT64_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid bit stream size value out of bounds.", function );
		return -1;
	}
	if( frequency_table == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid frequency table.", function );
		return -1;
	}
	uint64_t accumulator = byte_order::load_little_endian<uint32_t>( bit_stream );
	size_t offset        = 4;
	int bits_held        = 32;

	for( size_t index = 0; index < LZFSE_NUMBER_OF_FREQUENCIES; index++ )
	{
		/* At least 25 bits are held while bytes remain, more than the longest
		 * code (14 bits); past the end the accumulator reads as zeros. */
		while( bits_held <= 24 && offset < bit_stream_size )
		{
			accumulator |= static_cast<uint64_t>( bit_stream[ offset++ ] ) << bits_held;
			bits_held   += 8;
		}
		const uint32_t low_bits  = static_cast<uint32_t>( accumulator & 0x1f );
		const uint8_t bit_count  = lzfse_frequency_bit_counts[ low_bits ];
		uint16_t value           = lzfse_frequency_values[ low_bits ];

		if( bit_count == 8 )
		{
			value = static_cast<uint16_t>( 8 + ( ( accumulator >> 4 ) & 0x0f ) );
		}
		else if( bit_count == 14 )
		{
			value = static_cast<uint16_t>( 24 + ( ( accumulator >> 4 ) & 0x03ff ) );
		}
		frequency_table[ index ] = value;

		accumulator >>= bit_count;
		bits_held     = ( bits_held > bit_count ) ? bits_held - bit_count : 0;
	}
	return 1;
}

int lzfse_decompress(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	uint8_t *uncompressed_data,
	size_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "lzfse_decompress";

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
		if( ( compressed_data_size - input_offset ) < 4 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: compressed data size value too small.", function );
			return -1;
		}
		const uint32_t block_marker = byte_order::load_little_endian<uint32_t>( &( compressed_data[ input_offset ] ) );
		input_offset               += 4;

		if( block_marker == lzfse_end_of_stream_block_marker )
		{
			break;
		}
		if( block_marker != lzfse_stored_block_marker && block_marker != lzfse_lzvn_block_marker
		 && block_marker != lzfse_v1_block_marker && block_marker != lzfse_v2_block_marker )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: unsupported block marker: 0x%08" PRIx32 ".", function, block_marker );
			return -1;
		}
		if( ( compressed_data_size - input_offset ) < 4 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: compressed data size value too small.", function );
			return -1;
		}
		const size_t raw_size = byte_order::load_little_endian<uint32_t>( &( compressed_data[ input_offset ] ) );
		input_offset         += 4;

		if( block_marker == lzfse_v1_block_marker )
		{
			if( ( compressed_data_size - input_offset ) < lzfse_v1_header_size - 8 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: compressed data size value too small.", function );
				return -1;
			}
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: unsupported block marker: 0x%08" PRIx32 ".", function, block_marker );
			return -1;
		}
		if( block_marker == lzfse_v2_block_marker )
		{
			if( ( compressed_data_size - input_offset ) < lzfse_v2_packed_fields_size )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: compressed data size value too small.", function );
				return -1;
			}
			const uint64_t packed_field3 = byte_order::load_little_endian<uint64_t>( &( compressed_data[ input_offset + 16 ] ) );
			const size_t header_size     = static_cast<uint32_t>( packed_field3 );

			input_offset += lzfse_v2_packed_fields_size;

			if( header_size < lzfse_v2_minimum_header_size || header_size > lzfse_v2_maximum_header_size )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: invalid header size value out of bounds.", function );
				return -1;
			}
			if( header_size > lzfse_v2_minimum_header_size )
			{
				const size_t frequencies_size = header_size - lzfse_v2_minimum_header_size;

				if( frequencies_size > ( compressed_data_size - input_offset ) )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
					 "%s: compressed data size value too small.", function );
					return -1;
				}
				std::array<uint16_t, LZFSE_NUMBER_OF_FREQUENCIES> frequency_table{};

				if( lzfse_decode_frequency_table_stream( &( compressed_data[ input_offset ] ), frequencies_size,
				     frequency_table.data(), error ) != 1 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_COMPRESSION, MISHAP_COMPRESSION_ERROR_DECOMPRESS_FAILED,
					 "%s: unable to decode frequency table data.", function );
					return -1;
				}
				input_offset += frequencies_size;
			}
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: unsupported block marker: 0x%08" PRIx32 ".", function, block_marker );
			return -1;
		}
		if( block_marker == lzfse_stored_block_marker )
		{
			if( raw_size > ( compressed_data_size - input_offset ) )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: literal size value exceeds compressed data size.", function );
				return -1;
			}
			if( raw_size > capacity - output_offset )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: literal size value exceeds uncompressed data size.", function );
				return -1;
			}
			std::memcpy( &( uncompressed_data[ output_offset ] ), &( compressed_data[ input_offset ] ), raw_size );

			input_offset  += raw_size;
			output_offset += raw_size;

			continue;
		}
		/* "bvxn" */
		if( ( compressed_data_size - input_offset ) < 4 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: compressed data size value too small.", function );
			return -1;
		}
		const size_t payload_size = byte_order::load_little_endian<uint32_t>( &( compressed_data[ input_offset ] ) );
		input_offset             += 4;

		if( payload_size > ( compressed_data_size - input_offset ) )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: payload size value exceeds compressed data size.", function );
			return -1;
		}
		if( raw_size > capacity - output_offset )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: raw size value exceeds uncompressed data size.", function );
			return -1;
		}
		/* The LZVN stream sees only this block's share of the output, so its
		 * distances cannot reach bytes of earlier blocks. */
		size_t lzvn_size = raw_size;

		if( lzvn_decompress( &( compressed_data[ input_offset ] ), payload_size, &( uncompressed_data[ output_offset ] ),
		     &lzvn_size, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_COMPRESSION, MISHAP_COMPRESSION_ERROR_DECOMPRESS_FAILED,
			 "%s: unable to decompress LZVN compressed data.", function );
			return -1;
		}
		if( lzvn_size != raw_size )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_INPUT, MISHAP_INPUT_ERROR_VALUE_MISMATCH,
			 "%s: mismatch in LZVN uncompressed data size ( %zu != %zu ).", function, lzvn_size, raw_size );
			return -1;
		}
		input_offset  += payload_size;
		output_offset += raw_size;
	}
	*uncompressed_data_size = output_offset;

	return 1;
}

int lzfse_decompress_block(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	size_t *compressed_data_offset,
	uint8_t *uncompressed_data,
	size_t uncompressed_data_size,
	size_t *uncompressed_data_offset,
	mishap_error_t **error )
{
	static constexpr char function[] = "lzfse_decompress_block";

	if( compressed_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid compressed data.", function );
		return -1;
	}
	if( compressed_data_size < 8 || compressed_data_size > static_cast<size_t>( INT64_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid compressed data size value out of bounds.", function );
		return -1;
	}
	if( compressed_data_offset == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid compressed offset.", function );
		return -1;
	}
	if( *compressed_data_offset > compressed_data_size - 8 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid compressed data offset value out of bounds.", function );
		return -1;
	}
	if( !compression_internal_check_uncompressed_data( function, uncompressed_data, uncompressed_data_size, error ) )
	{
		return -1;
	}
	if( uncompressed_data_offset == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid uncompressed offset.", function );
		return -1;
	}
	if( *uncompressed_data_offset > uncompressed_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid uncompressed data offset value out of bounds.", function );
		return -1;
	}
	return 1;
}
