/*
 * Real event records, made standalone by binxml/tests/data/make_records.py:
 * each reads, renders in UTF-8 and UTF-16 alike, and parses with xml.etree
 * to the names, attributes and texts that python3-evtx shows for it; every
 * truncation of each fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binxml/kestrel_xml_document.h"
#include "binxml/tests/binxml_test_support.h"
#include "encodings/runic_utf8_string.h"

using binxml_test::error_handle;

namespace {

// Each record is a .bin file with a .json of its expected tree beside it, and the folder is taken
// under the source directory that BYTETOOLS_SOURCE_DIR names.
const std::filesystem::path records_folder = BYTETOOLS_SOURCE_DIR "/binxml/tests/data/records";

// Reads the whole file in binary mode, so no line ending is altered; a file that cannot be opened
// yields an empty string.
std::string read_file( const std::filesystem::path &path )
{
	std::ifstream stream( path, std::ios::binary );
	return std::string( std::istreambuf_iterator<char>( stream ), std::istreambuf_iterator<char>() );
}

// Lists only the .bin files, sorted, because directory_iterator gives no fixed order and the
// oracle's answers are matched to the checks by position.
std::vector<std::filesystem::path> records()
{
	std::vector<std::filesystem::path> paths;

	for( const auto &entry : std::filesystem::directory_iterator( records_folder ) )
	{
		if( entry.path().extension() == ".bin" )
		{
			paths.push_back( entry.path() );
		}
	}
	std::sort( paths.begin(), paths.end() );
	return paths;
}

/* The document's UTF-16 text, converted to UTF-8 for comparison. */
std::string render_utf16_as_utf8( kestrel_xml_document_t *document, error_handle &error )
{
	size_t size = 0;

	// The UTF-16 size includes the terminator, and passing that size on to the conversion makes
	// the UTF-8 copy end in one NUL as well, which is dropped at the end; any failure returns an
	// empty string, which then fails the comparison with the error text shown.
	if( kestrel_xml_document_get_utf16_xml_string_size( document, &size, error.get() ) != 1 )
	{
		return "";
	}
	std::vector<uint16_t> text( size );

	if( kestrel_xml_document_get_utf16_xml_string( document, text.data(), size, error.get() ) != 1 )
	{
		return "";
	}
	size_t utf8_size = 0;

	if( runic_utf8_string_size_from_utf16( text.data(), size, &utf8_size, error.get() ) != 1 )
	{
		return "";
	}
	std::string utf8( utf8_size, '\0' );

	if( runic_utf8_string_copy_from_utf16( reinterpret_cast<uint8_t *>( utf8.data() ), utf8_size, text.data(), size,
	     error.get() ) != 1 )
	{
		return "";
	}
	utf8.pop_back();
	return utf8;
}

TEST( records, read_and_render_as_python_evtx_shows_them )
{
	std::vector<binxml_test::xml_check> checks;
	const auto paths = records();

	// A floor on the count, so that an empty or missing folder cannot pass by running no records
	// at all.
	ASSERT_GE( paths.size(), 30U );

	for( const auto &path : paths )
	{
		const std::string data = read_file( path );
		binxml_test::document_owner document;
		error_handle error;

		ASSERT_EQ( kestrel_xml_document_read( document.get(), reinterpret_cast<const uint8_t *>( data.data() ), data.size(),
		            0, 1252, KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS, error.get() ), 1 )
		 << path << "\n" << error.text();

		size_t size = 0;
		ASSERT_EQ( kestrel_xml_document_get_utf8_xml_string_size( document.get(), &size, error.get() ), 1 ) << error.text();
		// Filled with 0x7f so that an unwritten byte stays visible; the checks below then prove
		// the size is exact, since the last byte must be the terminator and no NUL may come before
		// it.
		std::string xml( size, '\x7f' );
		ASSERT_EQ( kestrel_xml_document_get_utf8_xml_string( document.get(), reinterpret_cast<uint8_t *>( xml.data() ),
		            size, error.get() ), 1 ) << error.text();
		ASSERT_EQ( xml.back(), '\0' );
		xml.pop_back();
		ASSERT_EQ( xml.find( '\0' ), std::string::npos ) << path;

		EXPECT_EQ( render_utf16_as_utf8( document.get(), error ), xml ) << path << "\n" << error.text();

		std::string expected = read_file( std::filesystem::path( path ).replace_extension( ".json" ) );
		// Trailing line feeds are trimmed; for a file of nothing but line feeds find_last_not_of
		// gives npos, and npos + 1 wraps to 0, which erases all of it.
		expected.erase( expected.find_last_not_of( '\n' ) + 1 );
		checks.push_back( { path.filename().string(), xml, expected } );
	}
	// Every check goes to the oracle in one call, and answer i belongs to check i.
	const std::vector<std::string> answers = binxml_test::ask_xml_oracle( checks );

	for( size_t index = 0; index < checks.size(); index++ )
	{
		EXPECT_EQ( answers[ index ], "ok" ) << checks[ index ].name;
	}
}

TEST( records, every_truncation_fails )
{
	for( const auto &path : records() )
	{
		const std::string data = read_file( path );

		// Every proper prefix, from 1 byte up to one short of the whole, must make the read return
		// -1; the full size is covered by the test above.
		for( size_t size = 1; size < data.size(); size++ )
		{
			/* A copy of exactly the size, so that a read past it is caught. */
			const std::vector<uint8_t> truncated( data.begin(), data.begin() + static_cast<std::ptrdiff_t>( size ) );
			binxml_test::document_owner document;
			error_handle error;

			ASSERT_EQ( kestrel_xml_document_read( document.get(), truncated.data(), truncated.size(), 0, 1252,
			            KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS, error.get() ), -1 )
			 << path << " cut to " << size;
		}
	}
}

} // namespace
