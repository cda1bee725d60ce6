/*
 * Adler-32 (RFC 1950): two sums modulo 65521, the lower of the bytes and the
 * upper of the lower sums, starting from the halves of the initial value.
 *
 * The methods differ in how far they unroll and in when they reduce. The only
 * hard rule is the overflow bound: from reduced sums at most 5552 bytes may be
 * summed before both sums are reduced again. Within that bound any grouping
 * and any reduction gives the same checksum, so every method here agrees with
 * zlib for every initial value whose halves are below 65521. (With larger
 * halves the first block may wrap, and methods may then differ.)
 */
#include "checksums/adler32.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "checksums/adler32_internal.h"
#include "checksums/checksum_arguments.h"

#include <zlib.h>

namespace {

using adler::block_size;
using adler::sums;

inline constexpr size_t group_size = 16;

inline void step( sums &value, uint8_t byte )
{
	value.lower += byte;
	value.upper += value.lower;
}

template <uint32_t ( *Reduce )( uint32_t )>
inline void reduce( sums &value )
{
	value.lower = Reduce( value.lower );
	value.upper = Reduce( value.upper );
}

/* Sixteen single steps, written out by the compiler. */
inline void group_by_steps( sums &value, const uint8_t *data )
{
	[ & ]<size_t... index>( std::index_sequence<index...> ) {
		( step( value, data[ index ] ), ... );
	}( std::make_index_sequence<group_size>{} );
}

/* Sixteen bytes at once: each byte reaches the upper sum once per step that
 * follows it, its own included, so byte k weighs 16 - k. */
inline void group_by_formula( sums &value, const uint8_t *data )
{
	uint32_t byte_sum     = 0;
	uint32_t weighted_sum = 0;

	for( size_t index = 0; index < group_size; index++ )
	{
		byte_sum += data[ index ];
		weighted_sum += static_cast<uint32_t>( group_size - index ) * data[ index ];
	}
	value.upper += static_cast<uint32_t>( group_size ) * value.lower + weighted_sum;
	value.lower += byte_sum;
}

inline void group_by_loop( sums &value, const uint8_t *data )
{
	for( size_t index = 0; index < group_size; index++ )
	{
		step( value, data[ index ] );
	}
}

/* The block scheme: whole blocks of 5552 bytes, each reduced; then, if bytes
 * remain, groups of sixteen while more than sixteen remain, the last 1 to 16
 * bytes singly, and one reduction. */
template <uint32_t ( *Reduce )( uint32_t ), typename Block, typename Group>
sums block_scheme( sums value, const uint8_t *data, size_t size, Block &&process_block, Group &&process_group )
{
	size_t offset = 0;

	while( size - offset >= block_size )
	{
		process_block( value, &data[ offset ] );
		reduce<Reduce>( value );
		offset += block_size;
	}
	if( offset == size )
	{
		return value;
	}
	while( size - offset > group_size )
	{
		process_group( value, &data[ offset ] );
		offset += group_size;
	}
	while( offset < size )
	{
		step( value, data[ offset++ ] );
	}
	reduce<Reduce>( value );

	return value;
}

/* A block as 347 groups of sixteen. The sums are worked on in a local copy:
 * the data bytes may alias the caller's sums, which would force a store after
 * every byte. */
template <void ( *Group )( sums &, const uint8_t * )>
void block_of_groups( sums &value, const uint8_t *data )
{
	sums local = value;

	for( size_t offset = 0; offset < block_size; offset += group_size )
	{
		Group( local, &data[ offset ] );
	}
	value = local;
}

inline void block_by_steps( sums &value, const uint8_t *data )
{
	sums local = value;

	for( size_t offset = 0; offset < block_size; offset++ )
	{
		step( local, data[ offset ] );
	}
	value = local;
}

/* Singles up to the next 8-byte boundary of the address, aligned groups of
 * eight, then the singles that complete the 5552 bytes. */
inline void block_by_aligned_groups( sums &result, const uint8_t *data )
{
	constexpr size_t alignment = 8;
	static_assert( block_size % alignment == 0 );

	const size_t head = ( alignment - reinterpret_cast<uintptr_t>( data ) % alignment ) % alignment;
	size_t offset     = 0;
	sums value        = result;

	for( ; offset < head; offset++ )
	{
		step( value, data[ offset ] );
	}
	for( ; block_size - offset >= alignment; offset += alignment )
	{
		const uint8_t *group = std::assume_aligned<alignment>( &data[ offset ] );

		[ & ]<size_t... index>( std::index_sequence<index...> ) {
			( step( value, group[ index ] ), ... );
		}( std::make_index_sequence<alignment>{} );
	}
	for( ; offset < block_size; offset++ )
	{
		step( value, data[ offset ] );
	}
	result = value;
}

/* The byte-at-a-time methods reduce after every 5552nd byte, counted from the
 * start, so that no stretch between reductions passes the bound. */
inline bool ends_block( size_t byte_count )
{
	return byte_count % block_size == 0;
}

sums basic1( sums value, const uint8_t *data, size_t size )
{
	for( size_t index = 0; index < size; index++ )
	{
		step( value, data[ index ] );

		if( ends_block( index + 1 ) || index + 1 == size )
		{
			reduce<adler::reduce_modulo>( value );
		}
	}
	return value;
}

sums basic2( sums value, const uint8_t *data, size_t size )
{
	for( size_t index = 0; index < size; index++ )
	{
		step( value, data[ index ] );

		if( ends_block( index + 1 ) )
		{
			reduce<adler::reduce_modulo>( value );
		}
	}
	if( size != 0 )
	{
		reduce<adler::reduce_modulo>( value );
	}
	return value;
}

/* Four-byte groups while at least eight bytes remain, then single bytes.
 * 5552 is a multiple of 4, so block ends fall on group ends. */
template <typename Group>
sums unfolded4( sums value, const uint8_t *data, size_t size, Group &&process_group )
{
	static_assert( block_size % 4 == 0 );

	size_t index = 0;

	while( size - index >= 8 )
	{
		process_group( value, &data[ index ] );
		index += 4;

		if( ends_block( index ) )
		{
			reduce<adler::reduce_modulo>( value );
		}
	}
	while( index < size )
	{
		step( value, data[ index++ ] );

		if( ends_block( index ) || index == size )
		{
			reduce<adler::reduce_modulo>( value );
		}
	}
	return value;
}

/* The first byte singly, the other three by formula from the lower sum after
 * the first. */
inline void group4_by_formula( sums &value, const uint8_t *data )
{
	step( value, data[ 0 ] );

	value.upper += 3 * value.lower + 3 * data[ 1 ] + 2 * data[ 2 ] + data[ 3 ];
	value.lower += data[ 1 ] + data[ 2 ] + data[ 3 ];
}

inline void group4_by_steps( sums &value, const uint8_t *data )
{
	const uint8_t *byte = data;

	step( value, *byte++ );
	step( value, *byte++ );
	step( value, *byte++ );
	step( value, *byte );
}

/* The argument tests, then the method over the sums of the initial value. */
template <typename Method>
int calculate(
	const char *function,
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error,
	Method &&method )
{
	if( !checksums::check_arguments( function, checksum_value, buffer, size, checksums::checksum_messages, error ) )
	{
		return -1;
	}
	*checksum_value = adler::value_from_sums( method( adler::sums_from_value( initial_value ), buffer, size ) );

	return 1;
}

} // namespace

