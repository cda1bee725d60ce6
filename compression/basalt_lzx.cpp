/*
 * LZX decompression.
 *
 * The bit stream is 16-bit little-endian words read most significant bit
 * first. Each block starts with 3 bits of type (1 verbatim, 2 aligned offset,
 * 3 uncompressed) and a flag bit: set, the block makes 32768 bytes; clear, a
 * 16-bit size follows.
 *
 * Verbatim and aligned blocks send their code sizes as differences from the
 * previous block's (mod 17), coded with a 20-symbol pre-code: the main code
 * (256 literals, then 240 match headers: length header in the low 3 bits,
 * position slot above) in two runs, then the lengths code (249 symbols). An
 * aligned block first sends 8 three-bit sizes of its aligned offsets code,
 * which then gives the low 3 bits of offsets in slots 8 and up. An all-zero
 * lengths or aligned code is valid: encoders send one when no match needs it.
 *
 * An uncompressed block's header is followed by 1 to 16 bits of padding up to
 * the next 16-bit boundary, then R0, R1 and R2 (32-bit little-endian), the
 * bytes, and a padding byte after an odd number of them.
 *
 * Offsets: slots 0-2 repeat R0-R2 (the chosen one swaps with R0); slot s of 3
 * and up gives position base[s] + footer bits - 2. Lengths are the header
 * + 2, and header 7 adds a symbol of the lengths code (2 to 257).
 *
 * Last, 0xE8 call operands hold absolute targets, turned back into relative
 * ones with the translation size 12000000; no translation starts in the last
 * 10 bytes of the output.
 *
 * The Huffman blocks are decoded over a 64-bit bit buffer by two loops side
 * by side: a fast loop while a margin of input and output remains, which
 * copies matches in whole words, and the careful loop for the rest, with
 * every check; together they leave the bit stream exactly as the bit-by-bit
 * walk would. With verbose output on, the walk through the public calls
 * prints every symbol.
 */
#include "compression/basalt_lzx.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

#include "compression/argument_checks.h"
#include "compression/fast_loop_target.h"
#include "core/handle_owner.h"
#include "compression/match_copy.h"
#include "compression/output_window.h"
#include "core/byte_order.h"
#include "core/tattle.h"

namespace {

constexpr uint64_t maximum_size = static_cast<uint64_t>( INT64_MAX );

constexpr uint8_t maximum_code_size          = 16;
constexpr int32_t number_of_main_symbols     = 256 + 30 * 8;
constexpr int32_t number_of_length_symbols   = 249;
constexpr int32_t number_of_aligned_symbols  = 8;
constexpr int32_t number_of_pre_code_symbols = 20;
constexpr uint32_t default_block_size        = 32768;
constexpr int64_t translation_size           = 12000000;

/* An E8 operand is 4 bytes, and no translation starts in the last 10 bytes. */
constexpr uint64_t translation_tail = 10;

constexpr unsigned number_of_position_slots = 50;

constexpr std::array<uint8_t, number_of_position_slots> footer_bits = [] {
	std::array<uint8_t, number_of_position_slots> bits {};
	for( unsigned slot = 4; slot < number_of_position_slots; slot++ )
	{
		bits[ slot ] = static_cast<uint8_t>( std::min( slot / 2 - 1, 17u ) );
	}
	return bits;
}();

/* Position base - 2: the distance back from the current output position. */
constexpr std::array<uint32_t, number_of_position_slots> position_bases = [] {
	std::array<uint32_t, number_of_position_slots> bases {};
	uint32_t base = 0;
	for( unsigned slot = 0; slot < number_of_position_slots; slot++ )
	{
		bases[ slot ] = base - 2;
		base += uint32_t { 1 } << footer_bits[ slot ];
	}
	return bases;
}();

/* footer_bits of a main symbol's slot (3 or more), by arithmetic rather than
 * a load: in the fast loop the next shift of the bits waits for it. Slot s
 * takes s / 2 - 1 bits, and the main symbols stop below slot 30, so the cap
 * at 17 is never reached. */
constexpr unsigned footer_bits_of_symbol( uint32_t symbol ) noexcept
{
	return ( symbol - 256 - 16 ) >> 4;
}

static_assert( [] {
	for( uint32_t symbol = 256 + 3 * 8; symbol < number_of_main_symbols; symbol++ )
	{
		if( footer_bits_of_symbol( symbol ) != footer_bits[ ( symbol - 256 ) >> 3 ] )
		{
			return false;
		}
	}
	return true;
}(), "footer bits by arithmetic as in the table" );

static_assert( position_bases[ 3 ] == 1 && position_bases[ 4 ] == 2 && position_bases[ 29 ] == 24574,
               "position bases 3, 4, 6, ..., 24576, less 2" );

constexpr const char *block_type_name( uint32_t block_type )
{
	switch( block_type )
	{
		case BASALT_LZX_BLOCK_TYPE_VERBATIM:
			return "Verbatim";
		case BASALT_LZX_BLOCK_TYPE_ALIGNED:
			return "Aligned";
		case BASALT_LZX_BLOCK_TYPE_UNCOMPRESSED:
			return "Uncompressed";
		default:
			return "Invalid";
	}
}

/* --- The fast block loop --------------------------------------------------- */

/* A most-significant-bit-first reader over 16-bit little-endian words, with
 * zero words past the end, as the basalt stream reads. The next bit is bit
 * 63 of bits; bits below the counted ones are zero or the true next bits.
 *
 * The loops keep a reader in a local whose address never leaves them: the
 * output is written through a byte pointer, which may alias any object whose
 * address is known elsewhere, and such a reader would be stored and loaded
 * again around every output byte. */
struct fast_reader
{
	const uint8_t *data;
	uint64_t size;
	uint64_t next;    /* byte offset of the next word; zero words past the end advance it too */
	uint64_t bits;
	unsigned count;   /* bits held, at most 63 so that every shift by it is defined */
	uint64_t horizon; /* the end of the last tree decode's request, as a position */

	/* Bits taken so far, counted from a fixed origin. */
	uint64_t position() const noexcept { return 8 * next - count; }

	/* Tops the reader up to 48 bits or more: four words swapped into place,
	 * most significant word first, as many of them counted as fit in 63 bits.
	 * The words not counted are the true next bits, loaded again later. */
	[[gnu::always_inline]] void refill() noexcept
	{
		if( size >= 8 && next <= size - 8 ) [[likely]]
		{
			bit_stream_internal_refill_words( data, next, bits, count );
		}
		else
		{
			*this = refill_tail( *this );
		}
	}


	/* The last words one at a time, then zero words. */
	[[gnu::noinline]] static fast_reader refill_tail( fast_reader reader ) noexcept
	{
		while( reader.count < 48 )
		{
			uint64_t word = 0;

			if( reader.size >= 2 && reader.next <= reader.size - 2 )
			{
				word = byte_order::load_little_endian<uint16_t>( &( reader.data[ reader.next ] ) );
			}
			reader.next += 2;
			reader.bits |= word << ( 48 - reader.count );
			reader.count += 16;
		}
		return reader;
	}

