/*
 * Serpent: 32 rounds over four 32-bit words, each round a key mixing, one of
 * eight 4-bit S-boxes applied in bitslice form (bit b of the four words is
 * one S-box input) and a linear transformation of rotations, shifts and XORs.
 *
 * The S-boxes are Boolean expressions on whole words (serpent_sboxes.h, made
 * by generate_serpent_sboxes.py), so the same round code runs on one 32-bit
 * word per block or on a SIMD vector holding the same word of 4, 8 or 16
 * blocks. ECB in both directions and CBC decryption have independent blocks
 * and run on the widest vectors the processor offers, two vectors side by
 * side (groups of 32 blocks with AVX-512, 16 with AVX2, 8 with SSE2, then 4
 * and single blocks for what is left); CBC encryption chains
 * every block to the one before and runs one block at a time. Every path
 * computes exactly the same function; the tests compare them.
 *
 * Key material (prekey words, padded key, the context, the CBC chaining value
 * and saved blocks) is wiped with explicit_bzero, which the optimiser keeps.
 */
#include "cipher/serpent.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <utility>

#include "cipher/serpent_sboxes.h"
#include "core/byte_order.h"

/* Vectors wider than the baseline pass by value only between always-inline
 * helpers, which never exist as calls, so the ABI note about passing them does
 * not apply. */
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using namespace sigil_serpent_internal;

constexpr int number_of_rounds = 32;

/* The key schedule's constant: the fractional part of the golden ratio. */
constexpr uint32_t golden_ratio_fraction = 0x9e3779b9UL;

/* Keys are padded to 256 bits. */
constexpr size_t padded_key_size = 32;

constexpr uint64_t maximum_size = static_cast<uint64_t>( INT64_MAX );

static_assert( SIGIL_SERPENT_NUMBER_OF_ROUND_KEY_WORDS == 4 * ( number_of_rounds + 1 ) );

/* The four words of one block, or of a group of blocks, one per vector lane. */
template <typename W>
struct block_words
{
	W x0, x1, x2, x3;
};

template <int N, typename W>
[[gnu::always_inline]] inline W rotate_left( W value ) noexcept
{
	static_assert( N > 0 && N < 32 );
	return ( value << N ) | ( value >> ( 32 - N ) );
}

template <int R, typename W>
[[gnu::always_inline]] inline void add_round_key( const uint32_t *round_keys, block_words<W> &block ) noexcept
{
	/* A scalar operand of a vector operation is broadcast to every lane. */
	block.x0 ^= round_keys[ 4 * R ];
	block.x1 ^= round_keys[ 4 * R + 1 ];
	block.x2 ^= round_keys[ 4 * R + 2 ];
	block.x3 ^= round_keys[ 4 * R + 3 ];
}

template <int I, typename W>
[[gnu::always_inline]] inline void apply_sbox( block_words<W> &b ) noexcept
{
	static_assert( I >= 0 && I < 8 );
	if constexpr( I == 0 ) sbox0( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 1 ) sbox1( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 2 ) sbox2( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 3 ) sbox3( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 4 ) sbox4( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 5 ) sbox5( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 6 ) sbox6( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 7 ) sbox7( b.x0, b.x1, b.x2, b.x3 );
}

template <int I, typename W>
[[gnu::always_inline]] inline void apply_inverse_sbox( block_words<W> &b ) noexcept
{
	static_assert( I >= 0 && I < 8 );
	if constexpr( I == 0 ) inverse_sbox0( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 1 ) inverse_sbox1( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 2 ) inverse_sbox2( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 3 ) inverse_sbox3( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 4 ) inverse_sbox4( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 5 ) inverse_sbox5( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 6 ) inverse_sbox6( b.x0, b.x1, b.x2, b.x3 );
	if constexpr( I == 7 ) inverse_sbox7( b.x0, b.x1, b.x2, b.x3 );
}

template <typename W>
[[gnu::always_inline]] inline void linear_transform( block_words<W> &b ) noexcept
{
	b.x0 = rotate_left<13>( b.x0 );
	b.x2 = rotate_left<3>( b.x2 );
	b.x1 ^= b.x0 ^ b.x2;
	b.x3 ^= b.x2 ^ ( b.x0 << 3 );
	b.x1 = rotate_left<1>( b.x1 );
	b.x3 = rotate_left<7>( b.x3 );
	b.x0 ^= b.x1 ^ b.x3;
	b.x2 ^= b.x3 ^ ( b.x1 << 7 );
	b.x0 = rotate_left<5>( b.x0 );
	b.x2 = rotate_left<22>( b.x2 );
}

/* The steps of linear_transform undone in reverse order; a right rotation by
 * n is a left rotation by 32 - n. */
