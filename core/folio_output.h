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
 * meantime fails the close instead. A failed or interrupted run leaves an
 * existing target exactly as it was and no temporary file behind: an unnamed
 * file vanishes with the process, and a named one is removed by the free, or
 * by a handler for every signal that would end the program and that it may
 * catch, which then lets the signal take its course. A temporary file that
 * cannot be removed is named in the failure. A write past the file size
 * limit fails as any other write: SIGXFSZ is ignored while the data is
 * written.
 *
 * A new file that replaces a regular file takes that file's permission bits
 * (not set-user-ID, set-group-ID or sticky), owner, group and access control
 * list before any data is written, the list read from the very file whose
 * mode and owner were taken. An owner that cannot be carried over leaves the
 * file with the user who wrote it, the rest still carried where the group
 * is (a group folder); where the group or the list cannot be carried over,
 * the new file keeps only its owner's bits, so that replacing a file never
 * widens who may read it but for the user who wrote it. A symbolic link at the
 * target's name is replaced, its target never written; the new file's
 * permission bits are then at most those of the file it led to, with group
 * bits only for that file's group. A target that did not exist is created
 * with mode 0644 less the umask. Other hard links to an old file keep the old
 * content.
 *
 * The target is never the source, whatever its name or layer
 * (core/folio_output_stores.h): not the same file or device, not a device
 * that holds the source or is built on it, not a file that backs such a
 * device, and no new file on a file system built on the source. It is refused
 * when the destination is checked, before the source is read, again at the
 * open and just before the file is put in place. Where a layer under either
 * cannot be told, and could hold the other, the target is refused as well,
 * unless the other is a regular file that nothing else holds open, as a
 * write lease tells: every layer that reads a file holds it open. A name in
 * the source's folder that is the source's but for letter case is refused
 * too: a file system that folds case may give it another inode number. Nor
 * is the target the regular file that the program's standard output or
 * error writes to. A block device target is held exclusively from its check
 * to the end: one that is mounted or otherwise held, or that a held loop
 * device reads, is never written.
 *
 * The target's folder is opened once, when the destination is first checked:
 * a program checks it before it reads its source and hands the checked
 * output on to the open, so a folder renamed or replaced while the program
 * works does not change where the file lands.
 *
 * A character device, block device or FIFO at the target's name is written in
 * place, as is one reached through symbolic links that all belong to the
 * process's own user or root, each followed one step at a time (/dev/stdout
 * to a pipe or a terminal, say). The process's own descriptor links
 * (/dev/fd/N, /proc/self/fd/N) count as its own and are followed to what the
 * descriptor leads to, which is checked as any other target is; a regular
 * file reached that way is refused, since it cannot be replaced whole.
 * Folders along a link's text are followed as the system follows them. A
 * chain that passes through another user's link is replaced as that link
 * would be. What is opened in place must be the very file that was checked:
 * anything else means the name changed in between, and the output fails
 * without writing a byte.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "core/folio_file.h"
#include "core/folio_output_stores.h"
#include "core/mishap_error.h"

typedef struct folio_output folio_output_t;

struct folio_output_source;

enum FOLIO_OUTPUT_MODE : uint8_t
{
	FOLIO_OUTPUT_MODE_NONE     = 0, /* nothing open */
	FOLIO_OUTPUT_MODE_UNNAMED  = 1, /* an unnamed file, linked at the close */
	FOLIO_OUTPUT_MODE_NAMED    = 2, /* a hidden temporary name, renamed at the close */
	FOLIO_OUTPUT_MODE_IN_PLACE = 3, /* an existing non-regular target, written directly */
	FOLIO_OUTPUT_MODE_CHECKED  = 4, /* a target checked, its folder held, nothing open yet */
};

struct folio_output
{
	int descriptor;                 /* -1 while nothing is open */
	int directory;                  /* the target's directory; -1 until it is checked */
	uint8_t mode;                   /* FOLIO_OUTPUT_MODE */
	char *path;                     /* the target's name as given; null until it is checked */
	char *name;                     /* its last component, in directory */
	char *temporary_name;           /* the hidden temporary file in directory, while it exists */
	folio_output_source *source;    /* what the source's bytes lie on, never to be written; null without one */
	int claim;                      /* a block device target, held exclusively from its check to the end; -1 otherwise */
};

[[nodiscard]] int folio_output_initialize(
	folio_output_t **output,
	mishap_error_t **error );

/* Discards an output that was not closed: its temporary file is removed and
 * the target keeps what it held. */
int folio_output_free(
	folio_output_t **output,
	mishap_error_t **error );

/* Checks path as the target of an output before any of the program's work,
 * and keeps it in output, which must be new: opens the target's folder and
 * works out where the source's bytes lie. 1 when writing path would change
 * neither the open source (null: no source) nor the regular file of standard
 * output or error; -1 with "destination is the source file", "unable to tell
 * whether destination is the source file", "destination is the standard
 * output or error", "destination is a regular file reached through a file
 * descriptor", "destination is a device in use", "unable to tell whether
 * destination is a device in use", or the failure that opening or renaming
 * the target could only end in (a folder that cannot be opened or takes no
 * new file, a folder or socket under the name, a descriptor the process does
 * not have, a path too long for the system, another account's file in a
 * sticky folder). After a failure the output is new again. */
[[nodiscard]] int folio_output_check_destination(
	folio_output_t *output,
	const char *path,
	folio_file_t *source_file,
	mishap_error_t **error );

/* Starts the output. A checked output is opened with a null path and source:
 * it keeps the folder and the source it was checked with. A new one is given
 * the path and source and checked first. */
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
	FOLIO_OUTPUT_STEP_TAKE_ACCESS   = 3, /* a replaced file is about to give the new one its access */
};

/* For tests: called at each FOLIO_OUTPUT_STEP, so that a test can change the
 * file system where another process could. */
extern void ( *folio_output_internal_step_hook )( int step );
