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
 * mounts: btrfs lies on parts of the devices that sysfs lists under the
 * identifier the file system itself gives, overlayfs on parts of the file
 * systems of its layers, one mounted from a block device on a part of it,
 * and an erofs mounted from its image on a part of that file; tmpfs, proc,
 * network and FUSE file systems have nothing below them. A file
 * covers all of itself and, through layers that each use all of the one
 * below (loop devices), all of those too.
 *
 * A file is read and written on different sides of an overlay. What is read
 * (the source) lies on every layer, and an overlay file on its real file: the
 * same path in the upper folder, else in the first lower folder that has it,
 * or where the overlay's redirect and metacopy attributes lead. What is
 * written (the target) lies on the upper layer alone, which takes every new
 * file, copy and rename: a lower layer is never written. A layer folder is
 * known only by the name the mount table gives it, so which real file an
 * existing overlay file has is for a lease to show (unconfirmed).
 *
 * Writing one file changes a byte of another when they meet on a store that
 * either of them covers whole: the same file or device, a loop device and
 * what backs it, a disk and its partitions, a device and what is built on it.
 * Two partitions of one disk, or two files on one file system, meet only on
 * parts, and stay apart.
 *
 * A walk that cannot tell what lies below a store (a loop device it may not
 * ask, a mount it cannot find, an overlay layer it cannot see, a stack deeper
 * than its bounds) notes that store. What the other file covers whole could
 * lie down there, unless the other file lies on that very store itself, above
 * whatever is below it, or a lease shows that no such layer lies on its own
 * regular files (alone): every layer that reads a regular file (a loop
 * device, an overlay, swap, a user-space server) holds it open, and every one
 * that could write it holds it open for writing. Otherwise the two are
 * neither apart nor overlapping, and an output is refused.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "core/folio_descriptor.h"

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

	/* Files on an overlay whose real files were not found, as the overlay
	 * numbers them. It gives a file the inode number of its real file where
	 * its layers share one file system (or with xino), so a file elsewhere
	 * with that inode number may be the real file. */
	std::vector<folio_output_store_t> overlay_files;

	/* The real files of an overlay file (the first entry), by their layer
	 * folder and their path there, where a lease can be asked for: the one
	 * that holds its bytes, which the overlay opens for it, and one in the
	 * upper folder that holds its metadata alone (metacopy). */
	struct real_file
	{
		folio_output_store_t store;
		std::string folder;
		std::string place;
		bool stored = true; /* among the stores; else only looked up, as a lower file where it is written */
		bool data   = true; /* holds the bytes, and the open overlay file holds it open */
	};
	std::vector<real_file> real_files;

	/* An existing overlay file's real file as its path names it (the one of
	 * real_files that holds the bytes), yet to be shown to be the file that
	 * the overlay holds open: a layer folder is named in the mount table,
	 * and another folder may have taken its name since. Where that is not
	 * shown, the real file cannot be told, under the overlay at
	 * overlay_mount with the file at place. */
	bool unconfirmed = false;
	folio_output_store_t overlay {};
	std::string overlay_mount;
	std::string place;

	/* Leases on the file's own regular files (the first entry, or an
	 * overlay file's real files) showed that no layer that matters lies on
	 * them, nor on an overlay file over them (an open overlay file holds its
	 * real file open): on a target, that nothing else has them open; on the
	 * source, that nothing has them open for writing, through which alone a
	 * write could reach it. */
	bool alone = false;
};

typedef struct folio_output_stores folio_output_stores_t;

/* What a loop device reads, as the kernel numbers it: the backing file's
 * device and inode, and the device number a backing device node stands for
 * (0 for a regular file), from offset on. */
