/*
 * SCSU decoding into UTF-8, UTF-16 and UTF-32 strings: the tags of UTS #6
 * one by one, surrogate pairs across modes, the end at the first NUL, and
 * real text in many scripts encoded by ICU (data/scsu/generate.sh), decoded
 * here and compared with the text itself and with Python's UTF-16 and
 * UTF-32 encoders.
 */
#include <gtest/gtest.h>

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

/* Size and copy of one form; the copy into a buffer of exactly the size. */
struct decoded
{
	// Return of the size function; decode() goes on to the copy only when this is 1.
	int size_result = 0;
	// Unit count reported by the size function; the tests expect it to include the terminating
	// NUL, e.g. 3 for the UTF-8 form of U+0080 (0xc2, 0x80, 0).
	size_t size = 0;
	// Stays 0 when the size call failed, because decode() returns before copying.
	int copy_result = 0;
	std::vector<uint32_t> units; /* what the copy wrote, as 32-bit values */
	// Error text gathered after the last call made, so it holds the size failure or the copy's
	// messages.
	std::string messages;
};

// Runs the size/copy pair the way a caller would: ask for the size, allocate exactly that many
// units, copy from index 0, then keep only the units up to where the copy left the index.
template <typename Unit, typename Size, typename Copy>
decoded decode( const bytes_t &stream, Size &&size_function, Copy &&copy_function )
{
	decoded result;
	runic_test::error_handle error;

	result.size_result = size_function( stream.data(), stream.size(), &result.size, error.get() );

	// On a failed size call no buffer is made and units stays empty, so a later comparison also
	// fails.
	if( result.size_result != 1 )
	{
		result.messages = error.text();
		return result;
	}
	// The buffer is exactly the reported size, so the copy fails with "too small" if it needs more
	// units than the size function predicted.
	std::vector<Unit> string( result.size );
	// The copy advances this to one past the last unit it wrote.
	size_t index = 0;

	/* A one-unit buffer stands in for an empty one, so that the string
	 * pointer is never null. */
	if( string.empty() )
	{
		// The 0x5a filler is never compared, because units keeps only what lies before index, and
		// the size passed is still 0.
		string.resize( 1, 0x5a );
		result.copy_result = copy_function( string.data(), 0, &index, stream.data(), stream.size(), error.get() );
	}
	else
	{
		// With a non-empty buffer, the index must end equal to the size, so the size function and
		// the copy have to agree unit for unit.
		result.copy_result = copy_function( string.data(), string.size(), &index, stream.data(), stream.size(), error.get() );
		EXPECT_EQ( index, result.size );
	}
	result.messages = error.text();
	// Units past index, such as filler or zero-initialised slots, are left out of the comparison.
	result.units.assign( string.begin(), string.begin() + static_cast<ptrdiff_t>( index ) );
	return result;
}

// Each wrapper picks the unit type and the library's size/copy pair for one form, so every case is
// decoded three times the same way.
decoded decode_utf8( const bytes_t &stream )
{
	return decode<runic_utf8_character_t>( stream, runic_utf8_string_size_from_scsu_stream, runic_utf8_string_with_index_copy_from_scsu_stream );
}

decoded decode_utf16( const bytes_t &stream )
{
	return decode<runic_utf16_character_t>( stream, runic_utf16_string_size_from_scsu_stream, runic_utf16_string_with_index_copy_from_scsu_stream );
}

decoded decode_utf32( const bytes_t &stream )
{
	return decode<runic_utf32_character_t>( stream, runic_utf32_string_size_from_scsu_stream, runic_utf32_string_with_index_copy_from_scsu_stream );
}

// One SCSU byte stream and its expected result in each output form; name labels failures.
struct scsu_case
{
	const char *name;
	// Raw bytes with no terminator; a 0x00 byte inside ends decoding, as the "stops at the first
	// NUL" case shows.
	bytes_t stream;
	std::vector<uint32_t> utf8;  /* UTF-8 units, NUL included */
	std::vector<uint32_t> utf16; /* UTF-16 units, NUL included */
	std::vector<uint32_t> utf32; /* code points, NUL included */
};

