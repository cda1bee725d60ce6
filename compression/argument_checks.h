/*
 * The argument checks that open the public functions of the compression
 * library: decompressors, compressors, checksums. Most of them test the same
 * arguments with the same messages, differing only in the name they report;
 * each helper below is one such run of checks, in the order the entries make
 * them, and records the failure in the caller's name. An entry whose checks
 * differ keeps its own.
 *
 * Each helper returns true when every check passes, or false after adding
 * the one failure message (arguments domain), as the entry would have.
 */
#pragma once

#include <cstdint>

#include "core/mishap_error.h"

/* Compressed data and its size: "invalid compressed data.", then "invalid
 * compressed data size value exceeds maximum." above the signed 64-bit
 * maximum. */
[[nodiscard]] bool compression_internal_check_compressed_data(
	const char *function,
	const void *compressed_data,
	uint64_t compressed_data_size,
	mishap_error_t **error );

/* The same for uncompressed data and its size (a capacity or a length). */
[[nodiscard]] bool compression_internal_check_uncompressed_data(
	const char *function,
	const void *uncompressed_data,
	uint64_t uncompressed_data_size,
	mishap_error_t **error );

/* A buffer of any data to read, as the checksums take it: "invalid
 * buffer.", then "invalid size value exceeds maximum.". */
[[nodiscard]] bool compression_internal_check_buffer(
	const char *function,
	const void *buffer,
	uint64_t size,
	mishap_error_t **error );

/* A buffer to fill and the address of its size: "invalid compressed data.",
 * then "invalid compressed data size.". */
[[nodiscard]] bool compression_internal_check_compressed_buffer(
	const char *function,
	const void *compressed_data,
	const void *compressed_data_size,
	mishap_error_t **error );

/* The same for uncompressed data: "invalid uncompressed data.", then
 * "invalid uncompressed data size.". */
[[nodiscard]] bool compression_internal_check_uncompressed_buffer(
	const char *function,
	const void *uncompressed_data,
	const void *uncompressed_data_size,
	mishap_error_t **error );

/* The capacity an uncompressed data size holds: "invalid uncompressed data
 * size value exceeds maximum." above the signed 64-bit maximum. */
[[nodiscard]] bool compression_internal_check_uncompressed_capacity(
	const char *function,
	uint64_t uncompressed_data_size,
	mishap_error_t **error );

/* The entries that report an uncompressed size: compressed data and its
 * size, then "invalid uncompressed data size." for a null size address. */
[[nodiscard]] bool compression_internal_check_size_arguments(
	const char *function,
	const void *compressed_data,
	uint64_t compressed_data_size,
	const void *uncompressed_data_size,
	mishap_error_t **error );

/* The compression entries: the uncompressed data and its size, then the
 * compressed buffer and the address of its size. */
[[nodiscard]] bool compression_internal_check_compress_arguments(
	const char *function,
	const void *uncompressed_data,
	uint64_t uncompressed_data_size,
	const void *compressed_data,
	const void *compressed_data_size,
	mishap_error_t **error );

/* The decompression entries: the compressed data and its size, the output
 * buffer and the address of its size, then the capacity held there. Size is
 * the entry's own size type (size_t or uint64_t). */
template <typename Size>
[[nodiscard]] bool compression_internal_check_decompress_arguments(
	const char *function,
	const void *compressed_data,
	uint64_t compressed_data_size,
	const void *uncompressed_data,
	const Size *uncompressed_data_size,
	mishap_error_t **error )
{
	return compression_internal_check_compressed_data( function, compressed_data, compressed_data_size, error )
	    && compression_internal_check_uncompressed_buffer( function, uncompressed_data, uncompressed_data_size, error )
	    && compression_internal_check_uncompressed_capacity( function, *uncompressed_data_size, error );
}
