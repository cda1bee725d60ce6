/*
 * The run shared by the checksum programs: each program describes itself
 * (name, options, usage text, method table, result label, where its size
 * comes from and when its data is dumped) and its main calls
 * checksums::run_program with that description.
 *
 * A run: version line, option loop (-i, the method digits, -o, -s, -v),
 * source operand, notification stream, source range into one buffer, the
 * calculation of the selected method, the dump of the data, the result line.
 * Every failing step prints its own line to standard error and takes the
 * shared failure path.
 */
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "core/farrago.h"
#include "core/farrago_options.h"
#include "core/mishap_error.h"
#include "core/tattle.h"

namespace checksums {

/* (address of the checksum, buffer, size, initial value, address of an error
 * handle or null); 1, or -1 with the checksum untouched. */
template <typename Checksum>
using calculate_function = int ( * )( Checksum *, const uint8_t *, size_t, Checksum, mishap_error_t ** );

template <typename Checksum>
struct program_method
{
	calculate_function<Checksum> calculate;
	bool takes_error_handle; /* false: a failure adds no message, so no backtrace follows its line */
};

/* Where the size of the range comes from. */
enum class range_order
{
	from_file,       /* -s, or the file size when 0; checked after the file is opened */
	given_size_first /* -s only, checked and its buffer taken before the file is opened */
};

/* When the data is dumped to the notification stream, after the calculation. */
enum class data_dump
{
	verbose_only,  /* with -v, every line */
	always_grouped /* on every run, runs of equal lines folded */
};

template <typename Checksum>
struct program_description
{
	const char *name;                                 /* printed in the version line */
	const char *option_string;                        /* for getopt */
	farrago::usage_function usage;                    /* prints the usage text */
	std::span<const program_method<Checksum>> methods; /* of the options -1, -2, ... in order */
	int default_method;                               /* 1 for the first */
	const char *label;                                /* "Adler-32" in "Calculated Adler-32: ..." */
	range_order order;
	data_dump dump;
};

/* The default method is one of the table, and every method has its digit. */
template <typename Checksum>
constexpr bool is_valid( const program_description<Checksum> &program )
{
	return !program.methods.empty() && program.methods.size() <= 9 && program.default_method >= 1
	    && static_cast<size_t>( program.default_method ) <= program.methods.size();
}

/* Reads size bytes at offset with the size checked and the buffer taken
 * before the source is opened; the size is never asked of the file. Null
 * after the failing step printed its line. */
[[nodiscard]] farrago::buffer read_given_range(
	const char *path,
	int64_t offset,
	uint64_t size,
	mishap_error_t **error );

/* The option loop: -i (cut to the checksum's width), a method digit, -o, -s
 * and -v. Returns the exit code when the run ends here. */
template <typename Checksum>
[[nodiscard]] std::optional<int> parse_program_options(
	const program_description<Checksum> &program,
	int argc,
	char *argv[],
	farrago::range_options &range,
	Checksum &initial_value,
	int &method )
{
	return farrago::parse_options( argc, argv, program.option_string, program.usage,
	 [ & ]( int option, const char *argument ) {
		 if( option == 'i' )
		 {
			 initial_value = static_cast<Checksum>( farrago::number_from_string( argument ) );
		 }
		 else if( option >= '1' && option <= '9'
		       && static_cast<size_t>( option - '0' ) <= program.methods.size() )
		 {
			 method = option - '0';
		 }
		 else
		 {
			 return farrago::range_option( range, option, argument );
		 }
		 return farrago::option_status::accepted;
	 } );
}

template <typename Checksum>
[[nodiscard]] int run_program(
	const program_description<Checksum> &program,
	int argc,
	char *argv[] )
{
	farrago::range_options range;
	Checksum initial_value = 0;
	int method             = program.default_method;

	farrago_output_version_fprint( stdout, program.name );

	if( auto exit_code = parse_program_options( program, argc, argv, range, initial_value, method ) )
	{
		return *exit_code;
	}
	const char *source = farrago::operand( argc, argv, program.usage );

	if( source == nullptr )
	{
		return EXIT_FAILURE;
	}
	farrago::attach_notification( range.verbose );

	farrago::failure_report report;
	uint64_t size        = range.size;
	farrago::buffer data = program.order == range_order::given_size_first
	                     ? read_given_range( source, range.offset, size, report.handle() )
	                     : farrago::read_source_range( source, range.offset, size, report.handle() );

	if( data == nullptr )
	{
		return report.fail();
	}
	const program_method<Checksum> &selected = program.methods[ static_cast<size_t>( method - 1 ) ];
	Checksum checksum                        = 0;

	if( selected.calculate( &checksum, data.get(), size, initial_value,
	     selected.takes_error_handle ? report.handle() : nullptr ) != 1 )
	{
		std::fprintf( stderr, "Unable to calculate %s.\n", program.label );
		return report.fail();
	}
	if( program.dump == data_dump::always_grouped )
	{
		tattle_print_data( data.get(), size, TATTLE_PRINT_DATA_FLAG_GROUP_DATA );
	}
	else if( tattle_verbose != 0 )
	{
		tattle_print_data( data.get(), size, 0 );
	}
	data.reset();

	/* At least 8 hexadecimal digits, as many as a 64-bit checksum needs. */
	const uint64_t value = checksum;

	std::printf( "Calculated %s: %" PRIu64 " (0x%08" PRIx64 ")\n", program.label, value, value );

	return EXIT_SUCCESS;
}

} // namespace checksums
