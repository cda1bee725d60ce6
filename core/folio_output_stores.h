/*
 * Which stores a file's bytes lie on, through every layer the kernel
 * reports, so that an output never changes a byte of its source.
 *
 * A store is a file (by device and inode), a character device or a block
 * device (by device number). A file lies on a part of its file system's
 * device; a partition on a part of its whole disk; a device-mapper or md
 * device on parts of the devices under it (sysfs "slaves"); a loop device on
 * all of its backing file or backing device, as the kernel numbers them, which
 * lies on what it lies on in turn, down to the bottom. A file system with no
 * block device of its own (an anonymous device number) is found among the
 * mounts: btrfs lies on parts of its devices, overlayfs on parts of the file
 * systems of its layers, and one mounted from a block device on a part of it;
 * tmpfs, proc, network and FUSE file systems have nothing below them. A file
 * covers all of itself and, through layers that each use all of the one
 * below (loop devices), all of those too.
 *
 * Writing one file changes a byte of another when they meet on a store that
 * either of them covers whole: the same file or device, a loop device and
 * what backs it, a disk and its partitions, a device and what is built on it.
 * Two partitions of one disk, or two files on one file system, meet only on
 * parts, and stay apart.
 *
 * A walk that cannot tell what lies below a store (a loop device it may not
 * ask, a mount it cannot find, a stack deeper than its bounds) notes that
 * store. What the other file covers whole could lie down there, unless the
 * other file lies on that very store itself, above whatever is below it: the
 * two are then neither apart nor overlapping, and an output is refused.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

enum FOLIO_OUTPUT_STORE : uint8_t
{
	FOLIO_OUTPUT_STORE_FILE      = 1, /* a file, FIFO or folder, by device and inode */
	FOLIO_OUTPUT_STORE_CHARACTER = 2, /* a character device, by its device number */
	FOLIO_OUTPUT_STORE_BLOCK     = 3, /* a block device, by its device number */
};

typedef struct folio_output_store
{
	uint8_t kind;  /* FOLIO_OUTPUT_STORE */
	uint8_t whole; /* the file covers all of this store's bytes, not only a part */
	dev_t device;  /* a file: the device it lies on; a device: its number */
	ino_t inode;   /* a file: its inode; 0 otherwise */
} folio_output_store_t;

/* The stores under one file, the file itself first. */
struct folio_output_stores
{
	std::vector<folio_output_store_t> entries;

	/* A character device, FIFO or socket: no store lies on it, and a write
	 * to it changes no store below. */
	bool leaf = false;

	/* The stores below which the walk could not tell what lies, each with
	 * what could not be told. */
	struct unknown_layer
	{
		folio_output_store_t above;
		std::string what;
	};
	std::vector<unknown_layer> unknown;
};

typedef struct folio_output_stores folio_output_stores_t;

/* What a loop device reads, as the kernel numbers it: the backing file's
 * device and inode, and the device number a backing device node stands for
 * (0 for a regular file). */
typedef struct folio_output_loop_backing
{
	dev_t device;
	ino_t inode;
	dev_t represented_device;
} folio_output_loop_backing_t;

/* Asks the loop device numbered device what backs it: 1 with backing, 0 when
 * nothing does, -1 when it cannot be asked (no node of it, or no access). */
typedef int ( *folio_output_ask_loop_t )(
	dev_t device,
	const char *sysfs_root,
	folio_output_loop_backing_t &backing );

int folio_output_ask_loop(
	dev_t device,
	const char *sysfs_root,
	folio_output_loop_backing_t &backing );

/* Where the layers are read from; tests give a tree, a mount table and loop
 * devices of their own. */
struct folio_output_layers
{
	const char *sysfs_root          = "/sys";
	const char *mount_table         = "/proc/self/mountinfo";
	folio_output_ask_loop_t ask_loop = folio_output_ask_loop;
};

/* The mount an open file was reached through (STATX_MNT_ID); 0 where the
 * system does not tell. */
uint64_t folio_output_mount_of(
	int descriptor );

/* The stores of the file that status describes, reached through the mount
 * mount_id (0: found by its device number). */
void folio_output_stores_of_file(
	const struct stat &status,
	uint64_t mount_id,
	folio_output_stores_t &stores,
	const folio_output_layers &layers = {} );

/* The stores of a file yet to be made in the folder that folder_status
 * describes: a part of that folder's file system and of everything under it. */
void folio_output_stores_of_new_file(
	const struct stat &folder_status,
	uint64_t mount_id,
	folio_output_stores_t &stores,
	const folio_output_layers &layers = {} );

enum FOLIO_OUTPUT_OVERLAP : int8_t
{
	FOLIO_OUTPUT_OVERLAP_UNKNOWN = -1, /* a walk could not tell; what, in the text given */
	FOLIO_OUTPUT_OVERLAP_APART   = 0,
	FOLIO_OUTPUT_OVERLAP_SHARED  = 1,  /* writing one would change a byte of the other */
};

/* Whether writing one would change a byte of the other. Where that cannot be
 * told, unknown (if not null) is set to what could not be. */
int folio_output_stores_overlap(
	const folio_output_stores_t &first,
	const folio_output_stores_t &second,
	std::string *unknown = nullptr );
