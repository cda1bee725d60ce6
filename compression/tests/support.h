/* Helpers shared by the compression tests: fixtures and error messages. */
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/mishap_error.h"

namespace test_support {

inline std::vector<uint8_t> read_file( const std::string &relative_path )
{
	// The path is resolved under BYTETOOLS_SOURCE_DIR; a file that cannot be opened yields an
	// empty vector rather than an error.
	std::ifstream stream( std::string( BYTETOOLS_SOURCE_DIR ) + "/" + relative_path, std::ios::binary );
	return std::vector<uint8_t>( ( std::istreambuf_iterator<char>( stream ) ), std::istreambuf_iterator<char>() );
}

/* Owns an error handle; text() gives its messages, innermost first, one per line. */
struct error_holder
{
	mishap_error_t *error = nullptr;

	error_holder() = default;
	// Copying is deleted so that two holders never free the same handle.
	error_holder( const error_holder & ) = delete;
	error_holder &operator=( const error_holder & ) = delete;
	~error_holder() { mishap_error_free( &error ); }

	// Passed to library calls, which fill the error in place on failure.
	mishap_error_t **handle() { return &error; }

	std::string text() const
	{
		std::string text;

		if( error == nullptr )
		{
			return text;
		}
		for( int32_t index = 0; index < error->number_of_messages; index++ )
		{
			// Null message slots are skipped, so they add no empty lines.
			if( error->messages[ index ] != nullptr )
			{
				text += error->messages[ index ];
				text += "\n";
			}
		}
		return text;
	}

	// Frees the error now, so one holder can serve a later call.
	void clear() { mishap_error_free( &error ); }
};

inline std::vector<uint8_t> bytes( std::initializer_list<int> values )
{
	std::vector<uint8_t> data;

	for( int value : values )
	{
		// Only the low 8 bits are kept: 0x1FF and -1 both become 0xFF.
		data.push_back( static_cast<uint8_t>( value ) );
	}
	return data;
}

} // namespace test_support
