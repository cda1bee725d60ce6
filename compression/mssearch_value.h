/*
 * The decoding of a descrambled Windows Search property value: its first byte
 * says how the rest is stored (bit 1: byte-index compressed; then 0 run-length
 * compressed UTF-16 text, 1 code page 1252 text, 4 raw bytes), and the value
 * is shown through the notification stream as UTF-8 text or as a dump.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/mishap_error.h"

/* Decodes and shows the value (decoded_data_size bytes, at least 1). The lines
 * that name the type, and the two failures that have no message of their own
 * (a byte-index decompression that failed, an unsupported type), go to
 * stream; function is the name that the messages and shown lines carry.
 * Returns 1 on success or -1 on error; the unsupported type adds no message. */
[[nodiscard]] int mssearch_decode_value(
	const uint8_t *decoded_data,
	size_t decoded_data_size,
	const char *function,
	FILE *stream,
	mishap_error_t **error );
