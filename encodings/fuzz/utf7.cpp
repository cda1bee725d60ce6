// UTF-7 decoding of arbitrary input, first from a state word taken from the
// input (callers keep the word, so any value must be survived), then from 0.
// A stream that decodes whole is encoded again: the size function must count
// exactly what the encoder writes, and the result must decode to the same
// code points. Where glibc's iconv also reads the stream whole, it must read
// the same code points.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <vector>

#include "encodings/runic_utf7.h"

namespace {

volatile uint32_t sink;

/* iconv's code points of a UTF-7 stream; false when it refuses the stream. */
bool iconv_code_points( const uint8_t *stream, size_t size, std::vector<uint32_t> &code_points )
{
	struct converter
	{
		iconv_t handle = iconv_open( "UTF-32LE", "UTF-7" );

		~converter()
		{
			iconv_close( handle );
		}
	};
	static const converter utf7;

	if( utf7.handle == reinterpret_cast<iconv_t>( -1 ) )
	{
		abort();
	}
	std::vector<uint8_t> output( 4 * size + 8 );
	char *in        = const_cast<char *>( reinterpret_cast<const char *>( stream ) );
	size_t in_left  = size;
	char *out       = reinterpret_cast<char *>( output.data() );
	size_t out_left = output.size();

	iconv( utf7.handle, nullptr, nullptr, nullptr, nullptr );

	if( iconv( utf7.handle, &in, &in_left, &out, &out_left ) == static_cast<size_t>( -1 )
	 || iconv( utf7.handle, nullptr, nullptr, &out, &out_left ) == static_cast<size_t>( -1 ) )
	{
		return false;
	}
	const size_t written = output.size() - out_left;

	for( size_t index = 0; index + 4 <= written; index += 4 )
	{
		code_points.push_back( output[ index ] | ( output[ index + 1 ] << 8 ) | ( output[ index + 2 ] << 16 )
		                       | ( static_cast<uint32_t>( output[ index + 3 ] ) << 24 ) );
	}
	return true;
}

/* Decodes from index 0 until the end or the first failure; true when the
 * whole stream decoded. */
bool decode_all( const uint8_t *stream, size_t size, uint32_t state, std::vector<uint32_t> &code_points )
{
	mishap_error_t *error = nullptr;
	size_t index = 0;
	bool stalled = false;

	/* A run closed by the end of the stream can still hold a code point. */
	while( index < size || runic_internal_utf7_state_holds_unit( state ) )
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
	std::vector<uint32_t> expected;

	if( iconv_code_points( data + 4, size - 4, expected ) && expected != code_points )
	{
		abort();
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
