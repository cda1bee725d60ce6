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

// Between folds sum1 grows by at most 360 × 255 = 91800, so with folded sums of at most 0x1FFFE
// neither 32-bit sum can wrap: sum2 then gains at most about 80 million.
constexpr size_t fletcher32_block_size = 360;
constexpr uint32_t fletcher32_start    = 0xffff;
constexpr uint64_t fletcher64_modulus  = 0xffffffffULL;

// End-around carry keeps the value modulo 65535, since 65536 leaves 1; for example 0x12345 gives
// 0x2345 + 0x1 = 0x2346. The result can still reach 0x1FFFE, which is why finish folds once more.
constexpr uint32_t fold_carry( uint32_t x )
{
	return ( x & 0xffff ) + ( x >> 16 );
}

constexpr checksums::argument_messages fletcher32_messages = {
	"invalid Fletcher-32.", "invalid buffer.", "invalid size value exceeds maximum." };

constexpr checksums::argument_messages fletcher64_messages = {
	"invalid Fletcher-64.", "invalid data.", "invalid data size value exceeds maximum." };

} // namespace

namespace checksums {

// Only the size is checked here; the null checks come from check_arguments in
// fletcher32_calculate, while the block path reaches begin directly with the size of the whole
// range.
int fletcher32_begin(
	fletcher_state *state,
	uint64_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	( void ) initial_value;

	if( size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: %s", "fletcher32_calculate", fletcher32_messages.size_exceeds_maximum );
		return -1;
	}
	*state = { fletcher32_start, fletcher32_start, 0 };

	return 1;
}

void fletcher32_update(
	fletcher_state *state,
	const uint8_t *data,
	size_t size )
{
	auto sum1 = static_cast<uint32_t>( state->sum1 );
	auto sum2 = static_cast<uint32_t>( state->sum2 );

	for( size_t offset = 0; offset < size; )
	{
		// A block may end partway through a 360-byte span. For example, with block_fill 300 and
		// 100 bytes, 60 bytes close the span and fold, then 40 start the next. This keeps every
		// fold at the same byte position as in one pass.
		const size_t room      = fletcher32_block_size - state->block_fill;
		const size_t block_end = ( size - offset > room ) ? offset + room : size;

		state->block_fill += block_end - offset;

		for( ; offset < block_end; offset++ )
		{
			sum1 += data[ offset ];
			sum2 += sum1;
		}
		// Folding only on a full span makes the result independent of how the caller splits the
		// data.
		if( state->block_fill == fletcher32_block_size )
		{
			sum1              = fold_carry( sum1 );
			sum2              = fold_carry( sum2 );
			state->block_fill = 0;
		}
	}
	state->sum1 = sum1;
	state->sum2 = sum2;
}

// With block_fill 0 the last fold already happened in update, so only the closing fold remains.
uint32_t fletcher32_finish(
	const fletcher_state *state )
{
	auto sum1 = static_cast<uint32_t>( state->sum1 );
	auto sum2 = static_cast<uint32_t>( state->sum2 );

	/* A short last block is folded as a whole one is, then both once more. */
	if( state->block_fill != 0 )
	{
		sum1 = fold_carry( sum1 );
		sum2 = fold_carry( sum2 );
	}
	sum1 = fold_carry( sum1 );
	sum2 = fold_carry( sum2 );

	// sum1 is at most 0xFFFF after the two folds, so the halves do not overlap.
	return ( sum2 << 16 ) | sum1;
}

int fletcher64_begin(
	fletcher_state *state,
	uint64_t size,
	uint64_t initial_value,
	mishap_error_t **error )
{
	static const char *function = "fletcher64_calculate";

	if( size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: %s", function, fletcher64_messages.size_exceeds_maximum );
		return -1;
	}
	// This checks the whole range, not each block, so every block but the last must itself be a
	// multiple of 4.
	if( size % 4 != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid data size value out of bounds.", function );
		return -1;
	}
	*state = { initial_value & 0xffffffffULL, initial_value >> 32, 0 };

	return 1;
}

void fletcher64_update(
	fletcher_state *state,
	const uint8_t *data,
	size_t size )
{
	uint64_t sum1 = state->sum1;
	uint64_t sum2 = state->sum2;

	// A trailing 1–3 bytes are skipped, which is why inner blocks must be multiples of 4.
	for( size_t offset = 0; offset + 4 <= size; offset += 4 )
	{
		sum1 += byte_order::load_little_endian<uint32_t>( &data[ offset ] );
		sum2 += sum1;
	}
	state->sum1 = sum1;
	state->sum2 = sum2;
}

uint64_t fletcher64_finish(
	const fletcher_state *state )
{
	// The sums wrap modulo 2^64 during the pass and are reduced only here, so the result differs
	// from reducing after every word.
	return ( state->sum1 % fletcher64_modulus ) | ( ( state->sum2 % fletcher64_modulus ) << 32 );
}

} // namespace checksums

int fletcher32_calculate(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	checksums::fletcher_state state;

	// The pointers and size are checked first. On failure the result is left untouched and -1 is
	// returned.
	if( !checksums::check_arguments( "fletcher32_calculate", checksum_value, buffer, size, fletcher32_messages, error )
	 || checksums::fletcher32_begin( &state, size, initial_value, error ) != 1 )
	{
		return -1;
	}
	checksums::fletcher32_update( &state, buffer, size );

	*checksum_value = checksums::fletcher32_finish( &state );

	return 1;
}

int fletcher64_calculate(
	uint64_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint64_t initial_value,
	mishap_error_t **error )
{
	checksums::fletcher_state state;

	if( !checksums::check_arguments( "fletcher64_calculate", checksum_value, buffer, size, fletcher64_messages, error )
	 || checksums::fletcher64_begin( &state, size, initial_value, error ) != 1 )
	{
		return -1;
	}
	checksums::fletcher64_update( &state, buffer, size );

	*checksum_value = checksums::fletcher64_finish( &state );

	return 1;
}
