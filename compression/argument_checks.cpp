/*
 * The shared argument checks of the compression entries; every message names
 * the calling entry.
 */
#include "compression/argument_checks.h"

namespace {

/* Sizes travel as unsigned 64-bit values and must fit a signed one. */
constexpr uint64_t maximum_size = static_cast<uint64_t>( INT64_MAX );

} // namespace

// Each helper reports through mishap_error_set with the caller's name in place of %s, so a failure
// reads as if the entry had made the check itself; the first failing check returns, and the later
// ones never run.
bool compression_internal_check_compressed_data(
	const char *function,
	const void *compressed_data,
	uint64_t compressed_data_size,
	mishap_error_t **error )
{
	if( compressed_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid compressed data.", function );
		return false;
	}
	// maximum_size is INT64_MAX, so any size of 2^63 or more fails here although uint64_t can
	// carry it; a size of 0 passes.
	if( compressed_data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid compressed data size value exceeds maximum.", function );
		return false;
	}
	return true;
}

bool compression_internal_check_uncompressed_data(
	const char *function,
	const void *uncompressed_data,
	uint64_t uncompressed_data_size,
	mishap_error_t **error )
{
	if( uncompressed_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid uncompressed data.", function );
		return false;
	}
	// The null check comes first, so a null pointer with an oversized size reports "invalid
	// uncompressed data." rather than the size message; the size bound is the one the capacity
	// check applies.
	return compression_internal_check_uncompressed_capacity( function, uncompressed_data_size, error );
}

bool compression_internal_check_buffer(
	const char *function,
	const void *buffer,
	uint64_t size,
	mishap_error_t **error )
{
	if( buffer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid buffer.", function );
		return false;
	}
	// The same INT64_MAX bound as the data checks, with the shorter "invalid size" wording.
	if( size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid size value exceeds maximum.", function );
		return false;
	}
	return true;
}

// Only null checks: the size arrives by address, so no value of it is bounded here.
bool compression_internal_check_compressed_buffer(
	const char *function,
	const void *compressed_data,
	const void *compressed_data_size,
	mishap_error_t **error )
{
	if( compressed_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid compressed data.", function );
		return false;
	}
	if( compressed_data_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid compressed data size.", function );
		return false;
	}
	return true;
}

// Checks addresses only; whatever capacity is stored behind uncompressed_data_size may be read
// only after this returns true, as the decompression template does next.
bool compression_internal_check_uncompressed_buffer(
	const char *function,
	const void *uncompressed_data,
	const void *uncompressed_data_size,
	mishap_error_t **error )
{
	if( uncompressed_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid uncompressed data.", function );
		return false;
	}
	if( uncompressed_data_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid uncompressed data size.", function );
		return false;
	}
	return true;
}

// Takes the capacity by value, so the decompression template calls it last, once the size address
// is known to be non-null and can be dereferenced.
bool compression_internal_check_uncompressed_capacity(
	const char *function,
	uint64_t uncompressed_data_size,
	mishap_error_t **error )
{
	if( uncompressed_data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid uncompressed data size value exceeds maximum.", function );
		return false;
	}
	return true;
}

bool compression_internal_check_size_arguments(
	const char *function,
	const void *compressed_data,
	uint64_t compressed_data_size,
	const void *uncompressed_data_size,
	mishap_error_t **error )
{
	// The size address is checked after the compressed data and its size, so with several bad
	// arguments the compressed data message is the one recorded.
	if( !compression_internal_check_compressed_data( function, compressed_data, compressed_data_size, error ) )
	{
		return false;
	}
	if( uncompressed_data_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid uncompressed data size.", function );
		return false;
	}
	return true;
}

bool compression_internal_check_compress_arguments(
	const char *function,
	const void *uncompressed_data,
	uint64_t uncompressed_data_size,
	const void *compressed_data,
	const void *compressed_data_size,
	mishap_error_t **error )
{
	// Short-circuit && keeps the record to one message: the compressed buffer checks run only when
	// the uncompressed data and its size have passed.
	return compression_internal_check_uncompressed_data( function, uncompressed_data, uncompressed_data_size, error )
	    && compression_internal_check_compressed_buffer( function, compressed_data, compressed_data_size, error );
}
