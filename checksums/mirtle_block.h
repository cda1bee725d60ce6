/*
 * The block analyser's work on one block: the byte distribution, the byte
 * entropy and the result line (entropy or MD5 digest) of a block, and the walk
 * over a range in blocks that the program drives.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <utility>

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
	std::span<char, MIRTLE_RESULT_LINE_SIZE> line,
	mishap_error_t **error );

/* Result lines gathered in one large buffer and written to a stream in large
 * pieces: a line per block of 512 bytes would otherwise cost a call into
 * stdio per line. */
class mirtle_result_output
{
public:
	/* A buffer of capacity bytes (at least one line); when it cannot be had,
	 * every line is written on its own. */
	explicit mirtle_result_output( FILE *stream, size_t capacity = size_t { 256 } << 10 );
	mirtle_result_output( const mirtle_result_output & ) = delete;
	mirtle_result_output &operator=( const mirtle_result_output & ) = delete;
	~mirtle_result_output();

	/* Room for the next line; commit( length ) keeps its first length bytes. */
	std::span<char, MIRTLE_RESULT_LINE_SIZE> line();
	void commit( size_t length );

	/* Writes the lines kept so far to the stream and flushes the stream, so
	 * that they come before anything written to another stream next. */
	void flush();

private:
	FILE *stream_;
	char *data_;      /* owned, malloc'ed; null when the allocation failed */
	size_t capacity_; /* bytes at data_ */
	size_t used_ = 0; /* bytes of complete lines at data_ */
	char single_line_[ MIRTLE_RESULT_LINE_SIZE ];
};

/* How a walk over the blocks of a range ended. */
enum class mirtle_walk_end
{
	completed,
	read_failed,    /* a read came back with another count than asked */
	analyze_failed,
};

/* Bytes read at once by the program: whole blocks up to 256 KiB, which stay
 * in the second-level cache between the read and the analysis (4 MiB reads
 * measured slower); one block when a block is larger; never more than the
 * range. */
inline constexpr uint64_t MIRTLE_READ_AHEAD_SIZE = uint64_t { 256 } << 10;

[[nodiscard]] constexpr uint64_t mirtle_read_buffer_size(
	uint64_t block_size,
	uint64_t size )
{
	const uint64_t blocks = ( block_size != 0 && block_size < MIRTLE_READ_AHEAD_SIZE )
	                      ? MIRTLE_READ_AHEAD_SIZE / block_size
	                      : 1;

	return std::min( blocks * block_size, size );
}

/* Walks size bytes in blocks of block_size bytes (not 0), the last one
 * possibly shorter, reading ahead as many whole blocks as the buffer holds:
 *
 * - the buffer must hold at least min( block_size, size ) bytes; it is
 *   cleared before each read;
 * - read( data, count ) reads the next count bytes of the range and returns
 *   the count read or -1;
 * - analyze( data, count, processed ) gets each block in order and returns 1
 *   or -1;
 * - rewind( position ) sets the source back to position bytes into the range
 *   and returns true, or false when it cannot.
 *
 * The blocks analysed and where the walk fails are those of a walk that reads
 * one block at a time: of a read that comes back short, the blocks it holds
 * whole are analysed and the next one fails; a read of several blocks that
 * fails outright is done again block by block from its start (after rewind),
 * so that the blocks before the unreadable one are still analysed.
 *
 * processed counts the bytes of the blocks analysed, so on failure it is the
 * position of the failing block in the range. */
template <typename Read, typename Rewind, typename Analyze>
mirtle_walk_end mirtle_walk_blocks(
	std::span<uint8_t> buffer,
	uint64_t block_size,
	uint64_t size,
	uint64_t &processed,
	Read &&read,
	Rewind &&rewind,
	Analyze &&analyze )
{
	/* A block size of 0 would never move through the range. */
	if( block_size == 0 )
	{
		return size == 0 ? mirtle_walk_end::completed : mirtle_walk_end::read_failed;
	}
	/* A buffer smaller than a block holds the whole range (see above). */
	const uint64_t blocks_per_read = std::max<uint64_t>( buffer.size() / block_size, 1 );
	uint64_t one_block_reads_end   = 0; /* up to here blocks are read one at a time */

	for( processed = 0; processed < size; )
	{
		const uint64_t remaining = size - processed;
		const uint64_t wanted    = processed < one_block_reads_end ? block_size : blocks_per_read * block_size;
		const size_t count       = static_cast<size_t>( std::min( wanted, remaining ) );

		if( count > buffer.size() )
		{
			return mirtle_walk_end::read_failed;
		}
		std::fill( buffer.begin(), buffer.end(), uint8_t { 0 } );

		const auto read_count = read( buffer.data(), count );

		if( read_count < 0 )
		{
			if( count <= block_size || !rewind( processed ) )
			{
				return mirtle_walk_end::read_failed;
			}
			one_block_reads_end = processed + count;
			continue;
		}
		const uint64_t available = static_cast<uint64_t>( read_count );

		for( size_t position = 0; position < count; )
		{
			const size_t block_count = static_cast<size_t>( std::min<uint64_t>( block_size, count - position ) );

			if( available < position + block_count )
			{
				return mirtle_walk_end::read_failed;
			}
			if( analyze( &buffer[ position ], block_count, processed ) != 1 )
			{
				return mirtle_walk_end::analyze_failed;
			}
			position  += block_count;
			processed += block_count;
		}
	}
	return mirtle_walk_end::completed;
}

/* The walk with one block per read: the buffer is the block. */
template <typename Read, typename Analyze>
mirtle_walk_end mirtle_walk_blocks(
	std::span<uint8_t> block_buffer,
	uint64_t size,
	uint64_t &processed,
	Read &&read,
	Analyze &&analyze )
{
	return mirtle_walk_blocks(
	 block_buffer, block_buffer.size(), size, processed, std::forward<Read>( read ),
	 []( uint64_t ) { return false; }, std::forward<Analyze>( analyze ) );
}