template <typename W>
[[gnu::always_inline]] inline void inverse_linear_transform( block_words<W> &b ) noexcept
{
	b.x2 = rotate_left<32 - 22>( b.x2 );
	b.x0 = rotate_left<32 - 5>( b.x0 );
	b.x2 ^= b.x3 ^ ( b.x1 << 7 );
	b.x0 ^= b.x1 ^ b.x3;
	b.x3 = rotate_left<32 - 7>( b.x3 );
	b.x1 = rotate_left<32 - 1>( b.x1 );
	b.x3 ^= b.x2 ^ ( b.x0 << 3 );
	b.x1 ^= b.x0 ^ b.x2;
	b.x2 = rotate_left<32 - 3>( b.x2 );
	b.x0 = rotate_left<32 - 13>( b.x0 );
}

/* The S-boxes repeat every 8 rounds, so the rounds run as a loop of 4 passes
 * over 8 rounds written out: the compiler sees 8 rounds per body instead of
 * 32, and pass p takes its round keys from K_8p on. */
constexpr int rounds_per_pass  = 8;
constexpr int number_of_passes = number_of_rounds / rounds_per_pass;
constexpr int pass_key_words   = 4 * rounds_per_pass;

static_assert( number_of_passes * rounds_per_pass == number_of_rounds );

/* Every step below runs over one or more blocks (or groups of blocks) in
 * turn: with two, the independent chains of instructions of one fill the gaps
 * in the other's. Plain vectors passed by reference, not a pair type with its
 * own operators, whose temporaries AddressSanitizer would keep in memory. */

/* Round R of a pass but the last: key K_R, S-box R, linear transformation. */
template <int R, typename... W>
[[gnu::always_inline]] inline void encrypt_round( const uint32_t *pass_keys, block_words<W> &...blocks ) noexcept
{
	( add_round_key<R>( pass_keys, blocks ), ... );
	( apply_sbox<R>( blocks ), ... );
	( linear_transform( blocks ), ... );
}

template <int R, typename... W>
[[gnu::always_inline]] inline void decrypt_round( const uint32_t *pass_keys, block_words<W> &...blocks ) noexcept
{
	( inverse_linear_transform( blocks ), ... );
	( apply_inverse_sbox<R>( blocks ), ... );
	( add_round_key<R>( pass_keys, blocks ), ... );
}

/* Rounds 0 to 6 of a pass, and the same rounds undone from 6 down to 0. */
template <int... R, typename... W>
[[gnu::always_inline]] inline void encrypt_leading_rounds(
	const uint32_t *pass_keys,
	std::integer_sequence<int, R...>,
	block_words<W> &...blocks ) noexcept
{
	( encrypt_round<R>( pass_keys, blocks... ), ... );
}

template <int... R, typename... W>
[[gnu::always_inline]] inline void decrypt_leading_rounds(
	const uint32_t *pass_keys,
	std::integer_sequence<int, R...>,
	block_words<W> &...blocks ) noexcept
{
	( decrypt_round<rounds_per_pass - 2 - R>( pass_keys, blocks... ), ... );
}

/* Round r: key K_r, S-box r mod 8, then the linear transformation, except in
 * the last round, which mixes in K32 instead. */
template <typename... W>
[[gnu::always_inline]] inline void encrypt_words( const uint32_t *round_keys, block_words<W> &...blocks ) noexcept
{
	constexpr int last = rounds_per_pass - 1;

	for( int pass = 0;; pass++ )
	{
		const uint32_t *pass_keys = round_keys + pass_key_words * pass;

		encrypt_leading_rounds( pass_keys, std::make_integer_sequence<int, last>(), blocks... );
		( add_round_key<last>( pass_keys, blocks ), ... );
		( apply_sbox<last>( blocks ), ... );

		if( pass == number_of_passes - 1 )
		{
			break;
		}
		( linear_transform( blocks ), ... );
	}
	( add_round_key<number_of_rounds>( round_keys, blocks ), ... );
}

template <typename... W>
[[gnu::always_inline]] inline void decrypt_words( const uint32_t *round_keys, block_words<W> &...blocks ) noexcept
{
	constexpr int last = rounds_per_pass - 1;

	( add_round_key<number_of_rounds>( round_keys, blocks ), ... );

	for( int pass = number_of_passes - 1;; pass-- )
	{
		const uint32_t *pass_keys = round_keys + pass_key_words * pass;

		( apply_inverse_sbox<last>( blocks ), ... );
		( add_round_key<last>( pass_keys, blocks ), ... );
		decrypt_leading_rounds( pass_keys, std::make_integer_sequence<int, last>(), blocks... );

		if( pass == 0 )
		{
			break;
		}
		( inverse_linear_transform( blocks ), ... );
	}
}

