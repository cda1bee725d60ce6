// Code-page byte streams: arbitrary bytes decoded in the page chosen by the
// first byte (all 32 pages), one code point at a time. Every code point is
// then encoded again: the size function must count exactly what the encoder
// writes, and the result must decode to the same code points, except those
// the page lacks, written and read back as 0x1A.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "encodings/runic_codepage.h"

namespace {

constexpr int pages[] = {
	874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 20127, 20866,
	21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28600, 28601, 28603, 28604, 28605, 28606,
};

volatile uint32_t sink;

bool decode_all( const uint8_t *data, size_t size, int page, std::vector<uint32_t> &code_points )
{
	mishap_error_t *error = nullptr;
	size_t index = 0;

	while( index < size )
	{
		uint32_t code_point = 0;
		const size_t previous = index;

		if( runic_unicode_character_copy_from_byte_stream( &code_point, data, size, &index, page, &error ) != 1 )
		{
			mishap_error_free( &error );
			return false;
		}
		if( index - previous < 1 || index - previous > 2 || index > size )
		{
			abort();
		}
		code_points.push_back( code_point );
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	const int page = pages[ data[ 0 ] % 32 ];
	std::vector<uint32_t> code_points;

	/* Content never fails. */
	if( !decode_all( data + 1, size - 1, page, code_points ) )
	{
		abort();
	}
	mishap_error_t *error = nullptr;
	size_t counted = 0;
	uint32_t folded = 0;

	for( uint32_t code_point : code_points )
	{
		folded = folded * 31 + code_point;
		if( runic_unicode_character_size_to_byte_stream( code_point, page, &counted, &error ) != 1 )
		{
			abort();
		}
	}
	sink = folded;

	std::vector<uint8_t> encoded( counted );
	size_t index = 0;
	for( uint32_t code_point : code_points )
	{
		if( runic_unicode_character_copy_to_byte_stream( code_point, encoded.data(), encoded.size(), &index, page, &error ) != 1 )
		{
			abort();
		}
	}
	if( index != counted )
	{
		abort();
	}
	std::vector<uint32_t> again;
	if( !decode_all( encoded.data(), encoded.size(), page, again ) || again.size() != code_points.size() )
	{
		abort();
	}
	for( size_t position = 0; position < again.size(); position++ )
	{
		if( again[ position ] != code_points[ position ] && again[ position ] != 0x1a )
		{
			abort();
		}
	}
	return 0;
}
