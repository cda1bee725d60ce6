/* The argument checks that open the public compression entries: each bad
 * argument alone gives the entry's own message, domain and code, and all of
 * them bad at once show which check the entry makes first. */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compression/adc.h"
#include "compression/ascii7.h"
#include "compression/basalt_lznt1.h"
#include "compression/basalt_lzx.h"
#include "compression/basalt_lzxpress.h"
#include "compression/deflate.h"
#include "compression/lzfse.h"
#include "compression/lzfu.h"
#include "compression/lzvn.h"
#include "compression/mssearch.h"
#include "compression/tests/decoder_test_support.h"

using decoder_test::error_capture;

namespace {

// The value given for every oversized size argument; entries reject it as exceeding their maximum,
// or, for LZXPRESS, as out of bounds.
constexpr uint64_t too_large = static_cast<uint64_t>( INT64_MAX ) + 1;

// A failure as an entry should report it: check_entry puts the entry's name and a colon before
// text, and code is matched in the arguments domain.
struct expected
{
	std::string text; /* after the entry's name */
	int32_t code;     /* in the arguments domain */
};

// The six failures the entries share; which one a bad place gives depends on where the adapter
// below puts that place among the entry's own arguments.
const expected null_compressed { "invalid compressed data.", MISHAP_ARGUMENT_ERROR_INVALID_VALUE };
const expected large_compressed { "invalid compressed data size value exceeds maximum.", MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM };
const expected null_compressed_size { "invalid compressed data size.", MISHAP_ARGUMENT_ERROR_INVALID_VALUE };
const expected null_uncompressed { "invalid uncompressed data.", MISHAP_ARGUMENT_ERROR_INVALID_VALUE };
const expected large_uncompressed { "invalid uncompressed data size value exceeds maximum.", MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM };
const expected null_uncompressed_size { "invalid uncompressed data size.", MISHAP_ARGUMENT_ERROR_INVALID_VALUE };

/* Four arguments, each either good or bad; an entry maps them onto its own. */
struct arguments
{
	// bad[i] makes an adapter pass a null pointer or too_large in place i; all false passes the
	// good buffers and sizes.
	bool bad[ 4 ];
};

using entry_call = std::function<int( const arguments &, mishap_error_t ** )>;

// checks holds one failure per place tried alone, and its length sets how many places are tried
// (three for the size queries); first is compared only as the first message when all four places
// are bad.
struct entry_case
{
	const char *name;
	entry_call call;
	std::vector<expected> checks; /* the failure for each bad argument alone, in argument order */
	expected first;               /* with all arguments bad */
};

// Two passes. Each listed place bad on its own must give -1 and exactly one message with the
// expected domain and code, which shows the good arguments passed. Then all places bad at once
// must give -1 with the expected first message, which shows which check the entry makes first.
void check_entry( const entry_case &entry )
{
	SCOPED_TRACE( entry.name );

	for( size_t index = 0; index < entry.checks.size(); index++ )
	{
		// A fresh value per place, so exactly one place is bad.
		arguments given {};
		given.bad[ index ] = true;
		error_capture error;

		ASSERT_EQ( entry.call( given, error.handle() ), -1 ) << "argument " << index;
		EXPECT_EQ( error.messages(), std::vector<std::string> { std::string( entry.name ) + ": " + entry.checks[ index ].text } )
		    << "argument " << index;
		EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, entry.checks[ index ].code ) ) << "argument " << index;
	}
	error_capture error;

	ASSERT_EQ( entry.call( arguments { { true, true, true, true } }, error.handle() ), -1 );
	EXPECT_EQ( error.first(), std::string( entry.name ) + ": " + entry.first.text );
}

/* Buffers behind the good arguments: two bytes of data (LZXPRESS wants two
 * or more), room for 16. */
uint8_t input[ 2 ]   = { 0, 0 };
uint8_t output[ 16 ] = {};