template <bool Encrypt, typename... W>
[[gnu::always_inline]] inline void crypt_words( const uint32_t *round_keys, block_words<W> &...blocks ) noexcept
{
	if constexpr( Encrypt )
	{
		encrypt_words( round_keys, blocks... );
	}
	else
	{
		decrypt_words( round_keys, blocks... );
	}
}

/* --- One block at a time ---------------------------------------------------- */

inline block_words<uint32_t> load_block( const uint8_t *data ) noexcept
{
	return { byte_order::load_little_endian<uint32_t>( data ),
	         byte_order::load_little_endian<uint32_t>( data + 4 ),
	         byte_order::load_little_endian<uint32_t>( data + 8 ),
	         byte_order::load_little_endian<uint32_t>( data + 12 ) };
}

inline void store_block( uint8_t *data, const block_words<uint32_t> &block ) noexcept
{
	byte_order::store_little_endian<uint32_t>( data, block.x0 );
	byte_order::store_little_endian<uint32_t>( data + 4, block.x1 );
	byte_order::store_little_endian<uint32_t>( data + 8, block.x2 );
	byte_order::store_little_endian<uint32_t>( data + 12, block.x3 );
}

/* The whole block is read before any byte is written: in place is fine. */
template <bool Encrypt>
void crypt_block( const uint32_t *round_keys, const uint8_t *input, uint8_t *output ) noexcept
{
	block_words<uint32_t> block = load_block( input );

	crypt_words<Encrypt>( round_keys, block );
	store_block( output, block );
}

/* --- Groups of blocks in SIMD vectors ----------------------------------------
 * A group is 4 vectors of consecutive input. Transposing each 4x4 square of
 * words within every 128-bit lane gives vector j = word j of every block of
 * the group (in a lane order of its own); the same transposition, its own
 * inverse, puts the blocks back. The shuffles are what SSE2, AVX2 and
 * AVX-512 do in one unpack instruction each. */

typedef uint32_t vector_x4 __attribute__( ( vector_size( 16 ) ) );
typedef uint32_t vector_x8 __attribute__( ( vector_size( 32 ) ) );
typedef uint32_t vector_x16 __attribute__( ( vector_size( 64 ) ) );

template <typename V>
inline constexpr size_t lanes = sizeof( V ) / sizeof( uint32_t );

/* Shuffle index of lane p: Pairs picks 64-bit pairs (unpack of quadwords)
 * rather than single words; High takes the upper half of each 128-bit lane. */
template <typename V, bool Pairs, bool High>
constexpr uint32_t unpack_index( size_t p ) noexcept
{
	const size_t square = p / 4;
	const size_t row    = p % 4;
	const size_t half   = High ? 2 : 0;

	if constexpr( Pairs )
	{
		return static_cast<uint32_t>( 4 * square + half + row % 2 + ( row >= 2 ? lanes<V> : 0 ) );
	}
	else
	{
		return static_cast<uint32_t>( 4 * square + half + row / 2 + ( row % 2 == 1 ? lanes<V> : 0 ) );
	}
}

template <typename V, bool Pairs, bool High, size_t... P>
[[gnu::always_inline]] inline V unpack( V a, V b, std::index_sequence<P...> ) noexcept
{
	/* The form of shuffle both GCC (12 on) and clang accept. */
	return __builtin_shufflevector( a, b, static_cast<int>( unpack_index<V, Pairs, High>( P ) )... );
}

template <typename V, bool Pairs, bool High>
[[gnu::always_inline]] inline V unpack( V a, V b ) noexcept
{
	return unpack<V, Pairs, High>( a, b, std::make_index_sequence<lanes<V>>() );
}

template <typename V>
[[gnu::always_inline]] inline void transpose( block_words<V> &b ) noexcept
{
	const V t0 = unpack<V, false, false>( b.x0, b.x1 );
	const V t1 = unpack<V, false, true>( b.x0, b.x1 );
	const V t2 = unpack<V, false, false>( b.x2, b.x3 );
	const V t3 = unpack<V, false, true>( b.x2, b.x3 );

	b.x0 = unpack<V, true, false>( t0, t2 );
	b.x1 = unpack<V, true, true>( t0, t2 );
	b.x2 = unpack<V, true, false>( t1, t3 );
	b.x3 = unpack<V, true, true>( t1, t3 );
}

/* The four vectors at data, as they lie in memory. */
template <typename V>
[[gnu::always_inline]] inline block_words<V> load_vectors( const uint8_t *data ) noexcept
{
	block_words<V> vectors;

	std::memcpy( &vectors.x0, data, sizeof( V ) );
	std::memcpy( &vectors.x1, data + sizeof( V ), sizeof( V ) );
	std::memcpy( &vectors.x2, data + 2 * sizeof( V ), sizeof( V ) );
	std::memcpy( &vectors.x3, data + 3 * sizeof( V ), sizeof( V ) );

	return vectors;
}

