/*
 * Tests three decoders: mssearch_decode, a size-keyed scrambler that is its own inverse; the
 * run-length UTF-16 expansion with its size query; and byte-indexed decompression of prefix-coded
 * literals and matches. The byte-indexed tests feed it fixtures and streams built by
 * byte_index_builder, which assigns canonical codes from a symbol-to-size map, packs bits most
 * significant first into 16-bit little-endian words and lays out the size field, the 256-byte
 * nibble table, the words and any extra bytes. descramble and decompress wrap the calls, capturing
 * error messages, and decompress also guards the byte past the capacity.
 */
#include "compression/mssearch.h"

#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compression/tests/decoder_test_support.h"

namespace {

using decoder_test::bytes;
using decoder_test::error_capture;
using decoder_test::read_fixture;

// Decodes into a buffer of the encoded size; empty values point at a static byte so no null
// pointer reaches mssearch_decode, which rejects null data.
std::vector<uint8_t> descramble( const std::vector<uint8_t> &encoded )
{
	std::vector<uint8_t> decoded( encoded.size() );
	static uint8_t no_data = 0;
	error_capture error;

	EXPECT_EQ( mssearch_decode( decoded.empty() ? &no_data : decoded.data(), decoded.size(),
	                            encoded.empty() ? &no_data : encoded.data(), encoded.size(), error.handle() ), 1 )
	    << error.first();
	return decoded;
}

// For eight zero bytes the key is 8 ^ 0x4A7C92E6 = 0x4A7C92EE, so byte 0 is 0xee, byte 1 is 0x92 ^
// 1 = 0x93, and byte 4 reuses key byte 0xee with index 4 to give 0xea.
TEST( mssearch_decode, values_of_a_python_scrambler )
{
	/* Python: key = (len(d) & 0xFFFFFFFF) ^ 0x4A7C92E6;
	 * bytes(b ^ ((key >> 8 * (i % 4)) & 0xFF) ^ (i % 256) for i, b in enumerate(d)) */
	EXPECT_EQ( descramble( std::vector<uint8_t>( 8, 0 ) ), bytes( { 0xee, 0x93, 0x7e, 0x49, 0xea, 0x97, 0x7a, 0x4d } ) );
	// Here key = 5 ^ 0x4A7C92E6 = 0x4A7C92E3, so byte 0 is 0 ^ 0xe3 ^ 0 = 0xe3 and byte 1 is 1 ^
	// 0x92 ^ 1 = 0x92, the index term cancelling the data byte.
	EXPECT_EQ( descramble( bytes( { 0, 1, 2, 3, 4 } ) ), bytes( { 0xe3, 0x92, 0x7c, 0x4a, 0xe3 } ) );

	std::vector<uint8_t> long_value( 300 );
	for( size_t index = 0; index < long_value.size(); index++ )
	{
		long_value[ index ] = static_cast<uint8_t>( index * 31 );
	}
	const auto decoded = descramble( long_value );
	// At index 250 the data is 250 * 31 mod 256 = 0x46, the key 300 ^ 0x4A7C92E6 = 0x4A7C93CA
	// gives key byte 0x7c for 250 mod 4 = 2, and 0x46 ^ 0x7c ^ 0xfa = 0xc0; the range runs past
	// index 255, where the index term wraps while the key byte keeps cycling.
	EXPECT_EQ( std::vector<uint8_t>( decoded.begin() + 250, decoded.begin() + 262 ),
	           bytes( { 0xc0, 0xd4, 0xb2, 0xcd, 0x40, 0x54, 0xca, 0x8d, 0x40, 0x14, 0xb2, 0x0d } ) );
}

TEST( mssearch_decode, is_its_own_inverse_and_depends_on_the_size )
{
	std::mt19937 random( 5 );
	// Sizes 0, 37 and on to 592 include the empty value and sizes that are not multiples of four.
	for( size_t size = 0; size < 600; size += 37 )
	{
		std::vector<uint8_t> value( size );
		for( auto &byte : value )
		{
			byte = static_cast<uint8_t>( random() );
		}
		EXPECT_EQ( descramble( descramble( value ) ), value );
	}
	// The same four leading bytes decode differently at sizes 4 and 8, since the size enters the
	// key.
	const auto four  = descramble( bytes( { 1, 2, 3, 4 } ) );
	const auto eight = descramble( bytes( { 1, 2, 3, 4, 0, 0, 0, 0 } ) );
	EXPECT_NE( std::vector<uint8_t>( eight.begin(), eight.begin() + 4 ), four );
}

TEST( mssearch_decode, argument_checks )
{
	uint8_t data[ 4 ] = {};
	// Runs one call with a fresh capture, expects -1 and returns the first message.
	const auto message = [ & ]( auto call ) {
		error_capture error;
		EXPECT_EQ( call( error.handle() ), -1 );
		return error.first();
	};
	// Arguments are the decoded buffer and size, then the encoded buffer and size; a decoded size
	// smaller than the encoded one fails.
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_decode( data, 3, data, 4, e ); } ), "mssearch_decode: data size value too small." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_decode( data, 4, nullptr, 4, e ); } ), "mssearch_decode: invalid encoded data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_decode( nullptr, 4, data, 4, e ); } ), "mssearch_decode: invalid decoded data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_decode( data, 4, data, static_cast<size_t>( INT64_MAX ) + 1, e ); } ),
	           "mssearch_decode: invalid encoded data size value exceeds maximum." );
}