	uint32_t peek( unsigned number_of_bits ) const noexcept
	{
		return number_of_bits == 0 ? 0 : static_cast<uint32_t>( bits >> ( 64 - number_of_bits ) );
	}

	/* At most 17 bits at a time: the shift is always defined. */
	void consume( unsigned number_of_bits ) noexcept
	{
		bits <<= number_of_bits;
		count -= number_of_bits;
	}
};

/* A tree's table, held in locals like the reader. The walk asks every tree
 * for its longest code size; the fast loops serve trees whose longest size is
 * at most 16 and the same for all trees of a loop, so that the last tree
 * decode's request reaches furthest (each decode takes at least one bit). */
struct fast_table
{
	const basalt_huffman_tree_t *tree;
	const uint32_t *lookup;
	unsigned shift;             /* 64 - lookup bits: the next bits as a table index */
	unsigned maximum_code_size; /* the walk's request: 16, or 15 for pre-codes */
	huffman_walk_start walk;    /* past the sizes the table holds */

	/* An empty tree stands for a 1-bit table without codes. */
	static constexpr uint32_t no_codes[ 2 ] = { 0, 0 };

	explicit fast_table( const basalt_huffman_tree_t *huffman_tree )
	    : tree( huffman_tree ), lookup( no_codes ), shift( 63 ), maximum_code_size( 0 )
	{
		if( huffman_tree != nullptr )
		{
			maximum_code_size = huffman_tree->maximum_code_size;

			if( huffman_tree->lookup_bits != 0 )
			{
				lookup = huffman_tree->lookup_table;
				shift  = 64 - huffman_tree->lookup_bits;
				walk   = huffman_internal_walk_start( huffman_tree, huffman_tree->lookup_bits );
			}
		}
	}
};

/* The walk for codes longer than the table's, and for missing codes: the
 * symbol and code size as a table entry, size 0 and the code above bit 32
 * when no code matches. It starts past the sizes the table holds, since
 * none of their codes matched. */
[[gnu::noinline]] uint64_t fast_walk( const fast_table &table, uint32_t code_bits )
{
	uint32_t symbol    = 0;
	unsigned code_size = 0;
	uint32_t code      = 0;

	if( !huffman_internal_walk( table.tree, code_bits, table.maximum_code_size, symbol, code_size, code, table.walk ) )
	{
		return static_cast<uint64_t>( code ) << 32;
	}
	return symbol | ( code_size << 16 );
}

/* The table entry of the next bits: the reader holds as many bits as the
 * table's index takes, or the walk takes them. */
[[gnu::always_inline]] inline uint64_t fast_lookup( const fast_table &table, const fast_reader &reader )
{
	return table.lookup[ reader.bits >> table.shift ];
}

/* Decodes a symbol from its table entry as the walk would: the basalt stream
 * supplies zero bits past the end, so the walk always takes up to the longest
 * code size, which the reader holds. Returns the table entry, whose code size
 * is 0 (with the invalid code above bit 32) when no code matched; its bits
 * are then left. */
[[gnu::always_inline]] inline uint64_t fast_take( const fast_table &table, fast_reader &reader, uint64_t entry )
{
	reader.horizon = reader.position() + table.maximum_code_size;

	if( ( entry >> 16 ) == 0 ) [[unlikely]]
	{
		entry = fast_walk( table, reader.peek( table.maximum_code_size ) );
	}
	reader.consume( static_cast<uint32_t>( entry ) >> 16 );
	return entry;
}

[[gnu::always_inline]] inline uint64_t fast_symbol( const fast_table &table, fast_reader &reader )
{
	return fast_take( table, reader, fast_lookup( table, reader ) );
}

bool fast_symbol_failed( uint64_t entry ) { return ( static_cast<uint32_t>( entry ) >> 16 ) == 0; }

void set_symbol_error( mishap_error_t **error, uint64_t entry, const char *caller, const char *caller_text )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
	 "%s: invalid Huffman code: 0x%08x.", "basalt_huffman_tree_get_symbol_from_bit_stream", static_cast<uint32_t>( entry >> 32 ) );
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
	 caller_text, caller );
#pragma GCC diagnostic pop
}

/* Whether the fast loops can serve these trees (see fast_table). */
bool fast_trees( std::initializer_list<const basalt_huffman_tree_t *> trees )
{
	const unsigned maximum_code_size = ( *trees.begin() )->maximum_code_size;

	for( const basalt_huffman_tree_t *tree : trees )
	{
		if( tree != nullptr && ( tree->maximum_code_size != maximum_code_size || tree->maximum_code_size > 16 ) )
		{
			return false;
		}
	}
	return true;
}

/* Starts a reader where the bit stream stands. */
fast_reader fast_reader_start( const basalt_bit_stream_t *bit_stream )
{
	const unsigned held = bit_stream->bit_buffer_size;
	fast_reader reader { bit_stream->byte_stream, bit_stream->byte_stream_size, bit_stream->byte_stream_offset,
	                     held == 0 ? 0 : static_cast<uint64_t>( bit_stream->bit_buffer ) << ( 64 - held ), held, 0 };

	reader.horizon = reader.position();
	return reader;
}

/* Leaves the bit stream as the walk would have: it loads a word only while
 * it holds fewer bits than a request needs. Other requests than the tree
 * decodes' take exactly the bits they ask for, so the furthest request ends
 * at the last tree decode's or where the reader stands. */
void fast_reader_store( fast_reader reader, basalt_bit_stream_t *bit_stream )
{
	const unsigned held_at_start = bit_stream->bit_buffer_size;
	const uint64_t origin        = 8 * bit_stream->byte_stream_offset - held_at_start;
	const uint64_t consumed      = reader.position() - origin;
	const uint64_t horizon       = std::max( reader.horizon, reader.position() ) - origin;
	uint64_t loaded              = held_at_start;

	if( horizon > loaded )
	{
		loaded += ( horizon - loaded + 15 ) / 16 * 16;
	}
	const uint64_t words   = ( loaded - held_at_start ) / 16;
	const uint64_t offset0 = bit_stream->byte_stream_offset;
	uint64_t real_words    = 0;

	if( bit_stream->byte_stream_size >= 2 && offset0 <= bit_stream->byte_stream_size - 2 )
	{
		real_words = ( bit_stream->byte_stream_size - offset0 ) / 2;
	}
	const unsigned held = static_cast<unsigned>( loaded - consumed );

	if( reader.count < held )
	{
		reader.refill();
	}
	bit_stream->byte_stream_offset = offset0 + 2 * std::min( words, real_words );
	bit_stream->bits_loaded += 16 * words;
	bit_stream->bit_buffer      = held == 0 ? 0 : static_cast<uint32_t>( reader.bits >> ( 64 - held ) );
	bit_stream->bit_buffer_size = static_cast<uint8_t>( held );
}

