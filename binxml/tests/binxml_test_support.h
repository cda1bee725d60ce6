/*
 * What the binary XML tests share: an error handle that frees itself and
 * shows its messages, owners of documents and tags, a writer of binary XML
 * documents (names and template definitions inline, data offsets), the
 * reading and rendering of a whole document, and the Python oracles run as
 * child processes.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "binxml/kestrel_xml_document.h"
#include "binxml/kestrel_xml_tag.h"
#include "core/mishap_error.h"

namespace binxml_test {

struct error_handle
{
	mishap_error_t *error = nullptr;

	error_handle() = default;
	error_handle( const error_handle & ) = delete;
	error_handle &operator=( const error_handle & ) = delete;
	~error_handle() { mishap_error_free( &error ); }

	mishap_error_t **get() { return &error; }

	/* Every message, innermost first, one a line; "" when none. */
	std::string text() const
	{
		std::string joined;

		for( int32_t slot = 0; error != nullptr && slot < error->number_of_messages; slot++ )
		{
			joined += error->messages[ slot ] != nullptr ? error->messages[ slot ] : "";
			joined += '\n';
		}
		return joined;
	}
	/* The first (innermost) message; "" when none. */
	std::string first() const
	{
		return error != nullptr && error->number_of_messages > 0 && error->messages[ 0 ] != nullptr
		     ? error->messages[ 0 ] : "";
	}
	bool matches( int32_t domain, int32_t code ) const
	{
		return error != nullptr && error->domain == domain && error->code == code;
	}
	void clear() { mishap_error_free( &error ); }
};

struct document_owner
{
	kestrel_xml_document_t *document = nullptr;

	document_owner() { static_cast<void>( kestrel_xml_document_initialize( &document, nullptr ) ); }
	document_owner( const document_owner & ) = delete;
	document_owner &operator=( const document_owner & ) = delete;
	~document_owner() { kestrel_xml_document_free( &document, nullptr ); }

	kestrel_xml_document_t *get() const { return document; }
};

struct tag_owner
{
	kestrel_xml_tag_t *tag = nullptr;

	tag_owner() { static_cast<void>( kestrel_xml_tag_initialize( &tag, nullptr ) ); }
	tag_owner( const tag_owner & ) = delete;
	tag_owner &operator=( const tag_owner & ) = delete;
	~tag_owner() { kestrel_xml_tag_free( &tag, nullptr ); }

	kestrel_xml_tag_t *get() const { return tag; }
	kestrel_xml_tag_t *release()
	{
		kestrel_xml_tag_t *released = tag;
		tag = nullptr;
		return released;
	}
};

/* UTF-16 little-endian bytes of ASCII or UTF-16 text. */
inline std::vector<uint8_t> utf16le( const std::u16string &text )
{
	std::vector<uint8_t> bytes;

	for( char16_t unit : text )
	{
		bytes.push_back( static_cast<uint8_t>( unit & 0xff ) );
		bytes.push_back( static_cast<uint8_t>( unit >> 8 ) );
	}
	return bytes;
}

/* Writes binary XML with the data-offsets layout: every name and template
 * definition inline where it is used, every offset absolute. The open and
 * begin calls give the position of a size field that the matching close or
 * end call fills in. */
class writer
{
public:
	std::vector<uint8_t> bytes;
	size_t base = 0; /* where bytes[ 0 ] lies in the document */

	writer() = default;
	explicit writer( size_t start ) : base( start ) {}

	size_t position() const { return base + bytes.size(); }

	writer &u8( uint8_t value )
	{
		bytes.push_back( value );
		return *this;
	}
	writer &u16( uint16_t value ) { return u8( value & 0xff ).u8( value >> 8 ); }
	writer &u32( uint32_t value ) { return u16( value & 0xffff ).u16( value >> 16 ); }
	writer &raw( const std::vector<uint8_t> &data )
	{
		bytes.insert( bytes.end(), data.begin(), data.end() );
		return *this;
	}
	/* Overwrites the u32 at a document position. */
	void patch_u32( size_t at, uint32_t value )
	{
		for( int shift = 0; shift < 32; shift += 8 )
		{
			bytes[ at - base + static_cast<size_t>( shift / 8 ) ] = static_cast<uint8_t>( value >> shift );
		}
	}

	/* A name record: u32 and u16 not interpreted, count, units and NUL. */
	writer &name_record( const std::u16string &name )
	{
		u32( 0 ).u16( 0 ).u16( static_cast<uint16_t>( name.size() ) ).raw( utf16le( name ) ).u16( 0 );
		return *this;
	}
	/* A name offset and the record right after it. */
	writer &name( const std::u16string &name )
	{
		u32( static_cast<uint32_t>( position() + 4 ) );
		return name_record( name );
	}

