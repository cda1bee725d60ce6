/*
 * Binary data values, through the base-N stream encoders. The encoders write
 * characters of one byte, or UTF-16 or UTF-32 units in a byte order of their
 * variant word; choosing the host's order for the wide strings makes each
 * character land in one unit of the caller's string as the host reads it.
 */
#include "values/morsel_binary_data.h"

#include <algorithm>
#include <bit>
#include <cinttypes>

#include "encodings/runic_base16.h"
#include "encodings/runic_base32.h"
#include "encodings/runic_base64.h"
#include "values/value_internal_support.h"

namespace {

// Subject word passed to the shared pointer check, so that its messages name binary data.
constexpr const char *noun = "binary data";

/* Bits that may be set besides the type: 0x100 and 0x200. */
constexpr uint32_t unsupported_flags = 0xfffffc00UL;

// Names used in messages, indexed by the format type; check_flags lets only types 1 to 3 through,
// so the empty first slot is never printed.
constexpr const char *type_names[ 4 ] = { "", "base16", "base32", "base64" };

// Validates the flags in two steps and sets the error on the first failure. First, any bit outside
// the low byte, 0x100 and 0x200 is refused; then the low byte must be a known type. Example: 0x103
// passes as base64, 0x400 fails the first test, and 0x00 or 0x04 pass it but fail the type range.
bool check_flags( uint32_t flags, const char *function, mishap_error_t **error )
{
	if( ( flags & unsupported_flags ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported string format flags: 0x%08" PRIx32 ".", function, flags );
		return false;
	}
	// Only the low byte is the type, so the accepted bits 0x100 and 0x200 drop out here and reach
	// neither the range check nor the encoders.
	const uint32_t type = flags & 0xff;

	if( type < MORSEL_BINARY_DATA_FORMAT_TYPE_BASE16 || type > MORSEL_BINARY_DATA_FORMAT_TYPE_BASE64 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported string format type.", function );
		return false;
	}
	return true;
}

/* The variant word of the type for a string of Unit in host order; false
 * on a host of neither byte order. */
template <typename Unit>
bool variant_for( uint32_t type, uint32_t &variant, const char *function, mishap_error_t **error )
{
	// Base32 and base64 share one variant word: the normal alphabet with required padding. The
	// static_assert below pins the two to the same value at compile time, and base16 asks for
	// upper case.
	variant = type == MORSEL_BINARY_DATA_FORMAT_TYPE_BASE16
	        ? static_cast<uint32_t>( RUNIC_BASE16_VARIANT_CASE_UPPER )
	        : static_cast<uint32_t>( RUNIC_BASE64_VARIANT_ALPHABET_NORMAL | RUNIC_BASE64_VARIANT_PADDING_REQUIRED );

	static_assert( static_cast<uint32_t>( RUNIC_BASE32_VARIANT_ALPHABET_NORMAL | RUNIC_BASE32_VARIANT_PADDING_REQUIRED )
	            == static_cast<uint32_t>( RUNIC_BASE64_VARIANT_ALPHABET_NORMAL | RUNIC_BASE64_VARIANT_PADDING_REQUIRED ) );

	// One-byte units take the variant unchanged. Wider units add the host's byte order, so that
	// each encoded character, read back through the caller's Unit pointer, fills exactly one unit.
	if constexpr( sizeof( Unit ) == 1 )
	{
		return true;
	}
	else if constexpr( std::endian::native == std::endian::big )
	{
		variant |= sizeof( Unit ) == 2 ? RUNIC_BASE16_VARIANT_ENCODING_UTF16_BIG_ENDIAN : RUNIC_BASE16_VARIANT_ENCODING_UTF32_BIG_ENDIAN;
		return true;
	}
	else if constexpr( std::endian::native == std::endian::little )
	{
		// Example: on a little-endian host a UTF-16 string gets UTF-16 little-endian, so the two
		// bytes written for 'A' read back as the unit 0x0041.
		variant |= sizeof( Unit ) == 2 ? RUNIC_BASE16_VARIANT_ENCODING_UTF16_LITTLE_ENDIAN : RUNIC_BASE16_VARIANT_ENCODING_UTF32_LITTLE_ENDIAN;
		return true;
	}
	else
	{
		// Reached only for a wide string on a host whose std::endian::native is neither big nor
		// little; the call then fails with this message.
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported host byte order.", function );
		return false;
	}
}

// Data counts as present only when it has both a pointer and a nonzero size; otherwise no encoder
// runs and the text is empty.
bool has_data( const morsel_binary_data_t &binary_data )
{
	return binary_data.data != nullptr && binary_data.data_size != 0;
}

template <typename Unit>
int get_string_size(
     const morsel_binary_data_t *binary_data,
     size_t *string_size,
     uint32_t flags,
     const char *function,
     mishap_error_t **error )
{
	constexpr const char *name = value_support::unit_name<Unit>;

	if( !value_support::check_pointer( binary_data, noun, function, error ) )
	{
		return -1;
	}
	if( string_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid %s string size.", function, name );
		return -1;
	}
	if( !check_flags( flags, function, error ) )
	{
		return -1;
	}
	const uint32_t type = flags & 0xff;
	// The encoder's size is taken as bytes of the stream, so it is divided by the unit width and
	// one unit is added for the NUL. Example: 3 bytes as base16 are 6 characters, or 12 bytes in a
	// UTF-16 stream, giving 12 / 2 + 1 = 7 units. With no data the size stays 0 and the result is
	// 1.
	size_t stream_size = 0;

	if( has_data( *binary_data ) )
	{
		uint32_t variant = 0;

		// The variant is worked out only when there is something to encode, so empty data succeeds
		// even on a host whose byte order is refused.
		if( !variant_for<Unit>( type, variant, function, error ) )
		{
			return -1;
		}
		int result = -1;

		// The default case is base64, because check_flags has already limited the type to 1, 2 or
		// 3.
		switch( type )
		{
			case MORSEL_BINARY_DATA_FORMAT_TYPE_BASE16:
				result = runic_base16_stream_size_from_byte_stream( binary_data->data, binary_data->data_size, &stream_size, variant, error );
				break;
			case MORSEL_BINARY_DATA_FORMAT_TYPE_BASE32:
				result = runic_base32_stream_size_from_byte_stream( binary_data->data, binary_data->data_size, &stream_size, variant, error );
				break;
			default:
				result = runic_base64_stream_size_from_byte_stream( binary_data->data, binary_data->data_size, &stream_size, variant, error );
				break;
		}
		// Any result from the encoder other than 1, including 0, fails the call with this message
		// added.
		if( result != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to determine size of %s string of %s formatted binary data.", function, name, type_names[ type ] );
			return -1;
		}
	}
	*string_size = stream_size / sizeof( Unit ) + 1;

	return 1;
}

template <typename Unit>
int copy_to_string_with_index(
     const morsel_binary_data_t *binary_data,
     Unit *string,
     size_t string_size,
     size_t *string_index,
     uint32_t flags,
     const char *function,
     mishap_error_t **error )
{
	constexpr const char *name = value_support::unit_name<Unit>;

	if( !value_support::check_pointer( binary_data, noun, function, error )
	 || !value_support::check_string_arguments( string, string_size, string_index, function, error ) )
	{
		return -1;
	}
	// An index at or past the end leaves no room even for the NUL, so it is refused before
	// anything is written. The caller's index is updated only at the very end, on success.
	if( *string_index >= string_size )
	{
		value_support::set_string_too_small<Unit>( function, error );
		return -1;
	}
	if( !check_flags( flags, function, error ) )
	{
		return -1;
	}
	const uint32_t type = flags & 0xff;
	size_t index = *string_index;

	if( has_data( *binary_data ) )
	{
		uint32_t variant = 0;

		if( !variant_for<Unit>( type, variant, function, error ) )
		{
			return -1;
		}
		/* Every real string fits the cap; it keeps the byte size from
		 * wrapping for a size near the maximum. */
		const size_t stream_size = std::min( string_size, value_support::maximum_size / sizeof( Unit ) ) * sizeof( Unit );
		// The encoders work on bytes of the same memory, so the unit index becomes a byte offset
		// here and turns back into a unit index after the copy. For example, index 2 of a UTF-32
		// string is byte 8.
		size_t stream_index = index * sizeof( Unit );
		auto *stream = reinterpret_cast<uint8_t *>( string );
		int result = -1;

		switch( type )
		{
			case MORSEL_BINARY_DATA_FORMAT_TYPE_BASE16:
				result = runic_base16_stream_with_index_copy_from_byte_stream( stream, stream_size, &stream_index, binary_data->data, binary_data->data_size, variant, error );
				break;
			case MORSEL_BINARY_DATA_FORMAT_TYPE_BASE32:
				result = runic_base32_stream_with_index_copy_from_byte_stream( stream, stream_size, &stream_index, binary_data->data, binary_data->data_size, variant, error );
				break;
			default:
				result = runic_base64_stream_with_index_copy_from_byte_stream( stream, stream_size, &stream_index, binary_data->data, binary_data->data_size, variant, error );
				break;
		}
		if( result != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
			 "%s: unable to copy %s formatted binary data to %s string.", function, type_names[ type ], name );
			return -1;
		}
		// Example: take a UTF-16 string of 8 units, index 0, and 3 bytes as base16. The stream is
		// 16 bytes, the encoder leaves its index at 12, and the unit index becomes 6.
		index = stream_index / sizeof( Unit );
	}
	/* The text may fill the string to its end, leaving no room for the NUL. */
	if( index >= string_size )
	{
		value_support::set_string_too_small<Unit>( function, error );
		return -1;
	}
	// The NUL is counted, so the index handed back lies just past it. In the example above the NUL
	// goes to unit 6 and the index becomes 7, which is the size get_string_size gives for the same
	// data.
	string[ index++ ] = 0;

	*string_index = index;

	return 1;
}

} // namespace