/* --- The fast block loop ----------------------------------------------------
 *
 * Runs while the reader has 16 bytes or more of input left to load and the
 * output has room for the longest match and its overshoot, and stops before a
 * symbol that the careful loop would reject (a code without symbol in any of
 * the trees, a distance beyond the bytes produced), with the reader, R0-R2 and
 * the output offset as they were before it. It decodes as the careful loop
 * does, with the same last tree decode for the bit stream's state at the end,
 * but checks its margins once per step instead of the output per byte, reads
 * up to three literals or a whole match from one refill where the bits held
 * allow, and copies matches in whole words with the caller's bytes past the
 * output put back. It leaves the last bytes of a block to the careful loop,
 * so that a run of literals needs no check of the block's end. */

/* A step refills twice at most, four words each time. */
constexpr uint64_t fast_input_margin  = 16;
constexpr uint64_t fast_longest_match = 257;
constexpr uint64_t fast_output_margin = fast_longest_match + match_copy::overshoot;
constexpr uint64_t fast_literal_run   = 3;

/* The most bits a match takes after its main symbol: a lengths symbol, 17
 * footer bits, or 14 verbatim bits and an aligned symbol. */
constexpr unsigned fast_match_bits = 16 + 17;

[[gnu::always_inline]] inline void decode_block_fast_loop(
	fast_reader &caller_reader,
	uint64_t &offset,
	uint64_t end,
	uint32_t *recent,
	const fast_table &main_table,
	const fast_table &lengths_table,
	const fast_table &aligned_table,
	bool aligned_block,
	uint8_t *uncompressed_data,
	uint64_t capacity )
{
	/* Real main trees have codes as long as the table's index: the index is
	 * then one shift by a constant. */
	if( caller_reader.size < fast_input_margin || caller_reader.next > caller_reader.size - fast_input_margin
	 || end > capacity || end - std::min( end, offset ) <= fast_literal_run || capacity - offset < fast_output_margin
	 || main_table.shift != 64 - HUFFMAN_LOOKUP_MAXIMUM_BITS )
	{
		return;
	}
	/* In locals, like the careful loop's, so that output stores cannot make
	 * the compiler store and load them again. */
	const uint8_t *const data     = caller_reader.data;
	const uint8_t *const in_limit = &( data[ caller_reader.size - fast_input_margin ] );
	const uint8_t *in             = &( data[ caller_reader.next ] );
	uint64_t bits                 = caller_reader.bits;
	unsigned count                = caller_reader.count;
	uint32_t r0                   = recent[ 0 ];
	uint32_t r1                   = recent[ 1 ];
	uint32_t r2                   = recent[ 2 ];
	uint8_t *const output         = uncompressed_data;
	uint8_t *out                  = &( output[ offset ] );
	uint8_t *const out_end        = &( output[ end - fast_literal_run ] );

	/* The tables' pointers and shifts in locals too: the output stores would
	 * otherwise make the compiler load them again after every byte. */
	const uint32_t *const main_lookup_table    = main_table.lookup;
	const uint32_t *const lengths_lookup_table = lengths_table.lookup;
	const unsigned lengths_shift               = lengths_table.shift;
	const uint32_t *const aligned_lookup_table = aligned_table.lookup;
	const unsigned aligned_shift               = aligned_table.shift;

	/* Where the last tree decode started, for the end of its request: as
	 * a position (see fast_reader::position) counted from the address 0
	 * rather than from data, so that no register need hold data. Until the
	 * loop decodes, the caller's request stands. One value rather than a
	 * cursor and count apart: fewer values live in the loop. All in
	 * unsigned arithmetic, which wraps alike both ways. */
	auto position = [ & ]() { return 8 * reinterpret_cast<uintptr_t>( in ) - count; };
	const uint64_t data_position = 8 * reinterpret_cast<uintptr_t>( data );
	uint64_t decode_position     = caller_reader.horizon - main_table.maximum_code_size + data_position;

	match_copy::overshoot_guard<fast_output_margin> guard( out, &( output[ capacity - fast_output_margin ] ) );

	/* 48 bits or more after it. */
	auto refill = [ & ]() { bit_stream_internal_refill_words( in, bits, count ); };
	auto peek = [ & ]( unsigned number_of_bits ) {
		return static_cast<uint32_t>( ( bits >> 1 ) >> ( 63 - number_of_bits ) );
	};
	auto consume = [ & ]( unsigned number_of_bits ) {
		bits <<= number_of_bits;
		count -= number_of_bits;
	};
	auto main_lookup = [ & ]() -> uint64_t { return main_lookup_table[ bits >> ( 64 - HUFFMAN_LOOKUP_MAXIMUM_BITS ) ]; };

	/* A tree decode as the careful loop makes it: the walk for a code the
	 * table does not hold; size 0 when no code matches, its bits left. */
	auto take = [ & ]( const fast_table &table, uint64_t entry ) {
		decode_position = position();

		if( ( entry >> 16 ) == 0 ) [[unlikely]]
		{
			entry = fast_walk( table, peek( table.maximum_code_size ) );
		}
		consume( static_cast<uint32_t>( entry ) >> 16 );
		return entry;
	};
	refill();

	uint64_t entry = main_lookup();

	/* One check per step for both output limits: past step_limit, the
	 * output is at its end or the guard's region. */
	uint8_t *step_limit = std::min( out_end - 1, guard.limit() );

	while( in <= in_limit )
	{
		if( out > step_limit ) [[unlikely]]
		{
			if( out >= out_end || ( out > guard.limit() && !guard.advance( out ) ) )
			{
				break;
			}
			step_limit = std::min( out_end - 1, guard.limit() );
		}
		/* Where the symbol starts, should the careful loop take it. */
		const uint8_t *const symbol_in = in;
		const uint64_t symbol_bits     = bits;
		const unsigned symbol_count    = count;
		const uint64_t before_position = decode_position;

		auto leave = [ & ]() {
			in              = symbol_in;
			bits            = symbol_bits;
			count           = symbol_count;
			decode_position = before_position;
		};
		/* 48 bits or more: three main symbols, or a main symbol and a match's
		 * lengths symbol. */
		entry = take( main_table, entry );

		if( fast_symbol_failed( entry ) ) [[unlikely]]
		{
			leave();
			break;
		}
		if( ( entry & 0xffff ) < 256 )
		{
			*out++ = static_cast<uint8_t>( entry );
			entry  = main_lookup();

			for( uint64_t literal = 1; literal < fast_literal_run && ( entry >> 16 ) != 0 && ( entry & 0xffff ) < 256; literal++ )
			{
				decode_position = position();
				consume( static_cast<uint32_t>( entry ) >> 16 );
				*out++ = static_cast<uint8_t>( entry );
				entry  = main_lookup();
			}
			refill();
			continue;
		}
		const uint64_t length_lookup = lengths_lookup_table[ bits >> lengths_shift ];
		const uint32_t symbol        = static_cast<uint32_t>( entry & 0xffff );
		const uint32_t length_header = symbol & 7;
		const uint32_t slot          = ( symbol - 256 ) >> 3;
		uint64_t length              = length_header + 2;

		if( length_header == 7 )
		{
			const uint64_t length_entry = take( lengths_table, length_lookup );

			if( fast_symbol_failed( length_entry ) ) [[unlikely]]
			{
				leave();
				break;
			}
			length += length_entry & 0xffff;
		}
		uint32_t distance = 0;

		if( slot < 3 )
		{
			distance = slot == 0 ? r0 : slot == 1 ? r1 : r2;
		}
		else
		{
			if( count < fast_match_bits )
			{
				refill();
			}
			const unsigned footer = footer_bits_of_symbol( symbol );
			uint32_t value        = 0;

			if( aligned_block && slot >= 8 )
			{
				const unsigned verbatim_bits = footer - 3;

				value = peek( verbatim_bits );
				consume( verbatim_bits );

				const uint64_t aligned_entry = take( aligned_table, aligned_lookup_table[ bits >> aligned_shift ] );

				if( fast_symbol_failed( aligned_entry ) ) [[unlikely]]
				{
					leave();
					break;
				}
				value = ( value << 3 ) | static_cast<uint32_t>( aligned_entry & 0xffff );
			}
			else
			{
				value = peek( footer );
				consume( footer );
			}
			distance = value + position_bases[ slot ];
		}
		if( distance > static_cast<uint64_t>( out - output ) ) [[unlikely]]
		{
			leave();
			break;
		}
		if( slot == 1 )
		{
			/* The chosen one swaps with R0; slot 0 changes nothing. */
			r1 = r0;
			r0 = distance;
		}
		else if( slot == 2 )
		{
			r2 = r0;
			r0 = distance;
		}
		else if( slot >= 3 )
		{
			r2 = r1;
			r1 = r0;
			r0 = distance;
		}
		guard.prefetch( out );
		match_copy::forward_over( out, distance, length );
		out += length;

		entry = main_lookup();
		refill();
	}
	guard.restore( out );

	caller_reader.next  = static_cast<uint64_t>( in - data );
	caller_reader.bits  = bits;
	caller_reader.count = count;

	/* The walk asks every tree for its longest code size, 16 for all of
	 * them (the careful loop serves no other), from where the decode starts. */
	caller_reader.horizon = decode_position - data_position + main_table.maximum_code_size;
	offset      = static_cast<uint64_t>( out - output );
	recent[ 0 ] = r0;
	recent[ 1 ] = r1;
	recent[ 2 ] = r2;
}

