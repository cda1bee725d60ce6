/*
 * The error object. Its own functions report nothing: a failure inside them
 * (memory exhaustion while a message is added) shows only as a missing object,
 * a missing slot or a null slot, which every printing function skips.
 */
#include "core/mishap_error.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

/* Format buffers grow in steps of this many bytes. */
constexpr size_t format_step = 64;

/* " with error: " joins a message and the system's text for an error number. */
constexpr char system_error_join[] = " with error: ";
// Length of the join without its NUL. The system text is written directly after these characters,
// so no NUL sits between the message and that text.
constexpr size_t system_error_join_length = sizeof( system_error_join ) - 1;
// Room reserved for the system's text, NUL included. mishap_system_set_error grows a message by
// this much plus the join, and a longer system text is cut to fit.
constexpr size_t system_error_text_size = 512;

// Every format buffer starts as a multiple of the step and grows by whole steps, so the
// step-by-step growth lands exactly on the maximum and the equality checks against it are reached.
static_assert( MISHAP_MESSAGE_MAXIMUM_SIZE % format_step == 0 );

/* Cuts a message that does not fit: its first 4092 characters and "...". */
void mishap_internal_cut_message( char *message, uint64_t *message_size )
{
	// Index of the last byte of a maximal buffer: 4095 for a 4096-byte maximum, so the dots go at
	// 4092 to 4094 and the NUL at 4095.
	constexpr size_t end = MISHAP_MESSAGE_MAXIMUM_SIZE - 1;

	message[ end - 3 ] = '.';
	message[ end - 2 ] = '.';
	message[ end - 1 ] = '.';
	message[ end ]     = 0;
	*message_size      = MISHAP_MESSAGE_MAXIMUM_SIZE;
}

/* Formats into a new last slot. Returns the slot index, or -1 when no slot
 * could be added or the message buffer could not be allocated. */
int mishap_internal_error_format_message(
	mishap_error_t **error,
	int32_t domain,
	int32_t code,
	const char *format,
	va_list arguments )
{
	// A missing object is created here with this domain and code. On an existing object they are
	// not stored, so mishap_error_matches only ever sees the first message's pair.
	if( *error == nullptr )
	{
		if( mishap_error_initialize( error, domain, code ) != 1 )
		{
			return -1;
		}
	}
	if( mishap_error_resize( *error ) != 1 )
	{
		return -1;
	}
	// mishap_error_resize has just appended a null slot, so the new message goes to the last
	// index.
	const int slot       = ( *error )->number_of_messages - 1;
	const size_t length  = std::strlen( format );
	size_t buffer_size   = format_step;

	if( length > format_step )
	{
		// Rounds the format's length up past the next multiple of the step, since the formatted
		// text is usually at least as long as the format: 100 gives 128, 128 gives 192, and 64 or
		// less keeps 64.
		buffer_size = ( length / format_step ) * format_step + format_step;
	}
	char *message         = nullptr;
	uint64_t message_size = 0;
	int print_count       = -1;

	for( ;; )
	{
		if( buffer_size > MISHAP_MESSAGE_MAXIMUM_SIZE )
		{
			buffer_size = MISHAP_MESSAGE_MAXIMUM_SIZE;
		}
		char *reallocated = static_cast<char *>( std::realloc( message, buffer_size ) );

		// The earlier buffer is freed and -1 returned, which leaves the slot that resize added
		// null with size 0.
		if( reallocated == nullptr )
		{
			std::free( message );
			return -1;
		}
		message = reallocated;

		va_list attempt_arguments;
		// vsnprintf consumes a va_list, so each attempt formats from a fresh copy and the caller's
		// arguments stay usable for the next pass.
		va_copy( attempt_arguments, arguments );
		print_count = std::vsnprintf( message, buffer_size, format, attempt_arguments );
		va_end( attempt_arguments );

		if( print_count < 0 )
		{
			/* The C library gives no size to aim at: grow step by step. */
			if( buffer_size == MISHAP_MESSAGE_MAXIMUM_SIZE )
			{
				break;
			}
			buffer_size += format_step;
			continue;
		}
		// A count below the buffer size means the whole text and its NUL fit: 40 characters in 64
		// bytes give a size of 41.
		if( static_cast<size_t>( print_count ) < buffer_size )
		{
			message_size = static_cast<uint64_t>( print_count ) + 1;
			break;
		}
		if( buffer_size == MISHAP_MESSAGE_MAXIMUM_SIZE )
		{
			break;
		}
		// vsnprintf reported the full length, so the next pass allocates exactly that plus the
		// NUL, capped at the top of the loop. A 5000-character text therefore ends in a 4096-byte
		// buffer that holds a truncated text.
		buffer_size = static_cast<size_t>( print_count ) + 1;
	}
	if( print_count < 0 )
	{
		/* Nothing could be formatted: keep the format itself as the text, so
		 * the message still says which failure it records. */
		std::strncpy( message, format, MISHAP_MESSAGE_MAXIMUM_SIZE - 1 );
		message[ MISHAP_MESSAGE_MAXIMUM_SIZE - 1 ] = 0;
		print_count = static_cast<int>( std::strlen( message ) );
		message_size = static_cast<uint64_t>( print_count ) + 1;
	}
	/* Only a text of 4095 characters or more is cut; a shorter one fits the
	 * 4096-byte buffer whole, however large the buffer had grown. */
	if( static_cast<size_t>( print_count ) >= MISHAP_MESSAGE_MAXIMUM_SIZE - 1 )
	{
		mishap_internal_cut_message( message, &message_size );
	}
	( *error )->messages[ slot ] = message;
	( *error )->sizes[ slot ]    = message_size;

	return slot;
}

