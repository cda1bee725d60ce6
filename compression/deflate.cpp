/*
 * Deflate and zlib decompression.
 *
 * zlib data is a 2-byte header (CMF: method 8 in the low nibble, window size
 * 1 << (CINFO + 8) in the high one; FLG: check bits, preset dictionary flag,
 * level), optionally a 4-byte dictionary identifier, deflate blocks and the
 * big-endian Adler-32 of the output. The check bits are not verified, and the
 * trailer is compared only when its 4 bytes are there: short or missing
 * trailers are common in carved data.
 *
 * Deflate blocks start with 3 bits (last-block flag, type): stored blocks
 * (LEN, NLEN at the next byte boundary, then the bytes), fixed Huffman blocks
 * and dynamic Huffman blocks whose code sizes are themselves coded.
 *
 * The block loop reads blocks while input bytes remain to be loaded. Once all
 * bytes sit in the bit buffer, a block still held there is decoded too, but
 * only kept when it decodes whole: data that simply ends, with no final block,
 * ends with success and the bytes made so far.
 *
 * Speed: Huffman blocks are decoded over a 64-bit bit buffer by two loops
 * side by side. The fast loop runs while a margin of input and output
 * remains, with its own tables that give a literal, or a length or distance
 * with its extra bits, in one lookup (two for codes longer than 11 or 8
 * bits), and copies matches in whole words. The careful loop takes every
 * symbol the fast loop leaves (the ends of the data and the output, the end
 * of the block, anything invalid) through the tree's table or the walk, with
 * every check and message, and reproduces the bit stream's state (bytes
 * loaded, bits held) at the end of the block, so that headers, stored blocks
 * and the trailer read on through the plain bit stream. With verbose output
 * on, the loop that prints every symbol walks the codes one bit at a time
 * through the public calls.
 */
#include "compression/deflate.h"

#include <algorithm>
#include <array>

#include "checksums/adler32.h"
#include "compression/argument_checks.h"
#include "compression/fast_loop_target.h"
#include "core/handle_owner.h"
#include "compression/output_window.h"
#include "core/byte_order.h"
#include "core/tattle.h"

namespace {

constexpr uint64_t maximum_size = static_cast<uint64_t>( INT64_MAX );

/* Every deflate code is at most 15 bits (RFC 1951 section 3.2.7). */
constexpr uint8_t maximum_code_size = 15;

constexpr int32_t number_of_literal_symbols  = 288;
constexpr int32_t number_of_distance_symbols = 30;
constexpr int32_t number_of_pre_code_symbols = 19;

/* Lengths of symbols 257 to 285 and distances of codes 0 to 29. */
constexpr std::array<uint16_t, 29> length_bases = {
	3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
	35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };

constexpr std::array<uint8_t, 29> length_extra_bits = {
	0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
	3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };

constexpr std::array<uint16_t, 30> distance_bases = {
	1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
	257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };

/* The largest distance the codes reach: 24577 and 13 extra bits. */
constexpr uint64_t maximum_distance = 32768;

constexpr std::array<uint8_t, 30> distance_extra_bits = {
	0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
	7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };

/* Order in which the code sizes of the code-length code are sent. */
constexpr std::array<uint8_t, 19> pre_code_order = {
	16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

/* The Adler-32 modulus. */
constexpr uint32_t adler32_base = 65521;

constexpr const char *block_type_name( uint8_t block_type )
{
	switch( block_type )
	{
		case DEFLATE_BLOCK_TYPE_UNCOMPRESSED:
			return "Uncompressed";
		case DEFLATE_BLOCK_TYPE_HUFFMAN_FIXED:
			return "Fixed Huffman";
		case DEFLATE_BLOCK_TYPE_HUFFMAN_DYNAMIC:
			return "Dynamic Huffman";
		default:
			return "Reserved";
	}
}

/* --- The careful Huffman block loop ---------------------------------------- */

constexpr uint64_t low_mask64( unsigned count ) noexcept
{
	return count >= 64 ? ~uint64_t { 0 } : ( uint64_t { 1 } << count ) - 1;
}

/* A least-significant-bit-first reader over the same bytes as the bit stream.
 * Every counted bit comes from the data: the last bytes are loaded one at a
 * time and nothing is counted past the end, so count is the exact number of
 * bits left once next reaches the end. Bits above count are either zero or
 * the true next bits (an 8-byte load counts only 56 to 63 of its bits), so a
 * later load ORs in the same values. */
struct fast_reader
{
	const uint8_t *data; /* the whole byte stream */
	uint64_t size;       /* its size */
	uint64_t next;       /* next byte to load */
	uint64_t bits;       /* bits loaded and not taken, next bit lowest */
	unsigned count;      /* valid bits in bits */

	/* One Huffman symbol with its extra bits, twice, takes at most 48 bits
	 * (15 + 5 + 15 + 13): after a refill from below 48, either 56 or more
	 * bits are held or all of the data is. */
	static constexpr unsigned refill_threshold = 48;

	void refill() noexcept
	{
		if( size - next >= 8 )
		{
			bits |= byte_order::load_little_endian<uint64_t>( &( data[ next ] ) ) << count;
			next += ( 63 - count ) >> 3;
			count |= 56;
		}
		else
		{
			while( count <= 56 && next < size )
			{
				bits |= static_cast<uint64_t>( data[ next++ ] ) << count;
				count += 8;
			}
		}
	}

	uint64_t position() const noexcept { return next * 8 - count; }

	void consume( unsigned number_of_bits ) noexcept
	{
		bits >>= number_of_bits;
		count -= number_of_bits;
	}
};

/* Decodes one symbol as the bit-by-bit walk would: a table hit whose code is
 * fully held, or else the walk over the bits held (at most 15; fewer at the
 * end of the data). Returns false with the invalid code's value. */
struct fast_table
{
	const huffman_tree_t *tree;
	const uint32_t *lookup;
	uint64_t mask;

	/* Held in locals: stores to the output may alias any memory, so fields
	 * read through the tree would be loaded again after each one. */
	explicit fast_table( const huffman_tree_t *huffman_tree )
	    : tree( huffman_tree ), lookup( huffman_tree->lookup_table ), mask( low_mask64( huffman_tree->lookup_bits ) )
	{
	}
};

inline bool fast_symbol( const fast_table &table, const fast_reader &reader, uint32_t &symbol, unsigned &code_size, uint32_t &code ) noexcept
{
	const huffman_tree_t *tree = table.tree;
	const uint32_t entry       = table.lookup[ reader.bits & table.mask ];

	code_size = entry >> 16;
	symbol    = entry & 0xffff;

	if( code_size != 0 && code_size <= reader.count ) [[likely]]
	{
		return true;
	}
	const unsigned limit     = std::min<unsigned>( tree->maximum_code_size, reader.count );
	const uint32_t code_bits = huffman_internal_reverse_bits( static_cast<uint32_t>( reader.bits & low_mask64( limit ) ), limit );

	return huffman_internal_walk( tree, code_bits, limit, symbol, code_size, code );
}

/* The messages of a failed symbol decode, innermost first. */
void set_symbol_error( mishap_error_t **error, uint32_t code, const char *caller_text )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
	 "%s: invalid Huffman code: 0x%08x.", "huffman_tree_get_symbol_from_bit_stream", code );
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
	 caller_text, "deflate_decode_huffman" );
}

void set_extra_bits_error( mishap_error_t **error, const char *caller_text )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
	 "%s: unable to read bits.", "bit_stream_get_value" );
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
	 caller_text, "deflate_decode_huffman" );
}

/* A reader where the bit stream stands. */
fast_reader fast_reader_start( const bit_stream_t *bit_stream )
{
	return { bit_stream->byte_stream, bit_stream->byte_stream_size, bit_stream->byte_stream_offset, bit_stream->bit_buffer,
	         bit_stream->bit_buffer_size };
}

/* Leaves the bit stream as the bit walk would have: it loads bytes only while
 * it holds fewer bits than a request needs, and the last request of a block,
 * the end-of-block code's, needs 15 bits from where that code starts. */