void decode_block_fast_any(
	fast_reader &caller_reader,
	uint64_t &offset,
	uint64_t end,
	uint32_t *recent,
	const fast_table &main_table,
	const fast_table &lengths_table,
	const fast_table &aligned_table,
	bool aligned_block,
	uint8_t *uncompressed_data,
	uint64_t capacity )
{
	decode_block_fast_loop( caller_reader, offset, end, recent, main_table, lengths_table, aligned_table, aligned_block, uncompressed_data, capacity );
}

#if COMPRESSION_INTERNAL_BMI2_LOOPS
[[gnu::target( "bmi2" )]] void decode_block_fast_bmi2(
	fast_reader &caller_reader,
	uint64_t &offset,
	uint64_t end,
	uint32_t *recent,
	const fast_table &main_table,
	const fast_table &lengths_table,
	const fast_table &aligned_table,
	bool aligned_block,
	uint8_t *uncompressed_data,
	uint64_t capacity )
{
	decode_block_fast_loop( caller_reader, offset, end, recent, main_table, lengths_table, aligned_table, aligned_block, uncompressed_data, capacity );
}
#endif

void decode_block_fast(
	fast_reader &caller_reader,
	uint64_t &offset,
	uint64_t end,
	uint32_t *recent,
	const fast_table &main_table,
	const fast_table &lengths_table,
	const fast_table &aligned_table,
	bool aligned_block,
	uint8_t *uncompressed_data,
	uint64_t capacity )
{
#if COMPRESSION_INTERNAL_BMI2_LOOPS
	if( compression_internal_has_bmi2() )
	{
		decode_block_fast_bmi2( caller_reader, offset, end, recent, main_table, lengths_table, aligned_table, aligned_block, uncompressed_data, capacity );
		return;
	}
#endif
	decode_block_fast_any( caller_reader, offset, end, recent, main_table, lengths_table, aligned_table, aligned_block, uncompressed_data, capacity );
}

int decode_huffman_fast(
	basalt_bit_stream_t *bit_stream,
	uint32_t block_size,
	const basalt_huffman_tree_t *main_tree,
	const basalt_huffman_tree_t *lengths_tree,
	const basalt_huffman_tree_t *aligned_tree,
	uint32_t *recent_offsets,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzx_decode_huffman";

	fast_reader reader = fast_reader_start( bit_stream );

	const uint64_t capacity = uncompressed_data_size;
	uint64_t offset         = *uncompressed_data_offset;
	const uint64_t end      = offset + block_size;

	/* R0-R2; slots 0-2 index them. */
	uint32_t recent[ 3 ] = { recent_offsets[ 0 ], recent_offsets[ 1 ], recent_offsets[ 2 ] };

	const fast_table main_table( main_tree );
	const fast_table lengths_table( lengths_tree );
	const fast_table aligned_table( aligned_tree );
	const bool aligned_block = aligned_tree != nullptr;

	auto symbol_error = [ & ]( uint64_t entry, const char *caller_text ) {
		set_symbol_error( error, entry, function, caller_text );
		return -1;
	};
	decode_block_fast( reader, offset, end, recent, main_table, lengths_table, aligned_table, aligned_block, uncompressed_data,
	                   capacity );

	/* Each main symbol's table entry is looked up before the refill that
	 * ends the step before it: the reader then holds 15 bits or more, which
	 * cover the index, and the lookup need not wait for the new words. */
	reader.refill();

	uint64_t entry = fast_lookup( main_table, reader );

	while( offset < end )
	{
		/* 48 bits or more: a main symbol and a lengths symbol take 32. */
		entry = fast_take( main_table, reader, entry );

		if( fast_symbol_failed( entry ) ) [[unlikely]]
		{
			return symbol_error( entry, "%s: unable to retrieve symbol from literals and match headers Huffman tree." );
		}
		if( ( entry & 0xffff ) < 256 )
		{
			if( !output_window::put_literal( function, uncompressed_data, capacity, offset, static_cast<uint8_t>( entry ), error ) )
			{
				return -1;
			}

			entry = fast_lookup( main_table, reader );
			reader.refill();
			continue;
		}
		const uint64_t length_lookup = fast_lookup( lengths_table, reader );
		const uint32_t symbol        = static_cast<uint32_t>( entry & 0xffff );
		const uint32_t length_header = symbol & 7;
		const uint32_t slot          = ( symbol - 256 ) >> 3;
		uint64_t length              = length_header + 2;

		if( length_header == 7 )
		{
			const uint64_t length_entry = fast_take( lengths_table, reader, length_lookup );

			if( fast_symbol_failed( length_entry ) ) [[unlikely]]
			{
				return symbol_error( length_entry, "%s: unable to retrieve symbol from lengths Huffman tree." );
			}
			length += length_entry & 0xffff;
		}
		uint32_t distance = 0;

		if( slot < 3 )
		{
			/* The chosen one swaps with R0; slot 0 changes nothing. */
			distance        = recent[ slot ];
			recent[ slot ]  = recent[ 0 ];
			recent[ 0 ]     = distance;
		}
		else
		{
			/* 48 bits or more: footer bits and an aligned symbol take 33,
			 * and 15 are left for the next lookup. */
			reader.refill();

			const unsigned footer = footer_bits[ slot ];
			uint32_t value        = 0;

			if( aligned_block && slot >= 8 )
			{
				const unsigned verbatim_bits = footer - 3;

				value = reader.peek( verbatim_bits );
				reader.consume( verbatim_bits );

				const uint64_t aligned_entry = fast_symbol( aligned_table, reader );

				if( fast_symbol_failed( aligned_entry ) ) [[unlikely]]
				{
					return symbol_error( aligned_entry, "%s: unable to retrieve symbol from literals and match headers Huffman tree." );
				}
				value = ( value << 3 ) | static_cast<uint32_t>( aligned_entry & 0xffff );
			}
			else
			{
				value = reader.peek( footer );
				reader.consume( footer );
			}
			distance    = value + position_bases[ slot ];
			recent[ 2 ] = recent[ 1 ];
			recent[ 1 ] = recent[ 0 ];
			recent[ 0 ] = distance;
		}
		if( !output_window::copy_match( function, uncompressed_data, capacity, offset, distance, length, error ) )
		{
			return -1;
		}

		entry = fast_lookup( main_table, reader );
		reader.refill();
	}
	fast_reader_store( reader, bit_stream );

	recent_offsets[ 0 ]       = recent[ 0 ];
	recent_offsets[ 1 ]       = recent[ 1 ];
	recent_offsets[ 2 ]       = recent[ 2 ];
	*uncompressed_data_offset = offset;

	return 1;
}

