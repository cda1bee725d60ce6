/*
 * drusk: decodes a Windows Search encoded property value from a byte range of
 * a file: descrambles it, decompresses a byte-index compressed payload, and
 * shows the value as run-length UTF-16 text, code page 1252 text or raw
 * bytes, all through the notification stream.
 */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "compression/mssearch.h"
#include "core/byte_order.h"
#include "core/farrago.h"
#include "core/farrago_options.h"
#include "core/tattle.h"
#include "encodings/runic_codepage.h"
#include "encodings/runic_utf8_string.h"

namespace {

/* The first decoded byte: bit 1 marks a byte-index compressed payload, the
 * rest selects the payload's form. */
constexpr uint8_t drusk_byte_index_compressed = 0x02;
constexpr uint8_t drusk_run_length_utf16_text = 0x00;
constexpr uint8_t drusk_codepage_1252_text    = 0x01;
constexpr uint8_t drusk_raw_bytes             = 0x04;

/* Messages of the decoding stage carry the name of the function that runs
 * it in the program's own terms. */
constexpr char drusk_function[] = "main";

/* Replaces the decoded value by its byte-index decompression: the type byte
 * without the compression bit, then the decompressed payload. The buffer
 * starts zeroed, so bytes the data does not produce show as zeros. */
bool drusk_decompress_byte_index(
	farrago::buffer &value,
	size_t &value_size,
	mishap_error_t **error )
{
	size_t uncompressed_size = 0;

	if( mssearch_get_byte_index_uncompressed_size( &( value[ 1 ] ), value_size - 1, &uncompressed_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve byte-index compressed data size.", drusk_function );
		return false;
	}
	farrago::buffer uncompressed = farrago::allocate_zeroed( uncompressed_size + 1 );

	if( uncompressed == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create uncompressed data.", drusk_function );
		return false;
	}
	uncompressed[ 0 ] = static_cast<uint8_t>( value[ 0 ] - drusk_byte_index_compressed );

	if( mssearch_decompress_byte_indexed_compressed_data( &( uncompressed[ 1 ] ), uncompressed_size, &( value[ 1 ] ),
	                                                      value_size - 1, error ) != 1 )
	{
		std::fputs( "Unable to decompress byte-index compressed data.", stderr );
		return false;
	}
	tattle_printf( "%s: decompressed data:\n", drusk_function );
	tattle_print_data( uncompressed.get(), uncompressed_size + 1, 0 );

	value      = std::move( uncompressed );
	value_size = uncompressed_size + 1;

	return true;
}

/* Run-length compressed UTF-16 text, printed as UTF-8. */
bool drusk_print_run_length_text(
	farrago::buffer &value,
	size_t value_size,
	mishap_error_t **error )
{
	size_t stream_size = 0;

	if( mssearch_get_run_length_uncompressed_utf16_string_size( &( value[ 1 ] ), value_size - 1, &stream_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve run-length uncompressed UTF-16 string size.", drusk_function );
		return false;
	}
	if( stream_size == 0 )
	{
		return true;
	}
	farrago::buffer stream = farrago::allocate( stream_size );

	if( stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create value UTF-16 stream.", drusk_function );
		return false;
	}
	if( mssearch_decompress_run_length_compressed_utf16_string( stream.get(), stream_size, &( value[ 1 ] ), value_size - 1,
	                                                            error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to decompress run-length compressed UTF-16 string.", drusk_function );
		return false;
	}
	/* A high surrogate as the last unit has lost its partner. */
	if( stream[ stream_size - 1 ] >= 0xd8 && stream[ stream_size - 1 ] <= 0xdb )
	{
		stream_size -= 2;
	}
	value.reset();

	/* Nothing left once a lone high surrogate is dropped: the empty text. */
	if( stream_size == 0 )
	{
		tattle_printf( "%s: decompressed data: %s\n", drusk_function, "" );
		return true;
	}
	size_t string_size = 0;

	if( runic_utf8_string_size_from_utf16_stream( stream.get(), stream_size, ENDIAN_LITTLE, &string_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to determine size of value UTF-16 stream.", drusk_function );
		return false;
	}
	farrago::buffer string = farrago::allocate( string_size );

	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create value string.", drusk_function );
		return false;
	}
	if( runic_utf8_string_copy_from_utf16_stream( string.get(), string_size, stream.get(), stream_size, ENDIAN_LITTLE,
	                                              error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve value string.", drusk_function );
		return false;
	}
	stream.reset();

	tattle_printf( "%s: decompressed data: %s\n", drusk_function, reinterpret_cast<const char *>( string.get() ) );

	return true;
}

/* Code page 1252 text, dumped as UTF-8 with its terminating NUL. */
bool drusk_print_codepage_text(
	farrago::buffer &value,
	size_t value_size,
	mishap_error_t **error )
{
	/* No text bytes: the empty string, only its terminating NUL. */
	if( value_size == 1 )
	{
		const uint8_t empty_string[ 1 ] = { 0 };

		value.reset();
		tattle_printf( "%s: decompressed data:\n", drusk_function );
		tattle_print_data( empty_string, sizeof( empty_string ), 0 );

		return true;
	}
	size_t string_size = 0;

	if( runic_utf8_string_size_from_byte_stream( &( value[ 1 ] ), value_size - 1, RUNIC_CODEPAGE_WINDOWS_1252, &string_size,
	                                             error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to determine size of value string.", drusk_function );
		return false;
	}
	farrago::buffer string = farrago::allocate( string_size );

	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create value string.", drusk_function );
		return false;
	}
	if( runic_utf8_string_copy_from_byte_stream( string.get(), string_size, &( value[ 1 ] ), value_size - 1,
	                                             RUNIC_CODEPAGE_WINDOWS_1252, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve value string.", drusk_function );
		return false;
	}
	value.reset();

	tattle_printf( "%s: decompressed data:\n", drusk_function );
	tattle_print_data( string.get(), string_size, 0 );

	return true;
}

/* The decoding stage over the descrambled value. Failures add their messages;
 * only the two lines the stage names go to standard error. */
bool drusk_decode_value(
	farrago::buffer &value,
	size_t value_size,
	mishap_error_t **error )
{
	uint8_t compression_type = value[ 0 ];

	std::fprintf( stderr, "Compression type:\t0x%02" PRIx8 "\n", compression_type );
	std::fprintf( stderr, "\n" );

	if( ( compression_type & drusk_byte_index_compressed ) != 0 )
	{
		if( !drusk_decompress_byte_index( value, value_size, error ) )
		{
			return false;
		}
		compression_type &= static_cast<uint8_t>( ~drusk_byte_index_compressed );
	}
	switch( compression_type )
	{
		case drusk_run_length_utf16_text:
			return drusk_print_run_length_text( value, value_size, error );

		case drusk_codepage_1252_text:
			return drusk_print_codepage_text( value, value_size, error );

		case drusk_raw_bytes:
			tattle_printf( "%s: decompressed data:\n", drusk_function );
			tattle_print_data( &( value[ 1 ] ), value_size - 1, 0 );
			return true;

		default:
			std::fprintf( stderr, "Unsupported compression type: 0x%02" PRIx8 "\n", compression_type );
			return false;
	}
}

} // namespace

void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use drusk to decode MS Search encoded data.\n\n" );
	std::fprintf( stream, "Usage: drusk [ -o offset ] [ -s size ] [ -hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is the file size)\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

int main( int argc, char *argv[] )
{
	farrago::failure_report report;
	farrago::file_handle source_file;
	farrago::range_options options;

	/* Diagnostics are on from the start, before the options say otherwise. */
	farrago::attach_notification( 1 );
	farrago_output_version_fprint( stdout, "drusk" );

	if( auto exit_code = farrago::parse_options( argc, argv, "ho:s:vV", usage_fprint,
	     [ & ]( int option, const char *argument ) { return farrago::range_option( options, option, argument ); } ) )
	{
		return *exit_code;
	}
	const char *source = farrago::operand( argc, argv, usage_fprint );

	if( source == nullptr )
	{
		return EXIT_FAILURE;
	}
	farrago::attach_notification( options.verbose );

	if( !farrago::source_open( source_file, source, report.handle() )
	 || !farrago::source_size( source_file, options.size, report.handle() ) )
	{
		return report.fail();
	}
	if( !farrago::check_size( options.size ) )
	{
		return EXIT_FAILURE;
	}
	const farrago::buffer encoded_data = farrago::create_buffer( options.size );

	if( encoded_data == nullptr )
	{
		return EXIT_FAILURE;
	}
	farrago::buffer decoded_data = farrago::create_buffer( options.size, "Unable to create decoded data buffer.\n" );

	if( decoded_data == nullptr )
	{
		return report.fail();
	}
	char destination_name[ farrago::destination_name_size ];

	if( !farrago::source_seek( source_file, options.offset, report.handle() )
	 || !farrago::set_destination_name( destination_name, "%s.mssearch.decoded", source ) )
	{
		return report.fail();
	}
	std::fprintf( stdout, "Starting MS Search decoding data of: %s at offset: %" PRIi64 " (0x%08" PRIx64 ").\n", source,
	              options.offset, static_cast<uint64_t>( options.offset ) );

	if( !farrago::source_read( source_file, encoded_data.get(), options.size, report.handle() ) )
	{
		return report.fail();
	}
	const size_t value_size = static_cast<size_t>( options.size );

	std::fprintf( stderr, "Encoded data:\n" );
	tattle_print_data( encoded_data.get(), value_size, 0 );

	if( mssearch_decode( decoded_data.get(), value_size, encoded_data.get(), value_size, report.handle() ) != 1 )
	{
		return report.fail( "Unable to decode data.\n" );
	}
	std::fprintf( stderr, "Decoded data:\n" );
	tattle_print_data( decoded_data.get(), value_size, 0 );

	if( !drusk_decode_value( decoded_data, value_size, report.handle() ) )
	{
		return report.fail();
	}
	if( !farrago::source_close( source_file, report.handle() ) )
	{
		return report.fail();
	}
	std::fprintf( stdout, "MS Search decoding:\tSUCCESS\n" );

	return EXIT_SUCCESS;
}
