/*
 * Notification output and the hexadecimal dump.
 *
 * A dump line covers 16 bytes:
 *
 *   00000010: 48 65 6c 6c 6f 2c 20 77  6f 72 6c 64 0a 00 01 02   Hello, w orld....
 *   |offset | |hexadecimal column, always 49 characters        |  |characters, 17|
 *
 * The offset has at least eight lowercase digits, the hexadecimal column an
 * extra blank after the 8th byte (or padding position), the character column a
 * blank after the 8th byte only when a 9th follows. After the last line comes
 * one more "\n". With the group flag, a line equal to both neighbours is left
 * out and the first of such a run prints "...\n"; the first line and the lines
 * that start less than 32 bytes before the end are always printed.
 *
 * Standard error is unbuffered, so the dump is formatted into a chunk buffer
 * and written in large pieces: the output bytes are those of one print per
 * piece, at a fraction of the cost.
 */
#include "core/tattle.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <sys/types.h>

FILE *tattle_stream     = nullptr;
int tattle_stream_owned = 0;
int tattle_verbose      = 0;

namespace {

constexpr size_t bytes_per_line = 16;

/* A line with an offset of at most 16 digits: 18 + 49 + 2 + 17 + 1. */
constexpr size_t maximum_line_length = 87;

constexpr size_t chunk_size = 64 * 1024;

static_assert( chunk_size > 2 * maximum_line_length );

constexpr char hexadecimal_digits[] = "0123456789abcdef";

constexpr std::array<char, 256> make_printable_table()
{
	std::array<char, 256> table {};

	for( size_t byte = 0; byte < 256; byte++ )
	{
		table[ byte ] = ( byte >= 0x20 && byte <= 0x7e ) ? static_cast<char>( byte ) : '.';
	}
	return table;
}

constexpr std::array<char, 256> printable = make_printable_table();

/* "%.8zx: " */
size_t format_offset( char *output, size_t offset )
{
	size_t digits = 8;

	while( digits < 16 && ( offset >> ( 4 * digits ) ) != 0 )
	{
		digits++;
	}
	for( size_t digit = 0; digit < digits; digit++ )
	{
		output[ digit ] = hexadecimal_digits[ ( offset >> ( 4 * ( digits - 1 - digit ) ) ) & 0x0f ];
	}
	output[ digits ]     = ':';
	output[ digits + 1 ] = ' ';

	return digits + 2;
}

/* "xy " for every byte value, in four bytes so that a line's column is written
 * with one overlapping 4-byte store per byte. */
constexpr std::array<std::array<char, 4>, 256> make_hexadecimal_pairs()
{
	std::array<std::array<char, 4>, 256> pairs {};

	for( size_t byte = 0; byte < 256; byte++ )
	{
		pairs[ byte ] = { hexadecimal_digits[ byte >> 4 ], hexadecimal_digits[ byte & 0x0f ], ' ', ' ' };
	}
	return pairs;
}

constexpr std::array<std::array<char, 4>, 256> hexadecimal_pairs = make_hexadecimal_pairs();

/* The 49 characters of the hexadecimal column of the line at offset. */
size_t format_hexadecimal_column( char *output, const uint8_t *data, size_t data_size, size_t offset )
{
	if( data_size - offset >= bytes_per_line )
	{
		/* A whole line, the common case: each store writes one byte's three
		 * characters and one more that the next store overwrites; the last
		 * one's fourth character is the blank after the 16th byte. */
		const uint8_t *line = &( data[ offset ] );

		for( size_t index = 0; index < 8; index++ )
		{
			std::memcpy( &( output[ 3 * index ] ), hexadecimal_pairs[ line[ index ] ].data(), 4 );
		}
		for( size_t index = 8; index < 16; index++ )
		{
			std::memcpy( &( output[ 3 * index + 1 ] ), hexadecimal_pairs[ line[ index ] ].data(), 4 );
		}
		return 49;
	}
	char *position = output;

	for( size_t index = 0; index < bytes_per_line; index++ )
	{
		if( offset + index < data_size )
		{
			const uint8_t byte = data[ offset + index ];

			position[ 0 ] = hexadecimal_digits[ byte >> 4 ];
			position[ 1 ] = hexadecimal_digits[ byte & 0x0f ];
			position[ 2 ] = ' ';
		}
		else
		{
			position[ 0 ] = ' ';
			position[ 1 ] = ' ';
			position[ 2 ] = ' ';
		}
		position += 3;

		if( index == 7 )
		{
			*position++ = ' ';
		}
	}
	return static_cast<size_t>( position - output );
}

/* The character column of the line at offset; a short line is not padded. */
size_t format_character_column( char *output, const uint8_t *data, size_t data_size, size_t offset )
{
	if( data_size - offset >= bytes_per_line )
	{
		const uint8_t *line = &( data[ offset ] );

		for( size_t index = 0; index < 8; index++ )
		{
			output[ index ]     = printable[ line[ index ] ];
			output[ index + 9 ] = printable[ line[ index + 8 ] ];
		}
		output[ 8 ] = ' ';

		return 17;
	}
	const size_t line_size = ( data_size - offset < bytes_per_line ) ? data_size - offset : bytes_per_line;
	char *position         = output;

	for( size_t index = 0; index < line_size; index++ )
	{
		*position++ = printable[ data[ offset + index ] ];

		if( index == 7 && line_size > 8 )
		{
			*position++ = ' ';
		}
	}
	return static_cast<size_t>( position - output );
}

/* Writes formatted text to the notification stream; -1 when it fails. */
int write_text( const char *text, size_t length )
{
	if( length > 0 && std::fwrite( text, 1, length, tattle_stream ) != length )
	{
		return -1;
	}
	return static_cast<int>( length );
}

/* The lines of a stretch of the dump. view holds the bytes from absolute
 * offset view_offset on; previous is the line before it (null at offset 0).
 * The grouping rule looks at a line's neighbours on both sides and at the end
 * of the data, so a line is decided only once 32 bytes from its start are in
 * the view, or at the end of the data (final): a stretch that is not final
 * leaves its last 16 to 31 bytes undecided. Returns the bytes decided, or -1
 * when the notification stream failed. */
class line_writer
{
public:
	line_writer( tattle_print_data_state &state, int64_t &count ) : state_( state ), count_( count ) {}