/* The same through the public calls, printing every symbol and match. */
int decode_huffman_verbose(
	basalt_bit_stream_t *bit_stream,
	uint32_t block_size,
	basalt_huffman_tree_t *main_tree,
	basalt_huffman_tree_t *lengths_tree,
	basalt_huffman_tree_t *aligned_tree,
	uint32_t *recent_offsets,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzx_decode_huffman";

	const uint64_t capacity = uncompressed_data_size;
	uint64_t offset         = *uncompressed_data_offset;
	const uint64_t end      = offset + block_size;

	while( offset < end )
	{
		uint32_t symbol = 0;

		if( basalt_huffman_tree_get_symbol_from_bit_stream( main_tree, bit_stream, &symbol, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve symbol from literals and match headers Huffman tree.", function );
			return -1;
		}
		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: symbol\t\t\t\t\t: %u\n", function, symbol );
		}
		if( symbol < 256 )
		{
			if( !output_window::put_literal( function, uncompressed_data, capacity, offset, static_cast<uint8_t>( symbol ), error ) )
			{
				return -1;
			}
			continue;
		}
		const uint32_t length_header = symbol & 7;
		const uint32_t slot          = ( symbol - 256 ) >> 3;
		uint64_t length              = length_header + 2;

		if( length_header == 7 )
		{
			uint32_t length_symbol = 0;

			if( basalt_huffman_tree_get_symbol_from_bit_stream( lengths_tree, bit_stream, &length_symbol, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to retrieve symbol from lengths Huffman tree.", function );
				return -1;
			}
			length += length_symbol;
		}
		uint32_t distance = 0;

		if( slot < 3 )
		{
			distance                     = recent_offsets[ slot ];
			recent_offsets[ slot ]       = recent_offsets[ 0 ];
			recent_offsets[ 0 ]          = distance;
		}
		else
		{
			const unsigned footer = footer_bits[ slot ];
			uint32_t value        = 0;

			if( tattle_verbose != 0 )
			{
				tattle_printf( "%s: number of footer bits\t\t\t: %u\n", function, footer );
			}
			const bool aligned = aligned_tree != nullptr && slot >= 8;

			if( basalt_bit_stream_get_value( bit_stream, static_cast<uint8_t>( aligned ? footer - 3 : footer ), &value, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to retrieve compression offset from bit stream.", function );
				return -1;
			}
			if( aligned )
			{
				uint32_t aligned_symbol = 0;

				if( basalt_huffman_tree_get_symbol_from_bit_stream( aligned_tree, bit_stream, &aligned_symbol, error ) != 1 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
					 "%s: unable to retrieve symbol from literals and match headers Huffman tree.", function );
					return -1;
				}
				if( tattle_verbose != 0 )
				{
					tattle_printf( "%s: aligned offset\t\t\t\t: %u\n", function, aligned_symbol );
				}
				value = ( value << 3 ) | aligned_symbol;
			}
			distance            = value + position_bases[ slot ];
			recent_offsets[ 2 ] = recent_offsets[ 1 ];
			recent_offsets[ 1 ] = recent_offsets[ 0 ];
			recent_offsets[ 0 ] = distance;
		}
		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: compression size\t\t\t\t: %u\n", function, static_cast<unsigned>( length ) );
			tattle_printf( "%s: compression offset slot\t\t\t: %u\n", function, slot );
			tattle_printf( "%s: compression offset\t\t\t\t: %u\n", function, distance );
		}
		if( !output_window::copy_match( function, uncompressed_data, capacity, offset, distance, length, error ) )
		{
			return -1;
		}
	}
	*uncompressed_data_offset = offset;

	return 1;
}

/* The trees of one decompression call: created when a block first needs
 * them and rebuilt for every block, as are the code sizes they come from. */
struct call_trees
{
	basalt_huffman_tree_t *main      = nullptr;
	basalt_huffman_tree_t *lengths   = nullptr;
	basalt_huffman_tree_t *aligned   = nullptr;
	basalt_huffman_tree_t *pre_codes = nullptr;

	call_trees() = default;
	call_trees( const call_trees & ) = delete;
	call_trees &operator=( const call_trees & ) = delete;
	~call_trees()
	{
		basalt_huffman_tree_free( &pre_codes, nullptr );
		basalt_huffman_tree_free( &aligned, nullptr );
		basalt_huffman_tree_free( &lengths, nullptr );
		basalt_huffman_tree_free( &main, nullptr );
	}
};

/* One run of code sizes. The pre-codes tree is the caller's, kept from run
 * to run; a null one is created here. */
