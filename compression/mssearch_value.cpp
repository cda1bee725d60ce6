/*
 * The decoding stage of a Windows Search property value, after descrambling:
 * byte-index decompression when the type byte asks for it, then the payload
 * as run-length UTF-16 text, code page 1252 text or raw bytes.
 */
#include "compression/mssearch_value.h"

#include <cinttypes>
#include <cstdlib>
#include <memory>

#include "compression/mssearch.h"
#include "core/byte_order.h"
#include "core/tattle.h"
#include "encodings/runic_codepage.h"
#include "encodings/runic_utf8_string.h"

namespace {

/* The type byte: bit 1 marks a byte-index compressed payload, the rest
 * selects the payload's form. */
constexpr uint8_t byte_index_compressed = 0x02;
// The form values that remain once the compression bit is cleared; any other value is rejected at
// the end of mssearch_decode_value.
constexpr uint8_t run_length_utf16_text = 0x00;
constexpr uint8_t codepage_1252_text    = 0x01;
constexpr uint8_t raw_bytes             = 0x04;

// Lets a unique_ptr release memory from std::malloc and std::calloc with std::free, so every early
// return below frees its buffers.
struct free_deleter
{
	void operator()( uint8_t *bytes ) const noexcept
	{
		std::free( bytes );
	}
};

using buffer = std::unique_ptr<uint8_t[], free_deleter>;

/* The value being decoded: the caller's bytes, or a buffer of its own once
 * the byte-index decompression has replaced them. */
struct value
{
	// Points either at the caller's bytes or at owned.get(), never at a released buffer; data[0]
	// is always the type byte.
	const uint8_t *data;
	// Counts the type byte too, so the payload is size - 1 bytes at data + 1;
	// mssearch_decode_value ensures it is at least 1.
	size_t size;
	// Null while data is the caller's bytes; it holds the decompressed copy afterwards.
	buffer owned;
};

/* Replaces the value by its byte-index decompression: the type byte without
 * the compression bit, then the decompressed payload. The buffer starts
 * zeroed, so bytes the data does not produce show as zeros. */
bool decompress_byte_index( value &current, const char *function, FILE *stream, mishap_error_t **error )
{
	size_t uncompressed_size = 0;

	// The stored size is a 16-bit field, so it is at most 65535 and the + 1 below cannot wrap.
	if( mssearch_get_byte_index_uncompressed_size( &( current.data[ 1 ] ), current.size - 1, &uncompressed_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve byte-index compressed data size.", function );
		return false;
	}
	// One extra byte holds the rewritten type byte in front of the payload; it also keeps the
	// allocation nonzero for a stored size of 0.
	buffer uncompressed( static_cast<uint8_t *>( std::calloc( uncompressed_size + 1, 1 ) ) );

	if( uncompressed == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create uncompressed data.", function );
		return false;
	}
	// The compression bit is known to be set here, so subtracting it clears it: 0x03 becomes 0x01
	// (code page 1252 text), 0x06 becomes 0x04 (raw bytes).
	uncompressed[ 0 ] = static_cast<uint8_t>( current.data[ 0 ] - byte_index_compressed );

	if( mssearch_decompress_byte_indexed_compressed_data( &( uncompressed[ 1 ] ), uncompressed_size, &( current.data[ 1 ] ),
	                                                      current.size - 1, error ) != 1 )
	{
		// This failure is reported on stream, with the decompressor's own error left in error.
		std::fputs( "Unable to decompress byte-index compressed data.", stream );
		return false;
	}
	tattle_printf( "%s: decompressed data:\n", function );
	tattle_print_data( uncompressed.get(), uncompressed_size + 1, 0 );

	// data must be taken from current.owned after the move, since uncompressed is null by then;
	// the caller's bytes are no longer referenced.
	current.owned = std::move( uncompressed );
	current.data  = current.owned.get();
	current.size  = uncompressed_size + 1;

	return true;
}

/* Run-length compressed UTF-16 text, printed as UTF-8. */
bool print_run_length_text( value &current, const char *function, mishap_error_t **error )
{
	size_t stream_size = 0;

	if( mssearch_get_run_length_uncompressed_utf16_string_size( &( current.data[ 1 ] ), current.size - 1, &stream_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve run-length uncompressed UTF-16 string size.", function );
		return false;
	}
	// Empty text prints nothing and succeeds; it also avoids a zero-byte allocation and reading
	// index stream_size - 1 = SIZE_MAX below.
	if( stream_size == 0 )
	{
		return true;
	}
	// Left unzeroed because the decompression cuts runs exactly as the size call does and so
	// writes all stream_size bytes, two per unit.
	buffer utf16_stream( static_cast<uint8_t *>( std::malloc( stream_size ) ) );

	if( utf16_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create value UTF-16 stream.", function );
		return false;
	}
	if( mssearch_decompress_run_length_compressed_utf16_string( utf16_stream.get(), stream_size, &( current.data[ 1 ] ),
	                                                            current.size - 1, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to decompress run-length compressed UTF-16 string.", function );
		return false;
	}
	/* A high surrogate as the last unit has lost its partner. */
	if( utf16_stream[ stream_size - 1 ] >= 0xd8 && utf16_stream[ stream_size - 1 ] <= 0xdb )
	{
		// The UTF-16 is little-endian, so the last byte is the high byte of the last unit: a final
		// unit 0xD83D is stored as 3D D8 and is dropped. stream_size is even and at least 2 here.
		stream_size -= 2;
	}

	/* Nothing left once a lone high surrogate is dropped: the empty text. */
	if( stream_size == 0 )
	{
		tattle_printf( "%s: decompressed data: %s\n", function, "" );
		return true;
	}
	size_t string_size = 0;

	if( runic_utf8_string_size_from_utf16_stream( utf16_stream.get(), stream_size, ENDIAN_LITTLE, &string_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to determine size of value UTF-16 stream.", function );
		return false;
	}
	buffer string( static_cast<uint8_t *>( std::malloc( string_size ) ) );

	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create value string.", function );
		return false;
	}
	if( runic_utf8_string_copy_from_utf16_stream( string.get(), string_size, utf16_stream.get(), stream_size, ENDIAN_LITTLE,
	                                              error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve value string.", function );
		return false;
	}
	utf16_stream.reset();

	// The text is passed as a C string, relying on the UTF-8 copy ending it with a NUL.
	tattle_printf( "%s: decompressed data: %s\n", function, reinterpret_cast<const char *>( string.get() ) );

	return true;
}

/* Code page 1252 text, dumped as UTF-8 with its terminating NUL. */
bool print_codepage_text( value &current, const char *function, mishap_error_t **error )
{
	/* No text bytes: the empty string, only its terminating NUL. */
	if( current.size == 1 )
	{
		const uint8_t empty_string[ 1 ] = { 0 };

		tattle_printf( "%s: decompressed data:\n", function );
		tattle_print_data( empty_string, sizeof( empty_string ), 0 );

		return true;
	}
	size_t string_size = 0;

	// Converts only the payload after the type byte; the type byte is not text.
	if( runic_utf8_string_size_from_byte_stream( &( current.data[ 1 ] ), current.size - 1, RUNIC_CODEPAGE_WINDOWS_1252,
	                                             &string_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to determine size of value string.", function );
		return false;
	}
	buffer string( static_cast<uint8_t *>( std::malloc( string_size ) ) );

	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create value string.", function );
		return false;
	}
	if( runic_utf8_string_copy_from_byte_stream( string.get(), string_size, &( current.data[ 1 ] ), current.size - 1,
	                                             RUNIC_CODEPAGE_WINDOWS_1252, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve value string.", function );
		return false;
	}

	tattle_printf( "%s: decompressed data:\n", function );
	tattle_print_data( string.get(), string_size, 0 );

	return true;
}

} // namespace

// Prints the type byte to stream, undoes byte-index compression when bit 0x02 is set, then prints
// the payload by its form through tattle. function names the caller in messages and debug output.
// Returns 1 on success or -1 on error.
int mssearch_decode_value(
	const uint8_t *decoded_data,
	size_t decoded_data_size,
	const char *function,
	FILE *stream,
	mishap_error_t **error )
{
	// Used only for the argument errors; all later messages carry the caller's name in function.
	static const char *own_name = "mssearch_decode_value";

	if( decoded_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid decoded data.", own_name );
		return -1;
	}
	// A size of 0 is rejected because data[0], the type byte, is read unconditionally.
	if( decoded_data_size == 0 || decoded_data_size > static_cast<size_t>( INT64_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid decoded data size value out of bounds.", own_name );
		return -1;
	}
	if( function == nullptr || stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid function name or stream.", own_name );
		return -1;
	}
	value current { decoded_data, decoded_data_size, nullptr };
	// A copy, so the printed type is the original byte while the switch sees it with the
	// compression bit cleared.
	uint8_t compression_type = current.data[ 0 ];

	std::fprintf( stream, "Compression type:\t0x%02" PRIx8 "\n", compression_type );
	std::fprintf( stream, "\n" );

	if( ( compression_type & byte_index_compressed ) != 0 )
	{
		if( !decompress_byte_index( current, function, stream, error ) )
		{
			return -1;
		}
		// The owned buffer's first byte already has this value; clearing the local copy makes the
		// switch agree with it, e.g. 0x02 selects run-length UTF-16 text.
		compression_type &= static_cast<uint8_t>( ~byte_index_compressed );
	}
	switch( compression_type )
	{
		case run_length_utf16_text:
			return print_run_length_text( current, function, error ) ? 1 : -1;

		case codepage_1252_text:
			return print_codepage_text( current, function, error ) ? 1 : -1;

		// Raw bytes need no conversion; a value of only the type byte prints zero bytes.
		case raw_bytes:
			tattle_printf( "%s: decompressed data:\n", function );
			tattle_print_data( &( current.data[ 1 ] ), current.size - 1, 0 );
			return 1;

		default:
			// Includes values such as 0x08, or 0x0A after a completed decompression; no error is
			// set, only this message on stream.
			std::fprintf( stream, "Unsupported compression type: 0x%02" PRIx8 "\n", compression_type );
			return -1;
	}
}
