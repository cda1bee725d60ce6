/*
 * CRC-64: catalogue check values, the preset table, agreement of the table
 * methods with a bit-at-a-time reference, the independence of the two
 * methods' tables, and the table print of method 2.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "checksums/crc64.h"
#include "core/mishap_error.h"
#include "core/tattle.h"
#include "test_data.h"

namespace {

// The bit-at-a-time reference shifts the CRC right and XORs in the polynomial whenever the bit
// shifted out is 1, eight times per byte. It has no final XOR, so it matches the methods for any
// initial value.
uint64_t bitwise( const std::vector<uint8_t> &data, uint64_t polynomial, uint64_t initial )
{
	uint64_t crc = initial;

	for( uint8_t byte : data )
	{
		crc ^= byte;
		for( int bit = 0; bit < 8; bit++ )
		{
			crc = ( crc & 1 ) != 0 ? ( crc >> 1 ) ^ polynomial : crc >> 1;
		}
	}
	return crc;
}

// EXPECT_EQ rather than ASSERT_EQ lets the helper return a value; on a failed call it returns 0.
uint64_t method( decltype( &crc64_calculate ) function, const std::vector<uint8_t> &data, uint64_t initial,
 size_t misalignment = 0 )
{
	const test_data::placed_buffer buffer( data, misalignment );
	uint64_t crc = 0;

	EXPECT_EQ( function( &crc, buffer.data(), buffer.size(), initial, nullptr ), 1 );
	return crc;
}

const std::vector<uint8_t> digits = { '1', '2', '3', '4', '5', '6', '7', '8', '9' };

/* Output of the notification stream while body runs. */
template <typename Body>
std::string notification_output( int verbose, Body &&body )
{
	// A failed tmpfile is recorded but not stopped at. The stream is detached and the verbose
	// level reset before the file is read back, so the settings are restored for later tests.
	FILE *stream = std::tmpfile();
	EXPECT_NE( stream, nullptr );
	EXPECT_EQ( tattle_stream_set( stream, nullptr ), 1 );
	tattle_verbose_set( verbose );

	body();

	tattle_verbose_set( 0 );
	EXPECT_EQ( tattle_stream_set( nullptr, nullptr ), 1 );
	std::string text;
	std::rewind( stream );
	for( int character = std::fgetc( stream ); character != EOF; character = std::fgetc( stream ) )
	{
		text.push_back( static_cast<char>( character ) );
	}
	std::fclose( stream );
	return text;
}

TEST( Crc64, CheckValues )
{
	EXPECT_EQ( method( crc64_calculate, digits, 0 ), 0x6caeade7cba7e80eULL );
	/* CRC-64/MS check value. */
	EXPECT_EQ( method( crc64_calculate, digits, ~0ULL ), 0x75d4b74f024eceeaULL );
	EXPECT_EQ( method( crc64_calculate_method2, digits, 0 ), 0x7800c064d4a83784ULL );
	/* The complement is the CRC-64/NVME check value. */
	EXPECT_EQ( ~method( crc64_calculate_method2, digits, ~0ULL ), 0xae8b14860a799888ULL );

	const std::vector<uint8_t> empty;
	const uint8_t byte = 0;
	uint64_t crc       = 0;
	// Zero bytes return the initial value unchanged; a real pointer is passed because a null
	// buffer is refused.
	ASSERT_EQ( crc64_calculate( &crc, &byte, 0, 0x1234, nullptr ), 1 );
	EXPECT_EQ( crc, 0x1234u );
	ASSERT_EQ( crc64_calculate_method2( &crc, &byte, 0, 0x5678, nullptr ), 1 );
	EXPECT_EQ( crc, 0x5678u );
}

TEST( Crc64, BothMethodsAgreeWithTheBitwiseReference )
{
	std::mt19937_64 random( 64 );

	for( int round = 0; round < 200; round++ )
	{
		const size_t size = round < 40 ? static_cast<size_t>( round ) : random() % 20000;
		const auto data   = test_data::splitmix64_bytes( random(), size );
		const uint64_t initial = random();
		const size_t misalignment = random() % 8;

		EXPECT_EQ( method( crc64_calculate, data, initial, misalignment ),
		 bitwise( data, CRC64_METHOD1_POLYNOMIAL, initial ) ) << size;
		EXPECT_EQ( method( crc64_calculate_method2, data, initial, misalignment ),
		 bitwise( data, CRC64_METHOD2_POLYNOMIAL, initial ) ) << size;
	}
}

// crc64_table and crc64_table_polynomial are shared by the process, so this test also covers calls
// whose order other tests may have changed.
TEST( Crc64, MethodsKeepTheirOwnTables )
{
	/* Method 1 after method 2 in one process still uses its own polynomial. */
	EXPECT_EQ( method( crc64_calculate_method2, digits, 0 ), 0x7800c064d4a83784ULL );
	EXPECT_EQ( method( crc64_calculate, digits, 0 ), 0x6caeade7cba7e80eULL );

	/* After an outside rebuild of the shared table, method 2 rebuilds its own. */
	crc64_initialize_table( 0xc96c5795d7870f42ULL );
	EXPECT_EQ( crc64_table[ 128 ], 0xc96c5795d7870f42ULL );
	EXPECT_EQ( method( crc64_calculate_method2, digits, 0 ), 0x7800c064d4a83784ULL );
	EXPECT_EQ( crc64_table_polynomial, CRC64_METHOD2_POLYNOMIAL );
	EXPECT_EQ( method( crc64_calculate, digits, 0 ), 0x6caeade7cba7e80eULL );
}

