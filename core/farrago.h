/*
 * The program frame every tool shares: the version line printed first, the
 * copyright text of -V, the POSIX option loop with its -h, -V and invalid
 * argument handling, the steps that read a byte range of the source file, the
 * writing of an output file and the failure path.
 *
 * Each step prints its own failure line to standard error and returns false,
 * so a program's main reads as the list of its steps:
 *
 *   if( !farrago::source_open( source_file, path, report.handle() ) )
 *       return report.fail();
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/folio_file.h"
#include "core/folio_output.h"
#include "core/handle_owner.h"
#include "core/mishap_error.h"

/* Prints "%s %s\n\n" with the program name and the suite's version. */
void farrago_output_version_fprint(
	FILE *stream,
	const char *program );

/* Prints the three lines of the copyright text. */
void farrago_output_copyright_fprint(
	FILE *stream );

namespace farrago {

inline constexpr char version[] = "20210628";

/* The largest size the programs accept: the signed maximum of 64 bits. */
inline constexpr uint64_t maximum_size = static_cast<uint64_t>( INT64_MAX );

/* Destination names are formatted into this many bytes, NUL included. */
inline constexpr size_t destination_name_size = 128;

using usage_function = void (*)( FILE *stream );

/* Converts decimal text as atol does: leading blanks and one sign are taken,
 * conversion stops at the first non-digit, no digits give 0, values beyond
 * the signed 64-bit range become the nearest limit. A null string gives 0. */
int64_t number_from_string(
	const char *string );

/* --- Memory and handles owned by main ----------------------------------- */

struct free_deleter
{
	void operator()( void *pointer ) const noexcept { std::free( pointer ); }
};

/* A malloc'ed buffer; null when the allocation failed. */
using buffer = std::unique_ptr<uint8_t[], free_deleter>;

/* Takes size bytes with malloc, contents undefined; null on failure. */
buffer allocate( uint64_t size );

/* Takes size bytes with calloc, all zero; null on failure. */
buffer allocate_zeroed( uint64_t size );

/* Owns a folio_file_t handle and frees it, without an error handle, unless
 * the program released it itself. */
using file_handle = handle_owner<folio_file_t, folio_file_free>;

/* Owns main's error handle and runs the shared failure path. */
class failure_report
{
public:
	failure_report() = default;
	failure_report( const failure_report & ) = delete;
	failure_report &operator=( const failure_report & ) = delete;
	~failure_report() { mishap_error_free( &error_ ); }

	mishap_error_t **handle() { return &error_; }
	mishap_error_t *error() const { return error_; }

	/* Prints the backtrace through the notification stream when a library
	 * call filled the error object, frees it and gives exit code 1. */
	int fail();

