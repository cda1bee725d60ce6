/*
 * Tests the LZFSE stream decoder and its frequency-table reader through entry points that return 1
 * on success and -1 on failure, with messages gathered by error_capture. decode wraps
 * lzfse_decompress with a guard byte past the capacity, so every call also checks for overruns and
 * that the in-out size stays untouched on failure. stream_builder assembles streams from block
 * markers, little-endian 32-bit fields and payloads for the table-driven block_rules cases.
 * bit_writer packs variable-length codes least significant bit first for the frequency_code test.
 * Reference fixtures cover whole streams, and argument_checks covers each rejected parameter of
 * the three entry points.
 */
#include "compression/lzfse.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compression/tests/decoder_test_support.h"
#include "core/byte_order.h"

namespace {

using decoder_test::bytes;
using decoder_test::error_capture;
using decoder_test::read_fixture;

// One decoding outcome: the return value, the bytes written (empty on failure) and the error
// messages in the order error_capture holds them.
struct lzfse_result
{
	int result;
	std::vector<uint8_t> output;
	std::vector<std::string> messages;
};

// Runs lzfse_decompress into capacity bytes plus one guard byte. For example, capacity 16
// allocates 17 bytes of 0xa5; index 16 must still hold 0xa5 afterwards, and on success the vector
// is cut to the size the decoder reported.
lzfse_result decode( const std::vector<uint8_t> &input, size_t capacity )
{
	std::vector<uint8_t> output( capacity + 1, 0xa5 );
	// In-out value: carries the capacity in and receives the decoded size on success.
	size_t size = capacity;
	error_capture error;

	/* An empty input still needs a valid pointer. */
	static const uint8_t no_input = 0;
	const uint8_t *data           = input.empty() ? &no_input : input.data();

	const int result = lzfse_decompress( data, input.size(), output.data(), &size, error.handle() );

	// Checked on every call, success or failure, so each case also tests that the decoder stays
	// within its capacity.
	EXPECT_EQ( output[ capacity ], 0xa5 ) << "wrote past the capacity";
	if( result != 1 )
	{
		// On failure the in-out size must still equal the capacity; the output is then emptied so
		// failed cases compare as empty.
		EXPECT_EQ( size, capacity ) << "the size must stay unchanged on failure";
		size = 0;
	}
	output.resize( size );

	return { result, output, error.messages() };
}

/* Builds streams block by block. */
struct stream_builder
{
	std::vector<uint8_t> data;

