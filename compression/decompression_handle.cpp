/*
 * The decompression handle, its strict decimal parser and the SIGINT helpers.
 */
#include "compression/decompression_handle.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "core/folio_output.h"
#include "core/tattle.h"

namespace {

// The parser refuses string sizes above this bound: INT64_MAX, the largest count a signed 64-bit
// value can hold.
constexpr uint64_t maximum_size = static_cast<uint64_t>( INT64_MAX );

// Reports a null handle, using text as the format and function as its one argument. It returns
// false so callers can return -1 at once.
bool check_handle( const decompression_handle_t *handle, const char *function, const char *text, mishap_error_t **error )
{
	if( handle == nullptr )
	{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
		// The format is a parameter, not a literal, so the nonliteral-format warning is turned off
		// around this one call.
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE, text, function );
#pragma GCC diagnostic pop
		return false;
	}
	return true;
}

constexpr const char *invalid_decompression_handle = "%s: invalid decompression handle.";
constexpr const char *invalid_info_handle          = "%s: invalid info handle.";

// Shared by both setters. It parses the string as strict decimal and writes value only on success,
// so a failed parse leaves the handle's field as it was.
int set_input_value( decompression_handle_t *handle, const char *string, const char *function, uint64_t &value,
                     mishap_error_t **error )
{
	if( !check_handle( handle, function, invalid_decompression_handle, error ) )
	{
		return -1;
	}
	uint64_t parsed          = 0;
	// The size counts the terminating zero, where the parser stops. A null string gives size 0,
	// and the parser then reports the invalid string.
	const size_t string_size = string == nullptr ? 0 : std::strlen( string ) + 1;

	if( farrago_system_string_copy_from_64_bit_in_decimal( string, string_size, &parsed, error ) != 1 )
	{
		// This message is added on top of the parser's own, so the error chain names both
		// functions.
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy string to 64-bit decimal.", function );
		return -1;
	}
	value = parsed;
	return 1;
}

} // namespace

