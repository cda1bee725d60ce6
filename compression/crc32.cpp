/*
 * CRC-32.
 *
 * The table is the reflected form of the polynomial: entry i is i shifted
 * right through 8 steps of c = (c >> 1) ^ 0xEDB88320 when c is odd. The
 * calculation goes 8 bytes per step ("slicing by 8") with seven more tables
 * derived from the first, where entry k of table t is the CRC of a byte
 * followed by t zero bytes; the result is that of the byte-at-a-time loop
 * register = table[(register ^ byte) & 0xFF] ^ (register >> 8).
 */
#include "compression/crc32.h"

#include <array>

#include "compression/argument_checks.h"
#include "core/byte_order.h"

uint32_t crc32_table[ 256 ];
int crc32_table_computed = 0;

namespace {

/* Tables 1 to 7 of the slicing step; table 0 is crc32_table itself. */
std::array<std::array<uint32_t, 256>, 8> crc32_slicing_tables;

inline uint32_t crc32_internal_update(
	uint32_t crc,
	const uint8_t *buffer,
	size_t size )
{
	const auto &tables = crc32_slicing_tables;

	while( size >= 8 )
	{
		const uint32_t low  = crc ^ byte_order::load_little_endian<uint32_t>( buffer );
		const uint32_t high = byte_order::load_little_endian<uint32_t>( &( buffer[ 4 ] ) );

		crc = tables[ 7 ][ low & 0xff ] ^ tables[ 6 ][ ( low >> 8 ) & 0xff ] ^ tables[ 5 ][ ( low >> 16 ) & 0xff ]
		    ^ tables[ 4 ][ low >> 24 ] ^ tables[ 3 ][ high & 0xff ] ^ tables[ 2 ][ ( high >> 8 ) & 0xff ]
		    ^ tables[ 1 ][ ( high >> 16 ) & 0xff ] ^ tables[ 0 ][ high >> 24 ];

		buffer += 8;
		size   -= 8;
	}
	while( size > 0 )
	{
		crc = crc32_table[ ( crc ^ *buffer ) & 0xff ] ^ ( crc >> 8 );
		buffer++;
		size--;
	}
	return crc;
}

template <typename T>
constexpr T crc32_internal_reverse_bits(
	T value )
{
	T reversed = 0;
	for( unsigned int bit = 0; bit < sizeof( T ) * 8; bit++ )
	{
		reversed = static_cast<T>( ( reversed << 1 ) | ( ( value >> bit ) & 1 ) );
	}
	return reversed;
}

} // namespace

void crc32_initialize_table(
	uint32_t polynomial )
{
	for( uint32_t index = 0; index < 256; index++ )
	{
		uint32_t crc = index;

		for( int bit = 0; bit < 8; bit++ )
		{
			crc = ( crc & 1 ) ? ( crc >> 1 ) ^ polynomial : crc >> 1;
		}
		crc32_table[ index ]                = crc;
		crc32_slicing_tables[ 0 ][ index ] = crc;
	}
	for( size_t table = 1; table < crc32_slicing_tables.size(); table++ )
	{
		for( size_t index = 0; index < 256; index++ )
		{
			const uint32_t previous                = crc32_slicing_tables[ table - 1 ][ index ];
			crc32_slicing_tables[ table ][ index ] = crc32_table[ previous & 0xff ] ^ ( previous >> 8 );
		}
	}
	crc32_table_computed = 1;
}

int crc32_calculate(
	uint32_t *crc32,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	uint8_t weak_crc,
	mishap_error_t **error )
{
	static constexpr char function[] = "crc32_calculate";

	if( crc32 == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid CRC-32.", function );
		return -1;
	}
	if( !compression_internal_check_buffer( function, buffer, size, error ) )
	{
		return -1;
	}
	if( crc32_table_computed == 0 )
	{
		crc32_initialize_table( 0xedb88320UL );
	}
	uint32_t crc = ( weak_crc == 0 ) ? ~initial_value : initial_value;

	crc = crc32_internal_update( crc, buffer, size );

	*crc32 = ( weak_crc == 0 ) ? ~crc : crc;

	return 1;
}

int crc32_calculate_modulo2(
	uint32_t *crc32,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	uint8_t weak_crc,
	mishap_error_t **error )
{
	static constexpr char function[] = "crc32_calculate_modulo2";

	if( crc32 == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid CRC-32.", function );
		return -1;
	}
	if( !compression_internal_check_buffer( function, buffer, size, error ) )
	{
		return -1;
	}
	/* The polynomial division in its plain, most significant bit first form:
	 * CRC-32 reflects every input byte and the final register. */
	uint32_t crc = ( weak_crc == 0 ) ? ~initial_value : initial_value;

	for( size_t offset = 0; offset < size; offset++ )
	{
		crc ^= static_cast<uint32_t>( crc32_internal_reverse_bits( buffer[ offset ] ) ) << 24;

		for( int bit = 0; bit < 8; bit++ )
		{
			crc = ( crc & 0x80000000UL ) ? ( crc << 1 ) ^ 0x04c11db7UL : crc << 1;
		}
	}
	crc = crc32_internal_reverse_bits( crc );

	*crc32 = ( weak_crc == 0 ) ? ~crc : crc;

	return 1;
}

int crc32_validate(
	uint32_t crc32_1,
	uint32_t crc32_2,
	uint8_t *bit_index,
	mishap_error_t **error )
{
	static constexpr char function[] = "crc32_validate";

	if( bit_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid bit index.", function );
		return -1;
	}
	const uint32_t difference = crc32_1 ^ crc32_2;

	for( *bit_index = 0; *bit_index < 32; *bit_index += 1 )
	{
		if( difference == ( 1UL << *bit_index ) )
		{
			return 1;
		}
	}
	return 0;
}

int crc32_locate_error_offset(
	uint32_t crc32_1,
	uint32_t crc32_2,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	static constexpr char function[] = "crc32_locate_error_offset";

	( void ) crc32_1;
	( void ) crc32_2;
	( void ) initial_value;

	if( !compression_internal_check_buffer( function, buffer, size, error ) )
	{
		return -1;
	}
	return 0;
}
