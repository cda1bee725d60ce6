/*
 * LZNT1 decompression.
 *
 * A compressed chunk is a run of flag groups: a flag byte, then one token per
 * bit, least significant first: a literal byte (bit clear) or a 16-bit
 * little-endian tuple (bit set) holding offset - 1 in its high bits and
 * length - 3 in its low bits. The split moves with the bytes the chunk has
 * made: 4 offset bits up to 16 bytes, one more bit each time that count
 * doubles (12 bits above 2048), and on in the same way beyond 4096 bytes.
 *
 * A chunk ends where its size says, also right after a flag byte or between
 * two tokens of a group: the bytes after it are the next chunk's header. A
 * tuple that would need bytes beyond the chunk is an error.
 */
#include "compression/basalt_lznt1.h"

#include <algorithm>
#include <cstring>

#include "compression/argument_checks.h"
#include "compression/match_copy.h"
#include "core/byte_order.h"

namespace {

constexpr uint64_t maximum_size = static_cast<uint64_t>( INT64_MAX );

constexpr uint16_t chunk_compressed_flag = 0x8000;
constexpr uint16_t chunk_size_mask       = 0x0fff;

} // namespace

int basalt_lznt1_decompress_chunk(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint64_t *compressed_data_offset,
	uint64_t compression_chunk_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static const char *function = "basalt_lznt1_decompress_chunk";

	if( !compression_internal_check_compressed_data( function, compressed_data, compressed_data_size, error ) )
	{
		return -1;
	}
	if( compressed_data_offset == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid compressed data offset.", function );
		return -1;
	}
	if( *compressed_data_offset >= compressed_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid compressed data offset value out of bounds.", function );
		return -1;
	}
	if( compression_chunk_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid compression chunk size value exceeds maximum.", function );
		return -1;
	}
	if( compression_chunk_size > compressed_data_size - *compressed_data_offset )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: compressed data too small.", function );
		return -1;
	}
	if( !compression_internal_check_uncompressed_buffer( function, uncompressed_data, uncompressed_data_size, error ) )
	{
		return -1;
	}
	const uint8_t *data      = compressed_data;
	const uint64_t end       = *compressed_data_offset + compression_chunk_size;
	const uint64_t available = *uncompressed_data_size;
	uint64_t position        = *compressed_data_offset;
	uint64_t produced        = 0;

	/* The tuple split: offset = (tuple >> shift) + 1, length = (tuple & mask)
	 * + 3, narrowed each time the bytes made pass threshold. */
	unsigned shift     = 12;
	uint32_t mask      = 0x0fff;
	uint64_t threshold = 16;

	while( position < end )
	{
		const uint8_t flags = data[ position++ ];

		/* Eight literals at once where they all fit; the split, narrowed
		 * after the group instead of after each one, ends the same, and
		 * outside shift 0 no narrowing within 8 bytes can fail. */
		if( flags == 0 && end - position >= 8 && available - produced >= 8 && ( shift > 0 || produced + 8 <= threshold ) )
		{
			std::memcpy( &( uncompressed_data[ produced ] ), &( data[ position ] ), 8 );
			position += 8;
			produced += 8;

			if( position >= end )
			{
				break;
			}
			while( produced > threshold )
			{
				shift--;
				mask >>= 1;
				threshold <<= 1;
			}
			continue;
		}
		for( unsigned bit = 0; bit < 8; bit++ )
		{
			if( position >= end )
			{
				break;
			}
			if( ( flags & ( 1u << bit ) ) == 0 )
			{
				if( produced >= available )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
					 "%s: invalid uncompressed data offset value out of bounds.", function );
					return -1;
				}
				uncompressed_data[ produced++ ] = data[ position++ ];
			}
			else
			{
				if( end - position < 2 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
					 "%s: invalid compressed data offset value out of bounds.", function );
					return -1;
				}
				const uint32_t tuple    = byte_order::load_little_endian<uint16_t>( &( data[ position ] ) );
				const uint64_t distance = ( tuple >> shift ) + 1;
				const uint64_t length   = ( tuple & mask ) + 3;

				position += 2;

				if( distance > produced )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
					 "%s: invalid compression tuple offset value out of bounds.", function );
					return -1;
				}
				/* The bytes that fit are copied before the failure, as a
				 * byte-by-byte copy would leave them. */
				const uint64_t room = available - produced;

				match_copy::forward( &( uncompressed_data[ produced ] ), distance, std::min( length, room ) );

				if( length > room )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
					 "%s: invalid uncompressed data offset value out of bounds.", function );
					return -1;
				}
				produced += length;
			}
			if( position >= end )
			{
				break;
			}
			while( produced > threshold )
			{
				if( shift == 0 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
					 "%s: invalid compression tuple offset shift value out of bounds.", function );
					return -1;
				}
				shift--;
				mask >>= 1;
				threshold <<= 1;
			}
		}
	}
	*compressed_data_offset = position;
	*uncompressed_data_size = produced;

	return 1;
}

int basalt_lznt1_decompress(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static const char *function = "basalt_lznt1_decompress";

	if( !compression_internal_check_compressed_data( function, compressed_data, compressed_data_size, error )
	 || !compression_internal_check_uncompressed_buffer( function, uncompressed_data, uncompressed_data_size, error ) )
	{
		return -1;
	}
	const uint64_t capacity = *uncompressed_data_size;
	uint64_t position       = 0;
	uint64_t produced       = 0;

	while( position < compressed_data_size && produced < capacity )
	{
		if( compressed_data_size - position < 2 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: compressed data size value too small.", function );
			return -1;
		}
		const uint16_t header = byte_order::load_little_endian<uint16_t>( &( compressed_data[ position ] ) );

		position += 2;

		if( header == 0 )
		{
			break;
		}
		/* Bits 12-14 carry no meaning here and are ignored. */
		const uint64_t chunk_size = static_cast<uint64_t>( header & chunk_size_mask ) + 1;

		if( ( header & chunk_compressed_flag ) != 0 )
		{
			uint64_t chunk_produced = capacity - produced;

			if( basalt_lznt1_decompress_chunk( compressed_data, compressed_data_size, &position, chunk_size,
			                                   &( uncompressed_data[ produced ] ), &chunk_produced, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_COMPRESSION, MISHAP_COMPRESSION_ERROR_DECOMPRESS_FAILED,
				 "%s: unable to decompress chunk.", function );
				return -1;
			}
			produced += chunk_produced;
		}
		else
		{
			if( chunk_size > compressed_data_size - position )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: compressed data too small.", function );
				return -1;
			}
			if( chunk_size > capacity - produced )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: uncompressed data too small.", function );
				return -1;
			}
			std::memcpy( &( uncompressed_data[ produced ] ), &( compressed_data[ position ] ), chunk_size );

			position += chunk_size;
			produced += chunk_size;
		}
	}
	*uncompressed_data_size = produced;

	return 1;
}

int basalt_lznt1_compress(
	const uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint8_t *compressed_data,
	uint64_t *compressed_data_size,
	mishap_error_t **error )
{
	static const char *function = "basalt_lznt1_compress";

	if( !compression_internal_check_compress_arguments( function, uncompressed_data, uncompressed_data_size, compressed_data,
	                                                    compressed_data_size, error ) )
	{
		return -1;
	}
	return -1;
}
