/*
 * 7-bit ASCII unpacking.
 *
 * Byte 0 is a character of its own. The bytes after it are a bit stream of
 * 7-bit characters, least significant bit first: the first character is the
 * low 7 bits of byte 1, the second the high bit of byte 1 and the low 6 bits
 * of byte 2, and so on, so every 7 bytes hold 8 characters. Each character
 * becomes one output byte with the high bit clear.
 */
#include "compression/ascii7.h"

#include "compression/argument_checks.h"

int ascii7_decompress(
	uint8_t *uncompressed_data,
	size_t uncompressed_data_size,
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "ascii7_decompress";

	if( !compression_internal_check_uncompressed_data( function, uncompressed_data, uncompressed_data_size, error )
	 || !compression_internal_check_compressed_data( function, compressed_data, compressed_data_size, error ) )
	{
		return -1;
	}
	/* No bytes at all unpack to a size no output can hold. */
	if( compressed_data_size == 0 || uncompressed_data_size < ascii7_unpacked_size( compressed_data_size ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: uncompressed data size value too small.", function );
		return -1;
	}
	uncompressed_data[ 0 ] = compressed_data[ 0 ];

	size_t output_offset = 1;
	uint32_t bits        = 0; /* at most 6 bits left over plus 8 new ones */
	int bit_count        = 0;

	for( size_t input_offset = 1; input_offset < compressed_data_size; input_offset++ )
	{
		bits |= static_cast<uint32_t>( compressed_data[ input_offset ] ) << bit_count;

		uncompressed_data[ output_offset++ ] = static_cast<uint8_t>( bits & 0x7f );
		bits >>= 7;
		bit_count++;

		if( bit_count == 7 )
		{
			uncompressed_data[ output_offset++ ] = static_cast<uint8_t>( bits & 0x7f );
			bits    >>= 7;
			bit_count = 0;
		}
	}
	if( bits != 0 && output_offset < uncompressed_data_size )
	{
		uncompressed_data[ output_offset ] = static_cast<uint8_t>( bits & 0x7f );
	}
	return 1;
}

int ascii7_get_uncompressed_data_size(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	size_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "ascii7_get_uncompressed_data_size";

	if( !compression_internal_check_size_arguments( function, compressed_data, compressed_data_size, uncompressed_data_size, error ) )
	{
		return -1;
	}
	if( compressed_data_size <= 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: compressed data size value too small.", function );
		return -1;
	}
	*uncompressed_data_size = static_cast<size_t>( ascii7_unpacked_size( compressed_data_size ) );

	return 1;
}
