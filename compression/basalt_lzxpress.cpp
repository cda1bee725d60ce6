/*
 * LZXPRESS decompression, both formats of the published Microsoft compression
 * algorithms.
 *
 * Plain LZ77: a 32-bit little-endian flag word, most significant flag first
 * (0 a literal byte, 1 a match), a new flag word after 32 tokens. A match is
 * a 16-bit word: offset - 1 in bits 3-15, a length field in bits 0-2. Field 7
 * takes a nibble (the low half of a new byte right after the word, or the
 * high half of the byte the previous such match took); nibble 15 takes a byte
 * added to 22; byte 255 takes a 16-bit word that is the length itself, and a
 * word of 0 a 32-bit length. 3 is added to every length. Compressors write
 * long-form words up to 65535 (Samba's does).
 *
 * LZ77+Huffman: per chunk of at most 65536 output bytes, 256 bytes of 4-bit
 * code sizes for 512 symbols (low nibble first), then 16-bit little-endian
 * words read most significant bit first, with length extension bytes taken
 * from the input between words. Symbols below 256 are literals; the others
 * are matches: length field in the low 4 bits, offset bit count in the high
 * 4 bits (offset = 1 << count | the next count bits). The decoder holds 32
 * bits at the start of a chunk and refills 16 whenever it holds fewer than 16,
 * so the extension bytes come right after the last word loaded.
 *
 * The Huffman data has no end marker of its own: a compressor ends it with
 * symbol 256 (a match of 3 at offset 1) and the reader must know the size.
 * Here decoding stops with success at symbol 256 once the last input word has
 * been loaded, or as soon as a symbol, its offset bits or a length extension
 * would come from beyond the input, so zero bits past the end never turn into
 * output.
 *
 * A chunk is decoded by a fast loop while a margin of input and output
 * remains, then by the careful loop that makes every check; the fast loop
 * keeps the careful loop's reader state in step, so that the two meet at the
 * same bit and the same byte.
 */
#include "compression/basalt_lzxpress.h"

#include <algorithm>

#include "compression/argument_checks.h"
#include "compression/fast_loop_target.h"
#include "core/handle_owner.h"
#include "compression/huffman_tree.h"
#include "compression/match_copy.h"
#include "core/byte_order.h"
#include "core/tattle.h"

namespace {

constexpr uint64_t maximum_size = static_cast<uint64_t>( INT64_MAX );

constexpr uint64_t huffman_chunk_output_size = 65536;
constexpr uint64_t huffman_table_size        = 256;
constexpr int32_t huffman_number_of_symbols  = 512;
constexpr uint8_t huffman_maximum_code_size  = 15;
static_assert( huffman_table_size * 2 == huffman_number_of_symbols, "two 4-bit code sizes per table byte" );

} // namespace