int morsel_binary_data_initialize(
     morsel_binary_data_t **binary_data,
     mishap_error_t **error )
{
	return value_support::record_initialize( binary_data, noun, __func__, error );
}

int morsel_binary_data_free(
     morsel_binary_data_t **binary_data,
     mishap_error_t **error )
{
	return value_support::record_free( binary_data, noun, __func__, error );
}

int morsel_binary_data_clone(
     morsel_binary_data_t **destination_binary_data,
     const morsel_binary_data_t *source_binary_data,
     mishap_error_t **error )
{
	return value_support::record_clone( destination_binary_data, source_binary_data, noun, __func__, error );
}

int morsel_binary_data_copy_from_byte_stream(
     morsel_binary_data_t *binary_data,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int encoding,
     mishap_error_t **error )
{
	static const char *function = __func__;

	if( !value_support::check_pointer( binary_data, noun, function, error ) )
	{
		return -1;
	}
	// A null pointer is allowed only with size 0; the instance then holds no data and encodes as
	// the empty text.
	if( byte_stream == nullptr && byte_stream_size != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid byte stream size value out of bounds.", function );
		return -1;
	}
	// The maximum applies only when a buffer is given, because a null pointer has already been
	// held to size 0.
	if( byte_stream != nullptr && byte_stream_size > value_support::maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid byte stream size value exceeds maximum.", function );
		return -1;
	}
	// Only encoding 0 is accepted; the bytes are shown as they are, whatever they hold.
	if( encoding != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported encoding.", function );
		return -1;
	}
	// Only the pointer and size are kept, replacing any earlier ones, so the bytes must stay valid
	// and unchanged for as long as the instance is encoded.
	binary_data->data = byte_stream;
	binary_data->data_size = byte_stream_size;

	return 1;
}

