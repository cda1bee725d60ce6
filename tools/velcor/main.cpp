/*
 * velcor: decrypts a byte range of a file with Serpent in ECB mode, the key
 * given in base16 on the command line. Without a target file it shows the
 * range before and after decryption as hexadecimal dumps on standard error.
 *
 * The key is checked only after the range has been read, and the target is
 * always written from its offset 0, whatever the source offset.
 */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string.h>

#include "cipher/serpent.h"
#include "core/farrago.h"
#include "core/farrago_options.h"
#include "core/tattle.h"
#include "encodings/runic_base16.h"

void usage_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Use velcor to de- or encrypt data using Serpent.\n\n" );
	std::fprintf( stream, "Usage: velcor [ -k key ] [ -o offset ] [ -s size ]\n"
	                      "                    [ -t target ] [ -hvV ] source\n\n" );
	std::fprintf( stream, "\tsource: the source file\n\n" );
	std::fprintf( stream, "\t-h:     shows this help\n" );
	std::fprintf( stream, "\t-k:     the key formatted in base16\n" );
	std::fprintf( stream, "\t-o:     data offset (default is 0)\n" );
	std::fprintf( stream, "\t-s:     size of data (default is the file size)\n" );
	std::fprintf( stream, "\t-t:     specify the target file to write the output data,\n"
	                      "\t        by default the data will be written to stdout in\n"
	                      "\t        hexadecimal representation\n" );
	std::fprintf( stream, "\t-v:     verbose output to stderr\n" );
	std::fprintf( stream, "\t-V:     print version\n" );
	std::fprintf( stream, "\n" );
}

namespace {

/* Wipes key bytes and frees them; the handle and the size are reset. */
void velcor_free_key_data(
	uint8_t **key_data,
	size_t *key_data_size )
{
	if( *key_data != nullptr )
	{
		explicit_bzero( *key_data, *key_data_size );
		std::free( *key_data );
	}
	*key_data      = nullptr;
	*key_data_size = 0;
}

} // namespace

/* Converts the base16 key string into newly allocated key bytes, one byte a
 * pair of digits (an odd last digit fails in the decoder). */
