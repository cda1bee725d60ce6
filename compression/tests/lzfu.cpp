/*
 * Tests the LZFU decoder and its size query against fixtures, a fixed byte-for-byte stream and
 * hand-built headers. lzfu_stream writes the 16-byte header (compressed size, uncompressed size,
 * signature, and the payload's CRC unless one is given) in front of a payload. decode runs
 * lzfu_decompress with a guard byte and keeps the in-out size even on failure, because the decoder
 * reports the size it needed there. capture_notifications sends verbose output to a temporary file
 * so the printed header fields and the size-mismatch notice can be checked. Argument checks cover
 * each rejected parameter, the compressor entry point included.
 */
#include "compression/lzfu.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compression/crc32.h"
#include "compression/tests/decoder_test_support.h"
#include "core/byte_order.h"
#include "core/tattle.h"

namespace {

using decoder_test::bytes;
using decoder_test::error_capture;
using decoder_test::read_fixture;

// Signature values stored little-endian at header offset 8; signature_lzfu marks compressed
// payloads and signature_mela stored ones, as the stored data cases show.
constexpr uint32_t signature_lzfu = 0x75465a4c;
constexpr uint32_t signature_mela = 0x414c454d;

/* A header over the payload; the CRC is the payload's unless given. */
std::vector<uint8_t> lzfu_stream( const std::vector<uint8_t> &payload, uint32_t uncompressed_size,
                                  uint32_t signature = signature_lzfu, int64_t crc = -1 )
{
	uint32_t payload_crc = 0;
	if( crc < 0 )
	{
		// An empty payload still passes a valid pointer, to a one-byte buffer, with a size of
		// zero.
		EXPECT_EQ( crc32_calculate( &payload_crc, payload.empty() ? bytes( { 0 } ).data() : payload.data(),
		                            payload.size(), 0, 1, nullptr ), 1 );
	}
	else
	{
		// A given CRC is written as is, so cases can set a wrong or arbitrary value.
		payload_crc = static_cast<uint32_t>( crc );
	}
	std::vector<uint8_t> stream( 16 );
	// The compressed size counts the payload plus the 12 header bytes after this field. For
	// example, a 7-byte payload gives 19 and a 23-byte stream; the worked example's 45 matches its
	// 49 bytes.
	byte_order::store_little_endian<uint32_t>( &( stream[ 0 ] ), static_cast<uint32_t>( payload.size() + 12 ) );
	byte_order::store_little_endian<uint32_t>( &( stream[ 4 ] ), uncompressed_size );
	byte_order::store_little_endian<uint32_t>( &( stream[ 8 ] ), signature );
	byte_order::store_little_endian<uint32_t>( &( stream[ 12 ] ), payload_crc );
	stream.insert( stream.end(), payload.begin(), payload.end() );
	return stream;
}

struct lzfu_result
{
	int result;
	size_t size;
	std::vector<uint8_t> output;
	std::vector<std::string> messages;
};

// Runs lzfu_decompress into capacity bytes plus one guard byte. size is returned from failed calls
// too: a 42-byte buffer for 43 bytes of text comes back with 43.
lzfu_result decode( const std::vector<uint8_t> &input, size_t capacity )
{
	std::vector<uint8_t> output( capacity + 1, 0xa5 );
	size_t size = capacity;
	error_capture error;

	const int result = lzfu_decompress( input.data(), input.size(), output.data(), &size, error.handle() );

	EXPECT_EQ( output[ capacity ], 0xa5 ) << "wrote past the capacity";
	// Output is kept only on success, so failed cases compare as empty text.
	output.resize( result == 1 ? size : 0 );

	return { result, size, output, error.messages() };
}

// Decodes fixtures from another compressor, then checks that the size query agrees with the length
// of the text.
TEST( lzfu, decodes_fixtures_of_an_independent_compressor )
{
	for( const char *name : { "example", "letter", "report" } )
	{
		SCOPED_TRACE( name );
		const auto compressed = read_fixture( std::string( "compression/fixtures/lzfu/" ) + name + ".lzfu" );
		const auto expected   = read_fixture( std::string( "compression/fixtures/lzfu/" ) + name + ".rtf" );

		/* Exactly the text, which fits a buffer of its own size. */
		const auto decoded = decode( compressed, expected.size() );
		ASSERT_EQ( decoded.result, 1 ) << ( decoded.messages.empty() ? "" : decoded.messages.front() );
		EXPECT_EQ( decoded.output, expected );

		size_t size = 0;
		error_capture error;
		ASSERT_EQ( lzfu_get_uncompressed_data_size( compressed.data(), compressed.size(), &size, error.handle() ), 1 );
		EXPECT_EQ( size, expected.size() );
	}
}

TEST( lzfu, worked_example_of_the_format_description )
{
	const auto compressed = bytes( {
		0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1, 0xc5, 0xc7, 0xa7,
		0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32, 0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20,
		0x68, 0x65, 0x6c, 0x09, 0x00, 0x20, 0x62, 0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f,
		0xa0 } );
	const std::string text = "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n";

	// 43 is the length of text: the header's uncompressed size and exactly the capacity needed.
	const auto decoded = decode( compressed, 43 );
	ASSERT_EQ( decoded.result, 1 );
	EXPECT_EQ( std::string( decoded.output.begin(), decoded.output.end() ), text );

	/* A buffer below the header's size fails before anything else and
	 * reports the size needed, even with a damaged payload. */
	auto damaged = compressed;
	// Flips one bit in the payload (offset 20 is past the 16-byte header) so that its CRC no
	// longer matches the header.
	damaged[ 20 ] ^= 0x01;
	const auto too_small = decode( damaged, 42 );
	EXPECT_EQ( too_small.result, -1 );
	// The size needed comes from the header, not from decoding the damaged payload.
	EXPECT_EQ( too_small.size, 43u );
	EXPECT_EQ( too_small.messages, std::vector<std::string>{ "lzfu_decompress: uncompressed data too small." } );

	/* A damaged payload fails on its CRC before anything is decoded. */
	uint32_t damaged_crc = 0;
	// Recomputes the CRC over the damaged payload from offset 16. The message gives the header's
	// value first (the same number the verbose test prints) and this one second.
	ASSERT_EQ( crc32_calculate( &damaged_crc, &( damaged[ 16 ] ), damaged.size() - 16, 0, 1, nullptr ), 1 );
	const auto mismatch = decode( damaged, 64 );
	EXPECT_EQ( mismatch.result, -1 );
	// Size stays at the capacity because the CRC check fails before any decoding.
	EXPECT_EQ( mismatch.size, 64u );
	EXPECT_EQ( mismatch.messages, std::vector<std::string>{ "lzfu_decompress: mismatch in crc ( 2814887409 != "
	                                                         + std::to_string( damaged_crc ) + " )." } );
}

TEST( lzfu, payload_rules )
{
	// A zero control byte followed by eight literal bytes, which the first case decodes to
	// "abcdefgh".
	const auto literals = bytes( { 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h' } );
	/* Two literals, then a reference to offset 207 of length 3 that copies
	 * "ab" and the 'a' just written, then the end marker: a reference to the
	 * write position, 207 + 5 = 212. */
	const auto with_end = bytes( { 0x0c, 'a', 'b', 0x0c, 0xf1, 0x0d, 0x40 } );

	// size is the in-out value after the call: it stays at the capacity for header failures,
	// becomes the header's uncompressed size when the output is too small (5 for the reference
	// case with capacity 3), and is 0 for a reference cut short. Stored data copies only the
	// header's size, so a 12-byte payload with size 5 gives "hello".
	const struct
	{
		const char *name;
		std::vector<uint8_t> input;
		size_t capacity;
		int result;
		size_t size;
		std::string output;
		std::vector<std::string> messages;
	} cases[] = {
		{ "literals only, no end marker", lzfu_stream( literals, 8 ), 8, 1, 8, "abcdefgh", {} },
		{ "reference then end marker", lzfu_stream( with_end, 5 ), 5, 1, 5, "ababa", {} },
		{ "bytes after the end marker are not decoded", lzfu_stream( [ & ] {
			  // A byte after the end marker; it must not appear in the output, and the size stays
			  // 5.
			  auto payload = with_end;
			  payload.push_back( 'z' );
			  return payload;
		  }(), 5 ), 5, 1, 5, "ababa", {} },
		{ "preset dictionary", lzfu_stream( bytes( { 0x01, 0x00, 0x03 } ), 5 ), 5, 1, 5, "{\\rtf", {} },
		{ "literal beyond the capacity", lzfu_stream( literals, 4 ), 4, -1, 4, "",
		  { "lzfu_decompress: uncompressed data too small." } },
		{ "reference beyond the capacity", lzfu_stream( with_end, 3 ), 3, -1, 5, "",
		  { "lzfu_decompress: uncompressed data too small." } },
		{ "reference cut after its first byte", lzfu_stream( bytes( { 0x01, 0x41 } ), 2 ), 8, -1, 0, "",
		  { "lzfu_decompress: missing compressed data." } },
		{ "data shorter than the header", bytes( { 0x0c, 0, 0, 0, 0, 0, 0, 0, 'L', 'Z', 'F', 'u', 0, 0, 0 } ), 8, -1, 8, "",
		  { "lzfu_decompress: compressed data size value too small." } },
		{ "compressed size below 12", [] {
			  auto stream = lzfu_stream( {}, 0 );
			  // Sets the compressed size to 11, one below the 12 header bytes it must at least
			  // count.
			  stream[ 0 ] = 11;
			  return stream;
		  }(), 8, -1, 8, "", { "lzfu_decompress: invalid lzfu header compressed data size value out of bounds." } },
		{ "compressed size beyond the data", [ & ] {
			  auto stream = lzfu_stream( literals, 8 );
			  // Drops the last payload byte, so the header's compressed size reaches past the
			  // data.
			  stream.pop_back();
			  return stream;
		  }(), 8, -1, 8, "", { "lzfu_decompress: invalid lzfu header compressed data size value out of bounds." } },
		{ "unsupported signature", lzfu_stream( literals, 8, 0x12345678 ), 8, -1, 8, "",
		  { "lzfu_decompress: unsupported compression signature: 0x12345678." } },
		{ "stored data", lzfu_stream( bytes( "hello, world" ), 5, signature_mela, 0 ), 5, 1, 5, "hello", {} },
		{ "stored data ignores the CRC", lzfu_stream( bytes( "hello" ), 5, signature_mela, 0x1234 ), 8, 1, 5, "hello", {} },
		{ "stored data larger than its payload", lzfu_stream( bytes( "hello" ), 6, signature_mela, 0 ), 8, -1, 8, "",
		  { "lzfu_decompress: uncompressed data size value exceeds compressed data size." } },
		{ "stored data beyond the capacity", lzfu_stream( bytes( "hello" ), 5, signature_mela, 0 ), 4, -1, 5, "",
		  { "lzfu_decompress: uncompressed data too small." } },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		const auto decoded = decode( test_case.input, test_case.capacity );

		EXPECT_EQ( decoded.result, test_case.result );
		EXPECT_EQ( decoded.size, test_case.size );
		EXPECT_EQ( std::string( decoded.output.begin(), decoded.output.end() ), test_case.output );
		EXPECT_EQ( decoded.messages, test_case.messages );
	}
}

// The query returns the header's uncompressed size even when walking the payload gives another; it
// still fails where the decoder fails, on a truncated reference, a stored size beyond its payload
// or an unsupported signature.
TEST( lzfu, uncompressed_data_size_walks_like_the_decoder )
{
	const auto with_end = bytes( { 0x0c, 'a', 'b', 0x0c, 0xf1, 0x0d, 0x40 } );

	const struct
	{
		const char *name;
		std::vector<uint8_t> input;
		int result;
		size_t size;
		std::string message;
	} cases[] = {
		{ "header size", lzfu_stream( with_end, 5 ), 1, 5, "" },
		{ "header size even when the walk differs", lzfu_stream( with_end, 9 ), 1, 9, "" },
		{ "stored data", lzfu_stream( bytes( "hello" ), 5, signature_mela, 0 ), 1, 5, "" },
		{ "stored data larger than its payload", lzfu_stream( bytes( "hello" ), 6, signature_mela, 0 ), -1, 0,
		  "lzfu_get_uncompressed_data_size: uncompressed data size value exceeds compressed data size." },
		{ "reference cut after its first byte", lzfu_stream( bytes( { 0x01, 0x41 } ), 2 ), -1, 0,
		  "lzfu_get_uncompressed_data_size: missing compressed data." },
		{ "unsupported signature", lzfu_stream( with_end, 5, 0x12345678 ), -1, 0,
		  "lzfu_get_uncompressed_data_size: unsupported compression signature: 0x12345678." },
		{ "data shorter than the header", bytes( { 1, 2, 3 } ), -1, 0,
		  "lzfu_get_uncompressed_data_size: compressed data size value too small." },
		{ "compressed size beyond the data", [ & ] {
			  auto stream = lzfu_stream( with_end, 5 );
			  // Drops two payload bytes, so the header's compressed size reaches past the data.
			  stream.resize( stream.size() - 2 );
			  return stream;
		  }(), -1, 0, "lzfu_get_uncompressed_data_size: invalid lzfu header compressed data size value out of bounds." },
	};
	for( const auto &test_case : cases )
	{
		SCOPED_TRACE( test_case.name );
		size_t size = 0;
		error_capture error;

		EXPECT_EQ( lzfu_get_uncompressed_data_size( test_case.input.data(), test_case.input.size(), &size, error.handle() ),
		           test_case.result );
		// Every failing case here leaves size at 0, unlike the decoder, which keeps the capacity.
		EXPECT_EQ( size, test_case.size );
		EXPECT_EQ( error.first(), test_case.message );
	}
	/* The unsupported signature is a runtime failure here, an argument
	 * failure in the decoder. */
	const auto foreign = lzfu_stream( with_end, 5, 0x12345678 );
	size_t size        = 0;
	error_capture error;
	ASSERT_EQ( lzfu_get_uncompressed_data_size( foreign.data(), foreign.size(), &size, error.handle() ), -1 );
	// The failure must carry the runtime domain and the unsupported-value code, not only the
	// message text.
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE ) );
}

// Sends verbose notifications to a temporary file while call runs, then reads the file back.
// Verbose mode and the stream are reset before reading, so later tests print nothing.
std::string capture_notifications( const std::function<void()> &call )
{
	FILE *stream = std::tmpfile();
	EXPECT_NE( stream, nullptr );
	EXPECT_EQ( tattle_stream_set( stream, nullptr ), 1 );
	tattle_verbose_set( 1 );
	call();
	tattle_verbose_set( 0 );
	tattle_stream_set( nullptr, nullptr );

	std::string text;
	// Rewinds first, because writing left the position at the end of the file.
	std::rewind( stream );
	for( int character = std::fgetc( stream ); character != EOF; character = std::fgetc( stream ) )
	{
		text.push_back( static_cast<char>( character ) );
	}
	std::fclose( stream );
	return text;
}

TEST( lzfu, verbose_output )
{
	const auto example = read_fixture( "compression/fixtures/lzfu/example.lzfu" );
	std::vector<uint8_t> output( 43 );
	size_t size = output.size();

	EXPECT_EQ( capture_notifications( [ & ] {
		           // No error handle is passed; the expected text is the four header fields
		           // printed in verbose mode.
		           EXPECT_EQ( lzfu_decompress( example.data(), example.size(), output.data(), &size, nullptr ), 1 );
	           } ),
	           "lzfu_decompress: lzfu header compressed data size\t: 45\n"
	           "lzfu_decompress: lzfu header uncompressed data size\t: 43\n"
	           "lzfu_decompress: lzfu header signature\t\t\t: 0x0875465a4c\n"
	           "lzfu_decompress: lzfu header crc\t\t\t: 2814887409\n" );

	auto larger = example;
	// Raises the header's uncompressed size to 50 while the payload still decodes to 43 bytes. The
	// query prints the mismatch, succeeds anyway and returns the header's 50.
	larger[ 4 ] = 50;
	EXPECT_EQ( capture_notifications( [ & ] {
		           EXPECT_EQ( lzfu_get_uncompressed_data_size( larger.data(), larger.size(), &size, nullptr ), 1 );
	           } ),
	           "lzfu_get_uncompressed_data_size: mismatch in uncompressed data size (in header: 50 != required: 43).\n" );
	EXPECT_EQ( size, 50u );
}

// Each call passes one bad argument and must return -1 with the expected first message.
TEST( lzfu, argument_checks )
{
	const uint8_t input[ 16 ] = {};
	uint8_t output[ 4 ];
	size_t size            = sizeof( output );
	const size_t too_large = static_cast<size_t>( INT64_MAX ) + 1;

	// Checks the -1 result inside the helper and returns the first message, so each line only
	// compares text.
	const auto message = [ & ]( auto call ) {
		error_capture error;
		EXPECT_EQ( call( error.handle() ), -1 );
		return error.first();
	};
	EXPECT_EQ( message( [ & ]( auto e ) { return lzfu_decompress( input, 16, nullptr, &size, e ); } ),
	           "lzfu_decompress: invalid uncompressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return lzfu_decompress( input, 16, output, nullptr, e ); } ),
	           "lzfu_decompress: invalid uncompressed data size." );
	EXPECT_EQ( message( [ & ]( auto e ) { return lzfu_decompress( nullptr, 16, output, &size, e ); } ),
	           "lzfu_decompress: invalid compressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return lzfu_decompress( input, too_large, output, &size, e ); } ),
	           "lzfu_decompress: invalid compressed data size value exceeds maximum." );
	EXPECT_EQ( message( [ & ]( auto e ) { return lzfu_get_uncompressed_data_size( nullptr, 16, &size, e ); } ),
	           "lzfu_get_uncompressed_data_size: invalid compressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return lzfu_get_uncompressed_data_size( input, too_large, &size, e ); } ),
	           "lzfu_get_uncompressed_data_size: invalid compressed data size value exceeds maximum." );
	EXPECT_EQ( message( [ & ]( auto e ) { return lzfu_get_uncompressed_data_size( input, 16, nullptr, e ); } ),
	           "lzfu_get_uncompressed_data_size: invalid uncompressed data size." );
	EXPECT_EQ( message( [ & ]( auto e ) { return lzfu_compress( output, 4, nullptr, &size, e ); } ),
	           "lzfu_compress: invalid compressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return lzfu_compress( output, 4, output, nullptr, e ); } ),
	           "lzfu_compress: invalid compressed data size." );
	EXPECT_EQ( message( [ & ]( auto e ) { return lzfu_compress( nullptr, 4, output, &size, e ); } ),
	           "lzfu_compress: invalid uncompressed data." );
	EXPECT_EQ( message( [ & ]( auto e ) { return lzfu_compress( output, too_large, output, &size, e ); } ),
	           "lzfu_compress: invalid uncompressed data size value exceeds maximum." );
	EXPECT_EQ( message( [ & ]( auto e ) { return lzfu_compress( output, 4, output, &size, e ); } ),
	           "lzfu_compress: NOT IMPLEMENTED YET" );
}

} // namespace