template <typename V>
[[gnu::always_inline]] inline block_words<V> load_group( const uint8_t *input ) noexcept
{
	block_words<V> group = load_vectors<V>( input );

	transpose( group );

	return group;
}

/* Puts the blocks back in order and stores them, XORed with as many bytes at
 * mask if mask is not null. */
template <typename V>
[[gnu::always_inline]] inline void store_group( uint8_t *output, block_words<V> group, const uint8_t *mask ) noexcept
{
	transpose( group );

	if( mask != nullptr )
	{
		const block_words<V> bytes = load_vectors<V>( mask );

		group.x0 ^= bytes.x0;
		group.x1 ^= bytes.x1;
		group.x2 ^= bytes.x2;
		group.x3 ^= bytes.x3;
	}
	std::memcpy( output, &group.x0, sizeof( V ) );
	std::memcpy( output + sizeof( V ), &group.x1, sizeof( V ) );
	std::memcpy( output + 2 * sizeof( V ), &group.x2, sizeof( V ) );
	std::memcpy( output + 3 * sizeof( V ), &group.x3, sizeof( V ) );
}

/* Bytes of Count groups of vector V side by side. */
template <typename V, int Count>
inline constexpr size_t group_size = Count * 4 * sizeof( V );

/* Transforms Count groups (1, or 2 worked on side by side), XORed with the
 * bytes at mask if given; the groups are loaded before anything is stored. */
template <bool Encrypt, typename V, int Count>
[[gnu::always_inline]] inline void crypt_group(
	const uint32_t *round_keys,
	const uint8_t *input,
	const uint8_t *mask,
	uint8_t *output ) noexcept
{
	static_assert( Count == 1 || Count == 2 );
	constexpr size_t size = group_size<V, 1>;

	if constexpr( Count == 1 )
	{
		block_words<V> group = load_group<V>( input );

		crypt_words<Encrypt>( round_keys, group );
		store_group( output, group, mask );
	}
	else
	{
		block_words<V> first  = load_group<V>( input );
		block_words<V> second = load_group<V>( input + size );

		crypt_words<Encrypt>( round_keys, first, second );
		store_group( output, first, mask );
		store_group( output + size, second, mask == nullptr ? nullptr : mask + size );
	}
}

/* The bulk kernels: count whole groups, input and output the same buffer or
 * apart. Decryption XORs its output with as many bytes at mask if mask is not
 * null (CBC). The callers work count out from the sizes they checked. */
using encrypt_function = void ( * )( const uint32_t *round_keys, const uint8_t *input, uint8_t *output, size_t count );
using decrypt_function = void ( * )(
	const uint32_t *round_keys,
	const uint8_t *input,
	const uint8_t *mask,
	uint8_t *output,
	size_t count );

template <bool Encrypt, typename V, int Count>
[[gnu::always_inline]] inline void crypt_groups(
	const uint32_t *round_keys,
	const uint8_t *input,
	const uint8_t *mask,
	uint8_t *output,
	size_t count ) noexcept
{
	constexpr size_t step = group_size<V, Count>;

	for( size_t index = 0; index < count; index++ )
	{
		const size_t offset = index * step;

		crypt_group<Encrypt, V, Count>( round_keys, input + offset, mask == nullptr ? nullptr : mask + offset,
		                                output + offset );
	}
}

/* 32 blocks: two groups of AVX-512 vectors. */
constexpr size_t widest_group_size = 512;

/* One encryption and one decryption kernel per width, compiled for the
 * instruction set that runs it. */
#define SIGIL_SERPENT_GROUP_FUNCTIONS( suffix, attributes, V, Count )                                        \
	static_assert( group_size<V, Count> <= widest_group_size );                                              \
	attributes void encrypt_groups_##suffix( const uint32_t *k, const uint8_t *in, uint8_t *out, size_t n ) \
	{                                                                                                        \
		crypt_groups<true, V, Count>( k, in, nullptr, out, n );                                              \
	}                                                                                                        \
	attributes void decrypt_groups_##suffix(                                                                 \
		const uint32_t *k, const uint8_t *in, const uint8_t *mask, uint8_t *out, size_t n )                  \
	{                                                                                                        \
		crypt_groups<false, V, Count>( k, in, mask, out, n );                                                \
	}

SIGIL_SERPENT_GROUP_FUNCTIONS( x4, , vector_x4, 1 )
SIGIL_SERPENT_GROUP_FUNCTIONS( x8, , vector_x4, 2 )