TEST( mssearch_run_length, expands_runs )
{
	// Layout read from these cases: each run starts with a count byte and a high byte, then each
	// following low byte becomes one UTF-16 character, low byte then high byte. A count longer
	// than the bytes left is cut to them, a count of 0 yields nothing, a run header missing its
	// high byte ends the string, and fewer than three bytes give an empty string.
	const struct
	{
		const char *name;
		std::vector<uint8_t> compressed;
		std::vector<uint8_t> expected;
	} cases[] = {
		{ "one run", bytes( { 0x03, 0x00, 0x41, 0x42, 0x43 } ), bytes( { 0x41, 0x00, 0x42, 0x00, 0x43, 0x00 } ) },
		{ "count cut to the bytes there", bytes( { 0x05, 0x00, 0x41, 0x42 } ), bytes( { 0x41, 0x00, 0x42, 0x00 } ) },
		{ "two runs with high bytes", bytes( { 0x02, 0x04, 0x10, 0x11, 0x01, 0xd8, 0x3d } ),
		  bytes( { 0x10, 0x04, 0x11, 0x04, 0x3d, 0xd8 } ) },
		{ "empty run", bytes( { 0x00, 0x30, 0x01, 0x00, 0x5a } ), bytes( { 0x5a, 0x00 } ) },
		{ "one byte", bytes( { 0x03 } ), {} },
		{ "two bytes", bytes( { 0x03, 0x00 } ), {} },
		{ "run ending before its high byte", bytes( { 0x01, 0x00, 0x41, 0x02 } ), bytes( { 0x41, 0x00 } ) },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		// 99 is overwritten, so the size check proves the query stored its result.
		size_t size = 99;
		error_capture error;

		ASSERT_EQ( mssearch_get_run_length_uncompressed_utf16_string_size( test_case.compressed.data(), test_case.compressed.size(),
		                                                                   &size, error.handle() ), 1 );
		ASSERT_EQ( size, test_case.expected.size() );

		// The marker past size checks that the expansion writes only the size it was given.
		std::vector<uint8_t> stream( size + 1, 0xa5 );
		ASSERT_EQ( mssearch_decompress_run_length_compressed_utf16_string( stream.data(), size, test_case.compressed.data(),
		                                                                   test_case.compressed.size(), error.handle() ), 1 );
		EXPECT_EQ( stream[ size ], 0xa5 );
		stream.resize( size );
		EXPECT_EQ( stream, test_case.expected );
	}
	/* A stream without room for the next character fails. */
	const auto three = bytes( { 0x03, 0x00, 0x41, 0x42, 0x43 } );
	// Three characters need six bytes, so a size of 5 must fail.
	uint8_t stream[ 6 ];
	error_capture error;
	EXPECT_EQ( mssearch_decompress_run_length_compressed_utf16_string( stream, 5, three.data(), three.size(), error.handle() ), -1 );
	EXPECT_EQ( error.first(), "mssearch_decompress_run_length_compressed_utf16_string: uncompressed data size value too small." );
}

