/* drusk's whole decoding stage on any input: descrambled with mssearch_decode
 * and decoded with mssearch_decode_value, its notification output and its own
 * lines captured. What it shows must be what the type byte asks for, made
 * here from the definitions and glibc's iconv:
 * - type 0, run-length UTF-16 text: the runs expanded (a count, a shared high
 *   byte, the low bytes, a run cut to the bytes there are), a last unit that
 *   is a high surrogate dropped, and iconv's UTF-8 of the rest up to its first
 *   NUL (where iconv refuses the UTF-16, the stage may replace or fail);
 * - type 1, code page 1252 text: iconv's UTF-8 of the bytes up to the first
 *   NUL (U+FFFD for the five bytes the page leaves undefined), with its NUL,
 *   as a dump;
 * - type 4: the bytes as a dump;
 * - bit 1: first the byte-index decompression (through the library: no other
 *   implementation exists), shown as a dump, then the above on its result;
 * - any other type: the unsupported type line, and nothing shown.
 * The dumps are made with tattle_print_data on both sides. */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <optional>
#include <string>
#include <vector>

#include "compression/mssearch.h"
#include "compression/mssearch_value.h"
#include "core/tattle.h"

namespace {

using bytes = std::vector<uint8_t>;

/* Captures what is written to a FILE in memory. */
class capture
{
public:
	capture()
	 : stream_( open_memstream( &text_, &size_ ) )
	{
		if( stream_ == nullptr )
		{
			std::abort();
		}
	}

	capture( const capture & ) = delete;
	capture &operator=( const capture & ) = delete;

	~capture()
	{
		std::fclose( stream_ );
		std::free( text_ );
	}

	FILE *stream() const
	{
		return stream_;
	}