int morsel_binary_data_get_utf8_string_size(
     const morsel_binary_data_t *binary_data,
     size_t *utf8_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// One-byte units need no byte-order bits, and the size counts bytes, NUL included.
	return get_string_size<uint8_t>( binary_data, utf8_string_size, string_format_flags, __func__, error );
}

int morsel_binary_data_get_utf16_string_size(
     const morsel_binary_data_t *binary_data,
     size_t *utf16_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Two-byte units, so the size counts UTF-16 units in host order, NUL included.
	return get_string_size<uint16_t>( binary_data, utf16_string_size, string_format_flags, __func__, error );
}

int morsel_binary_data_get_utf32_string_size(
     const morsel_binary_data_t *binary_data,
     size_t *utf32_string_size,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// Four-byte units, so the size counts UTF-32 units in host order, NUL included.
	return get_string_size<uint32_t>( binary_data, utf32_string_size, string_format_flags, __func__, error );
}

int morsel_binary_data_copy_to_utf8_string_with_index(
     const morsel_binary_data_t *binary_data,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	// The index is in bytes, and the text is single-byte base-N characters followed by one zero
	// byte.
	return copy_to_string_with_index( binary_data, utf8_string, utf8_string_size, utf8_string_index, string_format_flags, __func__, error );
}

int morsel_binary_data_copy_to_utf16_string_with_index(
     const morsel_binary_data_t *binary_data,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string_with_index( binary_data, utf16_string, utf16_string_size, utf16_string_index, string_format_flags, __func__, error );
}

int morsel_binary_data_copy_to_utf32_string_with_index(
     const morsel_binary_data_t *binary_data,
     uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     uint32_t string_format_flags,
     mishap_error_t **error )
{
	return copy_to_string_with_index( binary_data, utf32_string, utf32_string_size, utf32_string_index, string_format_flags, __func__, error );
}