typedef struct folio_output_loop_backing
{
	dev_t device;
	ino_t inode;
	dev_t represented_device;
	uint64_t offset;     /* where in the backing it starts */
	uint64_t size_limit; /* how much of it it reads; 0: all to its end */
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

/* Asks the btrfs file system mounted as mount_id at mount_point for its
 * identifier, as sysfs names its folder: through descriptor where that is
 * open on the mount, else through the mount point. 1 with fsid, -1 where it
 * cannot be asked. */
typedef int ( *folio_output_ask_btrfs_t )(
	int descriptor,
	const char *mount_point,
	uint64_t mount_id,
	std::string &fsid );

int folio_output_ask_btrfs(
	int descriptor,
	const char *mount_point,
	uint64_t mount_id,
	std::string &fsid );

/* Whether the block device numbered device is held (mounted, or claimed by
 * another device or process): 1 held, 0 not, -1 when that cannot be told
 * (no node of it, or no access). */
typedef int ( *folio_output_device_held_t )(
	dev_t device,
	const char *sysfs_root );

int folio_output_device_held(
	dev_t device,
	const char *sysfs_root );

/* Where the layers are read from; tests give a tree, a mount table, loop
 * devices and file systems of their own. */
struct folio_output_layers
{
	const char *sysfs_root                = "/sys";
	const char *mount_table               = "/proc/self/mountinfo";
	folio_output_ask_loop_t ask_loop      = folio_output_ask_loop;
	folio_output_ask_btrfs_t ask_btrfs    = folio_output_ask_btrfs;
	folio_output_device_held_t held       = folio_output_device_held;
};

enum FOLIO_OUTPUT_SIDE : uint8_t
{
	FOLIO_OUTPUT_SIDE_READ  = 0, /* the source: everything its bytes are read from */
	FOLIO_OUTPUT_SIDE_WRITE = 1, /* a target: everything a write to it reaches */
};

/* The mount an open file was reached through (STATX_MNT_ID); 0 where the
 * system does not tell. */
uint64_t folio_output_mount_of(
	int descriptor );

/* The stores of the file that status describes, reached through the mount
 * mount_id (0: found by its device number), read or written as side says.
 * descriptor, where not -1, is open on that very file (O_PATH will do): it
 * names the file's place in an overlay and asks btrfs for its identifier. */
void folio_output_stores_of_file(
	const struct stat &status,
	uint64_t mount_id,
	int descriptor,
	uint8_t side,
	folio_output_stores_t &stores,
	const folio_output_layers &layers = {} );

/* Notes that the real file of the overlay file whose stores are stores
 * cannot be told: it is not the one its path names. The overlay file may
 * then be any file of its inode number. */
void folio_output_real_file_unknown(
	folio_output_stores_t &stores );

/* The stores of a file yet to be made in the folder that folder_status
 * describes (open as descriptor, or -1): a part of that folder's file system
 * and of everything a write there reaches. */
void folio_output_stores_of_new_file(
	const struct stat &folder_status,
	uint64_t mount_id,
	int descriptor,
	folio_output_stores_t &stores,
	const folio_output_layers &layers = {} );

enum FOLIO_OUTPUT_ASK : uint8_t
{
	FOLIO_OUTPUT_ASK_WRITTEN = 0, /* whether anything has the file open for writing (a read lease) */
	FOLIO_OUTPUT_ASK_HELD    = 1, /* whether anything else has it open at all (a write lease) */
};

enum FOLIO_OUTPUT_LEASE : int8_t
{
	FOLIO_OUTPUT_LEASE_UNASKED = -1, /* none can be taken: no regular file, its bytes in another file
	                                    that a lease does not see (overlayfs, FUSE, eCryptfs), or no right */
	FOLIO_OUTPUT_LEASE_REFUSED = 0,  /* the file is open as the question asks */
	FOLIO_OUTPUT_LEASE_GRANTED = 1,
};

/* Asks question of the regular file open as descriptor (read-only) with a
 * lease, given back at once: FOLIO_OUTPUT_LEASE. A process that may change
 * its file-system user ID asks as the file's owner where it may not lease
 * the file as itself. Lease breaks (SIGIO) are held off meanwhile. */
int folio_output_ask_lease(
	int descriptor,
	uint8_t question );

/* Whether the process holds capability in its effective set. */
bool folio_output_has_capability(
	int capability );

/* Whether the regular file open as descriptor is open nowhere else. */
bool folio_output_open_nowhere_else(
	int descriptor );

/* Opens real read-only under its layer folder, not following links and not
 * blocking, as file: -1 where it is not there or not the file the walk
 * found. */
int folio_output_open_real_file(
	const folio_output_stores_t::real_file &real,
	folio_descriptor &file );

/* Whether each of the real files among the stores that stores lists is open
 * as question asks nowhere else, each opened with
 * folio_output_open_real_file. False where there are none. */
bool folio_output_real_files_open_nowhere_else(
	const folio_output_stores_t &stores,
	uint8_t question );

/* Whether a bound loop device reads the block device numbered device (or a
 * partition of it, or the whole disk it is a partition of; directly or
 * through other loop devices), or shares what a loop device among those
 * reads (one backing file or device, over ranges that meet), and is held;
 * or whether the device that such a loop device reads is held: 1 when one
 * is, 0 when none is, -1 when that cannot be told, with what could not be
 * in what. A loop device does not claim the device it reads, so an
 * exclusive open of that device does not show it. */
int folio_output_loops_held_over(
	dev_t device,
	std::string &what,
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
