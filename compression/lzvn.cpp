/*
 * LZVN decompression.
 *
 * An LZVN stream is a sequence of opcodes. Each opcode byte, with the operand
 * bytes that follow it, gives a literal count L, a match length M and
 * possibly a new match distance D; the L literal bytes follow the operands and
 * are copied first, then M bytes are copied from D bytes back in the output.
 * The distance persists from one opcode to the next, so opcodes without a
 * distance field reuse the previous one. The opcode byte alone tells its kind:
 *
 *   LLMMMDDD  (DDD 0-5)  small distance: 1 operand, D = DDD:operand (11 bits)
 *   LLMMM110             previous distance (0x06 ends the stream, 0x0E and
 *                        0x16 do nothing, 0x1E-0x3E are undefined)
 *   LLMMM111             large distance: 16-bit little-endian D
 *   101LLMMM             medium distance: 2 operands, M gains 2 bits, 14-bit D
 *   0111xxxx, 1101xxxx   undefined
 *   1110LLLL             literals only (0xE0: L = 16 + operand)
 *   1111MMMM             match only, previous distance (0xF0: M = 16 + operand)
 *
 * The output buffer is the only history: a distance of 0, or one beyond the
 * bytes produced, would read bytes this stream never wrote and is rejected.
 */
#include "compression/lzvn.h"

#include <array>
#include <cstring>

#include "compression/argument_checks.h"
#include "compression/match_copy.h"
#include "core/byte_order.h"

namespace {

enum class lzvn_opcode_kind : uint8_t
{
	small_distance,    /* LLMMMDDD, one operand byte */
	medium_distance,   /* 101LLMMM, two operand bytes */
	large_distance,    /* LLMMM111, 16-bit distance */
	previous_distance, /* LLMMM110 */
	end_of_stream,     /* 0x06 */
	no_operation,      /* 0x0E, 0x16 */
	undefined,
	large_literal,     /* 0xE0, one operand byte */
	small_literal,     /* 0xE1-0xEF */
	large_match,       /* 0xF0, one operand byte */
	small_match,       /* 0xF1-0xFF */
};

constexpr lzvn_opcode_kind lzvn_internal_opcode_classify(
	unsigned int opcode )
{
	if( opcode >= 0xf0 )
	{
		return opcode == 0xf0 ? lzvn_opcode_kind::large_match : lzvn_opcode_kind::small_match;
	}
	if( opcode >= 0xe0 )
	{
		return opcode == 0xe0 ? lzvn_opcode_kind::large_literal : lzvn_opcode_kind::small_literal;
	}
	if( ( opcode >= 0xd0 ) || ( opcode >= 0x70 && opcode < 0x80 ) )
	{
		return lzvn_opcode_kind::undefined;
	}
	if( opcode >= 0xa0 && opcode < 0xc0 )
	{
		return lzvn_opcode_kind::medium_distance;
	}
	/* The rows 0x00-0x6F, 0x80-0x9F and 0xC0-0xCF: LLMMMDDD. */
	switch( opcode & 0x07 )
	{
		case 0x07:
			return lzvn_opcode_kind::large_distance;

		case 0x06:
			if( opcode == 0x06 )
			{
				return lzvn_opcode_kind::end_of_stream;
			}
			if( opcode == 0x0e || opcode == 0x16 )
			{
				return lzvn_opcode_kind::no_operation;
			}
			if( opcode < 0x40 )
			{
				return lzvn_opcode_kind::undefined;
			}
			return lzvn_opcode_kind::previous_distance;

		default:
			return lzvn_opcode_kind::small_distance;
	}
}

constexpr std::array<lzvn_opcode_kind, 256> lzvn_opcode_kinds = []() {
	std::array<lzvn_opcode_kind, 256> kinds{};
	for( unsigned int opcode = 0; opcode < 256; opcode++ )
	{
		kinds[ opcode ] = lzvn_internal_opcode_classify( opcode );
	}
	return kinds;
}();

constexpr size_t lzvn_internal_count_kind(
	lzvn_opcode_kind kind )
{
	size_t count = 0;
	for( const lzvn_opcode_kind entry : lzvn_opcode_kinds )
	{
		count += ( entry == kind ) ? 1 : 0;
	}
	return count;
}

static_assert( lzvn_internal_count_kind( lzvn_opcode_kind::small_distance ) == 120 );
static_assert( lzvn_internal_count_kind( lzvn_opcode_kind::large_distance ) == 20 );
static_assert( lzvn_internal_count_kind( lzvn_opcode_kind::previous_distance ) == 12 );
static_assert( lzvn_internal_count_kind( lzvn_opcode_kind::medium_distance ) == 32 );
static_assert( lzvn_internal_count_kind( lzvn_opcode_kind::undefined ) == 37 );

} // namespace