	~line_writer() { flush(); }

	line_writer( const line_writer & ) = delete;
	line_writer &operator=( const line_writer & ) = delete;

	ssize_t write_lines( const uint8_t *view, size_t view_size, const uint8_t *previous, bool final )
	{
		const bool group_data = ( state_.flags & TATTLE_PRINT_DATA_FLAG_GROUP_DATA ) != 0;
		size_t offset         = 0;

		for( ; offset < view_size; offset += bytes_per_line )
		{
			if( !final && view_size - offset < 2 * bytes_per_line )
			{
				break;
			}
			if( chunk_size - chunk_used_ < maximum_line_length && !flush() )
			{
				return -1;
			}
			const uint8_t *line_before = offset == 0 ? previous : &( view[ offset - bytes_per_line ] );

			if( group_data && line_is_repeated( view, view_size, offset, line_before ) )
			{
				if( !state_.in_group )
				{
					std::memcpy( &( chunk_[ chunk_used_ ] ), "...\n", 4 );
					chunk_used_ += 4;
					state_.in_group = 1;
				}
				offset = last_repeated_line( view, view_size, offset );
				continue;
			}
			state_.in_group = 0;

			char *line    = &( chunk_[ chunk_used_ ] );
			size_t length = format_offset( line, static_cast<size_t>( state_.offset + offset ) );

			length += format_hexadecimal_column( &( line[ length ] ), view, view_size, offset );
			line[ length++ ] = ' ';
			line[ length++ ] = ' ';
			length += format_character_column( &( line[ length ] ), view, view_size, offset );
			line[ length++ ] = '\n';

			chunk_used_ += length;
		}
		if( offset > view_size )
		{
			offset = view_size;
		}
		state_.offset += offset;

		return static_cast<ssize_t>( offset );
	}

	void append( const char *text, size_t length )
	{
		std::memcpy( &( chunk_[ chunk_used_ ] ), text, length );
		chunk_used_ += length;
	}

	bool flush()
	{
		if( chunk_used_ == 0 || state_.failed )
		{
			chunk_used_ = 0;
			return !state_.failed;
		}
		if( write_text( chunk_, chunk_used_ ) < 0 )
		{
			state_.failed = 1;
			chunk_used_   = 0;
			return false;
		}
		count_ += static_cast<int64_t>( chunk_used_ );
		chunk_used_ = 0;
		return true;
	}

private:
	/* True when the line at offset may be left out: the line before it is
	 * equal, and so is the line after, which starts at least 32 bytes before
	 * the end of the data (the view ends no earlier than the data seen). */
	static bool line_is_repeated( const uint8_t *view, size_t view_size, size_t offset, const uint8_t *line_before )
	{
		if( line_before == nullptr || view_size < 2 * bytes_per_line || offset > view_size - 2 * bytes_per_line )
		{
			return false;
		}
		return std::memcmp( &( view[ offset ] ), line_before, bytes_per_line ) == 0
		    && std::memcmp( &( view[ offset ] ), &( view[ offset + bytes_per_line ] ), bytes_per_line ) == 0;
	}

