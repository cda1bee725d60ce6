/*
 * Notification output: the one process-wide channel for diagnostics
 * (printf-style text, hexadecimal dumps, error backtraces) and the verbose flag
 * that library code reads before it prints optional diagnostics.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/mishap_error.h"

/* Folds runs of identical 16-byte lines into one "...". */
inline constexpr uint8_t TATTLE_PRINT_DATA_FLAG_GROUP_DATA = 0x01;

/* Process-wide state, zero at start; single-threaded programs set it once. */
extern FILE *tattle_stream;    /* null: notification output is off */
extern int tattle_stream_owned; /* 1 when opened here and closed here */
extern int tattle_verbose;     /* optional diagnostics are printed when not 0 */

int tattle_printf(
	const char *format,
	... ) MISHAP_PRINTF_FORMAT( 1, 2 );

/* Returns the number of characters printed: 64-bit, a whole-file dump passes
 * 2^31 characters at about 415 MiB of data. The same as begin, one continue
 * and end. */
int64_t tattle_print_data(
	const uint8_t *data,
	size_t data_size,
	uint8_t print_data_flags );

/* A dump of data that arrives in pieces, one after the other: the pieces print
 * exactly as one dump of all of them (offsets, grouping, the closing empty
 * line), so a range read block by block needs no buffer of its own size. A
 * line is printed once the bytes that decide its grouping have arrived; end
 * prints the rest. Each call returns the characters it printed, or -1. */
struct tattle_print_data_state
{
	uint64_t offset;       /* of the first byte not yet printed */
	uint8_t pending[ 32 ]; /* bytes from offset on, whose lines wait for their neighbours */
	size_t pending_size;
	uint8_t previous[ 16 ]; /* the line before offset, once one is printed */
	uint8_t flags;          /* TATTLE_PRINT_DATA_FLAG_GROUP_DATA */
	uint8_t in_group;       /* a run of left-out lines is open */
	uint8_t failed;         /* the stream failed: every later call fails */
};

void tattle_print_data_begin(
	tattle_print_data_state *state,
	uint8_t print_data_flags );

int64_t tattle_print_data_continue(
	tattle_print_data_state *state,
	const uint8_t *data,
	size_t data_size );

int64_t tattle_print_data_end(
	tattle_print_data_state *state );

int tattle_print_error_backtrace(
	const mishap_error_t *error );

int tattle_stream_set(
	FILE *stream,
	mishap_error_t **error );

int tattle_stream_open(
	const char *filename,
	mishap_error_t **error );

int tattle_stream_close(
	mishap_error_t **error );

void tattle_verbose_set(
	int verbose );

/* The pieces of one dump line, each returning the characters printed or -1. */
int tattle_print_data_as_character(
	uint8_t data );

int tattle_print_data_as_hexadecimal(
	const uint8_t *data,
	size_t data_size,
	size_t data_offset );

int tattle_print_data_as_characters(
	const uint8_t *data,
	size_t data_size,
	size_t data_offset );
