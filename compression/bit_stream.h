/*
 * Bit streams over a caller's byte buffer, as the Huffman-coded formats read
 * them. Two readers exist with the same operations:
 *
 * - bit_stream_t (deflate): bytes, least significant bit first; a read stops
 *   at the end of the data, so a request beyond it fails.
 * - basalt_bit_stream_t (LZX, LZXPRESS Huffman): 16-bit little-endian words,
 *   most significant bit first; past the end (and in place of a final odd
 *   byte) it supplies zero bits and never fails.
 *
 * The bit buffer holds at most 32 bits. A read loads whole units only while
 * fewer bits are held than requested, so requests of up to 25 bits (bytes) or
 * 17 bits (words) are always served exactly. Neither stream owns its data.
 */
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/byte_order.h"
#include "core/mishap_error.h"

enum BIT_STREAM_STORAGE_TYPES : uint8_t
{
	BIT_STREAM_STORAGE_TYPE_BYTE_BACK_TO_FRONT           = 1, /* bytes, most significant bit first */
	BIT_STREAM_STORAGE_TYPE_BYTE_FRONT_TO_BACK           = 2, /* bytes, least significant bit first */
	BIT_STREAM_STORAGE_TYPE_16BIT_LITTLE_ENDIAN_BACK_TO_FRONT = 3, /* 16-bit words, most significant bit first */
};

typedef struct bit_stream bit_stream_t;

struct bit_stream
{
	const uint8_t *byte_stream;  /* the data; not owned */
	uint64_t byte_stream_size;   /* bytes in the data */
	uint64_t byte_stream_offset; /* next byte to load into the bit buffer */
	uint8_t storage_type;        /* BIT_STREAM_STORAGE_TYPE_*; creation sets front to back */
	uint32_t bit_buffer;         /* bits loaded and not yet taken */
	uint8_t bit_buffer_size;     /* valid bits in bit_buffer, 0 to 32 */
};

typedef struct basalt_bit_stream basalt_bit_stream_t;

struct basalt_bit_stream
{
	const uint8_t *byte_stream;  /* the data; not owned */
	uint64_t byte_stream_size;   /* bytes in the data */
	uint64_t byte_stream_offset; /* next byte to load; stops at the last whole word */
	uint32_t bit_buffer;         /* bits loaded and not yet taken, right-aligned */
	uint8_t bit_buffer_size;     /* valid bits in bit_buffer */
	uint64_t bits_loaded;        /* every bit ever loaded, zero fill included, so that
	                                bits_loaded - bit_buffer_size is the read position */
};

[[nodiscard]] int bit_stream_initialize(
	bit_stream_t **bit_stream,
	const uint8_t *byte_stream,
	uint64_t byte_stream_size,
	mishap_error_t **error );

int bit_stream_free(
	bit_stream_t **bit_stream,
	mishap_error_t **error );

/* Loads whole units until number_of_bits are held or the data ends.
 * Returns 1 when a unit was loaded, 0 when none was, -1 on failure. */
[[nodiscard]] int bit_stream_read(
	bit_stream_t *bit_stream,
	uint8_t number_of_bits,
	mishap_error_t **error );

[[nodiscard]] int bit_stream_get_value(
	bit_stream_t *bit_stream,
	uint8_t number_of_bits,
	uint32_t *value_32bit,
	mishap_error_t **error );

[[nodiscard]] int basalt_bit_stream_initialize(
	basalt_bit_stream_t **bit_stream,
	const uint8_t *byte_stream,
	uint64_t byte_stream_size,
	mishap_error_t **error );

int basalt_bit_stream_free(
	basalt_bit_stream_t **bit_stream,
	mishap_error_t **error );

/* Loads words (zero words past the end) until number_of_bits are held.
 * Returns 1, or -1 on failure. */
[[nodiscard]] int basalt_bit_stream_read(
	basalt_bit_stream_t *bit_stream,
	uint8_t number_of_bits,
	mishap_error_t **error );

[[nodiscard]] int basalt_bit_stream_get_value(
	basalt_bit_stream_t *bit_stream,
	uint8_t number_of_bits,
	uint32_t *value_32bit,
	mishap_error_t **error );

/* The table-driven loops of the word streams (LZX, LZXPRESS Huffman) keep
 * their bits at the top of a 64-bit word, the next one highest. This tops
 * count bits up to 48 or more from the words at in, and moves in past those
 * taken: four words are loaded, first word highest, and as many taken as fit
 * in 63 bits; those not taken are the true next bits, loaded again later.
 * The caller has checked that 8 bytes remain. */
[[gnu::always_inline]] inline void bit_stream_internal_refill_words(
	const uint8_t *&in,
	uint64_t &bits,
	unsigned &count ) noexcept
{
	/* Each pair of words, first word high, as one rotate of a 32-bit load:
	 * no 64-bit masks to keep in registers, and no swap of every byte. */
	const uint64_t words = uint64_t { std::rotl( byte_order::load_little_endian<uint32_t>( in ), 16 ) } << 32
	                     | std::rotl( byte_order::load_little_endian<uint32_t>( &( in[ 4 ] ) ), 16 );
	const unsigned taken = ( 63 - count ) / 16;

	bits |= words >> count;
	count += taken * 16;
	in += taken * 2;
}

/* The same from data[ next ]. */
[[gnu::always_inline]] inline void bit_stream_internal_refill_words(
	const uint8_t *data,
	uint64_t &next,
	uint64_t &bits,
	unsigned &count ) noexcept
{
	const uint8_t *in = &( data[ next ] );

	bit_stream_internal_refill_words( in, bits, count );
	next = static_cast<uint64_t>( in - data );
}