// Each case is one tag or mode switch and its code point. For example, in "SC2 then window 2",
// byte 0x9f gives U+041F, so window 2 starts at 0x41f - (0x9f - 0x80) = 0x400. Lone or unpaired
// surrogates are expected to come out as U+FFFD.
TEST( scsu, tags_decode_to_their_code_points_in_every_form )
{
	const std::vector<scsu_case> cases = {
		{ "single-byte ASCII", { 0x41, 0x42, 0x43 }, { 0x41, 0x42, 0x43, 0 }, { 0x41, 0x42, 0x43, 0 }, { 0x41, 0x42, 0x43, 0 } },
		{ "byte of window 0", { 0x80 }, { 0xc2, 0x80, 0 }, { 0x80, 0 }, { 0x80, 0 } },
		{ "SC2 then window 2", { 0x12, 0x9f }, { 0xd0, 0x9f, 0 }, { 0x41f, 0 }, { 0x41f, 0 } },
		{ "SD0 with offset 0x00C0", { 0x18, 0xf9, 0x80 }, { 0xc3, 0x80, 0 }, { 0xc0, 0 }, { 0xc0, 0 } },
		{ "SD0 with a reserved offset byte", { 0x18, 0x00, 0x81 }, { 0x01, 0 }, { 0x01, 0 }, { 0x01, 0 } },
		{ "SQ0 from static window 0", { 0x01, 0x41 }, { 0x41, 0 }, { 0x41, 0 }, { 0x41, 0 } },
		{ "SQ1 from static window 1", { 0x02, 0x41 }, { 0xc3, 0x81, 0 }, { 0xc1, 0 }, { 0xc1, 0 } },
		{ "SQ1 from dynamic window 1", { 0x02, 0xc1 }, { 0xc4, 0x81, 0 }, { 0x101, 0 }, { 0x101, 0 } },
		{ "SDX window above U+FFFF", { 0x0b, 0x20, 0x00, 0x80 }, { 0xf0, 0x90, 0x80, 0x80, 0 }, { 0xd800, 0xdc00, 0 }, { 0x10000, 0 } },
		{ "SCU, a unit, UC0, a byte", { 0x0f, 0x00, 0x41, 0xe0, 0x80 }, { 0x41, 0xc2, 0x80, 0 }, { 0x41, 0x80, 0 }, { 0x41, 0x80, 0 } },
		{ "reserved tag F2 ignored", { 0x0f, 0xf2, 0x00, 0x41 }, { 0x41, 0 }, { 0x41, 0 }, { 0x41, 0 } },
		{ "0x0C passes through", { 0x0c }, { 0x0c, 0 }, { 0x0c, 0 }, { 0x0c, 0 } },
		{ "stops at the first NUL", { 0x41, 0x00, 0x42 }, { 0x41, 0 }, { 0x41, 0 }, { 0x41, 0 } },
		{ "UD1 defines and leaves Unicode mode", { 0x0f, 0xe9, 0x08, 0x81 }, { 0xd0, 0x81, 0 }, { 0x401, 0 }, { 0x401, 0 } },
		{ "UDX defines and leaves Unicode mode", { 0x0f, 0xf1, 0x20, 0x00, 0x81 }, { 0xf0, 0x90, 0x80, 0x81, 0 }, { 0xd800, 0xdc01, 0 }, { 0x10001, 0 } },
		{ "UQU quotes a tag value", { 0x0f, 0xf0, 0xe0, 0x41 }, { 0xee, 0x81, 0x81, 0 }, { 0xe041, 0 }, { 0xe041, 0 } },
		{ "SQU quotes a unit", { 0x0e, 0x20, 0xac }, { 0xe2, 0x82, 0xac, 0 }, { 0x20ac, 0 }, { 0x20ac, 0 } },
		{ "window offset FF60", { 0x18, 0xff, 0x81 }, { 0xef, 0xbd, 0xa1, 0 }, { 0xff61, 0 }, { 0xff61, 0 } },
		{ "highest extended window", { 0x0b, 0xff, 0xff, 0xff }, { 0xf4, 0x8f, 0xbf, 0xbf, 0 }, { 0xdbff, 0xdfff, 0 }, { 0x10ffff, 0 } },
		/* Surrogate pairs, joined whichever mode or quote produced them. */
		{ "two SQU forming a pair", { 0x0e, 0xd8, 0x3d, 0x0e, 0xde, 0x00 }, { 0xf0, 0x9f, 0x98, 0x80, 0 }, { 0xd83d, 0xde00, 0 }, { 0x1f600, 0 } },
		{ "a pair in Unicode mode (ICU)", { 0x0f, 0xd8, 0x40, 0xdc, 0x00 }, { 0xf0, 0xa0, 0x80, 0x80, 0 }, { 0xd840, 0xdc00, 0 }, { 0x20000, 0 } },
		{ "SQU high, then Unicode-mode low", { 0x0e, 0xd8, 0x3d, 0x0f, 0xde, 0x00 }, { 0xf0, 0x9f, 0x98, 0x80, 0 }, { 0xd83d, 0xde00, 0 }, { 0x1f600, 0 } },
		{ "Unicode-mode high, then UQU low", { 0x0f, 0xd8, 0x3d, 0xf0, 0xde, 0x00 }, { 0xf0, 0x9f, 0x98, 0x80, 0 }, { 0xd83d, 0xde00, 0 }, { 0x1f600, 0 } },
		{ "lone high surrogate before a letter", { 0x0e, 0xd8, 0x3d, 0x41 }, { 0xef, 0xbf, 0xbd, 0x41, 0 }, { 0xfffd, 0x41, 0 }, { 0xfffd, 0x41, 0 } },
		{ "lone high surrogate at the end", { 0x0e, 0xd8, 0x3d }, { 0xef, 0xbf, 0xbd, 0 }, { 0xfffd, 0 }, { 0xfffd, 0 } },
		{ "lone high surrogate before a NUL", { 0x0e, 0xd8, 0x3d, 0x00, 0x41 }, { 0xef, 0xbf, 0xbd, 0 }, { 0xfffd, 0 }, { 0xfffd, 0 } },
		{ "lone low surrogate", { 0x0e, 0xde, 0x00, 0x41 }, { 0xef, 0xbf, 0xbd, 0x41, 0 }, { 0xfffd, 0x41, 0 }, { 0xfffd, 0x41, 0 } },
		{ "two high surrogates, then a low", { 0x0f, 0xd8, 0x3d, 0xd8, 0x3d, 0xde, 0x00 }, { 0xef, 0xbf, 0xbd, 0xf0, 0x9f, 0x98, 0x80, 0 }, { 0xfffd, 0xd83d, 0xde00, 0 }, { 0xfffd, 0x1f600, 0 } },
		/* A stream that yields no code point still gives a terminated string. */
		{ "tags only", { 0x0f }, { 0 }, { 0 }, { 0 } },
		{ "window changes only", { 0x10, 0x18, 0x20, 0x0b, 0x20, 0x00 }, { 0 }, { 0 }, { 0 } },
	};
	// All cases run inside one test, so each failure needs its case name to be traceable.
	for( const scsu_case &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );

		const decoded utf8 = decode_utf8( test_case.stream );
		const decoded utf16 = decode_utf16( test_case.stream );
		const decoded utf32 = decode_utf32( test_case.stream );

		// ASSERT ends the whole test at the first case whose size call fails, because its units
		// would be empty and the rest of its checks meaningless.
		ASSERT_EQ( utf8.size_result, 1 ) << utf8.messages;
		EXPECT_EQ( utf8.copy_result, 1 ) << utf8.messages;
		// Expected vectors end in 0, so this checks that the size counts the terminator.
		EXPECT_EQ( utf8.size, test_case.utf8.size() );
		EXPECT_EQ( utf8.units, test_case.utf8 );

		ASSERT_EQ( utf16.size_result, 1 ) << utf16.messages;
		EXPECT_EQ( utf16.copy_result, 1 ) << utf16.messages;
		EXPECT_EQ( utf16.size, test_case.utf16.size() );
		EXPECT_EQ( utf16.units, test_case.utf16 );

		ASSERT_EQ( utf32.size_result, 1 ) << utf32.messages;
		EXPECT_EQ( utf32.copy_result, 1 ) << utf32.messages;
		EXPECT_EQ( utf32.size, test_case.utf32.size() );
		EXPECT_EQ( utf32.units, test_case.utf32 );
	}
}

