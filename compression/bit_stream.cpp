/*
 * The two bit readers. The bit buffer is a 32-bit word: least significant bit
 * first, new bytes go above the bits held and values come from the bottom;
 * most significant bit first, the buffer shifts left, new units come in at the
 * bottom and values come from the top of the valid bits. Bits above the
 * valid count are always zero.
 */
#include "compression/bit_stream.h"

#include <cstdlib>

#include "core/byte_order.h"

namespace {

/* Shifts that stay defined for any count: a caller that asks for more bits
 * than the buffer can keep loses the oldest ones, as a 32-bit register would. */
constexpr uint32_t shift_left( uint32_t value, unsigned count ) noexcept
{
	// A count of 32 or more gives 0, where a plain shift of a 32-bit value by that much would be
	// undefined in C++.
	return count >= 32 ? 0 : static_cast<uint32_t>( value << count );
}

constexpr uint32_t shift_right( uint32_t value, unsigned count ) noexcept
{
	return count >= 32 ? 0 : value >> count;
}

constexpr uint32_t low_mask( unsigned count ) noexcept
{
	// A count of 32 gives all 32 bits set, so the mask covers every valid count from 0 to 32; a
	// count of 0 gives an empty mask.
	return count >= 32 ? 0xffffffffUL : ( static_cast<uint32_t>( 1 ) << count ) - 1;
}

/* Takes number_of_bits from a buffer that holds them, in the stream's order. */
uint32_t take_bits( uint32_t &bit_buffer, uint8_t &bit_buffer_size, uint8_t number_of_bits, bool least_significant_first ) noexcept
{
	uint32_t value = 0;

	// A full 32-bit request takes the whole buffer in either order and leaves it empty.
	if( number_of_bits == 32 )
	{
		value           = bit_buffer;
		bit_buffer      = 0;
		bit_buffer_size = 0;
	}
	else if( least_significant_first )
	{
		// Least significant first: the value is the lowest bits and the rest move down; for
		// example a 4-bit buffer 0b1011 asked for 2 bits gives 0b11 and leaves 0b10 with 2 bits
		// held.
		value = bit_buffer & low_mask( number_of_bits );
		bit_buffer      = shift_right( bit_buffer, number_of_bits );
		bit_buffer_size = static_cast<uint8_t>( bit_buffer_size - number_of_bits );
	}
	else
	{
		// Most significant first: the value is the top number_of_bits of the valid bits, so the
		// caller must hold at least that many; for example a 5-bit buffer 0b10110 asked for 3 bits
		// gives 0b101 and leaves 0b10 with 2 bits held.
		value           = shift_right( bit_buffer, bit_buffer_size - number_of_bits );
		bit_buffer_size = static_cast<uint8_t>( bit_buffer_size - number_of_bits );
		// Clearing the taken bits keeps every bit above the valid count zero; otherwise a later
		// right shift would bring them back into a value.
		bit_buffer &= low_mask( bit_buffer_size );
	}
	return value;
}

/* The start of both initializers: a handle address that holds no stream. */
template <typename Stream>
bool check_new_handle( Stream **bit_stream, const char *function, mishap_error_t **error )
{
	// Fails on a null handle address, and on one that already holds a stream, so a live stream is
	// never overwritten.
	if( bit_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid bit stream.", function );
		return false;
	}
	if( *bit_stream != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid bit stream value already set.", function );
		return false;
	}
	return true;
}

/* The arguments of both reads: a stream, and a request of 1 to 32 bits. */
template <typename Stream>
bool check_read_arguments( const Stream *bit_stream, uint8_t number_of_bits, const char *function, mishap_error_t **error )
{
	if( bit_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid bit stream.", function );
		return false;
	}
	// Zero bits is refused here, although get_value answers a zero request itself without reading.
	if( number_of_bits == 0 || number_of_bits > 32 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: number of bits value out of bounds.", function );
		return false;
	}
	return true;
}

/* A stream over the bytes, all else zero. */
template <typename Stream>
Stream *create_stream( const uint8_t *byte_stream, uint64_t byte_stream_size, const char *function, mishap_error_t **error )
{
	// calloc leaves the offset, the bit buffer, its size, the storage type and the bits_loaded
	// counter zero. The byte pointer is stored as given, and the stream never owns it.
	auto *stream = static_cast<Stream *>( std::calloc( 1, sizeof( Stream ) ) );

	if( stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create bit stream.", function );
		return nullptr;
	}
	stream->byte_stream      = byte_stream;
	stream->byte_stream_size = byte_stream_size;

	return stream;
}

template <typename Stream>
int free_stream( Stream **bit_stream, const char *function, mishap_error_t **error )
{
	if( bit_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid bit stream.", function );
		return -1;
	}
	// A handle that holds no stream is accepted, since std::free does nothing for a null pointer.
	// The handle is cleared so it can be passed to an initializer again.
	std::free( *bit_stream );
	*bit_stream = nullptr;

	return 1;
}

// These overloads let get_value load through either stream's own read with no error object, so
// only get_value's message is reported.
[[nodiscard]] int read_units( bit_stream_t *bit_stream, uint8_t number_of_bits )
{
	return bit_stream_read( bit_stream, number_of_bits, nullptr );
}

[[nodiscard]] int read_units( basalt_bit_stream_t *bit_stream, uint8_t number_of_bits )
{
	return basalt_bit_stream_read( bit_stream, number_of_bits, nullptr );
}

// Only the byte front-to-back storage takes values from the bottom of the buffer; the other byte
// storage and the word storage take them from the top.
bool least_significant_first( const bit_stream_t *bit_stream )
{
	return bit_stream->storage_type == BIT_STREAM_STORAGE_TYPE_BYTE_FRONT_TO_BACK;
}

// The word stream always reads most significant bit first.
bool least_significant_first( const basalt_bit_stream_t * )
{
	return false;
}

/* Takes a value of up to 32 bits, loading what it needs through the stream's
 * own read; both streams report the same failures. */
template <typename Stream>
int get_value( Stream *bit_stream, uint8_t number_of_bits, uint32_t *value_32bit, const char *function, mishap_error_t **error )
{
	if( bit_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid bit stream.", function );
		return -1;
	}
	if( number_of_bits > 32 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid number of bits value exceeds maximum.", function );
		return -1;
	}
	if( value_32bit == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid 32-bit value.", function );
		return -1;
	}
	// A zero request gives 0 and neither loads nor consumes any bits.
	if( number_of_bits == 0 )
	{
		*value_32bit = 0;
		return 1;
	}
	// Units are loaded only when fewer bits are held than asked; otherwise the held bits serve the
	// request directly.
	if( bit_stream->bit_buffer_size < number_of_bits )
	{
		// A failed read counts as failure, and so does a read that loads nothing or leaves fewer
		// bits than asked. This is how the byte stream reports the end of its data; the word
		// stream always fills up with zero bits.
		if( read_units( bit_stream, number_of_bits ) != 1 || bit_stream->bit_buffer_size < number_of_bits )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
			 "%s: unable to read bits.", function );
			return -1;
		}
	}
	/* A buffer that was asked for more than it can keep holds only 32 bits. */
	if( bit_stream->bit_buffer_size > 32 )
	{
		// A load can push the count past 32, because a whole unit is added while fewer bits are
		// held than asked. For example, 20 bits held and 24 asked loads one word for 36; the shift
		// kept only the newest 32, and the oldest 4 are lost.
		bit_stream->bit_buffer_size = 32;
	}
	*value_32bit = take_bits( bit_stream->bit_buffer, bit_stream->bit_buffer_size, number_of_bits,
	                          least_significant_first( bit_stream ) );
	return 1;
}

} // namespace

