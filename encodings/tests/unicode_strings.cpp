/*
 * UTF-8, UTF-16 and UTF-32 strings from UTF-8, UTF-16 and UTF-32 strings
 * and streams: byte-order marks and byte orders, where a conversion ends
 * (the UTF-8 family at the first NUL of a stream, the others never), the
 * terminating NUL, compare, the messages of failures, and the text corpus
 * in every pairing against Python's codecs.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "encodings/runic_utf16_string.h"
#include "encodings/runic_utf32_string.h"
#include "encodings/runic_utf8_string.h"
#include "encodings/tests/runic_test_support.h"
#include "encodings/tests/runic_text_corpus.h"

namespace {

using bytes_t = std::vector<uint8_t>;
using units_t = std::vector<uint32_t>;

/* One size function and its with-index copy, over a source held as bytes
 * (a stream) or units (a string). */
struct conversion
{
	// Bound to one source, this writes the target's unit count, terminating NUL included: a source
	// reading "AB" counts 3. It returns 1 on success and -1 on failure. A default conversion
	// leaves it empty, which the corpus test checks before calling.
	std::function<int( size_t *, mishap_error_t ** )> size;
	// Takes the target buffer as untyped memory, its size in units rather than bytes, and an index
	// that the copy reads as the start and advances past each unit it writes.
	std::function<int( void *, size_t, size_t *, mishap_error_t ** )> copy;
	// The run helper uses this to size the byte buffer as size times unit_bytes and to step
	// through that buffer when it reads the units back.
	size_t unit_bytes; /* of the target string */
};

struct converted
{
	// Both results hold 1 for success and -1 for failure. copy_result stays 0 when run skips the
	// copy.
	int size_result = 0;
	int copy_result = 0;
	// The count from the size function, even when the size function fails, so a failure shows how
	// far counting got.
	size_t size = 0;
	units_t units; /* written by the copy into a buffer of exactly the size */
	// The text gathered from one error handle over both calls, so a size failure and a copy
	// failure appear together. It is empty when neither failed.
	std::string messages;
};

// Counts the target with the size function, then copies into a buffer of exactly that many units.
// It widens each written unit into a uint32_t so that every target form compares against one
// units_t.
converted run( const conversion &conversion )
{
	converted result;
	runic_test::error_handle error;

	result.size_result = conversion.size( &result.size, error.get() );

	// The copy runs only when sizing succeeded and counted at least one unit. The copies reject an
	// empty source, so a zero size skips the copy and leaves copy_result at 0 and units empty.
	if( result.size_result == 1 && result.size > 0 )
	{
		// The fill is nonzero, so a zero read back, such as the terminating NUL, must have been
		// written by the copy and cannot be left over from the allocation.
		std::vector<uint8_t> buffer( result.size * conversion.unit_bytes, 0xcc );
		size_t index = 0;

		// The index starts at 0 so the copy fills the buffer from its first unit. A copy that
		// wrote fewer units than the size counted would fail the check below.
		result.copy_result = conversion.copy( buffer.data(), result.size, &index, error.get() );

		EXPECT_EQ( index, result.size ) << "the copy writes what the size counted";

		// Only units before the returned index are read, so bytes the copy did not reach never
		// enter the result.
		for( size_t unit = 0; unit < index; unit++ )
		{
			uint32_t value = 0;

			// Copies one unit of 1, 2 or 4 bytes into a zeroed 32-bit value.
			std::memcpy( &value, &buffer[ unit * conversion.unit_bytes ], conversion.unit_bytes );
			result.units.push_back( value );
		}
	}
	// Taken even on success, so expect_units can print it beside any failed check.
	result.messages = error.text();
	return result;
}

/* One size function and its with-index copy bound to a source (and its
 * extra argument). */
#define RUNIC_BIND( size_function, copy_function, unit_type, ... ) \
	conversion { \
		[=]( size_t *bound_size, mishap_error_t **bound_error ) { return size_function( __VA_ARGS__, bound_size, bound_error ); }, \
		[=]( void *bound_string, size_t bound_string_size, size_t *bound_index, mishap_error_t **bound_error ) \
		{ return copy_function( static_cast<unit_type *>( bound_string ), bound_string_size, bound_index, __VA_ARGS__, bound_error ); }, \
		sizeof( unit_type ) }

/* The three targets for one source; a source in the target's own form has
 * no member, which stays empty. */
std::array<conversion, 3> from_utf8_stream( const bytes_t &stream )
{
	// The lambdas capture this pointer and size by value, not the vector. A temporary passed in,
	// as in the calls below, lives to the end of the full expression and so covers the
	// expect_units call that runs the conversion.
	const uint8_t *data = stream.data();
	const size_t size = stream.size();

	// Index 0 targets UTF-8, 1 UTF-16 and 2 UTF-32. That order matches the expected array in the
	// corpus test. A stream has all three members, its own form included.
	return { RUNIC_BIND( runic_utf8_string_size_from_utf8_stream, runic_utf8_string_with_index_copy_from_utf8_stream, runic_utf8_character_t, data, size ),
	         RUNIC_BIND( runic_utf16_string_size_from_utf8_stream, runic_utf16_string_with_index_copy_from_utf8_stream, runic_utf16_character_t, data, size ),
	         RUNIC_BIND( runic_utf32_string_size_from_utf8_stream, runic_utf32_string_with_index_copy_from_utf8_stream, runic_utf32_character_t, data, size ) };
}