void fast_reader_store( const fast_reader &reader, bit_stream_t *bit_stream, uint64_t last_request_end )
{
	uint64_t loaded_bits = bit_stream->byte_stream_offset * 8;

	if( last_request_end > loaded_bits )
	{
		loaded_bits = std::min( bit_stream->byte_stream_size * 8, ( last_request_end + 7 ) & ~uint64_t { 7 } );
	}
	const unsigned held = static_cast<unsigned>( loaded_bits - reader.position() );

	bit_stream->byte_stream_offset = loaded_bits / 8;
	bit_stream->bit_buffer         = static_cast<uint32_t>( reader.bits & low_mask64( held ) );
	bit_stream->bit_buffer_size    = static_cast<uint8_t>( held );
}

/* The careful loop: every symbol through the tree's table or the walk, with
 * every check, from where the fast loop stopped to the end of the block. */
int decode_huffman_careful(
	fast_reader &reader,
	uint64_t offset,
	bit_stream_t *bit_stream,
	const huffman_tree_t *literals_tree,
	const huffman_tree_t *distances_tree,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error )
{
	static const char *function = "deflate_decode_huffman";

	const fast_table literals( literals_tree );
	const fast_table distances( distances_tree );

	for( ;; )
	{
		if( reader.count < fast_reader::refill_threshold )
		{
			reader.refill();
		}
		uint32_t symbol    = 0;
		unsigned code_size = 0;
		uint32_t code      = 0;

		if( !fast_symbol( literals, reader, symbol, code_size, code ) ) [[unlikely]]
		{
			set_symbol_error( error, code, "%s: unable to retrieve symbol from literals Huffman tree." );
			return -1;
		}
		reader.consume( code_size );

		if( symbol < 256 )
		{
			if( !output_window::put_literal( function, uncompressed_data, uncompressed_data_size, offset, static_cast<uint8_t>( symbol ),
			                                 error ) )
			{
				return -1;
			}
			continue;
		}
		if( symbol == 256 )
		{
			fast_reader_store( reader, bit_stream, reader.position() - code_size + maximum_code_size );
			*uncompressed_data_offset = offset;
			return 1;
		}
		if( symbol > 285 ) [[unlikely]]
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: invalid symbol: %u.", function, symbol );
			return -1;
		}
		const unsigned length_index = symbol - 257;
		const unsigned length_extra = length_extra_bits[ length_index ];

		if( length_extra > reader.count ) [[unlikely]]
		{
			set_extra_bits_error( error, "%s: unable to retrieve literal extra value from bit stream." );
			return -1;
		}
		const uint64_t length = length_bases[ length_index ] + ( reader.bits & low_mask64( length_extra ) );

		reader.consume( length_extra );

		if( !fast_symbol( distances, reader, symbol, code_size, code ) ) [[unlikely]]
		{
			set_symbol_error( error, code, "%s: unable to retrieve symbol from distances Huffman tree." );
			return -1;
		}
		reader.consume( code_size );

		/* A distances tree holds at most 30 symbols, so symbol indexes the tables. */
		const unsigned distance_extra = distance_extra_bits[ symbol ];

		if( distance_extra > reader.count ) [[unlikely]]
		{
			set_extra_bits_error( error, "%s: unable to retrieve distance extra value from bit stream." );
			return -1;
		}
		const uint64_t distance = distance_bases[ symbol ] + ( reader.bits & low_mask64( distance_extra ) );

		reader.consume( distance_extra );

		if( !output_window::copy_match( function, uncompressed_data, uncompressed_data_size, offset, distance, length, error ) )
		{
			return -1;
		}
	}
}

/* --- The fast loop --------------------------------------------------------
 *
 * Runs while a margin of input and output remains, without the careful
 * loop's checks per symbol, and leaves the rest of the block to it: the end of
 * the data, the end of the output, the end-of-block symbol, and every symbol
 * that the careful loop would reject (a code that no symbol holds, symbols
 * 286 and 287, a distance beyond the bytes produced). It stops before such a
 * symbol, so the careful loop decodes it from the same bit, with its messages.
 *
 * Its tables resolve every code of up to 15 bits in one or two lookups: a
 * root table indexed by the next root bits, and for longer codes a subtable
 * indexed by the bits after them. An entry holds what the symbol means, so
 * that a length or distance is its base plus the extra bits that follow the
 * code, taken with it. Entry layout:
 *
 *   bits 0-7    bits taken: the code and its extra bits; for a subtable
 *               pointer the root bits, and in a subtable the bits after
 *               them; none for an exceptional entry
 *   bits 8-11   where the extra bits start among the bits taken; for a
 *               subtable pointer, the subtable's index width
 *   bit 12      subtable pointer
 *   bit 13      exceptional: left to the careful loop
 *   bit 14      two literals (in the root table only)
 *   bit 15      literal
 *   bits 16-31  literal byte (and the second one above it), length base,
 *               distance base or subtable start
 *
 * The loop takes an entry's bits before it looks at the entry's kind, so
 * that the next lookup need not wait for that branch.
 */

constexpr uint32_t entry_subtable    = 0x1000;
constexpr uint32_t entry_exceptional = 0x2000;
constexpr uint32_t entry_pair        = 0x4000;
constexpr uint32_t entry_literal     = 0x8000;

constexpr unsigned literal_root_bits  = 11;
constexpr unsigned distance_root_bits = 8;

/* Every subtable holds a code at least as long as its index width is above
 * the root's, so a subtable is at most 2^(15 - root bits) entries per symbol
 * longer than the root. */
constexpr size_t literal_table_size  = ( size_t { 1 } << literal_root_bits )
                                     + number_of_literal_symbols * ( size_t { 1 } << ( maximum_code_size - literal_root_bits ) );
constexpr size_t distance_table_size = ( size_t { 1 } << distance_root_bits )
                                     + number_of_distance_symbols * ( size_t { 1 } << ( maximum_code_size - distance_root_bits ) );
static_assert( literal_table_size < ( size_t { 1 } << 16 ) && distance_table_size < ( size_t { 1 } << 16 ),
               "a subtable start fits its 16 bits" );

constexpr uint32_t make_entry( uint32_t value, unsigned code_size, unsigned extra_bits ) noexcept
{
	return value << 16 | code_size << 8 | ( code_size + extra_bits );
}

constexpr uint32_t literal_entry( uint32_t symbol, unsigned code_size ) noexcept
{
	if( symbol < 256 )
	{
		return entry_literal | make_entry( symbol, code_size, 0 );
	}
	if( symbol >= 257 && symbol <= 285 )
	{
		return make_entry( length_bases[ symbol - 257 ], code_size, length_extra_bits[ symbol - 257 ] );
	}
	return entry_exceptional;
}

constexpr uint32_t distance_entry( uint32_t symbol, unsigned code_size ) noexcept
{
	if( symbol < number_of_distance_symbols )
	{
		return make_entry( distance_bases[ symbol ], code_size, distance_extra_bits[ symbol ] );
	}
	return entry_exceptional;
}

/* The bit-reversed values of all bytes: a code is sent first bit first into
 * a stream read from the least significant bit. */
constexpr std::array<uint8_t, 256> reversed_bytes = [] {
	std::array<uint8_t, 256> table {};
	for( unsigned value = 0; value < 256; value++ )
	{
		table[ value ] = static_cast<uint8_t>( huffman_internal_reverse_bits( value, 8 ) );
	}
	return table;
}();

/* The low count bits of value (count up to 16) in reverse order. */
constexpr uint32_t reverse_code( uint32_t value, unsigned count ) noexcept
{
	const uint32_t reversed = static_cast<uint32_t>( reversed_bytes[ value & 0xff ] ) << 8 | reversed_bytes[ ( value >> 8 ) & 0xff ];
	return reversed >> ( 16 - count );
}

/* Fills a root table indexed by root bits and its subtables from the tree's
 * counts and sorted symbols, the canonical codes in order. Slots that no code
 * reaches stay exceptional, as does every slot of a tree without codes.
 *
 * The root is built size after size: before the codes of a size are written,
 * the table so far is doubled. A slot is indexed by the code's bits first
 * bit lowest, so the slots of a shorter code are its own slot and the copies
 * of it that differ in the bits above; the doubling writes those, and each
 * code is one store rather than one per slot. */