int basalt_lzxpress_decompress(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzxpress_decompress";

	if( compressed_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid compressed data.", function );
		return -1;
	}
	if( compressed_data_size < 2 || compressed_data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid compressed data size value out of bounds.", function );
		return -1;
	}
	if( !compression_internal_check_uncompressed_buffer( function, uncompressed_data, uncompressed_data_size, error )
	 || !compression_internal_check_uncompressed_capacity( function, *uncompressed_data_size, error ) )
	{
		return -1;
	}
	const uint8_t *data     = compressed_data;
	const uint64_t size     = compressed_data_size;
	const uint64_t capacity = *uncompressed_data_size;
	uint8_t *output         = uncompressed_data;
	uint64_t position       = 0;
	uint64_t produced       = 0;

	/* The byte whose high nibble the next length-7 match takes, if any. */
	bool nibble_pending     = false;
	uint64_t nibble_position = 0;

	auto too_small = [ & ]() {
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: compressed data too small.", function );
		return -1;
	};
	while( position < size && produced < capacity )
	{
		if( size - position < 4 )
		{
			return too_small();
		}
		const uint32_t flags = byte_order::load_little_endian<uint32_t>( &( data[ position ] ) );

		position += 4;

		for( int flag = 31; flag >= 0 && produced < capacity && position < size; flag-- )
		{
			if( ( ( flags >> flag ) & 1 ) == 0 )
			{
				output[ produced++ ] = data[ position++ ];
				continue;
			}
			if( size - position < 2 )
			{
				return too_small();
			}
			const uint32_t match    = byte_order::load_little_endian<uint16_t>( &( data[ position ] ) );
			const uint64_t distance = ( match >> 3 ) + 1;
			uint64_t length         = match & 7;

			position += 2;

			if( length == 7 )
			{
				if( !nibble_pending )
				{
					if( position >= size )
					{
						return too_small();
					}
					nibble_position = position++;
					length          = data[ nibble_position ] & 0x0f;
					nibble_pending  = true;
				}
				else
				{
					length         = data[ nibble_position ] >> 4;
					nibble_pending = false;
				}
				if( length == 15 )
				{
					if( position >= size )
					{
						return too_small();
					}
					length = data[ position++ ];

					if( length == 255 )
					{
						if( size - position < 2 )
						{
							return too_small();
						}
						length = byte_order::load_little_endian<uint16_t>( &( data[ position ] ) );
						position += 2;

						if( length == 0 )
						{
							if( size - position < 4 )
							{
								return too_small();
							}
							length = byte_order::load_little_endian<uint32_t>( &( data[ position ] ) );
							position += 4;
						}
						/* The long forms give the length itself, less 3. */
						length -= 22;
					}
					length += 15;
				}
				length += 7;
			}
			length += 3;

			if( distance > produced )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: invalid compressed data at offset: %zd - compression index: %zd out of range: %zd.", function,
				 static_cast<ssize_t>( position ), static_cast<ssize_t>( produced - distance ), static_cast<ssize_t>( produced ) );
				return -1;
			}
			/* The bytes that fit are copied before the failure, as a
			 * byte-by-byte copy would leave them. */
			const uint64_t room = capacity - produced;

			match_copy::forward( &( output[ produced ] ), distance, std::min( length, room ) );

			if( length > room )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: uncompressed data too small.", function );
				return -1;
			}
			produced += length;
		}
	}
	*uncompressed_data_size = produced;

	return 1;
}

namespace {

/* The chunk decoder's copy of the bit stream: a 32-bit buffer of n valid
 * bits, next bit highest, refilled a 16-bit word at a time. fill counts the
 * zero bits at the bottom that stand for words beyond the input. */
struct huffman_reader
{
	const uint8_t *data;
	uint64_t size;
	uint64_t offset;     /* next byte to load or to take as an extension byte */
	uint32_t bits;
	unsigned count;
	unsigned fill;
	uint64_t bits_loaded;

	bool word_left() const noexcept { return size >= 2 && offset <= size - 2; }

	void load_word() noexcept
	{
		uint32_t word = 0;

		if( word_left() )
		{
			word = byte_order::load_little_endian<uint16_t>( &( data[ offset ] ) );
			offset += 2;
		}
		else
		{
			fill += 16;
		}
		bits = ( bits << 16 ) | word;
		count += 16;
		bits_loaded += 16;
	}

	unsigned real_bits() const noexcept { return count - fill; }

	uint32_t peek( unsigned number_of_bits ) const noexcept
	{
		return ( bits >> ( count - number_of_bits ) ) & ( ( uint32_t { 1 } << number_of_bits ) - 1 );
	}

