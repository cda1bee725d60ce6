/*
 * UTF-7 characters: the named cases, then random text through glibc iconv,
 * ICU uconv and Python's codec. Their encoders choose other valid forms, so
 * each encoder is judged by decoding its output.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "encodings/runic_utf7.h"
#include "encodings/tests/runic_test_support.h"

using runic_test::bytes;
using runic_test::error_handle;

namespace {

struct encoded
{
	std::string stream;
	// The size function adds each code point's bytes to this total, which starts at 0. It must
	// equal the bytes the copy wrote.
	size_t size;            /* what the size function counted */
	// Taken after the last code point with no extra call to close a run. It is nonzero while a run
	// stays open.
	uint32_t state;         /* the encoder's state word at the end */
};

// Runs the size function and the copy side by side for each code point with separate state words.
// After each code point the two words must agree, so sizing follows the same run state as writing.
encoded encode( const std::vector<uint32_t> &code_points )
{
	error_handle error;
	encoded result {};
	uint32_t size_state = 0;
	uint32_t state = 0;
	// Eight bytes per code point plus eight, so the buffer is not what limits these encodings.
	std::vector<uint8_t> stream( 8 * code_points.size() + 8 );
	size_t index = 0;

	for( uint32_t code_point : code_points )
	{
		EXPECT_EQ( runic_unicode_character_size_to_utf7_stream( code_point, &result.size, &size_state, error.get() ), 1 ) << error.text();
		EXPECT_EQ( runic_unicode_character_copy_to_utf7_stream( code_point, stream.data(), stream.size(), &index, &state, error.get() ), 1 ) << error.text();
		EXPECT_EQ( size_state, state );
	}
	// Keeps only the bytes before the final index.
	result.stream.assign( stream.begin(), stream.begin() + index );
	result.state = state;
	return result;
}

struct decoded
{
	std::vector<uint32_t> code_points;
	std::string error;
	// Where decoding stopped: the end of the stream on success, or the start of the failing
	// character.
	size_t index;
};

// Reads code points one at a time with one state word carried between calls. It stops at the first
// failure, keeping the code points decoded before it and the error text.
decoded decode( const std::vector<uint8_t> &stream )
{
	error_handle error;
	decoded result {};
	uint32_t state = 0;

	/* A run closed by the end of the stream can still hold a code point. */
	while( result.index < stream.size() || runic_internal_utf7_state_holds_unit( state ) )
	{
		uint32_t code_point = 0;
		// A failed call is not retried. Its message is kept, and code_points holds only what came
		// before it.
		if( runic_unicode_character_copy_from_utf7_stream( &code_point, stream.data(), stream.size(), &result.index, &state, error.get() ) != 1 )
		{
			result.error = error.text();
			break;
		}
		result.code_points.push_back( code_point );
	}
	return result;
}

TEST( Utf7Encode, NamedCases )
{
	struct
	{
		std::vector<uint32_t> code_points;
		std::string expected;
	} cases[] = {
		{ { 0x20ac, 'a' }, "+IKw-a" },
		{ { 'a', 0x20ac, 0x20ac, '-' }, "a+IKwgrA--" },
		{ { 0x1f600 }, "+2D3eAA-" },
		{ { '+' }, "+-" },
		{ { '\'', '~' }, "+ACcAfg-" },
		/* The backslash goes into base64: many decoders reject it direct. */
		{ { '\\' }, "+AFw-" },
		{ { 0 }, std::string( 1, '\0' ) },
		{ { 0x110000 }, "+//0-" },
		{ { 'H', 'i', 0x263a, 0x263a, 0x263a, '!' }, "Hi+JjomOiY6-!" },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.expected );
		// Encodes the case from a zero state, so each case starts outside any run.
		const encoded result = encode( test_case.code_points );
		EXPECT_EQ( result.stream, test_case.expected );
		// The size function must count exactly the written bytes.
		EXPECT_EQ( result.size, test_case.expected.size() );
	}
}