/* strerror_r comes in two forms; both are reduced to "text in the buffer". */
[[maybe_unused]] int mishap_internal_error_text_result( int result, char *, size_t )
{
	// XSI form: 0 means the text was written into the buffer.
	return result == 0 ? 0 : -1;
}

// GNU form: the returned text may be a static string rather than the buffer, so it is copied in
// and terminated.
[[maybe_unused]] int mishap_internal_error_text_result( const char *result, char *string, size_t string_size )
{
	if( result == nullptr )
	{
		return -1;
	}
	if( result != string )
	{
		std::strncpy( string, result, string_size - 1 );
		string[ string_size - 1 ] = 0;
	}
	return 0;
}

} // namespace

int mishap_error_initialize(
	mishap_error_t **error,
	int32_t domain,
	int32_t code )
{
	// The caller's pointer must be null, so an existing chain is never overwritten. calloc leaves
	// the new object with no slots and null arrays.
	if( error == nullptr || *error != nullptr )
	{
		return -1;
	}
	auto *new_error = static_cast<mishap_error_t *>( std::calloc( 1, sizeof( mishap_error_t ) ) );

	if( new_error == nullptr )
	{
		return -1;
	}
	new_error->domain = domain;
	new_error->code   = code;
	*error            = new_error;

	return 1;
}

int mishap_error_resize(
	mishap_error_t *error )
{
	// One more slot past INT32_MAX would overflow the count, so no slot is added there.
	if( error == nullptr || error->number_of_messages == INT32_MAX )
	{
		return -1;
	}
	const size_t number_of_messages = static_cast<size_t>( error->number_of_messages ) + 1;

	// Both arrays grow before the count is raised. If either realloc fails, the count still
	// matches the slots that exist and the object stays usable.
	auto *messages = static_cast<char **>( std::realloc( error->messages, number_of_messages * sizeof( char * ) ) );

	if( messages == nullptr )
	{
		return -1;
	}
	error->messages = messages;

	auto *sizes = static_cast<uint64_t *>( std::realloc( error->sizes, number_of_messages * sizeof( uint64_t ) ) );

	if( sizes == nullptr )
	{
		return -1;
	}
	error->sizes = sizes;

	// The new slot starts null with size 0, which every printing function skips until a message is
	// stored in it.
	error->messages[ number_of_messages - 1 ] = nullptr;
	error->sizes[ number_of_messages - 1 ]    = 0;
	error->number_of_messages += 1;

	return 1;
}

void mishap_error_set(
	mishap_error_t **error,
	int32_t domain,
	int32_t code,
	const char *format,
	... )
{
	if( error == nullptr || format == nullptr )
	{
		return;
	}
	va_list arguments;
	va_start( arguments, format );
	mishap_internal_error_format_message( error, domain, code, format, arguments );
	va_end( arguments );
}

