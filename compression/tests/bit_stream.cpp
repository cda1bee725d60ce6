/*
 * Exercises two bit readers over byte buffers: the plain bit stream, whose storage type chooses
 * the bit order and can be changed after initialization, and the basalt stream, which reads 16-bit
 * little-endian words from their top and yields zero bits once whole words run out. Each test
 * initializes a stream, takes values of 0 to 32 bits with get_value or loads bits with read, then
 * checks the values and the counters the structs expose. Freeing clears the handle. A failing call
 * returns -1, and a holder reused across calls lists every message in call order, each ending in a
 * newline.
 */
#include "compression/bit_stream.h"

#include <gtest/gtest.h>

#include "compression/tests/support.h"

using test_support::bytes;
using test_support::error_holder;

namespace {

TEST( BitStream, LeastSignificantBitFirstBytes )
{
	// The default order takes each byte from its least significant bit and puts later bits above
	// earlier ones. Taking 4 bits of 0xa5 gives 0x5. The next 8 bits join its upper nibble 0xa
	// with the lower nibble 0xf of 0x0f into 0xfa. The last 4 bits give 0x0.
	const auto data          = bytes( { 0xa5, 0x0f } );
	bit_stream_t *stream     = nullptr;
	error_holder error;
	uint32_t value           = 0;

	ASSERT_EQ( bit_stream_initialize( &stream, data.data(), data.size(), error.handle() ), 1 );
	EXPECT_EQ( stream->storage_type, BIT_STREAM_STORAGE_TYPE_BYTE_FRONT_TO_BACK );

	ASSERT_EQ( bit_stream_get_value( stream, 4, &value, error.handle() ), 1 );
	EXPECT_EQ( value, 0x5u );
	ASSERT_EQ( bit_stream_get_value( stream, 8, &value, error.handle() ), 1 );
	EXPECT_EQ( value, 0xfau );
	ASSERT_EQ( bit_stream_get_value( stream, 4, &value, error.handle() ), 1 );
	EXPECT_EQ( value, 0x0u );
	// All 16 bits are used up, so even a single further bit fails.
	EXPECT_EQ( bit_stream_get_value( stream, 1, &value, error.handle() ), -1 );
	EXPECT_EQ( error.text(), "bit_stream_get_value: unable to read bits.\n" );

	// Free takes the handle's address and sets the handle to null; a null error pointer is
	// allowed.
	EXPECT_EQ( bit_stream_free( &stream, nullptr ), 1 );
	EXPECT_EQ( stream, nullptr );
}

TEST( BitStream, ThirtyTwoBitsAndEndOfData )
{
	// Five bytes, so that one byte is still left after a 32-bit read.
	const auto data      = bytes( { 0x01, 0x02, 0x03, 0x04, 0x05 } );
	bit_stream_t *stream = nullptr;
	uint32_t value       = 0;

	ASSERT_EQ( bit_stream_initialize( &stream, data.data(), data.size(), nullptr ), 1 );
	ASSERT_EQ( bit_stream_get_value( stream, 32, &value, nullptr ), 1 );
	// Four bytes are put together little-endian, and the read leaves the bit buffer empty.
	EXPECT_EQ( value, 0x04030201u );
	EXPECT_EQ( stream->bit_buffer_size, 0 );

	/* Zero bits load nothing, even where nothing is left. */
	ASSERT_EQ( bit_stream_get_value( stream, 0, &value, nullptr ), 1 );
	EXPECT_EQ( value, 0u );
	// Still four bytes in: the zero-bit read loaded nothing.
	EXPECT_EQ( stream->byte_stream_offset, 4u );

	// Loading 8 bits returns 1 while the fifth byte remains; asking for 16 more returns 0 because
	// no byte is left.
	EXPECT_EQ( bit_stream_read( stream, 8, nullptr ), 1 );
	EXPECT_EQ( bit_stream_read( stream, 16, nullptr ), 0 );
	bit_stream_free( &stream, nullptr );

	/* Three bytes cannot give 32 bits. */
	ASSERT_EQ( bit_stream_initialize( &stream, data.data(), 3, nullptr ), 1 );
	// The three-byte stream fails with the same message as the two-byte one above.
	error_holder error;
	EXPECT_EQ( bit_stream_get_value( stream, 32, &value, error.handle() ), -1 );
	EXPECT_EQ( error.text(), "bit_stream_get_value: unable to read bits.\n" );
	bit_stream_free( &stream, nullptr );
}

TEST( BitStream, ArgumentChecks )
{
	const auto data      = bytes( { 0x00 } );
	bit_stream_t *stream = nullptr;
	uint32_t value       = 0;
	error_holder error;

	// The first initialize succeeds so that the second, on a handle already set, is refused.
	ASSERT_EQ( bit_stream_initialize( &stream, data.data(), data.size(), nullptr ), 1 );
	EXPECT_EQ( bit_stream_initialize( &stream, data.data(), data.size(), error.handle() ), -1 );
	// read accepts 1 to 32 bits, so 0 and 33 are both out of bounds. get_value accepts 0, as shown
	// earlier, and refuses only counts above 32.
	EXPECT_EQ( bit_stream_read( stream, 0, error.handle() ), -1 );
	EXPECT_EQ( bit_stream_read( stream, 33, error.handle() ), -1 );
	EXPECT_EQ( bit_stream_get_value( stream, 33, &value, error.handle() ), -1 );
	EXPECT_EQ( bit_stream_get_value( stream, 1, nullptr, error.handle() ), -1 );
	EXPECT_EQ( bit_stream_get_value( nullptr, 1, &value, error.handle() ), -1 );
	EXPECT_EQ( bit_stream_free( nullptr, error.handle() ), -1 );
	// All seven failures share one holder, so its text holds their messages in call order.
	EXPECT_EQ( error.text(),
	           "bit_stream_initialize: invalid bit stream value already set.\n"
	           "bit_stream_read: number of bits value out of bounds.\n"
	           "bit_stream_read: number of bits value out of bounds.\n"
	           "bit_stream_get_value: invalid number of bits value exceeds maximum.\n"
	           "bit_stream_get_value: invalid 32-bit value.\n"
	           "bit_stream_get_value: invalid bit stream.\n"
	           "bit_stream_free: invalid bit stream.\n" );
	bit_stream_free( &stream, nullptr );

	/* A null handle is freed without complaint. */
	EXPECT_EQ( bit_stream_free( &stream, nullptr ), 1 );
}

TEST( BitStream, OtherStorageTypes )
{
	const auto data      = bytes( { 0x34, 0x12, 0xa5 } );
	bit_stream_t *stream = nullptr;
	uint32_t value       = 0;

	ASSERT_EQ( bit_stream_initialize( &stream, data.data(), data.size(), nullptr ), 1 );
	// The storage type is a plain field; writing it after initialization changes the order for the
	// reads that follow.
	stream->storage_type = BIT_STREAM_STORAGE_TYPE_BYTE_BACK_TO_FRONT;
	// Back to front reads each byte from its most significant bit, with earlier bits more
	// significant. Taking 4 bits of 0x34 gives 0x3. The next 8 bits join its 0x4 with the top
	// nibble 0x1 of 0x12 into 0x41.
	ASSERT_EQ( bit_stream_get_value( stream, 4, &value, nullptr ), 1 );
	EXPECT_EQ( value, 0x3u );
	ASSERT_EQ( bit_stream_get_value( stream, 8, &value, nullptr ), 1 );
	EXPECT_EQ( value, 0x41u );
	bit_stream_free( &stream, nullptr );

	ASSERT_EQ( bit_stream_initialize( &stream, data.data(), data.size(), nullptr ), 1 );
	// This order pairs the bytes into the little-endian word 0x1234 and reads it from the top: 4
	// bits give 0x1, and the next 12 give 0x234.
	stream->storage_type = BIT_STREAM_STORAGE_TYPE_16BIT_LITTLE_ENDIAN_BACK_TO_FRONT;
	ASSERT_EQ( bit_stream_get_value( stream, 4, &value, nullptr ), 1 );
	EXPECT_EQ( value, 0x1u );
	ASSERT_EQ( bit_stream_get_value( stream, 12, &value, nullptr ), 1 );
	EXPECT_EQ( value, 0x234u );
	/* The odd last byte is not a whole word. */
	EXPECT_EQ( bit_stream_get_value( stream, 1, &value, nullptr ), -1 );
	bit_stream_free( &stream, nullptr );
}

TEST( BasaltBitStream, WordsMostSignificantBitFirstWithZeroFill )
{
	// The odd third byte sits after the only whole word.
	const auto data             = bytes( { 0x34, 0x12, 0xff } );
	basalt_bit_stream_t *stream = nullptr;
	uint32_t value              = 0;

	ASSERT_EQ( basalt_bit_stream_initialize( &stream, data.data(), data.size(), nullptr ), 1 );
	// Same as the 16-bit back-to-front order: the word 0x1234, read from its top, gives 0x1 and
	// then 0x234.
	ASSERT_EQ( basalt_bit_stream_get_value( stream, 4, &value, nullptr ), 1 );
	EXPECT_EQ( value, 0x1u );
	ASSERT_EQ( basalt_bit_stream_get_value( stream, 12, &value, nullptr ), 1 );
	EXPECT_EQ( value, 0x234u );

	/* The third byte is never used: zero bits follow the first word. */
	for( int round = 0; round < 4; round++ )
	{
		// 17 bits is more than a word holds, yet each read succeeds and returns zeros.
		ASSERT_EQ( basalt_bit_stream_get_value( stream, 17, &value, nullptr ), 1 );
		EXPECT_EQ( value, 0u );
	}
	// Only the first word's two bytes were ever taken.
	EXPECT_EQ( stream->byte_stream_offset, 2u );
	// bits_loaded minus the bits still buffered counts every bit used, the zero fill included: 16
	// data bits plus 4 reads of 17 bits is 84.
	EXPECT_EQ( stream->bits_loaded - stream->bit_buffer_size, 16u + 4 * 17u );
	basalt_bit_stream_free( &stream, nullptr );
}

TEST( BasaltBitStream, ArgumentChecks )
{
	const auto data             = bytes( { 0x00 } );
	basalt_bit_stream_t *stream = nullptr;
	error_holder error;

	// A null byte stream and a size of 2^63 are both refused, and the handle stays null.
	EXPECT_EQ( basalt_bit_stream_initialize( &stream, nullptr, 1, error.handle() ), -1 );
	EXPECT_EQ( basalt_bit_stream_initialize( &stream, data.data(), uint64_t { 1 } << 63, error.handle() ), -1 );
	EXPECT_EQ( error.text(),
	           "basalt_bit_stream_initialize: invalid byte stream value.\n"
	           "basalt_bit_stream_initialize: byte stream size value exceeds maximum.\n" );
	EXPECT_EQ( stream, nullptr );

	/* The checks the basalt stream shares with the plain one. */
	error_holder shared;
	uint32_t value = 1;

	ASSERT_EQ( basalt_bit_stream_initialize( &stream, data.data(), data.size(), nullptr ), 1 );
	// A null handle address is refused first, then the handle already set by the initialize above.
	EXPECT_EQ( basalt_bit_stream_initialize( nullptr, data.data(), data.size(), shared.handle() ), -1 );
	EXPECT_EQ( basalt_bit_stream_initialize( &stream, data.data(), data.size(), shared.handle() ), -1 );
	// Zero bits is out of bounds for read, as it is for the plain stream.
	EXPECT_EQ( basalt_bit_stream_read( stream, 0, shared.handle() ), -1 );
	EXPECT_EQ( basalt_bit_stream_read( nullptr, 16, shared.handle() ), -1 );
	EXPECT_EQ( basalt_bit_stream_get_value( stream, 33, &value, shared.handle() ), -1 );
	EXPECT_EQ( basalt_bit_stream_get_value( stream, 1, nullptr, shared.handle() ), -1 );
	EXPECT_EQ( basalt_bit_stream_get_value( nullptr, 1, &value, shared.handle() ), -1 );
	EXPECT_EQ( basalt_bit_stream_free( nullptr, shared.handle() ), -1 );
	EXPECT_EQ( shared.text(),
	           "basalt_bit_stream_initialize: invalid bit stream.\n"
	           "basalt_bit_stream_initialize: invalid bit stream value already set.\n"
	           "basalt_bit_stream_read: number of bits value out of bounds.\n"
	           "basalt_bit_stream_read: invalid bit stream.\n"
	           "basalt_bit_stream_get_value: invalid number of bits value exceeds maximum.\n"
	           "basalt_bit_stream_get_value: invalid 32-bit value.\n"
	           "basalt_bit_stream_get_value: invalid bit stream.\n"
	           "basalt_bit_stream_free: invalid bit stream.\n" );
	basalt_bit_stream_free( &stream, nullptr );

	/* An empty stream is all zero bits. */
	ASSERT_EQ( basalt_bit_stream_initialize( &stream, data.data(), 0, nullptr ), 1 );
	// A size of 0 with a valid pointer is accepted, and a 16-bit read still succeeds.
	ASSERT_EQ( basalt_bit_stream_get_value( stream, 16, &value, nullptr ), 1 );
	EXPECT_EQ( value, 0u );
	basalt_bit_stream_free( &stream, nullptr );
}

} // namespace