	stream_builder &text( const std::string &value )
	{
		data.insert( data.end(), value.begin(), value.end() );
		return *this;
	}
	// Appends value as four little-endian bytes, the layout every size field in these streams
	// uses.
	stream_builder &u32( uint32_t value )
	{
		uint8_t field[ 4 ];
		byte_order::store_little_endian<uint32_t>( field, value );
		data.insert( data.end(), field, field + 4 );
		return *this;
	}
	stream_builder &raw( const std::vector<uint8_t> &value )
	{
		data.insert( data.end(), value.begin(), value.end() );
		return *this;
	}
	stream_builder &zeros( size_t count )
	{
		data.insert( data.end(), count, 0 );
		return *this;
	}
	/* A version 2 header: packed fields with the header size in the low 32
	 * bits of the third. */
	stream_builder &v2_header( uint32_t raw_size, uint32_t header_size )
	{
		// Layout: marker, raw size, 16 zero bytes, header size, zero word, which is 32 bytes in
		// all; so a header size of 32 leaves no frequency bytes and 40 leaves 8.
		text( "bvx2" ).u32( raw_size ).zeros( 16 ).u32( header_size ).u32( 0 );
		return *this;
	}
};

// Decodes streams made by a reference encoder and compares them with the matching .bin files; the
// extra 100 bytes of capacity check that the decoder reports the real size instead of filling the
// buffer.
TEST( lzfse, decodes_reference_encoder_samples )
{
	for( const char *name : { "tiny-5", "text-1000", "text-4000", "random-3000", "zeros-2048" } )
	{
		SCOPED_TRACE( name );
		const auto compressed = read_fixture( std::string( "compression/fixtures/lzfse/" ) + name + ".lzfse" );
		const auto expected   = read_fixture( std::string( "compression/fixtures/lzfse/" ) + name + ".bin" );

		const auto decoded = decode( compressed, expected.size() + 100 );

		// Asserting ends this sample on failure and prints the first message raised, which names
		// the check that fired.
		ASSERT_EQ( decoded.result, 1 ) << ( decoded.messages.empty() ? "" : decoded.messages.front() );
		EXPECT_EQ( decoded.output, expected );
	}
}

// This fixture is rejected at its block marker instead of being decoded; the capacity is ample, so
// the failure cannot come from a small buffer.
TEST( lzfse, entropy_coded_sample_is_reported_as_unsupported )
{
	const auto compressed = read_fixture( "compression/fixtures/lzfse/text-9000.lzfse" );
	const auto decoded    = decode( compressed, 9000 * 2 );

	EXPECT_EQ( decoded.result, -1 );
	EXPECT_EQ( decoded.messages, std::vector<std::string>{ "lzfse_decompress: unsupported block marker: 0x32787662." } );
}

// Each case is a hand-built stream and a capacity. An empty messages list means the case must
// succeed with exactly output; otherwise it must fail with exactly those messages in that order,
// so the text pins which check fired.
TEST( lzfse, block_rules )
{
	// A complete five-byte LZVN payload for "abc", as the two blocks case shows by producing
	// "ababc".
	const auto lzvn_abc = bytes( { 0xe3, 'a', 'b', 'c', 0x06 } );

	// Points to note: a stream may end without an end marker; an output filled at a block boundary
	// ends with success before the bytes "junk" are read; an LZVN block cannot copy from an
	// earlier stored block; version 1 needs 762 bytes after its raw size, and 761 are too few;
	// version 2 header sizes 20 and 721 are out of bounds even with 800 more bytes present; header
	// size 33 leaves a one-byte frequency stream, which the table reader rejects.
	const struct
	{
		const char *name;
		std::vector<uint8_t> input;
		// Bytes offered to the decoder; decode puts its guard byte just past them.
		size_t capacity;
		std::string output;                /* when it succeeds */
		std::vector<std::string> messages; /* when it fails */
	} cases[] = {
		{ "stored block", stream_builder().text( "bvx-" ).u32( 3 ).text( "abc" ).text( "bvx$" ).data, 16, "abc", {} },
		{ "stored block without end marker", stream_builder().text( "bvx-" ).u32( 3 ).text( "abc" ).data, 16, "abc", {} },
		{ "two blocks", stream_builder().text( "bvx-" ).u32( 2 ).text( "ab" ).text( "bvxn" ).u32( 3 ).u32( 5 ).raw( lzvn_abc ).text( "bvx$" ).data,
		  16, "ababc", {} },
		{ "output full at a block boundary", stream_builder().text( "bvx-" ).u32( 2 ).text( "ab" ).text( "junk" ).data, 2, "ab", {} },
		{ "empty input", {}, 16, "", {} },
		{ "two bytes", bytes( { 'b', 'v' } ), 16, "", { "lzfse_decompress: compressed data size value too small." } },
		{ "bvx3", stream_builder().text( "bvx3" ).u32( 0 ).data, 16, "",
		  { "lzfse_decompress: unsupported block marker: 0x33787662." } },
		{ "raw size missing", stream_builder().text( "bvx-" ).zeros( 3 ).data, 16, "",
		  { "lzfse_decompress: compressed data size value too small." } },
		{ "stored block beyond the input", stream_builder().text( "bvx-" ).u32( 4 ).text( "abc" ).data, 16, "",
		  { "lzfse_decompress: literal size value exceeds compressed data size." } },
		{ "stored block beyond the output", stream_builder().text( "bvx-" ).u32( 3 ).text( "abc" ).data, 2, "",
		  { "lzfse_decompress: literal size value exceeds uncompressed data size." } },
		{ "lzvn payload size missing", stream_builder().text( "bvxn" ).u32( 3 ).zeros( 2 ).data, 16, "",
		  { "lzfse_decompress: compressed data size value too small." } },
		{ "lzvn payload beyond the input", stream_builder().text( "bvxn" ).u32( 3 ).u32( 6 ).raw( lzvn_abc ).data, 16, "",
		  { "lzfse_decompress: payload size value exceeds compressed data size." } },
		{ "lzvn raw size beyond the output", stream_builder().text( "bvxn" ).u32( 3 ).u32( 5 ).raw( lzvn_abc ).data, 2, "",
		  { "lzfse_decompress: raw size value exceeds uncompressed data size." } },
		{ "lzvn block producing less than its raw size", stream_builder().text( "bvxn" ).u32( 4 ).u32( 5 ).raw( lzvn_abc ).data,
		  16, "", { "lzfse_decompress: mismatch in LZVN uncompressed data size ( 3 != 4 )." } },
		{ "lzvn block failing", stream_builder().text( "bvxn" ).u32( 4 ).u32( 1 ).raw( bytes( { 0x70 } ) ).data, 16, "",
		  { "lzvn_decompress: invalid oppcode: 0x70.", "lzfse_decompress: unable to decompress LZVN compressed data." } },
		{ "lzvn block cannot reach an earlier block",
		  stream_builder().text( "bvx-" ).u32( 1 ).text( "a" ).text( "bvxn" ).u32( 3 ).u32( 1 ).raw( bytes( { 0xf3 } ) ).data, 16, "",
		  { "lzvn_decompress: invalid distance value zero.", "lzfse_decompress: unable to decompress LZVN compressed data." } },
		{ "version 1 header cut short", stream_builder().text( "bvx1" ).u32( 10 ).zeros( 761 ).data, 16, "",
		  { "lzfse_decompress: compressed data size value too small." } },
		{ "version 1 block", stream_builder().text( "bvx1" ).u32( 10 ).zeros( 762 ).text( "bvx-" ).data, 16, "",
		  { "lzfse_decompress: unsupported block marker: 0x31787662." } },
		{ "version 2 packed fields cut short", stream_builder().text( "bvx2" ).u32( 10 ).zeros( 23 ).data, 16, "",
		  { "lzfse_decompress: compressed data size value too small." } },
		{ "version 2 header size 20", stream_builder().v2_header( 10, 20 ).data, 16, "",
		  { "lzfse_decompress: invalid header size value out of bounds." } },
		{ "version 2 header size 721", stream_builder().v2_header( 10, 721 ).zeros( 800 ).data, 16, "",
		  { "lzfse_decompress: invalid header size value out of bounds." } },
		{ "version 2 header size 33", stream_builder().v2_header( 10, 33 ).zeros( 1 ).data, 16, "",
		  { "lzfse_decode_frequency_table_stream: invalid bit stream size value out of bounds.",
		    "lzfse_decompress: unable to decode frequency table data." } },
		{ "version 2 frequencies beyond the input", stream_builder().v2_header( 10, 40 ).zeros( 7 ).data, 16, "",
		  { "lzfse_decompress: compressed data size value too small." } },
		{ "version 2 block without frequencies", stream_builder().v2_header( 10, 32 ).text( "bvx$" ).data, 16, "",
		  { "lzfse_decompress: unsupported block marker: 0x32787662." } },
		{ "version 2 block", stream_builder().v2_header( 10, 40 ).zeros( 8 ).text( "bvx$" ).data, 16, "",
		  { "lzfse_decompress: unsupported block marker: 0x32787662." } },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		const auto decoded = decode( test_case.input, test_case.capacity );

		// An empty messages list selects the success branch, so no success case can also list
		// messages.
		if( test_case.messages.empty() )
		{
			ASSERT_EQ( decoded.result, 1 ) << ( decoded.messages.empty() ? "" : decoded.messages.front() );
			EXPECT_EQ( std::string( decoded.output.begin(), decoded.output.end() ), test_case.output );
		}
		else
		{
			// Messages are compared whole and in order, so an inner decoder's message (lzvn_ or
			// the frequency reader) must precede the lzfse_decompress one.
			EXPECT_EQ( decoded.result, -1 );
			EXPECT_EQ( decoded.messages, test_case.messages );
		}
	}
}

/* Writes codes least significant bit first, as the frequency decoder reads. */
struct bit_writer
{
	std::vector<uint8_t> data;
	// Holds bit_count pending bits, fewer than 8 after each put, so a code of up to 32 bits
	// shifted by at most 7 still fits in 64 bits.
	uint64_t accumulator = 0;
	int bit_count        = 0;

