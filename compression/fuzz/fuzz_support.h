/* Shared pieces of the compression fuzz targets. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/mishap_error.h"

namespace fuzz_support {

/* The first two input bytes choose the output capacity, up to 1 MiB, so that
 * no input makes the target allocate much. */
inline size_t capacity_from( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	return ( static_cast<size_t>( data[ 0 ] ) | ( static_cast<size_t>( data[ 1 ] ) << 8 ) ) * 16 + data[ 0 ] % 16;
}

/* Folds every output byte in, so that no decoding work can be dropped. */
inline void consume( const std::vector<uint8_t> &output, uint64_t size )
{
	static volatile uint32_t sink = 0;
	uint32_t sum                  = 0;

	for( uint64_t index = 0; index < size && index < output.size(); index++ )
	{
		sum = sum * 31 + output[ index ];
	}
	sink = sink + sum;
}

inline std::string messages( mishap_error_t *error )
{
	std::string text;

	if( error != nullptr )
	{
		for( int32_t index = 0; index < error->number_of_messages; index++ )
		{
			if( error->messages[ index ] != nullptr )
			{
				text += error->messages[ index ];
				text += '\n';
			}
		}
	}
	return text;
}

struct outcome
{
	int result = 0;
	uint64_t size = 0;
	std::vector<uint8_t> output;
	std::string messages;

	bool operator==( const outcome & ) const = default;
};

/* Runs a decompressor over a copy of the input of exactly its size. */
template <typename Decompress>
outcome run( Decompress decompress, const uint8_t *data, size_t size, size_t capacity )
{
	outcome out;
	mishap_error_t *error = nullptr;
	std::vector<uint8_t> input( data, data + size );
	const uint8_t empty = 0;

	out.output.assign( capacity, 0 );
	out.size   = capacity;
	out.result = decompress( input.empty() ? &empty : input.data(), input.size(), out.output.data(), &( out.size ), &error );
	out.messages = messages( error );
	mishap_error_free( &error );
	consume( out.output, out.size );
	return out;
}

} // namespace fuzz_support
