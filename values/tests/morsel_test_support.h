/*
 * Helpers shared by the typed value tests: an error handle that frees itself
 * and shows its messages, owners of values and handles, and the oracles run
 * as child processes (python3, uconv).
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/mishap_error.h"
#include "values/morsel_value.h"

namespace morsel_test {

struct error_handle
{
	mishap_error_t *error = nullptr;

	error_handle() = default;
	error_handle( const error_handle & ) = delete;
	error_handle &operator=( const error_handle & ) = delete;
	~error_handle()
	{
		mishap_error_free( &error );
	}
	mishap_error_t **get()
	{
		return &error;
	}
	/* Every message, innermost first, joined by line feeds; "" when none. */
	std::string text() const
	{
		std::string joined;

		for( int32_t slot = 0; error != nullptr && slot < error->number_of_messages; slot++ )
		{
			if( !joined.empty() )
			{
				joined += '\n';
			}
			if( error->messages[ slot ] != nullptr )
			{
				joined += error->messages[ slot ];
			}
		}
		return joined;
	}
	/* The first (innermost) message; "" when none. */
	std::string first() const
	{
		return error != nullptr && error->number_of_messages > 0 && error->messages[ 0 ] != nullptr ? error->messages[ 0 ] : "";
	}
	bool matches( int32_t domain, int32_t code ) const
	{
		return error != nullptr && error->domain == domain && error->code == code;
	}
	void clear()
	{
		mishap_error_free( &error );
	}
};

/* A value freed at the end of the scope. */
struct value_owner
{
	morsel_value_t *value = nullptr;

	value_owner() = default;
	value_owner( const value_owner & ) = delete;
	value_owner &operator=( const value_owner & ) = delete;
	~value_owner()
	{
		morsel_value_free( &value, nullptr );
	}
	morsel_value_t **operator&()
	{
		return &value;
	}
	morsel_value_t *get() const
	{
		return value;
	}
};

inline std::vector<uint8_t> bytes( const std::string &text )
{
	return std::vector<uint8_t>( text.begin(), text.end() );
}

/* The system's Python 3 when there is one: version-manager shims in PATH
 * can take seconds to start on a loaded machine. */
inline std::string python()
{
	return access( "/usr/bin/python3", X_OK ) == 0 ? "/usr/bin/python3" : "python3";
}

/* Runs a shell command with the input on its standard input and returns its
 * standard output; the exit status goes to *status. */
inline std::vector<uint8_t> run_command( const std::string &command, const std::vector<uint8_t> &input, int *status )
{
	char input_path[] = "/tmp/morsel_test_input_XXXXXX";
	const int descriptor = mkstemp( input_path );
	std::vector<uint8_t> output;

	if( descriptor < 0 )
	{
		*status = -1;
		return output;
	}
	FILE *input_file = fdopen( descriptor, "wb" );

	if( !input.empty() )
	{
		fwrite( input.data(), 1, input.size(), input_file );
	}
	fclose( input_file );

	const std::string full_command = command + " < " + input_path;
	FILE *pipe = popen( full_command.c_str(), "r" );

	if( pipe == nullptr )
	{
		*status = -1;
		remove( input_path );
		return output;
	}
	uint8_t buffer[ 65536 ];
	size_t read_count = 0;

	while( ( read_count = fread( buffer, 1, sizeof( buffer ), pipe ) ) > 0 )
	{
		output.insert( output.end(), buffer, buffer + read_count );
	}
	*status = pclose( pipe );
	remove( input_path );

	return output;
}

} // namespace morsel_test