template <typename EntryOf>
void build_fast_table( const huffman_tree_t *tree, unsigned root_bits, uint32_t *table, EntryOf entry_of )
{
	const int32_t *counts = tree->code_size_counts;
	unsigned longest      = tree->maximum_code_size;

	while( longest > 0 && counts[ longest ] == 0 )
	{
		longest--;
	}
	const unsigned root    = root_bits;
	const uint32_t entries = uint32_t { 1 } << root;

	/* The root table as far as it is built: its first filled slots. */
	uint32_t filled = 1;

	table[ 0 ] = entry_exceptional;

	auto double_root = [ & ]() {
		std::copy_n( table, filled, &( table[ filled ] ) );
		filled *= 2;
	};
	uint32_t code         = 0;
	int32_t index         = 0;
	uint32_t next_free    = entries;
	uint32_t prefix       = UINT32_MAX;
	uint32_t sub_start    = 0;
	unsigned sub_bits     = 0;

	for( unsigned size = 1; size <= longest; size++, code <<= 1 )
	{
		if( size <= root )
		{
			double_root();
		}
		for( int32_t remaining = counts[ size ]; remaining > 0; remaining--, code++ )
		{
			const uint32_t entry = entry_of( static_cast<uint32_t>( tree->symbols[ index++ ] ), size );

			if( size <= root )
			{
				table[ reverse_code( code, size ) ] = entry;
				continue;
			}
			const unsigned low_size = size - root;

			if( ( code >> low_size ) != prefix )
			{
				/* A new subtable, as wide as the longest code that shares
				 * these first root bits: later codes are longer or equal,
				 * and share them while their first root bits stay. */
				prefix = code >> low_size;
				sub_bits = low_size;

				uint32_t later_code        = code;
				unsigned later_size        = size;
				int32_t later_remaining    = remaining;

				for( ;; )
				{
					if( ( later_code >> ( later_size - root ) ) != prefix )
					{
						break;
					}
					sub_bits = later_size - root;
					later_code++;

					if( --later_remaining == 0 )
					{
						while( later_remaining == 0 && later_size < longest )
						{
							later_size++;
							later_code <<= 1;
							later_remaining = counts[ later_size ];
						}
						if( later_remaining == 0 )
						{
							break;
						}
					}
				}
				sub_start = next_free;
				next_free += uint32_t { 1 } << sub_bits;

				std::fill_n( &( table[ sub_start ] ), uint32_t { 1 } << sub_bits, entry_exceptional );
				table[ reverse_code( prefix, root ) ] = sub_start << 16 | entry_subtable | sub_bits << 8 | root;
			}
			/* The root bits are taken with the pointer. */
			const uint32_t sub_entry = ( entry & entry_exceptional ) != 0 ? entry : entry - ( root << 8 | root );
			const uint32_t low       = code & ( ( uint32_t { 1 } << low_size ) - 1 );

			for( uint32_t slot = reverse_code( low, low_size ); slot < ( uint32_t { 1 } << sub_bits ); slot += uint32_t { 1 } << low_size )
			{
				table[ sub_start + slot ] = sub_entry;
			}
		}
	}
	/* Codes shorter than the root bits, or none. */
	while( filled < entries )
	{
		double_root();
	}
}

/* Whether literals take most of the code space: three quarters or more of
 * the sum of 2^-size over the codes. Pairing the literals costs a pass over
 * the root table, which pays only where literals come in runs. */
bool mostly_literals( const huffman_tree_t *tree )
{
	uint64_t literal_space = 0;
	int32_t index          = 0;

	for( unsigned size = 1; size <= tree->maximum_code_size; size++ )
	{
		for( int32_t remaining = tree->code_size_counts[ size ]; remaining > 0; remaining--, index++ )
		{
			if( tree->symbols[ index ] < 256 )
			{
				literal_space += uint64_t { 1 } << ( maximum_code_size - size );
			}
		}
	}
	return literal_space * 4 >= ( uint64_t { 3 } << maximum_code_size );
}

/* Where the root bits hold two literal codes, the entry gives both: the
 * second literal in bits 24-31, both codes' bits taken. The slots are
 * visited from the top, so that the entry found for the bits after the first
 * code is still a single one. */
void pair_literals( uint32_t *table )
{
	constexpr uint32_t entries = uint32_t { 1 } << literal_root_bits;

	for( uint32_t slot = entries; slot-- > 0; )
	{
		const uint32_t first = table[ slot ];

		if( ( first & entry_literal ) == 0 )
		{
			continue;
		}
		const unsigned first_size = first & 0xff;
		const uint32_t second     = table[ slot >> first_size ];
		const unsigned total      = first_size + ( second & 0xff );

		if( ( second & entry_literal ) != 0 && total <= literal_root_bits )
		{
			table[ slot ] = entry_literal | entry_pair | ( second & 0x00ff0000 ) << 8 | ( first & 0x00ff0000 ) | total;
		}
	}
}

/* Both tables in one array, the distances' after the literals', so that
 * the loop reaches both from one register. Not cleared: a build writes every
 * slot that a lookup can reach. */
constexpr size_t distance_table_start = literal_table_size;

struct fast_tables
{
	uint32_t entries[ literal_table_size + distance_table_size ];

	fast_tables( const huffman_tree_t *literals_tree, const huffman_tree_t *distances_tree )
	{
		build_fast_table( literals_tree, literal_root_bits, entries, literal_entry );

		if( mostly_literals( literals_tree ) )
		{
			pair_literals( entries );
		}
		build_fast_table( distances_tree, distance_root_bits, &( entries[ distance_table_start ] ), distance_entry );
	}
};

/* The margins of the fast loop, checked once per step. A step refills once,
 * at its end, loading 8 bytes. It starts with 56 bits or more counted, enough
 * for a length and its distance (15 + 5 and 15 + 13 bits) or four literal
 * entries of the root table (11 bits each at most). All 64 bits held after a
 * refill are the true next bits, counted or not, so that the next entry is
 * looked up from the bits left before the refill: at least 16 after a match,
 * 20 after four literal entries, either way its 11 root bits. A step writes
 * up to eight literals or a match of up to 258 bytes, whose copy may change
 * match_copy::overshoot bytes after it. */
constexpr uint64_t fast_input_margin  = 8;
constexpr uint64_t fast_output_margin = 258 + match_copy::overshoot;
static_assert( 56 >= ( maximum_code_size + 5 ) + ( maximum_code_size + 13 ) && 56 >= 4 * literal_root_bits );
static_assert( 64 - ( maximum_code_size + 5 ) - ( maximum_code_size + 13 ) >= literal_root_bits
               && 64 - 4 * literal_root_bits >= literal_root_bits );

/* The guard's next region, out of line: inlined, its setup took registers
 * that the loop's limits then lost to the stack. */
template <typename Guard>
[[gnu::noinline, gnu::cold]] bool advance_guard( Guard &guard, uint8_t *out ) noexcept
{
	return guard.advance( out );
}

/* Decodes from reader and offset while the margins hold, and stops at the
 * first symbol it leaves to the careful loop, with reader and offset there
 * and the output past offset as it was. */