int decompression_handle_initialize(
	decompression_handle_t **decompression_handle,
	mishap_error_t **error )
{
	static const char *function = "decompression_handle_initialize";

	if( decompression_handle == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid decompression handle.", function );
		return -1;
	}
	if( *decompression_handle != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid decompression handle value already set.", function );
		return -1;
	}
	// calloc zeroes every field: input_size 0 means unset, and offset, abort and output_file start
	// at 0 or null. write_data and check_target rely on that null output_file.
	auto *handle = static_cast<decompression_handle_t *>( std::calloc( 1, sizeof( decompression_handle_t ) ) );

	if( handle == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create decompression handle.", function );
		return -1;
	}
	// On failure the half-built handle is freed and *decompression_handle stays null, so the
	// caller has nothing to free.
	if( folio_file_initialize( &( handle->input_file ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create input file.", function );
		std::free( handle );
		return -1;
	}
	// The dump heading goes to standard output unless output_stream is changed later.
	handle->output_stream = stdout;
	*decompression_handle = handle;

	return 1;
}

int decompression_handle_free(
	decompression_handle_t **decompression_handle,
	mishap_error_t **error )
{
	static const char *function = "decompression_handle_free";

	if( decompression_handle == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid decompression handle.", function );
		return -1;
	}
	// A null handle counts as success, so freeing twice through the same pointer returns 1 both
	// times.
	if( *decompression_handle == nullptr )
	{
		return 1;
	}
	// Starts as success. A later failure lowers it without stopping the rest of the cleanup.
	int result = 1;

	/* A target checked but never written leaves nothing behind. */
	folio_output_free( &( ( *decompression_handle )->output_file ), nullptr );

	// Even when freeing the input fails, the handle itself is still released and nulled; only the
	// return value reports the failure.
	if( folio_file_free( &( ( *decompression_handle )->input_file ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free input file.", function );
		result = -1;
	}
	std::free( *decompression_handle );
	*decompression_handle = nullptr;

	return result;
}

int decompression_handle_signal_abort(
	decompression_handle_t *decompression_handle,
	mishap_error_t **error )
{
	if( !check_handle( decompression_handle, "decompression_handle_signal_abort", invalid_decompression_handle, error ) )
	{
		return -1;
	}
	// This only sets the flag and stops nothing in progress, so code that honours abort has to
	// read it.
	decompression_handle->abort = 1;

	return 1;
}

int decompression_handle_set_input_offset(
	decompression_handle_t *decompression_handle,
	const char *string,
	mishap_error_t **error )
{
	uint64_t value = 0;

	if( set_input_value( decompression_handle, string, "decompression_handle_set_input_offset", value, error ) != 1 )
	{
		return -1;
	}
	// Stored as signed. The string "-1" parses to 0xFFFFFFFFFFFFFFFF and lands here as -1, which
	// open_input then refuses when it derives the size.
	decompression_handle->input_offset = static_cast<int64_t>( value );

	return 1;
}

int decompression_handle_set_input_size(
	decompression_handle_t *decompression_handle,
	const char *string,
	mishap_error_t **error )
{
	uint64_t value = 0;

	if( set_input_value( decompression_handle, string, "decompression_handle_set_input_size", value, error ) != 1 )
	{
		return -1;
	}
	// A value of 0 is stored like any other, and it means the size stays unset.
	decompression_handle->input_size = value;

	return 1;
}

int decompression_handle_open_input(
	decompression_handle_t *decompression_handle,
	const char *filename,
	mishap_error_t **error )
{
	static const char *function = "decompression_handle_open_input";

	if( !check_handle( decompression_handle, function, invalid_decompression_handle, error ) )
	{
		return -1;
	}
	if( folio_file_open( decompression_handle->input_file, filename, FOLIO_ACCESS_FLAG_READ, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
		 "%s: unable to open input file.", function );
		return -1;
	}
	// With an explicit size, offset and size are not compared against the file here. A read past
	// the end fails later, in read_data.
	if( decompression_handle->input_size != 0 )
	{
		return 1;
	}
	uint64_t file_size = 0;

	if( folio_file_get_size( decompression_handle->input_file, &file_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve size of input file.", function );
		return -1;
	}
	/* A negative offset counts as a very large one. */
	const uint64_t offset = static_cast<uint64_t>( decompression_handle->input_offset );

	// Example: a 100-byte file with offset 40 gives a size of 60. Any offset of 100 or more fails,
	// so a derived size is never 0.
	if( offset >= file_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid input offset value out of bounds.", function );
		return -1;
	}
	decompression_handle->input_size = file_size - offset;

	return 1;
}

int decompression_handle_close_input(
	decompression_handle_t *decompression_handle,
	mishap_error_t **error )
{
	static const char *function = "decompression_handle_close_input";

	if( !check_handle( decompression_handle, function, invalid_info_handle, error ) )
	{
		return -1;
	}
	if( folio_file_close( decompression_handle->input_file, error ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_CLOSE_FAILED,
		 "%s: unable to close input file.", function );
		return -1;
	}
	return 0;
}

int decompression_handle_read_data(
	decompression_handle_t *decompression_handle,
	uint8_t *buffer,
	size_t size,
	mishap_error_t **error )
{
	static const char *function = "decompression_handle_read_data";

	if( !check_handle( decompression_handle, function, invalid_info_handle, error ) )
	{
		return -1;
	}
	// Seeks on every call, so each read starts again at input_offset rather than where the
	// previous read ended.
	if( folio_file_seek_offset( decompression_handle->input_file, decompression_handle->input_offset, SEEK_SET, error ) == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_SEEK_FAILED,
		 "%s: unable to seek in input file.", function );
		return -1;
	}
	const ssize_t read_count = folio_file_read_buffer( decompression_handle->input_file, buffer, size, error );

	// A short read is a failure: the buffer gets exactly size bytes, or the call returns -1.
	if( read_count < 0 || static_cast<size_t>( read_count ) != size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read from input file.", function );
		return -1;
	}
	return 1;
}

int decompression_handle_write_data(
	decompression_handle_t *decompression_handle,
	const char *target_path,
	const uint8_t *data,
	size_t size,
	mishap_error_t **error )
{
	static const char *function = "decompression_handle_write_data";

	if( !check_handle( decompression_handle, function, invalid_info_handle, error ) )
	{
		return -1;
	}
	if( target_path == nullptr )
	{
		// Without a target nothing is written to disk. The heading is flushed before
		// tattle_print_data prints the dump, so it is not left waiting in the stream's buffer.
		std::fprintf( decompression_handle->output_stream, "Uncompressed data:\n" );
		std::fflush( decompression_handle->output_stream );
		tattle_print_data( data, size, TATTLE_PRINT_DATA_FLAG_GROUP_DATA );
		return 1;
	}
	/* Written whole or not at all, never over the source: the output checked
	 * before the read when it was, and that for this very target. */
	folio_output_t *output_file = decompression_handle->output_file;
	// The output is reused only when it was checked for this exact path, compared as strings. A
	// check made for any other path is discarded below, and a fresh output is created.
	const bool checked = output_file != nullptr && std::strcmp( output_file->path, target_path ) == 0;

	if( !checked )
	{
		folio_output_free( &( decompression_handle->output_file ), nullptr );
		output_file = nullptr;

		if( folio_output_initialize( &output_file, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
			 "%s: unable to create output file.", function );
			return -1;
		}
	}
	// From here the local pointer owns the output and the handle holds none. Every failure below
	// frees it through fail, and a later check_target starts from a null field.
	decompression_handle->output_file = nullptr;

	auto fail = [ & ]() {
		folio_output_free( &output_file, nullptr );
		return -1;
	};
	// A checked output is opened with a null path and source, keeping the destination fixed at the
	// check. An unchecked one gets the path and the source file now.
	if( folio_output_open( output_file, checked ? nullptr : target_path, checked ? nullptr : decompression_handle->input_file,
	                       error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
		 "%s: unable to open output file.", function );
		return fail();
	}
	const ssize_t write_count = folio_output_write_buffer( output_file, data, size, error );

	if( write_count < 0 || static_cast<size_t>( write_count ) != size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_WRITE_FAILED,
		 "%s: unable to write to output file.", function );
		return fail();
	}
	// Closing and freeing both count toward success: a failed close returns -1 even after every
	// byte was written.
	if( folio_output_close( output_file, error ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_CLOSE_FAILED,
		 "%s: unable to close output file.", function );
		return fail();
	}
	if( folio_output_free( &output_file, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free output file.", function );
		return fail();
	}
	return 1;
}

int decompression_handle_check_target(
	decompression_handle_t *decompression_handle,
	const char *target_path,
	mishap_error_t **error )
{
	static const char *function = "decompression_handle_check_target";

	if( !check_handle( decompression_handle, function, invalid_decompression_handle, error ) )
	{
		return -1;
	}
	// Only one pending target is allowed at a time. It is used up by the next write_data that
	// names it, or released by decompression_handle_free.
	if( decompression_handle->output_file != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid decompression handle - target already checked.", function );
		return -1;
	}
	if( folio_output_initialize( &( decompression_handle->output_file ), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create output file.", function );
		return -1;
	}
	if( folio_output_check_destination( decompression_handle->output_file, target_path, decompression_handle->input_file,
	                                    error ) != 1 )
	{
		// On failure the output is freed and the field left null, so the check can be tried again.
		folio_output_free( &( decompression_handle->output_file ), nullptr );
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
		 "%s: unable to check target file.", function );
		return -1;
	}
	return 1;
}

int farrago_system_string_copy_from_64_bit_in_decimal(
	const char *string,
	size_t string_size,
	uint64_t *value_64bit,
	mishap_error_t **error )
{
	static const char *function = "farrago_system_string_copy_from_64_bit_in_decimal";

	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid string.", function );
		return -1;
	}
	// Sizes above INT64_MAX are refused before any byte is read.
	if( string_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid string size value exceeds maximum.", function );
		return -1;
	}
	if( value_64bit == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value 64-bit.", function );
		return -1;
	}
	*value_64bit = 0;

	size_t index          = 0;
	// An index limit on top of the overflow checks below: 20 without a sign and 21 with one, since
	// the sign takes index 0.
	size_t maximum_index  = 20;
	char sign             = 0;
	uint64_t value        = 0;

	if( string_size > 0 && ( string[ 0 ] == '-' || string[ 0 ] == '+' ) )
	{
		sign          = string[ 0 ];
		index         = 1;
		maximum_index = 21;
	}
	// Every length and overflow failure shares this message and returns -1, leaving *value_64bit
	// at the 0 set above.
	auto too_large = [ & ]() {
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_LARGE,
		 "%s: string too large.", function );
		return -1;
	};
	// Stops at the first zero byte or at string_size, whichever comes first. An empty string or a
	// lone sign gives value 0 and success.
	while( index < string_size && string[ index ] != 0 )
	{
		if( index > maximum_index )
		{
			return too_large();
		}
		/* 21 digits could pass 2^64: such a value is refused, not wrapped. */
		if( value > UINT64_MAX / 10 )
		{
			return too_large();
		}
		value *= 10;

		const char character = string[ index ];

		if( character < '0' || character > '9' )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
			 "%s: unsupported character value: %c at index: %d.", function, character, static_cast<int>( index ) );
			return -1;
		}
		const uint64_t digit = static_cast<uint64_t>( character - '0' );

		// Example: "18446744073709551616" reaches its last digit with value 1844674407370955161,
		// equal to UINT64_MAX / 10. The multiply check passes and gives 18446744073709551610, but
		// adding 6 would pass UINT64_MAX, so it fails here. A final 5, giving 2^64 - 1, is
		// accepted.
		if( value > UINT64_MAX - digit )
		{
			return too_large();
		}
		value += digit;
		index++;
	}
	if( sign == '-' )
	{
		// Unsigned negation: "-5" becomes 2^64 - 5, and "-0" stays 0.
		value = 0 - value;
	}
	*value_64bit = value;

	return 1;
}

int farrago_signal_attach(
	void ( *signal_handler )( int ),
	mishap_error_t **error )
{
	static const char *function = "farrago_signal_attach";

	if( signal_handler == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid signal handler.", function );
		return -1;
	}
	// Replaces any earlier SIGINT handler. std::signal returns SIG_ERR when the handler cannot be
	// set.
	if( std::signal( SIGINT, signal_handler ) == SIG_ERR )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to attach signal handler.", function );
		return -1;
	}
	return 1;
}

int farrago_signal_detach(
	mishap_error_t **error )
{
	// Restores the default action for SIGINT, not whichever handler was in place before attach.
	if( std::signal( SIGINT, SIG_DFL ) == SIG_ERR )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to detach signal handler.", "farrago_signal_detach" );
		return -1;
	}
	return 1;
}
