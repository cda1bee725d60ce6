/* Shared pieces of the compression fuzz targets that take an output capacity
 * from the input and compare runs of a decoder with each other or with an
 * independent decoder. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/mishap_error.h"
#include "core/tattle.h"

#if defined( __SANITIZE_ADDRESS__ )
#define BYTETOOLS_FUZZ_ASAN 1
#elif defined( __has_feature )
#if __has_feature( address_sanitizer )
#define BYTETOOLS_FUZZ_ASAN 1
#endif
#endif
#if BYTETOOLS_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace fuzz_support {

/* The first two input bytes choose the output capacity, up to 1 MiB, so that
 * no input makes the target allocate much. */
inline size_t capacity_from( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	return ( static_cast<size_t>( data[ 0 ] ) | ( static_cast<size_t>( data[ 1 ] ) << 8 ) ) * 16 + data[ 0 ] % 16;
}

/* Bytes past the capacity that a decoder must leave as they were. */
inline constexpr size_t guard_size = 32;
inline constexpr uint8_t guard_byte = 0xa5;

/* The largest capacity capacity_from gives. */
inline constexpr size_t maximum_capacity = 0xffff * 16 + 15;

/* What a caller's buffer held before a run, in a slot that keeps caller
 * bytes: the bytes that a fast loop's wide copies write past its position
 * must be put back as the bit-by-bit walk left them, even where it fails. */
inline constexpr uint8_t caller_byte = 0x5a;

enum class caller_bytes
{
	left,   /* not cleared between runs: only what a decoder reports as produced is read */
	filled, /* the capacity filled with caller_byte before every run */
};

/* An output buffer allocated once: allocating up to a megabyte for every
 * input costs more than decoding it. Under AddressSanitizer everything past
 * the capacity of the current run is poisoned, so that any access beyond it
 * is reported as it would be for an allocation of exactly that size; without
 * it the guard bytes past the capacity must be left as they were. */
class output_slot
{
public:
	explicit output_slot( size_t maximum = maximum_capacity, caller_bytes contents = caller_bytes::left )
	 : bytes_( new uint8_t[ maximum + guard_size ] ), maximum_( maximum ), contents_( contents )
	{
		poison( 0, maximum_ + guard_size );
	}

	explicit output_slot( caller_bytes contents ) : output_slot( maximum_capacity, contents ) {}

	output_slot( const output_slot & ) = delete;
	output_slot &operator=( const output_slot & ) = delete;

	uint8_t *open( size_t capacity )
	{
		if( capacity > maximum_ )
		{
			std::abort();
		}
		/* Only the difference to the last capacity changes state: poisoning
		 * a megabyte for every input would cost more than decoding it. */
		if( capacity > open_size_ )
		{
			unpoison( open_size_, capacity - open_size_ );
		}
		else
		{
			poison( capacity, open_size_ - capacity );
		}
		open_size_ = capacity;
		unpoison( capacity, guard_size );
		std::memset( &( bytes_[ capacity ] ), guard_byte, guard_size );
		poison( capacity, guard_size );
		capacity_ = capacity;

		if( contents_ == caller_bytes::filled )
		{
			std::memset( bytes_.get(), caller_byte, capacity );
		}
		return bytes_.get();
	}

	/* The whole capacity of the last run. */
	std::span<const uint8_t> capacity_bytes() const { return { bytes_.get(), capacity_ }; }

	/* Checks the guard after a run. */
	void close() const
	{
		unpoison( capacity_, guard_size );

		for( size_t index = 0; index < guard_size; index++ )
		{
			if( bytes_[ capacity_ + index ] != guard_byte )
			{
				std::abort();
			}
		}
		poison( capacity_, guard_size );
	}

private:
	void poison( [[maybe_unused]] size_t start, [[maybe_unused]] size_t size ) const
	{
#if BYTETOOLS_FUZZ_ASAN
		ASAN_POISON_MEMORY_REGION( &( bytes_[ start ] ), size );
#endif
	}

	void unpoison( [[maybe_unused]] size_t start, [[maybe_unused]] size_t size ) const
	{
#if BYTETOOLS_FUZZ_ASAN
		ASAN_UNPOISON_MEMORY_REGION( &( bytes_[ start ] ), size );
#endif
	}

	std::unique_ptr<uint8_t[]> bytes_;
	size_t maximum_;
	caller_bytes contents_;
	size_t capacity_  = 0;
	size_t open_size_ = 0;
};

inline std::string messages( mishap_error_t *error )
{
	std::string text;

	if( error != nullptr )
	{
		for( int32_t index = 0; index < error->number_of_messages; index++ )
		{
			if( error->messages[ index ] != nullptr )
			{
				text += error->messages[ index ];
				text += '\n';
			}
		}
	}
	return text;
}

inline bool contains( const std::string &text, std::string_view part )
{
	return text.find( part ) != std::string::npos;
}

