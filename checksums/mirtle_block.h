/*
 * The block analyser's work on one block: the byte distribution, the byte
 * entropy and the result line (entropy or MD5 digest) of a block, and the walk
 * over a range in blocks that the program drives.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/mishap_error.h"

enum MIRTLE_METHODS : int32_t
{
	MIRTLE_METHOD_BYTE_ENTROPY = 1,
	MIRTLE_METHOD_MD5          = 2,
};

/* The longest result line with its NUL: two 16-digit offsets and a digest. */
inline constexpr size_t MIRTLE_RESULT_LINE_SIZE = 128;

/* Clears the 256 counters and counts every byte value of the block. */
[[nodiscard]] int mirtle_determine_byte_distribution(
	const uint8_t *block_buffer,
	size_t block_size,
	uint64_t *distribution,
	mishap_error_t **error );

/* Minus the sum of p log2 p over the byte values of a block of block_size
 * bytes: 0.0 for one repeated value, 8.0 for an even spread. */
[[nodiscard]] int mirtle_calculate_byte_entropy(
	size_t block_size,
	const uint64_t *distribution,
	double *byte_entropy,
	mishap_error_t **error );

/* Analyses the block by the method and prints its result line to standard
 * output; a method other than 1 or 2 prints nothing. */
[[nodiscard]] int mirtle_analyze_block(
	int32_t method,
	const uint8_t *block_buffer,
	size_t block_size,
	uint64_t block_offset,
	mishap_error_t **error );

/* The result line of mirtle_analyze_block, into line (NUL-terminated); its
 * length, 0 for a method that prints nothing, or -1. */
[[nodiscard]] int mirtle_internal_block_format_result(
	int32_t method,
	const uint8_t *block_buffer,
	size_t block_size,
	uint64_t block_offset,
	char ( &line )[ MIRTLE_RESULT_LINE_SIZE ],
	mishap_error_t **error );

/* How a walk over the blocks of a range ended. */
enum class mirtle_walk_end
{
	completed,
	read_failed,    /* a read came back with another count than asked */
	analyze_failed,
};

/* Walks size bytes in blocks of at most block_buffer.size() bytes (which must
 * not be 0): clears the buffer, reads min(buffer size, size - processed) bytes
 * with read( data, count ), which returns the count read or -1, and passes the
 * block to analyze( data, count, processed ), which returns 1 or -1.
 * processed counts the bytes of the blocks analysed, so on failure it is the
 * position of the failing block in the range. */
template <typename Read, typename Analyze>
mirtle_walk_end mirtle_walk_blocks(
	std::span<uint8_t> block_buffer,
	uint64_t size,
	uint64_t &processed,
	Read &&read,
	Analyze &&analyze )
{
	for( processed = 0; processed < size; )
	{
		const uint64_t remaining = size - processed;
		const size_t count       = remaining < block_buffer.size() ? static_cast<size_t>( remaining ) : block_buffer.size();

		std::fill( block_buffer.begin(), block_buffer.end(), uint8_t { 0 } );

		const auto read_count = read( block_buffer.data(), count );

		if( read_count < 0 || static_cast<uint64_t>( read_count ) != count )
		{
			return mirtle_walk_end::read_failed;
		}
		if( analyze( block_buffer.data(), count, processed ) != 1 )
		{
			return mirtle_walk_end::analyze_failed;
		}
		processed += count;
	}
	return mirtle_walk_end::completed;
}