#if defined( __x86_64__ ) && defined( __GNUC__ )
SIGIL_SERPENT_GROUP_FUNCTIONS( avx2, __attribute__( ( target( "avx2" ) ) ), vector_x8, 2 )
SIGIL_SERPENT_GROUP_FUNCTIONS( avx512, __attribute__( ( target( "avx512f" ) ) ), vector_x16, 2 )
#endif

#undef SIGIL_SERPENT_GROUP_FUNCTIONS

struct bulk_path
{
	size_t blocks;            /* blocks per group */
	encrypt_function encrypt; /* null: block by block */
	decrypt_function decrypt; /* null: block by block */
};

constexpr bulk_path block_by_block = { 1, nullptr, nullptr };
constexpr bulk_path groups_of_4    = { 4, encrypt_groups_x4, decrypt_groups_x4 };

/* The widest path the processor runs with at most blocks blocks a group. */
bulk_path select_bulk_path( size_t blocks ) noexcept
{
	if constexpr( std::endian::native != std::endian::little )
	{
		/* Vectors load the words in host order; big-endian hosts go block by block. */
		return block_by_block;
	}
#if defined( __x86_64__ ) && defined( __GNUC__ )
	__builtin_cpu_init();

	if( blocks >= 32 && __builtin_cpu_supports( "avx512f" ) )
	{
		return { 32, encrypt_groups_avx512, decrypt_groups_avx512 };
	}
	if( blocks >= 16 && __builtin_cpu_supports( "avx2" ) )
	{
		return { 16, encrypt_groups_avx2, decrypt_groups_avx2 };
	}
#endif
	if( blocks >= 8 )
	{
		return { 8, encrypt_groups_x8, decrypt_groups_x8 };
	}
	if( blocks >= 4 )
	{
		return groups_of_4;
	}
	return block_by_block;
}

bulk_path active_path = select_bulk_path( 32 );

/* ECB over the whole groups of a path; returns the bytes done. */
template <bool Encrypt>
size_t crypt_ecb_groups(
	const bulk_path &path,
	const uint32_t *round_keys,
	const uint8_t *input,
	uint8_t *output,
	size_t size ) noexcept
{
	const size_t step  = path.blocks * SIGIL_SERPENT_BLOCK_SIZE;
	const size_t count = size / step;

	if constexpr( Encrypt )
	{
		path.encrypt( round_keys, input, output, count );
	}
	else
	{
		path.decrypt( round_keys, input, nullptr, output, count );
	}

	return count * step;
}

/* ECB over whole blocks: the widest groups, then groups of 4, then single
 * blocks. size is a multiple of the block size. */
template <bool Encrypt>
void crypt_ecb( const uint32_t *round_keys, const uint8_t *input, uint8_t *output, size_t size ) noexcept
{
	size_t offset = 0;

	const bulk_path &path = active_path;

	if( path.blocks > 1 )
	{
		offset += crypt_ecb_groups<Encrypt>( path, round_keys, input, output, size );
		offset += crypt_ecb_groups<Encrypt>( groups_of_4, round_keys, input + offset, output + offset, size - offset );
	}
	for( ; offset < size; offset += SIGIL_SERPENT_BLOCK_SIZE )
	{
		crypt_block<Encrypt>( round_keys, input + offset, output + offset );
	}
}

void encrypt_cbc(
	const uint32_t *round_keys,
	const uint8_t *initialization_vector,
	const uint8_t *input,
	uint8_t *output,
	size_t size ) noexcept
{
	block_words<uint32_t> chain = load_block( initialization_vector );

	for( size_t offset = 0; offset < size; offset += SIGIL_SERPENT_BLOCK_SIZE )
	{
		const block_words<uint32_t> plain = load_block( input + offset );

		chain.x0 ^= plain.x0;
		chain.x1 ^= plain.x1;
		chain.x2 ^= plain.x2;
		chain.x3 ^= plain.x3;

		crypt_words<true>( round_keys, chain );
		store_block( output + offset, chain );
	}
	explicit_bzero( &chain, sizeof( chain ) );
}

/* Bytes of ciphertext CBC decryption saves at a time: 8 of the widest groups. */
constexpr size_t cbc_saved_size = 8 * widest_group_size;

/* CBC decryption over the whole groups of a path: a plaintext block is the
 * decrypted block XOR the ciphertext block before it. The ciphertext is
 * saved first, a run of groups at a time behind the chaining value, and
 * decrypted from there with the bytes 16 before as mask, so that in-place
 * decryption still XORs with ciphertext. Returns the bytes done; chain holds
 * the last ciphertext block. */
