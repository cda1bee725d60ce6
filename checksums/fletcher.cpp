/*
 * Fletcher-32 and Fletcher-64 as this suite has always computed them: over
 * bytes with 360-byte blocks and a fixed start for the 32-bit one, over 32-bit
 * words with wrapping sums and one final reduction for the 64-bit one. Stored
 * checksums depend on these exact definitions, which are not the textbook ones.
 */
#include "checksums/fletcher.h"

#include <cstdint>

#include "checksums/checksum_arguments.h"
#include "core/byte_order.h"

namespace {

constexpr size_t fletcher32_block_size = 360;
constexpr uint32_t fletcher32_start    = 0xffff;
constexpr uint64_t fletcher64_modulus  = 0xffffffffULL;

constexpr uint32_t fold_carry( uint32_t x )
{
	return ( x & 0xffff ) + ( x >> 16 );
}

constexpr checksums::argument_messages fletcher32_messages = {
	"invalid Fletcher-32.", "invalid buffer.", "invalid size value exceeds maximum." };

constexpr checksums::argument_messages fletcher64_messages = {
	"invalid Fletcher-64.", "invalid data.", "invalid data size value exceeds maximum." };

} // namespace

int fletcher32_calculate(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	static const char *function = "fletcher32_calculate";

	( void ) initial_value;

	if( !checksums::check_arguments( function, checksum_value, buffer, size, fletcher32_messages, error ) )
	{
		return -1;
	}
	uint32_t sum1 = fletcher32_start;
	uint32_t sum2 = fletcher32_start;

	for( size_t offset = 0; offset < size; )
	{
		const size_t block_end = ( size - offset > fletcher32_block_size ) ? offset + fletcher32_block_size : size;

		for( ; offset < block_end; offset++ )
		{
			sum1 += buffer[ offset ];
			sum2 += sum1;
		}
		sum1 = fold_carry( sum1 );
		sum2 = fold_carry( sum2 );
	}
	sum1 = fold_carry( sum1 );
	sum2 = fold_carry( sum2 );

	*checksum_value = ( sum2 << 16 ) | sum1;

	return 1;
}

int fletcher64_calculate(
	uint64_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint64_t initial_value,
	mishap_error_t **error )
{
	static const char *function = "fletcher64_calculate";

	if( !checksums::check_arguments( function, checksum_value, buffer, size, fletcher64_messages, error ) )
	{
		return -1;
	}
	if( size % 4 != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid data size value out of bounds.", function );
		return -1;
	}
	uint64_t sum1 = initial_value & 0xffffffffULL;
	uint64_t sum2 = initial_value >> 32;

	for( size_t offset = 0; offset < size; offset += 4 )
	{
		sum1 += byte_order::load_little_endian<uint32_t>( &buffer[ offset ] );
		sum2 += sum1;
	}
	sum1 %= fletcher64_modulus;
	sum2 %= fletcher64_modulus;

	*checksum_value = sum1 | ( sum2 << 32 );

	return 1;
}