	/* Given a left-out line, the offset of the last line of its run that may
	 * be left out too, found in bulk: the lines after it are left out while
	 * each equals its successor, and a 16-byte shifted compare of a stretch
	 * tests many lines at once. Zero-filled disk images have such runs of
	 * gigabytes. */
	static size_t last_repeated_line( const uint8_t *view, size_t view_size, size_t offset )
	{
		constexpr size_t stretch_lines = 4096;

		const size_t last_candidate = view_size - 2 * bytes_per_line;

		while( offset + bytes_per_line <= last_candidate )
		{
			const size_t next = offset + bytes_per_line;
			size_t lines      = ( last_candidate - next ) / bytes_per_line + 1;

			if( lines > stretch_lines )
			{
				lines = stretch_lines;
			}
			if( std::memcmp( &( view[ next ] ), &( view[ next + bytes_per_line ] ), lines * bytes_per_line ) != 0 )
			{
				break;
			}
			offset += lines * bytes_per_line;
		}
		return offset;
	}

	/* Static, not on the stack: the chunk is larger than a comfortable frame. */
	static inline char chunk_[ chunk_size ];

	tattle_print_data_state &state_;
	int64_t &count_;
	size_t chunk_used_ = 0;
};

} // namespace

int tattle_printf(
	const char *format,
	... )
{
	if( tattle_stream == nullptr )
	{
		return 0;
	}
	if( format == nullptr )
	{
		return -1;
	}
	va_list arguments;
	va_start( arguments, format );
	const int print_count = std::vfprintf( tattle_stream, format, arguments );
	va_end( arguments );

	return print_count < 0 ? -1 : print_count;
}

int tattle_print_data_as_character(
	uint8_t data )
{
	if( tattle_stream == nullptr )
	{
		return 0;
	}
	return write_text( &( printable[ data ] ), 1 );
}

int tattle_print_data_as_hexadecimal(
	const uint8_t *data,
	size_t data_size,
	size_t data_offset )
{
	if( data == nullptr )
	{
		return -1;
	}
	if( tattle_stream == nullptr )
	{
		return 0;
	}
	char line[ maximum_line_length ];

	return write_text( line, format_hexadecimal_column( line, data, data_size, data_offset ) );
}

int tattle_print_data_as_characters(
	const uint8_t *data,
	size_t data_size,
	size_t data_offset )
{
	if( data == nullptr || data_offset > data_size )
	{
		return -1;
	}
	if( tattle_stream == nullptr )
	{
		return 0;
	}
	char line[ maximum_line_length ];

	return write_text( line, format_character_column( line, data, data_size, data_offset ) );
}

void tattle_print_data_begin(
	tattle_print_data_state *state,
	uint8_t print_data_flags )
{
	if( state != nullptr )
	{
		*state       = tattle_print_data_state {};
		state->flags = print_data_flags;
	}
}

int64_t tattle_print_data_continue(
	tattle_print_data_state *state,
	const uint8_t *data,
	size_t data_size )
{
	if( state == nullptr || ( data == nullptr && data_size > 0 ) || data_size > static_cast<size_t>( INT64_MAX ) )
	{
		return -1;
	}
	if( tattle_stream == nullptr )
	{
		return 0;
	}
	if( state->failed )
	{
		return -1;
	}
	if( data_size == 0 )
	{
		return 0;
	}
	int64_t count = 0;
	line_writer writer( *state, count );
	size_t data_offset = 0;

	/* The undecided bytes of the last piece come first: joined with the
	 * start of this one, enough to decide each of their lines. */
	if( state->pending_size > 0 )
	{
		static_assert( sizeof( state->pending ) >= 2 * bytes_per_line - 1 );

		uint8_t joined[ sizeof( state->pending ) + 3 * bytes_per_line ];
		const size_t pending_size = state->pending_size;
		const size_t taken        = data_size < 3 * bytes_per_line ? data_size : 3 * bytes_per_line;

		std::memcpy( joined, state->pending, pending_size );
		std::memcpy( &( joined[ pending_size ] ), data, taken );

		const size_t joined_size = pending_size + taken;
		const ssize_t decided    = writer.write_lines( joined, joined_size,
		                                               state->offset >= bytes_per_line ? state->previous : nullptr, false );
		if( decided < 0 )
		{
			return -1;
		}
		const size_t decided_size = static_cast<size_t>( decided );

		if( decided_size > 0 )
		{
			std::memcpy( state->previous, &( joined[ decided_size - bytes_per_line ] ), bytes_per_line );
		}
		if( decided_size < pending_size || taken == data_size )
		{
			/* Too little data to decide more: keep what is left. */
			state->pending_size = joined_size - decided_size;
			std::memcpy( state->pending, &( joined[ decided_size ] ), state->pending_size );

			return writer.flush() ? count : -1;
		}
		data_offset         = decided_size - pending_size;
		state->pending_size = 0;
	}
	const uint8_t *view      = &( data[ data_offset ] );
	const size_t view_size   = data_size - data_offset;
	const uint8_t *before    = state->offset >= bytes_per_line ? state->previous : nullptr;
	const ssize_t decided    = writer.write_lines( view, view_size, before, false );

	if( decided < 0 )
	{
		return -1;
	}
	const size_t decided_size = static_cast<size_t>( decided );

	if( decided_size > 0 )
	{
		std::memcpy( state->previous, &( view[ decided_size - bytes_per_line ] ), bytes_per_line );
	}
	state->pending_size = view_size - decided_size;
	std::memcpy( state->pending, &( view[ decided_size ] ), state->pending_size );

	return writer.flush() ? count : -1;
}