[[gnu::always_inline]] inline void decode_huffman_fast_loop(
	fast_reader &reader,
	uint64_t &offset,
	const fast_tables &tables,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size )
{
	/* Both tables from one base: the distances' offset is a constant in the
	 * address, and no register holds a second base. */
	const uint32_t *literals         = tables.entries;
	const uint32_t *distances        = &( tables.entries[ distance_table_start ] );
	constexpr uint64_t literal_mask  = low_mask64( literal_root_bits );
	constexpr uint64_t distance_mask = low_mask64( distance_root_bits );

	/* Cursors and limits instead of offsets and sizes: fewer values live in
	 * the loop. The reader is held in locals, so that stores to the output
	 * cannot make the compiler load it again. */
	const uint8_t *in             = &( reader.data[ reader.next ] );
	const uint8_t *const in_limit = &( reader.data[ reader.size - fast_input_margin ] );
	uint8_t *out                  = &( uncompressed_data[ offset ] );
	uint8_t *const out_start      = uncompressed_data;
	uint8_t *const out_limit      = &( uncompressed_data[ uncompressed_data_size - fast_output_margin ] );
	const uint8_t *const window_full = reinterpret_cast<const uint8_t *>( reinterpret_cast<uintptr_t>( out_start ) + maximum_distance );
	uint64_t bits                 = reader.bits;
	unsigned count                = reader.count;

	/* Tops the bits up to 56 or more from the next 8 bytes; bits loaded but
	 * not counted are the true next ones, loaded again by the next refill.
	 * Only the low bits of count are read (see consume). */
	auto refill = [ & ]() {
		bits |= byte_order::load_little_endian<uint64_t>( in ) << ( count & 63 );
		in += ~( count >> 3 ) & 7;
		count |= 56;
	};
	/* Takes the bits of an entry: its code, and extra bits with it. The
	 * whole entry is subtracted from count, one instruction less than its
	 * low byte: the low byte of count stays the true count (at most 63, and
	 * never below the bits an entry takes), and the bits above it are never
	 * read. */
	auto consume = [ & ]( uint32_t entry ) {
		bits >>= static_cast<uint8_t>( entry );
		count -= entry;
	};
	/* A length or distance, right after its entry was taken: the base and
	 * the extra bits above the code, from the bits as they were before. The
	 * bits taken are before less the bits that remain, moved back up; where
	 * the extra bits start is read with the two flags above it, subtable and
	 * exceptional, which are clear in every entry that reaches here. In 64
	 * bits, as the match copy and the cursors take it. */
	auto entry_value = [ & ]( uint32_t entry, uint64_t before ) {
		const uint64_t taken = before - ( bits << static_cast<uint8_t>( entry ) );
		return uint64_t { entry >> 16 } + ( taken >> ( ( entry >> 8 ) & 0x3f ) );
	};
	/* The subtable entry of a pointer whose root bits were taken. */
	auto subtable_entry = [ & ]( const uint32_t *table, uint32_t entry ) {
		return table[ ( entry >> 16 ) + ( bits & low_mask64( ( entry >> 8 ) & 0x0f ) ) ];
	};
	if( in > in_limit || out > out_limit )
	{
		return;
	}
	match_copy::overshoot_guard<fast_output_margin> guard( out, out_limit );

	refill();

	uint32_t entry = literals[ bits & literal_mask ];

	while( in <= in_limit )
	{
		guard.prefetch( out );

		if( out > guard.limit() && !advance_guard( guard, out ) ) [[unlikely]]
		{
			break;
		}
		/* Where the symbol starts, should the careful loop take it. Its bits
		 * are taken before its kind is known, so that the next lookup need
		 * not wait for that branch. */
		const uint64_t symbol_bits  = bits;
		const unsigned symbol_count = count;

		consume( entry );

		if( ( entry & entry_literal ) != 0 )
		{
			/* Up to four entries of one or two literals from one refill:
			 * both bytes are stored, the second past the output when the
			 * entry holds one. */
			auto put = [ & ]( uint32_t literal_entry ) {
				byte_order::store_little_endian<uint16_t>( out, static_cast<uint16_t>( literal_entry >> 16 ) );
				out += 1 + ( ( literal_entry & entry_pair ) != 0 ? 1 : 0 );
			};
			/* Looks up the next entry: whether it holds literals too. */
			auto literal_next = [ & ]() {
				entry = literals[ bits & literal_mask ];
				return ( entry & entry_literal ) != 0;
			};
			auto take = [ & ]() {
				consume( entry );
				put( entry );
			};
			/* Spelled out rather than as a loop, whose compiled form ran
			 * slower. */
			put( entry );

			if( literal_next() )
			{
				take();

				if( literal_next() )
				{
					take();

					if( literal_next() )
					{
						take();
						literal_next();
					}
				}
			}
			refill();
			continue;
		}
		uint64_t length_bits = symbol_bits;

		if( ( entry & ( entry_subtable | entry_exceptional ) ) != 0 ) [[unlikely]]
		{
			if( ( entry & entry_subtable ) != 0 )
			{
				length_bits = bits;
				entry       = subtable_entry( literals, entry );
				consume( entry );

				if( ( entry & entry_literal ) != 0 )
				{
					*out++ = static_cast<uint8_t>( entry >> 16 );
					entry  = literals[ bits & literal_mask ];
					refill();
					continue;
				}
			}
			if( ( entry & entry_exceptional ) != 0 )
			{
				bits  = symbol_bits;
				count = symbol_count;
				break;
			}
		}
		const uint64_t length = entry_value( entry, length_bits );

		entry = literals[ distance_table_start + ( bits & distance_mask ) ];

		uint64_t distance_bits = bits;

		consume( entry );

		if( ( entry & ( entry_subtable | entry_exceptional ) ) != 0 ) [[unlikely]]
		{
			if( ( entry & entry_subtable ) != 0 )
			{
				distance_bits = bits;
				entry         = subtable_entry( distances, entry );
				consume( entry );
			}
			if( ( entry & entry_exceptional ) != 0 )
			{
				bits  = symbol_bits;
				count = symbol_count;
				break;
			}
		}
		const uint64_t distance = entry_value( entry, distance_bits );

		/* No distance reaches further than 32768 bytes back: past them only
		 * the first ones need the check. */
		if( out < window_full && distance > static_cast<uint64_t>( out - out_start ) ) [[unlikely]]
		{
			bits  = symbol_bits;
			count = symbol_count;
			break;
		}
		/* The next entry is looked up before the refill, so that the
		 * lookup need not wait for the load: the bits hold it (see the
		 * margins). */
		entry = literals[ bits & literal_mask ];
		refill();

		match_copy::forward_over( out, distance, length );
		out += length;
	}
	guard.restore( out );

	reader.next  = static_cast<uint64_t>( in - reader.data );
	reader.bits  = bits;
	reader.count = count & 0xff; /* the true count: see consume */
	offset       = static_cast<uint64_t>( out - out_start );
}

void decode_huffman_fast_any(
	fast_reader &reader,
	uint64_t &offset,
	const fast_tables &tables,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size )
{
	decode_huffman_fast_loop( reader, offset, tables, uncompressed_data, uncompressed_data_size );
}

#if COMPRESSION_INTERNAL_BMI2_LOOPS
[[gnu::target( "bmi2" )]] void decode_huffman_fast_bmi2(
	fast_reader &reader,
	uint64_t &offset,
	const fast_tables &tables,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size )
{
	decode_huffman_fast_loop( reader, offset, tables, uncompressed_data, uncompressed_data_size );
}
#endif

void decode_huffman_fast(
	fast_reader &reader,
	uint64_t &offset,
	const fast_tables &tables,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size )
{
#if COMPRESSION_INTERNAL_BMI2_LOOPS
	if( compression_internal_has_bmi2() )
	{
		decode_huffman_fast_bmi2( reader, offset, tables, uncompressed_data, uncompressed_data_size );
		return;
	}
#endif
	decode_huffman_fast_any( reader, offset, tables, uncompressed_data, uncompressed_data_size );
}

/* The table-driven decode of one block: the fast loop while it can, then the
 * careful loop to the end of the block. */
int decode_huffman_table(
	bit_stream_t *bit_stream,
	const huffman_tree_t *literals_tree,
	const huffman_tree_t *distances_tree,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error )
{
	fast_reader reader = fast_reader_start( bit_stream );
	uint64_t offset = *uncompressed_data_offset;

	/* The tables have room for the deflate trees: codes of up to 15 bits, as
	 * many symbols as the formats' alphabets. */
	const bool deflate_trees = literals_tree->maximum_code_size <= maximum_code_size
	                        && distances_tree->maximum_code_size <= maximum_code_size
	                        && literals_tree->number_of_symbols <= number_of_literal_symbols
	                        && distances_tree->number_of_symbols <= number_of_distance_symbols;

	if( deflate_trees && reader.size - reader.next >= fast_input_margin
	 && uncompressed_data_size - offset >= fast_output_margin )
	{
		const fast_tables tables( literals_tree, distances_tree );

		decode_huffman_fast( reader, offset, tables, uncompressed_data, uncompressed_data_size );
	}
	return decode_huffman_careful( reader, offset, bit_stream, literals_tree, distances_tree, uncompressed_data,
	                               uncompressed_data_size, uncompressed_data_offset, error );
}

/* The same decode through the public bit stream and tree calls, printing
 * every symbol and match. */
