/*
 * CRC-64, reflected (least significant bit first), no inversion.
 *
 * Method 1 reads eight constant tables made at compile time (slicing by 8):
 * table 0 is the byte-wise table, and table k advances a byte through k more
 * zero bytes, so eight bytes take eight independent lookups instead of eight
 * dependent ones. Method 2 runs the plain byte-wise update over crc64_table.
 * The two never share a table, so calling one cannot change the other.
 */
#include "checksums/crc64.h"

#include <array>
#include <cinttypes>
#include <cstdint>

#include "checksums/checksum_arguments.h"
#include "core/byte_order.h"
#include "core/tattle.h"

namespace {

using table = std::array<uint64_t, 256>;

constexpr table make_table( uint64_t polynomial )
{
	table entries {};

	for( uint64_t index = 0; index < 256; index++ )
	{
		uint64_t value = index;

		for( int bit = 0; bit < 8; bit++ )
		{
			value = ( value & 1 ) != 0 ? ( value >> 1 ) ^ polynomial : value >> 1;
		}
		entries[ index ] = value;
	}
	return entries;
}

constexpr std::array<table, 8> make_slicing_tables( uint64_t polynomial )
{
	std::array<table, 8> tables {};

	tables[ 0 ] = make_table( polynomial );

	for( size_t slice = 1; slice < 8; slice++ )
	{
		for( size_t index = 0; index < 256; index++ )
		{
			const uint64_t previous = tables[ slice - 1 ][ index ];

			tables[ slice ][ index ] = ( previous >> 8 ) ^ tables[ 0 ][ previous & 0xff ];
		}
	}
	return tables;
}

constexpr std::array<table, 8> method1_tables = make_slicing_tables( CRC64_METHOD1_POLYNOMIAL );

static_assert( method1_tables[ 0 ][ 1 ] == 0x0809e8a2969451e9ULL );
static_assert( method1_tables[ 0 ][ 128 ] == CRC64_METHOD1_POLYNOMIAL );
static_assert( method1_tables[ 0 ][ 255 ] == 0x07f8a79e7273cf58ULL );

inline uint64_t update_byte( const uint64_t *entries, uint64_t crc, uint8_t byte )
{
	return entries[ ( crc ^ byte ) & 0xff ] ^ ( crc >> 8 );
}

uint64_t method1_update( uint64_t crc, const uint8_t *data, size_t size )
{
	const auto &t = method1_tables;
	size_t offset = 0;

	for( ; size - offset >= 8; offset += 8 )
	{
		crc ^= byte_order::load_little_endian<uint64_t>( &data[ offset ] );

		crc = t[ 7 ][ crc & 0xff ] ^ t[ 6 ][ ( crc >> 8 ) & 0xff ] ^ t[ 5 ][ ( crc >> 16 ) & 0xff ]
		    ^ t[ 4 ][ ( crc >> 24 ) & 0xff ] ^ t[ 3 ][ ( crc >> 32 ) & 0xff ] ^ t[ 2 ][ ( crc >> 40 ) & 0xff ]
		    ^ t[ 1 ][ ( crc >> 48 ) & 0xff ] ^ t[ 0 ][ crc >> 56 ];
	}
	for( ; offset < size; offset++ )
	{
		crc = update_byte( t[ 0 ].data(), crc, data[ offset ] );
	}
	return crc;
}

constexpr checksums::argument_messages crc64_messages = {
	"invalid CRC-64.", "invalid buffer.", "invalid size value exceeds maximum." };

} // namespace

/* The process-wide table starts as method 1's table, before any call. */
std::array<uint64_t, 256> crc64_table = method1_tables[ 0 ];
int crc64_table_computed              = 0;
uint64_t crc64_table_polynomial       = CRC64_METHOD1_POLYNOMIAL;

void crc64_initialize_table(
	uint64_t polynomial )
{
	crc64_table            = make_table( polynomial );
	crc64_table_computed   = 1;
	crc64_table_polynomial = polynomial;

	if( tattle_verbose != 0 )
	{
		for( size_t index = 0; index < 256; index++ )
		{
			tattle_printf( "0x%08" PRIx64 ",%s", crc64_table[ index ], index % 4 == 3 ? "\n" : " " );
		}
	}
}

int crc64_calculate(
	uint64_t *crc64,
	const uint8_t *buffer,
	size_t size,
	uint64_t initial_value,
	mishap_error_t **error )
{
	if( !checksums::check_arguments( "crc64_calculate", crc64, buffer, size, crc64_messages, error ) )
	{
		return -1;
	}
	*crc64 = method1_update( initial_value, buffer, size );

	return 1;
}

int crc64_calculate_method2(
	uint64_t *crc64,
	const uint8_t *buffer,
	size_t size,
	uint64_t initial_value,
	mishap_error_t **error )
{
	if( !checksums::check_arguments( "crc64_calculate_method2", crc64, buffer, size, crc64_messages, error ) )
	{
		return -1;
	}
	if( crc64_table_computed == 0 || crc64_table_polynomial != CRC64_METHOD2_POLYNOMIAL )
	{
		crc64_initialize_table( CRC64_METHOD2_POLYNOMIAL );
	}
	uint64_t crc = initial_value;

	for( size_t offset = 0; offset < size; offset++ )
	{
		crc = update_byte( crc64_table.data(), crc, buffer[ offset ] );
	}
	*crc64 = crc;

	return 1;
}
