// Integer text: the first byte chooses the value size, the format and the
// start index; the rest is the text, parsed as UTF-8, UTF-16 and UTF-32
// units alike. The three widths must agree; a parsed number must fit the
// value size and read back from its own text; the writer must fill exactly
// the size it counts, and refuse one unit less without writing.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "values/morsel_integer.h"

namespace {

volatile uint64_t sink;

constexpr size_t value_sizes[] = { 8, 16, 32, 64 };
constexpr uint32_t format_words[] = { 0x01, 0x101, 0x201, 0x301, 0x02, 0x10002, 0x03, 0x10103 };

struct outcome
{
	int result;
	uint64_t value;
	size_t index;
};

template <typename Unit>
outcome parse( const std::vector<Unit> &text, size_t start, size_t value_size, uint32_t flags )
{
	outcome parsed { 0, 0x5a5a5a5a5a5a5a5aULL, start };

	if constexpr( sizeof( Unit ) == 1 )
	{
		parsed.result = morsel_utf8_string_with_index_copy_to_integer( text.data(), text.size(), &parsed.index, &parsed.value, value_size, flags, nullptr );
	}
	else if constexpr( sizeof( Unit ) == 2 )
	{
		parsed.result = morsel_utf16_string_with_index_copy_to_integer( text.data(), text.size(), &parsed.index, &parsed.value, value_size, flags, nullptr );
	}
	else
	{
		parsed.result = morsel_utf32_string_with_index_copy_to_integer( text.data(), text.size(), &parsed.index, &parsed.value, value_size, flags, nullptr );
	}
	return parsed;
}

bool same( const outcome &first, const outcome &second )
{
	return first.result == second.result && first.value == second.value && first.index == second.index;
}

/* Writes the value in UTF-16 into exactly its counted size; checks that one
 * unit less is refused untouched. */
std::vector<uint16_t> write( uint64_t value, size_t value_size, uint32_t flags )
{
	size_t size = 0;

	if( morsel_string_size_from_integer( &size, value, value_size, flags, nullptr ) != 1 || size < 2 || size > 22 )
	{
		abort();
	}
	std::vector<uint16_t> text( size, 0xffff );
	size_t index = 0;

	if( morsel_utf16_string_with_index_copy_from_integer( text.data(), size, &index, value, value_size, flags, nullptr ) != 1
	 || index != size || text.back() != 0 )
	{
		abort();
	}
	std::vector<uint16_t> short_text( size - 1, 0xffff );
	index = 0;

	if( morsel_utf16_string_with_index_copy_from_integer( short_text.data(), size - 1, &index, value, value_size, flags, nullptr ) != -1
	 || index != 0 || short_text != std::vector<uint16_t>( size - 1, 0xffff ) )
	{
		abort();
	}
	return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 || size > 4096 )
	{
		return 0;
	}
	const size_t value_size = value_sizes[ data[ 0 ] & 0x03 ];
	const uint32_t flags = format_words[ ( data[ 0 ] >> 2 ) & 0x07 ];
	const size_t start = ( data[ 0 ] >> 5 ) % ( size - 1 );

	const std::vector<uint8_t> narrow( data + 1, data + size );
	const std::vector<uint16_t> wide( data + 1, data + size );
	const std::vector<uint32_t> widest( data + 1, data + size );

	const outcome parsed = parse( narrow, start, value_size, flags );

	if( !same( parsed, parse( wide, start, value_size, flags ) ) || !same( parsed, parse( widest, start, value_size, flags ) ) )
	{
		abort();
	}
	if( parsed.result != 1 )
	{
		if( parsed.result != -1 || parsed.value != 0x5a5a5a5a5a5a5a5aULL || parsed.index != start )
		{
			abort();
		}
		return 0;
	}
	if( parsed.index < start || parsed.index > narrow.size() )
	{
		abort();
	}
	/* The number fits the value size: unsigned below 2^n, signed as the
	 * 64-bit two's complement of a number within the signed range. */
	const uint64_t mask = value_size == 64 ? UINT64_MAX : ( uint64_t { 1 } << value_size ) - 1;
	const bool is_signed = ( flags & 0xff ) == 0x01 && ( flags & 0x100 ) != 0;

	if( !is_signed && parsed.value > mask )
	{
		abort();
	}
	if( is_signed && ( parsed.value & ~( mask >> 1 ) ) != 0 && ( parsed.value | ( mask >> 1 ) ) != UINT64_MAX )
	{
		abort();
	}
	/* Its own text reads back to the same number. */
	const std::vector<uint16_t> text = write( parsed.value, value_size, flags );
	const outcome again = parse( text, 0, value_size, flags );

	if( again.result != 1 || again.value != parsed.value || again.index != text.size() - 1 )
	{
		abort();
	}
	sink = again.value;

	return 0;
}
