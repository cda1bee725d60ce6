/*
 * The reader over property lists written by Python's plistlib, their
 * truncations and changed copies (plist/tests/data/make_plistlib_corpus.py).
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plist/sorrel_property_list.h"
#include "plist/tests/plist_test_support.h"

namespace {

using plist_test::error_capture;
using plist_test::read_fixture;
using plist_test::tree_text;

// The fixtures are named 00.plist to 23.plist, each with a .tree file holding the expected tree
// text.
constexpr int corpus_size = 24;

std::string corpus_name( int index )
{
	// The index is padded to two digits: 7 gives "07", 12 gives "12".
	return ( index < 10 ? "0" : "" ) + std::to_string( index );
}

std::vector<uint8_t> corpus_file( const std::string &name, const char *extension )
{
	return read_fixture( "plist/tests/data/plistlib/" + name + extension );
}

/* The tree text of the document, or "reject". */
std::string read_tree( const std::vector<uint8_t> &document, size_t size )
{
	sorrel_property_list_t *list = nullptr;
	// The result stays "reject" unless parsing succeeds; the list is freed on both paths.
	std::string result           = "reject";

	EXPECT_EQ( sorrel_property_list_initialize( &list, nullptr ), 1 );

	if( sorrel_property_list_copy_from_byte_stream( list, document.data(), size, nullptr ) == 1 )
	{
		result = tree_text( list->root_tag );
	}
	EXPECT_EQ( sorrel_property_list_free( &list, nullptr ), 1 );

	return result;
}

std::string unhex( const std::string &text )
{
	std::string result;
	// The text is read as pairs of hexadecimal digits, so "4142" gives "AB"; an odd last digit is
	// ignored.
	for( size_t index = 0; index + 1 < text.size(); index += 2 )
	{
		result.push_back( static_cast<char>( std::stoi( text.substr( index, 2 ), nullptr, 16 ) ) );
	}
	return result;
}

TEST( plistlib_corpus, builds_the_tree_of_every_document )
{
	for( int index = 0; index < corpus_size; index++ )
	{
		const std::string name = corpus_name( index );
		SCOPED_TRACE( name );
		const auto document = corpus_file( name, ".plist" );
		const auto tree     = corpus_file( name, ".tree" );

		ASSERT_FALSE( document.empty() );
		EXPECT_EQ( read_tree( document, document.size() ), std::string( tree.begin(), tree.end() ) );

		/* The top-level dictionary or array is what plistlib wrote first. */
		sorrel_property_list_t *list = nullptr;
		error_capture error;
		ASSERT_EQ( sorrel_property_list_initialize( &list, nullptr ), 1 );
		ASSERT_EQ( sorrel_property_list_copy_from_byte_stream( list, document.data(), document.size(), error.handle() ), 1 );
		EXPECT_EQ( sorrel_property_list_has_plist_root_element( list, nullptr ), 1 );
		// The root's line in the tree text is taken to be 18 bytes long, so bytes 18 to 23 begin
		// the first child's line, indented two blanks.
		const std::string first_child( tree.begin() + 18, tree.begin() + 24 );
		EXPECT_EQ( list->dict_tag != nullptr, first_child == "  dict" ) << first_child;
		EXPECT_EQ( sorrel_property_list_free( &list, nullptr ), 1 );
	}
}

/* Every cut that ends inside the root's end tag or before it is refused; the
 * one that leaves out only the final line feed is accepted. Every cut of the
 * documents below 2000 bytes, and of the larger ones every eleventh and the last 64. */
TEST( plistlib_corpus, refuses_every_truncation_into_the_root_end_tag )
{
	for( int index = 0; index < corpus_size; index++ )
	{
		const std::string name = corpus_name( index );
		SCOPED_TRACE( name );
		const auto document = corpus_file( name, ".plist" );
		const size_t size   = document.size();

		ASSERT_EQ( document.back(), '\n' );
		ASSERT_EQ( std::string( document.end() - 9, document.end() ), "</plist>\n" );

		const auto tree = corpus_file( name, ".tree" );
		// size - 1 drops only the final line feed, and the result must still be the full tree.
		EXPECT_EQ( read_tree( document, size - 1 ), std::string( tree.begin(), tree.end() ) );

		const size_t stride = size < 2000 ? 1 : 11;

		// Cuts run from 1 to size - 2. Below 2000 bytes every cut is tried; otherwise the step is
		// 11 until the cut comes within 64 bytes of the end, then 1. For 5000 bytes that gives 1,
		// 12, 23, … 4929, 4940, then every cut up to 4998.
		for( size_t cut = 1; cut < size - 1; cut += ( cut + 64 < size ) ? stride : 1 )
		{
			ASSERT_EQ( read_tree( document, cut ), "reject" ) << "cut after " << cut << " bytes";
		}
	}
}

TEST( plistlib_corpus, judges_changed_copies_as_a_reference_parser_does )
{
	const auto fixture = read_fixture( "plist/tests/data/mutations.txt" );
	std::istringstream lines( std::string( fixture.begin(), fixture.end() ) );
	std::string line;
	size_t count    = 0;
	size_t accepted = 0;

	while( std::getline( lines, line ) )
	{
		std::istringstream fields( line );
		std::string name;
		size_t offset = 0;
		size_t length = 0;
		std::string insert;
		std::string verdict;
		std::string tree;

		// Each line holds a fixture name, the offset and length of the bytes to replace, the
		// hexadecimal bytes to insert ("-" for none), the expected verdict and, for an accepted
		// copy, the expected tree text in hexadecimal.
		fields >> name >> offset >> length >> insert >> verdict >> tree;

		const auto original = corpus_file( name, ".plist" );
		// The copy is the prefix before offset, then the inserted bytes, then the rest after
		// offset + length. Offset 10, length 3 and "41" give bytes 0 to 9, then "A", then byte 13
		// onward.
		std::vector<uint8_t> changed( original.begin(), original.begin() + static_cast<ptrdiff_t>( offset ) );
		const std::string inserted = insert == "-" ? std::string() : unhex( insert );

		changed.insert( changed.end(), inserted.begin(), inserted.end() );
		changed.insert( changed.end(), original.begin() + static_cast<ptrdiff_t>( offset + length ), original.end() );

		const std::string expected = verdict == "reject" ? "reject" : unhex( tree );
		ASSERT_EQ( read_tree( changed, changed.size() ), expected ) << line.substr( 0, 40 );

		count++;
		accepted += verdict == "accept" ? 1 : 0;
	}
	// The fixture must hold 400 lines, with both verdicts well represented.
	EXPECT_EQ( count, 400u );
	EXPECT_GT( accepted, 50u );
	EXPECT_LT( accepted, 350u );
}

} // namespace