int decode_huffman_verbose(
	bit_stream_t *bit_stream,
	huffman_tree_t *literals_tree,
	huffman_tree_t *distances_tree,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error )
{
	static const char *function = "deflate_decode_huffman";

	uint64_t offset = *uncompressed_data_offset;

	for( ;; )
	{
		uint32_t symbol = 0;

		if( huffman_tree_get_symbol_from_bit_stream( literals_tree, bit_stream, &symbol, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve symbol from literals Huffman tree.", function );
			return -1;
		}
		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: symbol\t\t\t\t\t\t: %u\n", function, symbol );
		}
		if( symbol < 256 )
		{
			if( !output_window::put_literal( function, uncompressed_data, uncompressed_data_size, offset, static_cast<uint8_t>( symbol ),
			                                 error ) )
			{
				return -1;
			}
			continue;
		}
		if( symbol == 256 )
		{
			*uncompressed_data_offset = offset;
			return 1;
		}
		if( symbol > 285 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: invalid symbol: %u.", function, symbol );
			return -1;
		}
		const unsigned length_index = symbol - 257;
		uint32_t length_extra       = 0;

		if( bit_stream_get_value( bit_stream, length_extra_bits[ length_index ], &length_extra, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve literal extra value from bit stream.", function );
			return -1;
		}
		uint32_t distance_symbol = 0;

		if( huffman_tree_get_symbol_from_bit_stream( distances_tree, bit_stream, &distance_symbol, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve symbol from distances Huffman tree.", function );
			return -1;
		}
		uint32_t distance_extra = 0;

		if( distance_symbol >= number_of_distance_symbols
		 || bit_stream_get_value( bit_stream, distance_extra_bits[ distance_symbol ], &distance_extra, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve distance extra value from bit stream.", function );
			return -1;
		}
		const uint64_t length   = length_bases[ length_index ] + length_extra;
		const uint64_t distance = distance_bases[ distance_symbol ] + distance_extra;

		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: literal code\t\t\t\t\t: %u\n", function, length_bases[ length_index ] );
			tattle_printf( "%s: extra bits\t\t\t\t\t: 0x%04x\n", function, length_extra );
			tattle_printf( "%s: symbol\t\t\t\t\t\t: 0x%04x\n", function, distance_symbol );
			tattle_printf( "%s: distance code\t\t\t\t\t: %u\n", function, distance_bases[ distance_symbol ] );
			tattle_printf( "%s: extra bits\t\t\t\t\t: 0x%04x\n", function, distance_extra );
			tattle_printf( "%s: uncompressed data offset\t\t\t: %zd\n", function, static_cast<ssize_t>( offset ) );
			tattle_printf( "%s: compression offset\t\t\t\t: %u\n", function, static_cast<unsigned>( distance ) );
			tattle_printf( "%s: compression size\t\t\t\t: %u\n", function, static_cast<unsigned>( length ) );
		}
		if( !output_window::copy_match( function, uncompressed_data, uncompressed_data_size, offset, distance, length, error ) )
		{
			return -1;
		}
	}
}

/* --- The block loop -------------------------------------------------------- */

struct fixed_trees
{
	huffman_tree_t *literals  = nullptr;
	huffman_tree_t *distances = nullptr;

	fixed_trees() = default;
	fixed_trees( const fixed_trees & ) = delete;
	fixed_trees &operator=( const fixed_trees & ) = delete;
	~fixed_trees()
	{
		huffman_tree_free( &distances, nullptr );
		huffman_tree_free( &literals, nullptr );
	}
};

/* Reads and decodes one block. Returns 1, or -1 with the caller's message. */
int decode_block(
	const char *function,
	bit_stream_t *bit_stream,
	fixed_trees &trees,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	uint8_t *last_block_flag,
	mishap_error_t **error )
{
	uint8_t block_type = 0;

	if( deflate_read_block_header( bit_stream, &block_type, last_block_flag, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read compressed data block header.", function );
		return -1;
	}
	if( block_type == DEFLATE_BLOCK_TYPE_HUFFMAN_FIXED && trees.literals == nullptr )
	{
		if( huffman_tree_initialize( &( trees.literals ), number_of_literal_symbols, maximum_code_size, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
			 "%s: unable to create fixed literals Huffman tree.", function );
			return -1;
		}
		if( huffman_tree_initialize( &( trees.distances ), number_of_distance_symbols, maximum_code_size, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
			 "%s: unable to create fixed distances Huffman tree.", function );
			huffman_tree_free( &( trees.literals ), nullptr );
			return -1;
		}
		if( deflate_build_fixed_huffman_trees( trees.literals, trees.distances, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
			 "%s: unable to build fixed Huffman trees.", function );
			huffman_tree_free( &( trees.distances ), nullptr );
			huffman_tree_free( &( trees.literals ), nullptr );
			return -1;
		}
	}
	if( deflate_read_block( bit_stream, block_type, trees.literals, trees.distances, uncompressed_data,
	                        uncompressed_data_size, uncompressed_data_offset, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read compressed data block.", function );
		return -1;
	}
	return 1;
}

/* Decodes blocks up to the last one or the end of the data. A block that
 * starts once every byte has been loaded into the bit buffer is decoded on
 * trial: kept when it decodes whole, otherwise the data simply ends there and
 * the bit stream is left as it was before it.
 *
 * With a checksum, the Adler-32 of the output is carried on over each block
 * kept, while its bytes are still in the cache. */
int decode_blocks(
	const char *function,
	bit_stream_t *bit_stream,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	uint32_t *checksum,
	mishap_error_t **error )
{
	fixed_trees trees;
	uint8_t last_block_flag = 0;

	auto add_to_checksum = [ & ]( uint64_t block_start ) {
		if( checksum != nullptr
		 && deflate_calculate_adler32( checksum, &( uncompressed_data[ block_start ] ), *uncompressed_data_offset - block_start,
		                               *checksum, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
			 "%s: unable to calculate checksum.", function );
			return false;
		}
		return true;
	};
	while( last_block_flag == 0 )
	{
		const uint64_t block_start = *uncompressed_data_offset;

		if( bit_stream->byte_stream_offset < bit_stream->byte_stream_size )
		{
			if( decode_block( function, bit_stream, trees, uncompressed_data, uncompressed_data_size,
			                  uncompressed_data_offset, &last_block_flag, error ) != 1
			 || !add_to_checksum( block_start ) )
			{
				return -1;
			}
			continue;
		}
		if( bit_stream->bit_buffer_size == 0 )
		{
			break;
		}
		const bit_stream_t before = *bit_stream;
		uint64_t offset           = *uncompressed_data_offset;
		mishap_error_t *trial_error = nullptr;

		const int result = decode_block( function, bit_stream, trees, uncompressed_data, uncompressed_data_size,
		                                 &offset, &last_block_flag, &trial_error );
		mishap_error_free( &trial_error );

		if( result != 1 )
		{
			*bit_stream = before;
			break;
		}
		*uncompressed_data_offset = offset;

		if( !add_to_checksum( block_start ) )
		{
			return -1;
		}
	}
	return 1;
}

using bit_stream_holder = handle_owner<bit_stream_t, bit_stream_free>;

} // namespace

int deflate_calculate_adler32(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	uint64_t size,
	uint32_t initial_value,
	mishap_error_t **error )
{
	static const char *function = "deflate_calculate_adler32";

	if( checksum_value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid checksum value.", function );
		return -1;
	}
	if( !compression_internal_check_buffer( function, buffer, size, error ) )
	{
		return -1;
	}
	/* Initial values of 65521 or more are taken modulo 65521 first, as zlib
	 * does; the checksum library's vector sums then give the same value. */
	const uint32_t lower = ( initial_value & 0xffff ) % adler32_base;
	const uint32_t upper = ( initial_value >> 16 ) % adler32_base;

	return adler32_calculate_checksum_simd( checksum_value, buffer, static_cast<size_t>( size ), upper << 16 | lower, error );
}

int deflate_read_data_header(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint64_t *compressed_data_offset,
	mishap_error_t **error )
{
	static const char *function = "deflate_read_data_header";

	if( !compression_internal_check_compressed_data( function, compressed_data, compressed_data_size, error ) )
	{
		return -1;
	}
	if( compressed_data_offset == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid compressed data offset.", function );
		return -1;
	}
	uint64_t offset = *compressed_data_offset;

	if( offset > compressed_data_size || compressed_data_size - offset < 2 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid compressed data value too small.", function );
		return -1;
	}
	const uint8_t *header                  = &( compressed_data[ offset ] );
	const uint8_t compression_method       = header[ 0 ] & 0x0f;
	const uint8_t compression_information  = header[ 0 ] >> 4;
	const uint8_t check_bits               = header[ 1 ] & 0x1f;
	const uint8_t preset_dictionary_flag   = ( header[ 1 ] >> 5 ) & 0x01;
	const uint8_t compression_level        = header[ 1 ] >> 6;
	const uint32_t compression_window_size = uint32_t { 1 } << ( compression_information + 8 );

	offset += 2;

	if( tattle_verbose != 0 )
	{
		static constexpr const char *level_names[] = { "Fastest", "Fast", "Default", "Slow/Maximum" };

		tattle_printf( "%s: header data:\n", function );
		tattle_print_data( header, 2, 0 );
		tattle_printf( "%s: compression method\t\t\t\t: %u\n", function, compression_method );
		tattle_printf( "%s: compression information\t\t\t: %u\n", function, compression_information );
		tattle_printf( "%s: check bits\t\t\t\t\t: 0x%02x\n", function, check_bits );
		tattle_printf( "%s: preset dictionary flag\t\t\t: %u\n", function, preset_dictionary_flag );
		tattle_printf( "%s: compression level\t\t\t\t: %u (", function, compression_level );
		tattle_printf( "%s", level_names[ compression_level ] );
		tattle_printf( ")\n" );
	}
	if( preset_dictionary_flag != 0 )
	{
		if( compressed_data_size - offset < 4 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
			 "%s: invalid compressed data value too small.", function );
			return -1;
		}
		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: preset dictionary identifier\t\t: 0x%08x\n", function,
			               byte_order::load_big_endian<uint32_t>( &( compressed_data[ offset ] ) ) );
		}
		offset += 4;
	}
	if( compression_method == 8 && tattle_verbose != 0 )
	{
		tattle_printf( "%s: compression window size\t\t\t: %u (%u)\n", function, compression_window_size,
		               compression_information + 8u );
	}
	if( compression_method != 8 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported compression method: %u.", function, compression_method );
		return -1;
	}
	if( compression_window_size > 32768 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported compression window size: %u.", function, compression_window_size );
		return -1;
	}
	if( tattle_verbose != 0 )
	{
		tattle_printf( "\n" );
	}
	*compressed_data_offset = offset;

	return 1;
}