// byte_order is bound as the extra argument after the stream size. With 0 the stream's mark
// decides, and an explicit order overrides the mark's order.
std::array<conversion, 3> from_utf16_stream( const bytes_t &stream, int byte_order )
{
	const uint8_t *data = stream.data();
	const size_t size = stream.size();

	return { RUNIC_BIND( runic_utf8_string_size_from_utf16_stream, runic_utf8_string_with_index_copy_from_utf16_stream, runic_utf8_character_t, data, size, byte_order ),
	         RUNIC_BIND( runic_utf16_string_size_from_utf16_stream, runic_utf16_string_with_index_copy_from_utf16_stream, runic_utf16_character_t, data, size, byte_order ),
	         RUNIC_BIND( runic_utf32_string_size_from_utf16_stream, runic_utf32_string_with_index_copy_from_utf16_stream, runic_utf32_character_t, data, size, byte_order ) };
}

std::array<conversion, 3> from_utf32_stream( const bytes_t &stream, int byte_order )
{
	const uint8_t *data = stream.data();
	const size_t size = stream.size();

	return { RUNIC_BIND( runic_utf8_string_size_from_utf32_stream, runic_utf8_string_with_index_copy_from_utf32_stream, runic_utf8_character_t, data, size, byte_order ),
	         RUNIC_BIND( runic_utf16_string_size_from_utf32_stream, runic_utf16_string_with_index_copy_from_utf32_stream, runic_utf16_character_t, data, size, byte_order ),
	         RUNIC_BIND( runic_utf32_string_size_from_utf32_stream, runic_utf32_string_with_index_copy_from_utf32_stream, runic_utf32_character_t, data, size, byte_order ) };
}

/* The string sources live as long as the caller's vectors. */
std::array<conversion, 3> from_utf8_string( const std::vector<runic_utf8_character_t> &string )
{
	// Here the pointer refers into the caller's vector of code units, so that vector must outlive
	// every use of the returned conversions.
	const runic_utf8_character_t *data = string.data();
	const size_t size = string.size();

	// The UTF-8 to UTF-8 member is a default conversion with empty functions. Running it through
	// run or expect_units would throw std::bad_function_call, so callers use only indices 1 and 2.
	return { conversion {},
	         RUNIC_BIND( runic_utf16_string_size_from_utf8, runic_utf16_string_with_index_copy_from_utf8, runic_utf16_character_t, data, size ),
	         RUNIC_BIND( runic_utf32_string_size_from_utf8, runic_utf32_string_with_index_copy_from_utf8, runic_utf32_character_t, data, size ) };
}

std::array<conversion, 3> from_utf16_string( const std::vector<runic_utf16_character_t> &string )
{
	const runic_utf16_character_t *data = string.data();
	const size_t size = string.size();

	return { RUNIC_BIND( runic_utf8_string_size_from_utf16, runic_utf8_string_with_index_copy_from_utf16, runic_utf8_character_t, data, size ),
	         conversion {},
	         RUNIC_BIND( runic_utf32_string_size_from_utf16, runic_utf32_string_with_index_copy_from_utf16, runic_utf32_character_t, data, size ) };
}

std::array<conversion, 3> from_utf32_string( const std::vector<runic_utf32_character_t> &string )
{
	const runic_utf32_character_t *data = string.data();
	const size_t size = string.size();

	return { RUNIC_BIND( runic_utf8_string_size_from_utf32, runic_utf8_string_with_index_copy_from_utf32, runic_utf8_character_t, data, size ),
	         RUNIC_BIND( runic_utf16_string_size_from_utf32, runic_utf16_string_with_index_copy_from_utf32, runic_utf16_character_t, data, size ),
	         conversion {} };
}

// ASSERT_EQ in this void helper returns only from the helper, so a failed size check skips the
// unit checks while the calling test goes on to its next case.
void expect_units( const conversion &conversion, const units_t &expected )
{
	const converted result = run( conversion );

	ASSERT_EQ( result.size_result, 1 ) << result.messages;
	EXPECT_EQ( result.size, expected.size() );

	// An empty expectation means a size of 0, for which run never calls the copy and copy_result
	// stays 0. Checking it would then always fail.
	if( !expected.empty() )
	{
		EXPECT_EQ( result.copy_result, 1 ) << result.messages;
	}
	// The expected units end with the terminating 0, so this checks the written NUL as well as the
	// text.
	EXPECT_EQ( result.units, expected );
}