TEST( mssearch_run_length, argument_checks )
{
	uint8_t data[ 4 ] = {};
	size_t size       = 0;
	// One past INT64_MAX, the smallest size every call rejects as exceeding the maximum.
	const size_t too_large = static_cast<size_t>( INT64_MAX ) + 1;
	const auto message = [ & ]( auto call ) {
		error_capture error;
		EXPECT_EQ( call( error.handle() ), -1 );
		return error.first();
	};
	const std::string size_name   = "mssearch_get_run_length_uncompressed_utf16_string_size";
	const std::string expand_name = "mssearch_decompress_run_length_compressed_utf16_string";

	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_get_run_length_uncompressed_utf16_string_size( nullptr, 4, &size, e ); } ),
	           size_name + ": invalid compressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_get_run_length_uncompressed_utf16_string_size( data, too_large, &size, e ); } ),
	           size_name + ": invalid compressed data size value exceeds maximum." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_get_run_length_uncompressed_utf16_string_size( data, 4, nullptr, e ); } ),
	           size_name + ": invalid uncompressed data size." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_decompress_run_length_compressed_utf16_string( nullptr, 4, data, 4, e ); } ),
	           expand_name + ": invalid uncompressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_decompress_run_length_compressed_utf16_string( data, too_large, data, 4, e ); } ),
	           expand_name + ": invalid uncompressed data size value exceeds maximum." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_decompress_run_length_compressed_utf16_string( data, 4, nullptr, 4, e ); } ),
	           expand_name + ": invalid compressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_decompress_run_length_compressed_utf16_string( data, 4, data, too_large, e ); } ),
	           expand_name + ": invalid compressed data size value exceeds maximum." );
}

/* Byte-index data made by hand: canonical codes from the given sizes (the
 * usual assignment: by size, then by symbol), written most significant bit
 * first into 16-bit little-endian words, with extra bytes placed after a
 * given word. */
struct byte_index_builder
{
	// Maps symbols 0 to 511, the range the 256-byte nibble table covers, to code sizes; symbols
	// left out have size 0.
	std::map<int, int> code_sizes; /* symbol -> size */
	// words holds completed 16-bit words; pending keeps up to 15 bits not yet filling one;
	// bits_written counts every bit, padding included.
	std::vector<uint16_t> words;
	uint32_t pending    = 0;
	int pending_bits    = 0;
	size_t bits_written = 0;

	explicit byte_index_builder( std::map<int, int> sizes ) : code_sizes( std::move( sizes ) ) {}

