/*
 * Per-block analysis of the block analyser: byte distribution, byte entropy,
 * MD5 digest, and the result line.
 */
#include "checksums/mirtle_block.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "checksums/mincer_md5.h"

namespace {

constexpr size_t distribution_size = 256;

/* Characters of an MD5 digest in hexadecimal with its NUL. */
constexpr size_t digest_string_size = 2 * MINCER_MD5_HASH_SIZE + 1;

} // namespace

int mirtle_determine_byte_distribution(
	const uint8_t *block_buffer,
	size_t block_size,
	uint64_t *distribution,
	mishap_error_t **error )
{
	static const char *function = "mirtle_determine_byte_distribution";

	if( block_buffer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid block buffer.", function );
		return -1;
	}
	if( distribution == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid distribution table.", function );
		return -1;
	}
	std::memset( distribution, 0, distribution_size * sizeof( uint64_t ) );

	for( size_t offset = 0; offset < block_size; offset++ )
	{
		distribution[ block_buffer[ offset ] ]++;
	}
	return 1;
}

int mirtle_calculate_byte_entropy(
	size_t block_size,
	const uint64_t *distribution,
	double *byte_entropy,
	mishap_error_t **error )
{
	static const char *function = "mirtle_calculate_byte_entropy";

	if( distribution == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid distribution table.", function );
		return -1;
	}
	if( byte_entropy == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte entropy.", function );
		return -1;
	}
	const double natural_log_of_2 = std::log( 2.0 );
	double sum                    = 0.0;

	for( size_t value = 0; value < distribution_size; value++ )
	{
		if( distribution[ value ] != 0 )
		{
			const double probability = static_cast<double>( distribution[ value ] ) / static_cast<double>( block_size );

			sum += probability * ( std::log( probability ) / natural_log_of_2 );
		}
	}
	*byte_entropy = sum < 0.0 ? -sum : sum;

	return 1;
}

int mirtle_internal_block_format_result(
	int32_t method,
	const uint8_t *block_buffer,
	size_t block_size,
	uint64_t block_offset,
	char ( &line )[ MIRTLE_RESULT_LINE_SIZE ],
	mishap_error_t **error )
{
	static const char *function = "mirtle_analyze_block";

	const uint64_t block_end = block_offset + block_size;
	int print_count          = 0;

	if( method == MIRTLE_METHOD_BYTE_ENTROPY )
	{
		uint64_t distribution[ distribution_size ];
		double byte_entropy = 0.0;

		if( mirtle_determine_byte_distribution( block_buffer, block_size, distribution, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to determine byte distribution.", function );
			return -1;
		}
		if( mirtle_calculate_byte_entropy( block_size, distribution, &byte_entropy, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to calculate byte entropy.", function );
			return -1;
		}
		print_count = std::snprintf( line, MIRTLE_RESULT_LINE_SIZE,
		 "block 0x%08" PRIx64 " - 0x%08" PRIx64 ": byte entropy: %f\n", block_offset, block_end, byte_entropy );
	}
	else if( method == MIRTLE_METHOD_MD5 )
	{
		uint8_t digest[ MINCER_MD5_HASH_SIZE ];
		char digest_string[ digest_string_size ];

		if( mincer_md5_calculate( block_buffer, block_size, digest, sizeof( digest ), error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to calculate MD5.", function );
			return -1;
		}
		if( digest_hash_copy_to_string( digest, sizeof( digest ), digest_string, sizeof( digest_string ), error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
			 "%s: unable to set MD5 hash string.", function );
			return -1;
		}
		print_count = std::snprintf( line, MIRTLE_RESULT_LINE_SIZE, "block 0x%08" PRIx64 " - 0x%08" PRIx64 ": MD5: %s\n",
		 block_offset, block_end, digest_string );
	}
	else
	{
		line[ 0 ] = 0;
	}
	/* The longest line, two 16-digit offsets and a digest, is 85 characters. */
	return print_count;
}

int mirtle_analyze_block(
	int32_t method,
	const uint8_t *block_buffer,
	size_t block_size,
	uint64_t block_offset,
	mishap_error_t **error )
{
	char line[ MIRTLE_RESULT_LINE_SIZE ];

	const int line_length = mirtle_internal_block_format_result( method, block_buffer, block_size, block_offset, line,
	 error );

	if( line_length < 0 )
	{
		return -1;
	}
	std::fwrite( line, 1, static_cast<size_t>( line_length ), stdout );

	return 1;
}