TEST( unicode_strings, marks_byte_orders_and_the_end_of_the_conversion )
{
	/* The mark decides with byte order 0; an explicit order wins over it. */
	const bytes_t little = { 0xff, 0xfe, 0x41, 0x00, 0x42, 0x00 };

	// FF FE read little-endian is the mark, so it is skipped, and the pairs 41 00 and 42 00 give
	// "AB". The UTF-8 string 41 42 then gets its NUL.
	expect_units( from_utf16_stream( little, 0 )[ 0 ], { 0x41, 0x42, 0 } );
	// The mark bytes are still skipped, but the pairs are now read big-endian. 41 00 becomes
	// U+4100, which UTF-8 writes as E4 84 80, and 42 00 becomes U+4200, written E4 88 80.
	expect_units( from_utf16_stream( little, ENDIAN_BIG )[ 0 ], { 0xe4, 0x84, 0x80, 0xe4, 0x88, 0x80, 0 } );
	// FE FF is the big-endian mark, so 00 41 reads as 0x41 into the UTF-16 target.
	expect_units( from_utf16_stream( { 0xfe, 0xff, 0x00, 0x41 }, 0 )[ 1 ], { 0x41, 0 } );
	// The little-endian order overrides the big-endian mark, so 00 41 reads as 0x4100.
	expect_units( from_utf16_stream( { 0xfe, 0xff, 0x00, 0x41 }, ENDIAN_LITTLE )[ 1 ], { 0x4100, 0 } );
	// FF FE 00 00 is the little-endian UTF-32 mark, and 41 00 00 00 then reads as 0x41.
	expect_units( from_utf32_stream( { 0xff, 0xfe, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00 }, 0 )[ 2 ], { 0x41, 0 } );
	// With the big-endian order the same four bytes read as 0x41000000, and the UTF-32 target
	// holds that value as it stands.
	expect_units( from_utf32_stream( { 0xff, 0xfe, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00 }, ENDIAN_BIG )[ 2 ], { 0x41000000, 0 } );
	// Big-endian mark, then 00 01 F6 00 = U+1F600. For UTF-16 the value minus 0x10000 is 0xF600:
	// 0xF600 >> 10 = 0x3D gives high 0xD83D, and 0xF600 & 0x3FF = 0x200 gives low 0xDE00.
	expect_units( from_utf32_stream( { 0x00, 0x00, 0xfe, 0xff, 0x00, 0x01, 0xf6, 0x00 }, 0 )[ 1 ], { 0xd83d, 0xde00, 0 } );
	// EF BB BF is the UTF-8 mark, skipped before the 0x41.
	expect_units( from_utf8_stream( { 0xef, 0xbb, 0xbf, 0x41 } )[ 0 ], { 0x41, 0 } );
	/* Only the first mark is skipped; a second one is a character. */
	expect_units( from_utf8_stream( { 0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf } )[ 2 ], { 0xfeff, 0 } );
	// The first FF FE sets little-endian and is skipped. The second reads little-endian as 0xFEFF
	// and is kept as a character.
	expect_units( from_utf16_stream( { 0xff, 0xfe, 0xff, 0xfe }, 0 )[ 2 ], { 0xfeff, 0 } );

	/* The UTF-8 family ends after the first NUL of a stream, but converts a
	 * string whole; the UTF-16 and UTF-32 families never end at a NUL. */
	const bytes_t with_nul = { 0x41, 0x00, 0x42 };

	// The UTF-8 target stops at the stream's NUL and uses it as the terminator, so the 0x42 after
	// it is dropped.
	expect_units( from_utf8_stream( with_nul )[ 0 ], { 0x41, 0 } );
	// The UTF-16 target reads all three bytes, keeps the embedded NUL as a unit and appends its
	// own terminator after 0x42.
	expect_units( from_utf8_stream( with_nul )[ 1 ], { 0x41, 0, 0x42, 0 } );
	expect_units( from_utf8_stream( with_nul )[ 2 ], { 0x41, 0, 0x42, 0 } );
	// A UTF-16 string, not a stream, into UTF-8: nothing ends at the NUL, and a terminator follows
	// 0x42.
	expect_units( from_utf16_string( { 0x41, 0x00, 0x42 } )[ 0 ], { 0x41, 0, 0x42, 0 } );
	// From a UTF-16 stream the UTF-8 target still ends at the first NUL unit, so the family of the
	// target decides, not the source form.
	expect_units( from_utf16_stream( { 0x41, 0x00, 0x00, 0x00, 0x42, 0x00 }, ENDIAN_LITTLE )[ 0 ], { 0x41, 0 } );
	expect_units( from_utf16_stream( { 0x41, 0x00, 0x00, 0x00, 0x42, 0x00 }, ENDIAN_LITTLE )[ 2 ], { 0x41, 0, 0x42, 0 } );
	// A stream that already ends in NUL gets no second terminator: three bytes in, three units
	// out.
	expect_units( from_utf8_stream( { 0x41, 0x42, 0x00 } )[ 1 ], { 0x41, 0x42, 0 } );

	/* Surrogate pairs and what the writers replace. */
	expect_units( from_utf8_string( { 0xf0, 0x9f, 0x98, 0x80 } )[ 1 ], { 0xd83d, 0xde00, 0 } );
	// The pair joins back into the one code point U+1F600.
	expect_units( from_utf16_string( { 0xd83d, 0xde00 } )[ 2 ], { 0x1f600, 0 } );
	// A high surrogate followed by something other than a low surrogate yields a single U+FFFD,
	// written EF BF BD. The 0x41 is used up with it and does not appear.
	expect_units( from_utf16_string( { 0xd800, 0x0041 } )[ 0 ], { 0xef, 0xbf, 0xbd, 0 } );
	// A lone surrogate in UTF-32 becomes U+FFFD in UTF-8.
	expect_units( from_utf32_string( { 0xd800 } )[ 0 ], { 0xef, 0xbf, 0xbd, 0 } );
	// 0x110000 is one past the last Unicode code point, so the UTF-16 writer puts 0xFFFD.
	expect_units( from_utf32_string( { 0x110000 } )[ 1 ], { 0xfffd, 0 } );
	// 00 DC 00 00 read little-endian is 0xDC00, a lone low surrogate, replaced by 0xFFFD even
	// though the target is UTF-32.
	expect_units( from_utf32_stream( { 0x00, 0xdc, 0x00, 0x00 }, ENDIAN_LITTLE )[ 2 ], { 0xfffd, 0 } );
}

