/*
 * The steps shared by the decompression programs that write their result to a
 * file named after the source (ombrel, vospar, glenvo, norrak, fradel): read
 * the range, decompress into a buffer 16 times its size, write the file.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/farrago.h"
#include "core/farrago_options.h"

namespace farrago {

/* Input sizes above this fail, so that 16 times the size stays within the
 * signed 64-bit range: 2^59 - 1. */
inline constexpr uint64_t maximum_expanding_size = ( uint64_t{ 1 } << 59 ) - 1;

/* The output buffer is this many times the input. */
inline constexpr uint64_t expansion_factor = 16;
static_assert( maximum_expanding_size * expansion_factor <= maximum_size );

/* A decompressor's calling convention: on entry *uncompressed_data_size is
 * the capacity, on success the bytes produced; returns 1 on success. */
using decompress_function = int ( * )(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	uint8_t *uncompressed_data,
	size_t *uncompressed_data_size,
	mishap_error_t **error );

/* Reads size bytes at offset of the source (the whole file size when size is
 * 0; the offset is not subtracted), decompresses them into a buffer of 16
 * times the size and writes what was produced to the source path formatted
 * with destination_format. Each step prints its own failure line ("Unable to
 * decompress data.\n" for the decompressor) and returns false; the caller
 * then runs the failure path. */
[[nodiscard]] bool decompress_to_named_file(
	const char *source_path,
	int64_t offset,
	uint64_t size,
	const char *destination_format,
	decompress_function decompress,
	mishap_error_t **error );

} // namespace farrago