size_t decrypt_cbc_groups(
	const bulk_path &path,
	const uint32_t *round_keys,
	uint8_t *chain,
	const uint8_t *input,
	uint8_t *output,
	size_t size ) noexcept
{
	const size_t step = path.blocks * SIGIL_SERPENT_BLOCK_SIZE;
	alignas( 64 ) uint8_t saved[ SIGIL_SERPENT_BLOCK_SIZE + cbc_saved_size ];
	size_t offset = 0;

	while( size - offset >= step )
	{
		const size_t count = std::min( cbc_saved_size, size - offset ) / step;
		const size_t run   = count * step;

		std::memcpy( saved, chain, SIGIL_SERPENT_BLOCK_SIZE );
		std::memcpy( saved + SIGIL_SERPENT_BLOCK_SIZE, input + offset, run );

		path.decrypt( round_keys, saved + SIGIL_SERPENT_BLOCK_SIZE, saved, output + offset, count );

		std::memcpy( chain, saved + run, SIGIL_SERPENT_BLOCK_SIZE );

		offset += run;
	}
	explicit_bzero( saved, sizeof( saved ) );

	return offset;
}

void decrypt_cbc(
	const uint32_t *round_keys,
	const uint8_t *initialization_vector,
	const uint8_t *input,
	uint8_t *output,
	size_t size ) noexcept
{
	uint8_t chain[ SIGIL_SERPENT_BLOCK_SIZE ];
	size_t offset = 0;

	const bulk_path &path = active_path;

	std::memcpy( chain, initialization_vector, SIGIL_SERPENT_BLOCK_SIZE );

	if( path.blocks > 1 )
	{
		offset += decrypt_cbc_groups( path, round_keys, chain, input, output, size );
		offset += decrypt_cbc_groups( groups_of_4, round_keys, chain, input + offset, output + offset, size - offset );
	}
	for( ; offset < size; offset += SIGIL_SERPENT_BLOCK_SIZE )
	{
		/* Kept before the block is overwritten when decrypting in place. */
		const block_words<uint32_t> cipher = load_block( input + offset );
		block_words<uint32_t> block        = cipher;
		const block_words<uint32_t> before = load_block( chain );

		crypt_words<false>( round_keys, block );

		block.x0 ^= before.x0;
		block.x1 ^= before.x1;
		block.x2 ^= before.x2;
		block.x3 ^= before.x3;

		store_block( output + offset, block );
		store_block( chain, cipher );
	}
	explicit_bzero( chain, sizeof( chain ) );
}

/* Round key K_j is S-box (3 - j) mod 8 over prekey words w_4j to w_4j+3. */
template <int J>
void set_round_key( uint32_t *round_keys, const uint32_t *words ) noexcept
{
	block_words<uint32_t> block = { words[ 4 * J ], words[ 4 * J + 1 ], words[ 4 * J + 2 ], words[ 4 * J + 3 ] };

	apply_sbox<( 3 - J + 8 * 5 ) % 8>( block );

	round_keys[ 4 * J ]     = block.x0;
	round_keys[ 4 * J + 1 ] = block.x1;
	round_keys[ 4 * J + 2 ] = block.x2;
	round_keys[ 4 * J + 3 ] = block.x3;

	explicit_bzero( &block, sizeof( block ) );
}

template <int... J>
void set_pass_round_keys( uint32_t *pass_keys, const uint32_t *pass_words, std::integer_sequence<int, J...> ) noexcept
{
	( set_round_key<J>( pass_keys, pass_words ), ... );
}

/* The S-boxes repeat every 8 keys too: the same passes as the rounds, then K32. */
void set_round_keys( uint32_t *round_keys, const uint32_t *words ) noexcept
{
	for( int pass = 0; pass < number_of_passes; pass++ )
	{
		set_pass_round_keys( round_keys + pass_key_words * pass, words + pass_key_words * pass,
		                     std::make_integer_sequence<int, rounds_per_pass>() );
	}
	set_round_key<number_of_rounds>( round_keys, words );
}

/* The argument rules of the block operations; the ECB operation applies them
 * to its whole input and output under the block operation's name. */
int check_block_arguments(
	const char *function,
	const uint8_t *input_data,
	size_t input_data_size,
	const uint8_t *output_data,
	size_t output_data_size,
	mishap_error_t **error )
{
	if( input_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid input data.", function );
		return -1;
	}
	if( input_data_size < SIGIL_SERPENT_BLOCK_SIZE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid input data size value too small.", function );
		return -1;
	}
	if( input_data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid input data size value exceeds maximum.", function );
		return -1;
	}
	if( output_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid output data.", function );
		return -1;
	}
	if( output_data_size < SIGIL_SERPENT_BLOCK_SIZE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid output data size value too small.", function );
		return -1;
	}
	if( output_data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid output data size value exceeds maximum.", function );
		return -1;
	}
	if( output_data_size < input_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid ouput data size smaller than input data size.", function );
		return -1;
	}
	return 1;
}

