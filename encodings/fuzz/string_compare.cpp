// The string compare functions against converting both sides to UTF-32 and
// comparing the code points. Input layout:
//   byte 0: the compare function (modulo the number of them)
//   byte 1: the byte order (0, 'b', 'l') or code page of the source
//   byte 2: where the rest is split: the string (units in host order), then
//           the source
// The conversions end at the first NUL while a compare goes on over one, so
// only sides without a zero unit before their last unit are compared, and
// only sides of characters (no U+FFFD, surrogate or value past U+10FFFF, which
// the two read differently); where both sides convert, the compare must
// succeed with the order of the two code point sequences.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "encodings/runic_codepage.h"
#include "encodings/runic_utf16_string.h"
#include "encodings/runic_utf32_string.h"
#include "encodings/runic_utf8_string.h"

namespace {

using code_points = std::vector<runic_utf32_character_t>;

constexpr int byte_orders[] = { 0, 'b', 'l' };
constexpr int codepages[]   = { RUNIC_CODEPAGE_WINDOWS_1252, RUNIC_CODEPAGE_WINDOWS_932, RUNIC_CODEPAGE_WINDOWS_936,
	                            RUNIC_CODEPAGE_ISO_8859_5 };

/* A side as UTF-32, through the library's size and copy functions; false
 * when either refuses it. */
template <typename Size, typename Copy>
bool to_code_points( Size size_function, Copy copy_function, code_points &result )
{
	size_t size = 0;

	if( size_function( &size ) != 1 || size == 0 )
	{
		return false;
	}
	result.assign( size, 0 );

	if( copy_function( result.data(), size ) != 1 )
	{
		return false;
	}
	/* Without the terminating NUL. */
	result.pop_back();
	return true;
}

struct entry
{
	size_t string_unit;  /* bytes per unit of the string side */
	size_t source_unit;  /* bytes per unit of the source side (zero units) */
	bool takes_codepage; /* the int argument is a code page, not a byte order */
	int ( *compare )( const void *, size_t, const uint8_t *, size_t, int );
	bool ( *string_points )( const void *, size_t, code_points & );
	bool ( *source_points )( const uint8_t *, size_t, int, code_points & );
};

#define STRING_POINTS( form, unit ) \
	[]( const void *s, size_t n, code_points &r ) { \
		return to_code_points( [ & ]( size_t *z ) { return runic_utf32_string_size_from_##form( static_cast<const unit *>( s ), n, z, nullptr ); }, \
		                       [ & ]( runic_utf32_character_t *t, size_t m ) { return runic_utf32_string_copy_from_##form( t, m, static_cast<const unit *>( s ), n, nullptr ); }, r ); }

/* A UTF-32 string side is read unit by unit as it stands. */
bool utf32_points( const void *s, size_t n, code_points &r )
{
	const auto *units = static_cast<const runic_utf32_character_t *>( s );

	r.assign( units, units + n );

	if( !r.empty() && r.back() == 0 )
	{
		r.pop_back();
	}
	return n > 0;
}

#define STREAM_POINTS( form ) \
	[]( const uint8_t *s, size_t n, int, code_points &r ) { \
		return to_code_points( [ & ]( size_t *z ) { return runic_utf32_string_size_from_##form( s, n, z, nullptr ); }, \
		                       [ & ]( runic_utf32_character_t *t, size_t m ) { return runic_utf32_string_copy_from_##form( t, m, s, n, nullptr ); }, r ); }

#define ARGUMENT_POINTS( form ) \
	[]( const uint8_t *s, size_t n, int a, code_points &r ) { \
		return to_code_points( [ & ]( size_t *z ) { return runic_utf32_string_size_from_##form( s, n, a, z, nullptr ); }, \
		                       [ & ]( runic_utf32_character_t *t, size_t m ) { return runic_utf32_string_copy_from_##form( t, m, s, n, a, nullptr ); }, r ); }

#define SOURCE_STRING_POINTS( form, unit ) \
	[]( const uint8_t *s, size_t n, int, code_points &r ) { \
		return to_code_points( [ & ]( size_t *z ) { return runic_utf32_string_size_from_##form( reinterpret_cast<const unit *>( s ), n / sizeof( unit ), z, nullptr ); }, \
		                       [ & ]( runic_utf32_character_t *t, size_t m ) { return runic_utf32_string_copy_from_##form( t, m, reinterpret_cast<const unit *>( s ), n / sizeof( unit ), nullptr ); }, r ); }

bool source_utf32_points( const uint8_t *s, size_t n, int, code_points &r )
{
	return utf32_points( s, n / 4, r );
}

#define COMPARE_STREAM( string, unit, form ) \
	[]( const void *s, size_t n, const uint8_t *t, size_t m, int ) { return runic_##string##_string_compare_with_##form( static_cast<const unit *>( s ), n, t, m, nullptr ); }

#define COMPARE_ARGUMENT( string, unit, form ) \
	[]( const void *s, size_t n, const uint8_t *t, size_t m, int a ) { return runic_##string##_string_compare_with_##form( static_cast<const unit *>( s ), n, t, m, a, nullptr ); }

#define COMPARE_STRING( string, unit, form, source_unit ) \
	[]( const void *s, size_t n, const uint8_t *t, size_t m, int ) { return runic_##string##_string_compare_with_##form( static_cast<const unit *>( s ), n, reinterpret_cast<const source_unit *>( t ), m / sizeof( source_unit ), nullptr ); }


const entry entries[] = {
	{ 1, 1, true, COMPARE_ARGUMENT( utf8, runic_utf8_character_t, byte_stream ), STRING_POINTS( utf8, runic_utf8_character_t ), ARGUMENT_POINTS( byte_stream ) },
	{ 1, 1, false, COMPARE_STREAM( utf8, runic_utf8_character_t, utf7_stream ), STRING_POINTS( utf8, runic_utf8_character_t ), STREAM_POINTS( utf7_stream ) },
	{ 1, 1, false, COMPARE_STREAM( utf8, runic_utf8_character_t, utf8_stream ), STRING_POINTS( utf8, runic_utf8_character_t ), STREAM_POINTS( utf8_stream ) },
	{ 1, 2, false, COMPARE_STRING( utf8, runic_utf8_character_t, utf16, runic_utf16_character_t ), STRING_POINTS( utf8, runic_utf8_character_t ), SOURCE_STRING_POINTS( utf16, runic_utf16_character_t ) },
	{ 1, 2, false, COMPARE_ARGUMENT( utf8, runic_utf8_character_t, utf16_stream ), STRING_POINTS( utf8, runic_utf8_character_t ), ARGUMENT_POINTS( utf16_stream ) },
	{ 1, 4, false, COMPARE_STRING( utf8, runic_utf8_character_t, utf32, runic_utf32_character_t ), STRING_POINTS( utf8, runic_utf8_character_t ), source_utf32_points },
	{ 1, 4, false, COMPARE_ARGUMENT( utf8, runic_utf8_character_t, utf32_stream ), STRING_POINTS( utf8, runic_utf8_character_t ), ARGUMENT_POINTS( utf32_stream ) },
	{ 2, 1, true, COMPARE_ARGUMENT( utf16, runic_utf16_character_t, byte_stream ), STRING_POINTS( utf16, runic_utf16_character_t ), ARGUMENT_POINTS( byte_stream ) },
	{ 2, 1, false, COMPARE_STREAM( utf16, runic_utf16_character_t, utf7_stream ), STRING_POINTS( utf16, runic_utf16_character_t ), STREAM_POINTS( utf7_stream ) },
	{ 2, 1, false, COMPARE_STREAM( utf16, runic_utf16_character_t, utf8_stream ), STRING_POINTS( utf16, runic_utf16_character_t ), STREAM_POINTS( utf8_stream ) },
	{ 2, 2, false, COMPARE_ARGUMENT( utf16, runic_utf16_character_t, utf16_stream ), STRING_POINTS( utf16, runic_utf16_character_t ), ARGUMENT_POINTS( utf16_stream ) },
	{ 2, 4, false, COMPARE_STRING( utf16, runic_utf16_character_t, utf32, runic_utf32_character_t ), STRING_POINTS( utf16, runic_utf16_character_t ), source_utf32_points },
	{ 2, 4, false, COMPARE_ARGUMENT( utf16, runic_utf16_character_t, utf32_stream ), STRING_POINTS( utf16, runic_utf16_character_t ), ARGUMENT_POINTS( utf32_stream ) },
	{ 4, 1, true, COMPARE_ARGUMENT( utf32, runic_utf32_character_t, byte_stream ), utf32_points, ARGUMENT_POINTS( byte_stream ) },
	{ 4, 1, false, COMPARE_STREAM( utf32, runic_utf32_character_t, utf7_stream ), utf32_points, STREAM_POINTS( utf7_stream ) },
	{ 4, 1, false, COMPARE_STREAM( utf32, runic_utf32_character_t, utf8_stream ), utf32_points, STREAM_POINTS( utf8_stream ) },
	{ 4, 2, false, COMPARE_ARGUMENT( utf32, runic_utf32_character_t, utf16_stream ), utf32_points, ARGUMENT_POINTS( utf16_stream ) },
	{ 4, 4, false, COMPARE_ARGUMENT( utf32, runic_utf32_character_t, utf32_stream ), utf32_points, ARGUMENT_POINTS( utf32_stream ) },
};

constexpr size_t entry_count = sizeof( entries ) / sizeof( entries[ 0 ] );

/* True when a zero unit stands anywhere but last. */
bool inner_zero( const uint8_t *bytes, size_t size, size_t unit )
{
	for( size_t index = 0; index + unit < size; index += unit )
	{
		bool zero = true;

		for( size_t byte = 0; byte < unit && index + byte < size; byte++ )
		{
			zero = zero && bytes[ index + byte ] == 0;
		}
		if( zero )
		{
			return true;
		}
	}
	return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 3 )
	{
		return 0;
	}
	const entry &chosen = entries[ data[ 0 ] % entry_count ];
	const int argument  = chosen.takes_codepage ? codepages[ data[ 1 ] % 4 ] : byte_orders[ data[ 1 ] % 3 ];
	const size_t rest   = size - 3;
	const size_t split  = rest * data[ 2 ] / 256 / chosen.string_unit * chosen.string_unit;

	/* Both sides in memory aligned for their units. */
	std::vector<uint32_t> string_units( split / 4 + 1 );
	std::vector<uint32_t> source_units( ( rest - split ) / 4 + 1 );

	std::memcpy( string_units.data(), data + 3, split );
	std::memcpy( source_units.data(), data + 3 + split, rest - split );

	const auto *string_bytes = reinterpret_cast<const uint8_t *>( string_units.data() );
	const auto *source       = reinterpret_cast<const uint8_t *>( source_units.data() );
	const size_t string_size = split / chosen.string_unit;
	const size_t source_size = rest - split;

	if( string_size == 0 || source_size == 0 || inner_zero( string_bytes, split, chosen.string_unit )
	 || inner_zero( source, source_size, chosen.source_unit ) )
	{
		return 0;
	}
	code_points left;
	code_points right;

	if( !chosen.string_points( string_bytes, string_size, left ) || !chosen.source_points( source, source_size, argument, right ) )
	{
		return 0;
	}
	/* Values that are no character are read differently by the readers of a
	 * compare and by the writers of a conversion (as they are, or as U+FFFD):
	 * only text of characters is compared. */
	const auto character = []( runic_utf32_character_t value ) {
		return value <= 0x10ffff && ( value < 0xd800 || value > 0xdfff ) && value != 0xfffd;
	};
	if( !std::all_of( left.begin(), left.end(), character ) || !std::all_of( right.begin(), right.end(), character ) )
	{
		return 0;
	}
	const int result = chosen.compare( string_bytes, string_size, source, source_size, argument );
	const int expected = std::lexicographical_compare( left.begin(), left.end(), right.begin(), right.end() ) ? RUNIC_COMPARE_LESS
	                   : left == right                                                                          ? RUNIC_COMPARE_EQUAL
	                                                                                                            : RUNIC_COMPARE_GREATER;

	if( result != expected )
	{
		std::abort();
	}
	return 0;
}
