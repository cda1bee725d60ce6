/*
 * Output files written whole or not at all.
 *
 * Every step works relative to the target's directory, opened once: a
 * directory renamed during the run cannot change where the file lands, and a
 * target path the system accepts is written whatever the length of the
 * temporary name. The data goes to a new file in that directory: an unnamed
 * one (O_TMPFILE) where the file system has it, otherwise a hidden name
 * created exclusively. Only once every byte is written and the file is closed
 * does it take the target's name, by a rename that replaces whatever stood
 * there; a file that another account put under the temporary name in the
 * meantime fails the close instead. A failed or interrupted run leaves an existing target exactly as it
 * was and no temporary file behind: an unnamed file vanishes with the
 * process, and a named one is removed by the free, or by a handler for every
 * signal that would end the program and that it may catch, which then lets
 * the signal take its course. A temporary file that cannot be removed is
 * named in the failure. A write past the file size limit fails as any other
 * write: SIGXFSZ is ignored while the data is written.
 *
 * A new file that replaces a regular file takes that file's permission bits
 * (not set-user-ID, set-group-ID or sticky), owner, group and access control
 * list before any data is written. Where the owner, the group or the list
 * cannot be carried over, the new file keeps only its owner's bits, so that
 * replacing a file never widens who may read it. A symbolic link at the
 * target's name is replaced, its target never written; the new file's
 * permission bits are then at most those of the file it led to, with group
 * bits only for that file's group. A target that did not exist is created
 * with mode 0644 less the umask. Other hard links to an old file keep the old
 * content.
 *
 * The target is never the source, whatever its name: the same file by device
 * and inode, a device node with the same device number, a loop device and the
 * file that backs it (or a partition of that loop device), a disk and its
 * partitions. It is refused before the source is read, again at the open, and
 * just before the file is put in place. Nor is it the regular file that the
 * program's standard output or error writes to.
 *
 * A character device, block device or FIFO at the target's name is written in
 * place, as is one reached through a symbolic link that the process's own
 * user or root owns (/dev/stdout to a pipe or a terminal, say). What is opened
 * in place must be the very file that was checked: anything else means the
 * name changed in between, and the output fails without writing a byte.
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

enum FOLIO_OUTPUT_IDENTITY : uint8_t
{
	FOLIO_OUTPUT_IDENTITY_NONE      = 0, /* not known */
	FOLIO_OUTPUT_IDENTITY_FILE      = 1, /* a file, FIFO or folder, by device and inode */
	FOLIO_OUTPUT_IDENTITY_CHARACTER = 2, /* a character device, by its device number */
	FOLIO_OUTPUT_IDENTITY_BLOCK     = 3, /* a block device, by its device number */
};

/* Where a file's bytes lie, as far as a write could reach them. */
typedef struct folio_output_identity
{
	uint8_t kind;          /* FOLIO_OUTPUT_IDENTITY */
	uint8_t has_backing;   /* a loop device, or a partition of one: its backing file is set */
	dev_t device;          /* a file: the device it lies on; a device node: its device number */
	ino_t inode;           /* a file: its inode */
	dev_t whole_device;    /* a block device: the disk it is a partition of, or itself */
	dev_t backing_device;  /* the loop device's backing file: its device */
	ino_t backing_inode;   /* and its inode */
} folio_output_identity_t;

struct folio_output
{
	int descriptor;                 /* -1 while nothing is open */
	int directory;                  /* the target's directory; -1 while nothing is open */
	uint8_t mode;                   /* FOLIO_OUTPUT_MODE */
	char *path;                     /* the target's name as given; null while nothing is open */
	char *name;                     /* its last component, in directory */
	char *temporary_name;           /* the hidden temporary file in directory, while it exists */
	folio_output_identity_t source; /* the source, never to be written */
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
 * -1 with "destination is the source file" when it does, with "destination is
 * the standard output or error" when it names the regular file that either
 * writes to, or with the open failure of a path too long for the system. A
 * null source checks only the standard streams and the length. */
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

enum FOLIO_OUTPUT_STEP : uint8_t
{
	FOLIO_OUTPUT_STEP_OPEN_IN_PLACE = 1, /* a target was checked and is about to be opened in place */
	FOLIO_OUTPUT_STEP_RENAME        = 2, /* the finished file has its temporary name, about to be renamed */
};

/* For tests: called at each FOLIO_OUTPUT_STEP, so that a test can change the
 * file system where another process could. */
extern void ( *folio_output_internal_step_hook )( int step );
