/*
 * The program frame: version and copyright output, the option loop, and the
 * steps that read a source range and write an output file.
 */
#include "core/farrago.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/folio_output.h"
#include "core/tattle.h"

void farrago_output_version_fprint(
	FILE *stream,
	const char *program )
{
	if( stream == nullptr || program == nullptr )
	{
		return;
	}
	std::fprintf( stream, "%s %s\n\n", program, farrago::version );
}

void farrago_output_copyright_fprint(
	FILE *stream )
{
	if( stream == nullptr )
	{
		return;
	}
	std::fprintf( stream, "Copyright (C) 2021-2026, the byte-level toolkit developers.\n" );
	std::fprintf( stream, "This is free software; it comes with ABSOLUTELY NO WARRANTY, not even for"
	                      " MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n" );
	std::fprintf( stream, "Report bugs to <toolkit-bugs@example.org>.\n" );
}

namespace {

/* Output that could not be written is a failure: a run that would end with 0
 * ends with 1 when standard output or standard error (the notification
 * stream) lost text, whether a write failed on the way (the stream's error
 * flag) or only the last flush or the close does (a full disk, /dev/full).
 * Runs at exit with the exit code, for every program that links the frame. */
void check_output_at_exit( int exit_code, void * )
{
	bool failed = std::fflush( stdout ) != 0 || std::ferror( stdout ) != 0;

	failed = std::fclose( stdout ) != 0 || failed;

	const bool error_failed = std::fflush( stderr ) != 0 || std::ferror( stderr ) != 0;

	if( ( failed || error_failed ) && exit_code == EXIT_SUCCESS )
	{
		std::fputs( "Unable to write output.\n", stderr );
		std::fflush( stderr );
		_exit( EXIT_FAILURE );
	}
}

/* Registered before main runs, so the check also covers -h and -V. */
const int output_check_registered = on_exit( check_output_at_exit, nullptr );

} // namespace