int bit_stream_initialize(
	bit_stream_t **bit_stream,
	const uint8_t *byte_stream,
	uint64_t byte_stream_size,
	mishap_error_t **error )
{
	static const char *function = "bit_stream_initialize";

	if( !check_new_handle( bit_stream, function, error ) )
	{
		return -1;
	}
	bit_stream_t *stream = create_stream<bit_stream_t>( byte_stream, byte_stream_size, function, error );

	if( stream == nullptr )
	{
		return -1;
	}
	// Creation leaves the storage type at zero, so it is set here; bit_stream_read follows any
	// storage type the caller sets later.
	stream->storage_type = BIT_STREAM_STORAGE_TYPE_BYTE_FRONT_TO_BACK;

	*bit_stream = stream;

	return 1;
}

int bit_stream_free(
	bit_stream_t **bit_stream,
	mishap_error_t **error )
{
	return free_stream( bit_stream, "bit_stream_free", error );
}

int bit_stream_read(
	bit_stream_t *bit_stream,
	uint8_t number_of_bits,
	mishap_error_t **error )
{
	static const char *function = "bit_stream_read";

	if( !check_read_arguments( bit_stream, number_of_bits, function, error ) )
	{
		return -1;
	}
	// The 16-bit storage loads two bytes per step and the byte storages load one.
	const bool words     = bit_stream->storage_type == BIT_STREAM_STORAGE_TYPE_16BIT_LITTLE_ENDIAN_BACK_TO_FRONT;
	const uint64_t unit  = words ? 2 : 1;
	int loaded           = 0;

	while( bit_stream->bit_buffer_size < number_of_bits )
	{
		// Loading stops once less than one whole unit remains, so a final odd byte of the 16-bit
		// storage is never loaded and a request beyond the data is left short.
		if( bit_stream->byte_stream_offset >= bit_stream->byte_stream_size
		 || bit_stream->byte_stream_size - bit_stream->byte_stream_offset < unit )
		{
			break;
		}
		const uint8_t *data = &( bit_stream->byte_stream[ bit_stream->byte_stream_offset ] );

		switch( bit_stream->storage_type )
		{
			// Most significant bit first: the held bits move up and the new byte comes in at the
			// bottom.
			case BIT_STREAM_STORAGE_TYPE_BYTE_BACK_TO_FRONT:
				bit_stream->bit_buffer = shift_left( bit_stream->bit_buffer, 8 ) | data[ 0 ];
				break;

			// The same with a little-endian 16-bit word; for example, bytes 0x34 0x12 come in as
			// 0x1234.
			case BIT_STREAM_STORAGE_TYPE_16BIT_LITTLE_ENDIAN_BACK_TO_FRONT:
				bit_stream->bit_buffer = shift_left( bit_stream->bit_buffer, 16 )
				                       | byte_order::load_little_endian<uint16_t>( data );
				break;

			// Least significant first, and any other storage value: the new byte goes just above
			// the held bits, which stay where they are.
			default:
				bit_stream->bit_buffer |= shift_left( data[ 0 ], bit_stream->bit_buffer_size );
				break;
		}
		// The count grows by 8 or 16 per unit and may pass 32, which get_value then caps.
		bit_stream->bit_buffer_size = static_cast<uint8_t>( bit_stream->bit_buffer_size + 8 * unit );
		bit_stream->byte_stream_offset += unit;
		loaded = 1;
	}
	// Returns 1 only when a unit was loaded. A call that already holds enough bits, or finds no
	// whole unit left, returns 0.
	return loaded;
}

