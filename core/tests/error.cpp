// The error object: message chains, the 4096-byte cut, system-error texts and
// the print and copy functions.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/mishap_error.h"

namespace {

// Owns an error handle for one test.
struct error_holder
{
	mishap_error_t *error = nullptr;
	~error_holder() { mishap_error_free( &error ); }

	// Null slots are shown as "(null)" so a missing message reads plainly in a failed assertion.
	std::string message( int slot ) const
	{
		return error->messages[ slot ] == nullptr ? "(null)" : error->messages[ slot ];
	}
};

TEST( error, null_address_or_format_records_nothing )
{
	// A null error address or a null format records nothing, so the holder's error stays null.
	mishap_error_set( nullptr, 'a', 1, "%s: x.", "f" );

	error_holder holder;
	mishap_error_set( &holder.error, 'a', 1, nullptr );
	mishap_system_set_error( &holder.error, 'a', 1, EINVAL, nullptr );
	EXPECT_EQ( holder.error, nullptr );
}

TEST( error, first_message_fixes_domain_and_code )
{
	error_holder holder;
	mishap_error_set( &holder.error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_INVALID_RESOURCE, "%s: no such file: %s.",
	 "folio_file_open_with_error_code", "x.bin" );
	// The second message is appended to the chain, but domain and code stay those of the first
	// message: 'I' with code 7.
	mishap_error_set( &holder.error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_OPEN_FAILED, "%s: unable to open file.",
	 "folio_file_open" );

	ASSERT_NE( holder.error, nullptr );
	EXPECT_EQ( holder.error->domain, 'I' );
	EXPECT_EQ( holder.error->code, 7 );
	EXPECT_EQ( holder.error->number_of_messages, 2 );
	EXPECT_EQ( mishap_error_matches( holder.error, 'I', 7 ), 1 );
	EXPECT_EQ( mishap_error_matches( holder.error, 'I', 1 ), 0 );
	EXPECT_EQ( mishap_error_matches( nullptr, 'I', 7 ), 0 );

	char text[ 256 ];
	const int size = mishap_error_backtrace_sprint( holder.error, text, sizeof( text ) );
	const std::string expected =
	 "folio_file_open_with_error_code: no such file: x.bin.\nfolio_file_open: unable to open file.";
	EXPECT_EQ( std::string( text ), expected );
	// The backtrace joins the messages in the order they were set, with a newline between them,
	// and the returned size counts the closing NUL.
	EXPECT_EQ( size, static_cast<int>( expected.size() + 1 ) );
}

TEST( error, messages_are_cut_only_from_4095_characters_on )
{
	struct cut_case
	{
		size_t length;
		size_t stored_size;
		bool cut;
	};
	// Texts up to 4094 characters are stored whole, with a size of length + 1. From 4095
	// characters on, the stored text is 4092 characters plus "...", 4095 characters, for a size of
	// 4096.
	for( const cut_case &test : { cut_case { 4093, 4094, false }, cut_case { 4094, 4095, false },
	      cut_case { 4095, 4096, true }, cut_case { 10000, 4096, true } } )
	{
		SCOPED_TRACE( test.length );
		const std::string text( test.length, 'x' );

		error_holder holder;
		mishap_error_set( &holder.error, 'a', 1, "%s", text.c_str() );

		ASSERT_NE( holder.error->messages[ 0 ], nullptr );
		const std::string stored = holder.message( 0 );
		EXPECT_EQ( holder.error->sizes[ 0 ], test.stored_size );
		EXPECT_EQ( stored.size() + 1, test.stored_size );
		if( test.cut )
		{
			EXPECT_EQ( stored, std::string( 4092, 'x' ) + "..." );
		}
		else
		{
			EXPECT_EQ( stored, text );
		}
	}
}

TEST( error, long_format_with_short_text_is_not_cut )
{
	// 700 conversions of the one argument that print nothing make a format
	// above 4096 characters whose text is two characters long.
	std::string format;
	for( int count = 0; count < 700; count++ )
	{
		// `"%1$.0s"` prints zero characters of argument 1. Repeated 700 times, the format passes
		// 4096 characters while the printed text is only "ok", showing that the cut depends on
		// printed length, not format length.
		format += "%1$.0s";
	}
	format += "ok";

	error_holder holder;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
	mishap_error_set( &holder.error, 'a', 1, format.c_str(), "" );
#pragma GCC diagnostic pop
	EXPECT_EQ( holder.message( 0 ), "ok" );
	EXPECT_EQ( holder.error->sizes[ 0 ], 3u );
}

TEST( error, system_error_appends_the_system_text )
{
	// Texts as Python's os.strerror gives them for these numbers.
	struct system_case
	{
		const char *format;
		uint32_t number;
		const char *expected;
	};
	for( const system_case &test : {
	      // The format's closing period is replaced by " with error: " and the system text. A
	      // format with no final period, as in the second case, simply has the text appended. The
	      // stored size is the full length plus the NUL.
	      system_case { "%s: unable to seek offset in file.", EINVAL,
	       "f: unable to seek offset in file with error: Invalid argument" },
	      system_case { "%s: no final point", ENOENT, "f: no final point with error: No such file or directory" },
	      system_case { "%s: unknown number.", 9999, "f: unknown number with error: Unknown error 9999" } } )
	{
		error_holder holder;
		mishap_system_set_error( &holder.error, 'I', 3, test.number, test.format, "f" );
		EXPECT_EQ( holder.message( 0 ), test.expected );
		EXPECT_EQ( holder.error->sizes[ 0 ], std::string( test.expected ).size() + 1 );
	}
}

TEST( error, system_error_edges )
{
	{
		// An empty format has no character before its NUL.
		error_holder holder;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
		// An empty format stores only the appended part, starting at its space.
		mishap_system_set_error( &holder.error, 'I', 3, EBADF, "" );
#pragma GCC diagnostic pop
		EXPECT_EQ( holder.message( 0 ), " with error: Bad file descriptor" );
	}
	{
		// A message that was already cut receives no system text.
		const std::string text( 5000, 'y' );
		error_holder holder;
		// 5000 characters are cut to 4092 plus "..." first, and the system text is not added to a
		// cut message.
		mishap_system_set_error( &holder.error, 'I', 3, EBADF, "%s", text.c_str() );
		EXPECT_EQ( holder.message( 0 ), std::string( 4092, 'y' ) + "..." );
		EXPECT_EQ( holder.error->sizes[ 0 ], 4096u );
	}
	{
		// A message that the system text pushes past the limit is cut too.
		const std::string text( 4080, 'z' );
		error_holder holder;
		// 4080 characters plus 13 characters of " with error: " plus 25 of system text make 4118,
		// over the limit. The result is cut to 4095 characters ending in "...".
		mishap_system_set_error( &holder.error, 'I', 3, ENOENT, "%s", text.c_str() );
		const std::string stored = holder.message( 0 );
		EXPECT_EQ( stored.size(), 4095u );
		EXPECT_EQ( stored.substr( 4092 ), "..." );
		EXPECT_EQ( holder.error->sizes[ 0 ], 4096u );
	}
}

TEST( error, copy_string_from_error_number )
{
	char text[ 64 ];
	// 25 is the length of "No such file or directory" without its NUL. A null buffer and a size of
	// 2^31 are both refused with -1.
	EXPECT_EQ( mishap_system_copy_string_from_error_number( text, sizeof( text ), ENOENT ), 25 );
	EXPECT_STREQ( text, "No such file or directory" );
	EXPECT_EQ( mishap_system_copy_string_from_error_number( nullptr, 64, ENOENT ), -1 );
	EXPECT_EQ( mishap_system_copy_string_from_error_number( text, 2147483648UL, ENOENT ), -1 );

	// A small buffer holds a NUL-terminated prefix.
	char small[ 8 ];
	// The test only requires that the function returns at least -1 and leaves the 8-byte buffer
	// NUL-terminated at its last byte.
	EXPECT_GE( mishap_system_copy_string_from_error_number( small, sizeof( small ), ENOENT ), -1 );
	EXPECT_EQ( small[ 7 ], 0 );
}

TEST( error, sprint_needs_one_byte_more_than_the_message )
{
	error_holder holder;
	mishap_error_set( &holder.error, 'a', 1, "%s: first.", "f" );
	mishap_error_set( &holder.error, 'a', 1, "%s: last.", "g" ); // "g: last." has size 9

	char text[ 32 ];
	// Only the last message is printed. "g: last." takes 9 bytes with its NUL, yet a 9-byte buffer
	// is refused and a 10-byte one is accepted, returning 9.
	EXPECT_EQ( mishap_error_sprint( holder.error, text, 9 ), -1 );
	EXPECT_EQ( mishap_error_sprint( holder.error, text, 10 ), 9 );
	EXPECT_STREQ( text, "g: last." );
	EXPECT_EQ( mishap_error_sprint( holder.error, text, 2147483648UL ), -1 );
	EXPECT_EQ( mishap_error_sprint( nullptr, text, 10 ), -1 );
	EXPECT_EQ( mishap_error_sprint( holder.error, nullptr, 10 ), -1 );
}

TEST( error, backtrace_sprint_bounds )
{
	error_holder holder;
	mishap_error_set( &holder.error, 'a', 1, "abc" );
	mishap_error_set( &holder.error, 'a', 1, "de" );

	// "abc\nde" with its NUL takes 7 bytes; the copy rule asks for one more
	// byte before each message.
	char text[ 16 ];
	// The 7-byte result needs an 8-byte buffer; 7 and 4 are refused.
	EXPECT_EQ( mishap_error_backtrace_sprint( holder.error, text, 8 ), 7 );
	EXPECT_STREQ( text, "abc\nde" );
	EXPECT_EQ( mishap_error_backtrace_sprint( holder.error, text, 7 ), -1 );
	EXPECT_EQ( mishap_error_backtrace_sprint( holder.error, text, 4 ), -1 );
}

TEST( error, print_functions_skip_null_slots )
{
	error_holder holder;
	mishap_error_set( &holder.error, 'a', 1, "first" );
	// `mishap_error_resize` adds an empty slot, so "third" lands in slot 2 with a null slot 1
	// between the two messages.
	ASSERT_EQ( mishap_error_resize( holder.error ), 1 ); // a slot whose message could not be stored
	mishap_error_set( &holder.error, 'a', 1, "third" );

	FILE *stream = std::tmpfile();
	ASSERT_NE( stream, nullptr );
	// The stream print skips the null slot and ends each message with a newline: 12 characters.
	// The string print also returns 12, but that is 11 characters plus the NUL.
	EXPECT_EQ( mishap_error_backtrace_fprint( holder.error, stream ), 12 );
	std::rewind( stream );
	char text[ 64 ] = {};
	EXPECT_EQ( std::fread( text, 1, sizeof( text ), stream ), 12u );
	EXPECT_STREQ( text, "first\nthird\n" );
	std::fclose( stream );

	char joined[ 64 ];
	EXPECT_EQ( mishap_error_backtrace_sprint( holder.error, joined, sizeof( joined ) ), 12 );
	EXPECT_STREQ( joined, "first\nthird" );

	// A null last slot prints nothing and gives 0.
	ASSERT_EQ( mishap_error_resize( holder.error ), 1 );
	EXPECT_EQ( mishap_error_fprint( holder.error, stdout ), 0 );
	EXPECT_EQ( mishap_error_sprint( holder.error, joined, sizeof( joined ) ), 0 );
	EXPECT_EQ( mishap_error_fprint( nullptr, stdout ), -1 );
	EXPECT_EQ( mishap_error_backtrace_fprint( holder.error, nullptr ), -1 );
}

TEST( error, initialize_and_free )
{
	mishap_error_t *error = nullptr;
	EXPECT_EQ( mishap_error_initialize( nullptr, 'a', 1 ), -1 );
	// A null handle address and a handle that is already set are both refused. A new object starts
	// with zero messages.
	ASSERT_EQ( mishap_error_initialize( &error, 'a', 1 ), 1 );
	EXPECT_EQ( mishap_error_initialize( &error, 'a', 1 ), -1 );
	EXPECT_EQ( error->number_of_messages, 0 );

	// An object with no slots prints nothing and must not be read before slot 0.
	char text[ 8 ];
	// With no messages there is nothing to print, so the backtrace print returns -1.
	EXPECT_EQ( mishap_error_backtrace_sprint( error, text, sizeof( text ) ), -1 );
	EXPECT_EQ( mishap_error_resize( nullptr ), -1 );

	// `free` nulls the handle, and freeing again or freeing a null address is allowed.
	mishap_error_free( &error );
	EXPECT_EQ( error, nullptr );
	mishap_error_free( &error );
	mishap_error_free( nullptr );
}

} // namespace
