/*
 * The frame of the programs that tell by their exit code whether a byte range
 * of a file reads as one object of a library (korvex, tamrin): options -o, -s
 * and -v, the version line first, the range's size checked by the library
 * before it is read, then read, parsed and freed. On success nothing but the
 * version line is printed; on failure the failed step and the backtrace.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/farrago.h"
#include "core/farrago_options.h"
#include "core/handle_owner.h"

namespace farrago {

/* One library's object and its steps, with the failure line of each. */
template <typename Object>
struct probed_object
{
	int ( *check_size )( size_t size, mishap_error_t **error );
	int ( *initialize )( Object **object, mishap_error_t **error );
	int ( *read )( Object *object, const uint8_t *data, size_t size, mishap_error_t **error );
	const char *create_failure; /* initialize */
	const char *read_failure;   /* check_size and read */
	const char *free_failure;
};

template <typename Object, int ( *Free )( Object **, mishap_error_t ** )>
int probe_range(
	int argc,
	char *argv[],
	const char *program,
	usage_function usage,
	const probed_object<Object> &object )
{
	failure_report report;
	file_handle source_file;
	range_options options;

	/* Diagnostics are on from the start, before the options say otherwise. */
	attach_notification( 1 );
	farrago_output_version_fprint( stdout, program );

	if( auto exit_code = parse_options( argc, argv, "ho:s:vV", usage,
	     [ & ]( int option, const char *argument ) { return range_option( options, option, argument ); } ) )
	{
		return *exit_code;
	}
	const char *source = operand( argc, argv, usage );

	if( source == nullptr )
	{
		return EXIT_FAILURE;
	}
	attach_notification( options.verbose );

	if( !source_open( source_file, source, report.handle() )
	 || !source_size( source_file, options.size, report.handle() ) )
	{
		return report.fail();
	}
	if( !check_size( options.size ) )
	{
		return EXIT_FAILURE;
	}
	/* A range the library would refuse is refused before it is read. */
	if( object.check_size( static_cast<size_t>( options.size ), report.handle() ) != 1 )
	{
		return report.fail( object.read_failure );
	}
	const buffer data = create_buffer( options.size );

	if( data == nullptr )
	{
		return EXIT_FAILURE;
	}
	if( !source_seek( source_file, options.offset, report.handle() ) )
	{
		return report.fail();
	}
	/* Freed without an error handle on the failure paths. */
	handle_owner<Object, Free> owner;

	if( object.initialize( owner.address(), report.handle() ) != 1 )
	{
		return report.fail( object.create_failure );
	}
	if( !source_read( source_file, data.get(), options.size, report.handle() ) )
	{
		return report.fail();
	}
	if( object.read( owner.get(), data.get(), static_cast<size_t>( options.size ), report.handle() ) != 1 )
	{
		return report.fail( object.read_failure );
	}
	if( Free( owner.address(), report.handle() ) != 1 )
	{
		return report.fail( object.free_failure );
	}
	if( !source_close( source_file, report.handle() ) )
	{
		return report.fail();
	}
	return EXIT_SUCCESS;
}

} // namespace farrago
