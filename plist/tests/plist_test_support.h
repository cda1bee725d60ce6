/*
 * Helpers of the property list tests: fixtures, texts as byte vectors and the
 * messages a failing call left in its error object.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/mishap_error.h"

namespace plist_test {

inline std::vector<uint8_t> read_fixture( const std::string &relative_path )
{
	const std::string path = std::string( BYTETOOLS_SOURCE_DIR ) + "/" + relative_path;
	std::ifstream stream( path, std::ios::binary );

	EXPECT_TRUE( stream.good() ) << "missing fixture " << path;

	return std::vector<uint8_t>( ( std::istreambuf_iterator<char>( stream ) ), std::istreambuf_iterator<char>() );
}

inline std::vector<uint8_t> bytes( const std::string &text )
{
	return std::vector<uint8_t>( text.begin(), text.end() );
}

inline const uint8_t *data_of( const std::string &text )
{
	return reinterpret_cast<const uint8_t *>( text.data() );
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

	/* All messages, one a line. */
	std::string backtrace() const
	{
		std::string text;
		for( const auto &message : messages() )
		{
			text += message + "\n";
		}
		return text;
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

	bool empty() const { return error_ == nullptr; }

private:
	mishap_error_t *error_ = nullptr;
};

} // namespace plist_test