	// For each size from 1 to 15, symbols of that size in increasing order take consecutive codes,
	// then the code doubles before the next size. With 'a' of size 1 and 'b' of size 2: 'a' gets
	// 0, the code becomes 1 then 2, 'b' gets 0b10, and 0b11 stays unassigned.
	std::map<int, std::pair<uint32_t, int>> codes() const
	{
		std::map<int, std::pair<uint32_t, int>> result;
		uint32_t code = 0;
		for( int size = 1; size <= 15; size++ )
		{
			for( const auto &[ symbol, symbol_size ] : code_sizes )
			{
				if( symbol_size == size )
				{
					result[ symbol ] = { code++, size };
				}
			}
			code <<= 1;
		}
		return result;
	}
	// Appends the low count bits of value, most significant first; each group of 16 bits becomes
	// one word with its first bit on top.
	void bits( uint32_t value, int count )
	{
		for( int bit = count - 1; bit >= 0; bit-- )
		{
			pending = ( pending << 1 ) | ( ( value >> bit ) & 1 );
			if( ++pending_bits == 16 )
			{
				words.push_back( static_cast<uint16_t>( pending ) );
				pending      = 0;
				pending_bits = 0;
			}
		}
		bits_written += static_cast<size_t>( count );
	}
	// Recomputes the whole code table per symbol; at throws for a symbol without a size.
	void symbol( int value )
	{
		const auto code = codes().at( value );
		bits( code.first, code.second );
	}
	/* The payload: size field, code sizes, words (padded to a multiple of
	 * 16 bits and to at least two words), then the extra bytes. */
	std::vector<uint8_t> payload( uint16_t uncompressed_size, size_t word_count, const std::vector<uint8_t> &extra = {} )
	{
		// Zero bits fill the last word and then add whole words until word_count is reached.
		while( pending_bits != 0 || words.size() < word_count )
		{
			bits( 0, 1 );
		}
		// The size field, low byte first, then one byte per symbol pair: the size of symbol 2i in
		// the low nibble and of 2i + 1 in the high nibble.
		std::vector<uint8_t> data = { static_cast<uint8_t>( uncompressed_size ), static_cast<uint8_t>( uncompressed_size >> 8 ) };
		for( int index = 0; index < 256; index++ )
		{
			const int low  = code_sizes.count( 2 * index ) ? code_sizes.at( 2 * index ) : 0;
			const int high = code_sizes.count( 2 * index + 1 ) ? code_sizes.at( 2 * index + 1 ) : 0;
			data.push_back( static_cast<uint8_t>( low | ( high << 4 ) ) );
		}
		for( const uint16_t word : words )
		{
			data.push_back( static_cast<uint8_t>( word ) );
			data.push_back( static_cast<uint8_t>( word >> 8 ) );
		}
		data.insert( data.end(), extra.begin(), extra.end() );
		return data;
	}
};

struct byte_index_result
{
	int result;
	std::vector<uint8_t> output;
	std::string message;
	// Counts every message recorded, so a case can require exactly one failure message.
	size_t message_count;
};

// The buffer has one guarded byte past capacity; fill lets a test tell untouched bytes from
// written ones.
byte_index_result decompress( const std::vector<uint8_t> &compressed, size_t capacity, uint8_t fill = 0xa5 )
{
	std::vector<uint8_t> output( capacity + 1, fill );
	error_capture error;

	const int result = mssearch_decompress_byte_indexed_compressed_data( output.data(), capacity, compressed.data(),
	                                                                     compressed.size(), error.handle() );
	EXPECT_EQ( output[ capacity ], fill ) << "wrote past the capacity";
	output.resize( capacity );
	return { result, output, error.first(), error.messages().size() };
}

TEST( mssearch_byte_index, decodes_xpress_chunks_of_wimlib )
{
	/* mixed has 15 to 28 codes at each of the sizes 11, 12 and 13: trees
	 * with many nodes per level. */
	for( const char *name : { "text", "mixed", "runs" } )
	{
		SCOPED_TRACE( name );
		const auto compressed = read_fixture( std::string( "compression/fixtures/mssearch/" ) + name + ".byteindex" );
		const auto expected   = read_fixture( std::string( "compression/fixtures/mssearch/" ) + name + ".bin" );

		size_t size = 0;
		error_capture error;
		// The size query must report the original size before the data is decoded at exactly that
		// capacity.
		ASSERT_EQ( mssearch_get_byte_index_uncompressed_size( compressed.data(), compressed.size(), &size, error.handle() ), 1 );
		ASSERT_EQ( size, expected.size() );

		const auto decoded = decompress( compressed, size );
		ASSERT_EQ( decoded.result, 1 ) << decoded.message;
		EXPECT_EQ( decoded.output, expected );
	}
}