int deflate_read_block_header(
	bit_stream_t *bit_stream,
	uint8_t *block_type,
	uint8_t *last_block_flag,
	mishap_error_t **error )
{
	static const char *function = "deflate_read_block_header";

	if( bit_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid bit stream.", function );
		return -1;
	}
	if( block_type == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid block type.", function );
		return -1;
	}
	if( last_block_flag == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid last block flag.", function );
		return -1;
	}
	uint32_t value = 0;

	if( bit_stream_get_value( bit_stream, 3, &value, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve value from bit stream.", function );
		return -1;
	}
	*last_block_flag = static_cast<uint8_t>( value & 0x01 );
	*block_type      = static_cast<uint8_t>( value >> 1 );

	if( tattle_verbose != 0 )
	{
		tattle_printf( "%s: block header last block flag\t\t\t: %u\n", function, *last_block_flag );
		tattle_printf( "%s: block header block type\t\t\t: %u (", function, *block_type );
		tattle_printf( "%s", block_type_name( *block_type ) );
		tattle_printf( ")\n" );
		tattle_printf( "\n" );
	}
	return 1;
}

namespace {

int read_stored_block(
	bit_stream_t *bit_stream,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error )
{
	static const char *function = "deflate_read_block";

	if( uncompressed_data_offset == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid uncompressed data offset.", function );
		return -1;
	}
	const uint8_t skip_bits = bit_stream->bit_buffer_size & 0x07;
	uint32_t skipped        = 0;
	uint32_t sizes          = 0;

	if( bit_stream_get_value( bit_stream, skip_bits, &skipped, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve value from bit stream.", function );
		return -1;
	}
	if( tattle_verbose != 0 )
	{
		tattle_printf( "%s: skip bits\t\t\t\t\t\t: %u\n", function, skip_bits );
		tattle_printf( "%s: block header unknown1\t\t\t\t: %u\n", function, skipped );
	}
	if( bit_stream_get_value( bit_stream, 32, &sizes, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve value from bit stream.", function );
		return -1;
	}
	const uint32_t block_size      = sizes & 0xffff;
	const uint32_t block_size_copy = sizes >> 16;

	if( tattle_verbose != 0 )
	{
		tattle_printf( "%s: block header block size\t\t\t\t: %u\n", function, block_size );
		tattle_printf( "%s: block header block size copy\t\t\t: %u (%u)\n", function, block_size_copy ^ 0xffff,
		               block_size_copy );
	}
	if( block_size != ( block_size_copy ^ 0xffff ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_INPUT, MISHAP_INPUT_ERROR_VALUE_MISMATCH,
		 "%s: mismatch in block size ( %u != %u ).", function, block_size, block_size_copy ^ 0xffff );
		return -1;
	}
	if( block_size == 0 )
	{
		return 1;
	}
	/* After a 32-bit value taken at a byte boundary the bit buffer is empty:
	 * the block's bytes start at the byte stream offset. */
	if( block_size > bit_stream->byte_stream_size - bit_stream->byte_stream_offset )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid compressed data value too small.", function );
		return -1;
	}
	if( *uncompressed_data_offset > uncompressed_data_size
	 || block_size > uncompressed_data_size - *uncompressed_data_offset )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid uncompressed data value too small.", function );
		return -1;
	}
	std::copy_n( &( bit_stream->byte_stream[ bit_stream->byte_stream_offset ] ), block_size,
	             &( uncompressed_data[ *uncompressed_data_offset ] ) );

	bit_stream->byte_stream_offset += block_size;
	*uncompressed_data_offset += block_size;
	bit_stream->bit_buffer      = 0;
	bit_stream->bit_buffer_size = 0;

	return 1;
}

} // namespace

int deflate_read_block(
	bit_stream_t *bit_stream,
	uint8_t block_type,
	huffman_tree_t *fixed_huffman_literals_tree,
	huffman_tree_t *fixed_huffman_distances_tree,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error )
{
	static const char *function = "deflate_read_block";

	if( bit_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid bit stream.", function );
		return -1;
	}
	if( !compression_internal_check_uncompressed_data( function, uncompressed_data, uncompressed_data_size, error ) )
	{
		return -1;
	}
	switch( block_type )
	{
		case DEFLATE_BLOCK_TYPE_UNCOMPRESSED:
			if( read_stored_block( bit_stream, uncompressed_data, uncompressed_data_size, uncompressed_data_offset, error ) != 1 )
			{
				return -1;
			}
			break;

		case DEFLATE_BLOCK_TYPE_HUFFMAN_FIXED:
			if( deflate_decode_huffman( bit_stream, fixed_huffman_literals_tree, fixed_huffman_distances_tree,
			                            uncompressed_data, uncompressed_data_size, uncompressed_data_offset, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to decode fixed Huffman encoded bit stream.", function );
				return -1;
			}
			break;

		case DEFLATE_BLOCK_TYPE_HUFFMAN_DYNAMIC:
		{
			huffman_tree_t *literals_tree  = nullptr;
			huffman_tree_t *distances_tree = nullptr;
			int result                     = -1;

			if( huffman_tree_initialize( &literals_tree, number_of_literal_symbols, maximum_code_size, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
				 "%s: unable to create dynamic literals Huffman tree.", function );
			}
			else if( huffman_tree_initialize( &distances_tree, number_of_distance_symbols, maximum_code_size, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
				 "%s: unable to create dynamic distances Huffman tree.", function );
			}
			else if( deflate_build_dynamic_huffman_trees( bit_stream, literals_tree, distances_tree, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
				 "%s: unable to build dynamic Huffman trees.", function );
			}
			else if( deflate_decode_huffman( bit_stream, literals_tree, distances_tree, uncompressed_data,
			                                 uncompressed_data_size, uncompressed_data_offset, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to decode dynamic Huffman encoded bit stream.", function );
			}
			else
			{
				result = 1;
			}
			if( huffman_tree_free( &distances_tree, result == 1 ? error : nullptr ) != 1 && result == 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
				 "%s: unable to free dynamic distances Huffman tree.", function );
				result = -1;
			}
			if( huffman_tree_free( &literals_tree, result == 1 ? error : nullptr ) != 1 && result == 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
				 "%s: unable to free dynamic literals Huffman tree.", function );
				result = -1;
			}
			if( result != 1 )
			{
				return -1;
			}
			break;
		}
		default:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
			 "%s: unsupported block type.", function );
			return -1;
	}
	if( tattle_verbose != 0 )
	{
		tattle_printf( "\n" );
	}
	return 1;
}