/* Compressed data, its size, the output, the address of its capacity. */
template <typename Size>
entry_call decompressor( int ( *decompress )( const uint8_t *, Size, uint8_t *, Size *, mishap_error_t ** ) )
{
	// Place 3 turns the capacity into too_large to reach the maximum check; the capacity is a
	// local, so each call starts from 16.
	return [ decompress ]( const arguments &given, mishap_error_t **error ) {
		Size capacity = given.bad[ 3 ] ? static_cast<Size>( too_large ) : 16;
		Size *size    = &capacity;

		/* The fourth argument is bad twice over: a null address, tried
		 * alone through a huge capacity below. */
		if( given.bad[ 0 ] && given.bad[ 1 ] && given.bad[ 2 ] && given.bad[ 3 ] )
		{
			size = nullptr;
		}
		// A compressed size of 2 when good, so the two-byte minimum of LZXPRESS holds and only the
		// chosen place fails.
		return decompress( given.bad[ 0 ] ? nullptr : input, given.bad[ 1 ] ? static_cast<Size>( too_large ) : 2,
		                   given.bad[ 2 ] ? nullptr : output, size, error );
	};
}

/* The same entries with a null capacity address as the fourth argument. */
template <typename Size>
entry_call decompressor_without_size( int ( *decompress )( const uint8_t *, Size, uint8_t *, Size *, mishap_error_t ** ) )
{
	// Here place 3 is the null capacity address, so lists built for this adapter end with the
	// invalid size message instead of the maximum one.
	return [ decompress ]( const arguments &given, mishap_error_t **error ) {
		Size capacity = 16;

		return decompress( given.bad[ 0 ] ? nullptr : input, given.bad[ 1 ] ? static_cast<Size>( too_large ) : 2,
		                   given.bad[ 2 ] ? nullptr : output, given.bad[ 3 ] ? nullptr : &capacity, error );
	};
}

/* Uncompressed data, its size, the compressed buffer, the address of its size. */
template <typename Size>
entry_call compressor( int ( *compress )( const uint8_t *, Size, uint8_t *, Size *, mishap_error_t ** ) )
{
	// The uncompressed size is 1 when good, inside the two-byte input buffer, with room for 16
	// compressed bytes.
	return [ compress ]( const arguments &given, mishap_error_t **error ) {
		Size size = 16;

		return compress( given.bad[ 0 ] ? nullptr : input, given.bad[ 1 ] ? static_cast<Size>( too_large ) : 1,
		                 given.bad[ 2 ] ? nullptr : output, given.bad[ 3 ] ? nullptr : &size, error );
	};
}

/* Compressed data, its size, the address of the uncompressed size. */
entry_call size_query( int ( *query )( const uint8_t *, size_t, size_t *, mishap_error_t ** ) )
{
	// Only three places are used; the fourth, set when all are bad, changes nothing.
	return [ query ]( const arguments &given, mishap_error_t **error ) {
		size_t size = 0;

		return query( given.bad[ 0 ] ? nullptr : input, given.bad[ 1 ] ? static_cast<size_t>( too_large ) : 1,
		              given.bad[ 2 ] ? nullptr : &size, error );
	};
}

/* The output and its size by value, then the compressed data and its size. */
entry_call expander( int ( *expand )( uint8_t *, size_t, const uint8_t *, size_t, mishap_error_t ** ) )
{
	// Both sizes go in by value, so places 1 and 3 are oversized sizes and no size address is
	// tested.
	return [ expand ]( const arguments &given, mishap_error_t **error ) {
		return expand( given.bad[ 0 ] ? nullptr : output, given.bad[ 1 ] ? static_cast<size_t>( too_large ) : 16,
		               given.bad[ 2 ] ? nullptr : input, given.bad[ 3 ] ? static_cast<size_t>( too_large ) : 1, error );
	};
}

// Fixes the third argument at 6 so deflate_compress fits the five-argument shape compressor takes;
// its messages still carry the name deflate_compress.
int deflate_compress_default( const uint8_t *uncompressed_data, uint64_t uncompressed_data_size, uint8_t *compressed_data,
                              uint64_t *compressed_data_size, mishap_error_t **error )
{
	return deflate_compress( uncompressed_data, uncompressed_data_size, 6, compressed_data, compressed_data_size, error );
}

