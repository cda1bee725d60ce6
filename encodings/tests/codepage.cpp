/*
 * The 32 code pages: named cases, every byte and every double-byte pair
 * against Python's codecs (encodings/tests/codepage_oracle.py) with the
 * Windows rules where Python differs, every code point of the encoders, round
 * trips through every encode table, and glibc iconv as a second opinion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "encodings/runic_codepage.h"
#include "encodings/tests/runic_test_support.h"

using runic_test::error_handle;

namespace {

// The oracle script receives these page numbers in this order. oracle() then reads its output back
// in the same order, so the two must agree.
constexpr int pages[] = {
	874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 20127, 20866,
	21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28600, 28601, 28603, 28604, 28605, 28606,
};

// Marks a byte, pair or code point that Python leaves undefined in the oracle data.
constexpr uint32_t none = 0xffffffff;
// The decoders return this code point for undefined or unusable input.
constexpr uint32_t replacement = 0xfffd;

// Every other page decodes exactly one byte per character.
bool is_double_byte( int page )
{
	return page == 932 || page == 936 || page == 949 || page == 950;
}

/* The byte classes of the double-byte pages, restated from the Windows
 * tables: lead bytes take a trail byte from the trail range. */
bool is_lead( int page, uint32_t byte )
{
	// Page 932 has two lead ranges, so its bytes 0xa1 to 0xdf stay single (for example, 0xb1
	// decodes to U+FF71). Page 936 starts at 0x81, leaving 0x80 single. Pages 949 and 950 fall to
	// the default range.
	switch( page )
	{
		case 932: return ( byte >= 0x80 && byte <= 0xa0 ) || byte >= 0xe0;
		case 936: return byte >= 0x81;
		default: return byte >= 0x80;
	}
}

bool is_trail( int page, uint32_t byte )
{
	// Page 949 also takes ASCII letters as trail bytes. Page 950 uses the default, so a 950 lead
	// byte before 0x80 stands alone, as the 0xa4 0x80 case shows.
	switch( page )
	{
		case 932: return ( byte >= 0x40 && byte <= 0x7e ) || ( byte >= 0x80 && byte <= 0xfc );
		case 936: return ( byte >= 0x40 && byte <= 0x7e ) || ( byte >= 0x80 && byte <= 0xfe );
		case 949: return ( byte >= 0x41 && byte <= 0x5a ) || ( byte >= 0x61 && byte <= 0x7a ) || ( byte >= 0x81 && byte <= 0xfe );
		default: return ( byte >= 0x40 && byte <= 0x7e ) || ( byte >= 0xa1 && byte <= 0xfe );
	}
}

/* The user-defined areas, which the Windows tables leave unmapped. */
bool is_user_defined( int page, uint32_t lead, uint32_t trail )
{
	// Pairs in these areas decode to U+FFFD and are left out of the defined-pair counts, even
	// where Python maps them. Page 936 has three areas: two taking trail bytes from 0xa1, and one
	// taking trail bytes up to 0xa0.
	switch( page )
	{
		case 932: return lead >= 0xf0 && lead <= 0xf9;
		case 936: return ( lead >= 0xaa && lead <= 0xaf && trail >= 0xa1 ) || ( lead >= 0xf8 && lead <= 0xfe && trail >= 0xa1 )
		              || ( lead >= 0xa1 && lead <= 0xa7 && trail <= 0xa0 );
		case 949: return lead == 0xc9 || lead == 0xfe;
		default: return ( lead == 0xc6 && trail >= 0xa1 ) || lead == 0xc7 || lead == 0xc8 || lead >= 0xfa;
	}
}

/* What Python's codecs make of every byte, pair and code point. */
struct oracle_page
{
	std::vector<uint32_t> singles;  /* 256 */
	std::vector<uint32_t> pairs;    /* (lead - 0x80) * 256 + trail */
	// Packed as in encode(), first byte in bits 0 to 7. These values therefore compare directly
	// with encode's result.
	std::vector<uint16_t> encoded;  /* U+0000-U+FFFF, then U+10000, U+1F600, U+10FFFF */
};