int read_code_sizes(
	basalt_bit_stream_t *bit_stream,
	uint8_t *code_sizes_array,
	int32_t number_of_code_sizes,
	basalt_huffman_tree_t **pre_codes_handle,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzx_read_huffman_code_sizes";

	if( bit_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid bit-stream.", function );
		return -1;
	}
	if( code_sizes_array == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid code sizes array.", function );
		return -1;
	}
	if( number_of_code_sizes < 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid number of code sizes value out of bounds.", function );
		return -1;
	}
	uint8_t pre_code_sizes[ number_of_pre_code_symbols ];

	for( uint32_t index = 0; index < number_of_pre_code_symbols; index++ )
	{
		uint32_t value = 0;

		if( basalt_bit_stream_get_value( bit_stream, 4, &value, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve pre-code: %u size from bit stream.", function, index );
			return -1;
		}
		pre_code_sizes[ index ] = static_cast<uint8_t>( value );

		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: pre-code: %2u value\t\t\t: %u\n", function, index, value );
		}
	}
	if( tattle_verbose != 0 )
	{
		tattle_printf( "\n" );
	}
	if( *pre_codes_handle == nullptr
	 && basalt_huffman_tree_initialize( pre_codes_handle, number_of_pre_code_symbols, 15, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create pre-codes Huffman tree.", function );
		return -1;
	}
	basalt_huffman_tree_t *pre_codes_tree = *pre_codes_handle;

	if( basalt_huffman_tree_build( pre_codes_tree, pre_code_sizes, number_of_pre_code_symbols, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to build pre-codes Huffman tree.", function );
		return -1;
	}
	/* (previous - symbol) mod 17, for sizes below 17 and symbols up to 17. */
	auto difference = []( uint8_t previous, uint32_t symbol ) {
		const int value = static_cast<int>( previous ) - static_cast<int>( symbol );
		return static_cast<uint8_t>( value < 0 ? value + 17 : value );
	};
	if( tattle_verbose == 0 && bit_stream->bit_buffer_size <= 32 && fast_trees( { pre_codes_tree } ) )
	{
		/* The same run through the table-driven reader; it leaves the bit
		 * stream as the calls below would. */
		fast_reader reader = fast_reader_start( bit_stream );
		const fast_table table( pre_codes_tree );
		int32_t position = 0;

		auto symbol_error = [ & ]( uint64_t entry ) {
			set_symbol_error( error, entry, function, "%s: unable to retrieve symbol from pre-codes Huffman tree." );
			return -1;
		};
		auto take = [ & ]( unsigned number_of_bits ) {
			const uint32_t value = reader.peek( number_of_bits );
			reader.consume( number_of_bits );
			return value;
		};
		/* As in the block loop, each symbol's table entry is looked up
		 * before the refill that ends the step before it; a step takes at
		 * most 15 + 1 + 15 bits of the 48 or more, and leaves 17. */
		reader.refill();

		uint64_t next_entry = fast_lookup( table, reader );

		while( position < number_of_code_sizes )
		{
			const uint64_t entry = fast_take( table, reader, next_entry );

			if( fast_symbol_failed( entry ) )
			{
				return symbol_error( entry );
			}
			const uint32_t symbol = static_cast<uint32_t>( entry & 0xffff );

			if( symbol <= 16 )
			{
				code_sizes_array[ position ] = difference( code_sizes_array[ position ], symbol );
				position++;

				next_entry = fast_lookup( table, reader );
				reader.refill();
				continue;
			}
			uint32_t times_to_repeat = 0;
			uint8_t code_size        = 0;

			if( symbol == 17 )
			{
				times_to_repeat = 4 + take( 4 );
			}
			else if( symbol == 18 )
			{
				times_to_repeat = 20 + take( 5 );
			}
			else
			{
				times_to_repeat = 4 + take( 1 );

				const uint64_t size_entry = fast_symbol( table, reader );

				if( fast_symbol_failed( size_entry ) )
				{
					return symbol_error( size_entry );
				}
				const uint32_t size_symbol = static_cast<uint32_t>( size_entry & 0xffff );

				if( size_symbol > 17 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
					 "%s: invalid code size symbol value out of bounds.", function );
					return -1;
				}
				code_size = difference( code_sizes_array[ position ], size_symbol );
			}
			/* A run longer than the sizes still missing is cut to them. */
			times_to_repeat = std::min( times_to_repeat, static_cast<uint32_t>( number_of_code_sizes - position ) );
			std::fill_n( &( code_sizes_array[ position ] ), times_to_repeat, code_size );
			position += static_cast<int32_t>( times_to_repeat );

			next_entry = fast_lookup( table, reader );
			reader.refill();
		}
		fast_reader_store( reader, bit_stream );

		return 1;
	}
	auto get_repeat = [ & ]( uint8_t number_of_bits, uint32_t base, uint32_t &times ) -> bool {
		uint32_t value = 0;

		if( basalt_bit_stream_get_value( bit_stream, number_of_bits, &value, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve times to repeat from bit stream.", function );
			return false;
		}
		times = base + value;
		return true;
	};
	int32_t index = 0;

	while( index < number_of_code_sizes )
	{
		uint32_t symbol = 0;

		if( basalt_huffman_tree_get_symbol_from_bit_stream( pre_codes_tree, bit_stream, &symbol, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve symbol from pre-codes Huffman tree.", function );
			return -1;
		}
		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: code size: %3u symbol\t\t: %u\n", function, static_cast<unsigned>( index ), symbol );
		}
		if( symbol <= 16 )
		{
			code_sizes_array[ index ] = difference( code_sizes_array[ index ], symbol );

			if( tattle_verbose != 0 )
			{
				tattle_printf( "%s: code size: %3u value\t\t: %i\n", function, static_cast<unsigned>( index ),
				               code_sizes_array[ index ] );
			}
			index++;
			continue;
		}
		uint32_t times_to_repeat = 0;
		uint8_t code_size        = 0;

		if( symbol == 17 )
		{
			if( !get_repeat( 4, 4, times_to_repeat ) )
			{
				return -1;
			}
		}
		else if( symbol == 18 )
		{
			if( !get_repeat( 5, 20, times_to_repeat ) )
			{
				return -1;
			}
		}
		else
		{
			if( !get_repeat( 1, 4, times_to_repeat ) )
			{
				return -1;
			}
			uint32_t size_symbol = 0;

			if( basalt_huffman_tree_get_symbol_from_bit_stream( pre_codes_tree, bit_stream, &size_symbol, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to retrieve symbol from pre-codes Huffman tree.", function );
				return -1;
			}
			if( size_symbol > 17 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: invalid code size symbol value out of bounds.", function );
				return -1;
			}
			code_size = difference( code_sizes_array[ index ], size_symbol );
		}
		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: times to repeat\t\t\t: %u\n", function, times_to_repeat );
		}
		if( times_to_repeat > static_cast<uint32_t>( number_of_code_sizes - index ) )
		{
			if( tattle_verbose != 0 )
			{
				tattle_printf( "%s: times to repeat value out of bounds.\n", function );
			}
			times_to_repeat = static_cast<uint32_t>( number_of_code_sizes - index );
		}
		while( times_to_repeat > 0 )
		{
			code_sizes_array[ index ] = code_size;

			if( tattle_verbose != 0 )
			{
				tattle_printf( "%s: code size: %3u value\t\t: %i\n", function, static_cast<unsigned>( index ), code_size );
			}
			index++;
			times_to_repeat--;
		}
	}
	if( tattle_verbose != 0 )
	{
		tattle_printf( "\n" );
	}
	return 1;
}

/* The main code sizes in two runs (256 literals, 240 match headers) and the
 * main tree. */
int build_main_tree(
	basalt_bit_stream_t *bit_stream,
	uint8_t *code_sizes_array,
	basalt_huffman_tree_t *huffman_tree,
	basalt_huffman_tree_t **pre_codes_handle,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzx_build_main_huffman_tree";

	if( read_code_sizes( bit_stream, code_sizes_array, 256, pre_codes_handle, error ) != 1
	 || read_code_sizes( bit_stream, &( code_sizes_array[ 256 ] ), number_of_main_symbols - 256, pre_codes_handle, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to read literals Huffman code sizes.", function );
		return -1;
	}
	if( basalt_huffman_tree_build( huffman_tree, code_sizes_array, number_of_main_symbols, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to build literals and match headers Huffman tree.", function );
		return -1;
	}
	return 1;
}

int build_lengths_tree(
	basalt_bit_stream_t *bit_stream,
	uint8_t *code_sizes_array,
	basalt_huffman_tree_t *huffman_tree,
	basalt_huffman_tree_t **pre_codes_handle,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzx_build_lengths_huffman_tree";

	if( read_code_sizes( bit_stream, code_sizes_array, number_of_length_symbols, pre_codes_handle, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to read literals Huffman code sizes.", function );
		return -1;
	}
	/* All zero is a block without matches longer than 8 bytes: the tree stays
	 * empty and only a length symbol would fail. */
	if( basalt_huffman_tree_build( huffman_tree, code_sizes_array, number_of_length_symbols, error ) == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to build lengths Huffman tree.", function );
		return -1;
	}
	return 1;
}

/* A pre-codes tree that a public call makes for itself. */
using pre_codes_guard = handle_owner<basalt_huffman_tree_t, basalt_huffman_tree_free>;

} // namespace

int basalt_lzx_read_huffman_code_sizes(
	basalt_bit_stream_t *bit_stream,
	uint8_t *code_sizes_array,
	int32_t number_of_code_sizes,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzx_read_huffman_code_sizes";

	pre_codes_guard pre_codes;

	if( read_code_sizes( bit_stream, code_sizes_array, number_of_code_sizes, pre_codes.address(), error ) != 1 )
	{
		return -1;
	}
	if( basalt_huffman_tree_free( pre_codes.address(), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free pre-codes Huffman tree.", function );
		return -1;
	}
	return 1;
}


int basalt_lzx_build_main_huffman_tree(
	basalt_bit_stream_t *bit_stream,
	uint8_t *code_sizes_array,
	basalt_huffman_tree_t *huffman_tree,
	mishap_error_t **error )
{
	pre_codes_guard pre_codes;

	return build_main_tree( bit_stream, code_sizes_array, huffman_tree, pre_codes.address(), error );
}

int basalt_lzx_build_lengths_huffman_tree(
	basalt_bit_stream_t *bit_stream,
	uint8_t *code_sizes_array,
	basalt_huffman_tree_t *huffman_tree,
	mishap_error_t **error )
{
	pre_codes_guard pre_codes;

	return build_lengths_tree( bit_stream, code_sizes_array, huffman_tree, pre_codes.address(), error );
}

int basalt_lzx_build_aligned_offsets_huffman_tree(
	basalt_bit_stream_t *bit_stream,
	uint8_t *code_sizes_array,
	basalt_huffman_tree_t *huffman_tree,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzx_build_aligned_offsets_huffman_tree";

	if( code_sizes_array == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid code sizes array.", function );
		return -1;
	}
	for( int32_t index = 0; index < number_of_aligned_symbols; index++ )
	{
		uint32_t value = 0;

		if( basalt_bit_stream_get_value( bit_stream, 3, &value, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve value from bit stream.", function );
			return -1;
		}
		code_sizes_array[ index ] = static_cast<uint8_t>( value );

		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: code size: % 2d value\t: %u\n", function, index, value );
		}
	}
	/* All zero: no offset of this block needs the code. */
	if( basalt_huffman_tree_build( huffman_tree, code_sizes_array, number_of_aligned_symbols, error ) == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to build aligned offsets Huffman tree.", function );
		return -1;
	}
	return 1;
}

int basalt_lzx_decode_huffman(
	basalt_bit_stream_t *bit_stream,
	uint32_t block_size,
	basalt_huffman_tree_t *main_tree,
	basalt_huffman_tree_t *lengths_tree,
	basalt_huffman_tree_t *aligned_offsets_tree,
	uint32_t *recent_compression_offsets,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzx_decode_huffman";

	if( recent_compression_offsets == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid recent compression offsets.", function );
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
	if( tattle_verbose != 0 || bit_stream == nullptr || main_tree == nullptr || lengths_tree == nullptr
	 || main_tree->lookup_bits == 0 || bit_stream->bit_buffer_size > 32
	 || !fast_trees( { main_tree, lengths_tree, aligned_offsets_tree } ) )
	{
		return decode_huffman_verbose( bit_stream, block_size, main_tree, lengths_tree, aligned_offsets_tree,
		                               recent_compression_offsets, uncompressed_data, uncompressed_data_size,
		                               uncompressed_data_offset, error );
	}
	return decode_huffman_fast( bit_stream, block_size, main_tree, lengths_tree, aligned_offsets_tree,
	                            recent_compression_offsets, uncompressed_data, uncompressed_data_size,
	                            uncompressed_data_offset, error );
}

int basalt_lzx_decompress_adjust_call_instructions(
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzx_decompress_adjust_call_instructions";

	if( uncompressed_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid uncompressed data.", function );
		return -1;
	}
	if( uncompressed_data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid uncompressed data size value out of bounds.", function );
		return -1;
	}
	if( uncompressed_data_size <= translation_tail )
	{
		return 1;
	}
	const uint64_t end = uncompressed_data_size - translation_tail;
	uint64_t position  = 0;

	while( position < end )
	{
		const void *found = std::memchr( &( uncompressed_data[ position ] ), 0xe8, end - position );

		if( found == nullptr )
		{
			break;
		}
		position = static_cast<uint64_t>( static_cast<const uint8_t *>( found ) - uncompressed_data );

		uint8_t *operand   = &( uncompressed_data[ position + 1 ] );
		const int64_t value = static_cast<int32_t>( byte_order::load_little_endian<uint32_t>( operand ) );

		if( value < 0 && value >= -static_cast<int64_t>( position ) )
		{
			byte_order::store_little_endian<uint32_t>( operand, static_cast<uint32_t>( value + translation_size ) );
		}
		else if( value >= 0 && value < translation_size )
		{
			byte_order::store_little_endian<uint32_t>( operand, static_cast<uint32_t>( value - static_cast<int64_t>( position ) ) );
		}
		position += 5;
	}
	return 1;
}

int basalt_lzx_decompress(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static const char *function = "basalt_lzx_decompress";

	if( !compression_internal_check_decompress_arguments( function, compressed_data, compressed_data_size, uncompressed_data,
	                                                      uncompressed_data_size, error ) )
	{
		return -1;
	}
	const uint64_t capacity = *uncompressed_data_size;
	handle_owner<basalt_bit_stream_t, basalt_bit_stream_free> stream;

	if( basalt_bit_stream_initialize( stream.address(), compressed_data, compressed_data_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create bit-stream.", function );
		return -1;
	}
	basalt_bit_stream_t *bit_stream = stream.get();

	/* Code sizes carry over from block to block, as do R0-R2. */
	std::array<uint8_t, number_of_main_symbols> main_code_sizes {};
	std::array<uint8_t, number_of_length_symbols> length_code_sizes {};
	std::array<uint8_t, number_of_aligned_symbols> aligned_code_sizes {};
	uint32_t recent_offsets[ 3 ] = { 1, 1, 1 };
	uint64_t offset              = 0;
	call_trees trees;

	auto get_value = [ & ]( uint8_t number_of_bits, uint32_t &value ) -> bool {
		if( basalt_bit_stream_get_value( bit_stream, number_of_bits, &value, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve value from bit stream.", function );
			return false;
		}
		return true;
	};
	while( bit_stream->byte_stream_offset < compressed_data_size && offset < capacity )
	{
		uint32_t block_type = 0;
		uint32_t size_flag  = 0;
		uint32_t block_size = default_block_size;

		if( !get_value( 3, block_type ) || !get_value( 1, size_flag ) || ( size_flag == 0 && !get_value( 16, block_size ) ) )
		{
			return -1;
		}
		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: block header block type\t\t\t\t: %u (", function, block_type );
			tattle_printf( "%s", block_type_name( block_type ) );
			tattle_printf( ")\n" );
			tattle_printf( "%s: block header block size\t\t\t\t: %u\n", function, block_size );
			tattle_printf( "\n" );
		}
		if( block_type == BASALT_LZX_BLOCK_TYPE_VERBATIM || block_type == BASALT_LZX_BLOCK_TYPE_ALIGNED )
		{
			basalt_huffman_tree_t *aligned_tree = nullptr;

			if( block_type == BASALT_LZX_BLOCK_TYPE_ALIGNED )
			{
				if( trees.aligned == nullptr
				 && basalt_huffman_tree_initialize( &( trees.aligned ), 256, maximum_code_size, error ) != 1 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
					 "%s: unable to create aligned offsets Huffman tree.", function );
					return -1;
				}
				if( basalt_lzx_build_aligned_offsets_huffman_tree( bit_stream, aligned_code_sizes.data(), trees.aligned, error ) != 1 )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
					 "%s: unable to build aligned offsets Huffman tree.", function );
					return -1;
				}
				aligned_tree = trees.aligned;
			}
			if( trees.main == nullptr
			 && basalt_huffman_tree_initialize( &( trees.main ), number_of_main_symbols, maximum_code_size, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
				 "%s: unable to create literals and match headers Huffman tree.", function );
				return -1;
			}
			if( build_main_tree( bit_stream, main_code_sizes.data(), trees.main, &( trees.pre_codes ), error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
				 "%s: unable to build literals and match headers Huffman tree.", function );
				return -1;
			}
			if( trees.lengths == nullptr
			 && basalt_huffman_tree_initialize( &( trees.lengths ), number_of_length_symbols, maximum_code_size, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
				 "%s: unable to create lengths Huffman tree.", function );
				return -1;
			}
			if( build_lengths_tree( bit_stream, length_code_sizes.data(), trees.lengths, &( trees.pre_codes ), error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
				 "%s: unable to build lengths Huffman tree.", function );
				return -1;
			}
			if( basalt_lzx_decode_huffman( bit_stream, block_size, trees.main, trees.lengths, aligned_tree, recent_offsets,
			                               uncompressed_data, capacity, &offset, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to decode fixed Huffman encoded bit stream.", function );
				return -1;
			}
		}
		else if( block_type == BASALT_LZX_BLOCK_TYPE_UNCOMPRESSED )
		{
			/* After the header: padding to the next 16-bit boundary, 16 bits
			 * when already there, then R0-R2 at that byte. */
			const uint64_t position = bit_stream->bits_loaded - bit_stream->bit_buffer_size;
			const uint64_t start    = ( position / 16 + 1 ) * 2;

			if( start > compressed_data_size || compressed_data_size - start < 12 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: invalid compressed data value too small.", function );
				return -1;
			}
			for( int index = 0; index < 3; index++ )
			{
				recent_offsets[ index ] = byte_order::load_little_endian<uint32_t>( &( compressed_data[ start + 4 * index ] ) );
			}
			if( tattle_verbose != 0 )
			{
				tattle_printf( "%s: R0 value\t\t\t\t\t: 0x%08x\n", function, recent_offsets[ 0 ] );
				tattle_printf( "%s: R1 value\t\t\t\t\t: 0x%08x\n", function, recent_offsets[ 1 ] );
				tattle_printf( "%s: R2 value\t\t\t\t\t: 0x%08x\n", function, recent_offsets[ 2 ] );
				tattle_printf( "\n" );
			}
			static const char *const unsupported[ 3 ] = {
				"%s: unsupported R0 value.", "%s: unsupported R1 value.", "%s: unsupported R2 value." };

			for( int index = 0; index < 3; index++ )
			{
				if( recent_offsets[ index ] == 0 )
				{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
					 unsupported[ index ], function );
#pragma GCC diagnostic pop
					return -1;
				}
			}
			const uint64_t data_start = start + 12;
			const uint64_t copy_size  = std::min<uint64_t>( block_size, compressed_data_size - data_start );

			if( copy_size > capacity - offset )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: invalid uncompressed data value too small.", function );
				return -1;
			}
			std::memcpy( &( uncompressed_data[ offset ] ), &( compressed_data[ data_start ] ), copy_size );
			offset += copy_size;

			/* An odd-sized block is followed by a padding byte. */
			uint64_t next = data_start + copy_size;

			if( ( block_size & 1 ) != 0 && next < compressed_data_size )
			{
				next++;
			}
			bit_stream->byte_stream_offset = next;
			bit_stream->bit_buffer         = 0;
			bit_stream->bit_buffer_size    = 0;
			bit_stream->bits_loaded        = next * 8;
		}
		else
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
			 "%s: unsupported block type.", function );
			return -1;
		}
	}
	if( basalt_bit_stream_free( stream.address(), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free bit-stream.", function );
		return -1;
	}
	if( basalt_lzx_decompress_adjust_call_instructions( uncompressed_data, offset, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to adjust call instructions.", function );
		return -1;
	}
	*uncompressed_data_size = offset;

	return 1;
}