namespace {

/* The code sizes of a dynamic block through the 64-bit reader and the
 * pre-codes tree's table, while 8 bytes or more remain to be loaded: every
 * request is then served whole, as the calls one symbol and one value at a
 * time serve it. Stops before any symbol that those calls might decode
 * otherwise or reject (a code the table does not hold, a repeat of nothing or
 * past the sizes missing), so that they go on from there, and leaves the bit
 * stream as they would have. */
void read_code_sizes_fast(
	bit_stream_t *bit_stream,
	const huffman_tree_t *pre_codes_tree,
	uint8_t *code_sizes,
	uint32_t total_code_sizes,
	uint32_t &index )
{
	fast_reader reader = fast_reader_start( bit_stream );

	const uint32_t *lookup   = pre_codes_tree->lookup_table;
	const uint64_t mask      = low_mask64( pre_codes_tree->lookup_bits );
	uint64_t furthest_request = reader.position();

	/* Repeat symbols 16, 17 and 18: extra bits and the count they add to. */
	static constexpr uint8_t repeat_bits[ 3 ]  = { 2, 3, 7 };
	static constexpr uint8_t repeat_bases[ 3 ] = { 3, 3, 11 };

	while( index < total_code_sizes && reader.size - reader.next >= 8 )
	{
		/* 56 bits or more: a code of up to 15 bits and 7 extra bits. */
		reader.refill();

		const uint32_t entry     = lookup[ reader.bits & mask ];
		const unsigned code_size = entry >> 16;
		const uint32_t symbol    = entry & 0xffff;

		if( code_size == 0 )
		{
			break;
		}
		/* The walk asks for the tree's longest code size from where the
		 * symbol starts. */
		const uint64_t symbol_start = reader.position();

		if( symbol < 16 )
		{
			furthest_request = std::max( furthest_request, symbol_start + pre_codes_tree->maximum_code_size );
			reader.consume( code_size );
			code_sizes[ index++ ] = static_cast<uint8_t>( symbol );
			continue;
		}
		const unsigned extra_bits = repeat_bits[ symbol - 16 ];
		const uint32_t times      = repeat_bases[ symbol - 16 ]
		                          + static_cast<uint32_t>( ( reader.bits >> code_size ) & low_mask64( extra_bits ) );

		if( ( symbol == 16 && index == 0 ) || times > total_code_sizes - index )
		{
			break;
		}
		const uint8_t code_size_repeated = symbol == 16 ? code_sizes[ index - 1 ] : 0;

		furthest_request = std::max( { furthest_request, symbol_start + pre_codes_tree->maximum_code_size,
		                               symbol_start + code_size + extra_bits } );
		reader.consume( code_size + extra_bits );
		std::fill_n( &( code_sizes[ index ] ), times, code_size_repeated );
		index += times;
	}
	fast_reader_store( reader, bit_stream, furthest_request );
}

} // namespace