// Each stream stops inside a tag or its argument bytes. For example, {0x0b, 0x20} is SDX with one
// of the two bytes it takes in "SDX window above U+FFFF", and {0x01} is SQ0 without its byte.
TEST( scsu, a_truncated_tag_fails_in_every_function )
{
	const std::vector<bytes_t> streams = {
		{ 0x01 }, { 0x0e, 0x41 }, { 0x0f, 0x41 }, { 0x0b, 0x20 }, { 0x18 }, { 0x0f, 0xe8 }, { 0x0f, 0xf0, 0x00 }, { 0x0f, 0xf1 },
		/* A truncated tag right after a high surrogate. */
		{ 0x0e, 0xd8, 0x3d, 0x0e, 0xde } };

	for( const bytes_t &stream : streams )
	{
		// The streams have no names, and several share a size, so this only narrows down which
		// stream failed.
		SCOPED_TRACE( stream.size() );

		runic_test::error_handle error;
		size_t size = 0;

		// The size function reports the truncation itself, as a single message.
		EXPECT_EQ( runic_utf8_string_size_from_scsu_stream( stream.data(), stream.size(), &size, error.get() ), -1 );
		EXPECT_EQ( error.text(), "runic_utf8_string_size_from_scsu_stream: SCSU stream too small." );
		EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL ) );
		// Cleared so the copy's messages are compared on their own.
		error.clear();

		// 16 units is more than any of these streams could fill, so the failure comes from the
		// stream and not from the output size.
		runic_utf16_character_t string[ 16 ] = {};

		// The plain copy goes through the with-index copy, so the expected text has the inner
		// message first and then the wrapper's line.
		EXPECT_EQ( runic_utf16_string_copy_from_scsu_stream( string, 16, stream.data(), stream.size(), error.get() ), -1 );
		EXPECT_EQ( error.text(),
		 "runic_utf16_string_with_index_copy_from_scsu_stream: SCSU stream too small.\n"
		 "runic_utf16_string_copy_from_scsu_stream: unable to SCSU stream to UTF-16 string." );
	}
}