int bit_stream_get_value(
	bit_stream_t *bit_stream,
	uint8_t number_of_bits,
	uint32_t *value_32bit,
	mishap_error_t **error )
{
	return get_value( bit_stream, number_of_bits, value_32bit, "bit_stream_get_value", error );
}

int basalt_bit_stream_initialize(
	basalt_bit_stream_t **bit_stream,
	const uint8_t *byte_stream,
	uint64_t byte_stream_size,
	mishap_error_t **error )
{
	static const char *function = "basalt_bit_stream_initialize";

	if( !check_new_handle( bit_stream, function, error ) )
	{
		return -1;
	}
	// Unlike the byte stream, the word stream refuses a null byte pointer and a size beyond
	// INT64_MAX.
	if( byte_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte stream value.", function );
		return -1;
	}
	if( byte_stream_size > static_cast<uint64_t>( INT64_MAX ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: byte stream size value exceeds maximum.", function );
		return -1;
	}
	basalt_bit_stream_t *stream = create_stream<basalt_bit_stream_t>( byte_stream, byte_stream_size, function, error );

	if( stream == nullptr )
	{
		return -1;
	}
	*bit_stream = stream;

	return 1;
}

int basalt_bit_stream_free(
	basalt_bit_stream_t **bit_stream,
	mishap_error_t **error )
{
	return free_stream( bit_stream, "basalt_bit_stream_free", error );
}

int basalt_bit_stream_read(
	basalt_bit_stream_t *bit_stream,
	uint8_t number_of_bits,
	mishap_error_t **error )
{
	static const char *function = "basalt_bit_stream_read";

	if( !check_read_arguments( bit_stream, number_of_bits, function, error ) )
	{
		return -1;
	}
	while( bit_stream->bit_buffer_size < number_of_bits )
	{
		// A word past the end stays zero, so the loop always reaches the requested count and the
		// read never fails for lack of data.
		uint32_t word = 0;

		/* A final odd byte is never loaded: zero bits take its place. */
		if( bit_stream->byte_stream_size >= 2
		 && bit_stream->byte_stream_offset <= bit_stream->byte_stream_size - 2 )
		{
			// The size check above keeps size - 2 from wrapping. For 5 bytes, the words at offsets
			// 0 and 2 load, and from offset 4 only zero words follow.
			word = byte_order::load_little_endian<uint16_t>( &( bit_stream->byte_stream[ bit_stream->byte_stream_offset ] ) );
			bit_stream->byte_stream_offset += 2;
		}
		// The buffer shifts left and the new word comes in at the bottom, with its first byte in
		// the low half.
		bit_stream->bit_buffer = shift_left( bit_stream->bit_buffer, 16 ) | word;
		bit_stream->bit_buffer_size = static_cast<uint8_t>( bit_stream->bit_buffer_size + 16 );
		// Zero fill is counted too, so bits_loaded minus the held count gives the read position
		// even past the end.
		bit_stream->bits_loaded += 16;
	}
	// Always 1 once the arguments pass.
	return 1;
}

int basalt_bit_stream_get_value(
	basalt_bit_stream_t *bit_stream,
	uint8_t number_of_bits,
	uint32_t *value_32bit,
	mishap_error_t **error )
{
	return get_value( bit_stream, number_of_bits, value_32bit, "basalt_bit_stream_get_value", error );
}