	void consume( unsigned number_of_bits ) noexcept
	{
		count -= number_of_bits;
		bits &= count >= 32 ? 0xffffffffUL : ( ( uint32_t { 1 } << count ) - 1 );
		fill = std::min( fill, count );
	}
};

/* --- The fast chunk loop ---------------------------------------------------
 *
 * Decodes as the careful loop below does while 16 bytes or more of input
 * remain past the words it has loaded, and stops before a symbol that the
 * careful loop would end the chunk at or reject (the chunk's end, a code
 * without symbol, a distance or length out of bounds), leaving the rest to
 * it. Matches are copied in whole words where the output has room, with the
 * caller's bytes past the output put back.
 *
 * It keeps two readers in step. The careful loop's reader holds 16 to 32 bits
 * and loads a word once it holds fewer than 16; where it stands decides where
 * length extension bytes are taken, between the words. The fast reader holds
 * up to 63 bits, loaded four words at a time, and serves the lookups; only
 * the careful reader's count, offset and load count are kept, off the lookup
 * chain. At a length extension the fast reader drops the words the careful
 * reader has not loaded, which may hold extension bytes, and the two start
 * again from the same byte. */

constexpr uint64_t fast_input_margin = 16;
static_assert( fast_input_margin >= 8 + 7, "a load of four words, and the longest extension before the careful reader's next word" );

/* Literals decoded from one refill: three codes of up to 15 bits. */
constexpr uint64_t fast_literal_run = 3;

/* Matches up to this length are copied in whole words; longer ones (from
 * length extensions) byte for byte. */
constexpr uint64_t fast_word_copy_length = 288;
constexpr uint64_t fast_output_margin    = fast_word_copy_length + match_copy::overshoot;

[[gnu::always_inline]] inline void decode_chunk_fast_loop(
	huffman_reader &reader,
	uint64_t &produced,
	uint64_t limit,
	uint64_t capacity,
	const basalt_huffman_tree_t *tree,
	uint8_t *uncompressed_data )
{
	/* Trees whose codes reach the table's width: a chunk of real data has
	 * codes that long, and a fixed width makes the index one shift. */
	if( reader.fill != 0 || reader.offset > reader.size || reader.size - reader.offset < fast_input_margin
	 || limit - produced <= fast_literal_run || capacity - produced < fast_output_margin
	 || tree->lookup_bits != HUFFMAN_LOOKUP_MAXIMUM_BITS )
	{
		return;
	}
	const uint8_t *data            = reader.data;
	const uint64_t input_limit     = reader.size - fast_input_margin;
	const uint32_t *lookup         = tree->lookup_table;
	constexpr unsigned index_shift = 64 - HUFFMAN_LOOKUP_MAXIMUM_BITS;

	/* The fast reader: bits at the top of a 64-bit word, next one highest,
	 * and the byte after its last word. */
	uint64_t bits  = reader.count == 0 ? 0 : static_cast<uint64_t>( reader.bits ) << ( 64 - reader.count );
	unsigned count = reader.count;
	uint64_t next  = reader.offset;

	/* Both readers start a run of words at segment_start, the careful one
	 * holding segment_held bits: the reader's start, and the byte after each
	 * length extension. */
	uint64_t segment_start         = reader.offset;
	unsigned segment_held          = reader.count;
	uint64_t extension_bytes       = 0;
	const uint64_t offset_start    = reader.offset;

	/* The careful reader's state where a symbol's step ends, from the bits
	 * taken since the segment started: it has loaded words one at a time
	 * whenever it held fewer than 16, so it holds 16 to 31 bits (all it had,
	 * while it had more), and the end of its words is the one such end. */
	struct careful_state
	{
		unsigned held;   /* bits it holds */
		uint64_t offset; /* the byte after its last word */
	};
	auto careful_at = [ & ]( uint64_t taken ) -> careful_state {
		uint64_t loaded = segment_held;

		if( taken + 16 > loaded )
		{
			loaded += ( taken + 16 - loaded + 15 ) / 16 * 16;
		}
		return { static_cast<unsigned>( loaded - taken ), segment_start + ( loaded - segment_held ) / 8 };
	};
	/* Bits taken since the segment started. */
	auto taken_bits = [ & ]() { return segment_held + 8 * ( next - segment_start ) - count; };

	/* The loop leaves the chunk's last few bytes to the careful loop, so
	 * that a run of literals needs no check of its own. */
	uint8_t *const output  = uncompressed_data;
	uint8_t *out           = &( output[ produced ] );
	uint8_t *const out_end = &( output[ limit - fast_literal_run ] );

	match_copy::overshoot_guard<fast_output_margin> guard( out, &( output[ capacity - fast_output_margin ] ) );

	/* 48 bits or more after it. */
	auto refill = [ & ]() { bit_stream_internal_refill_words( data, next, bits, count ); };
	auto peek = [ & ]( unsigned number_of_bits ) {
		return static_cast<uint32_t>( ( bits >> 1 ) >> ( 63 - number_of_bits ) );
	};
	auto consume = [ & ]( unsigned number_of_bits ) {
		bits <<= number_of_bits;
		count -= number_of_bits;
	};
	/* The symbol of the next bits as a table entry, the walk's for a code
	 * longer than the table's; code size 0 when no code matches. */
	auto next_entry = [ & ]() {
		uint32_t entry = lookup[ bits >> index_shift ];

		if( ( entry >> 16 ) == 0 ) [[unlikely]]
		{
			uint32_t symbol    = 0;
			unsigned code_size = 0;
			uint32_t code      = 0;

			entry = huffman_internal_walk( tree, peek( huffman_maximum_code_size ), huffman_maximum_code_size, symbol, code_size, code )
			      ? symbol | code_size << 16
			      : 0;
		}
		return entry;
	};
	refill();

	while( out < out_end && next <= input_limit )
	{
		if( out > guard.limit() && !guard.advance( out ) ) [[unlikely]]
		{
			break;
		}
		/* 48 bits or more are held: three codes of up to 15 bits, or one
		 * code and its offset bits. */
		uint32_t entry = next_entry();

		if( ( entry >> 16 ) == 0 ) [[unlikely]]
		{
			break;
		}
		if( ( entry & 0xffff ) < 256 )
		{
			consume( entry >> 16 );
			*out++ = static_cast<uint8_t>( entry );

			for( uint64_t literal = 1; literal < fast_literal_run; literal++ )
			{
				entry = next_entry();

				if( ( entry >> 16 ) == 0 || ( entry & 0xffff ) >= 256 )
				{
					break;
				}
				consume( entry >> 16 );
				*out++ = static_cast<uint8_t>( entry );
			}
			refill();
			continue;
		}
		/* Where the match starts, should the careful loop take it. */
		const uint64_t symbol_bits            = bits;
		const unsigned symbol_count           = count;
		const uint64_t symbol_next            = next;
		const uint64_t symbol_segment_start   = segment_start;
		const unsigned symbol_segment_held    = segment_held;
		const uint64_t symbol_extension_bytes = extension_bytes;

		const uint32_t symbol = entry & 0xffff;

		consume( entry >> 16 );

		const unsigned offset_bit_count = ( symbol - 256 ) >> 4;
		uint64_t length                 = ( symbol - 256 ) & 0x0f;
		const uint64_t distance         = ( uint64_t { 1 } << offset_bit_count ) | peek( offset_bit_count );

		if( length == 15 )
		{
			/* The bytes come after the careful reader's last word, loaded
			 * once the code was taken: the fast reader keeps only the bits
			 * it holds after the offset bits, and both go on after the
			 * bytes. */
			const careful_state careful = careful_at( taken_bits() );
			const unsigned held         = careful.held - offset_bit_count;
			uint64_t offset             = careful.offset;

			consume( offset_bit_count );
			bits  = held == 0 ? 0 : bits & ~( ~uint64_t { 0 } >> held );
			count = held;

			length += data[ offset++ ];

			if( length == 270 )
			{
				length = byte_order::load_little_endian<uint16_t>( &( data[ offset ] ) );
				offset += 2;

				if( length == 0 )
				{
					length = byte_order::load_little_endian<uint32_t>( &( data[ offset ] ) );
					offset += 4;
				}
			}
			extension_bytes += offset - careful.offset;
			segment_start = offset;
			segment_held  = held;
			next          = offset;
		}
		else
		{
			consume( offset_bit_count );
		}
		length += 3;

		const uint64_t made = static_cast<uint64_t>( out - output );

		if( distance > made || length > capacity - made ) [[unlikely]]
		{
			bits            = symbol_bits;
			count           = symbol_count;
			next            = symbol_next;
			segment_start   = symbol_segment_start;
			segment_held    = symbol_segment_held;
			extension_bytes = symbol_extension_bytes;
			break;
		}
		guard.prefetch( out );

		if( length <= fast_word_copy_length ) [[likely]]
		{
			match_copy::forward_over( out, distance, length );
		}
		else
		{
			match_copy::forward( out, distance, length );
		}
		out += length;
		refill();
	}
	guard.restore( out );

	/* Where the loop stopped, a step has ended. */
	const careful_state careful = careful_at( taken_bits() );

	reader.offset = careful.offset;
	reader.bits   = careful.held == 0 ? 0 : static_cast<uint32_t>( bits >> ( 64 - careful.held ) );
	reader.count  = careful.held;
	reader.bits_loaded += 8 * ( careful.offset - offset_start - extension_bytes );
	produced = static_cast<uint64_t>( out - output );
}

void decode_chunk_fast_any(
	huffman_reader &reader,
	uint64_t &produced,
	uint64_t limit,
	uint64_t capacity,
	const basalt_huffman_tree_t *tree,
	uint8_t *uncompressed_data )
{
	decode_chunk_fast_loop( reader, produced, limit, capacity, tree, uncompressed_data );
}

#if COMPRESSION_INTERNAL_BMI2_LOOPS
[[gnu::target( "bmi2" )]] void decode_chunk_fast_bmi2(
	huffman_reader &reader,
	uint64_t &produced,
	uint64_t limit,
	uint64_t capacity,
	const basalt_huffman_tree_t *tree,
	uint8_t *uncompressed_data )
{
	decode_chunk_fast_loop( reader, produced, limit, capacity, tree, uncompressed_data );
}
#endif

void decode_chunk_fast(
	huffman_reader &reader,
	uint64_t &produced,
	uint64_t limit,
	uint64_t capacity,
	const basalt_huffman_tree_t *tree,
	uint8_t *uncompressed_data )
{
#if COMPRESSION_INTERNAL_BMI2_LOOPS
	if( compression_internal_has_bmi2() )
	{
		decode_chunk_fast_bmi2( reader, produced, limit, capacity, tree, uncompressed_data );
		return;
	}
#endif
	decode_chunk_fast_any( reader, produced, limit, capacity, tree, uncompressed_data );
}

} // namespace

