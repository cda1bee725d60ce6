/*
 * Helpers of the decoder tests: fixtures from the repository and the
 * messages that a failing call left in its error object.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/mishap_error.h"

namespace decoder_test {

inline std::vector<uint8_t> read_fixture( const std::string &relative_path )
{
	const std::string path = std::string( BYTETOOLS_SOURCE_DIR ) + "/" + relative_path;
	std::ifstream stream( path, std::ios::binary );

	EXPECT_TRUE( stream.good() ) << "missing fixture " << path;

	return std::vector<uint8_t>( ( std::istreambuf_iterator<char>( stream ) ), std::istreambuf_iterator<char>() );
}

inline std::vector<uint8_t> bytes( std::initializer_list<int> values )
{
	std::vector<uint8_t> result;
	for( const int value : values )
	{
		result.push_back( static_cast<uint8_t>( value ) );
	}
	return result;
}

inline std::vector<uint8_t> bytes( const std::string &text )
{
	return std::vector<uint8_t>( text.begin(), text.end() );
}

/* Owns an error handle for one call and reads back its messages. */
class error_capture
{
public:
	error_capture() = default;
	error_capture( const error_capture & ) = delete;
	error_capture &operator=( const error_capture & ) = delete;
	~error_capture() { mishap_error_free( &error_ ); }

	mishap_error_t **handle() { return &error_; }

	/* Messages in the order they were added, innermost first. */
	std::vector<std::string> messages() const
	{
		std::vector<std::string> result;
		if( error_ != nullptr )
		{
			for( int32_t index = 0; index < error_->number_of_messages; index++ )
			{
				result.emplace_back( error_->messages[ index ] != nullptr ? error_->messages[ index ] : "" );
			}
		}
		return result;
	}

	/* The innermost message, or "" when nothing was recorded. */
	std::string first() const
	{
		const auto all = messages();
		return all.empty() ? std::string() : all.front();
	}

	bool matches( int32_t domain, int32_t code ) const
	{
		return error_ != nullptr && error_->domain == domain && error_->code == code;
	}

	void reset() { mishap_error_free( &error_ ); }

private:
	mishap_error_t *error_ = nullptr;
};

} // namespace decoder_test
