/* zlib's inflate as the independent decoder of the deflate and zlib targets,
 * and the rules under which our decoder may end differently from it. */
#pragma once

#include <cstdlib>
#include <span>
#include <string>
#include <vector>
#include <zlib.h>

#include "compression/fuzz/fuzz_support.h"

namespace zlib_oracle {

struct block_end
{
	size_t output_size;     /* bytes produced when the block ended */
	uint64_t bit_position;  /* bits of the input taken up to there */
};

struct result
{
	int status = Z_OK;              /* Z_STREAM_END only for a complete stream */
	std::string message;            /* zlib's text for an error */
	std::span<const uint8_t> output; /* every byte produced, also before an error */
	size_t consumed = 0;            /* input bytes taken */
	bool input_exhausted = false;   /* stopped for want of input */
	bool output_full = false;       /* stopped for want of room */
	std::vector<block_end> ends;    /* block boundaries reached, in order */
};

/* Inflates into the slot with the given capacity (window_bits -15: raw
 * deflate, 15: zlib), stopping at every block boundary to record it. */
inline result inflate_data( fuzz_support::output_slot &slot, const uint8_t *data, size_t size, size_t capacity, int window_bits )
{
	/* One inflater for every call, reset between them: setting one up
	 * allocates its state and window. */
	struct inflater
	{
		z_stream stream {};

		inflater()
		{
			if( inflateInit2( &stream, 15 ) != Z_OK )
			{
				std::abort();
			}
		}

		~inflater()
		{
			inflateEnd( &stream );
		}
	};
	static inflater reused;

	result out;
	z_stream &stream    = reused.stream;
	uint8_t *buffer     = slot.open( capacity );
	const uint8_t empty = 0;

	if( inflateReset2( &stream, window_bits ) != Z_OK )
	{
		std::abort();
	}
	stream.next_in   = const_cast<Bytef *>( size == 0 ? &empty : data );
	stream.avail_in  = static_cast<uInt>( size );
	stream.next_out  = buffer;
	stream.avail_out = static_cast<uInt>( capacity );

	if( window_bits < 0 )
	{
		out.ends.push_back( { 0, 0 } );
	}
	for( ;; )
	{
		const int status = inflate( &stream, Z_BLOCK );

		if( status != Z_OK )
		{
			out.status = status;
			break;
		}
		if( ( stream.data_type & 128 ) != 0 )
		{
			out.ends.push_back( { static_cast<size_t>( stream.total_out ),
			                      uint64_t { stream.total_in } * 8 - ( stream.data_type & 7 ) } );
		}
	}
	if( stream.msg != nullptr )
	{
		out.message = stream.msg;
	}
	slot.close();
	out.output = std::span<const uint8_t>( buffer, stream.total_out );
	out.consumed        = stream.total_in;
	out.input_exhausted = stream.avail_in == 0;
	out.output_full     = stream.avail_out == 0;
	return out;
}

/* zlib refuses an incomplete code, which our decoder takes (a code that no
 * symbol holds fails only when it is read). */
inline bool refused_incomplete_code( const result &zlib )
{
	return zlib.status == Z_DATA_ERROR
	    && ( zlib.message == "invalid code lengths set" || zlib.message == "invalid literal/lengths set"
	         || zlib.message == "invalid distances set" );
}

/* Our decoder on raw deflate blocks against zlib on the same bytes.
 * - zlib decodes the whole stream within the capacity: we give the same
 *   bytes.
 * - We succeed where zlib does not:
 *   - zlib refused an incomplete code: what zlib produced starts our output;
 *   - otherwise we end at zlib's last block boundary, and the data ended
 *     before a final block, or the output is full, or the block zlib could
 *     not finish started in the last 32 bits (the bit buffer), which our
 *     decoder tries and drops when it does not decode whole. */
inline void check_blocks( const fuzz_support::outcome &ours, const result &zlib, size_t input_size )
{
	if( zlib.status == Z_STREAM_END )
	{
		if( ours.result != 1 || !fuzz_support::outcome::equal( ours.output, zlib.output ) )
		{
			std::abort();
		}
		return;
	}
	if( ours.result != 1 )
	{
		return;
	}
	if( refused_incomplete_code( zlib ) )
	{
		if( !fuzz_support::starts_with( ours.output, zlib.output ) )
		{
			std::abort();
		}
		return;
	}
	if( zlib.ends.empty() )
	{
		std::abort();
	}
	const block_end &last = zlib.ends.back();

	if( ours.size != last.output_size || !fuzz_support::starts_with( zlib.output, ours.output ) )
	{
		std::abort();
	}
	if( !zlib.input_exhausted && !zlib.output_full && last.bit_position + 32 < uint64_t { input_size } * 8 )
	{
		std::abort();
	}
}

} // namespace zlib_oracle