const std::map<int, oracle_page> &oracle()
{
	// The map is filled on the first call and returned from then on, so the script runs once per
	// test run.
	static std::map<int, oracle_page> pages_by_number;

	if( !pages_by_number.empty() )
	{
		return pages_by_number;
	}
	// BYTETOOLS_SOURCE_DIR joins the adjacent string literal, giving the script path. The page
	// numbers are then appended as arguments.
	std::string command = runic_test::python() + " " BYTETOOLS_SOURCE_DIR "/encodings/tests/codepage_oracle.py";
	for( int page : pages )
	{
		command += " " + std::to_string( page );
	}
	int status = 0;
	const std::vector<uint8_t> output = runic_test::run_command( command, {}, &status );
	EXPECT_EQ( status, 0 );

	size_t offset = 0;
	// Copies count values from the output at offset, but only when the whole block is present.
	// offset advances either way, so short output leaves values zero-filled and the size check
	// below catches the mismatch.
	auto take = [ & ]( auto &values, size_t count )
	{
		values.resize( count );
		const size_t size = count * sizeof( values[ 0 ] );
		if( offset + size <= output.size() )
		{
			std::memcpy( values.data(), &output[ offset ], size );
		}
		offset += size;
	};
	for( int page : pages )
	{
		oracle_page &entry = pages_by_number[ page ];
		// Each page is read in turn: 256 single-byte values, then 128 rows of 256 pairs for
		// double-byte pages, then the encodings. The script's output must follow this layout.
		take( entry.singles, 256 );
		if( is_double_byte( page ) )
		{
			take( entry.pairs, 128 * 256 );
		}
		// 0x10003 slots: 65536 code points below U+10000, plus the three code points above.
		take( entry.encoded, 0x10003 );
	}
	// All output must be used exactly: the total read must equal the output size.
	EXPECT_EQ( offset, output.size() );
	return pages_by_number;
}

// result is the call's return value, and length is the number of bytes the character took.
struct decoded
{
	int result;
	uint32_t code_point;
	size_t length;
};

// length is passed as the stream index, starting at 0. The call advances it past the character, so
// it ends as the character's byte count.
decoded decode( int page, const std::vector<uint8_t> &data )
{
	error_handle error;
	decoded result { 0, 0, 0 };
	result.result = runic_unicode_character_copy_from_byte_stream( &result.code_point, data.data(), data.size(), &result.length, page, error.get() );
	return result;
}

/* The bytes written, first byte in bits 0-7, second in 8-15. */
uint32_t encode( int page, uint32_t code_point, size_t *size_out = nullptr )
{
	// Encodes into a two-byte buffer, asks the size call separately, and requires both to give the
	// same count.
	error_handle error;
	uint8_t buffer[ 2 ] = {};
	size_t index = 0;
	// size starts at 0 because the size functions add to the value they are given.
	size_t size = 0;
	EXPECT_EQ( runic_unicode_character_copy_to_byte_stream( code_point, buffer, 2, &index, page, error.get() ), 1 ) << error.text();
	EXPECT_EQ( runic_unicode_character_size_to_byte_stream( code_point, page, &size, error.get() ), 1 ) << error.text();
	EXPECT_EQ( size, index ) << page << " U+" << std::hex << code_point;
	if( size_out != nullptr )
	{
		*size_out = index;
	}
	// For example, 932 U+3042 writes 0x82 0xa0 and returns 0xa082. A one-byte result is just that
	// byte.
	return index == 2 ? buffer[ 0 ] | ( buffer[ 1 ] << 8 ) : buffer[ 0 ];
}