TEST( mssearch_byte_index, codes_of_up_to_15_bits )
{
	/* Sizes 1 to 14 for 'A' to 'N', 15 for 'O' and for the end symbol 256:
	 * a complete code whose longest codes walk five tree steps. */
	std::map<int, int> sizes;
	// Sizes 1 to 14 plus two of 15 fill the code space exactly: 1/2 + ... + 1/2^14 leaves 1/2^14,
	// which the two 15-bit codes use up.
	for( int index = 0; index < 14; index++ )
	{
		sizes[ 'A' + index ] = index + 1;
	}
	sizes[ 'O' ] = 15;
	sizes[ 256 ] = 15;

	byte_index_builder builder( sizes );
	const std::string text = "ONMLKJIHGFEDCBA";
	for( const char character : text )
	{
		builder.symbol( character );
	}
	builder.symbol( 256 );

	/* The decoder reads two words ahead, so the data ends one word after
	 * the word that holds the end symbol's last bit. */
	const size_t word_count = ( builder.bits_written + 15 ) / 16 + 1;
	const auto decoded      = decompress( builder.payload( static_cast<uint16_t>( text.size() ), word_count ), text.size() );

	ASSERT_EQ( decoded.result, 1 ) << decoded.message;
	EXPECT_EQ( std::string( decoded.output.begin(), decoded.output.end() ), text );
}

TEST( mssearch_byte_index, matches_and_lengths )
{
	/* 'a' has code 0, the match symbol 256 + 0x0F (length nibble 15, no
	 * offset bits) code 1: "a", then a match of 15 + extra byte + 3 at
	 * distance 1. The extra length bytes follow the first two words. */
	byte_index_builder extended( { { 'a', 1 }, { 256 + 0x0f, 1 } } );
	extended.bits( 0b01, 2 );
	// Length nibble 15 plus the extra byte 10 plus 3 gives 28 copies at distance 1 after the
	// literal 'a', so 29 a's in all.
	const auto with_byte = extended.payload( 29, 2, bytes( { 10 } ) );

	const auto decoded = decompress( with_byte, 29 );
	ASSERT_EQ( decoded.result, 1 ) << decoded.message;
	EXPECT_EQ( decoded.output, std::vector<uint8_t>( 29, 'a' ) );

	const struct
	{
		const char *name;
		std::vector<uint8_t> extra;
		uint16_t size;
		std::string message;
		size_t message_count;
	} cases[] = {
		{ "length word below 270", bytes( { 255, 0x0d, 0x01 } ), 300,
		  "mssearch_decompress_byte_indexed_compressed_data: invalid compression size value out of bounds.", 1 },
		{ "length word 65535 passes no bound", bytes( { 255, 0xff, 0xff } ), 65535,
		  "mssearch_decompress_byte_indexed_compressed_data: uncompressed data size value too small.", 1 },
		{ "length word missing", bytes( { 255, 0x0d } ), 300,
		  "mssearch_decompress_byte_indexed_compressed_data: compressed data size value too small.", 1 },
	};
	// Length byte 255 calls for a 16-bit word after it, low byte first: 0x0d 0x01 is 269, below
	// 270; 0xff 0xff passes the bounds but the match does not fit the 65535-byte output; a lone
	// 0x0d leaves the word incomplete. Each must record exactly one message.
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		byte_index_builder builder( { { 'a', 1 }, { 256 + 0x0f, 1 } } );
		builder.bits( 0b01, 2 );
		const auto result = decompress( builder.payload( test_case.size, 2, test_case.extra ), test_case.size );
		EXPECT_EQ( result.result, -1 );
		EXPECT_EQ( result.message, test_case.message );
		EXPECT_EQ( result.message_count, test_case.message_count );
	}
}

