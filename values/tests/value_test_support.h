/*
 * Helpers shared by the value format tests: the error handle of the
 * encodings tests, strings of any unit width read back as text, and a
 * Python oracle that answers one line per input line.
 */
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "encodings/tests/runic_test_support.h"

namespace value_test {

using runic_test::error_handle;

/* The units up to the first NUL (or all of them) as narrow text; a unit
 * that is not ASCII shows as '?'. */
template <typename Unit>
std::string narrow( const std::vector<Unit> &units )
{
	std::string text;

	for( Unit unit : units )
	{
		if( unit == 0 )
		{
			break;
		}
		text += unit < 0x80 ? static_cast<char>( unit ) : '?';
	}
	return text;
}

template <typename Unit>
std::vector<Unit> widen( const std::string &text )
{
	return std::vector<Unit>( text.begin(), text.end() );
}

/* Runs a Python program (its source given inline) with the lines on its
 * standard input and returns its output lines; an empty vector when Python
 * fails. */
inline std::vector<std::string> python_lines( const std::string &program, const std::vector<std::string> &input_lines )
{
	char script_path[] = "/tmp/value_test_oracle_XXXXXX";
	const int descriptor = mkstemp( script_path );

	if( descriptor < 0 )
	{
		return {};
	}
	FILE *script = fdopen( descriptor, "w" );
	fputs( program.c_str(), script );
	fclose( script );

	std::string input;
	for( const std::string &line : input_lines )
	{
		input += line + "\n";
	}
	int status = 0;
	const std::vector<uint8_t> output = runic_test::run_command( runic_test::python() + " " + script_path,
	                                                               std::vector<uint8_t>( input.begin(), input.end() ), &status );
	remove( script_path );

	std::vector<std::string> lines;
	if( status != 0 )
	{
		return lines;
	}
	std::istringstream stream( std::string( output.begin(), output.end() ) );
	std::string line;
	while( std::getline( stream, line ) )
	{
		lines.push_back( line );
	}
	return lines;
}

} // namespace value_test