struct outcome
{
	int result = 0;
	uint64_t size = 0;                   /* bytes produced on success, else the size argument as left */
	std::span<const uint8_t> output;     /* the bytes produced on success, in the run's slot */
	std::string messages;

	bool operator==( const outcome &other ) const
	{
		return result == other.result && size == other.size && messages == other.messages && equal( output, other.output );
	}

	static bool equal( std::span<const uint8_t> left, std::span<const uint8_t> right )
	{
		return left.size() == right.size() && ( left.empty() || std::memcmp( left.data(), right.data(), left.size() ) == 0 );
	}
};

/* Two runs from the same caller bytes left the same bytes everywhere in
 * their capacity. Past the bytes a run reports, that need not be the caller's
 * (deflate data that ends inside a block leaves the block's bytes there and
 * reports those before it), but a fast loop must leave there what the
 * bit-by-bit walk leaves. */
inline bool same_capacity_bytes( const output_slot &left, const output_slot &right )
{
	return outcome::equal( left.capacity_bytes(), right.capacity_bytes() );
}

/* Runs a decompressor with the given capacity into a slot. A failure must
 * say why and, unless the decoder reports a size on failure, leave the size
 * argument as it was. */
template <typename Decompress>
outcome run( output_slot &slot, Decompress decompress, const uint8_t *data, size_t size, size_t capacity,
             bool keeps_size_on_failure = true )
{
	outcome out;
	mishap_error_t *error = nullptr;
	const uint8_t empty   = 0;
	uint8_t *buffer       = slot.open( capacity );

	out.size   = capacity;
	out.result = decompress( size == 0 ? &empty : data, size, buffer, &( out.size ), &error );
	out.messages = messages( error );
	mishap_error_free( &error );
	slot.close();

	if( out.result == 1 )
	{
		if( out.size > capacity )
		{
			std::abort();
		}
		out.output = std::span<const uint8_t>( buffer, out.size );
	}
	else if( out.result != -1 || ( keeps_size_on_failure && out.size != capacity ) || out.messages.empty() )
	{
		std::abort();
	}
	return out;
}

/* Runs a decoder twice from the same caller bytes: with its fast loops, then
 * as the bit-by-bit walk alone (the verbose path, printing nowhere). The two
 * must agree on the result, every message and every byte of the capacity. */
template <typename Decompress>
outcome run_fast_and_walk( output_slot &fast_slot, output_slot &walk_slot, Decompress decompress, const uint8_t *data,
                           size_t size, size_t capacity )
{
	tattle_verbose = 0;
	const outcome fast = run( fast_slot, decompress, data, size, capacity );
	tattle_verbose = 1;
	const outcome walk = run( walk_slot, decompress, data, size, capacity );
	tattle_verbose = 0;

	if( !( fast == walk ) || !same_capacity_bytes( fast_slot, walk_slot ) )
	{
		std::abort();
	}
	return fast;
}

/* A capacity for decoders whose input has no prefix to choose one: room for
 * outputs hundreds of times the input, within the slots. */
inline size_t capacity_for( size_t input_size )
{
	return input_size < ( maximum_capacity - 64 ) / 256 ? input_size * 256 + 64 : maximum_capacity;
}

/* Runs a decompressor, and again with a capacity of exactly the size a
 * success produced when that is less: a decoder that stops for a reason other
 * than the data, or that reads a byte it did not write, gives other bytes or
 * another result there. */
template <typename Decompress>
outcome run_and_rerun_exact( output_slot &slot, output_slot &exact_slot, Decompress decompress, const uint8_t *data, size_t size,
                             size_t capacity )
{
	outcome out = run( slot, decompress, data, size, capacity );

	if( out.result == 1 && out.size != capacity )
	{
		const outcome exact = run( exact_slot, decompress, data, size, static_cast<size_t>( out.size ) );

		if( !( exact == out ) )
		{
			std::abort();
		}
	}
	return out;
}

/* Our outcome against a plain decoder of the definition on the same input
 * and capacity (int plain( data, size, output, capacity, produced ), 1 or
 * -1): the same result and, on success, the same bytes. */
template <typename Plain>
void check_plain( const outcome &ours, output_slot &slot, Plain plain, const uint8_t *data, size_t size, size_t capacity )
{
	const uint8_t empty = 0;
	uint8_t *buffer     = slot.open( capacity );
	size_t produced     = 0;
	const int result    = plain( size == 0 ? &empty : data, size, buffer, capacity, produced );

	slot.close();

	if( result != ours.result || ( result == 1 && !outcome::equal( ours.output, std::span<const uint8_t>( buffer, produced ) ) ) )
	{
		std::abort();
	}
}

inline bool starts_with( std::span<const uint8_t> whole, std::span<const uint8_t> prefix )
{
	return prefix.size() <= whole.size() && outcome::equal( whole.first( prefix.size() ), prefix );
}

} // namespace fuzz_support