TEST( mssearch_byte_index, length_byte_beyond_the_data )
{
	/* Sixteen literals use up the first word; the match symbol's refill
	 * then reads the last word, and its length byte is missing. */
	byte_index_builder builder( { { 'a', 1 }, { 256 + 0x0f, 1 } } );
	builder.bits( 0, 16 );
	builder.bits( 1, 1 );

	// Seventeen bits pad to two words, and word count 3 adds a zero third word with no extra bytes
	// after it.
	const auto result = decompress( builder.payload( 100, 3 ), 100 );
	EXPECT_EQ( result.result, -1 );
	EXPECT_EQ( result.message, "mssearch_decompress_byte_indexed_compressed_data: compressed data size value too small." );
}

TEST( mssearch_byte_index, invalid_streams )
{
	const std::string name = "mssearch_decompress_byte_indexed_compressed_data: ";

	/* 'a' 0 and 'b' 10 leave the prefix 11 without a code; with the table
	 * filled from its top, the unassigned entries are those of prefix 00. */
	byte_index_builder incomplete( { { 'a', 1 }, { 'b', 2 } } );
	incomplete.bits( 0b00, 2 );

	byte_index_builder literals( { { 'a', 1 }, { 'b', 1 } } );
	// Three 'a' literals: the size field 2 is too small for them, and a size field of 9 exceeds
	// the capacity 8, both failing the same way.
	literals.bits( 0b000, 3 );

	byte_index_builder early_match( { { 'a', 1 }, { 256, 1 } } );
	// Symbol 256 comes first as a match, with no output yet to copy from.
	early_match.bits( 0b1, 1 );

	// Three codes of size 1 oversubscribe the code space, and a single code is rejected as well.
	byte_index_builder three_of_size_one( { { 'a', 1 }, { 'b', 1 }, { 'c', 1 } } );
	byte_index_builder one_code( { { 'a', 1 } } );
	byte_index_builder two_codes( { { 'a', 1 }, { 'b', 1 } } );

	const struct
	{
		const char *name;
		std::vector<uint8_t> compressed;
		size_t capacity;
		std::string message;
	} cases[] = {
		{ "unassigned table entry", incomplete.payload( 8, 3 ), 8, name + "compression value table index value exceeds maximum." },
		{ "literal beyond the size field", literals.payload( 2, 3 ), 8, name + "uncompressed data size value too small." },
		{ "size field beyond the capacity", literals.payload( 9, 3 ), 8, name + "uncompressed data size value too small." },
		{ "match before any output", early_match.payload( 8, 3 ), 8,
		  name + "compression offset value exceeds uncompressed data iterator." },
		{ "three codes of size 1", three_of_size_one.payload( 8, 3 ), 8, name + "nibble count value exceeds maximum." },
		{ "only one code", one_code.payload( 8, 3 ), 8, name + "first nibble count table entry value exceeds maximum." },
		{ "code sizes only", [ & ] {
			  // two_codes.payload( 8, 2 ) is 2 + 256 + 4 = 262 bytes; 258 keeps just the size
			  // field and the nibble table, and 261 cuts the last word to one byte.
			  auto payload = two_codes.payload( 8, 2 );
			  payload.resize( 258 );
			  return payload;
		  }(), 8, name + "compressed data size value too small." },
		{ "bit stream cut short", [ & ] {
			  auto payload = two_codes.payload( 8, 2 );
			  payload.resize( 261 );
			  return payload;
		  }(), 8, name + "compressed data size value too small." },
		{ "code sizes cut short", bytes( { 8, 0, 0x11 } ), 8, name + "compressed data size value too small." },
		{ "one byte", bytes( { 8 } ), 8, name + "compressed data size value too small." },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		const auto result = decompress( test_case.compressed, test_case.capacity );
		EXPECT_EQ( result.result, -1 );
		EXPECT_EQ( result.message, test_case.message );
	}
	/* Decoding stops once the last word is read: the third word comes in
	 * with the 17th code of one bit. The rest of the buffer keeps what it
	 * held. */
	byte_index_builder alternating( { { 'a', 1 }, { 'b', 1 } } );
	// 48 bits of 0101 repeated decode as a, b in turn, since 'a' has code 0 and 'b' code 1, and
	// fill exactly three words.
	alternating.bits( 0x55555555UL, 32 );
	alternating.bits( 0x5555, 16 );

	// Fill 0x5a marks bytes the decoder leaves alone; only the first 17 change and the call still
	// returns 1.
	const auto partial = decompress( alternating.payload( 100, 3 ), 100, 0x5a );
	ASSERT_EQ( partial.result, 1 ) << partial.message;
	std::string expected;
	for( int index = 0; index < 17; index++ )
	{
		expected.push_back( index % 2 == 0 ? 'a' : 'b' );
	}
	expected.append( 100 - 17, 0x5a );
	EXPECT_EQ( std::string( partial.output.begin(), partial.output.end() ), expected );
}

