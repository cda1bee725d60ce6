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

/* A literal's bytes, which outlive the call (unlike a temporary string's). */
inline const uint8_t *data_of( const char *text )
{
	return reinterpret_cast<const uint8_t *>( text );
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

#include "plist/sorrel_xml_tag.h"

namespace plist_test {

/* Entries of a tag's array, which is null until its first entry. */
inline int32_t entries_of( const stash_array_t *array )
{
	return array != nullptr ? array->number_of_entries : 0;
}

template <typename Entry>
Entry *entry_of( const stash_array_t *array, int32_t index )
{
	return reinterpret_cast<Entry *>( array->entries[ index ] );
}

/* The tree as text, one tag a line, indented two blanks a level:
 *   name attribute=value ... "text"
 * A tag without value shows no text. Walks with its own stack, and checks
 * every parent link on the way. */
inline std::string tree_text( sorrel_xml_tag_t *root )
{
	std::string text;
	std::vector<std::pair<sorrel_xml_tag_t *, int>> pending = { { root, 0 } };

	while( !pending.empty() )
	{
		auto [ tag, depth ] = pending.back();
		pending.pop_back();

		text += std::string( static_cast<size_t>( depth ) * 2, ' ' );
		text += reinterpret_cast<const char *>( tag->name );

		for( int32_t index = 0; index < entries_of( tag->attributes ); index++ )
		{
			const auto *attribute = entry_of<const sorrel_xml_attribute_t>( tag->attributes, index );
			text += std::string( " " ) + reinterpret_cast<const char *>( attribute->name ) + "="
			      + reinterpret_cast<const char *>( attribute->value );
		}
		if( tag->value != nullptr )
		{
			EXPECT_EQ( tag->value_size, std::string( reinterpret_cast<const char *>( tag->value ) ).size() + 1 );
			text += std::string( " \"" ) + reinterpret_cast<const char *>( tag->value ) + "\"";
		}
		else
		{
			EXPECT_EQ( tag->value_size, 0u );
		}
		text += "\n";

		for( int32_t index = entries_of( tag->elements ) - 1; index >= 0; index-- )
		{
			auto *child = entry_of<sorrel_xml_tag_t>( tag->elements, index );
			EXPECT_EQ( child->parent, tag ) << "parent link of " << child->name;
			pending.emplace_back( child, depth + 1 );
		}
	}
	return text;
}

} // namespace plist_test
