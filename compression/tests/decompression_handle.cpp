#include "compression/decompression_handle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "compression/tests/support.h"

using test_support::error_holder;

namespace {

TEST( DecimalParser, Values )
{
	struct parse_case
	{
		const char *text;
		int result;
		uint64_t value;
		const char *messages;
	};
	const parse_case cases[] = {
		{ "12", 1, 12, "" },
		{ "+12", 1, 12, "" },
		{ "-12", 1, 0 - uint64_t { 12 }, "" },
		{ "", 1, 0, "" },
		{ "-", 1, 0, "" },
		{ "1x", -1, 0, "farrago_system_string_copy_from_64_bit_in_decimal: unsupported character value: x at index: 1.\n" },
		{ "000000000000000000012", 1, 12, "" },
		{ "0000000000000000000012", -1, 0, "farrago_system_string_copy_from_64_bit_in_decimal: string too large.\n" },
		{ "+000000000000000000012", 1, 12, "" },
		{ "18446744073709551615", 1, UINT64_MAX, "" },
		/* 2^64 and twenty nines do not fit 64 bits: refused, not wrapped. */
		{ "18446744073709551616", -1, 0, "farrago_system_string_copy_from_64_bit_in_decimal: string too large.\n" },
		{ "99999999999999999999", -1, 0, "farrago_system_string_copy_from_64_bit_in_decimal: string too large.\n" },
	};
	for( const auto &test : cases )
	{
		SCOPED_TRACE( test.text );
		uint64_t value = 77;
		error_holder error;

		EXPECT_EQ( farrago_system_string_copy_from_64_bit_in_decimal( test.text, std::strlen( test.text ) + 1, &value,
		                                                             error.handle() ),
		           test.result );
		EXPECT_EQ( value, test.value );
		EXPECT_EQ( error.text(), test.messages );
	}
}

TEST( DecompressionHandle, Lifecycle )
{
	decompression_handle_t *handle = nullptr;
	error_holder error;

	ASSERT_EQ( decompression_handle_initialize( &handle, nullptr ), 1 );
	EXPECT_EQ( handle->output_stream, stdout );
	EXPECT_EQ( decompression_handle_initialize( &handle, error.handle() ), -1 );

	/* A failed parse leaves the value as it was; 0 leaves the size unset. */
	ASSERT_EQ( decompression_handle_set_input_offset( handle, "3", nullptr ), 1 );
	EXPECT_EQ( decompression_handle_set_input_offset( handle, "3y", error.handle() ), -1 );
	EXPECT_EQ( handle->input_offset, 3 );
	ASSERT_EQ( decompression_handle_set_input_size( handle, "0", nullptr ), 1 );
	EXPECT_EQ( handle->input_size, 0u );

	const std::string path = "decompression_handle_test.bin";
	std::FILE *stream      = std::fopen( path.c_str(), "wb" );
	ASSERT_NE( stream, nullptr );
	std::fputs( "0123456789", stream );
	std::fclose( stream );

	ASSERT_EQ( decompression_handle_open_input( handle, path.c_str(), error.handle() ), 1 );
	EXPECT_EQ( handle->input_size, 7u );

	uint8_t buffer[ 7 ] = {};
	ASSERT_EQ( decompression_handle_read_data( handle, buffer, 7, nullptr ), 1 );
	EXPECT_EQ( std::string( buffer, buffer + 7 ), "3456789" );
	EXPECT_EQ( decompression_handle_read_data( handle, buffer, 7, nullptr ), 1 );

	/* The target is truncated: no tail of the older, longer file survives. */
	const std::string target = "decompression_handle_target.bin";
	stream                   = std::fopen( target.c_str(), "wb" );
	std::fputs( "an older and longer target file", stream );
	std::fclose( stream );
	ASSERT_EQ( decompression_handle_write_data( handle, target.c_str(), buffer, 3, nullptr ), 1 );
	stream = std::fopen( target.c_str(), "rb" );
	char written[ 64 ] = {};
	EXPECT_EQ( std::fread( written, 1, sizeof( written ), stream ), 3u );
	std::fclose( stream );
	EXPECT_EQ( std::string( written ), "345" );

	EXPECT_EQ( decompression_handle_signal_abort( handle, nullptr ), 1 );
	EXPECT_EQ( handle->abort, 1 );
	EXPECT_EQ( decompression_handle_close_input( handle, nullptr ), 0 );
	EXPECT_EQ( decompression_handle_free( &handle, nullptr ), 1 );
	EXPECT_EQ( handle, nullptr );
	EXPECT_EQ( decompression_handle_free( &handle, nullptr ), 1 );
	EXPECT_EQ( decompression_handle_close_input( nullptr, error.handle() ), -1 );

	EXPECT_EQ( error.text(),
	           "decompression_handle_initialize: invalid decompression handle value already set.\n"
	           "farrago_system_string_copy_from_64_bit_in_decimal: unsupported character value: y at index: 1.\n"
	           "decompression_handle_set_input_offset: unable to copy string to 64-bit decimal.\n"
	           "decompression_handle_close_input: invalid info handle.\n" );
	std::remove( path.c_str() );
	std::remove( target.c_str() );
}

TEST( DecompressionHandle, OffsetBeyondTheFile )
{
	const std::string path = "decompression_handle_short.bin";
	std::FILE *stream      = std::fopen( path.c_str(), "wb" );
	std::fputs( "0123", stream );
	std::fclose( stream );

	for( const char *offset : { "4", "-1" } )
	{
		SCOPED_TRACE( offset );
		decompression_handle_t *handle = nullptr;
		error_holder error;

		ASSERT_EQ( decompression_handle_initialize( &handle, nullptr ), 1 );
		ASSERT_EQ( decompression_handle_set_input_offset( handle, offset, nullptr ), 1 );
		EXPECT_EQ( decompression_handle_open_input( handle, path.c_str(), error.handle() ), -1 );
		EXPECT_EQ( error.text(), "decompression_handle_open_input: invalid input offset value out of bounds.\n" );
		decompression_handle_free( &handle, nullptr );
	}
	std::remove( path.c_str() );
}

TEST( SignalHandler, AttachAndDetach )
{
	error_holder error;

	EXPECT_EQ( farrago_signal_attach( nullptr, error.handle() ), -1 );
	EXPECT_EQ( error.text(), "farrago_signal_attach: invalid signal handler.\n" );
	EXPECT_EQ( farrago_signal_attach( []( int ) {}, nullptr ), 1 );
	EXPECT_EQ( farrago_signal_detach( nullptr ), 1 );
}

} // namespace