TEST( CodepageNamed, SingleBytePages )
{
	struct
	{
		int page;
		uint8_t byte;
		uint32_t code_point;
	} decodes[] = {
		{ 1252, 0x80, 0x20ac }, { 1252, 0x81, 0xfffd }, { 1252, 0x9f, 0x178 }, { 1252, 0xe9, 0xe9 },
		{ 20127, 0x80, 0xfffd }, { 20127, 0xff, 0xfffd }, { 28592, 0x85, 0x85 },
		{ 28601, 0xa0, 0xa0 }, { 28601, 0xa1, 0xe01 }, { 28601, 0xdb, 0xfffd }, { 28601, 0xdf, 0xe3f },
		{ 21866, 0xae, 0x255d }, { 21866, 0xbe, 0x256c }, { 28597, 0xa4, 0x20ac }, { 28598, 0xfd, 0x200e },
	};
	for( const auto &test_case : decodes )
	{
		SCOPED_TRACE( testing::Message() << test_case.page << " byte " << std::hex << int( test_case.byte ) );
		// A 0x41 follows each test byte, so the decoder has a second byte available but must still
		// take only one.
		const decoded result = decode( test_case.page, { test_case.byte, 0x41 } );
		EXPECT_EQ( result.result, 1 );
		EXPECT_EQ( result.code_point, test_case.code_point );
		EXPECT_EQ( result.length, 1u );
	}
	EXPECT_EQ( encode( 1252, 0x20ac ), 0x80u );
	// A code point the page lacks, here the euro sign in 28591, is written as the single byte
	// 0x1a.
	EXPECT_EQ( encode( 28591, 0x20ac ), 0x1au );
	EXPECT_EQ( encode( 1252, 0xe9 ), 0xe9u );
	EXPECT_EQ( encode( 28591, 0xe9 ), 0xe9u );
	EXPECT_EQ( encode( 20127, 0xe9 ), 0x1au );
	EXPECT_EQ( encode( 28592, 0x85 ), 0x85u );
	for( int page : pages )
	{
		// No page encodes U+FFFD itself. U+1F600 is checked here only for single-byte pages; page
		// 932 gets it in the table below.
		EXPECT_EQ( encode( page, 0xfffd ), 0x1au ) << page;
		if( !is_double_byte( page ) )
		{
			EXPECT_EQ( encode( page, 0x1f600 ), 0x1au ) << page;
		}
	}
}