TEST( ArgumentChecks, DecompressionEntries )
{
	// With all places bad, each entry here reports null compressed data first, so it checks that
	// argument before the others.
	const std::vector<expected> checks = { null_compressed, large_compressed, null_uncompressed, large_uncompressed };

	const std::vector<entry_case> entries = {
		{ "deflate_decompress", decompressor( deflate_decompress ), checks, null_compressed },
		{ "deflate_decompress_zlib", decompressor( deflate_decompress_zlib ), checks, null_compressed },
		{ "basalt_lzx_decompress", decompressor( basalt_lzx_decompress ), checks, null_compressed },
		{ "lzfse_decompress", decompressor( lzfse_decompress ), checks, null_compressed },
		{ "lzvn_decompress", decompressor( lzvn_decompress ), checks, null_compressed },
		{ "adc_decompress", decompressor( adc_decompress ), checks, null_compressed },
		/* Sizes below 2 are out of bounds too. */
		{ "basalt_lzxpress_decompress", decompressor( basalt_lzxpress_decompress ),
		  { null_compressed, { "invalid compressed data size value out of bounds.", MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS },
		    null_uncompressed, large_uncompressed },
		  null_compressed },
	};
	for( const auto &entry : entries )
	{
		check_entry( entry );
	}
	/* The null capacity address, and the entries without a capacity check. */
	const std::vector<expected> without_capacity = { null_compressed, large_compressed, null_uncompressed, null_uncompressed_size };

	// lzfu_decompress reports the null output first, so it checks the output before the compressed
	// data, unlike the other entries in this list.
	const std::vector<entry_case> without_size = {
		{ "deflate_decompress", decompressor_without_size( deflate_decompress ), without_capacity, null_compressed },
		{ "basalt_lzx_decompress", decompressor_without_size( basalt_lzx_decompress ), without_capacity, null_compressed },
		{ "lzvn_decompress", decompressor_without_size( lzvn_decompress ), without_capacity, null_compressed },
		{ "basalt_lznt1_decompress", decompressor_without_size( basalt_lznt1_decompress ), without_capacity, null_compressed },
		{ "lzfu_decompress", decompressor_without_size( lzfu_decompress ), without_capacity, null_uncompressed },
	};
	for( const auto &entry : without_size )
	{
		check_entry( entry );
	}
}

TEST( ArgumentChecks, OtherEntries )
{
	// Compressors report the null input first, except lzfu_compress, which reports the null
	// compressed buffer first; size queries report the compressed data first, and the expanders,
	// which take the output first, report it first.
	const std::vector<entry_case> entries = {
		{ "basalt_lznt1_compress", compressor( basalt_lznt1_compress ),
		  { null_uncompressed, large_uncompressed, null_compressed, null_compressed_size }, null_uncompressed },
		{ "basalt_lzxpress_compress", compressor( basalt_lzxpress_compress ),
		  { null_uncompressed, large_uncompressed, null_compressed, null_compressed_size }, null_uncompressed },
		{ "deflate_compress", compressor( deflate_compress_default ),
		  { null_uncompressed, large_uncompressed, null_compressed, null_compressed_size }, null_uncompressed },
		{ "lzfu_compress", compressor( lzfu_compress ),
		  { null_uncompressed, large_uncompressed, null_compressed, null_compressed_size }, null_compressed },
		{ "lzfu_get_uncompressed_data_size", size_query( lzfu_get_uncompressed_data_size ),
		  { null_compressed, large_compressed, null_uncompressed_size }, null_compressed },
		{ "ascii7_get_uncompressed_data_size", size_query( ascii7_get_uncompressed_data_size ),
		  { null_compressed, large_compressed, null_uncompressed_size }, null_compressed },
		{ "mssearch_get_run_length_uncompressed_utf16_string_size", size_query( mssearch_get_run_length_uncompressed_utf16_string_size ),
		  { null_compressed, large_compressed, null_uncompressed_size }, null_compressed },
		{ "mssearch_get_byte_index_uncompressed_size", size_query( mssearch_get_byte_index_uncompressed_size ),
		  { null_compressed, large_compressed, null_uncompressed_size }, null_compressed },
		{ "ascii7_decompress", expander( ascii7_decompress ),
		  { null_uncompressed, large_uncompressed, null_compressed, large_compressed }, null_uncompressed },
		{ "mssearch_decompress_run_length_compressed_utf16_string", expander( mssearch_decompress_run_length_compressed_utf16_string ),
		  { null_uncompressed, large_uncompressed, null_compressed, large_compressed }, null_uncompressed },
		{ "mssearch_decompress_byte_indexed_compressed_data", expander( mssearch_decompress_byte_indexed_compressed_data ),
		  { null_uncompressed, large_uncompressed, null_compressed, large_compressed }, null_uncompressed },
	};
	for( const auto &entry : entries )
	{
		check_entry( entry );
	}
}

