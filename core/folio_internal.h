/*
 * What the file access and the output files share inside the core: the write
 * loop and the messages of a failed open.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "core/mishap_error.h"

/* Writes until size bytes are out, looping over short counts and EINTR; -1
 * with errno set on a real error. */
ssize_t folio_internal_write_fully(
	int descriptor,
	const uint8_t *buffer,
	size_t size );

/* The message of a failed open of filename: no such file, access denied, or
 * the system's text for any other error number. */
void folio_internal_set_open_error(
	mishap_error_t **error,
	const char *function,
	const char *filename,
	uint32_t error_code );
