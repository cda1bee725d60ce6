/*
 * The run shared by the checksum programs: each program describes itself
 * (name, options, usage text, method table, result label, where its size
 * comes from and when its data is dumped) and its main calls
 * checksums::run_program with that description.
 *
 * A run: version line, option loop (-i, the method digits, -o, -s, -v),
 * source operand, notification stream, then the source range read block by
 * block, each block calculated and dumped before the next is read, so memory
 * stays small whatever the size of the range; the result line last. Every
 * failing step prints its own line to standard error and takes the shared
 * failure path.
 */
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>

#include "core/farrago.h"
#include "core/farrago_options.h"
#include "core/mishap_error.h"
#include "checksums/adler32_internal.h"
#include "checksums/fletcher.h"
#include "core/tattle.h"

namespace checksums {

/* (address of the checksum, buffer, size, initial value, address of an error
 * handle or null); 1, or -1 with the checksum untouched. */
template <typename Checksum>
using calculate_function = int ( * )( Checksum *, const uint8_t *, size_t, Checksum, mishap_error_t ** );

/* The blocks of a range in which a method's running state is more than its
 * checksum (the Fletcher sums): begin, update per block, finish. */
template <typename Checksum>
struct block_functions
{
	int ( *begin )( fletcher_state *, uint64_t, Checksum, mishap_error_t ** );
	void ( *update )( fletcher_state *, const uint8_t *, size_t );
	Checksum ( *finish )( const fletcher_state * );
};

template <typename Checksum>
struct program_method
{
	calculate_function<Checksum> calculate;
	bool takes_error_handle; /* false: a failure adds no message, so no backtrace follows its line */
	/* null: the blocks are chained through calculate, each block's checksum
	 * the initial value of the next */
	const block_functions<Checksum> *blocks = nullptr;
};

/* A range is read, calculated and dumped in blocks of this size: a multiple of
 * Adler-32's 5552-byte reduction span and of every method's 8-byte grouping
 * (and of 1024, so each block starts as aligned as the whole range would), so
 * that every method reduces and groups at exactly the byte positions of one
 * pass over the whole range. About 1 MiB. */
inline constexpr size_t range_block_size = adler::block_size * 8 * 24;

static_assert( range_block_size % ( adler::block_size * 8 ) == 0 && range_block_size % 1024 == 0 );

enum class block_run
{
	done,
	read_failed,       /* read_block printed its own failure line */
	calculation_failed
};

/* Calculates a method over size bytes that read_block( data, count ) delivers
 * into buffer (of buffer_size bytes) in order, and hands each block to
 * on_block( data, count ) once it is calculated. The checksum equals the
 * method's over the whole range in one call, for every method, initial value
 * and size, when buffer_size is range_block_size. */
template <typename Checksum, typename ReadBlock, typename OnBlock>
[[nodiscard]] block_run calculate_in_blocks(
	const program_method<Checksum> &method,
	Checksum initial_value,
	uint64_t size,
	uint8_t *buffer,
	size_t buffer_size,
	ReadBlock &&read_block,
	OnBlock &&on_block,
	Checksum &checksum,
	mishap_error_t **error )
{
	mishap_error_t **method_error = method.takes_error_handle ? error : nullptr;
	fletcher_state state {};
	Checksum value = initial_value;

	if( method.blocks != nullptr && method.blocks->begin( &state, size, initial_value, method_error ) != 1 )
	{
		return block_run::calculation_failed;
	}
	for( uint64_t offset = 0; offset < size; )
	{
		const size_t count = size - offset < buffer_size ? static_cast<size_t>( size - offset ) : buffer_size;

		if( !read_block( buffer, count ) )
		{
			return block_run::read_failed;
		}
		if( method.blocks != nullptr )
		{
			method.blocks->update( &state, buffer, count );
		}
		else if( method.calculate( &value, buffer, count, value, method_error ) != 1 )
		{
			return block_run::calculation_failed;
		}
		on_block( buffer, count );
		offset += count;
	}
	checksum = method.blocks != nullptr ? method.blocks->finish( &state ) : value;

	return block_run::done;
}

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

/* Opens the source range and takes the block buffer, in the program's
 * order; each failing step prints its own line. On success size holds the
 * size of the range, which lies within the file when that is a regular file. */
[[nodiscard]] farrago::buffer open_range(
	range_order order,
	const char *path,
	int64_t offset,
	uint64_t &size,
	farrago::file_handle &source_file,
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
	farrago::file_handle source_file;
	uint64_t size               = range.size;
	const farrago::buffer block = open_range( program.order, source, range.offset, size, source_file, report.handle() );

	if( block == nullptr )
	{
		return report.fail();
	}
	const bool dump = program.dump == data_dump::always_grouped || tattle_verbose != 0;
	tattle_print_data_state dump_state;

	tattle_print_data_begin( &dump_state, program.dump == data_dump::always_grouped ? TATTLE_PRINT_DATA_FLAG_GROUP_DATA : 0 );

	Checksum checksum    = 0;
	const block_run done = calculate_in_blocks(
	 program.methods[ static_cast<size_t>( method - 1 ) ], initial_value, size, block.get(),
	 static_cast<size_t>( std::min<uint64_t>( size, range_block_size ) ),
	 [ & ]( uint8_t *data, size_t count ) { return farrago::source_read( source_file, data, count, report.handle() ); },
	 [ & ]( const uint8_t *data, size_t count ) {
		 if( dump )
		 {
			 tattle_print_data_continue( &dump_state, data, count );
		 }
	 },
	 checksum, report.handle() );

	if( done == block_run::read_failed )
	{
		return report.fail();
	}
	if( done == block_run::calculation_failed )
	{
		std::fprintf( stderr, "Unable to calculate %s.\n", program.label );
		return report.fail();
	}
	if( dump )
	{
		tattle_print_data_end( &dump_state );
	}
	if( !farrago::source_close( source_file, report.handle() ) )
	{
		return report.fail();
	}
	/* At least 8 hexadecimal digits, as many as a 64-bit checksum needs. */
	const uint64_t value = checksum;

	std::printf( "Calculated %s: %" PRIu64 " (0x%08" PRIx64 ")\n", program.label, value, value );

	return EXIT_SUCCESS;
}

} // namespace checksums