constexpr char encrypt_block_function[] = "sigil_internal_serpent_context_encrypt_block";
constexpr char decrypt_block_function[] = "sigil_internal_serpent_context_decrypt_block";

bool is_crypt_mode( int mode ) noexcept
{
	return mode == SIGIL_SERPENT_CRYPT_MODE_DECRYPT || mode == SIGIL_SERPENT_CRYPT_MODE_ENCRYPT;
}

void set_invalid_context( const char *function, mishap_error_t **error )
{
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
	 "%s: invalid context.", function );
}

void set_unable_to_crypt( const char *function, int mode, mishap_error_t **error )
{
	if( mode == SIGIL_SERPENT_CRYPT_MODE_ENCRYPT )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ENCRYPTION, MISHAP_ENCRYPTION_ERROR_GENERIC,
		 "%s: unable to encrypt input data.", function );
	}
	else
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ENCRYPTION, MISHAP_ENCRYPTION_ERROR_GENERIC,
		 "%s: unable to decrypt input data.", function );
	}
}

/* The block operations: checks, then the first 16 bytes, with no branch. */
template <bool Encrypt>
int block_operation(
	const char *function,
	sigil_serpent_context_t *context,
	const uint8_t *input_data,
	size_t input_data_size,
	uint8_t *output_data,
	size_t output_data_size,
	mishap_error_t **error )
{
	if( context == nullptr )
	{
		set_invalid_context( function, error );
		return -1;
	}
	if( check_block_arguments( function, input_data, input_data_size, output_data, output_data_size, error ) != 1 )
	{
		return -1;
	}
	crypt_block<Encrypt>( context->round_keys, input_data, output_data );

	return 1;
}

} // namespace

size_t sigil_internal_serpent_set_group_blocks(
	size_t blocks )
{
	active_path = select_bulk_path( blocks );

	return active_path.blocks;
}

int sigil_serpent_context_initialize(
	sigil_serpent_context_t **context,
	mishap_error_t **error )
{
	constexpr char function[] = "sigil_serpent_context_initialize";

	if( context == nullptr )
	{
		set_invalid_context( function, error );
		return -1;
	}
	if( *context != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid context value already set.", function );
		return -1;
	}
	*context = static_cast<sigil_serpent_context_t *>( std::calloc( 1, sizeof( sigil_serpent_context_t ) ) );

	if( *context == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create context.", function );
		return -1;
	}
	return 1;
}

int sigil_serpent_context_free(
	sigil_serpent_context_t **context,
	mishap_error_t **error )
{
	constexpr char function[] = "sigil_serpent_context_free";

	if( context == nullptr )
	{
		set_invalid_context( function, error );
		return -1;
	}
	if( *context != nullptr )
	{
		sigil_serpent_context_t *freed = *context;

		*context = nullptr;

		explicit_bzero( freed, sizeof( sigil_serpent_context_t ) );
		std::free( freed );
	}
	return 1;
}

int sigil_serpent_context_set_key(
	sigil_serpent_context_t *context,
	const uint8_t *key,
	size_t key_bit_size,
	mishap_error_t **error )
{
	constexpr char function[] = "sigil_serpent_context_set_key";

	if( context == nullptr )
	{
		set_invalid_context( function, error );
		return -1;
	}
	if( key == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid key.", function );
		return -1;
	}
	if( key_bit_size != 128 && key_bit_size != 192 && key_bit_size != 256 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported key bit size.", function );
		return -1;
	}
	const size_t key_size = key_bit_size / 8;

	/* A shorter key is padded with one 1 bit above its most significant bit. */
	uint8_t padded_key[ padded_key_size ] = {};

	std::memcpy( padded_key, key, key_size );

	if( key_size < padded_key_size )
	{
		padded_key[ key_size ] = 0x01;
	}
	/* The prekey words w-8 to w-1 followed by w0 to w131. */
	constexpr int number_of_prekey_words = 8;
	uint32_t words[ number_of_prekey_words + SIGIL_SERPENT_NUMBER_OF_ROUND_KEY_WORDS ];

	for( int index = 0; index < number_of_prekey_words; index++ )
	{
		words[ index ] = byte_order::load_little_endian<uint32_t>( padded_key + 4 * index );
	}
	for( int index = 0; index < SIGIL_SERPENT_NUMBER_OF_ROUND_KEY_WORDS; index++ )
	{
		const uint32_t mixed = words[ index ] ^ words[ index + 3 ] ^ words[ index + 5 ] ^ words[ index + 7 ]
		                     ^ golden_ratio_fraction ^ static_cast<uint32_t>( index );

		words[ index + number_of_prekey_words ] = std::rotl( mixed, 11 );
	}
	explicit_bzero( context, sizeof( sigil_serpent_context_t ) );

	set_round_keys( context->round_keys, words + number_of_prekey_words );

	explicit_bzero( words, sizeof( words ) );
	explicit_bzero( padded_key, sizeof( padded_key ) );

	return 1;
}