	void put( uint32_t value, int count )
	{
		// New bits go above the pending ones; for example, with 3 bits pending, the 2-bit code 0x2
		// lands in bits 3 and 4.
		accumulator |= static_cast<uint64_t>( value ) << bit_count;
		bit_count   += count;
		// Emits each complete byte from the low end, which keeps the stream least significant bit
		// first.
		while( bit_count >= 8 )
		{
			data.push_back( static_cast<uint8_t>( accumulator ) );
			accumulator >>= 8;
			bit_count    -= 8;
		}
	}
	// Pads the last partial byte with zero high bits; pending bits are not cleared.
	std::vector<uint8_t> finish()
	{
		if( bit_count > 0 )
		{
			data.push_back( static_cast<uint8_t>( accumulator ) );
		}
		return data;
	}
};

// Writes one code per table entry and checks that the decoder restores the values in order. Entry
// index takes codes[index * 7 % 12], and because 7 and 12 share no factor every code is used; for
// example, index 1 takes the 5-bit code for 7 and index 2 takes the 3-bit code for 2, so code
// lengths change from entry to entry.
TEST( lzfse, frequency_code )
{
	/* The code, by its low bits: 00 -> 0, 10 -> 1, 001 -> 2, 101 -> 3,
	 * 00011 -> 4, ..., xxxx0111 -> 8 + x, xxxxxxxxxx1111 -> 24 + x. */
	const struct
	{
		uint16_t value;
		uint32_t code;
		// Bit length of code. For example, 0x3fff over 14 bits has low bits 1111 and x = 0x3ff =
		// 1023, giving 24 + 1023 = 1047; 0xf7 over 8 bits has low bits 0111 and x = 15, giving 8 +
		// 15 = 23.
		int size;
	} codes[] = {
		{ 0, 0x0, 2 }, { 1, 0x2, 2 }, { 2, 0x1, 3 }, { 3, 0x5, 3 }, { 4, 0x03, 5 }, { 5, 0x0b, 5 },
		{ 6, 0x13, 5 }, { 7, 0x1b, 5 }, { 8, 0x07, 8 }, { 23, 0xf7, 8 }, { 24, 0x0f, 14 }, { 1047, 0x3fff, 14 },
	};
	bit_writer writer;
	std::vector<uint16_t> expected;

	for( size_t index = 0; index < LZFSE_NUMBER_OF_FREQUENCIES; index++ )
	{
		const auto &code = codes[ ( index * 7 ) % std::size( codes ) ];
		writer.put( code.code, code.size );
		expected.push_back( code.value );
	}
	const auto stream = writer.finish();
	// Prefilled with 0xffff, which no expected value (at most 1047) equals, so an entry left
	// unwritten would fail the comparison.
	std::vector<uint16_t> table( LZFSE_NUMBER_OF_FREQUENCIES, 0xffff );
	error_capture error;

	ASSERT_EQ( lzfse_decode_frequency_table_stream( stream.data(), stream.size(), table.data(), error.handle() ), 1 );
	EXPECT_EQ( table, expected );

	/* Past the end of the bytes the codes read as zeros. */
	const auto short_stream = bytes( { 0x02, 0x00, 0x00, 0x00 } );
	// 0x02 begins with bits 10, which decode to 1 for entry 0; every later code reads 00 and
	// decodes to 0, both inside the four bytes and past them.
	ASSERT_EQ( lzfse_decode_frequency_table_stream( short_stream.data(), short_stream.size(), table.data(), error.handle() ), 1 );
	EXPECT_EQ( table[ 0 ], 1 );
	EXPECT_EQ( std::count( table.begin() + 1, table.end(), 0 ), static_cast<std::ptrdiff_t>( LZFSE_NUMBER_OF_FREQUENCIES - 1 ) );
}

// Each case calls one entry point with one bad argument and records the result and first message
// when the array is built; the last case passes valid arguments to lzfse_decompress_block and must
// succeed.
TEST( lzfse, argument_checks )
{
	const uint8_t input[ 8 ] = {};
	uint16_t table[ LZFSE_NUMBER_OF_FREQUENCIES ];
	uint8_t output[ 8 ];
	size_t size   = sizeof( output );
	size_t offset = 0;
	size_t output_offset = 0;
	// Just above INT64_MAX, so it trips the exceeds-maximum checks on sizes.
	const size_t too_large = static_cast<size_t>( INT64_MAX ) + 1;

	struct check
	{
		int result;
		std::string message;
	};
	// Runs a call with a fresh error capture and keeps the result with the first message, or an
	// empty string if none was raised.
	const auto run = [ & ]( auto call ) {
		error_capture error;
		const int result = call( error.handle() );
		return check{ result, error.first() };
	};
	const struct
	{
		check outcome;
		const char *message;
	} cases[] = {
		{ run( [ & ]( auto e ) { return lzfse_decompress( nullptr, 1, output, &size, e ); } ), "lzfse_decompress: invalid compressed data." },
		{ run( [ & ]( auto e ) { return lzfse_decompress( input, too_large, output, &size, e ); } ),
		  "lzfse_decompress: invalid compressed data size value exceeds maximum." },
		{ run( [ & ]( auto e ) { return lzfse_decompress( input, 8, nullptr, &size, e ); } ), "lzfse_decompress: invalid uncompressed data." },
		{ run( [ & ]( auto e ) { return lzfse_decompress( input, 8, output, nullptr, e ); } ),
		  "lzfse_decompress: invalid uncompressed data size." },
		{ run( [ & ]( auto e ) { size_t large = too_large; return lzfse_decompress( input, 8, output, &large, e ); } ),
		  "lzfse_decompress: invalid uncompressed data size value exceeds maximum." },
		{ run( [ & ]( auto e ) { return lzfse_decode_frequency_table_stream( nullptr, 4, table, e ); } ),
		  "lzfse_decode_frequency_table_stream: invalid bit stream." },
		{ run( [ & ]( auto e ) { return lzfse_decode_frequency_table_stream( input, 3, table, e ); } ),
		  "lzfse_decode_frequency_table_stream: invalid bit stream size value out of bounds." },
		{ run( [ & ]( auto e ) { return lzfse_decode_frequency_table_stream( input, 4, nullptr, e ); } ),
		  "lzfse_decode_frequency_table_stream: invalid frequency table." },
		{ run( [ & ]( auto e ) { return lzfse_decompress_block( nullptr, 8, &offset, output, 8, &output_offset, e ); } ),
		  "lzfse_decompress_block: invalid compressed data." },
		{ run( [ & ]( auto e ) { return lzfse_decompress_block( input, 7, &offset, output, 8, &output_offset, e ); } ),
		  "lzfse_decompress_block: invalid compressed data size value out of bounds." },
		{ run( [ & ]( auto e ) { return lzfse_decompress_block( input, 8, nullptr, output, 8, &output_offset, e ); } ),
		  "lzfse_decompress_block: invalid compressed offset." },
		{ run( [ & ]( auto e ) { size_t beyond = 1; return lzfse_decompress_block( input, 8, &beyond, output, 8, &output_offset, e ); } ),
		  "lzfse_decompress_block: invalid compressed data offset value out of bounds." },
		{ run( [ & ]( auto e ) { return lzfse_decompress_block( input, 8, &offset, nullptr, 8, &output_offset, e ); } ),
		  "lzfse_decompress_block: invalid uncompressed data." },
		{ run( [ & ]( auto e ) { return lzfse_decompress_block( input, 8, &offset, output, too_large, &output_offset, e ); } ),
		  "lzfse_decompress_block: invalid uncompressed data size value exceeds maximum." },
		{ run( [ & ]( auto e ) { return lzfse_decompress_block( input, 8, &offset, output, 8, nullptr, e ); } ),
		  "lzfse_decompress_block: invalid uncompressed offset." },
		{ run( [ & ]( auto e ) { size_t beyond = 9; return lzfse_decompress_block( input, 8, &offset, output, 8, &beyond, e ); } ),
		  "lzfse_decompress_block: invalid uncompressed data offset value out of bounds." },
		{ run( [ & ]( auto e ) { return lzfse_decompress_block( input, 8, &offset, output, 8, &output_offset, e ); } ), nullptr },
	};
	for( const auto &test_case : cases )
	{
		// A null message marks the one case that must succeed.
		if( test_case.message == nullptr )
		{
			EXPECT_EQ( test_case.outcome.result, 1 );
			continue;
		}
		// Streams the expected message so a failing result shows which case it was.
		EXPECT_EQ( test_case.outcome.result, -1 ) << test_case.message;
		EXPECT_EQ( test_case.outcome.message, test_case.message );
	}
	// None of the calls may move the two offsets; the final successful call over eight input bytes
	// leaves both at zero.
	EXPECT_EQ( offset, 0u );
	EXPECT_EQ( output_offset, 0u );
}

} // namespace