TEST( Utf7Encode, StateWords )
{
	// These are the exact state words left after each sequence. A run still open at the end leaves
	// a nonzero word.
	EXPECT_EQ( encode( { 'a', 0x20ac, 0x20ac } ).state, 0x91ac0000u );
	EXPECT_EQ( encode( { 0x1f600 } ).state, 0x91000000u );
	// 'a' after the pair closes the run with '-', and the state returns to 0.
	EXPECT_EQ( encode( { 0x1f600, 'a' } ).state, 0u );
}

TEST( Utf7Encode, Failures )
{
	error_handle error;
	uint8_t stream[ 4 ] = {};
	uint32_t state = 0;
	size_t index = 0;

	/* '+', three characters of the group, then no room for the closing '-'. */
	EXPECT_EQ( runic_unicode_character_copy_to_utf7_stream( 0xe9, stream, 4, &index, &state, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_to_utf7_stream: UTF-7 stream too small." );
	// The failed copy leaves the index and the state word untouched, so the caller can retry with
	// more room.
	EXPECT_EQ( index, 0u );
	EXPECT_EQ( state, 0u );
	error.clear();

	// With three bytes even the base64 group does not fit, so the failure comes from the base64
	// writer and adds a second line.
	EXPECT_EQ( runic_unicode_character_copy_to_utf7_stream( 0xe9, stream, 3, &index, &state, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_base64_triplet_copy_to_base64_stream: base64 stream is too small.\n"
	                         "runic_unicode_character_copy_to_utf7_stream: unable to set base64 encoded UTF-7 characters." );
	error.clear();

	// '+' is written as "+-", two bytes. Starting at 1 in a 2-byte stream leaves room for only
	// one.
	index = 1;
	EXPECT_EQ( runic_unicode_character_copy_to_utf7_stream( '+', stream, 2, &index, &state, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_to_utf7_stream: UTF-7 stream too small." );
	error.clear();

	/* A run cannot continue before the start of the stream. */
	state = 0x91ac0000;
	// That state word continues a run, which writes from bytes before the index. Index 2 does not
	// go back far enough in this stream.
	index = 2;
	EXPECT_EQ( runic_unicode_character_copy_to_utf7_stream( 0xe9, stream, 4, &index, &state, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_to_utf7_stream: invalid UTF-7 stream character size value out of bounds." );
	error.clear();

	size_t size = 2;
	// The size function applies the same bounds check to its running total of 2.
	EXPECT_EQ( runic_unicode_character_size_to_utf7_stream( 0xe9, &size, &state, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_size_to_utf7_stream: invalid UTF-7 stream character size value out of bounds." );
	// A failed size call leaves both the total and the state word as they were.
	EXPECT_EQ( size, 2u );
	EXPECT_EQ( state, 0x91ac0000u );
}

TEST( Utf7Decode, NamedCases )
{
	// The decoder's message prefix, shared by the expected errors below.
	const std::string name = "runic_unicode_character_copy_from_utf7_stream: ";
	struct
	{
		std::string stream;
		std::vector<uint32_t> expected;
		std::string error;
	} cases[] = {
		{ "Hi Mom -+Jjo--!", { 'H', 'i', ' ', 'M', 'o', 'm', ' ', '-', 0x263a, '-', '!' }, "" },
		{ "+IKw-a", { 0x20ac, 'a' }, "" },
		{ "a+IKwgrA--", { 'a', 0x20ac, 0x20ac, '-' }, "" },
		{ "+2D3eAA-", { 0x1f600 }, "" },
		{ "+-", { '+' }, "" },
		{ "+", {}, name + "invalid UTF-7 stream character size value out of bounds." },
		{ "+ACcAfg-", { '\'', '~' }, "" },
		/* iconv and ICU write the apostrophe directly. */
		{ "'\\", { '\'', '\\' }, "" },
		{ "~", {}, name + "invalid directly encoded UTF-7 character byte: 0x7e." },
		{ "\x7f", {}, name + "invalid directly encoded UTF-7 character byte: 0x7f." },
		{ std::string( "a\0b", 3 ), { 'a', 0, 'b' }, "" },
		/* The end of the stream closes a run. */
		{ "+AGE", { 'a' }, "" },
		{ "+AGE-", { 'a' }, "" },
		{ "+AGE!", { 'a', '!' }, "" },
		{ "+AGEAYQ-a", { 'a', 'a', 'a' }, "" },
		{ "+IKw.", { 0x20ac, '.' }, "" },
		{ "+AFw'", { '\\', '\'' }, "" },
		{ "+2D3eAA", { 0x1f600 }, "" },
		/* The last group holds the whole last code point: it is taken at
		 * the end of the stream. */
		{ "+AGEAYgBj", { 'a', 'b', 'c' }, "" },
		{ "+AGEAYgBj!", { 'a', 'b', 'c', '!' }, "" },
		/* A high surrogate with anything but a low one: U+FFFD, both used. */
		{ "+2D0AQQ-", { 0xfffd }, "" },
		{ "+3gA-", { 0xde00 }, "" },
		{ "+A-", {}, "runic_base64_triplet_copy_from_base64_stream: base64 stream string too small - missing 2nd base64 character.\n" + name + "unable to copy base64 encoded UTF-7 characters." },
		{ "+!", {}, "runic_base64_triplet_copy_from_base64_stream: base64 stream string too small - missing 1st base64 character.\n" + name + "unable to copy base64 encoded UTF-7 characters." },
		{ "+2D3eA-", {}, "runic_base64_triplet_copy_from_base64_stream: base64 stream string too small - missing 2nd base64 character.\n" + name + "unable to retrieve base64 encoded UTF-7 characters." },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.stream );
		// bytes() turns the case's text into the stream to decode.
		const decoded result = decode( bytes( test_case.stream ) );
		EXPECT_EQ( result.code_points, test_case.expected );
		EXPECT_EQ( result.error, test_case.error );
	}
}

TEST( Utf7Decode, FailureLeavesEverythingUnchanged )
{
	error_handle error;
	const std::vector<uint8_t> stream = bytes( "+2D3eA-" );
	uint32_t code_point = 7;
	uint32_t state = 0;
	size_t index = 0;

	// The truncated group fails, and code_point, index and state keep their values from before the
	// call.
	EXPECT_EQ( runic_unicode_character_copy_from_utf7_stream( &code_point, stream.data(), stream.size(), &index, &state, error.get() ), -1 );
	EXPECT_EQ( code_point, 7u );
	EXPECT_EQ( index, 0u );
	EXPECT_EQ( state, 0u );
	error.clear();

	// With the index at the end and a zero state, nothing is left to read.
	index = stream.size();
	EXPECT_EQ( runic_unicode_character_copy_from_utf7_stream( &code_point, stream.data(), stream.size(), &index, &state, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_from_utf7_stream: UTF-7 stream too small." );
	error.clear();
	// With a null state the call fails with the base64-data message even at the end of the stream,
	// so the state is checked before the remaining length.
	EXPECT_EQ( runic_unicode_character_copy_from_utf7_stream( &code_point, stream.data(), stream.size(), &index, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_from_utf7_stream: invalid UTF-7 base64 data." );
}

/* Random text: printable ASCII with every special character, controls, Latin,
 * BMP (no surrogates), and characters above U+FFFF. */
std::vector<uint32_t> random_text( std::mt19937 &generator, size_t length )
{
	std::vector<uint32_t> text;
	for( size_t count = 0; count < length; count++ )
	{
		uint32_t code_point = 0;
		// Six draws pick a character class, and classes 0 and 1 both give printable ASCII, so that
		// class is drawn twice as often.
		switch( generator() % 6 )
		{
			case 0:
			// 0x20 plus 0 to 0x5e covers printable ASCII, 0x20 to 0x7e.
			case 1: code_point = 0x20 + generator() % 0x5f; break;
			// Tab, newline, carriage return and characters that UTF-7 treats specially, one drawn
			// from nine.
			case 2: code_point = "\t\n\r+-'\\~/"[ generator() % 9 ]; break;
			// 0x80 to 0x7ff, the characters UTF-8 writes in two bytes.
			case 3: code_point = 0x80 + generator() % 0x780; break;
			// 0x800 to 0xfeff, a range that includes the surrogates.
			case 4: code_point = 0x800 + generator() % 0xf700; break;
			// 0x10000 to 0x10ffff, the code points UTF-16 writes as pairs.
			default: code_point = 0x10000 + generator() % 0x100000; break;
		}
		// A surrogate is not a character on its own, so any surrogate drawn becomes U+4E00.
		if( code_point >= 0xd800 && code_point <= 0xdfff )
		{
			code_point = 0x4e00;
		}
		text.push_back( code_point );
	}
	return text;
}

// Writes each code point as four bytes, most significant first, the UTF-32BE form the oracle
// commands read and write.
std::vector<uint8_t> utf32_big_endian( const std::vector<uint32_t> &text )
{
	std::vector<uint8_t> out;
	for( uint32_t code_point : text )
	{
		out.insert( out.end(), { static_cast<uint8_t>( code_point >> 24 ), static_cast<uint8_t>( code_point >> 16 ),
		                         static_cast<uint8_t>( code_point >> 8 ), static_cast<uint8_t>( code_point ) } );
	}
	return out;
}

struct oracle
{
	// Shown in the trace so a failure names the tool.
	const char *name;
	// A shell command reading UTF-32BE on stdin and writing UTF-7 on stdout.
	std::string to_utf7;
	std::string from_utf7;
};

TEST( Utf7Oracle, IconvUconvPython )
{
	const std::string python = runic_test::python();
	std::vector<oracle> oracles = {
		{ "iconv", "iconv -f UTF-32BE -t UTF-7", "iconv -f UTF-7 -t UTF-32BE" },
		{ "python", python + " -c \"import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('utf-32-be').encode('utf-7'))\"",
		            python + " -c \"import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('utf-7').encode('utf-32-be'))\"" },
	};
	// uconv is used only when it is installed at this path. iconv and Python always run.
	if( access( "/usr/bin/uconv", X_OK ) == 0 )
	{
		oracles.push_back( { "uconv", "uconv -f UTF-32BE -t UTF-7", "uconv -f UTF-7 -t UTF-32BE" } );
	}
	// A fixed seed gives the same two texts on every run.
	std::mt19937 generator( 2152 );
	for( int round = 0; round < 2; round++ )
	{
		const std::vector<uint32_t> text = random_text( generator, 3000 );
		const encoded ours = encode( text );
		// Over 3000 mixed characters, the size function must still count exactly the written
		// bytes.
		EXPECT_EQ( ours.size, ours.stream.size() );

		for( const oracle &other : oracles )
		{
			SCOPED_TRACE( other.name );
			int status = 0;
			/* Their decoder reads what our encoder wrote. */
			const std::vector<uint8_t> their_decoding = runic_test::run_command( other.from_utf7, bytes( ours.stream ), &status );
			EXPECT_EQ( status, 0 );
			// EXPECT_TRUE reports only the expression on failure, not the two 12000-byte vectors.
			EXPECT_TRUE( their_decoding == utf32_big_endian( text ) );

			/* Our decoder reads what their encoder wrote. */
			const std::vector<uint8_t> their_encoding = runic_test::run_command( other.to_utf7, utf32_big_endian( text ), &status );
			EXPECT_EQ( status, 0 );
			// Our decoder reads the tool's encoding from a zero state. It must finish without
			// error and return the text exactly.
			const decoded our_decoding = decode( their_encoding );
			EXPECT_EQ( our_decoding.error, "" );
			EXPECT_TRUE( our_decoding.code_points == text );
		}
	}
}

} // namespace
