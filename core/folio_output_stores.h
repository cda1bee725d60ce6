/*
 * Which stores a file's bytes lie on, through every layer the kernel
 * reports, so that an output never changes a byte of its source.
 *
 * A store is a file (by device and inode), a character device or a block
 * device (by device number). A file lies on a part of its file system's
 * device; a partition on a part of its whole disk; a device-mapper or md
 * device on parts of the devices under it (sysfs "slaves"); a loop device on
 * all of its backing file or backing device, which lies on what it lies on in
 * turn, down to the bottom. A file covers all of itself and, through layers
 * that each use all of the one below (loop devices), all of those too.
 *
 * Writing one file changes a byte of another when they meet on a store that
 * either of them covers whole: the same file or device, a loop device and
 * what backs it, a disk and its partitions, a device and what is built on it.
 * Two partitions of one disk, or two files on one file system, meet only on
 * parts, and stay apart.
 */
#pragma once

#include <cstddef>
#include <cstdint>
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
};

typedef struct folio_output_stores folio_output_stores_t;

/* The sysfs tree that the layers are read from; tests use a tree of their own. */
inline constexpr char folio_output_stores_sysfs[] = "/sys";

/* The stores of the file that status describes. */
void folio_output_stores_of_file(
	const struct stat &status,
	folio_output_stores_t &stores,
	const char *sysfs_root = folio_output_stores_sysfs );

/* The stores of a file yet to be made in the folder that status describes:
 * a part of that folder's file system and of everything under it. */
void folio_output_stores_of_new_file(
	const struct stat &folder_status,
	folio_output_stores_t &stores,
	const char *sysfs_root = folio_output_stores_sysfs );

/* Whether writing one would change a byte of the other. */
bool folio_output_stores_overlap(
	const folio_output_stores_t &first,
	const folio_output_stores_t &second );