int deflate_build_dynamic_huffman_trees(
	bit_stream_t *bit_stream,
	huffman_tree_t *literals_tree,
	huffman_tree_t *distances_tree,
	mishap_error_t **error )
{
	static const char *function = "deflate_build_dynamic_huffman_trees";

	if( bit_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid bit stream.", function );
		return -1;
	}
	auto get_value = [ & ]( uint8_t number_of_bits, uint32_t &value ) -> bool {
		if( bit_stream_get_value( bit_stream, number_of_bits, &value, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve value from bit stream.", function );
			return false;
		}
		return true;
	};
	uint32_t counts = 0;

	if( !get_value( 14, counts ) )
	{
		return -1;
	}
	const uint32_t number_of_literal_codes  = ( counts & 0x1f ) + 257;
	const uint32_t number_of_distance_codes = ( ( counts >> 5 ) & 0x1f ) + 1;
	const uint32_t number_of_code_sizes     = ( counts >> 10 ) + 4;

	if( tattle_verbose != 0 )
	{
		tattle_printf( "%s: number of literal codes\t\t: %u (0x%02x)\n", function, number_of_literal_codes, counts & 0x1f );
		tattle_printf( "%s: number of distance codes\t\t: %u (0x%02x)\n", function, number_of_distance_codes, ( counts >> 5 ) & 0x1f );
		tattle_printf( "%s: number of code sizes\t\t: %u (0x%02x)\n", function, number_of_code_sizes, counts >> 10 );
	}
	if( number_of_literal_codes > 286 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid number of literal codes value out of bounds.", function );
		return -1;
	}
	if( number_of_distance_codes > 30 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid number of distance codes value out of bounds.", function );
		return -1;
	}
	std::array<uint8_t, number_of_pre_code_symbols> pre_code_sizes {};

	for( uint32_t index = 0; index < number_of_code_sizes; index++ )
	{
		uint32_t code_size = 0;

		if( !get_value( 3, code_size ) )
		{
			return -1;
		}
		pre_code_sizes[ pre_code_order[ index ] ] = static_cast<uint8_t>( code_size );

		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: code size: %3u\t\t\t: %u\n", function, pre_code_order[ index ], code_size );
		}
	}
	if( tattle_verbose != 0 )
	{
		for( uint32_t index = number_of_code_sizes; index < number_of_pre_code_symbols; index++ )
		{
			tattle_printf( "%s: code size: %3u\t\t\t: 0\n", function, pre_code_order[ index ] );
		}
		tattle_printf( "\n" );
	}
	huffman_tree_t *pre_codes_tree = nullptr;

	if( huffman_tree_initialize( &pre_codes_tree, number_of_pre_code_symbols, maximum_code_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create pre-codes Huffman tree.", function );
		return -1;
	}
	if( huffman_tree_build( pre_codes_tree, pre_code_sizes.data(), number_of_pre_code_symbols, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to build pre-codes Huffman tree.", function );
		huffman_tree_free( &pre_codes_tree, nullptr );
		return -1;
	}
	/* Literal/length sizes followed directly by the distance sizes: a repeat
	 * may run across the boundary. */
	std::array<uint8_t, 286 + 30> code_sizes {};
	const uint32_t total_code_sizes = number_of_literal_codes + number_of_distance_codes;
	uint32_t index                  = 0;

	auto fail = [ & ]() {
		huffman_tree_free( &pre_codes_tree, nullptr );
		return -1;
	};
	if( tattle_verbose == 0 && bit_stream->storage_type == BIT_STREAM_STORAGE_TYPE_BYTE_FRONT_TO_BACK
	 && bit_stream->bit_buffer_size <= 32 )
	{
		read_code_sizes_fast( bit_stream, pre_codes_tree, code_sizes.data(), total_code_sizes, index );
	}
	while( index < total_code_sizes )
	{
		uint32_t symbol = 0;

		if( huffman_tree_get_symbol_from_bit_stream( pre_codes_tree, bit_stream, &symbol, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to retrieve symbol from pre-codes Huffman tree.", function );
			return fail();
		}
		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: code size: %3u symbol\t\t: %u\n", function, index, symbol );
		}
		if( symbol < 16 )
		{
			code_sizes[ index ] = static_cast<uint8_t>( symbol );

			if( tattle_verbose != 0 )
			{
				tattle_printf( "%s: code size: %3u value\t\t: %u\n", function, index, symbol );
			}
			index++;
			continue;
		}
		uint8_t code_size       = 0;
		uint32_t times_to_repeat = 0;

		if( symbol == 16 )
		{
			if( index == 0 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
				 "%s: invalid code size index value out of bounds.", function );
				return fail();
			}
			code_size = code_sizes[ index - 1 ];

			if( !get_value( 2, times_to_repeat ) )
			{
				return fail();
			}
			times_to_repeat += 3;
		}
		else if( symbol == 17 )
		{
			if( !get_value( 3, times_to_repeat ) )
			{
				return fail();
			}
			times_to_repeat += 3;
		}
		else
		{
			if( !get_value( 7, times_to_repeat ) )
			{
				return fail();
			}
			times_to_repeat += 11;
		}
		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: times to repeat\t\t\t: %u\n", function, times_to_repeat );
		}
		if( times_to_repeat > total_code_sizes - index )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
			 "%s: invalid times to repeat value out of bounds.", function );
			return fail();
		}
		while( times_to_repeat > 0 )
		{
			code_sizes[ index ] = code_size;

			if( tattle_verbose != 0 )
			{
				tattle_printf( "%s: code size: %3u value\t\t: %u\n", function, index, code_size );
			}
			index++;
			times_to_repeat--;
		}
	}
	if( code_sizes[ 256 ] == 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: end-of-block code value missing in literal codes array.", function );
		return fail();
	}
	if( huffman_tree_free( &pre_codes_tree, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free pre-codes Huffman tree.", function );
		return -1;
	}
	/* The trees of a block serve the fast loop's tables, built from their
	 * counts; only the few symbols the careful loop takes walk them. */
	if( huffman_internal_tree_build_without_lookup( literals_tree, code_sizes.data(), static_cast<int32_t>( number_of_literal_codes ),
	                                                error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to build literals Huffman tree.", function );
		return -1;
	}
	/* RFC 1951 allows a block without matches to send no distance code at all
	 * (libdeflate does): the tree stays empty and only a length symbol, which
	 * would need a distance, fails. */
	if( huffman_internal_tree_build_without_lookup( distances_tree, &( code_sizes[ number_of_literal_codes ] ),
	                                                static_cast<int32_t>( number_of_distance_codes ), error ) == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to build distances Huffman tree.", function );
		return -1;
	}
	return 1;
}

int deflate_build_fixed_huffman_trees(
	huffman_tree_t *literals_tree,
	huffman_tree_t *distances_tree,
	mishap_error_t **error )
{
	static const char *function = "deflate_build_fixed_huffman_trees";

	/* RFC 1951 section 3.2.6. */
	std::array<uint8_t, number_of_literal_symbols> literal_sizes {};
	std::array<uint8_t, number_of_distance_symbols> distance_sizes {};

	std::fill( literal_sizes.begin(), literal_sizes.begin() + 144, 8 );
	std::fill( literal_sizes.begin() + 144, literal_sizes.begin() + 256, 9 );
	std::fill( literal_sizes.begin() + 256, literal_sizes.begin() + 280, 7 );
	std::fill( literal_sizes.begin() + 280, literal_sizes.end(), 8 );
	distance_sizes.fill( 5 );

	if( huffman_tree_build( literals_tree, literal_sizes.data(), number_of_literal_symbols, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to build literals Huffman tree.", function );
		return -1;
	}
	if( huffman_tree_build( distances_tree, distance_sizes.data(), number_of_distance_symbols, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to build distances Huffman tree.", function );
		return -1;
	}
	return 1;
}

int deflate_decode_huffman(
	bit_stream_t *bit_stream,
	huffman_tree_t *literals_tree,
	huffman_tree_t *distances_tree,
	uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	uint64_t *uncompressed_data_offset,
	mishap_error_t **error )
{
	static const char *function = "deflate_decode_huffman";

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
	/* An offset beyond the capacity would make every length check wrap. */
	if( *uncompressed_data_offset > uncompressed_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid uncompressed data value too small.", function );
		return -1;
	}
	if( tattle_verbose != 0 || bit_stream == nullptr || literals_tree == nullptr || distances_tree == nullptr
	 || bit_stream->storage_type != BIT_STREAM_STORAGE_TYPE_BYTE_FRONT_TO_BACK
	 || bit_stream->bit_buffer_size > 32 )
	{
		return decode_huffman_verbose( bit_stream, literals_tree, distances_tree, uncompressed_data,
		                               uncompressed_data_size, uncompressed_data_offset, error );
	}
	return decode_huffman_table( bit_stream, literals_tree, distances_tree, uncompressed_data, uncompressed_data_size,
	                             uncompressed_data_offset, error );
}

int deflate_decompress_zlib(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static const char *function = "deflate_decompress_zlib";

	if( !compression_internal_check_decompress_arguments( function, compressed_data, compressed_data_size, uncompressed_data,
	                                                      uncompressed_data_size, error ) )
	{
		return -1;
	}
	const uint64_t capacity    = *uncompressed_data_size;
	uint64_t compressed_offset = 0;
	uint64_t offset            = 0;

	if( deflate_read_data_header( compressed_data, compressed_data_size, &compressed_offset, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_READ_FAILED,
		 "%s: unable to read data header.", function );
		return -1;
	}
	if( compressed_offset >= compressed_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid compressed data value too small.", function );
		return -1;
	}
	bit_stream_holder holder;

	if( bit_stream_initialize( holder.address(), compressed_data, compressed_data_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create bit-stream.", function );
		return -1;
	}
	bit_stream_t *bit_stream      = holder.get();
	bit_stream->byte_stream_offset = compressed_offset;
	uint32_t calculated_checksum   = 1;

	if( decode_blocks( function, bit_stream, uncompressed_data, capacity, &offset, &calculated_checksum, error ) != 1 )
	{
		return -1;
	}
	/* Whole bytes still in the bit buffer belong to what follows the blocks. */
	while( bit_stream->bit_buffer_size >= 8 )
	{
		bit_stream->byte_stream_offset -= 1;
		bit_stream->bit_buffer_size -= 8;
	}
	if( compressed_data_size - bit_stream->byte_stream_offset >= 4 )
	{
		const uint32_t stored_checksum = byte_order::load_big_endian<uint32_t>( &( compressed_data[ bit_stream->byte_stream_offset ] ) );

		if( tattle_verbose != 0 )
		{
			tattle_printf( "%s: stored checksum\t\t\t\t\t: 0x%08x\n", function, stored_checksum );
			tattle_printf( "%s: calculated checksum\t\t\t\t\t: 0x%08x\n", function, calculated_checksum );
		}
		if( stored_checksum != calculated_checksum )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_INPUT, MISHAP_INPUT_ERROR_CHECKSUM_MISMATCH,
			 "%s: checksum does not match (stored: 0x%08x, calculated: 0x%08x).", function, stored_checksum,
			 calculated_checksum );
			return -1;
		}
	}
	if( bit_stream_free( holder.address(), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free bit-stream.", function );
		return -1;
	}
	*uncompressed_data_size = offset;

	return 1;
}

int deflate_decompress(
	const uint8_t *compressed_data,
	uint64_t compressed_data_size,
	uint8_t *uncompressed_data,
	uint64_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static const char *function = "deflate_decompress";

	if( !compression_internal_check_decompress_arguments( function, compressed_data, compressed_data_size, uncompressed_data,
	                                                      uncompressed_data_size, error ) )
	{
		return -1;
	}
	if( compressed_data_size == 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid compressed data value too small.", function );
		return -1;
	}
	const uint64_t capacity = *uncompressed_data_size;
	uint64_t offset         = 0;
	bit_stream_holder holder;

	if( bit_stream_initialize( holder.address(), compressed_data, compressed_data_size, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create bit-stream.", function );
		return -1;
	}
	if( decode_blocks( function, holder.get(), uncompressed_data, capacity, &offset, nullptr, error ) != 1 )
	{
		return -1;
	}
	if( bit_stream_free( holder.address(), error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to free bit-stream.", function );
		return -1;
	}
	*uncompressed_data_size = offset;

	return 1;
}

int deflate_compress(
	const uint8_t *uncompressed_data,
	uint64_t uncompressed_data_size,
	int32_t compression_level,
	uint8_t *compressed_data,
	uint64_t *compressed_data_size,
	mishap_error_t **error )
{
	static const char *function = "deflate_compress";

	( void ) compression_level;

	if( !compression_internal_check_compress_arguments( function, uncompressed_data, uncompressed_data_size, compressed_data,
	                                                    compressed_data_size, error ) )
	{
		return -1;
	}
	if( *compressed_data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid compressed data size value exceeds maximum.", function );
		return -1;
	}
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GENERIC,
	 "%s: NOT IMPLEMENTED YET", function );
	return -1;
}