void mishap_system_set_error(
	mishap_error_t **error,
	int32_t domain,
	int32_t code,
	uint32_t system_error_code,
	const char *format,
	... )
{
	if( error == nullptr || format == nullptr )
	{
		return;
	}
	va_list arguments;
	va_start( arguments, format );
	const int slot = mishap_internal_error_format_message( error, domain, code, format, arguments );
	va_end( arguments );

	if( slot < 0 )
	{
		return;
	}
	char *message         = ( *error )->messages[ slot ];
	uint64_t message_size = ( *error )->sizes[ slot ];

	// A message at the maximum has already been cut and has no room left for the system text, so
	// it is kept as formatted.
	if( message_size >= MISHAP_MESSAGE_MAXIMUM_SIZE )
	{
		return;
	}
	// Index of the NUL, where the join goes. A trailing period is overwritten too: "Read failed."
	// with size 13 gives position 11 and becomes "Read failed with error: " followed by the system
	// text.
	size_t append_position = static_cast<size_t>( message_size ) - 1;

	/* An empty format leaves no character before the NUL to look at. */
	if( append_position > 0 && message[ append_position - 1 ] == '.' )
	{
		append_position -= 1;
	}
	// Size 13 from that example gives 13 + 13 + 512 = 538 bytes, enough for the message, the join
	// and a system text of up to 512 bytes with its NUL.
	const size_t buffer_size = static_cast<size_t>( message_size ) + system_error_join_length + system_error_text_size;

	char *reallocated = static_cast<char *>( std::realloc( message, buffer_size ) );

	if( reallocated == nullptr )
	{
		// The formatted message is dropped as well and the slot is left null, the same way a
		// failed store is recorded everywhere else.
		std::free( message );
		( *error )->messages[ slot ] = nullptr;
		( *error )->sizes[ slot ]    = 0;
		return;
	}
	message = reallocated;

	std::memcpy( &( message[ append_position ] ), system_error_join, system_error_join_length );

	char *system_text = &( message[ append_position + system_error_join_length ] );

	if( mishap_system_copy_string_from_error_number( system_text, system_error_text_size, system_error_code ) < 0 )
	{
		/* No text for the number: say which number it was. */
		std::snprintf( system_text, system_error_text_size, "error number %" PRIu32, system_error_code );
	}
	// The size is measured again because the length of the system text is only known after it has
	// been written.
	message_size = std::strlen( message ) + 1;

	if( message_size >= MISHAP_MESSAGE_MAXIMUM_SIZE )
	{
		mishap_internal_cut_message( message, &message_size );
	}
	( *error )->messages[ slot ] = message;
	( *error )->sizes[ slot ]    = message_size;
}

int mishap_system_copy_string_from_error_number(
	char *string,
	size_t string_size,
	uint32_t system_error_code )
{
	// The size must fit in an int for the returned length and must leave room for at least the
	// NUL.
	if( string == nullptr || string_size == 0 || string_size > static_cast<size_t>( INT_MAX ) )
	{
		return -1;
	}
	if( mishap_internal_error_text_result(
	     strerror_r( static_cast<int>( system_error_code ), string, string_size ), string, string_size ) != 0 )
	{
		return -1;
	}
	// Terminates the text even when strerror_r filled the buffer without a NUL, so strlen stays
	// inside it.
	string[ string_size - 1 ] = 0;

	return static_cast<int>( std::strlen( string ) );
}

int mishap_error_matches(
	const mishap_error_t *error,
	int32_t domain,
	int32_t code )
{
	if( error == nullptr )
	{
		return 0;
	}
	// Only the pair given at creation is compared. Later messages carry no domain or code.
	return ( error->domain == domain && error->code == code ) ? 1 : 0;
}

int mishap_error_fprint(
	const mishap_error_t *error,
	FILE *stream )
{
	if( error == nullptr || error->messages == nullptr || stream == nullptr )
	{
		return -1;
	}
	if( error->number_of_messages <= 0 )
	{
		return 0;
	}
	// Only the last message is printed, the one appended by the outermost caller.
	const char *message = error->messages[ error->number_of_messages - 1 ];

	if( message == nullptr )
	{
		return 0;
	}
	const int print_count = std::fprintf( stream, "%s\n", message );

	return print_count < 0 ? -1 : print_count;
}