namespace farrago {

int64_t number_from_string(
	const char *string )
{
	if( string == nullptr )
	{
		return 0;
	}
	/* strtoll saturates at the limits and sets errno, which nobody reads here. */
	const int saved_errno = errno;
	const long long value = std::strtoll( string, nullptr, 10 );
	errno                 = saved_errno;

	return static_cast<int64_t>( value );
}

buffer allocate( uint64_t size )
{
	if( size > SIZE_MAX )
	{
		return nullptr;
	}
	return buffer( static_cast<uint8_t *>( std::malloc( static_cast<size_t>( size ) ) ) );
}

buffer allocate_zeroed( uint64_t size )
{
	if( size > SIZE_MAX )
	{
		return nullptr;
	}
	return buffer( static_cast<uint8_t *>( std::calloc( 1, static_cast<size_t>( size ) ) ) );
}

int failure_report::fail()
{
	if( error_ != nullptr )
	{
		tattle_print_error_backtrace( error_ );
		mishap_error_free( &error_ );
	}
	return EXIT_FAILURE;
}

int failure_report::fail( const char *failure_line )
{
	std::fputs( failure_line, stderr );

	return fail();
}

namespace internal {

int next_option( int argc, char *const argv[], const char *option_string, const char **argument )
{
	/* The leading '+' keeps glibc from reordering: options end at the first
	 * operand, so "prog FILE -v" leaves -v as an ignored operand. */
	static std::string posix_option_string;

	if( posix_option_string.empty() || posix_option_string.compare( 1, std::string::npos, option_string ) != 0 )
	{
		posix_option_string = std::string( "+" ) + option_string;
	}
	const int option = ::getopt( argc, argv, posix_option_string.c_str() );
	*argument        = ::optarg;

	return option;
}

int invalid_argument( int argc, char *const argv[], usage_function usage )
{
	/* After a missing option argument, or an unknown option in the last
	 * element, the index has moved past the end: name the element before. */
	int index = ::optind;

	if( index >= argc )
	{
		index = argc - 1;
	}
	const char *element = ( index >= 0 && argv[ index ] != nullptr ) ? argv[ index ] : "";

	std::fprintf( stderr, "Invalid argument: %s\n", element );
	usage( stdout );

	return EXIT_FAILURE;
}

} // namespace internal

const char *operand(
	int argc,
	char *argv[],
	usage_function usage,
	const char *missing_line,
	int position )
{
	if( position < 0 || ::optind >= argc - position )
	{
		std::fputs( missing_line, stderr );
		usage( stdout );
		return nullptr;
	}
	return argv[ ::optind + position ];
}

void attach_notification(
	int verbose )
{
	tattle_stream_set( stderr, nullptr );
	tattle_verbose_set( verbose );
}

bool source_open(
	file_handle &file,
	const char *path,
	mishap_error_t **error )
{
	if( folio_file_initialize( file.address(), error ) != 1 )
	{
		std::fputs( "Unable to create source file.\n", stderr );
		return false;
	}
	if( folio_file_open( file.get(), path, FOLIO_ACCESS_FLAG_READ, error ) != 1 )
	{
		std::fputs( "Unable to open source file.\n", stderr );
		return false;
	}
	return true;
}

bool source_size(
	file_handle &file,
	uint64_t &size,
	mishap_error_t **error )
{
	if( size != 0 )
	{
		return true;
	}
	if( folio_file_get_size( file.get(), &size, error ) != 1 )
	{
		std::fputs( "Unable to determine size of source file.\n", stderr );
		return false;
	}
	return true;
}

bool check_size(
	uint64_t size )
{
	if( size == 0 )
	{
		std::fputs( "Invalid source size value is zero.\n", stderr );
		return false;
	}
	if( size > maximum_size )
	{
		std::fputs( "Invalid source size value exceeds maximum.\n", stderr );
		return false;
	}
	return true;
}

buffer create_buffer(
	uint64_t size,
	const char *failure_line )
{
	buffer data = allocate( size );

	if( data == nullptr )
	{
		std::fputs( failure_line, stderr );
	}
	return data;
}

bool source_seek(
	file_handle &file,
	int64_t offset,
	mishap_error_t **error )
{
	if( folio_file_seek_offset( file.get(), offset, SEEK_SET, error ) == -1 )
	{
		std::fputs( "Unable to seek offset in source file.\n", stderr );
		return false;
	}
	return true;
}

bool source_read(
	file_handle &file,
	uint8_t *data,
	uint64_t size,
	mishap_error_t **error )
{
	const ssize_t read_count = folio_file_read_buffer( file.get(), data, static_cast<size_t>( size ), error );

	if( read_count < 0 || static_cast<uint64_t>( read_count ) != size )
	{
		std::fputs( "Unable to read from source file.\n", stderr );
		return false;
	}
	return true;
}

bool source_check_range(
	file_handle &file,
	int64_t offset,
	uint64_t size )
{
	struct stat file_status {};

	if( fstat( file.get()->descriptor, &file_status ) != 0 || !S_ISREG( file_status.st_mode ) || offset < 0 )
	{
		return true;
	}
	const auto file_size = static_cast<uint64_t>( file_status.st_size );

	if( static_cast<uint64_t>( offset ) > file_size || size > file_size - static_cast<uint64_t>( offset ) )
	{
		std::fputs( "Unable to read from source file.\n", stderr );
		return false;
	}
	return true;
}

bool source_close(
	file_handle &file,
	mishap_error_t **error )
{
	if( folio_file_close( file.get(), error ) != 0 )
	{
		std::fputs( "Unable to close source file.\n", stderr );
		return false;
	}
	if( folio_file_free( file.address(), error ) != 1 )
	{
		std::fputs( "Unable to free source file.\n", stderr );
		return false;
	}
	return true;
}

buffer read_source_range(
	const char *path,
	int64_t offset,
	uint64_t &size,
	mishap_error_t **error )
{
	file_handle source_file;

	if( !source_open( source_file, path, error ) || !source_size( source_file, size, error ) || !check_size( size ) )
	{
		return nullptr;
	}
	buffer data = create_buffer( size );

	if( data == nullptr || !source_seek( source_file, offset, error ) || !source_read( source_file, data.get(), size, error )
	 || !source_close( source_file, error ) )
	{
		return nullptr;
	}
	return data;
}

destination::~destination()
{
	folio_output_free( &output_, nullptr );
}

bool destination::check(
	const char *path,
	folio_file_t *source_file,
	mishap_error_t **error )
{
	if( folio_output_initialize( &output_, error ) != 1 )
	{
		std::fputs( "Unable to create destination file.\n", stderr );
		return false;
	}
	if( folio_output_check_destination( output_, path, source_file, error ) != 1 )
	{
		std::fputs( "Unable to open destination file.\n", stderr );
		return false;
	}
	return true;
}

bool destination::write(
	const uint8_t *data,
	size_t size,
	mishap_error_t **error )
{
	if( folio_output_open( output_, nullptr, nullptr, error ) != 1 )
	{
		std::fputs( "Unable to open destination file.\n", stderr );
		return false;
	}
	/* An empty result still replaces the target; a null buffer of size 0 is fine. */
	const ssize_t write_count = folio_output_write_buffer( output_, data, size, error );

	if( write_count < 0 || static_cast<size_t>( write_count ) != size )
	{
		std::fputs( "Unable to write to destination file.\n", stderr );
		return false;
	}
	if( folio_output_close( output_, error ) != 0 )
	{
		std::fputs( "Unable to close destination file.\n", stderr );
		return false;
	}
	if( folio_output_free( &output_, error ) != 1 )
	{
		std::fputs( "Unable to free destination file.\n", stderr );
		return false;
	}
	return true;
}

bool set_destination_name(
	char ( &name )[ destination_name_size ],
	const char *format,
	const char *source_path )
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	const int print_count = std::snprintf( name, destination_name_size, format, source_path );
#pragma GCC diagnostic pop

	if( print_count < 0 || static_cast<size_t>( print_count ) >= destination_name_size )
	{
		std::fputs( "Unable to set destination filename.\n", stderr );
		return false;
	}
	return true;
}

} // namespace farrago
