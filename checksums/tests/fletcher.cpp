/*
 * Fletcher-32 and Fletcher-64 as defined by this suite (over bytes with
 * 360-byte blocks; over 32-bit words with wrapping sums and one reduction),
 * and their argument tests. The oracle vectors hold the random cases.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "checksums/fletcher.h"
#include "core/mishap_error.h"
#include "test_data.h"

namespace {

// Runs Fletcher-32 over data held in a test_data::placed_buffer and returns the checksum. A return
// other than 1 is recorded by EXPECT_EQ without stopping the test. Passing nullptr as the error
// argument asks for no error object.
uint32_t fletcher32( const std::vector<uint8_t> &data, uint32_t initial = 0 )
{
	const test_data::placed_buffer buffer( data, 0 );
	uint32_t checksum = 0;

	EXPECT_EQ( fletcher32_calculate( &checksum, buffer.data(), buffer.size(), initial, nullptr ), 1 );
	return checksum;
}

uint64_t fletcher64( const std::vector<uint8_t> &data, uint64_t initial = 0 )
{
	const test_data::placed_buffer buffer( data, 0 );
	uint64_t checksum = 0;

	EXPECT_EQ( fletcher64_calculate( &checksum, buffer.data(), buffer.size(), initial, nullptr ), 1 );
	return checksum;
}

std::vector<uint8_t> bytes( const std::string &text )
{
	return { text.begin(), text.end() };
}

TEST( Fletcher, KnownValues )
{
	// Worked sums for "abc": the low half 0x0126 is 97+98+99 = 294, and the high half 0x024a is
	// 97+195+294 = 586, the total of the running sums. "abcde" gives 495 and 1475 the same way.
	// With no bytes, both halves read 0xffff.
	EXPECT_EQ( fletcher32( {} ), 0xffffffffu );
	EXPECT_EQ( fletcher32( bytes( "abc" ) ), 0x024a0126u );
	EXPECT_EQ( fletcher32( bytes( "abcde" ) ), 0x05c301efu );

	// The bytes 01 00 00 00 make a word of 1, so words are taken least significant byte first.
	// Both halves are then 1: the single word and its running sum.
	EXPECT_EQ( fletcher64( { 1, 0, 0, 0 } ), 0x0000000100000001u );
	EXPECT_EQ( fletcher64( bytes( "abcd" ) ), 0x6463626164636261u );
	/* A sum equal to the modulus reduces to 0. */
	EXPECT_EQ( fletcher64( { 0xff, 0xff, 0xff, 0xff } ), 0u );
	// With no words, the 64-bit initial value is returned unchanged.
	EXPECT_EQ( fletcher64( {}, 0x0000000200000003u ), 0x0000000200000003u );
}

TEST( Fletcher, Fletcher32IgnoresTheInitialValue )
{
	// Every initial value tried, all ones included, gives the same result as 0 on the same data.
	const auto data = test_data::splitmix64_bytes( 3, 1000 );

	for( uint32_t initial : { 1u, 0xffffu, 0xffffffffu } )
	{
		EXPECT_EQ( fletcher32( data, initial ), fletcher32( data, 0 ) );
	}
}

TEST( Fletcher, Fletcher64SizeMustBeWholeWords )
{
	const std::vector<uint8_t> data( 6, 1 );
	const test_data::placed_buffer buffer( data, 0 );
	uint64_t checksum     = 5;
	mishap_error_t *error = nullptr;

	// Six bytes is not a whole number of 4-byte words, so the call fails with -1 and leaves the
	// checksum at its earlier 5.
	EXPECT_EQ( fletcher64_calculate( &checksum, buffer.data(), 6, 0, &error ), -1 );
	ASSERT_NE( error, nullptr );
	EXPECT_EQ( error->domain, MISHAP_ERROR_DOMAIN_ARGUMENTS );
	EXPECT_EQ( error->code, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS );
	EXPECT_STREQ( error->messages[ 0 ], "fletcher64_calculate: invalid data size value out of bounds." );
	EXPECT_EQ( checksum, 5u );
	mishap_error_free( &error );
}

TEST( Fletcher, ArgumentTestsInOrder )
{
	const uint8_t byte = 0;
	uint32_t checksum32 = 1;
	uint64_t checksum64 = 1;
	// 2^63, one past INT64_MAX, serves as the size that exceeds the maximum.
	const size_t too_large = static_cast<size_t>( INT64_MAX ) + 1;

	struct argument_case
	{
		std::function<int( mishap_error_t ** )> call;
		int32_t code;
		const char *message;
	};
	// In each case, the named argument is the first bad one, while later arguments may still be
	// bad, so the message fixes the order of checks: output pointer, buffer, then size. The
	// null-data Fletcher-64 case with size 3 shows that the buffer check runs before the
	// whole-word check.
	const argument_case cases[] = {
		{ [ & ]( mishap_error_t **error ) { return fletcher32_calculate( nullptr, nullptr, too_large, 0, error ); },
		  MISHAP_ARGUMENT_ERROR_INVALID_VALUE, "fletcher32_calculate: invalid Fletcher-32." },
		{ [ & ]( mishap_error_t **error ) { return fletcher32_calculate( &checksum32, nullptr, too_large, 0, error ); },
		  MISHAP_ARGUMENT_ERROR_INVALID_VALUE, "fletcher32_calculate: invalid buffer." },
		{ [ & ]( mishap_error_t **error ) { return fletcher32_calculate( &checksum32, &byte, too_large, 0, error ); },
		  MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM, "fletcher32_calculate: invalid size value exceeds maximum." },
		{ [ & ]( mishap_error_t **error ) { return fletcher64_calculate( nullptr, nullptr, 3, 0, error ); },
		  MISHAP_ARGUMENT_ERROR_INVALID_VALUE, "fletcher64_calculate: invalid Fletcher-64." },
		{ [ & ]( mishap_error_t **error ) { return fletcher64_calculate( &checksum64, nullptr, 3, 0, error ); },
		  MISHAP_ARGUMENT_ERROR_INVALID_VALUE, "fletcher64_calculate: invalid data." },
		{ [ & ]( mishap_error_t **error ) { return fletcher64_calculate( &checksum64, &byte, too_large, 0, error ); },
		  MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		  "fletcher64_calculate: invalid data size value exceeds maximum." },
	};
	for( const auto &argument : cases )
	{
		mishap_error_t *error = nullptr;

		EXPECT_EQ( argument.call( &error ), -1 );
		ASSERT_NE( error, nullptr );
		EXPECT_EQ( error->code, argument.code );
		ASSERT_EQ( error->number_of_messages, 1 );
		EXPECT_STREQ( error->messages[ 0 ], argument.message );
		mishap_error_free( &error );
		// A null error handle gives the same -1 without building an error.
		EXPECT_EQ( argument.call( nullptr ), -1 );
	}
	// No failing call wrote its checksum output.
	EXPECT_EQ( checksum32, 1u );
	EXPECT_EQ( checksum64, 1u );
}

} // namespace
