/*
 * Shared by the files of the output code: the output's writing
 * (folio_output.cpp), the check of its target (folio_output_target.cpp), the
 * carry-over of a replaced file's access (folio_output_access.cpp) and the
 * removal of a temporary file on a signal (folio_output_signals.cpp).
 */
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/folio_descriptor.h"
#include "core/folio_output.h"
#include "core/mishap_error.h"

/* What an output keeps of its source from the check to the end. */
struct folio_output_source
{
	folio_output_stores_t stores;      /* what its bytes are read from */
	struct stat status {};
	folio_descriptor descriptor { -1 }; /* the program's own open file of it, shared: a lease taken on it
	                                       tells whether another holds it open */
	bool named = false;                /* its folder and name below are known, and lead to it */
	dev_t folder_device {};
	ino_t folder_inode {};
	std::string name;
	std::string path;                  /* where named: its whole path, as this process sees it */
	uint64_t mount_id = 0;             /* the mount it lies in, where known */
	bool fuse = false;                 /* served by FUSE, which may fold letter case in any folder of the path */
};

namespace folio_output_detail {

using descriptor_owner = folio_descriptor;

/* One file: the same device and inode. */
inline bool same_file( const struct stat &first, const struct stat &second )
{
	return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

/* Calls the tests' hook at a step, if one is set. */
void step( int reached );

/* The directory and the last component of path: "a/b" gives "a" and "b",
 * "b" gives "." and "b", "/b" gives "/" and "b". */
void split_path( const char *path, std::string &directory, std::string &name );

/* ---- Messages that writing and checking share (folio_output.cpp) ---- */

/* Whether the folder has been removed since it was opened: the system then
 * refuses a new file as "not permitted" or "no such file". */
bool folder_removed( const folio_output_t &output );

void set_removed_error( mishap_error_t **error, const char *function, const folio_output_t &output );

/* The message of a temporary file that the target's directory did not take. */
void set_temporary_error( mishap_error_t **error, const char *function, const folio_output_t &output,
                          const std::string &directory, int error_number );

/* ---- The target (folio_output_target.cpp) ---- */

/* What the target's name leads to, found one link at a time. */
struct target_view
{
	bool exists = false;         /* something, a link at least, stands under the name */
	struct stat named {};        /* that, not followed */
	bool resolved = false;       /* the far end of the name is known */
	struct stat status {};       /* that far end: the file itself when the name is no link */
	uint64_t mount_id = 0;       /* the mount that far end lies in, where known */
	bool followed = false;       /* a link walked to its end through trusted links only */
	bool through_descriptor = false; /* the end is reached through a descriptor link of the process */
	descriptor_owner end_folder { -1 }; /* where the end lies, when a link was followed */
	std::string end_name;        /* its name there */
	descriptor_owner end_file { -1 };   /* the far end itself (O_PATH), where it is resolved */
};

/* A file that the check of a target looks at: its status, the mount it lies
 * in, a descriptor of it (-1 where none), and the folder and name where a
 * read-only open can find it (folder -1: nowhere). */
struct checked_file
{
	const struct stat *status = nullptr;
	uint64_t mount_id         = 0;
	int descriptor            = -1;
	int folder                = -1;
	const char *name          = nullptr;
};

/* Works out where the bytes of the source open as descriptor lie, as the
 * output's source; false where memory runs out. */
bool take_source( folio_output_t *output, int descriptor );

void set_changed_error( mishap_error_t **error, const char *function, const char *path );

bool is_written_in_place( const struct stat &status );

/* The source, or the file standard output or error writes to: never a target. */
bool check_resolved_target( const folio_output_t &output, const checked_file &file, const char *function,
                            mishap_error_t **error );

/* Whether two names are one but for letter case, as a file system that
 * folds case takes them (see folio_output_target.cpp). */
bool same_but_for_case( std::string_view one, std::string_view other );

/* Whether two whole paths are one but for letter case, name by name. */
bool same_path_but_for_case( std::string_view one, std::string_view other );

/* Checks again, just before the finished file takes the target's name, that
 * what stands there now is not the source. */
bool check_placed_target( const folio_output_t &output, const char *function, mishap_error_t **error );

/* Looks at what stands under the target's name, without following it. -1
 * after an error other than that nothing is there. */
int inspect_target( const folio_output_t *output, target_view &view, const char *function, mishap_error_t **error );

/* Refuses a target that would change the source or the file of standard
 * output or error, that is a regular file only a descriptor leads to, or
 * that the open could only refuse: a folder, a socket, a descriptor the
 * process does not have, a folder that takes no new file, a device in use. */
bool check_target( folio_output_t *output, const target_view &view, const char *function, mishap_error_t **error );

/* ---- Access (folio_output_access.cpp) ---- */

constexpr mode_t output_file_mode = 0644;

/* A replacement starts readable by its owner alone, until it has taken what
 * the target it replaces allowed. */
constexpr mode_t replacement_file_mode = 0600;

/* The name of an open file in /proc, where that name leads to this very file:
 * a /proc of another process namespace, or none, leaves the file unnamed. */
bool descriptor_path( int descriptor, char ( &path )[ 64 ] );

/* What the new file is to take its access from: the regular file it
 * replaces, or the file a replaced link led to. */
struct access_origin
{
	const struct stat *replaced = nullptr; /* a regular file under the target's name */
	const struct stat *linked   = nullptr; /* the file a link under the name led to */

	bool any() const { return replaced != nullptr || linked != nullptr; }
};

/* Gives the new file, open as descriptor, the access that origin allowed. */
void give_access( int descriptor, const folio_output_t &output, const access_origin &origin );

/* ---- Signals (folio_output_signals.cpp) ---- */

/* Blocks the cleanup signals for its lifetime, so that a temporary file is
 * never created, named or renamed without the handler knowing of it. */
class signal_block
{
public:
	signal_block();
	~signal_block();

	signal_block( const signal_block & ) = delete;
	signal_block &operator=( const signal_block & ) = delete;

private:
	sigset_t previous_mask_;
};

/* Ignores SIGXFSZ for its lifetime: a write past the file size limit then
 * fails with EFBIG and is reported as any failed write, instead of ending
 * the process without a word. */
class size_limit_signal_ignored
{
public:
	size_limit_signal_ignored();
	~size_limit_signal_ignored();

	size_limit_signal_ignored( const size_limit_signal_ignored & ) = delete;
	size_limit_signal_ignored &operator=( const size_limit_signal_ignored & ) = delete;

private:
	struct sigaction previous_action_ {};
	bool restore_ = false;
};

/* Removes the named temporary file name in directory on a signal that would
 * end the program. Called with the signals blocked. A signal that is ignored
 * stays ignored, and one with a handler of its own keeps it. */
void arm_cleanup( int directory, const char *name );

/* Called with the signals blocked. */
void disarm_cleanup();

} // namespace folio_output_detail