/* Entries with checks of their own before or after the shared ones. */
TEST( ArgumentChecks, InnerEntries )
{
	// The other arguments of the two Huffman decoders are null, so getting exactly the expected
	// message shows the checked argument is rejected before any of those is used; recent and
	// offset are shared by all four lambdas, and only their addresses matter to these failing
	// calls.
	uint32_t recent[ 3 ] = { 1, 1, 1 };
	uint64_t offset      = 0;

	const std::vector<entry_case> entries = {
		{ "basalt_lzx_decode_huffman",
		  [ & ]( const arguments &given, mishap_error_t **error ) {
			  return basalt_lzx_decode_huffman( nullptr, 1, nullptr, nullptr, nullptr, recent, given.bad[ 0 ] ? nullptr : output,
			                                    given.bad[ 1 ] ? too_large : 16, given.bad[ 2 ] ? nullptr : &offset, error );
		  },
		  { null_uncompressed, large_uncompressed, { "invalid uncompressed data offset.", MISHAP_ARGUMENT_ERROR_INVALID_VALUE } },
		  null_uncompressed },
		{ "deflate_decode_huffman",
		  [ & ]( const arguments &given, mishap_error_t **error ) {
			  return deflate_decode_huffman( nullptr, nullptr, nullptr, given.bad[ 0 ] ? nullptr : output, given.bad[ 1 ] ? too_large : 16,
			                                 given.bad[ 2 ] ? nullptr : &offset, error );
		  },
		  { null_uncompressed, large_uncompressed, { "invalid uncompressed data offset.", MISHAP_ARGUMENT_ERROR_INVALID_VALUE } },
		  null_uncompressed },
		{ "deflate_read_data_header",
		  [ & ]( const arguments &given, mishap_error_t **error ) {
			  // The header reader takes the compressed data and the address of an offset into it;
			  // place 2 nulls that address.
			  return deflate_read_data_header( given.bad[ 0 ] ? nullptr : input, given.bad[ 1 ] ? too_large : 1,
			                                   given.bad[ 2 ] ? nullptr : &offset, error );
		  },
		  { null_compressed, large_compressed, { "invalid compressed data offset.", MISHAP_ARGUMENT_ERROR_INVALID_VALUE } },
		  null_compressed },
		{ "basalt_lznt1_decompress_chunk",
		  [ & ]( const arguments &given, mishap_error_t **error ) {
			  // Fresh locals on each call; place 3 nulls the size address, and the fourth value 1
			  // is passed through unchanged.
			  uint64_t position = 0;
			  uint64_t size     = 16;
			  return basalt_lznt1_decompress_chunk( given.bad[ 0 ] ? nullptr : input, given.bad[ 1 ] ? too_large : 2, &position, 1,
			                                        given.bad[ 2 ] ? nullptr : output, given.bad[ 3 ] ? nullptr : &size, error );
		  },
		  { null_compressed, large_compressed, null_uncompressed, null_uncompressed_size },
		  null_compressed },
	};
	for( const auto &entry : entries )
	{
		check_entry( entry );
	}
}

} // namespace