int sigil_internal_serpent_context_encrypt_block(
	sigil_serpent_context_t *context,
	const uint8_t *input_data,
	size_t input_data_size,
	uint8_t *output_data,
	size_t output_data_size,
	mishap_error_t **error )
{
	return block_operation<true>( encrypt_block_function, context, input_data, input_data_size, output_data,
	                              output_data_size, error );
}

int sigil_internal_serpent_context_decrypt_block(
	sigil_serpent_context_t *context,
	const uint8_t *input_data,
	size_t input_data_size,
	uint8_t *output_data,
	size_t output_data_size,
	mishap_error_t **error )
{
	return block_operation<false>( decrypt_block_function, context, input_data, input_data_size, output_data,
	                               output_data_size, error );
}

int sigil_serpent_context_crypt_ecb(
	sigil_serpent_context_t *context,
	int mode,
	const uint8_t *input_data,
	size_t input_data_size,
	uint8_t *output_data,
	size_t output_data_size,
	mishap_error_t **error )
{
	constexpr char function[] = "sigil_serpent_context_crypt_ecb";

	if( context == nullptr )
	{
		set_invalid_context( function, error );
		return -1;
	}
	if( !is_crypt_mode( mode ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported mode.", function );
		return -1;
	}
	const char *block_function = ( mode == SIGIL_SERPENT_CRYPT_MODE_ENCRYPT ) ? encrypt_block_function
	                                                                          : decrypt_block_function;

	if( check_block_arguments( block_function, input_data, input_data_size, output_data, output_data_size, error ) != 1 )
	{
		set_unable_to_crypt( function, mode, error );
		return -1;
	}
	/* Bytes after the last whole block would be left unset in the output:
	 * rejected before any block is touched, as in CBC. */
	if( input_data_size % SIGIL_SERPENT_BLOCK_SIZE != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid input data size value out of bounds.", function );
		return -1;
	}
	if( mode == SIGIL_SERPENT_CRYPT_MODE_ENCRYPT )
	{
		crypt_ecb<true>( context->round_keys, input_data, output_data, input_data_size );
	}
	else
	{
		crypt_ecb<false>( context->round_keys, input_data, output_data, input_data_size );
	}
	return 1;
}

int sigil_serpent_context_crypt_cbc(
	sigil_serpent_context_t *context,
	int mode,
	const uint8_t *initialization_vector,
	size_t initialization_vector_size,
	const uint8_t *input_data,
	size_t input_data_size,
	uint8_t *output_data,
	size_t output_data_size,
	mishap_error_t **error )
{
	constexpr char function[] = "sigil_serpent_context_crypt_cbc";

	if( context == nullptr )
	{
		set_invalid_context( function, error );
		return -1;
	}
	if( initialization_vector == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid initialization vector.", function );
		return -1;
	}
	if( initialization_vector_size != SIGIL_SERPENT_BLOCK_SIZE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid initialization vector size value out of bounds.", function );
		return -1;
	}
	if( !is_crypt_mode( mode ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported mode.", function );
		return -1;
	}
	if( input_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid input data.", function );
		return -1;
	}
	if( input_data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid input data size value exceeds maximum.", function );
		return -1;
	}
	if( input_data_size < SIGIL_SERPENT_BLOCK_SIZE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid input data size value too small.", function );
		return -1;
	}
	if( input_data_size % SIGIL_SERPENT_BLOCK_SIZE != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid input data size value out of bounds.", function );
		return -1;
	}
	if( output_data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid output data.", function );
		return -1;
	}
	if( output_data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid output data size value exceeds maximum.", function );
		return -1;
	}
	if( output_data_size < input_data_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid ouput data size smaller than input data size.", function );
		return -1;
	}
	/* After these checks no block can fail: the block operations' own rules
	 * hold for every block. */
	if( mode == SIGIL_SERPENT_CRYPT_MODE_ENCRYPT )
	{
		encrypt_cbc( context->round_keys, initialization_vector, input_data, output_data, input_data_size );
	}
	else
	{
		decrypt_cbc( context->round_keys, initialization_vector, input_data, output_data, input_data_size );
	}
	return 1;
}