TEST( Crc64, TableEntries )
{
	/* Entry 128 of a table is its polynomial. */
	for( uint64_t polynomial : { CRC64_METHOD1_POLYNOMIAL, CRC64_METHOD2_POLYNOMIAL, uint64_t { 0xd800000000000000ULL } } )
	{
		crc64_initialize_table( polynomial );
		EXPECT_EQ( crc64_table[ 0 ], 0u );
		EXPECT_EQ( crc64_table[ 128 ], polynomial );
		EXPECT_EQ( crc64_table_computed, 1 );
	}
	/* Method 1's constant table: a lone byte b gives entry b, initial 0. */
	const std::pair<uint8_t, uint64_t> preset[] = {
		{ 0, 0 }, { 1, 0x0809e8a2969451e9ULL }, { 128, 0x92c64265d32139a4ULL }, { 255, 0x07f8a79e7273cf58ULL } };
	for( const auto &[ index, entry ] : preset )
	{
		EXPECT_EQ( method( crc64_calculate, { index }, 0 ), entry ) << int { index };
	}
}

TEST( Crc64, Method2PrintsItsTableWhenItBuildsIt )
{
	// The table is reset to method 1's polynomial first, so that the next method 2 call has to
	// build its own table, which it prints.
	crc64_initialize_table( CRC64_METHOD1_POLYNOMIAL );

	const std::string first = notification_output( 1, [] { method( crc64_calculate_method2, digits, 0 ); } );
	std::string expected;
	for( size_t index = 0; index < 256; index++ )
	{
		char entry[ 32 ];
		// The expected text is made from the table method 2 left behind: each entry in hex with at
		// least 8 digits, with a newline after every fourth entry and a space otherwise, so 256
		// entries give 64 lines.
		std::snprintf( entry, sizeof( entry ), "0x%08lx,%s", static_cast<unsigned long>( crc64_table[ index ] ),
		 index % 4 == 3 ? "\n" : " " );
		expected += entry;
	}
	EXPECT_EQ( first, expected );
	EXPECT_EQ( crc64_table[ 128 ], CRC64_METHOD2_POLYNOMIAL );
	EXPECT_EQ( std::count( first.begin(), first.end(), '\n' ), 64 );

	/* Built already: a second call prints nothing, nor does method 1. */
	EXPECT_EQ( notification_output( 1, [] { method( crc64_calculate_method2, digits, 0 ); } ), "" );
	EXPECT_EQ( notification_output( 1, [] { method( crc64_calculate, digits, 0 ); } ), "" );

	/* Without verbose output the build prints nothing. */
	crc64_initialize_table( CRC64_METHOD1_POLYNOMIAL );
	EXPECT_EQ( notification_output( 0, [] { method( crc64_calculate_method2, digits, 0 ); } ), "" );
}

TEST( Crc64, ArgumentTestsInOrder )
{
	const uint8_t byte = 0;
	// 9 is a sentinel; no refused call of either function may write to it.
	uint64_t crc       = 9;

	struct named_function
	{
		decltype( &crc64_calculate ) function;
		const char *name;
	};
	for( auto [ function, name ] : { named_function { crc64_calculate, "crc64_calculate" },
	      named_function { crc64_calculate_method2, "crc64_calculate_method2" } } )
	{
		struct argument_case
		{
			uint64_t *crc;
			const uint8_t *buffer;
			size_t size;
			int32_t code;
			std::string text;
		};
		const argument_case cases[] = {
			{ nullptr, nullptr, SIZE_MAX, MISHAP_ARGUMENT_ERROR_INVALID_VALUE, "invalid CRC-64." },
			{ &crc, nullptr, SIZE_MAX, MISHAP_ARGUMENT_ERROR_INVALID_VALUE, "invalid buffer." },
			{ &crc, &byte, static_cast<size_t>( INT64_MAX ) + 1, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
			  "invalid size value exceeds maximum." },
		};
		for( const auto &argument : cases )
		{
			mishap_error_t *error = nullptr;

			EXPECT_EQ( function( argument.crc, argument.buffer, argument.size, 1, &error ), -1 );
			ASSERT_NE( error, nullptr );
			EXPECT_EQ( error->domain, MISHAP_ERROR_DOMAIN_ARGUMENTS );
			EXPECT_EQ( error->code, argument.code );
			ASSERT_EQ( error->number_of_messages, 1 );
			EXPECT_EQ( std::string( error->messages[ 0 ] ), std::string( name ) + ": " + argument.text );
			mishap_error_free( &error );
		}
	}
	EXPECT_EQ( crc, 9u );
}

} // namespace
