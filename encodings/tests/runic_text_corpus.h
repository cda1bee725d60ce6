/*
 * The text corpus of the string tests (data/text/: the same sentences in many
 * scripts, and characters above U+FFFF) and its forms made by Python's
 * codecs, all files of one codec in a single run of the interpreter.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "encodings/tests/runic_test_support.h"

namespace runic_corpus {

using bytes_t = std::vector<uint8_t>;

inline const std::vector<std::string> &names()
{
	static const std::vector<std::string> corpus_names = {
		"english", "french", "german", "greek", "russian", "hebrew", "arabic", "hindi", "thai",
		"japanese", "chinese", "korean", "supplementary", "mixed" };

	return corpus_names;
}

inline std::string data_directory()
{
	return std::string( BYTETOOLS_SOURCE_DIR ) + "/encodings/tests/data/";
}

inline bytes_t read_file( const std::string &path )
{
	std::ifstream file( path, std::ios::binary );

	return bytes_t( std::istreambuf_iterator<char>( file ), std::istreambuf_iterator<char>() );
}

inline bytes_t text( const std::string &name )
{
	return read_file( data_directory() + "text/" + name + ".txt" );
}

/* Every text of the corpus encoded with a Python codec (one of
 * python_codecs), in the order of names(). All codecs come from one run of
 * the interpreter, whose start is slow; each output is preceded by its
 * length as 8 little-endian bytes. */
inline const std::vector<std::string> python_codecs = { "utf-16-le", "utf-16-be", "utf-32-le", "utf-32-be", "utf-7" };

inline std::vector<bytes_t> python_encoded( const std::string &codec )
{
	static std::vector<std::vector<bytes_t>> encoded_by_codec;

	if( encoded_by_codec.empty() )
	{
		std::string command = "python3 -c \"import sys\n"
		                      "for codec in sys.argv[1].split(','):\n"
		                      "    for path in sys.argv[2:]:\n"
		                      "        data = open(path, 'rb').read().decode('utf-8').encode(codec)\n"
		                      "        sys.stdout.buffer.write(len(data).to_bytes(8, 'little') + data)\n\" ";

		for( size_t codec_index = 0; codec_index < python_codecs.size(); codec_index++ )
		{
			command += ( codec_index == 0 ? "" : "," ) + python_codecs[ codec_index ];
		}
		for( const std::string &name : names() )
		{
			command += " " + data_directory() + "text/" + name + ".txt";
		}
		int status = 0;
		const bytes_t output = runic_test::run_command( command, {}, &status );

		std::vector<bytes_t> encoded;
		size_t offset = 0;

		while( status == 0 && output.size() - offset >= 8 )
		{
			const uint64_t length = byte_order::load_little_endian<uint64_t>( &output[ offset ] );

			offset += 8;

			if( length > output.size() - offset )
			{
				break;
			}
			encoded.emplace_back( output.begin() + static_cast<ptrdiff_t>( offset ), output.begin() + static_cast<ptrdiff_t>( offset + length ) );
			offset += length;
		}
		for( size_t codec_index = 0; codec_index < python_codecs.size(); codec_index++ )
		{
			if( encoded.size() == python_codecs.size() * names().size() )
			{
				encoded_by_codec.emplace_back( encoded.begin() + static_cast<ptrdiff_t>( codec_index * names().size() ),
				                               encoded.begin() + static_cast<ptrdiff_t>( ( codec_index + 1 ) * names().size() ) );
			}
			else
			{
				encoded_by_codec.emplace_back( names().size(), bytes_t() );
			}
		}
	}
	for( size_t codec_index = 0; codec_index < python_codecs.size(); codec_index++ )
	{
		if( python_codecs[ codec_index ] == codec )
		{
			return encoded_by_codec[ codec_index ];
		}
	}
	return std::vector<bytes_t>( names().size() );
}

/* A corpus text in a code page by Python's codec, a character the page
 * lacks written as the byte 0x1A, and those bytes decoded again as UTF-8
 * (the text with U+001A in place of what the page lacks). */
struct code_page_text
{
	std::string codec; /* Python's name, for example "cp1252" */
	std::string name;  /* of the corpus text */
	bytes_t encoded;
	bytes_t decoded;
};

inline std::vector<code_page_text> python_code_page_texts( std::vector<code_page_text> texts )
{
	std::string command = "python3 -c \"import codecs, sys\n"
	                      "codecs.register_error('substitute', lambda error: ('\\x1a' * (error.end - error.start), error.end))\n"
	                      "for pair in sys.argv[1:]:\n"
	                      "    codec, path = pair.split(':', 1)\n"
	                      "    data = open(path, 'rb').read().decode('utf-8').encode(codec, 'substitute')\n"
	                      "    text = data.decode(codec).encode('utf-8')\n"
	                      "    for part in (data, text):\n"
	                      "        sys.stdout.buffer.write(len(part).to_bytes(8, 'little') + part)\n\"";

	for( const code_page_text &text : texts )
	{
		command += " " + text.codec + ":" + data_directory() + "text/" + text.name + ".txt";
	}
	int status = 0;
	const bytes_t output = runic_test::run_command( command, {}, &status );
	size_t offset = 0;

	for( code_page_text &text : texts )
	{
		for( bytes_t *part : { &text.encoded, &text.decoded } )
		{
			if( status != 0 || output.size() - offset < 8 )
			{
				return texts;
			}
			const uint64_t length = byte_order::load_little_endian<uint64_t>( &output[ offset ] );

			offset += 8;

			if( length > output.size() - offset )
			{
				return texts;
			}
			part->assign( output.begin() + static_cast<ptrdiff_t>( offset ), output.begin() + static_cast<ptrdiff_t>( offset + length ) );
			offset += length;
		}
	}
	return texts;
}

/* Units of a little-endian UTF form, as 32-bit values. */
template <typename Unit>
std::vector<uint32_t> little_endian_units( const bytes_t &encoded )
{
	std::vector<uint32_t> units;

	for( size_t offset = 0; encoded.size() - offset >= sizeof( Unit ); offset += sizeof( Unit ) )
	{
		units.push_back( byte_order::load_little_endian<Unit>( &encoded[ offset ] ) );
	}
	return units;
}

} // namespace runic_corpus