TEST( CodepageNamed, DoubleBytePages )
{
	struct
	{
		int page;
		std::vector<uint8_t> bytes;
		uint32_t code_point;
		size_t length;
	} decodes[] = {
		{ 932, { 0x82, 0xa0 }, 0x3042, 2 },
		{ 932, { 0x81, 0x41 }, 0x3001, 2 },
		{ 932, { 0xb1, 0x41 }, 0xff71, 1 },
		{ 932, { 0xf0, 0x40 }, 0xfffd, 2 },
		{ 932, { 0x80, 0x41 }, 0xfffd, 2 },
		{ 932, { 0xa0, 0x41 }, 0xfffd, 2 },
		{ 932, { 0xfd, 0x41 }, 0xfffd, 2 },
		/* A lead byte before a byte outside the trail range stands alone. */
		{ 932, { 0x81, 0x0a }, 0xfffd, 1 },
		{ 932, { 0x81, 0x3c }, 0xfffd, 1 },
		{ 932, { 0x85, 0x40 }, 0xfffd, 2 },
		{ 932, { 0x82 }, 0xfffd, 1 },
		{ 936, { 0x80, 0x41 }, 0x20ac, 1 },
		{ 936, { 0xd2, 0xbb }, 0x4e00, 2 },
		{ 936, { 0xaa, 0xa1 }, 0xfffd, 2 },
		{ 936, { 0xff, 0x0a }, 0xfffd, 1 },
		{ 949, { 0xb0, 0xa1 }, 0xac00, 2 },
		{ 949, { 0xc9, 0xa1 }, 0xfffd, 2 },
		{ 949, { 0xb0, 0x5b }, 0xfffd, 1 },
		{ 950, { 0xa4, 0x40 }, 0x4e00, 2 },
		{ 950, { 0xa3, 0xe1 }, 0x20ac, 2 },
		{ 950, { 0xf9, 0xfe }, 0x2593, 2 },
		{ 950, { 0xc6, 0xa1 }, 0xfffd, 2 },
		{ 950, { 0xa4, 0x80 }, 0xfffd, 1 },
	};
	// A lead byte followed by an in-range trail byte takes two bytes even when it decodes to
	// U+FFFD. A lead byte before an out-of-range trail byte, or with nothing after it, takes one.
	for( const auto &test_case : decodes )
	{
		SCOPED_TRACE( testing::Message() << test_case.page << " " << std::hex << int( test_case.bytes[ 0 ] ) );
		const decoded result = decode( test_case.page, test_case.bytes );
		EXPECT_EQ( result.result, 1 );
		EXPECT_EQ( result.code_point, test_case.code_point );
		EXPECT_EQ( result.length, test_case.length );
	}
	/* A lead byte before a line feed leaves the line feed to be read. */
	const std::vector<uint8_t> line = { 0x81, 0x0a, 0x41 };
	size_t index = 0;
	error_handle error;
	uint32_t code_point = 0;
	// The first call takes 0x81 alone and moves the index to 1. The second call then reads 0x0a.
	ASSERT_EQ( runic_unicode_character_copy_from_byte_stream( &code_point, line.data(), line.size(), &index, 932, error.get() ), 1 );
	ASSERT_EQ( runic_unicode_character_copy_from_byte_stream( &code_point, line.data(), line.size(), &index, 932, error.get() ), 1 );
	EXPECT_EQ( code_point, 0x0au );
	EXPECT_EQ( index, 2u );

	struct
	{
		int page;
		uint32_t code_point;
		uint32_t bytes;
		size_t size;
	} encodes[] = {
		{ 932, 0x3042, 0xa082, 2 }, { 932, 0x2252, 0xe081, 2 }, { 932, 0xffe2, 0xca81, 2 },
		{ 932, 0x2160, 0x5487, 2 }, { 932, 0x2170, 0xefee, 2 }, { 932, 0x7e8a, 0x40ed, 2 },
		{ 932, 0xa5, 0x1a, 1 }, { 932, 0x1f600, 0x1a, 1 }, { 932, 0xff71, 0xb1, 1 }, { 932, 0xe000, 0x1a, 1 },
		{ 936, 0x20ac, 0x80, 1 }, { 936, 0x4e00, 0xbbd2, 2 },
		{ 949, 0xac00, 0xa1b0, 2 },
		{ 950, 0x5341, 0xcca2, 2 }, { 950, 0x5345, 0xcea2, 2 }, { 950, 0x2550, 0xa4a2, 2 },
	};
	// Byte values are packed first byte low: 0xa082 means 0x82 then 0xa0. U+A5, U+1F600 and U+E000
	// in page 932 all become 0x1a.
	for( const auto &test_case : encodes )
	{
		SCOPED_TRACE( testing::Message() << test_case.page << " U+" << std::hex << test_case.code_point );
		size_t size = 0;
		EXPECT_EQ( encode( test_case.page, test_case.code_point, &size ), test_case.bytes );
		EXPECT_EQ( size, test_case.size );
	}
}