int adler32_calculate_checksum_basic1(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	return calculate( "adler32_calculate_checksum_basic1", checksum_value, buffer, size, initial_value, error, basic1 );
}

int adler32_calculate_checksum_basic2(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	return calculate( "adler32_calculate_checksum_basic2", checksum_value, buffer, size, initial_value, error, basic2 );
}

int adler32_calculate_checksum_unfolded4_1(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	return calculate( "adler32_calculate_checksum_unfolded4_1", checksum_value, buffer, size, initial_value, error,
	 []( sums value, const uint8_t *data, size_t data_size ) {
		 return unfolded4( value, data, data_size, group4_by_formula );
	 } );
}

int adler32_calculate_checksum_unfolded4_2(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	return calculate( "adler32_calculate_checksum_unfolded4_2", checksum_value, buffer, size, initial_value, error,
	 []( sums value, const uint8_t *data, size_t data_size ) {
		 return unfolded4( value, data, data_size, group4_by_steps );
	 } );
}

int adler32_calculate_checksum_unfolded16_1(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	return calculate( "adler32_calculate_checksum_unfolded16_1", checksum_value, buffer, size, initial_value, error,
	 []( sums value, const uint8_t *data, size_t data_size ) {
		 return block_scheme<adler::reduce_modulo>( value, data, data_size, block_of_groups<group_by_formula>,
		  group_by_formula );
	 } );
}

int adler32_calculate_checksum_unfolded16_2(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	return calculate( "adler32_calculate_checksum_unfolded16_2", checksum_value, buffer, size, initial_value, error,
	 []( sums value, const uint8_t *data, size_t data_size ) {
		 return block_scheme<adler::reduce_modulo>( value, data, data_size, block_of_groups<group_by_steps>,
		  group_by_steps );
	 } );
}

int adler32_calculate_checksum_unfolded16_3(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	return calculate( "adler32_calculate_checksum_unfolded16_3", checksum_value, buffer, size, initial_value, error,
	 []( sums value, const uint8_t *data, size_t data_size ) {
		 return block_scheme<adler::reduce_modulo>( value, data, data_size, block_by_steps, group_by_loop );
	 } );
}

int adler32_calculate_checksum_unfolded16_4(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	return calculate( "adler32_calculate_checksum_unfolded16_4", checksum_value, buffer, size, initial_value, error,
	 []( sums value, const uint8_t *data, size_t data_size ) {
		 return block_scheme<adler::reduce_folding>( value, data, data_size, block_of_groups<group_by_steps>,
		  group_by_steps );
	 } );
}

int adler32_calculate_checksum_cpu_aligned(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	return calculate( "adler32_calculate_checksum_cpu_aligned", checksum_value, buffer, size, initial_value, error,
	 []( sums value, const uint8_t *data, size_t data_size ) {
		 return block_scheme<adler::reduce_folding>( value, data, data_size, block_by_aligned_groups,
		  group_by_steps );
	 } );
}

int adler32_calculate_checksum_simd(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	return calculate( "adler32_calculate_checksum_simd", checksum_value, buffer, size, initial_value, error,
	 []( sums value, const uint8_t *data, size_t data_size ) {
		 return adler::simd_calculate( adler::simd_kernel_best(), value, data, data_size );
	 } );
}

int adler32_calculate_checksum_zlib(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	/* adler32() takes a 32-bit length; adler32_z takes the whole size. */
	static_assert( sizeof( z_size_t ) >= sizeof( size_t ) );

	if( !checksums::check_arguments( "adler32_calculate_checksum_zlib", checksum_value, buffer, size,
	     checksums::checksum_messages, error ) )
	{
		return -1;
	}
	*checksum_value = static_cast<uint32_t>( adler32_z( initial_value, buffer, size ) );

	return 1;
}