	std::string text()
	{
		std::fflush( stream_ );
		return std::string( text_, size_ );
	}

private:
	char *text_  = nullptr;
	size_t size_ = 0;
	FILE *stream_;
};

/* What tattle_print_data shows for the bytes. */
std::string dump( const uint8_t *data, size_t size )
{
	capture out;
	FILE *saved = tattle_stream;

	tattle_stream = out.stream();
	tattle_print_data( data, size, 0 );
	tattle_stream = saved;
	return out.text();
}

/* iconv's UTF-8 of the bytes in a charset; none when it refuses them. */
std::optional<std::string> to_utf8( const char *charset, const uint8_t *data, size_t size )
{
	static const iconv_t from_utf16 = iconv_open( "UTF-8", "UTF-16LE" );
	static const iconv_t from_1252  = iconv_open( "UTF-8", "CP1252" );

	const iconv_t handle = std::strcmp( charset, "CP1252" ) == 0 ? from_1252 : from_utf16;
	std::string output( 4 * size + 8, '\0' );
	char *in        = const_cast<char *>( reinterpret_cast<const char *>( data ) );
	size_t in_left  = size;
	char *out       = output.data();
	size_t out_left = output.size();

	if( handle == reinterpret_cast<iconv_t>( -1 ) )
	{
		std::abort();
	}
	iconv( handle, nullptr, nullptr, nullptr, nullptr );

	if( iconv( handle, &in, &in_left, &out, &out_left ) == static_cast<size_t>( -1 )
	 || iconv( handle, nullptr, nullptr, &out, &out_left ) == static_cast<size_t>( -1 ) )
	{
		return std::nullopt;
	}
	output.resize( output.size() - out_left );
	return output;
}

/* Code page 1252 text as UTF-8: iconv byte by byte, U+FFFD where the page
 * defines nothing. */
std::string codepage_1252_text( const uint8_t *data, size_t size )
{
	std::string text;

	for( size_t index = 0; index < size && data[ index ] != 0; index++ )
	{
		const std::optional<std::string> character = to_utf8( "CP1252", &data[ index ], 1 );

		text += character ? *character : std::string( "\xef\xbf\xbd" );
	}
	return text;
}

/* The UTF-16 little-endian stream that run-length text expands to. */
bytes run_length_stream( const uint8_t *data, size_t size )
{
	bytes stream;
	size_t position = 0;

	while( position + 1 < size )
	{
		size_t count       = data[ position ];
		const uint8_t high = data[ position + 1 ];

		position += 2;

		if( count > size - position )
		{
			count = size - position;
		}
		for( size_t index = 0; index < count; index++ )
		{
			stream.push_back( data[ position + index ] );
			stream.push_back( high );
		}
		position += count;
	}
	return stream;
}

const char function[] = "main";

/* The notification output expected for a value, or none where it is not
 * known here (UTF-16 that iconv refuses). failed tells whether the stage
 * fails. */
std::optional<std::string> expected_output( const bytes &value, bool &failed, std::string &lines )
{
	uint8_t type = value[ 0 ];
	bytes current = value;
	std::string shown;

	failed = false;
	lines  = "Compression type:\t0x" + std::string( 1, "0123456789abcdef"[ type >> 4 ] ) + "0123456789abcdef"[ type & 15 ] + "\n\n";

	if( ( type & 0x02 ) != 0 )
	{
		size_t size = 0;

		if( mssearch_get_byte_index_uncompressed_size( &current[ 1 ], current.size() - 1, &size, nullptr ) != 1 )
		{
			failed = true;
			return shown;
		}
		bytes uncompressed( size + 1, 0 );

		uncompressed[ 0 ] = static_cast<uint8_t>( type - 2 );

		if( mssearch_decompress_byte_indexed_compressed_data( &uncompressed[ 1 ], size, &current[ 1 ], current.size() - 1, nullptr ) != 1 )
		{
			failed = true;
			lines += "Unable to decompress byte-index compressed data.";
			return shown;
		}
		shown += std::string( function ) + ": decompressed data:\n" + dump( uncompressed.data(), uncompressed.size() );
		current = uncompressed;
		type &= static_cast<uint8_t>( ~0x02 );
	}
	if( type == 0 )
	{
		bytes stream = run_length_stream( &current[ 1 ], current.size() - 1 );

		if( stream.empty() )
		{
			return shown;
		}
		if( stream.back() >= 0xd8 && stream.back() <= 0xdb )
		{
			stream.resize( stream.size() - 2 );
		}
		/* The text ends at its first NUL unit. */
		for( size_t index = 0; index + 1 < stream.size(); index += 2 )
		{
			if( stream[ index ] == 0 && stream[ index + 1 ] == 0 )
			{
				stream.resize( index );
				break;
			}
		}
		const std::optional<std::string> text = to_utf8( "UTF-16LE", stream.data(), stream.size() );

		if( !text )
		{
			return std::nullopt;
		}
		return shown + function + ": decompressed data: " + *text + "\n";
	}
	if( type == 1 )
	{
		const std::string text = codepage_1252_text( &current[ 1 ], current.size() - 1 );

		return shown + function + ": decompressed data:\n"
		     + dump( reinterpret_cast<const uint8_t *>( text.c_str() ), text.size() + 1 );
	}
	if( type == 4 )
	{
		return shown + function + ": decompressed data:\n" + dump( &current[ 1 ], current.size() - 1 );
	}
	failed = true;
	char line[ 64 ];

	std::snprintf( line, sizeof( line ), "Unsupported compression type: 0x%02" PRIx8 "\n", type );
	lines += line;
	return shown;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size == 0 )
	{
		return 0;
	}
	bytes value( size );

	if( mssearch_decode( value.data(), value.size(), data, size, nullptr ) != 1 )
	{
		std::abort();
	}
	capture notification;
	capture lines;
	mishap_error_t *error = nullptr;
	FILE *saved           = tattle_stream;

	tattle_stream = notification.stream();

	const int result = mssearch_decode_value( value.data(), value.size(), function, lines.stream(), &error );

	tattle_stream = saved;
	mishap_error_free( &error );

	bool failed = false;
	std::string expected_lines;
	const std::optional<std::string> expected = expected_output( value, failed, expected_lines );
	const std::string shown = notification.text();

	/* A UTF-16 text that iconv refuses (a lone surrogate) may show U+FFFD or
	 * fail the stage: then only the stage's own lines are checked. */
	if( lines.text() != expected_lines || ( expected && ( ( result == 1 ) == failed || shown != *expected ) ) )
	{
		std::abort();
	}
	return 0;
}
