// UTF-7 decoding of arbitrary input, first from a state word taken from the
// input (callers keep the word, so any value must be survived), then from 0.
// A stream that decodes whole is encoded again: the size function must count
// exactly what the encoder writes, and the result must decode to the same
// code points.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "encodings/runic_utf7.h"

namespace {

volatile uint32_t sink;

/* Decodes from index 0 until the end or the first failure; true when the
 * whole stream decoded. */
bool decode_all( const uint8_t *stream, size_t size, uint32_t state, std::vector<uint32_t> &code_points )
{
	mishap_error_t *error = nullptr;
	size_t index = 0;
	bool stalled = false;

	while( index < size )
	{
		uint32_t code_point = 0;
		const size_t previous = index;

		if( runic_unicode_character_copy_from_utf7_stream( &code_point, stream, size, &index, &state, &error ) != 1 )
		{
			mishap_error_free( &error );
			return false;
		}
		/* A group read for one code point can hold the whole next one, which
		 * then comes without reading the stream; never twice in a row. */
		if( index < previous || index > size || ( index == previous && stalled ) )
		{
			abort();
		}
		stalled = index == previous;
		code_points.push_back( code_point );
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 4 )
	{
		return 0;
	}
	uint32_t initial_state = 0;
	std::memcpy( &initial_state, data, 4 );

	std::vector<uint32_t> code_points;
	decode_all( data + 4, size - 4, initial_state, code_points );

	code_points.clear();
	if( !decode_all( data + 4, size - 4, 0, code_points ) )
	{
		return 0;
	}
	uint32_t folded = 0;
	mishap_error_t *error = nullptr;
	size_t counted = 0;
	uint32_t size_state = 0;

	for( uint32_t code_point : code_points )
	{
		folded = folded * 31 + code_point;
		if( runic_unicode_character_size_to_utf7_stream( code_point, &counted, &size_state, &error ) != 1 )
		{
			abort();
		}
	}
	sink = folded;

	std::vector<uint8_t> encoded( counted + 1 );
	uint32_t state = 0;
	size_t index = 0;

	for( uint32_t code_point : code_points )
	{
		if( runic_unicode_character_copy_to_utf7_stream( code_point, encoded.data(), counted, &index, &state, &error ) != 1 )
		{
			abort();
		}
	}
	if( index != counted || state != size_state )
	{
		abort();
	}
	std::vector<uint32_t> again;
	if( !decode_all( encoded.data(), counted, 0, again ) || again != code_points )
	{
		abort();
	}
	return 0;
}
