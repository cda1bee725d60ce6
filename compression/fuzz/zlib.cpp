/* deflate_decompress_zlib: any input ends in success or a clean failure; the
 * table-driven decoder agrees with the bit-by-bit walk (the verbose path,
 * here printing nowhere) on the result, every message and every byte of the
 * capacity, filled alike before the two runs; and both
 * agree with zlib. Where zlib's own header and trailer handling refuses the
 * stream, the header is read here as ours reads it (check bits unchecked, a
 * dictionary identifier skipped), zlib inflates the blocks after it, and the
 * trailer is compared only when four bytes of it are there. The first two
 * bytes choose the capacity. */
#include <cstdlib>

#include "compression/deflate.h"
#include "compression/fuzz/fuzz_support.h"
#include "compression/fuzz/zlib_oracle.h"
#include "core/byte_order.h"

namespace {

fuzz_support::output_slot fast_slot( fuzz_support::caller_bytes::filled );
fuzz_support::output_slot walk_slot( fuzz_support::caller_bytes::filled );
fuzz_support::output_slot zlib_slot;

void check( const fuzz_support::outcome &ours, const uint8_t *stream, size_t size, size_t capacity )
{
	const zlib_oracle::result whole = zlib_oracle::inflate_data( zlib_slot, stream, size, capacity, 15 );

	if( whole.status == Z_STREAM_END )
	{
		zlib_oracle::check_blocks( ours, whole, size );
		return;
	}
	/* The header as our decoder reads it. */
	if( size < 2 )
	{
		if( ours.result == 1 )
		{
			std::abort();
		}
		return;
	}
	const uint8_t method_and_window = stream[ 0 ];
	const uint8_t flags             = stream[ 1 ];
	const size_t header_size        = ( flags & 0x20 ) != 0 ? 6 : 2;

	if( whole.message == "incorrect header check" && ( method_and_window * 256 + flags ) % 31 == 0 )
	{
		std::abort();
	}
	if( whole.status == Z_NEED_DICT && ( flags & 0x20 ) == 0 )
	{
		std::abort();
	}
	if( ( method_and_window & 0x0f ) != 8 || ( method_and_window >> 4 ) > 7 || header_size >= size )
	{
		if( ours.result == 1 )
		{
			std::abort();
		}
		return;
	}
	const zlib_oracle::result blocks = zlib_oracle::inflate_data( zlib_slot, stream + header_size, size - header_size, capacity, -15 );

	if( blocks.status != Z_STREAM_END )
	{
		zlib_oracle::check_blocks( ours, blocks, size - header_size );
		return;
	}
	const size_t trailer_offset = header_size + blocks.consumed;

	if( size - trailer_offset >= 4 )
	{
		const uint32_t stored     = byte_order::load_big_endian<uint32_t>( &( stream[ trailer_offset ] ) );
		const uint32_t calculated = static_cast<uint32_t>(
		 adler32_z( 1, blocks.output.empty() ? nullptr : blocks.output.data(), blocks.output.size() ) );

		if( stored != calculated )
		{
			if( ours.result == 1 || !fuzz_support::contains( ours.messages, "checksum does not match" ) )
			{
				std::abort();
			}
			return;
		}
	}
	zlib_oracle::check_blocks( ours, blocks, size - header_size );
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	const size_t capacity = fuzz_support::capacity_from( data, size );
	const uint8_t *stream = data + 2;
	const size_t stream_size = size - 2;

	const auto fast = fuzz_support::run_fast_and_walk( fast_slot, walk_slot, deflate_decompress_zlib, stream, stream_size,
	                                                   capacity );
	check( fast, stream, stream_size, capacity );
	return 0;
}