	writer &fragment_header() { return u8( 0x0f ).u8( 1 ).u8( 1 ).u8( 0 ); }
	writer &end_of_file() { return u8( 0x00 ); }

	size_t open_element( const std::u16string &element_name, bool with_attributes = false )
	{
		u8( with_attributes ? 0x41 : 0x01 );
		const size_t size_field = position();
		u32( 0 ).name( element_name );
		if( with_attributes )
		{
			attribute_list_ = position();
			u32( 0 );
		}
		return size_field;
	}
	/* Fills in the attribute list size of the element being opened. */
	writer &end_attributes()
	{
		patch_u32( attribute_list_, static_cast<uint32_t>( position() - attribute_list_ - 4 ) );
		return *this;
	}
	writer &attribute( const std::u16string &attribute_name )
	{
		u8( 0x06 );
		return name( attribute_name );
	}
	writer &close_start() { return u8( 0x02 ); }
	writer &close_empty() { return u8( 0x03 ); }
	/* The end-element token, then the element's size. */
	writer &end_element( size_t size_field )
	{
		u8( 0x04 );
		return close_element( size_field );
	}
	/* The element's size only, after a close-empty token. */
	writer &close_element( size_t size_field )
	{
		patch_u32( size_field, static_cast<uint32_t>( position() - size_field - 4 ) );
		return *this;
	}
	writer &value_text( const std::u16string &text )
	{
		u8( 0x05 ).u8( 0x01 ).u16( static_cast<uint16_t>( text.size() ) );
		return raw( utf16le( text ) );
	}
	writer &cdata( const std::u16string &text )
	{
		u8( 0x07 ).u16( static_cast<uint16_t>( text.size() ) );
		return raw( utf16le( text ) );
	}
	writer &character_reference( uint16_t value ) { return u8( 0x08 ).u16( value ); }
	writer &entity_reference( const std::u16string &entity_name )
	{
		u8( 0x09 );
		return name( entity_name );
	}
	writer &pi( const std::u16string &target, const std::u16string &data )
	{
		u8( 0x0a ).name( target ).u8( 0x0b ).u16( static_cast<uint16_t>( data.size() ) );
		return raw( utf16le( data ) );
	}
	writer &substitution( uint16_t index, bool optional = false, uint8_t type = 0 )
	{
		return u8( optional ? 0x0e : 0x0d ).u16( index ).u8( type );
	}

	/* A template instance with its definition inline: the instance token,
	 * the definition header and, from the caller, the body (fragment header,
	 * element, end of file) until end_definition. */
	size_t begin_template_instance()
	{
		u8( 0x0c ).u8( 0 ).u32( 0 ).u32( static_cast<uint32_t>( position() + 4 ) );
		for( int index = 0; index < 20; index++ )
		{
			u8( 0 );
		}
		const size_t data_size_field = position();
		u32( 0 );
		return data_size_field;
	}
	writer &end_definition( size_t data_size_field )
	{
		patch_u32( data_size_field, static_cast<uint32_t>( position() - data_size_field - 4 ) );
		return *this;
	}

	struct value
	{
		uint8_t type;
		std::vector<uint8_t> data;
	};
	/* The values block: count, descriptors, data. */
	writer &values( const std::vector<value> &list )
	{
		u32( static_cast<uint32_t>( list.size() ) );
		for( const value &item : list )
		{
			u16( static_cast<uint16_t>( item.data.size() ) ).u8( item.type ).u8( 0 );
		}
		for( const value &item : list )
		{
			raw( item.data );
		}
		return *this;
	}

private:
	size_t attribute_list_ = 0;
};

/* What a read gives: the result, the messages and the root's UTF-8 XML text
 * ("" without a root or when the rendering failed). */
struct read_result
{
	int result = 0;
	std::string messages;
	std::string xml;
};

inline std::string render_utf8( kestrel_xml_tag_t *tag, error_handle &error )
{
	size_t size = 0;

	if( kestrel_xml_tag_get_utf8_xml_string_size( tag, 0, &size, error.get() ) != 1 )
	{
		return "";
	}
	std::string text( size, '\x7f' );
	size_t index = 0;

	if( kestrel_xml_tag_get_utf8_xml_string_with_index( tag, 0, reinterpret_cast<uint8_t *>( text.data() ), size,
	     &index, error.get() ) != 1
	 || index != size || text.back() != 0 )
	{
		return "";
	}
	text.pop_back();
	return text;
}

inline read_result read_document( const std::vector<uint8_t> &data, uint8_t flags = KESTREL_XML_DOCUMENT_READ_FLAG_DATA_OFFSETS,
                                  int codepage = 1252 )
{
	document_owner document;
	error_handle error;
	read_result read;

	read.result = kestrel_xml_document_read( document.get(), data.data(), data.size(), 0, codepage, flags, error.get() );
	read.messages = error.text();

	if( read.result == 1 && document.get()->root_xml_tag != nullptr )
	{
		error_handle render_error;
		read.xml = render_utf8( document.get()->root_xml_tag, render_error );
		read.messages += render_error.text();
	}
	return read;
}