int basalt_lzxpress_huffman_decompress_chunk(
	basalt_bit_stream_t *bit_stream,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzxpress_huffman_decompress_chunk";

	if( bit_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid bit stream.", function );
		return -1;
	}
	if( bit_stream->byte_stream_offset > bit_stream->byte_stream_size
	 || bit_stream->byte_stream_size - bit_stream->byte_stream_offset < huffman_table_size + 4 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid bit stream - byte stream value too small.", function );
		return -1;
	}
	if( !compression_internal_check_uncompressed_data( function, uncompressed_data, uncompressed_data_size, error ) )
	{
		return -1;
	}
	if( uncompressed_data_offset == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid uncompressed data offset.", function );
		return -1;
	}
	if( *uncompressed_data_offset >= uncompressed_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: uncompressed data offset value out of bounds.", function );
		return -1;
	}
	uint8_t code_sizes[ huffman_number_of_symbols ];
	const uint8_t *table = &( bit_stream->byte_stream[ bit_stream->byte_stream_offset ] );

	for( uint64_t index = 0; index < huffman_table_size; index++ )
	{
		code_sizes[ 2 * index ]     = table[ index ] & 0x0f;
		code_sizes[ 2 * index + 1 ] = table[ index ] >> 4;
	}
	bit_stream->byte_stream_offset += huffman_table_size;

	handle_owner<basalt_huffman_tree_t, basalt_huffman_tree_free> tree_holder;

	if( basalt_huffman_tree_initialize( tree_holder.address(), huffman_number_of_symbols, huffman_maximum_code_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create Huffman tree.", function );
		return -1;
	}
	basalt_huffman_tree_t *tree = tree_holder.get();

	if( basalt_huffman_tree_build( tree, code_sizes, huffman_number_of_symbols, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to build Huffman tree.", function );
		return -1;
	}
	if( basalt_bit_stream_read( bit_stream, 32, error ) == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read 32-bit from bit stream.", function );
		return -1;
	}
	/* The two words just loaded are real: at least 4 bytes follow the table. */
	huffman_reader reader { bit_stream->byte_stream, bit_stream->byte_stream_size, bit_stream->byte_stream_offset,
	                        bit_stream->bit_buffer, bit_stream->bit_buffer_size, 0, bit_stream->bits_loaded };

	const uint64_t capacity     = uncompressed_data_size;
	const uint64_t limit        = std::min( capacity, *uncompressed_data_offset + huffman_chunk_output_size );
	const uint32_t *lookup      = tree->lookup_table;
	const unsigned lookup_bits  = tree->lookup_bits;
	uint64_t produced           = *uncompressed_data_offset;
	bool input_ended            = false;

	/* With verbose output on, the careful loop alone, as the other decoders
	 * walk their codes then: the two loops can be compared. */
	if( tattle_verbose == 0 )
	{
		decode_chunk_fast( reader, produced, limit, capacity, tree, uncompressed_data );
	}

	/* Leaves the bit stream where the chunk stopped. */
	auto store = [ & ]() {
		bit_stream->byte_stream_offset = reader.offset;
		bit_stream->bit_buffer         = reader.bits;
		bit_stream->bit_buffer_size    = static_cast<uint8_t>( reader.count );
		bit_stream->bits_loaded        = reader.bits_loaded;

		if( input_ended )
		{
			/* Nothing of the input is left to read. */
			bit_stream->byte_stream_offset = bit_stream->byte_stream_size;
			bit_stream->bit_buffer         = 0;
			bit_stream->bit_buffer_size    = 0;
		}
		*uncompressed_data_offset = produced;
	};
	for( ;; )
	{
		if( produced >= limit )
		{
			/* The rest of the loaded bits are dropped: the next chunk's table
			 * starts at the byte offset. */
			reader.bits  = 0;
			reader.count = 0;
			reader.fill  = 0;
			break;
		}
		/* Here at least 16 bits are held: 32 at the start, and a refill
		 * follows every symbol and every match. */
		const uint32_t entry = lookup[ reader.peek( lookup_bits ) ];
		uint32_t symbol      = entry & 0xffff;
		unsigned code_size   = entry >> 16;

		if( code_size == 0 ) [[unlikely]]
		{
			uint32_t code = 0;

			if( !huffman_internal_walk( tree, reader.peek( huffman_maximum_code_size ), huffman_maximum_code_size, symbol,
			                            code_size, code ) )
			{
				if( reader.real_bits() < huffman_maximum_code_size )
				{
					input_ended = true;
					break;
				}
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: invalid Huffman code: 0x%08x.", "basalt_huffman_tree_get_symbol_from_bit_stream", code );
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to read symbol.", function );
				return -1;
			}
		}
		if( code_size > reader.real_bits() )
		{
			input_ended = true;
			break;
		}
		reader.consume( code_size );

		if( symbol < 256 )
		{
			uncompressed_data[ produced++ ] = static_cast<uint8_t>( symbol );
		}
		if( reader.count < 16 )
		{
			reader.load_word();
		}
		if( symbol < 256 )
		{
			continue;
		}
		/* The compressor's closing symbol, once nothing more can be loaded. */
		if( symbol == 256 && !reader.word_left() )
		{
			input_ended = true;
			break;
		}
		if( reader.bits == 0 && produced >= capacity )
		{
			break;
		}
		const unsigned offset_bit_count = ( symbol - 256 ) >> 4;
		uint64_t length                 = ( symbol - 256 ) & 0x0f;

		if( offset_bit_count > reader.real_bits() )
		{
			input_ended = true;
			break;
		}
		const uint64_t distance = ( uint64_t { 1 } << offset_bit_count ) | reader.peek( offset_bit_count );

		reader.consume( offset_bit_count );

		if( length == 15 )
		{
			if( reader.offset >= reader.size )
			{
				input_ended = true;
				break;
			}
			length += reader.data[ reader.offset++ ];

			if( length == 270 )
			{
				if( reader.size - reader.offset < 2 )
				{
					input_ended = true;
					break;
				}
				length = byte_order::load_little_endian<uint16_t>( &( reader.data[ reader.offset ] ) );
				reader.offset += 2;

				if( length == 0 )
				{
					if( reader.size - reader.offset < 4 )
					{
						input_ended = true;
						break;
					}
					length = byte_order::load_little_endian<uint32_t>( &( reader.data[ reader.offset ] ) );
					reader.offset += 4;
				}
			}
		}
		length += 3;

		if( distance > produced )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: compression offset value out of bounds.", function );
			return -1;
		}
		if( length > capacity - produced )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: compression size value out of bounds.", function );
			return -1;
		}
		match_copy::forward( &( uncompressed_data[ produced ] ), distance, length );
		produced += length;

		if( reader.count < 16 )
		{
			reader.load_word();
		}
	}
	store();

	if( basalt_huffman_tree_free( tree_holder.address(), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free Huffman tree.", function );
		return -1;
	}
	return 1;
}

int basalt_lzxpress_huffman_decompress(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzxpress_huffman_decompress";

	if( uncompressed_data_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid uncompressed data size.", function );
		return -1;
	}
	handle_owner<basalt_bit_stream_t, basalt_bit_stream_free> stream;

	if( basalt_bit_stream_initialize( stream.address(), compressed_data, compressed_data_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create bit stream.", function );
		return -1;
	}
	basalt_bit_stream_t *bit_stream = stream.get();
	const uint64_t capacity = *uncompressed_data_size;
	uint64_t produced       = 0;

	while( bit_stream->byte_stream_offset < bit_stream->byte_stream_size && produced < capacity )
	{
		if( basalt_lzxpress_huffman_decompress_chunk( bit_stream, uncompressed_data, capacity, &produced, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_COMPRESSION, MISHAP_COMPRESSION_ERROR_DECOMPRESS_FAILED,
			 "%s: unable to decompress chunk.", function );
			return -1;
		}
	}
	if( basalt_bit_stream_free( stream.address(), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free bit stream.", function );
		return -1;
	}
	*uncompressed_data_size = produced;

	return 1;
}

int basalt_lzxpress_compress(
	const uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint8_t *compressed_data,
	uint64_t *compressed_data_size,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzxpress_compress";

	if( !compression_internal_check_compress_arguments( function, uncompressed_data, uncompressed_data_size, compressed_data,
	                                                    compressed_data_size, error ) )
	{
		return -1;
	}
	return -1;
}