TEST( mssearch_byte_index, survives_random_code_sizes )
{
	/* Random nibbles: every table the checks accept must decode or fail
	 * without touching memory outside it (the sanitizers watch). */
	std::mt19937 random( 42 );
	for( int round = 0; round < 2000; round++ )
	{
		// The size field 200, the nibble table, and 64 random bytes that make 32 words.
		std::vector<uint8_t> payload( 2 + 256 + 64 );
		payload[ 0 ] = 200;
		for( size_t index = 2; index < payload.size(); index++ )
		{
			payload[ index ] = static_cast<uint8_t>( random() );
		}
		/* Few codes and short sizes make the checks pass more often. */
		for( size_t index = 2; index < 258; index++ )
		{
			// Each nibble byte keeps its random value with chance 1 in 8.
			if( random() % 8 != 0 )
			{
				payload[ index ] = 0;
			}
		}
		( void ) decompress( payload, 200 );
	}
}

TEST( mssearch_byte_index, argument_checks )
{
	uint8_t data[ 4 ] = {};
	size_t size       = 0;
	const size_t too_large = static_cast<size_t>( INT64_MAX ) + 1;
	const auto message = [ & ]( auto call ) {
		error_capture error;
		EXPECT_EQ( call( error.handle() ), -1 );
		return error.first();
	};
	const std::string size_name   = "mssearch_get_byte_index_uncompressed_size";
	const std::string decode_name = "mssearch_decompress_byte_indexed_compressed_data";

	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_get_byte_index_uncompressed_size( nullptr, 4, &size, e ); } ),
	           size_name + ": invalid compressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_get_byte_index_uncompressed_size( data, too_large, &size, e ); } ),
	           size_name + ": invalid compressed data size value exceeds maximum." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_get_byte_index_uncompressed_size( data, 4, nullptr, e ); } ),
	           size_name + ": invalid uncompressed data size." );
	// One byte cannot hold the two-byte size field.
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_get_byte_index_uncompressed_size( data, 1, &size, e ); } ),
	           size_name + ": compressed data size value too small." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_decompress_byte_indexed_compressed_data( nullptr, 4, data, 4, e ); } ),
	           decode_name + ": invalid uncompressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_decompress_byte_indexed_compressed_data( data, too_large, data, 4, e ); } ),
	           decode_name + ": invalid uncompressed data size value exceeds maximum." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_decompress_byte_indexed_compressed_data( data, 4, nullptr, 4, e ); } ),
	           decode_name + ": invalid compressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return mssearch_decompress_byte_indexed_compressed_data( data, 4, data, too_large, e ); } ),
	           decode_name + ": invalid compressed data size value exceeds maximum." );
}

} // namespace
