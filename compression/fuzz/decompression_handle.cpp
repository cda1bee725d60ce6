/* The LZX program's decompression handle over a file that the input fills.
 * Input layout: the offset string, a NUL, the size string, a NUL, the file's
 * bytes (a string that is missing is not given to the handle).
 * - The strict decimal parser agrees with std::from_chars over the digits:
 *   an optional sign, at most 21 digits, a value below 2^64, a minus taking
 *   the two's complement; an empty string or a sign alone gives 0.
 * - The handle keeps what the parser gave (a size of 0 leaves the size
 *   unset), takes the rest of the file after the offset when no size is set,
 *   and refuses an offset that is not inside the file then.
 * - Reading gives exactly the file's bytes of the range, and fails when the
 *   range leaves the file; writing them to a target file and reading that
 *   back gives them again. */
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "compression/decompression_handle.h"

namespace {

/* Reads above this size are not tried: the target allocates what it reads. */
constexpr uint64_t maximum_read_size = uint64_t { 1 } << 20;

/* The value a strict decimal string stands for, or none when it is refused. */
std::optional<uint64_t> reference_value( const std::string &text )
{
	size_t start = 0;

	if( !text.empty() && ( text[ 0 ] == '-' || text[ 0 ] == '+' ) )
	{
		start = 1;
	}
	const size_t digits = text.size() - start;

	if( digits == 0 )
	{
		return uint64_t { 0 };
	}
	if( digits > 21 )
	{
		return std::nullopt;
	}
	uint64_t value = 0;
	const char *first = text.data() + start;
	const char *last  = text.data() + text.size();
	const auto parsed = std::from_chars( first, last, value );

	if( parsed.ec != std::errc() || parsed.ptr != last || *first == '-' || *first == '+' )
	{
		return std::nullopt;
	}
	return text[ 0 ] == '-' ? 0 - value : value;
}

/* A file descriptor in memory for the source and a path for the target. */
struct files
{
	int source = -1;
	std::string source_path;
	std::string target_path;

	files()
	{
		source = memfd_create( "bytetools-fuzz-source", 0 );

		if( source == -1 )
		{
			std::abort();
		}
		source_path = "/proc/self/fd/" + std::to_string( source );

		const std::filesystem::path folder = std::filesystem::exists( "/dev/shm" ) ? std::filesystem::path( "/dev/shm" )
		                                                                           : std::filesystem::temp_directory_path();
		target_path = ( folder / ( "bytetools-fuzz-target-" + std::to_string( getpid() ) ) ).string();
	}

	~files()
	{
		close( source );
		std::remove( target_path.c_str() );
	}
};

files scratch;

/* The next NUL-terminated piece of the input, if there is a NUL. */
std::optional<std::string> next_string( const uint8_t *&data, size_t &size )
{
	const void *end = std::memchr( data, 0, size );

	if( end == nullptr )
	{
		return std::nullopt;
	}
	const size_t length = static_cast<const uint8_t *>( end ) - data;
	std::string text( reinterpret_cast<const char *>( data ), length );

	data += length + 1;
	size -= length + 1;
	return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	const std::optional<std::string> offset_string = next_string( data, size );
	const std::optional<std::string> size_string   = offset_string ? next_string( data, size ) : std::nullopt;
	const uint8_t *content                         = data;
	const size_t content_size                      = size;

	if( ftruncate( scratch.source, 0 ) != 0
	 || ( content_size > 0 && pwrite( scratch.source, content, content_size, 0 ) != static_cast<ssize_t>( content_size ) ) )
	{
		std::abort();
	}
	/* The parser on its own, over the string and its NUL. */
	for( const auto &text : { offset_string, size_string } )
	{
		if( text )
		{
			uint64_t value = 1;
			const int result = farrago_system_string_copy_from_64_bit_in_decimal( text->c_str(), text->size() + 1, &value, nullptr );
			const std::optional<uint64_t> expected = reference_value( *text );

			if( ( result == 1 ) != expected.has_value() || ( result == 1 && value != *expected ) || ( result != 1 && value != 0 ) )
			{
				std::abort();
			}
		}
	}
	decompression_handle_t *handle = nullptr;

	if( decompression_handle_initialize( &handle, nullptr ) != 1 )
	{
		std::abort();
	}
	const std::optional<uint64_t> offset = offset_string ? reference_value( *offset_string ) : uint64_t { 0 };
	const std::optional<uint64_t> wanted = size_string ? reference_value( *size_string ) : uint64_t { 0 };

	if( ( offset_string && ( decompression_handle_set_input_offset( handle, offset_string->c_str(), nullptr ) == 1 ) != offset.has_value() )
	 || ( size_string && ( decompression_handle_set_input_size( handle, size_string->c_str(), nullptr ) == 1 ) != wanted.has_value() ) )
	{
		std::abort();
	}
	/* A refused string leaves the value as it was. */
	const uint64_t input_offset = offset.value_or( 0 );
	const uint64_t input_size   = wanted.value_or( 0 );

	if( static_cast<uint64_t>( handle->input_offset ) != input_offset || handle->input_size != input_size )
	{
		std::abort();
	}
	const int opened = decompression_handle_open_input( handle, scratch.source_path.c_str(), nullptr );

	if( opened != ( input_size != 0 || input_offset < content_size ? 1 : -1 ) )
	{
		std::abort();
	}
	if( opened == 1 )
	{
		const uint64_t range_size = input_size != 0 ? input_size : content_size - input_offset;

		if( handle->input_size != range_size )
		{
			std::abort();
		}
		if( range_size <= maximum_read_size )
		{
			/* Inside the file when the offset, read as a signed offset, is
			 * not negative and the range ends at or before the end. */
			const bool inside = static_cast<int64_t>( input_offset ) >= 0 && input_offset <= content_size
			                 && range_size <= content_size - input_offset;
			std::vector<uint8_t> buffer( range_size + 1 );

			const int read = decompression_handle_read_data( handle, buffer.data(), range_size, nullptr );

			if( read != ( inside ? 1 : -1 )
			 || ( inside && range_size > 0 && std::memcmp( buffer.data(), content + input_offset, range_size ) != 0 ) )
			{
				std::abort();
			}
			if( inside )
			{
				std::remove( scratch.target_path.c_str() );

				if( decompression_handle_write_data( handle, scratch.target_path.c_str(), buffer.data(), range_size, nullptr ) != 1 )
				{
					std::abort();
				}
				std::vector<uint8_t> written( range_size + 1 );
				FILE *stream       = std::fopen( scratch.target_path.c_str(), "rb" );
				const size_t count = stream == nullptr ? 0 : std::fread( written.data(), 1, written.size(), stream );

				if( stream == nullptr || count != range_size || std::memcmp( written.data(), content + input_offset, range_size ) != 0 )
				{
					std::abort();
				}
				std::fclose( stream );
			}
		}
		if( decompression_handle_close_input( handle, nullptr ) != 0 )
		{
			std::abort();
		}
	}
	if( decompression_handle_free( &handle, nullptr ) != 1 || handle != nullptr )
	{
		std::abort();
	}
	return 0;
}
