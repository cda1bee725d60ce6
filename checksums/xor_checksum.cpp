/*
 * XOR-32 and XOR-64 checksums. Word k of the data is bytes k W to k W + W - 1
 * read little-endian (W = 4 or 8), whatever the host's byte order and the
 * buffer's address; the cpu-aligned method reaches the same words through
 * 64-bit loads, since XOR-32 of a 64-bit word is the XOR of its halves.
 */
#include "checksums/xor_checksum.h"

#include <concepts>
#include <cstdint>

#include "checksums/checksum_arguments.h"
#include "core/byte_order.h"

namespace {

/* Word by word from the bytes, highest byte first, so that byte k of a word
 * lands at bit 8 k; a short last word keeps its missing high bytes 0. */
template <std::unsigned_integral Word>
Word xor_basic( Word checksum, const uint8_t *data, size_t size )
{
	for( size_t offset = 0; offset < size; offset += sizeof( Word ) )
	{
		const size_t group_size = ( size - offset < sizeof( Word ) ) ? size - offset : sizeof( Word );
		Word value              = 0;

		for( size_t index = group_size; index > 0; index-- )
		{
			value = static_cast<Word>( ( value << 8 ) | data[ offset + index - 1 ] );
		}
		checksum ^= value;
	}
	return checksum;
}

/* Up to 16 bytes as the basic method; beyond, 64-bit words while more than 8
 * bytes remain, folded once, and the 1 to 8 bytes left as the basic method.
 * The leftover starts at a multiple of 8 bytes, so its words keep their
 * positions. */
template <std::unsigned_integral Word>
Word xor_cpu_aligned( Word checksum, const uint8_t *data, size_t size )
{
	constexpr size_t small_size = 16;

	if( size <= small_size )
	{
		return xor_basic( checksum, data, size );
	}
	/* Four independent accumulators let the loads overlap. */
	uint64_t accumulators[ 4 ] = {};
	size_t offset              = 0;

	while( size - offset > 32 )
	{
		for( size_t lane = 0; lane < 4; lane++ )
		{
			accumulators[ lane ] ^= byte_order::load_little_endian<uint64_t>( &data[ offset + lane * 8 ] );
		}
		offset += 32;
	}
	while( size - offset > 8 )
	{
		accumulators[ 0 ] ^= byte_order::load_little_endian<uint64_t>( &data[ offset ] );
		offset += 8;
	}
	const uint64_t accumulator = accumulators[ 0 ] ^ accumulators[ 1 ] ^ accumulators[ 2 ] ^ accumulators[ 3 ];

	if constexpr( sizeof( Word ) == 4 )
	{
		checksum ^= static_cast<uint32_t>( accumulator ) ^ static_cast<uint32_t>( accumulator >> 32 );
	}
	else
	{
		checksum ^= accumulator;
	}
	return xor_basic( checksum, &data[ offset ], size - offset );
}

template <std::unsigned_integral Word, Word ( *Method )( Word, const uint8_t *, size_t )>
int calculate(
	const char *function,
	Word *checksum_value,
	const uint8_t *buffer,
	size_t size,
	Word initial_value,
	mishap_error_t **error )
{
	if( !checksums::check_arguments( function, checksum_value, buffer, size, checksums::checksum_messages, error ) )
	{
		return -1;
	}
	*checksum_value = Method( initial_value, buffer, size );

	return 1;
}

} // namespace

int xor32_calculate_checksum_little_endian_basic(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	return calculate<uint32_t, xor_basic<uint32_t>>( "xor32_calculate_checksum_little_endian_basic", checksum_value,
	 buffer, size, initial_value, error );
}

int xor32_calculate_checksum_little_endian_cpu_aligned(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	return calculate<uint32_t, xor_cpu_aligned<uint32_t>>( "xor32_calculate_checksum_little_endian_cpu_aligned",
	 checksum_value, buffer, size, initial_value, error );
}

int xor64_calculate_checksum_little_endian_basic(
	uint64_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint64_t initial_value,
	mishap_error_t **error )
{
	return calculate<uint64_t, xor_basic<uint64_t>>( "xor64_calculate_checksum_little_endian_basic", checksum_value,
	 buffer, size, initial_value, error );
}

int xor64_calculate_checksum_little_endian_cpu_aligned(
	uint64_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint64_t initial_value,
	mishap_error_t **error )
{
	return calculate<uint64_t, xor_cpu_aligned<uint64_t>>( "xor64_calculate_checksum_little_endian_cpu_aligned",
	 checksum_value, buffer, size, initial_value, error );
}
