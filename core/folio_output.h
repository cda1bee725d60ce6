/*
 * Output files written whole or not at all.
 *
 * The data goes to a new file in the target's directory: an unnamed one
 * (O_TMPFILE) where the file system has it, otherwise a hidden name created
 * exclusively. Only once every byte is written and the file is closed does it
 * take the target's name, by a rename that replaces whatever stood there (a
 * planted symbolic link included, which is never opened). A failed or
 * interrupted run leaves an existing target exactly as it was and no
 * temporary file behind: an unnamed file vanishes with the process, and a
 * named one is removed by the free, or by a handler for SIGINT, SIGTERM,
 * SIGHUP and SIGXFSZ that then lets the signal take its course. A write past
 * the file size limit fails as any other write: SIGXFSZ is ignored while the
 * data is written.
 *
 * A new file that replaces a regular file takes that file's permission bits
 * (not set-user-ID, set-group-ID or sticky), owner, group and access control
 * list before any data is written. Where the owner, the group or the list
 * cannot be carried over, the new file keeps only its owner's bits, so that
 * replacing a file never widens who may read it. A target that did not exist
 * is created with mode 0644 less the umask. Other hard links to the old file
 * keep the old content.
 *
 * The target is never the source: a target that is the source file (by
 * device and inode, through links too) is refused before it is opened and
 * again just before it is put in place.
 *
 * A target that exists and is not a regular file (a device such as
 * /dev/null, a FIFO), or a link to one, is written in place, as is a name
 * that stands for the program's own standard output or error.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "core/folio_file.h"
#include "core/mishap_error.h"

typedef struct folio_output folio_output_t;

enum FOLIO_OUTPUT_MODE : uint8_t
{
	FOLIO_OUTPUT_MODE_NONE     = 0, /* nothing open */
	FOLIO_OUTPUT_MODE_UNNAMED  = 1, /* an unnamed file, linked at the close */
	FOLIO_OUTPUT_MODE_NAMED    = 2, /* a hidden temporary name, renamed at the close */
	FOLIO_OUTPUT_MODE_IN_PLACE = 3, /* an existing non-regular target, written directly */
};

struct folio_output
{
	int descriptor;       /* -1 while nothing is open */
	uint8_t mode;         /* FOLIO_OUTPUT_MODE */
	char *path;           /* the target's name as given; null while nothing is open */
	char *temporary_path; /* the named temporary file; null in the other modes */
	uint8_t has_source;   /* the source's identity below is set */
	dev_t source_device;
	ino_t source_inode;
};

[[nodiscard]] int folio_output_initialize(
	folio_output_t **output,
	mishap_error_t **error );

/* Discards an output that was not closed: its temporary file is removed and
 * the target keeps what it held. */
int folio_output_free(
	folio_output_t **output,
	mishap_error_t **error );

/* 1 when path does not name the open source file (or names nothing yet);
 * -1 with "destination is the source file" when it does. A null source
 * checks nothing. */
[[nodiscard]] int folio_output_check_destination(
	const char *path,
	folio_file_t *source_file,
	mishap_error_t **error );

/* Starts an output for path, refusing the source file (null: no source). */
[[nodiscard]] int folio_output_open(
	folio_output_t *output,
	const char *path,
	folio_file_t *source_file,
	mishap_error_t **error );

[[nodiscard]] ssize_t folio_output_write_buffer(
	folio_output_t *output,
	const uint8_t *buffer,
	size_t size,
	mishap_error_t **error );

/* Closes the file and puts it in place under the target's name; 0 on
 * success, -1 on failure, after which the target is as it was. */
int folio_output_close(
	folio_output_t *output,
	mishap_error_t **error );

/* For tests: when 0, the named form is used even where the file system has
 * unnamed files. */
extern int folio_output_internal_allow_unnamed;