int mishap_error_sprint(
	const mishap_error_t *error,
	char *string,
	size_t size )
{
	if( error == nullptr || error->messages == nullptr || error->sizes == nullptr || string == nullptr
	 || size > static_cast<size_t>( INT32_MAX ) )
	{
		return -1;
	}
	if( error->number_of_messages <= 0 )
	{
		return 0;
	}
	const int slot      = error->number_of_messages - 1;
	const char *message = error->messages[ slot ];

	if( message == nullptr )
	{
		return 0;
	}
	const uint64_t message_size = error->sizes[ slot ];

	/* The buffer must hold one byte more than the message with its NUL. */
	if( size <= message_size )
	{
		return -1;
	}
	std::memcpy( string, message, static_cast<size_t>( message_size ) );

	// The returned count includes the NUL: "abc" has size 4, so it needs a buffer of at least 5
	// bytes and returns 4.
	return static_cast<int>( message_size );
}

int mishap_error_backtrace_fprint(
	const mishap_error_t *error,
	FILE *stream )
{
	if( error == nullptr || error->messages == nullptr || stream == nullptr )
	{
		return -1;
	}
	int total_count = 0;

	for( int32_t slot = 0; slot < error->number_of_messages; slot++ )
	{
		if( error->messages[ slot ] == nullptr )
		{
			continue;
		}
		const int print_count = std::fprintf( stream, "%s\n", error->messages[ slot ] );

		if( print_count < 0 )
		{
			return -1;
		}
		// The total is held at INT_MAX rather than wrapping when many long messages are printed.
		total_count = ( total_count > INT_MAX - print_count ) ? INT_MAX : total_count + print_count;
	}
	return total_count;
}

int mishap_error_backtrace_sprint(
	const mishap_error_t *error,
	char *string,
	size_t size )
{
	if( error == nullptr || error->messages == nullptr || error->sizes == nullptr || string == nullptr
	 || size > static_cast<size_t>( INT32_MAX ) )
	{
		return -1;
	}
	size_t position = 0;
	bool first      = true;

	for( int32_t slot = 0; slot < error->number_of_messages; slot++ )
	{
		const char *message = error->messages[ slot ];

		if( message == nullptr )
		{
			continue;
		}
		if( !first )
		{
			// Messages are joined by a newline that overwrites the NUL of the previous message.
			if( position + 1 >= size )
			{
				return -1;
			}
			string[ position++ ] = '\n';
		}
		const size_t message_size = static_cast<size_t>( error->sizes[ slot ] );

		if( size < position + message_size + 1 )
		{
			return -1;
		}
		std::memcpy( &( string[ position ] ), message, message_size );

		// Advances to the copied NUL, so the next newline or the final NUL lands on it. For "abc"
		// (size 4) and "de" (size 3) the position runs 3, then 4 after the newline, then 6. This
		// gives "abc\nde" and a result of 7, and needs a buffer of 8 bytes.
		position += message_size - 1;
		first = false;
	}
	// Reached with position 0 when no slot holds a message. Any size of at least 1 then yields an
	// empty string and a result of 1.
	if( position >= size )
	{
		return -1;
	}
	string[ position ] = 0;

	if( position + 1 > static_cast<size_t>( INT32_MAX ) )
	{
		return -1;
	}
	return static_cast<int>( position + 1 );
}

void mishap_error_free(
	mishap_error_t **error )
{
	if( error == nullptr || *error == nullptr )
	{
		return;
	}
	if( ( *error )->messages != nullptr )
	{
		for( int32_t slot = 0; slot < ( *error )->number_of_messages; slot++ )
		{
			// Null slots are passed to free as well, where they do nothing.
			std::free( ( *error )->messages[ slot ] );
		}
		std::free( ( *error )->messages );
	}
	std::free( ( *error )->sizes );
	// The caller's pointer is cleared below, so freeing the same chain a second time returns at
	// once.
	std::free( *error );

	*error = nullptr;
}