	/* Prints the failure line to standard error first. */
	int fail( const char *failure_line );

private:
	mishap_error_t *error_ = nullptr;
};

/* --- Option parsing ------------------------------------------------------- */

/* Outcome of one option for the program's handler: go on, or an option the
 * program rejects (treated like one getopt does not know). */
enum class option_status { accepted, rejected };

namespace internal {

/* getopt with a '+' in front of the option string, so that parsing follows the
 * POSIX rule (no reordering; it stops at the first operand or "--"). Returns
 * the option character, -1 at the end, '?' or ':' as getopt does. */
int next_option( int argc, char *const argv[], const char *option_string, const char **argument );

/* Prints "Invalid argument: %s\n" with the offending element and the usage. */
int invalid_argument( int argc, char *const argv[], usage_function usage );

} // namespace internal

/* Parses the options in order. -h prints the usage text and -V the copyright
 * text to standard output, each ending the run with 0; every other option of
 * the option string goes to on_option( character, argument ). An option that
 * getopt does not know, a missing option argument or a rejected option prints
 * "Invalid argument: %s\n" and the usage, ending the run with 1.
 *
 * Returns the exit code when the run ends here, nothing when it goes on. */
template <typename OptionHandler>
[[nodiscard]] std::optional<int> parse_options(
	int argc,
	char *argv[],
	const char *option_string,
	usage_function usage,
	OptionHandler &&on_option )
{
	const char *argument = nullptr;
	int option           = 0;

	while( ( option = internal::next_option( argc, argv, option_string, &argument ) ) != -1 )
	{
		switch( option )
		{
			case 'h':
				usage( stdout );
				return EXIT_SUCCESS;

			case 'V':
				farrago_output_copyright_fprint( stdout );
				return EXIT_SUCCESS;

			case '?':
			case ':':
				return internal::invalid_argument( argc, argv, usage );

			default:
				if( on_option( option, argument ) == option_status::rejected )
				{
					return internal::invalid_argument( argc, argv, usage );
				}
				break;
		}
	}
	return std::nullopt;
}

/* The operand at position (0 for the first) after the options, or null after
 * printing the missing operand line (for example "Missing source file.\n") to
 * standard error and the usage text to standard output. */
const char *operand(
	int argc,
	char *argv[],
	usage_function usage,
	const char *missing_line = "Missing source file.\n",
	int position = 0 );

/* Points the notification stream at standard error and sets the verbose flag. */
void attach_notification(
	int verbose );

/* --- Reading the source range --------------------------------------------
 * Each step prints its failure line to standard error and returns false (or a
 * null buffer); the program then takes the failure path. */

/* Creates the handle ("Unable to create source file.\n") and opens the path
 * for reading ("Unable to open source file.\n"). */
[[nodiscard]] bool source_open(
	file_handle &file,
	const char *path,
	mishap_error_t **error );

/* Takes the recorded file size when size is 0; the offset is not subtracted
 * ("Unable to determine size of source file.\n"). */
[[nodiscard]] bool source_size(
	file_handle &file,
	uint64_t &size,
	mishap_error_t **error );

/* Rejects 0 ("Invalid source size value is zero.\n") and sizes above the
 * signed maximum ("Invalid source size value exceeds maximum.\n"). */
[[nodiscard]] bool check_size(
	uint64_t size );

/* Takes a buffer of size bytes; null after printing the failure line. */
[[nodiscard]] buffer create_buffer(
	uint64_t size,
	const char *failure_line = "Unable to create buffer.\n" );

/* Seeks to the offset from the start ("Unable to seek offset in source
 * file.\n"). */
[[nodiscard]] bool source_seek(
	file_handle &file,
	int64_t offset,
	mishap_error_t **error );

/* Reads exactly size bytes ("Unable to read from source file.\n"). */
[[nodiscard]] bool source_read(
	file_handle &file,
	uint8_t *data,
	uint64_t size,
	mishap_error_t **error );

/* For a regular file, fails with the read's line ("Unable to read from source
 * file.\n") when the range runs past the end of the file: a range read in
 * blocks then fails before its first block, as a whole read would. Other
 * files (devices, pipes) find their end only by reading. */
[[nodiscard]] bool source_check_range(
	file_handle &file,
	int64_t offset,
	uint64_t size );

/* Closes ("Unable to close source file.\n") and frees the handle ("Unable to
 * free source file.\n"). */
[[nodiscard]] bool source_close(
	file_handle &file,
	mishap_error_t **error );

/* All ten steps in the usual order: open, size (when 0, taken from the file),
 * size checks, buffer, seek, read, close and free. On success size holds the
 * size read. */
[[nodiscard]] buffer read_source_range(
	const char *path,
	int64_t offset,
	uint64_t &size,
	mishap_error_t **error );

/* --- Writing an output file -----------------------------------------------
 * The file appears whole or not at all (core/folio_output.h): it is written
 * to a temporary file beside the target, which takes the target's name only
 * once complete, so an older target is replaced whole and a failure leaves it
 * as it was. The target is checked before the source is read, which also
 * fixes the folder it lands in, and written after the work. */
class destination
{
public:
	destination() = default;
	destination( const destination & ) = delete;
	destination &operator=( const destination & ) = delete;

	/* An output that was not written is discarded, with its temporary file. */
	~destination();

	/* Creates the output ("Unable to create destination file.\n") and checks
	 * path as its target, refusing the source file under any name ("Unable
	 * to open destination file.\n"). */
	[[nodiscard]] bool check(
		const char *path,
		folio_file_t *source_file,
		mishap_error_t **error );

	/* Opens the checked target ("Unable to open destination file.\n"),
	 * writes the whole buffer ("Unable to write to destination file.\n"),
	 * closes and puts the file in place ("Unable to close destination
	 * file.\n") and frees the output ("Unable to free destination
	 * file.\n"). */
	[[nodiscard]] bool write(
		const uint8_t *data,
		size_t size,
		mishap_error_t **error );

private:
	folio_output_t *output_ = nullptr;
};

/* Formats the destination name (for example "%s.zlibdecompressed") with the
 * source path into 128 bytes; a formatting error or a name that does not fit
 * with its NUL prints "Unable to set destination filename.\n". */
[[nodiscard]] bool set_destination_name(
	char ( &name )[ destination_name_size ],
	const char *format,
	const char *source_path );

} // namespace farrago
