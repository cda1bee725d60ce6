/*
 * The decompression handle of the LZX program: it owns the source file, holds
 * the offset and size to read (given as strings and parsed strictly), reads
 * the data and delivers the result to a target file or, without one, as a
 * heading and a hexadecimal dump. Also the strict decimal parser it uses and
 * the attaching and detaching of a SIGINT handler.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/folio_file.h"
#include "core/folio_output.h"
#include "core/mishap_error.h"

typedef struct decompression_handle decompression_handle_t;

struct decompression_handle
{
	folio_file_t *input_file; /* the source; owned, created and freed with the handle */
	uint64_t input_size;      /* bytes to read; 0 means not set */
	int64_t input_offset;     /* offset of the data in the source */
	FILE *output_stream;      /* receives the dump heading; standard output */
	int32_t abort;            /* set to 1 by decompression_handle_signal_abort */
	folio_output_t *output_file; /* the target checked before the read, until it is written; null without one */
};

[[nodiscard]] int decompression_handle_initialize(
	decompression_handle_t **decompression_handle,
	mishap_error_t **error );

int decompression_handle_free(
	decompression_handle_t **decompression_handle,
	mishap_error_t **error );

int decompression_handle_signal_abort(
	decompression_handle_t *decompression_handle,
	mishap_error_t **error );

[[nodiscard]] int decompression_handle_set_input_offset(
	decompression_handle_t *decompression_handle,
	const char *string,
	mishap_error_t **error );

/* A value of 0 leaves the size unset. */
[[nodiscard]] int decompression_handle_set_input_size(
	decompression_handle_t *decompression_handle,
	const char *string,
	mishap_error_t **error );

/* Opens the source; without a size, takes the rest of the file after the offset. */
[[nodiscard]] int decompression_handle_open_input(
	decompression_handle_t *decompression_handle,
	const char *filename,
	mishap_error_t **error );

/* Returns 0 on success, -1 on failure. */
int decompression_handle_close_input(
	decompression_handle_t *decompression_handle,
	mishap_error_t **error );

[[nodiscard]] int decompression_handle_read_data(
	decompression_handle_t *decompression_handle,
	uint8_t *buffer,
	size_t size,
	mishap_error_t **error );

/* Checks the target before the source is read: never the source under any
 * name, its folder fixed for the write that follows. */
[[nodiscard]] int decompression_handle_check_target(
	decompression_handle_t *decompression_handle,
	const char *target_path,
	mishap_error_t **error );

/* With a null target prints "Uncompressed data:\n" to the output stream and
 * dumps the data; otherwise writes it to the target, replacing an older file
 * whole: the target checked with decompression_handle_check_target when it
 * was, in the folder fixed then. */
[[nodiscard]] int decompression_handle_write_data(
	decompression_handle_t *decompression_handle,
	const char *target_path,
	const uint8_t *data,
	size_t size,
	mishap_error_t **error );

/* Strict decimal: an optional sign and at most 20 digits after it (21 with a
 * sign); a minus gives the two's complement. A value of 2^64 or more fails. */
[[nodiscard]] int farrago_system_string_copy_from_64_bit_in_decimal(
	const char *string,
	size_t string_size,
	uint64_t *value_64bit,
	mishap_error_t **error );

[[nodiscard]] int farrago_signal_attach(
	void ( *signal_handler )( int ),
	mishap_error_t **error );

[[nodiscard]] int farrago_signal_detach(
	mishap_error_t **error );