/* The system's Python 3 when there is one: version-manager shims in PATH
 * can take seconds to start on a loaded machine. */
inline std::string python()
{
	return access( "/usr/bin/python3", X_OK ) == 0 ? "/usr/bin/python3" : "python3";
}

/* Runs a shell command with the input on its standard input and returns its
 * standard output; the exit status goes to *status. */
inline std::string run_command( const std::string &command, const std::string &input, int *status )
{
	char input_path[] = "/tmp/binxml_test_input_XXXXXX";
	const int descriptor = mkstemp( input_path );
	std::string output;

	*status = -1;

	if( descriptor < 0 )
	{
		return output;
	}
	FILE *input_file = fdopen( descriptor, "wb" );
	std::fwrite( input.data(), 1, input.size(), input_file );
	std::fclose( input_file );

	FILE *pipe = popen( ( command + " < " + input_path ).c_str(), "r" );

	if( pipe != nullptr )
	{
		char buffer[ 4096 ];
		size_t read_count = 0;

		while( ( read_count = std::fread( buffer, 1, sizeof( buffer ), pipe ) ) > 0 )
		{
			output.append( buffer, read_count );
		}
		*status = pclose( pipe );
	}
	unlink( input_path );

	return output;
}

} // namespace binxml_test

namespace binxml_test {

/* A whole document: fragment header, the element the callback writes, end of
 * file and the byte a reader needs after it. */
template <typename Body>
std::vector<uint8_t> plain_document( Body &&body )
{
	writer out;

	out.fragment_header();
	body( out );
	out.end_of_file().u8( 0 );

	return out.bytes;
}

/* A document of one template instance whose definition's element the
 * callback writes, with its values block. */
template <typename Body>
std::vector<uint8_t> instance_document( Body &&body, const std::vector<writer::value> &values )
{
	writer out;

	out.fragment_header();
	const size_t definition = out.begin_template_instance();
	out.fragment_header();
	body( out );
	out.end_of_file().end_definition( definition ).values( values ).end_of_file().u8( 0 );

	return out.bytes;
}

/* <name>substitution index</name>, optional or not. */
inline auto substituted_element( const std::u16string &name, uint16_t index, bool optional = false )
{
	return [ = ]( writer &out ) {
		const size_t element = out.open_element( name );
		out.close_start().substitution( index, optional ).end_element( element );
	};
}

template <typename Integer>
std::vector<uint8_t> little_endian( Integer value )
{
	std::vector<uint8_t> bytes;

	for( size_t index = 0; index < sizeof( Integer ); index++ )
	{
		bytes.push_back( static_cast<uint8_t>( static_cast<uint64_t>( value ) >> ( 8 * index ) ) );
	}
	return bytes;
}

} // namespace binxml_test

namespace binxml_test {

/* A JSON string of UTF-8 text. */
inline std::string json_string( const std::string &text )
{
	std::string out = "\"";

	for( unsigned char character : text )
	{
		if( character == '"' || character == '\\' )
		{
			out += '\\';
			out += static_cast<char>( character );
		}
		else if( character < 0x20 )
		{
			char escape[ 8 ];
			std::snprintf( escape, sizeof( escape ), "\\u%04x", character );
			out += escape;
		}
		else
		{
			out += static_cast<char>( character );
		}
	}
	return out + "\"";
}

/* Asks binxml/tests/xml_oracle.py about each (name, XML text, expected
 * trees as JSON); gives its answer for each, "ok" when they agree. */
struct xml_check
{
	std::string name;
	std::string xml;
	std::string expected_json;
};

inline std::vector<std::string> ask_xml_oracle( const std::vector<xml_check> &checks )
{
	std::string input;

	for( const xml_check &check : checks )
	{
		input += "{\"name\": " + json_string( check.name ) + ", \"xml\": " + json_string( check.xml )
		       + ", \"expected\": " + check.expected_json + "}\n";
	}
	int status = 0;
	const std::string output = run_command(
	 python() + " " BYTETOOLS_SOURCE_DIR "/binxml/tests/xml_oracle.py", input, &status );

	std::vector<std::string> answers;
	size_t start = 0;

	while( start < output.size() )
	{
		const size_t end = output.find( '\n', start );
		answers.push_back( output.substr( start, end - start ) );
		start = end == std::string::npos ? output.size() : end + 1;
	}
	if( status != 0 )
	{
		answers.push_back( "the oracle failed" );
	}
	answers.resize( checks.size(), "no answer" );
	return answers;
}

} // namespace binxml_test
