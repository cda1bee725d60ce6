/*
 * The steps shared by the decompression programs whose output goes to a -t
 * target or, without one, to hexadecimal dumps (haldrun, trobel): read the
 * range (without -s, the rest of the file after the offset), decompress into
 * a buffer of -d bytes and deliver the produced bytes.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/farrago.h"
#include "core/farrago_decompress.h"

namespace farrago {

struct target_request
{
	const char *source_path;       /* the source file */
	int64_t offset;                /* -o */
	uint64_t size;                 /* -s; 0: the file size less the offset */
	uint64_t uncompressed_size;    /* -d; 0: default_uncompressed_size */
	const char *target_path;       /* -t; null: dump to the notification stream */
	const char *format_name;       /* for "Starting %s decompression of: ..." */
};

/* Size of the output buffer when -d is absent or 0. */
inline constexpr uint64_t default_uncompressed_size = 65536;

/* Runs the steps, each printing its own failure line to standard error and
 * returning false; the decompressor's failure prints "Unable to decompress
 * data.\n" and dumps the whole output buffer. */
[[nodiscard]] bool decompress_to_target(
	const target_request &request,
	decompress_function decompress,
	mishap_error_t **error );

} // namespace farrago