TEST( CodepageNamed, Failures )
{
	error_handle error;
	uint8_t stream[ 4 ] = { 0x41, 0x42, 0x43, 0x44 };
	uint32_t code_point = 0;
	// index is 3, so one byte of the four-byte stream is left.
	size_t index = 3;
	size_t size = 0;

	/* Encoding a pair with one byte of room writes nothing. */
	EXPECT_EQ( runic_unicode_character_copy_to_byte_stream( 0x4e00, stream, 4, &index, 936, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_codepage_windows_936_copy_to_byte_stream: byte stream too small.\n"
	                         "runic_unicode_character_copy_to_byte_stream: unable to copy Unicode character to byte stream." );
	// A failed encode leaves both the index and the remaining byte unchanged.
	EXPECT_EQ( index, 3u );
	EXPECT_EQ( stream[ 3 ], 0x44 );
	error.clear();
	// A single byte fits in the one byte left, so the index moves to 4.
	ASSERT_EQ( runic_unicode_character_copy_to_byte_stream( 0x41, stream, 4, &index, 936, error.get() ), 1 );
	EXPECT_EQ( index, 4u );

	// These five values are all rejected by the decoder and by the size function. 28602 lies
	// between the accepted 28601 and 28603.
	for( int page : { 1200, 65001, 28602, 0, -1 } )
	{
		error.clear();
		// The index is reset to 0, so the position check passes and the page is what fails.
		index = 0;
		EXPECT_EQ( runic_unicode_character_copy_from_byte_stream( &code_point, stream, 4, &index, page, error.get() ), -1 );
		EXPECT_EQ( error.text(), "runic_unicode_character_copy_from_byte_stream: unsupported codepage: " + std::to_string( page ) + "." );
		error.clear();
		EXPECT_EQ( runic_unicode_character_size_to_byte_stream( 0x41, page, &size, error.get() ), -1 );
		EXPECT_EQ( error.text(), "runic_unicode_character_size_to_byte_stream: unsupported codepage: " + std::to_string( page ) + "." );
	}
	/* The index is judged before the code page. */
	error.clear();
	index = 4;
	// With the index at the end, the too-small error comes first and the unsupported page 1200 is
	// never reported.
	EXPECT_EQ( runic_unicode_character_copy_from_byte_stream( &code_point, stream, 4, &index, 1200, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_from_byte_stream: byte stream too small." );
	error.clear();
	// A size of INT64_MAX + 1 exceeds the maximum the encoder accepts.
	EXPECT_EQ( runic_unicode_character_copy_to_byte_stream( 0x41, stream, static_cast<size_t>( INT64_MAX ) + 1, &index, 1252, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_copy_to_byte_stream: invalid byte stream size value exceeds maximum." );
	error.clear();
	EXPECT_EQ( runic_unicode_character_size_to_byte_stream( 0x41, 1252, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_unicode_character_size_to_byte_stream: invalid byte stream character size." );
	error.clear();
	// The per-page decoders check their output pointer as well.
	EXPECT_EQ( runic_codepage_windows_950_copy_from_byte_stream( nullptr, stream, 4, &index, error.get() ), -1 );
	EXPECT_EQ( error.text(), "runic_codepage_windows_950_copy_from_byte_stream: invalid Unicode character." );

	/* The size functions add to the count. */
	size = 5;
	// 5 plus 2 for U+3042 in page 932, plus 1 for U+1F600 written as 0x1a in page 1252, gives 8.
	ASSERT_EQ( runic_codepage_windows_932_unicode_character_size_to_byte_stream( 0x3042, &size, error.get() ), 1 );
	ASSERT_EQ( runic_unicode_character_size_to_byte_stream( 0x1f600, 1252, &size, error.get() ), 1 );
	EXPECT_EQ( size, 8u );
}

/* Every byte of every page, and every pair of the double-byte pages, against
 * Python, with the Windows rules where Python's tables differ. */
TEST( CodepageOracle, DecodersAgreeWithPython )
{
	for( int page : pages )
	{
		SCOPED_TRACE( page );
		const oracle_page &expected = oracle().at( page );
		for( uint32_t byte = 0; byte < 256; byte++ )
		{
			// Lead bytes of double-byte pages are checked in the pair loop below.
			if( is_double_byte( page ) && is_lead( page, byte ) )
			{
				continue;
			}
			// A byte Python leaves undefined must decode to U+FFFD.
			uint32_t code_point = expected.singles[ byte ] == none ? replacement : expected.singles[ byte ];
			if( page == 936 && byte == 0x80 )
			{
				/* Python's gbk lacks the euro sign of Windows 936. */
				code_point = 0x20ac;
			}
			const decoded result = decode( page, { static_cast<uint8_t>( byte ), 0x41 } );
			ASSERT_EQ( result.result, 1 );
			ASSERT_EQ( result.code_point, code_point ) << std::hex << byte;
			ASSERT_EQ( result.length, 1u );
		}
		if( !is_double_byte( page ) )
		{
			continue;
		}
		// Counts pairs that Python defines and that fall outside the user-defined areas.
		size_t defined_pairs = 0;
		for( uint32_t lead = 0x80; lead < 0x100; lead++ )
		{
			if( !is_lead( page, lead ) )
			{
				continue;
			}
			// Every trail value from 0 to 255 is tried. Out-of-range trail bytes must give U+FFFD
			// and a length of 1.
			for( uint32_t trail = 0; trail < 0x100; trail++ )
			{
				const decoded result = decode( page, { static_cast<uint8_t>( lead ), static_cast<uint8_t>( trail ) } );
				ASSERT_EQ( result.result, 1 );
				if( !is_trail( page, trail ) )
				{
					ASSERT_EQ( result.code_point, replacement ) << std::hex << lead << " " << trail;
					ASSERT_EQ( result.length, 1u );
					continue;
				}
				uint32_t code_point = expected.pairs[ ( lead - 0x80 ) * 256 + trail ];
				if( code_point == none || is_user_defined( page, lead, trail ) )
				{
					code_point = replacement;
				}
				else
				{
					defined_pairs++;
				}
				ASSERT_EQ( result.code_point, code_point ) << std::hex << lead << " " << trail;
				ASSERT_EQ( result.length, 2u );
			}
		}
		// These counts fix the size of each decode table. For example, 932 must have exactly 7724
		// defined pairs.
		const std::map<int, size_t> pair_counts = { { 932, 7724 }, { 936, 21791 }, { 949, 17048 }, { 950, 13503 } };
		EXPECT_EQ( defined_pairs, pair_counts.at( page ) );
	}
}

/* Every code point below U+10000 (and three above) through every encoder:
 * the lowest byte sequence that decodes to it, as Python's decoders define
 * them, or 0x1A. Python's own encoders must agree except where the Windows
 * rules say otherwise. */
TEST( CodepageOracle, EncodersAgreeWithPython )
{
	const uint32_t extra_code_points[] = { 0x10000, 0x1f600, 0x10ffff };

	for( int page : pages )
	{
		SCOPED_TRACE( page );
		const oracle_page &expected_page = oracle().at( page );

		/* The lowest sequence per code point: bytes first, then pairs in order. */
		std::map<uint32_t, uint32_t> lowest;
		// emplace keeps the first value for a key. Single bytes therefore win over pairs, and
		// among pairs the one met first (lead ascending, then trail ascending) wins.
		for( uint32_t byte = 0; byte < 256; byte++ )
		{
			uint32_t code_point = expected_page.singles[ byte ];
			// Lead bytes are not characters on their own, so they never become a code point's
			// encoding.
			if( is_double_byte( page ) && is_lead( page, byte ) )
			{
				continue;
			}
			if( page == 936 && byte == 0x80 )
			{
				code_point = 0x20ac;
			}
			if( code_point != none )
			{
				lowest.emplace( code_point, byte );
			}
		}
		// Counts the pairs per code point to find code points with more than one pair.
		std::map<uint32_t, size_t> pairs_per_code_point;
		if( is_double_byte( page ) )
		{
			for( uint32_t lead = 0x80; lead < 0x100; lead++ )
			{
				for( uint32_t trail = 0; trail < 0x100; trail++ )
				{
					const uint32_t code_point = expected_page.pairs[ ( lead - 0x80 ) * 256 + trail ];
					if( is_lead( page, lead ) && is_trail( page, trail ) && !is_user_defined( page, lead, trail ) && code_point != none )
					{
						lowest.emplace( code_point, lead | ( trail << 8 ) );
						pairs_per_code_point[ code_point ]++;
					}
				}
			}
		}
		size_t duplicates = 0;
		for( const auto &[ code_point, count ] : pairs_per_code_point )
		{
			// duplicates counts code points, not surplus pairs.
			duplicates += count > 1 ? 1 : 0;
		}
		size_t python_differences = 0;
		for( uint32_t slot = 0; slot < 0x10003; slot++ )
		{
			const uint32_t code_point = slot < 0x10000 ? slot : extra_code_points[ slot - 0x10000 ];
			const auto found = lowest.find( code_point );
			// A code point with no decodable sequence must encode to 0x1a.
			const uint32_t expected = found != lowest.end() ? found->second : 0x1a;

			// ASSERT returns from the test, so the first code point where an encoder departs ends
			// the run.
			ASSERT_EQ( encode( page, code_point ), expected ) << "U+" << std::hex << code_point;

			const uint32_t python = expected_page.encoded[ slot ];
			if( python != expected )
			{
				/* Python writes another sequence of the same code point (lowest
				 * wins here), a best-fit sequence of another code point (here
				 * encoding is the exact inverse of decoding), a byte that
				 * Windows reads as a lead byte (932: U+0080 and the private-use
				 * U+F8F0-U+F8F3), or a sequence of a user-defined area
				 * (private-use code points). */
				const bool pair = is_double_byte( page ) && python > 0xff && ( python & 0xff ) >= 0x80;
				// Python's packed pair is unpacked as lead = low byte and trail = high byte, then
				// looked up in Python's own decode table.
				const uint32_t python_decoded = pair ? expected_page.pairs[ ( ( python & 0xff ) - 0x80 ) * 256 + ( python >> 8 ) ] : none;
				const bool other_duplicate = pair && python_decoded == code_point;
				const bool best_fit = expected == 0x1a && pair && python_decoded != code_point;
				// Only page 932 may differ because Python wrote a single byte that is a lead byte
				// here.
				const bool lead_byte = page == 932 && python <= 0xff && is_lead( page, python );
				const bool user_defined = python > 0xff && is_user_defined( page, python & 0xff, python >> 8 );
				// Page 936 writes the euro sign as byte 0x80, which Python's gbk table lacks.
				const bool euro = page == 936 && code_point == 0x20ac;
				EXPECT_TRUE( other_duplicate || best_fit || lead_byte || user_defined || euro )
				 << "U+" << std::hex << code_point << " Python " << python << " here " << expected;
				python_differences++;
			}
		}
		// Page 932 has 396 code points with more than one pair, and page 950 has 10. The other
		// pages have none.
		const std::map<int, size_t> duplicate_counts = { { 932, 396 }, { 950, 10 } };
		EXPECT_EQ( duplicates, duplicate_counts.count( page ) != 0 ? duplicate_counts.at( page ) : 0u );
		if( page == 950 )
		{
			/* Python writes U+5341 as A4 51 and U+5345 as A4 CA. */
			EXPECT_EQ( expected_page.encoded[ 0x5341 ], 0x51a4 );
			EXPECT_EQ( expected_page.encoded[ 0x5345 ], 0xcaa4 );
		}
		// Single-byte pages must match Python's encoders exactly.
		if( !is_double_byte( page ) )
		{
			EXPECT_EQ( python_differences, 0u );
		}
	}
}

/* Every code point an encoder writes decodes back to itself, and every
 * defined byte or pair re-encodes to a sequence that decodes the same. */
TEST( CodepageRoundTrip, EveryEncodeTable )
{
	for( int page : pages )
	{
		SCOPED_TRACE( page );
		size_t encodable = 0;
		// Only code points below U+10000 are round-tripped.
		for( uint32_t code_point = 0; code_point < 0x10000; code_point++ )
		{
			size_t size = 0;
			const uint32_t bytes = encode( page, code_point, &size );
			// 0x1a means unmapped, except for U+001A itself, which encodes to that byte.
			if( bytes == 0x1a && code_point != 0x1a )
			{
				continue;
			}
			encodable++;
			// The packed bytes are unpacked in stream order, first byte from the low bits.
			std::vector<uint8_t> data = { static_cast<uint8_t>( bytes ) };
			if( size == 2 )
			{
				data.push_back( static_cast<uint8_t>( bytes >> 8 ) );
			}
			const decoded result = decode( page, data );
			ASSERT_EQ( result.code_point, code_point ) << std::hex << code_point;
			ASSERT_EQ( result.length, size );
		}
		// Each page must encode at least 128 code points.
		EXPECT_GE( encodable, 128u );
	}
}

/* glibc's tables: every byte of every single-byte page, and every pair a
 * double-byte page defines, decoded by iconv one line each. */
std::vector<std::vector<uint32_t>> iconv_lines( const std::string &charset, const std::vector<std::vector<uint8_t>> &sequences )
{
	// Each sequence is followed by a line feed. iconv -c omits what it cannot convert, so an
	// undefined sequence gives an empty line.
	std::vector<uint8_t> input;
	for( const auto &sequence : sequences )
	{
		input.insert( input.end(), sequence.begin(), sequence.end() );
		input.push_back( '\n' );
	}
	int status = 0;
	const std::vector<uint8_t> output = runic_test::run_command( "iconv -c -f " + charset + " -t UTF-32BE", input, &status );
	// Starts with one empty line; each decoded line feed opens the next line.
	std::vector<std::vector<uint32_t>> lines( 1 );
	for( size_t offset = 0; offset + 4 <= output.size(); offset += 4 )
	{
		// UTF-32BE puts the most significant byte first.
		const uint32_t code_point = ( uint32_t( output[ offset ] ) << 24 ) | ( output[ offset + 1 ] << 16 ) | ( output[ offset + 2 ] << 8 ) | output[ offset + 3 ];
		if( code_point == '\n' )
		{
			lines.emplace_back();
		}
		else
		{
			lines.back().push_back( code_point );
		}
	}
	// Trims the empty line after the final line feed, or pads with empty lines if iconv produced
	// fewer.
	lines.resize( sequences.size() );
	return lines;
}

std::string glibc_charset( int page )
{
	switch( page )
	{
		case 20127: return "ASCII";
		case 20866: return "KOI8-R";
		case 21866: return "KOI8-U";
		default: break;
	}
	// 28591 to 28606 map to ISO-8859-1 to ISO-8859-16, for example 28605 becomes ISO-8859-15.
	// Other pages become CP plus the number, such as CP1252.
	if( page >= 28591 )
	{
		return "ISO-8859-" + std::to_string( page - 28590 );
	}
	return "CP" + std::to_string( page );
}

TEST( CodepageOracle, DecodersAgreeWithIconv )
{
	for( int page : pages )
	{
		SCOPED_TRACE( page );
		std::vector<std::vector<uint8_t>> sequences;
		std::vector<uint32_t> ours;
		if( !is_double_byte( page ) )
		{
			// Only the high half is sent to iconv for single-byte pages.
			for( uint32_t byte = 0x80; byte < 0x100; byte++ )
			{
				sequences.push_back( { static_cast<uint8_t>( byte ) } );
			}
		}
		else
		{
			// Only pairs this decoder reads as a defined two-byte character are sent to iconv.
			// Leads start at 0x81 and trail bytes at 0x40.
			for( uint32_t lead = 0x81; lead < 0x100; lead++ )
			{
				for( uint32_t trail = 0x40; trail < 0x100; trail++ )
				{
					const decoded result = decode( page, { static_cast<uint8_t>( lead ), static_cast<uint8_t>( trail ) } );
					if( result.length == 2 && result.code_point != replacement )
					{
						sequences.push_back( { static_cast<uint8_t>( lead ), static_cast<uint8_t>( trail ) } );
					}
				}
			}
		}
		const auto lines = iconv_lines( glibc_charset( page ), sequences );
		size_t agreements = 0;
		for( size_t line = 0; line < sequences.size(); line++ )
		{
			const decoded result = decode( page, sequences[ line ] );
			// U+FFFD is expected as an empty line, since iconv -c drops what it cannot convert.
			const std::vector<uint32_t> expected = result.code_point == replacement ? std::vector<uint32_t> {} : std::vector<uint32_t> { result.code_point };
			EXPECT_EQ( lines[ line ], expected ) << std::hex << int( sequences[ line ][ 0 ] );
			agreements += lines[ line ] == expected ? 1 : 0;
		}
		// Every line must agree, so the count of agreements must equal the number of sequences.
		EXPECT_EQ( agreements, sequences.size() );
	}
}

} // namespace