// Covers the empty stream and one bad argument per call.
TEST( scsu, empty_streams_and_arguments )
{
	runic_test::error_handle error;
	const uint8_t stream[] = { 0x41 };
	size_t size = 99;

	/* An empty stream: size 0, but the copies need a stream. */
	EXPECT_EQ( runic_utf32_string_size_from_scsu_stream( stream, 0, &size, error.get() ), 1 );
	// 99 becomes 0, so the size is written even when the stream is empty.
	EXPECT_EQ( size, 0u );

	runic_utf32_character_t utf32[ 4 ] = {};
	size_t index = 0;

	// Unlike the size function, the copy rejects stream size 0, reporting it as a zero-or-less
	// value.
	EXPECT_EQ( runic_utf32_string_with_index_copy_from_scsu_stream( utf32, 4, &index, stream, 0, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf32_string_with_index_copy_from_scsu_stream: missing SCSU stream value." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_ZERO_OR_LESS ) );
	error.clear();

	/* Argument checks, each in its own call. */
	runic_utf16_character_t utf16[ 4 ] = {};

	// std::function lets calls with different signatures share one list, each paired with the
	// exact message its bad argument must produce; 0x8000000000000000 is a size with the top bit
	// set.
	const std::vector<std::pair<std::function<int( mishap_error_t ** )>, const char *>> checks = {
		{ [&]( mishap_error_t **e ) { return runic_utf8_string_size_from_scsu_stream( nullptr, 1, &size, e ); },
		  "runic_utf8_string_size_from_scsu_stream: invalid SCSU stream." },
		{ [&]( mishap_error_t **e ) { return runic_utf8_string_size_from_scsu_stream( stream, 0x8000000000000000ULL, &size, e ); },
		  "runic_utf8_string_size_from_scsu_stream: invalid SCSU stream size value exceeds maximum." },
		{ [&]( mishap_error_t **e ) { return runic_utf8_string_size_from_scsu_stream( stream, 1, nullptr, e ); },
		  "runic_utf8_string_size_from_scsu_stream: invalid UTF-8 string size." },
		{ [&]( mishap_error_t **e ) { return runic_utf16_string_with_index_copy_from_scsu_stream( nullptr, 4, &index, stream, 1, e ); },
		  "runic_utf16_string_with_index_copy_from_scsu_stream: invalid UTF-16 string." },
		{ [&]( mishap_error_t **e ) { return runic_utf16_string_with_index_copy_from_scsu_stream( utf16, 0x8000000000000000ULL, &index, stream, 1, e ); },
		  "runic_utf16_string_with_index_copy_from_scsu_stream: invalid UTF-16 string size value exceeds maximum." },
		{ [&]( mishap_error_t **e ) { return runic_utf32_string_with_index_copy_from_scsu_stream( utf32, 4, nullptr, stream, 1, e ); },
		  "runic_utf32_string_with_index_copy_from_scsu_stream: invalid UTF-32 string index." },
		{ [&]( mishap_error_t **e ) { return runic_utf32_string_with_index_copy_from_scsu_stream( utf32, 4, &index, nullptr, 1, e ); },
		  "runic_utf32_string_with_index_copy_from_scsu_stream: invalid SCSU stream." },
		{ [&]( mishap_error_t **e ) { return runic_utf32_string_with_index_copy_from_scsu_stream( utf32, 4, &index, stream, 0x8000000000000000ULL, e ); },
		  "runic_utf32_string_with_index_copy_from_scsu_stream: invalid SCSU stream size value exceeds maximum." },
		{ [&]( mishap_error_t **e ) { return runic_utf8_string_copy_from_scsu_stream( nullptr, 4, stream, 1, e ); },
		  "runic_utf8_string_with_index_copy_from_scsu_stream: invalid UTF-8 string.\n"
		  "runic_utf8_string_copy_from_scsu_stream: unable to SCSU stream to UTF-8 string." },
	};
	// A fresh handle per check keeps messages from chaining between checks.
	for( const auto &[ call, message ] : checks )
	{
		runic_test::error_handle check_error;

		EXPECT_EQ( call( check_error.get() ), -1 );
		EXPECT_EQ( check_error.text(), message );
	}
	// None of the failing with-index calls above, including the empty-stream copy, moved the
	// index.
	EXPECT_EQ( index, 0u );
}

// A failed copy leaves in place what it wrote before running out of room, and the index counts it.
TEST( scsu, a_full_string_keeps_what_was_written )
{
	runic_test::error_handle error;
	const uint8_t stream[] = { 0x41 };
	runic_utf8_character_t utf8[ 1 ] = { 0x5a };
	size_t index = 0;

	// 'A' fills the single unit, leaving no room for the NUL, so the call fails.
	EXPECT_EQ( runic_utf8_string_with_index_copy_from_scsu_stream( utf8, 1, &index, stream, 1, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_utf8_string_with_index_copy_from_scsu_stream: UTF-8 string too small." );
	// The 0x5a filler was replaced, so the unit was written before the failure.
	EXPECT_EQ( utf8[ 0 ], 0x41 );
	EXPECT_EQ( index, 1u );
	error.clear();

	const uint8_t two_letters[] = { 0x41, 0x42 };
	runic_utf16_character_t utf16[ 1 ] = {};

	index = 0;
	// 'A' fits and 'B' does not; this time the error comes from the character-copy helper and is
	// wrapped by the stream function.
	EXPECT_EQ( runic_utf16_string_with_index_copy_from_scsu_stream( utf16, 1, &index, two_letters, 2, error.get() ), -1 );
	EXPECT_EQ( error.text(),
	 "runic_unicode_character_copy_to_utf16: UTF-16 string too small.\n"
	 "runic_utf16_string_with_index_copy_from_scsu_stream: unable to copy Unicode character to UTF-16." );
	EXPECT_EQ( index, 1u );
}

// Writing starts at index 5: 0x12 selects window 2, 0x9f gives U+041F and 0x80 gives U+0400, then
// the NUL goes at 7, so the index ends at 8. Slots 0 to 4 and 8 to 9 keep their 0x5a.
TEST( scsu, a_copy_at_an_index_appends )
{
	runic_test::error_handle error;
	const uint8_t stream[] = { 0x12, 0x9f, 0x80 };
	std::vector<runic_utf32_character_t> utf32( 10, 0x5a );
	size_t index = 5;

	ASSERT_EQ( runic_utf32_string_with_index_copy_from_scsu_stream( utf32.data(), utf32.size(), &index, stream, 3, error.get() ), 1 ) << error.text();
	EXPECT_EQ( index, 8u );
	EXPECT_EQ( utf32, ( std::vector<runic_utf32_character_t> { 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x41f, 0x400, 0, 0x5a, 0x5a } ) );
}

TEST( scsu, real_text_encoded_by_icu_decodes_to_the_text )
{
	// The first call runs Python once for every codec and caches the results; the second reads the
	// cache. If Python failed, every entry is empty, which the check at 472 catches.
	const std::vector<runic_corpus::bytes_t> utf16_texts = runic_corpus::python_encoded( "utf-16-le" );
	const std::vector<runic_corpus::bytes_t> utf32_texts = runic_corpus::python_encoded( "utf-32-le" );

	for( size_t text_index = 0; text_index < runic_corpus::names().size(); text_index++ )
	{
		const std::string &name = runic_corpus::names()[ text_index ];

		SCOPED_TRACE( name );

		const bytes_t text = runic_corpus::text( name );
		const bytes_t stream = runic_corpus::read_file( runic_corpus::data_directory() + "scsu/" + name + ".scsu" );

		ASSERT_FALSE( text.empty() );
		ASSERT_FALSE( stream.empty() );

		// The corpus file is UTF-8 already, so its bytes, widened to 32 bits, are the expected
		// UTF-8 units.
		std::vector<uint32_t> expected_utf8( text.begin(), text.end() );
		std::vector<uint32_t> expected_utf16 = runic_corpus::little_endian_units<uint16_t>( utf16_texts[ text_index ] );
		std::vector<uint32_t> expected_utf32 = runic_corpus::little_endian_units<uint32_t>( utf32_texts[ text_index ] );

		ASSERT_FALSE( expected_utf16.empty() );

		// The decoders write a terminating NUL, which the corpus texts and Python's outputs lack.
		expected_utf8.push_back( 0 );
		expected_utf16.push_back( 0 );
		expected_utf32.push_back( 0 );

		const decoded utf8 = decode_utf8( stream );
		const decoded utf16 = decode_utf16( stream );
		const decoded utf32 = decode_utf32( stream );

		// Only copy results are checked, but a failed size call leaves copy_result at 0, so that
		// failure still shows here.
		EXPECT_EQ( utf8.copy_result, 1 ) << utf8.messages;
		EXPECT_EQ( utf8.units, expected_utf8 );
		EXPECT_EQ( utf16.copy_result, 1 ) << utf16.messages;
		EXPECT_EQ( utf16.units, expected_utf16 );
		EXPECT_EQ( utf32.copy_result, 1 ) << utf32.messages;
		EXPECT_EQ( utf32.units, expected_utf32 );
	}
}

} // namespace