int64_t tattle_print_data_end(
	tattle_print_data_state *state )
{
	if( state == nullptr )
	{
		return -1;
	}
	if( tattle_stream == nullptr )
	{
		return 0;
	}
	if( state->failed )
	{
		return -1;
	}
	int64_t count = 0;
	line_writer writer( *state, count );

	if( writer.write_lines( state->pending, state->pending_size, state->offset >= bytes_per_line ? state->previous : nullptr,
	                        true ) < 0 )
	{
		return -1;
	}
	state->pending_size = 0;

	writer.append( "\n", 1 );

	return writer.flush() ? count : -1;
}

int64_t tattle_print_data(
	const uint8_t *data,
	size_t data_size,
	uint8_t print_data_flags )
{
	if( tattle_stream == nullptr )
	{
		return 0;
	}
	if( ( data == nullptr && data_size > 0 ) || data_size > static_cast<size_t>( INT64_MAX ) )
	{
		return -1;
	}
	tattle_print_data_state state;

	tattle_print_data_begin( &state, print_data_flags );

	const int64_t lines_count = tattle_print_data_continue( &state, data, data_size );

	if( lines_count < 0 )
	{
		return -1;
	}
	const int64_t end_count = tattle_print_data_end( &state );

	if( end_count < 0 )
	{
		return -1;
	}
	return lines_count + end_count;
}

int tattle_print_error_backtrace(
	const mishap_error_t *error )
{
	if( tattle_stream == nullptr )
	{
		return 0;
	}
	return mishap_error_backtrace_fprint( error, tattle_stream );
}

int tattle_stream_set(
	FILE *stream,
	mishap_error_t **error )
{
	static const char *function = "tattle_stream_set";

	/* Setting the current stream again must not close it under the caller. */
	if( stream == tattle_stream )
	{
		return 1;
	}
	if( tattle_stream_owned != 0 && tattle_stream_close( error ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
		 "%s: unable to close notify stream.", function );
		return -1;
	}
	tattle_stream       = stream;
	tattle_stream_owned = 0;

	return 1;
}

int tattle_stream_open(
	const char *filename,
	mishap_error_t **error )
{
	static const char *function = "tattle_stream_open";

	if( filename == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid filename.", function );
		return -1;
	}
	if( tattle_stream_owned != 0 && tattle_stream_close( error ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
		 "%s: unable to close notify stream.", function );
		return -1;
	}
	/* "e": close-on-exec, as every file the suite opens. */
	tattle_stream             = std::fopen( filename, "ae" );
	const int system_error    = errno;
	tattle_stream_owned       = 0;

	if( tattle_stream == nullptr )
	{
		switch( system_error )
		{
			case ENOENT:
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_INVALID_RESOURCE,
				 "%s: no such file: %s.", function, filename );
				break;

			case EACCES:
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_ACCESS_DENIED,
				 "%s: access denied to file: %s.", function, filename );
				break;

			default:
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
				 "%s: unable to open file: %s.", function, filename );
				break;
		}
		return -1;
	}
	tattle_stream_owned = 1;

	return 1;
}

int tattle_stream_close(
	mishap_error_t **error )
{
	static const char *function = "tattle_stream_close";

	if( tattle_stream_owned == 0 )
	{
		return 0;
	}
	/* After fclose the stream is gone whether or not it reported an error. */
	const int result    = std::fclose( tattle_stream );
	tattle_stream       = nullptr;
	tattle_stream_owned = 0;

	if( result != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED,
		 "%s: unable to close stream.", function );
		return -1;
	}
	return 0;
}

void tattle_verbose_set(
	int verbose )
{
	tattle_verbose = verbose;
}
