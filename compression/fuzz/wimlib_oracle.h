/* wimlib's LZX and XPRESS (LZ77+Huffman) codecs as the independent decoder
 * and encoder of the LZX and LZXPRESS Huffman targets. wimlib decodes a chunk
 * of an exact size that the caller knows; its LZX is the flavour of WIM
 * resources with chunks of up to 32 KiB, its XPRESS chunks hold up to 64 KiB. */
#pragma once

#include <cstdlib>
#include <span>
#include <vector>
#include <wimlib.h>

#include "compression/fuzz/fuzz_support.h"

namespace wimlib_oracle {

inline constexpr size_t lzx_maximum_chunk_size    = 32768;
inline constexpr size_t xpress_maximum_chunk_size = 65536;

class codec
{
public:
	codec( wimlib_compression_type type, size_t maximum_chunk_size )
	 : maximum_chunk_size_( maximum_chunk_size )
	{
		if( wimlib_create_decompressor( type, maximum_chunk_size, &decompressor_ ) != 0
		 || wimlib_create_compressor( type, maximum_chunk_size, 20, &fast_compressor_ ) != 0
		 || wimlib_create_compressor( type, maximum_chunk_size, 50, &compressor_ ) != 0 )
		{
			std::abort();
		}
	}

	codec( const codec & ) = delete;
	codec &operator=( const codec & ) = delete;

	~codec()
	{
		wimlib_free_decompressor( decompressor_ );
		wimlib_free_compressor( fast_compressor_ );
		wimlib_free_compressor( compressor_ );
	}

	size_t maximum_chunk_size() const
	{
		return maximum_chunk_size_;
	}

	/* Decodes exactly size bytes into the slot; an empty span when wimlib
	 * refuses the data for that size. */
	std::span<const uint8_t> decompress( fuzz_support::output_slot &slot, const uint8_t *data, size_t data_size, size_t size ) const
	{
		if( size == 0 || size > maximum_chunk_size_ || data_size == 0 )
		{
			return {};
		}
		uint8_t *buffer = slot.open( size );
		const int status = wimlib_decompress( data, data_size, buffer, size, decompressor_ );

		slot.close();

		if( status != 0 )
		{
			return {};
		}
		return std::span<const uint8_t>( buffer, size );
	}

	/* Compresses data into a chunk, with the faster or the default parser;
	 * empty when wimlib finds that it does not shrink (its compressors give
	 * up on a chunk that would not be smaller than the data). */
	std::vector<uint8_t> compress( const uint8_t *data, size_t size, bool fast ) const
	{
		std::vector<uint8_t> chunk( size == 0 ? 1 : size );

		if( size == 0 || size > maximum_chunk_size_ )
		{
			return {};
		}
		const size_t chunk_size = wimlib_compress( data, size, chunk.data(), chunk.size(), fast ? fast_compressor_ : compressor_ );

		chunk.resize( chunk_size );
		return chunk;
	}

private:
	size_t maximum_chunk_size_;
	wimlib_decompressor *decompressor_ = nullptr;
	wimlib_compressor *fast_compressor_ = nullptr;
	wimlib_compressor *compressor_      = nullptr;
};

/* wimlib reads a code without any codeword (all sizes 0) as giving symbol 0
 * for no bits; we refuse to build such a tree. A failure whose first
 * (innermost) message is a build refusal, without a message of the tree
 * builder before it (as an over-subscribed code has), is that refusal. */
inline bool refused_empty_code( const fuzz_support::outcome &ours )
{
	const std::string first = ours.messages.substr( 0, ours.messages.find( '\n' ) );

	return ours.result != 1 && fuzz_support::contains( first, "unable to build " ) && fuzz_support::contains( first, " Huffman tree." );
}

/* wimlib decoded size bytes into expected: so must we, except that we end
 * with the data where wimlib reads zero bits on; what we produced then
 * starts what wimlib did. */
inline void check_decoding( const fuzz_support::outcome &ours, std::span<const uint8_t> expected, size_t size )
{
	if( refused_empty_code( ours ) )
	{
		return;
	}
	if( ours.result != 1 || ours.size > size
	 || !( ours.size == size ? fuzz_support::outcome::equal( ours.output, expected )
	                         : fuzz_support::starts_with( expected, ours.output ) ) )
	{
		std::abort();
	}
}

/* Our decoder against wimlib, for an input that we decoded with the given
 * capacity into ours:
 * - as a stream: wherever wimlib decodes it to the capacity or to the size we
 *   produced, we give the same bytes;
 * - as data: wimlib compresses it into a chunk (with its faster or its default
 *   parser), which we decode back to the data. */
template <typename Decompress, typename Unknown>
void check( const codec &oracle, fuzz_support::output_slot &slot, fuzz_support::output_slot &wimlib_slot, Decompress decompress,
            const fuzz_support::outcome &ours, const uint8_t *stream, size_t stream_size, size_t capacity, bool fast_parser,
            Unknown unknown_to_wimlib )
{
	/* wimlib on the sizes we could have produced, where the stream up to
	 * there uses nothing that wimlib does not know. */
	const auto at_capacity = oracle.decompress( wimlib_slot, stream, stream_size, capacity );

	if( !at_capacity.empty() && !unknown_to_wimlib( capacity ) )
	{
		check_decoding( ours, at_capacity, capacity );
	}
	if( ours.result == 1 && ours.size != capacity )
	{
		const auto at_size = oracle.decompress( wimlib_slot, stream, stream_size, ours.size );

		if( !at_size.empty() && !unknown_to_wimlib( ours.size ) )
		{
			check_decoding( ours, at_size, ours.size );
		}
	}
	/* The bytes as data, through wimlib's compressor. */
	const size_t data_size = stream_size < oracle.maximum_chunk_size() ? stream_size : oracle.maximum_chunk_size();
	const std::vector<uint8_t> chunk = oracle.compress( stream, data_size, fast_parser );

	if( !chunk.empty() )
	{
		const auto decoded = fuzz_support::run( slot, decompress, chunk.data(), chunk.size(), data_size );

		check_decoding( decoded, std::span<const uint8_t>( stream, data_size ), data_size );
	}
}

} // namespace wimlib_oracle
