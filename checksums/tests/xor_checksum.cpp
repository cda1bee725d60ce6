/*
 * XOR-32 and XOR-64: both methods against a reference written from the
 * definition, on every size around the switch to 64-bit words and at every
 * start past an 8-byte boundary, and the argument tests.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "checksums/xor_checksum.h"
#include "core/mishap_error.h"
#include "test_data.h"

namespace {

// Written from the definition: byte k of each group lands at bit 8 k, and a short last group keeps
// its missing high bytes 0. For bytes 1 to 5 as 32-bit words this gives 0x04030201 ^ 0x00000005 =
// 0x04030204.
template <typename Word>
Word reference( const std::vector<uint8_t> &data, Word initial )
{
	Word value = initial;

	for( size_t offset = 0; offset < data.size(); offset += sizeof( Word ) )
	{
		Word word = 0;

		for( size_t index = 0; index < sizeof( Word ) && offset + index < data.size(); index++ )
		{
			// Converting to Word before the shift keeps it unsigned and in Word's width; a byte
			// promoted to int and shifted by 24 or more could overflow.
			word |= static_cast<Word>( Word { data[ offset + index ] } << ( 8 * index ) );
		}
		value ^= word;
	}
	return value;
}

template <typename Word>
using xor_function = int ( * )( Word *, const uint8_t *, size_t, Word, mishap_error_t ** );

// Both methods read the same placed buffer, and both results are checked against a reference
// computed from the unplaced data.
template <typename Word>
void expect_methods( xor_function<Word> basic, xor_function<Word> cpu_aligned, const std::vector<uint8_t> &data,
 Word initial, size_t misalignment )
{
	const test_data::placed_buffer buffer( data, misalignment );
	const Word expected = reference<Word>( data, initial );
	Word checksum       = 0;

	ASSERT_EQ( basic( &checksum, buffer.data(), buffer.size(), initial, nullptr ), 1 );
	EXPECT_EQ( checksum, expected ) << "basic size " << data.size() << " misalignment " << misalignment;
	ASSERT_EQ( cpu_aligned( &checksum, buffer.data(), buffer.size(), initial, nullptr ), 1 );
	EXPECT_EQ( checksum, expected ) << "cpu-aligned size " << data.size() << " misalignment " << misalignment;
}

TEST( Xor, KnownValues )
{
	const std::vector<uint8_t> five = { 1, 2, 3, 4, 5 };
	const test_data::placed_buffer buffer( five, 0 );
	uint32_t checksum32 = 0;
	uint64_t checksum64 = 0;

	ASSERT_EQ( xor32_calculate_checksum_little_endian_basic( &checksum32, buffer.data(), 5, 0, nullptr ), 1 );
	EXPECT_EQ( checksum32, 0x04030204u );
	ASSERT_EQ( xor32_calculate_checksum_little_endian_cpu_aligned( &checksum32, buffer.data(), 5, 0, nullptr ), 1 );
	EXPECT_EQ( checksum32, 0x04030204u );
	ASSERT_EQ( xor64_calculate_checksum_little_endian_basic( &checksum64, buffer.data(), 5, 0, nullptr ), 1 );
	// Five bytes form one short 64-bit word, so the result is that word with its top three bytes
	// 0.
	EXPECT_EQ( checksum64, 0x0000000504030201u );
	ASSERT_EQ( xor64_calculate_checksum_little_endian_cpu_aligned( &checksum64, buffer.data(), 5, 0, nullptr ), 1 );
	EXPECT_EQ( checksum64, 0x0000000504030201u );

	/* Size 0 gives the initial value. */
	ASSERT_EQ( xor64_calculate_checksum_little_endian_cpu_aligned( &checksum64, buffer.data(), 0, 0x1122, nullptr ), 1 );
	EXPECT_EQ( checksum64, 0x1122u );
}