TEST( unicode_strings, a_source_without_code_points_still_gives_a_terminated_string )
{
	/* Only a mark: one NUL, so that a caller allocating the size never gets
	 * an empty string. */
	const bytes_t utf16_mark = { 0xff, 0xfe };
	// Big-endian UTF-32 mark, while the UTF-16 mark above is little-endian, so both orders are
	// covered.
	const bytes_t utf32_mark = { 0x00, 0x00, 0xfe, 0xff };
	const bytes_t utf8_mark = { 0xef, 0xbb, 0xbf };

	// Every target, the stream's own form included, counts 1 and writes just the NUL.
	for( const conversion &conversion : from_utf16_stream( utf16_mark, 0 ) )
	{
		expect_units( conversion, { 0 } );
	}
	for( const conversion &conversion : from_utf32_stream( utf32_mark, 0 ) )
	{
		expect_units( conversion, { 0 } );
	}
	for( const conversion &conversion : from_utf8_stream( utf8_mark ) )
	{
		expect_units( conversion, { 0 } );
	}
	/* An empty source: size 0, and the copies need a source. */
	const bytes_t empty;
	// A real byte gives a non-null pointer, so the call tests the zero size and not a null source.
	const uint8_t byte = 0;
	runic_test::error_handle error;
	// Starts at 99 so that the size function's write of 0 can be seen.
	size_t size = 99;
	runic_utf8_character_t utf8[ 4 ] = {};
	size_t index = 0;

	// With no bytes there is no mark and no order, yet this succeeds. It counts 0 where a
	// mark-only source counts 1 for the NUL.
	EXPECT_EQ( runic_utf8_string_size_from_utf16_stream( &byte, 0, 0, &size, error.get() ), 1 );
	EXPECT_EQ( size, 0u );
	// The copy refuses the same empty stream even though the size function accepted it. That is
	// why run skips the copy on a zero size.
	EXPECT_EQ( runic_utf8_string_with_index_copy_from_utf16_stream( utf8, 4, &index, &byte, 0, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf8_string_with_index_copy_from_utf16_stream: missing UTF-16 stream value." );
	// For an empty stream the code is VALUE_TOO_SMALL. For the empty UTF-8 string below it is
	// VALUE_ZERO_OR_LESS.
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL ) );
	// Clears the recorded error so the next failure's text is checked alone.
	error.clear();

	runic_utf16_character_t utf16[ 4 ] = {};

	EXPECT_EQ( runic_utf16_string_size_from_utf8( &byte, 0, &size, error.get() ), 1 );
	EXPECT_EQ( size, 0u );
	EXPECT_EQ( runic_utf16_string_with_index_copy_from_utf8( utf16, 4, &index, &byte, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf16_string_with_index_copy_from_utf8: missing UTF-8 string value." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_ZERO_OR_LESS ) );
	// The failed copy leaves the index where it was.
	EXPECT_EQ( index, 0u );
}

TEST( unicode_strings, misfit_sizes_and_byte_orders )
{
	// Three bytes is not a whole number of 2-byte UTF-16 units.
	const bytes_t three = { 0x41, 0x00, 0x42 };
	// Six bytes is a whole number of UTF-16 units but not of 4-byte UTF-32 units. It serves both
	// as a misfit and as a fitting source.
	const bytes_t six = { 0x41, 0x00, 0x00, 0x00, 0x42, 0x00 };
	runic_test::error_handle error;
	size_t size = 0;
	runic_utf32_character_t utf32[ 8 ] = {};
	size_t index = 0;

	// The odd size fails before the byte order 0 with no mark is looked at, so this message is
	// about size, not byte order.
	EXPECT_EQ( runic_utf32_string_size_from_utf16_stream( three.data(), 3, 0, &size, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf32_string_size_from_utf16_stream: missing UTF-16 stream value." );
	error.clear();

	// Six bytes are not a whole number of 4-byte UTF-32 units, even with an explicit order.
	EXPECT_EQ( runic_utf32_string_with_index_copy_from_utf32_stream( utf32, 8, &index, six.data(), 6, ENDIAN_LITTLE, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf32_string_with_index_copy_from_utf32_stream: missing UTF-32 stream value." );
	error.clear();

	// Compare applies the same whole-unit check to its stream.
	EXPECT_EQ( runic_utf32_string_compare_with_utf32_stream( utf32, 1, six.data(), 6, ENDIAN_LITTLE, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf32_string_compare_with_utf32_stream: missing UTF-32 stream value." );
	error.clear();

	/* No mark and no byte order, or 'n'. */
	EXPECT_EQ( runic_utf8_string_size_from_utf16_stream( six.data(), 6, 0, &size, error.get() ), -1 );
	// The six bytes fit UTF-16, but 41 00 is no mark, so order 0 leaves no byte order to read
	// with.
	EXPECT_EQ( error.text(), "runic_utf8_string_size_from_utf16_stream: unsupported byte order." );
	// A bad byte order is an argument error with the UNSUPPORTED_VALUE code.
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE ) );
	error.clear();

	// Only the first four bytes are passed, a whole UTF-32 unit, so the only fault left is the
	// ENDIAN_NATIVE order.
	EXPECT_EQ( runic_utf16_string_size_from_utf32_stream( six.data(), 4, ENDIAN_NATIVE, &size, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf16_string_size_from_utf32_stream: unsupported byte order." );
	error.clear();

	/* Sizes above the signed maximum. */
	EXPECT_EQ( runic_utf8_string_size_from_utf32( utf32, 0x8000000000000000ULL, &size, error.get() ), -1 );
	// 0x8000000000000000 is one above the largest signed 64-bit value. The source size is rejected
	// before any unit is read.
	EXPECT_EQ( error.text(), "runic_utf8_string_size_from_utf32: invalid UTF-32 string size value exceeds maximum." );
	error.clear();

	runic_utf8_character_t utf8[ 4 ] = {};

	// The target string's size is checked against the same limit, before any source byte is read.
	EXPECT_EQ( runic_utf8_string_with_index_copy_from_utf8_stream( utf8, 0x8000000000000000ULL, &index, three.data(), 3, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf8_string_with_index_copy_from_utf8_stream: invalid UTF-8 string size value exceeds maximum." );
}

TEST( unicode_strings, failures_keep_what_was_written )
{
	runic_test::error_handle error;
	// U+1F600 needs two UTF-16 units, and 'A' one more, so four units with the NUL.
	const std::vector<runic_utf8_character_t> emoji_a = { 0xf0, 0x9f, 0x98, 0x80, 0x41 };
	runic_utf16_character_t utf16[ 2 ] = {};
	size_t index = 0;

	// The pair fills both units and 'A' finds no room. The writer's message comes first, then the
	// with-index copy's.
	EXPECT_EQ( runic_utf16_string_with_index_copy_from_utf8( utf16, 2, &index, emoji_a.data(), 5, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_to_utf16: UTF-16 string too small.\n"
	 "runic_utf16_string_with_index_copy_from_utf8: unable to copy Unicode character to UTF-16." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL ) );
	// What was written before the failure stays in the buffer.
	EXPECT_EQ( utf16[ 0 ], 0xd83d );
	EXPECT_EQ( utf16[ 1 ], 0xde00 );
	// The index stays after the pair, the point the copy had reached.
	EXPECT_EQ( index, 2u );
	error.clear();

	// Reset because the failed call left the index at 2.
	index = 0;
	// With only the emoji, the pair fits and the failure is the missing room for the NUL. That
	// check is the with-index copy's own, with a single message line.
	EXPECT_EQ( runic_utf16_string_with_index_copy_from_utf8( utf16, 2, &index, emoji_a.data(), 4, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf16_string_with_index_copy_from_utf8: UTF-16 string too small." );
	error.clear();

	/* A bad source unit: the reader's message, then the family's. */
	const bytes_t lone_low = { 0x41, 0x00, 0x00, 0xdc };
	size_t size = 0;

	// Unlike the UTF-32 reader, which gave U+FFFD for 0xDC00, the UTF-16 stream reader fails on
	// the lone low surrogate.
	EXPECT_EQ( runic_utf8_string_size_from_utf16_stream( lone_low.data(), 4, ENDIAN_LITTLE, &size, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_from_utf16_stream: unsupported UTF-16 character.\n"
	 "runic_utf8_string_size_from_utf16_stream: unable to copy Unicode character from UTF-16 stream." );
	// This failure is a runtime error, not an argument error.
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE ) );
	// The count for 'A' stays in size when the next code point fails.
	EXPECT_EQ( size, 1u ) << "the count reached before the failing code point";
	error.clear();

	// The high surrogate is the last unit, so no low surrogate can follow it.
	const std::vector<runic_utf16_character_t> high_last = { 0x41, 0xd800 };

	// Two UTF-16 units are 4 bytes, so the buffer passed as UTF-8 holds the 4 units given. The
	// plain copy adds a third message line after the with-index copy's.
	EXPECT_EQ( runic_utf8_string_copy_from_utf16( reinterpret_cast<runic_utf8_character_t *>( utf16 ), 4, high_last.data(), 2, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_from_utf16: missing surrogate UTF-16 character bytes.\n"
	 "runic_utf8_string_with_index_copy_from_utf16: unable to copy Unicode character from UTF-16.\n"
	 "runic_utf8_string_copy_from_utf16: unable to copy UTF-16 string to UTF-8 string." );
	error.clear();

	// 0xC0 is rejected as a first UTF-8 byte, and the message shows the byte.
	const bytes_t invalid_utf8 = { 0x41, 0xc0, 0x80 };

	EXPECT_EQ( runic_utf32_string_size_from_utf8_stream( invalid_utf8.data(), 3, &size, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_from_utf8: invalid 1st UTF-8 character byte: 0xc0.\n"
	 "runic_utf32_string_size_from_utf8_stream: unable to copy Unicode character from UTF-8 stream." );
	error.clear();

	/* The copy functions add their own message after the with-index copy's. */
	const struct
	{
		// Runs one plain copy with a null target or a null source against the given error pointer.
		std::function<int( mishap_error_t ** )> call;
		// The expected chain: the with-index copy's line, then the plain copy's.
		const char *messages;
	} copies[] = {
		{ [&]( mishap_error_t **e ) { return runic_utf8_string_copy_from_utf8_stream( nullptr, 4, invalid_utf8.data(), 1, e ); },
		  "runic_utf8_string_with_index_copy_from_utf8_stream: invalid UTF-8 string.\n"
		  "runic_utf8_string_copy_from_utf8_stream: unable to UTF-8 stream to UTF-8 string." },
		{ [&]( mishap_error_t **e ) { return runic_utf16_string_copy_from_utf8( nullptr, 4, invalid_utf8.data(), 1, e ); },
		  "runic_utf16_string_with_index_copy_from_utf8: invalid UTF-16 string.\n"
		  "runic_utf16_string_copy_from_utf8: unable to copy UTF-8 string to UTF-16 string." },
		{ [&]( mishap_error_t **e ) { return runic_utf16_string_copy_from_utf8( utf16, 2, nullptr, 1, e ); },
		  "runic_utf16_string_with_index_copy_from_utf8: invalid UTF-8 string.\n"
		  "runic_utf16_string_copy_from_utf8: unable to copy UTF-8 string to UTF-16 string." },
		{ [&]( mishap_error_t **e ) { return runic_utf16_string_copy_from_utf8_stream( nullptr, 4, invalid_utf8.data(), 1, e ); },
		  "runic_utf16_string_with_index_copy_from_utf8_stream: invalid UTF-16 string.\n"
		  "runic_utf16_string_copy_from_utf8_stream: unable to UTF-8 stream to UTF-16 string." },
		{ [&]( mishap_error_t **e ) { return runic_utf32_string_copy_from_utf16_stream( nullptr, 4, invalid_utf8.data(), 2, 0, e ); },
		  "runic_utf32_string_with_index_copy_from_utf16_stream: invalid UTF-32 string.\n"
		  "runic_utf32_string_copy_from_utf16_stream: unable to copy UTF-16 stream to UTF-32 string." },
		{ [&]( mishap_error_t **e ) { return runic_utf32_string_copy_from_utf16( nullptr, 4, utf16, 2, e ); },
		  "runic_utf32_string_with_index_copy_from_utf16: invalid UTF-32 string.\n"
		  "runic_utf32_string_copy_from_utf16: unable to copy UTF-16 string to UTF-32 string." },
		{ [&]( mishap_error_t **e ) { return runic_utf8_string_copy_from_utf32_stream( nullptr, 4, invalid_utf8.data(), 4, 0, e ); },
		  "runic_utf8_string_with_index_copy_from_utf32_stream: invalid UTF-8 string.\n"
		  "runic_utf8_string_copy_from_utf32_stream: unable to copy UTF-32 stream to UTF-8 string." },
		{ [&]( mishap_error_t **e ) { return runic_utf16_string_copy_from_utf32( nullptr, 4, nullptr, 4, e ); },
		  "runic_utf16_string_with_index_copy_from_utf32: invalid UTF-16 string.\n"
		  "runic_utf16_string_copy_from_utf32: unable to copy UTF-32 string to UTF-16 string." },
	};
	// Some entries pair the null pointer with other faults, such as order 0 with no mark. Each
	// still expects only the null-pointer message, so the pointer is checked first.
	for( const auto &copy : copies )
	{
		// A fresh handle for each entry, so no chain carries over into the next.
		runic_test::error_handle copy_error;

		EXPECT_EQ( copy.call( copy_error.get() ), -1 );
		EXPECT_EQ( copy_error.text(), copy.messages );
		// Every null pointer gives the argument error INVALID_VALUE.
		EXPECT_TRUE( copy_error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE ) );
	}
}

TEST( unicode_strings, a_copy_at_an_index_appends )
{
	runic_test::error_handle error;
	// Big-endian UTF-32 mark, then 0x41.
	const bytes_t stream = { 0x00, 0x00, 0xfe, 0xff, 0x00, 0x00, 0x00, 0x41 };
	// The nonzero fill shows which units the copy left alone.
	std::vector<runic_utf16_character_t> utf16( 8, 0x5a );
	// Starting at 5, the copy writes 'A' at 5 and the NUL at 6 and leaves the index at 7. Units 0
	// to 4 and 7 keep the fill.
	size_t index = 5;

	ASSERT_EQ( runic_utf16_string_with_index_copy_from_utf32_stream( utf16.data(), 8, &index, stream.data(), 8, 0, error.get() ), 1 ) << error.text();
	EXPECT_EQ( index, 7u );
	EXPECT_EQ( utf16, ( std::vector<runic_utf16_character_t> { 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x41, 0, 0x5a } ) );
}

TEST( unicode_strings, compare )
{
	runic_test::error_handle error;
	// Read as UTF-32 little-endian this is 0x41 and 0. Read as UTF-16 little-endian it is 0x41, 0,
	// 0, 0.
	const bytes_t a_nul_nul = { 0x41, 0, 0, 0, 0, 0, 0, 0 };

	const std::vector<runic_utf8_character_t> utf8_a = { 0x41 };
	const std::vector<runic_utf16_character_t> utf16_a_nul = { 0x41, 0 };
	const std::vector<runic_utf32_character_t> utf32_a = { 0x41 };

	/* The final zero unit is dropped whole on each side, once. */
	EXPECT_EQ( runic_utf8_string_compare_with_utf32_stream( utf8_a.data(), 1, a_nul_nul.data(), 8, ENDIAN_LITTLE, error.get() ), RUNIC_COMPARE_EQUAL );
	// The string "A\0" and the stream 0x41, 0 each drop their own final zero, leaving "A" against
	// "A".
	EXPECT_EQ( runic_utf16_string_compare_with_utf32_stream( utf16_a_nul.data(), 2, a_nul_nul.data(), 8, ENDIAN_LITTLE, error.get() ), RUNIC_COMPARE_EQUAL );
	EXPECT_EQ( runic_utf32_string_compare_with_utf32_stream( utf32_a.data(), 1, a_nul_nul.data(), 8, ENDIAN_LITTLE, error.get() ), RUNIC_COMPARE_EQUAL );
	// Four bytes as UTF-16 are 0x41, 0; dropping the final zero leaves 0x41, equal.
	EXPECT_EQ( runic_utf32_string_compare_with_utf16_stream( utf32_a.data(), 1, a_nul_nul.data(), 4, ENDIAN_LITTLE, error.get() ), RUNIC_COMPARE_EQUAL );
	// Eight bytes as UTF-16 are 0x41, 0, 0, 0. Dropping one zero leaves 0x41, 0, 0, so the
	// one-unit string orders first.
	EXPECT_EQ( runic_utf32_string_compare_with_utf16_stream( utf32_a.data(), 1, a_nul_nul.data(), 8, ENDIAN_LITTLE, error.get() ), RUNIC_COMPARE_LESS );

	const struct
	{
		// The UTF-8 string under test, as bytes.
		bytes_t string;
		bytes_t stream;
		// The expected order of the string relative to the stream.
		int result;
	} cases[] = {
		{ { 0x41, 0x42, 0x00 }, { 0x41, 0x42 }, RUNIC_COMPARE_EQUAL },
		{ { 0x41, 0x42 }, { 0x41, 0x42, 0x00 }, RUNIC_COMPARE_EQUAL },
		{ { 0x41, 0x42 }, { 0x41, 0x42, 0x43 }, RUNIC_COMPARE_LESS },
		{ { 0x41, 0x42, 0x43 }, { 0x41, 0x42 }, RUNIC_COMPARE_GREATER },
		{ { 0x41, 0x42, 0x00, 0x00 }, { 0x41, 0x42 }, RUNIC_COMPARE_GREATER },
		{ { 0x61 }, { 0xc3, 0xa9 }, RUNIC_COMPARE_LESS },
		{ { 0xf0, 0x9f, 0x98, 0x80 }, { 0xef, 0xbf, 0xbd }, RUNIC_COMPARE_GREATER },
		{ { 0x41 }, { 0xef, 0xbb, 0xbf, 0x41, 0x00 }, RUNIC_COMPARE_EQUAL },
		{ { 0x41, 0x00, 0x42 }, { 0x41, 0x00, 0x43 }, RUNIC_COMPARE_LESS },
		{ {}, { 0xef, 0xbb, 0xbf }, RUNIC_COMPARE_EQUAL },
	};
	// The cases order by code point: 0x61 is below U+00E9, and U+1F600 is above U+FFFD. They also
	// show that a string keeping 00 00 drops only one zero and so orders greater.
	for( const auto &test_case : cases )
	{
		// An empty string still gets a non-null pointer, with size 0.
		const uint8_t empty = 0;

		// Unlike the UTF-8 copy, the compare reads past a NUL in the stream: 41 00 42 orders
		// before 41 00 43. A mark followed by a final NUL still equals plain "A".
		EXPECT_EQ( runic_utf8_string_compare_with_utf8_stream( test_case.string.empty() ? &empty : test_case.string.data(), test_case.string.size(),
		            test_case.stream.data(), test_case.stream.size(), error.get() ), test_case.result ) << error.text();
	}
	/* A mark alone equals an empty string. */
	const bytes_t mark = { 0xff, 0xfe };
	const uint8_t empty = 0;

	// The mark alone sets the order, and nothing is left to compare, so an empty string equals it.
	EXPECT_EQ( runic_utf8_string_compare_with_utf16_stream( &empty, 0, mark.data(), 2, 0, error.get() ), RUNIC_COMPARE_EQUAL );

	/* Failures: an empty source, and a string that does not decode. */
	EXPECT_EQ( runic_utf8_string_compare_with_utf16( &empty, 0, utf16_a_nul.data(), 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf8_string_compare_with_utf16: missing UTF-16 string value." );
	error.clear();

	// 0x80 is a continuation byte and cannot start a character.
	const std::vector<runic_utf8_character_t> bad = { 0x80 };

	EXPECT_EQ( runic_utf8_string_compare_with_utf16( bad.data(), 1, utf16_a_nul.data(), 2, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_from_utf8: invalid 1st UTF-8 character byte: 0x80.\n"
	 "runic_utf8_string_compare_with_utf16: unable to copy Unicode character from UTF-8." );
	// This UTF-8 failure is an argument error, while the UTF-16 stream failure earlier was a
	// runtime error.
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE ) );
	error.clear();

	const std::vector<runic_utf16_character_t> lone = { 0xd800 };

	// The mark makes the stream little-endian, and the following bytes read as 0x00110000. That
	// does not fail the compare, and 0x41 orders before what is read.
	EXPECT_EQ( runic_utf32_string_compare_with_utf32_stream( utf32_a.data(), 1, bytes_t { 0xff, 0xfe, 0, 0, 0, 0, 0x11, 0 }.data(), 8, 0, error.get() ), RUNIC_COMPARE_LESS );
	// A lone high surrogate in the UTF-16 string fails the compare, with the reader's message
	// first.
	EXPECT_EQ( runic_utf16_string_compare_with_utf32( lone.data(), 1, utf32_a.data(), 1, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_from_utf16: missing surrogate UTF-16 character bytes.\n"
	 "runic_utf16_string_compare_with_utf32: unable to copy Unicode character from UTF-16." );
}

/* The corpus in every pairing: each source form of a text converts to the
 * text in each target form, as Python encodes it. */
TEST( unicode_strings, corpus_agrees_with_python_in_every_pairing )
{
	// Each list has one encoding per corpus text, in the order of runic_corpus::names(), which
	// text_index follows.
	const auto utf16_le = runic_corpus::python_encoded( "utf-16-le" );
	const auto utf16_be = runic_corpus::python_encoded( "utf-16-be" );
	const auto utf32_le = runic_corpus::python_encoded( "utf-32-le" );
	const auto utf32_be = runic_corpus::python_encoded( "utf-32-be" );

	for( size_t text_index = 0; text_index < runic_corpus::names().size(); text_index++ )
	{
		SCOPED_TRACE( runic_corpus::names()[ text_index ] );

		// The corpus text as its UTF-8 bytes, with no mark and no NUL.
		const bytes_t utf8 = runic_corpus::text( runic_corpus::names()[ text_index ] );
		// Python's little-endian UTF-16 bytes regrouped into units, giving the expected UTF-16
		// string.
		const units_t utf16 = runic_corpus::little_endian_units<uint16_t>( utf16_le[ text_index ] );
		const units_t utf32 = runic_corpus::little_endian_units<uint32_t>( utf32_le[ text_index ] );

		// String sources must not be empty, as the copies refuse an empty source. ASSERT ends the
		// test here rather than go on with an empty text.
		ASSERT_FALSE( utf16.empty() );

		// The order UTF-8, UTF-16, UTF-32 matches the target indices of each conversion array.
		std::array<units_t, 3> expected = { units_t( utf8.begin(), utf8.end() ), utf16, utf32 };

		for( units_t &units : expected )
		{
			// Every conversion ends with a terminating NUL, so each expectation gains one.
			units.push_back( 0 );
		}
		// Each form gets a mark, in two byte orders between them. The marked streams run with
		// order 0, so the mark alone decides.
		bytes_t marked_utf8 = { 0xef, 0xbb, 0xbf };
		bytes_t marked_utf16_be = { 0xfe, 0xff };
		bytes_t marked_utf32_le = { 0xff, 0xfe, 0x00, 0x00 };

		marked_utf8.insert( marked_utf8.end(), utf8.begin(), utf8.end() );
		marked_utf16_be.insert( marked_utf16_be.end(), utf16_be[ text_index ].begin(), utf16_be[ text_index ].end() );
		marked_utf32_le.insert( marked_utf32_le.end(), utf32_le[ text_index ].begin(), utf32_le[ text_index ].end() );

		// Typed copies for the string sources. They must outlive the sources list, whose
		// conversions point into them.
		const std::vector<runic_utf8_character_t> utf8_string( utf8.begin(), utf8.end() );
		const std::vector<runic_utf16_character_t> utf16_string( utf16.begin(), utf16.end() );
		const std::vector<runic_utf32_character_t> utf32_string( utf32.begin(), utf32.end() );

		const std::vector<std::pair<const char *, std::array<conversion, 3>>> sources = {
			{ "UTF-8 stream", from_utf8_stream( utf8 ) },
			{ "UTF-8 stream with mark", from_utf8_stream( marked_utf8 ) },
			{ "UTF-16 little-endian stream", from_utf16_stream( utf16_le[ text_index ], ENDIAN_LITTLE ) },
			{ "UTF-16 big-endian stream", from_utf16_stream( utf16_be[ text_index ], ENDIAN_BIG ) },
			{ "UTF-16 stream with mark", from_utf16_stream( marked_utf16_be, 0 ) },
			{ "UTF-32 little-endian stream", from_utf32_stream( utf32_le[ text_index ], ENDIAN_LITTLE ) },
			{ "UTF-32 big-endian stream", from_utf32_stream( utf32_be[ text_index ], ENDIAN_BIG ) },
			{ "UTF-32 stream with mark", from_utf32_stream( marked_utf32_le, 0 ) },
			{ "UTF-8 string", from_utf8_string( utf8_string ) },
			{ "UTF-16 string", from_utf16_string( utf16_string ) },
			{ "UTF-32 string", from_utf32_string( utf32_string ) },
		};
		for( const auto &[ name, conversions ] : sources )
		{
			SCOPED_TRACE( name );

			for( size_t target = 0; target < 3; target++ )
			{
				// Skips the empty member of a string source, where source and target share a form.
				if( conversions[ target ].size )
				{
					// Adds the target index to failure messages, beside the text and source names.
					SCOPED_TRACE( target );
					expect_units( conversions[ target ], expected[ target ] );
				}
			}
		}
		/* Compare: each stream equals the UTF-8 text. */
		runic_test::error_handle error;

		// Each compare pairs a string with a stream or string in another form, marked where the
		// stream has one. All must find the same text equal.
		EXPECT_EQ( runic_utf8_string_compare_with_utf16_stream( utf8.data(), utf8.size(), marked_utf16_be.data(), marked_utf16_be.size(), 0, error.get() ), RUNIC_COMPARE_EQUAL );
		EXPECT_EQ( runic_utf16_string_compare_with_utf32_stream( utf16_string.data(), utf16_string.size(), marked_utf32_le.data(), marked_utf32_le.size(), 0, error.get() ), RUNIC_COMPARE_EQUAL );
		EXPECT_EQ( runic_utf32_string_compare_with_utf8_stream( utf32_string.data(), utf32_string.size(), marked_utf8.data(), marked_utf8.size(), error.get() ), RUNIC_COMPARE_EQUAL );
		EXPECT_EQ( runic_utf16_string_compare_with_utf32( utf16_string.data(), utf16_string.size(), utf32_string.data(), utf32_string.size(), error.get() ), RUNIC_COMPARE_EQUAL );
		// Dropping the last UTF-8 byte must order the string before the full UTF-16 text.
		EXPECT_EQ( runic_utf8_string_compare_with_utf16( utf8.data(), utf8.size() - 1, utf16_string.data(), utf16_string.size(), error.get() ), RUNIC_COMPARE_LESS );
		// One handle serves all five compares, so empty text shows that none of them recorded an
		// error.
		EXPECT_EQ( error.text(), "" );
	}
}

} // namespace