int velcor_set_keys(
	const char *key_string,
	uint8_t **key_data,
	size_t *key_data_size,
	mishap_error_t **error )
{
	static const char *function = "velcor_set_keys";

	const size_t key_string_length = std::strlen( key_string );

	*key_data_size = key_string_length / 2;

	/* At least one byte, so that an empty key reaches the key-size check
	 * rather than failing as an allocation. */
	*key_data = static_cast<uint8_t *>( std::calloc( *key_data_size > 0 ? *key_data_size : 1, 1 ) );

	if( *key_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create key data.", function );
		*key_data_size = 0;
		return -1;
	}
	if( runic_base16_stream_copy_to_byte_stream( reinterpret_cast<const uint8_t *>( key_string ), key_string_length,
	     *key_data, *key_data_size, RUNIC_BASE16_VARIANT_CASE_MIXED, 0, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy key data.", function );
		velcor_free_key_data( key_data, key_data_size );
		return -1;
	}
	return 1;
}

namespace {

/* Key bytes owned by main: wiped before they are freed. */
struct key_bytes
{
	uint8_t *data = nullptr;
	size_t size   = 0;

	key_bytes() = default;
	key_bytes( const key_bytes & ) = delete;
	key_bytes &operator=( const key_bytes & ) = delete;
	~key_bytes() { velcor_free_key_data( &data, &size ); }
};

/* The Serpent context owned by main, freed without an error handle unless
 * main freed it itself. */
struct serpent_context
{
	sigil_serpent_context_t *context = nullptr;

	serpent_context() = default;
	serpent_context( const serpent_context & ) = delete;
	serpent_context &operator=( const serpent_context & ) = delete;
	~serpent_context() { sigil_serpent_context_free( &context, nullptr ); }
};

} // namespace

int main( int argc, char *argv[] )
{
	farrago::range_options range;
	const char *key_string  = nullptr;
	const char *target_path = nullptr;

	tattle_stream_set( stderr, nullptr );
	tattle_verbose_set( 1 );

	farrago_output_version_fprint( stdout, "velcor" );

	if( auto exit_code = farrago::parse_options( argc, argv, "hk:o:s:t:vV", usage_fprint,
	     [ & ]( int option, const char *argument ) {
		     switch( option )
		     {
			     case 'k': key_string = argument; break;
			     case 't': target_path = argument; break;
			     default: return farrago::range_option( range, option, argument );
		     }
		     return farrago::option_status::accepted;
	     } ) )
	{
		return *exit_code;
	}
	const char *source_path = farrago::operand( argc, argv, usage_fprint );

	if( source_path == nullptr )
	{
		return EXIT_FAILURE;
	}
	if( key_string == nullptr )
	{
		std::fprintf( stderr, "Missing key.\n" );
		usage_fprint( stdout );
		return EXIT_FAILURE;
	}
	farrago::attach_notification( range.verbose );

	uint64_t source_size = range.size;

	farrago::failure_report report;
	farrago::file_handle source_file;
	farrago::buffer input_data;
	farrago::buffer output_data;
	farrago::destination target;
	serpent_context serpent;
	key_bytes key;

	/* Frees happen as main returns; the result line comes after the failure
	 * line and the backtrace. */
	auto fail = [ & ]( const char *failure_line = nullptr ) {
		if( failure_line != nullptr )
		{
			report.fail( failure_line );
		}
		else
		{
			report.fail();
		}
		std::fprintf( stdout, "Serpent decryption:\tFAILURE\n" );
		return EXIT_FAILURE;
	};
	if( !farrago::source_open( source_file, source_path, report.handle() )
	 || !farrago::source_size( source_file, source_size, report.handle() ) )
	{
		return fail();
	}
	/* A size that cannot be read and a buffer that cannot be had end the run
	 * without a result line. */
	if( !farrago::check_size( source_size ) )
	{
		return EXIT_FAILURE;
	}
	input_data = farrago::create_buffer( source_size );

	if( input_data == nullptr )
	{
		return EXIT_FAILURE;
	}
	output_data = farrago::create_buffer( source_size, "Unable to create decrypted data buffer.\n" );

	if( output_data == nullptr )
	{
		return fail();
	}
	if( !farrago::source_seek( source_file, range.offset, report.handle() ) )
	{
		return fail();
	}
	if( sigil_serpent_context_initialize( &serpent.context, report.handle() ) != 1 )
	{
		return fail( "Unable to create Serpent context.\n" );
	}
	std::fprintf( stdout, "Starting Serpent decrypting data of: %s at offset: %" PRIdMAX " (0x%08" PRIxMAX ").\n",
	              source_path, static_cast<intmax_t>( range.offset ), static_cast<uintmax_t>( range.offset ) );

	if( ( target_path != nullptr && !target.check( target_path, source_file.get(), report.handle() ) )
	 || !farrago::source_read( source_file, input_data.get(), source_size, report.handle() ) )
	{
		return fail();
	}
	if( velcor_set_keys( key_string, &key.data, &key.size, report.handle() ) != 1 )
	{
		return fail( "Unable to retrieve key data from argument.\n" );
	}
	if( sigil_serpent_context_set_key( serpent.context, key.data, key.size * 8, report.handle() ) != 1 )
	{
		return fail( "Unable to set key in context.\n" );
	}
	velcor_free_key_data( &key.data, &key.size );

	const size_t data_size = static_cast<size_t>( source_size );

	if( target_path == nullptr )
	{
		std::fprintf( stderr, "Encrypted data:\n" );
		tattle_print_data( input_data.get(), data_size, 0 );
	}
	/* A size that is not a whole number of blocks is refused here, so no
	 * output byte is shown or written unless decryption set it. */
	if( sigil_serpent_context_crypt_ecb( serpent.context, SIGIL_SERPENT_CRYPT_MODE_DECRYPT, input_data.get(), data_size,
	     output_data.get(), data_size, report.handle() ) != 1 )
	{
		return fail( "Unable to decode data.\n" );
	}
	if( target_path == nullptr )
	{
		std::fprintf( stderr, "Decrypted data:\n" );
		tattle_print_data( output_data.get(), data_size, 0 );
	}
	else if( !target.write( output_data.get(), data_size, report.handle() ) )
	{
		return fail();
	}
	if( sigil_serpent_context_free( &serpent.context, report.handle() ) != 1 )
	{
		return fail( "Unable to free Serpent context.\n" );
	}
	if( !farrago::source_close( source_file, report.handle() ) )
	{
		return fail();
	}
	std::fprintf( stdout, "Serpent decryption:\tSUCCESS\n" );

	return EXIT_SUCCESS;
}