TEST( Xor, EverySizeAndStartAgreesWithTheReference )
{
	std::mt19937_64 random( 17 );

	// Sizes 0 to 80 cover the cpu-aligned method's switch at 16 bytes, several 32-byte rounds and
	// every 8-byte remainder after them. Each size seeds its own data, and the generator's fixed
	// seed makes every run repeat.
	for( size_t size = 0; size <= 80; size++ )
	{
		const auto data = test_data::splitmix64_bytes( size, size );

		for( size_t misalignment = 0; misalignment < 8; misalignment++ )
		{
			expect_methods<uint32_t>( xor32_calculate_checksum_little_endian_basic,
			 xor32_calculate_checksum_little_endian_cpu_aligned, data, static_cast<uint32_t>( random() ), misalignment );
			expect_methods<uint64_t>( xor64_calculate_checksum_little_endian_basic,
			 xor64_calculate_checksum_little_endian_cpu_aligned, data, random(), misalignment );
		}
	}
	// 50 further runs at random sizes below 100000 and random starts.
	for( int round = 0; round < 50; round++ )
	{
		const auto data = test_data::splitmix64_bytes( random(), random() % 100000 );

		expect_methods<uint32_t>( xor32_calculate_checksum_little_endian_basic,
		 xor32_calculate_checksum_little_endian_cpu_aligned, data, static_cast<uint32_t>( random() ), random() % 8 );
		expect_methods<uint64_t>( xor64_calculate_checksum_little_endian_basic,
		 xor64_calculate_checksum_little_endian_cpu_aligned, data, random(), random() % 8 );
	}
}

// Each case breaks one check. A null checksum with a null buffer and SIZE_MAX must report the
// checksum, and a null buffer must report before the size, which fixes the order of the checks.
template <typename Word>
void expect_argument_tests( const char *name, xor_function<Word> function )
{
	// A readable byte gives the size case a buffer that is not null.
	const uint8_t byte = 0;
	Word checksum      = 7;

	struct argument_case
	{
		Word *checksum;
		const uint8_t *buffer;
		size_t size;
		int32_t code;
		std::string text;
	};
	const argument_case cases[] = {
		{ nullptr, nullptr, SIZE_MAX, MISHAP_ARGUMENT_ERROR_INVALID_VALUE, "invalid checksum value." },
		{ &checksum, nullptr, SIZE_MAX, MISHAP_ARGUMENT_ERROR_INVALID_VALUE, "invalid buffer." },
		{ &checksum, &byte, static_cast<size_t>( INT64_MAX ) + 1, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		  "invalid size value exceeds maximum." },
	};
	for( const auto &argument : cases )
	{
		mishap_error_t *error = nullptr;

		EXPECT_EQ( function( argument.checksum, argument.buffer, argument.size, 1, &error ), -1 );
		ASSERT_NE( error, nullptr );
		EXPECT_EQ( error->domain, MISHAP_ERROR_DOMAIN_ARGUMENTS );
		EXPECT_EQ( error->code, argument.code );
		ASSERT_EQ( error->number_of_messages, 1 );
		// The message must begin with the function's own name, as passed to this helper.
		EXPECT_EQ( std::string( error->messages[ 0 ] ), std::string( name ) + ": " + argument.text );
		mishap_error_free( &error );

		// The same call with no error handle must still fail.
		EXPECT_EQ( function( argument.checksum, argument.buffer, argument.size, 1, nullptr ), -1 );
	}
	// Every failing call must leave the checksum as it was.
	EXPECT_EQ( checksum, Word { 7 } );
}

TEST( Xor, ArgumentTestsInOrder )
{
	expect_argument_tests<uint32_t>( "xor32_calculate_checksum_little_endian_basic",
	 xor32_calculate_checksum_little_endian_basic );
	expect_argument_tests<uint32_t>( "xor32_calculate_checksum_little_endian_cpu_aligned",
	 xor32_calculate_checksum_little_endian_cpu_aligned );
	expect_argument_tests<uint64_t>( "xor64_calculate_checksum_little_endian_basic",
	 xor64_calculate_checksum_little_endian_basic );
	expect_argument_tests<uint64_t>( "xor64_calculate_checksum_little_endian_cpu_aligned",
	 xor64_calculate_checksum_little_endian_cpu_aligned );
}

} // namespace