int lzvn_decompress(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	uint8_t *uncompressed_data,
	size_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "lzvn_decompress";

	if( !compression_internal_check_decompress_arguments( function, compressed_data, compressed_data_size, uncompressed_data,
	                                                      uncompressed_data_size, error ) )
	{
		return -1;
	}
	const size_t capacity = *uncompressed_data_size;
	size_t input_offset   = 0;
	size_t output_offset  = 0;
	size_t distance       = 0;

	/* An operand byte the opcode needs lies beyond the input. */
	const auto operands_missing = [ & ]( size_t count ) {
		if( compressed_data_size - input_offset > count )
		{
			return false;
		}
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: compressed data size value too small.", function );
		return true;
	};
	while( input_offset < compressed_data_size && output_offset < capacity )
	{
		const uint8_t opcode = compressed_data[ input_offset ];
		const uint8_t *operands = &( compressed_data[ input_offset + 1 ] );

		size_t literal_size = 0;
		size_t match_size   = 0;

		const lzvn_opcode_kind kind = lzvn_opcode_kinds[ opcode ];

		/* The LLMMMDDD rows, most opcodes of real streams, decoded alike: a
		 * jump per kind would be mispredicted about as often as taken. With
		 * both operand bytes in the input, the distance is chosen from the
		 * three forms without a branch. */
		if( ( kind == lzvn_opcode_kind::small_distance || kind == lzvn_opcode_kind::large_distance
		   || kind == lzvn_opcode_kind::previous_distance )
		 && compressed_data_size - input_offset >= 3 )
		{
			const size_t small_distance = ( static_cast<size_t>( opcode & 0x07 ) << 8 ) | operands[ 0 ];
			const size_t large_distance = byte_order::load_little_endian<uint16_t>( operands );

			literal_size = opcode >> 6;
			match_size   = ( ( opcode >> 3 ) & 0x07 ) + 3;
			distance     = kind == lzvn_opcode_kind::small_distance ? small_distance
			             : kind == lzvn_opcode_kind::large_distance ? large_distance
			                                                        : distance;
			input_offset += kind == lzvn_opcode_kind::small_distance ? 2 : kind == lzvn_opcode_kind::large_distance ? 3 : 1;
		}
		else
		{
			switch( kind )
			{
				case lzvn_opcode_kind::small_distance:
					if( operands_missing( 1 ) )
					{
						return -1;
					}
					literal_size  = opcode >> 6;
					match_size    = ( ( opcode >> 3 ) & 0x07 ) + 3;
					distance      = ( static_cast<size_t>( opcode & 0x07 ) << 8 ) | operands[ 0 ];
					input_offset += 2;
					break;

				case lzvn_opcode_kind::medium_distance:
					if( operands_missing( 2 ) )
					{
						return -1;
					}
					literal_size  = ( opcode >> 3 ) & 0x03;
					match_size    = ( ( static_cast<size_t>( opcode & 0x07 ) << 2 ) | ( operands[ 0 ] & 0x03 ) ) + 3;
					distance      = ( operands[ 0 ] >> 2 ) | ( static_cast<size_t>( operands[ 1 ] ) << 6 );
					input_offset += 3;
					break;

				case lzvn_opcode_kind::large_distance:
					if( operands_missing( 2 ) )
					{
						return -1;
					}
					literal_size  = opcode >> 6;
					match_size    = ( ( opcode >> 3 ) & 0x07 ) + 3;
					distance      = byte_order::load_little_endian<uint16_t>( operands );
					input_offset += 3;
					break;

				case lzvn_opcode_kind::previous_distance:
					literal_size  = opcode >> 6;
					match_size    = ( ( opcode >> 3 ) & 0x07 ) + 3;
					input_offset += 1;
					break;

				case lzvn_opcode_kind::large_literal:
					if( operands_missing( 1 ) )
					{
						return -1;
					}
					literal_size  = static_cast<size_t>( operands[ 0 ] ) + 16;
					input_offset += 2;
					break;

				case lzvn_opcode_kind::small_literal:
					literal_size  = opcode & 0x0f;
					input_offset += 1;
					break;

				case lzvn_opcode_kind::large_match:
					if( operands_missing( 1 ) )
					{
						return -1;
					}
					match_size    = static_cast<size_t>( operands[ 0 ] ) + 16;
					input_offset += 2;
					break;

				case lzvn_opcode_kind::small_match:
					match_size    = opcode & 0x0f;
					input_offset += 1;
					break;

				case lzvn_opcode_kind::no_operation:
					input_offset += 1;
					continue;

				case lzvn_opcode_kind::end_of_stream:
					*uncompressed_data_size = output_offset;
					return 1;

				case lzvn_opcode_kind::undefined:
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
					 "%s: invalid oppcode: 0x%02x.", function, opcode );
					return -1;
			}
		}
		if( literal_size > 0 )
		{
			const size_t input_left  = compressed_data_size - input_offset;
			const size_t output_left = capacity - output_offset;

			if( literal_size > input_left )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: literal size value exceeds compressed data size.", function );
				return -1;
			}
			if( literal_size > output_left )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: literal size value exceeds uncompressed data size.", function );
				return -1;
			}
			/* Most literal runs are short: one 16-byte move where both sides
			 * have the room, the bytes past the run overwritten later. */
			if( literal_size <= match_copy::slack && input_left >= match_copy::slack && output_left >= match_copy::slack )
			{
				match_copy::copy_with_slack( &( uncompressed_data[ output_offset ] ), &( compressed_data[ input_offset ] ) );
			}
			else
			{
				std::memcpy( &( uncompressed_data[ output_offset ] ), &( compressed_data[ input_offset ] ), literal_size );
			}
			input_offset  += literal_size;
			output_offset += literal_size;
		}
		if( match_size > 0 )
		{
			/* A distance of 0 would copy the byte being written onto itself. */
			if( distance == 0 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: invalid distance value zero.", function );
				return -1;
			}
			if( distance > output_offset )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: distance value exceeds uncompressed data offset.", function );
				return -1;
			}
			const size_t output_left = capacity - output_offset;

			if( match_size > output_left )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: match size value exceeds uncompressed data size.", function );
				return -1;
			}
			if( distance >= 8 && output_left - match_size >= match_copy::slack )
			{
				match_copy::forward_with_slack( &( uncompressed_data[ output_offset ] ), distance, match_size );
			}
			else
			{
				match_copy::forward( &( uncompressed_data[ output_offset ] ), distance, match_size );
			}
			output_offset += match_size;
		}
	}
	*uncompressed_data_size = output_offset;

	return 1;
}
