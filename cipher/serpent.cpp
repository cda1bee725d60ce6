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

/* Round R: key K_R, S-box R mod 8, then the linear transformation, except in
 * the last round, which mixes in K32 instead. */
template <int R, typename W>
[[gnu::always_inline]] inline void encrypt_round( const uint32_t *round_keys, block_words<W> &block ) noexcept
{
	add_round_key<R>( round_keys, block );
	apply_sbox<R % 8>( block );

	if constexpr( R < number_of_rounds - 1 )
	{
		linear_transform( block );
	}
	else
	{
		add_round_key<number_of_rounds>( round_keys, block );
	}
}

template <int R, typename W>
[[gnu::always_inline]] inline void decrypt_round( const uint32_t *round_keys, block_words<W> &block ) noexcept
{
	if constexpr( R == number_of_rounds - 1 )
	{
		add_round_key<number_of_rounds>( round_keys, block );
	}
	else
	{
		inverse_linear_transform( block );
	}
	apply_inverse_sbox<R % 8>( block );
	add_round_key<R>( round_keys, block );
}

/* All 32 rounds written out by the compiler, the round keys at fixed offsets. */
template <typename W, int... R>
[[gnu::always_inline]] inline void encrypt_rounds(
	const uint32_t *round_keys,
	block_words<W> &block,
	std::integer_sequence<int, R...> ) noexcept
{
	( encrypt_round<R>( round_keys, block ), ... );
}

template <typename W, int... R>
[[gnu::always_inline]] inline void decrypt_rounds(
	const uint32_t *round_keys,
	block_words<W> &block,
	std::integer_sequence<int, R...> ) noexcept
{
	( decrypt_round<number_of_rounds - 1 - R>( round_keys, block ), ... );
}

template <bool Encrypt, typename W>
[[gnu::always_inline]] inline void crypt_words( const uint32_t *round_keys, block_words<W> &block ) noexcept
{
	if constexpr( Encrypt )
	{
		encrypt_rounds( round_keys, block, std::make_integer_sequence<int, number_of_rounds>() );
	}
	else
	{
		decrypt_rounds( round_keys, block, std::make_integer_sequence<int, number_of_rounds>() );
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
	return __builtin_shuffle( a, b, V{ unpack_index<V, Pairs, High>( P )... } );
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

template <typename V>
[[gnu::always_inline]] inline block_words<V> load_group( const uint8_t *input ) noexcept
{
	block_words<V> group;

	std::memcpy( &group.x0, input, sizeof( V ) );
	std::memcpy( &group.x1, input + sizeof( V ), sizeof( V ) );
	std::memcpy( &group.x2, input + 2 * sizeof( V ), sizeof( V ) );
	std::memcpy( &group.x3, input + 3 * sizeof( V ), sizeof( V ) );
	transpose( group );

	return group;
}

template <typename V>
[[gnu::always_inline]] inline void store_group( uint8_t *output, block_words<V> group ) noexcept
{
	transpose( group );
	std::memcpy( output, &group.x0, sizeof( V ) );
	std::memcpy( output + sizeof( V ), &group.x1, sizeof( V ) );
	std::memcpy( output + 2 * sizeof( V ), &group.x2, sizeof( V ) );
	std::memcpy( output + 3 * sizeof( V ), &group.x3, sizeof( V ) );
}

/* Two groups worked on side by side: each round of one fills the gaps in the
 * other's chain of dependent instructions. */
template <typename V>
struct twin
{
	V first;  /* word of the first group */
	V second; /* the same word of the second group */
};

template <typename V>
[[gnu::always_inline]] inline twin<V> operator~( const twin<V> &x ) noexcept
{
	return { ~x.first, ~x.second };
}

template <typename V>
[[gnu::always_inline]] inline twin<V> operator&( const twin<V> &x, const twin<V> &y ) noexcept
{
	return { x.first & y.first, x.second & y.second };
}

template <typename V>
[[gnu::always_inline]] inline twin<V> operator|( const twin<V> &x, const twin<V> &y ) noexcept
{
	return { x.first | y.first, x.second | y.second };
}

template <typename V>
[[gnu::always_inline]] inline twin<V> operator^( const twin<V> &x, const twin<V> &y ) noexcept
{
	return { x.first ^ y.first, x.second ^ y.second };
}

template <typename V>
[[gnu::always_inline]] inline twin<V> &operator^=( twin<V> &x, const twin<V> &y ) noexcept
{
	x.first ^= y.first;
	x.second ^= y.second;
	return x;
}

template <typename V>
[[gnu::always_inline]] inline twin<V> &operator^=( twin<V> &x, uint32_t word ) noexcept
{
	x.first ^= word;
	x.second ^= word;
	return x;
}

template <typename V>
[[gnu::always_inline]] inline twin<V> operator<<( const twin<V> &x, int count ) noexcept
{
	return { x.first << count, x.second << count };
}

template <typename V>
[[gnu::always_inline]] inline twin<V> operator>>( const twin<V> &x, int count ) noexcept
{
	return { x.first >> count, x.second >> count };
}

/* Bytes of a group of Count vector groups (1, or 2 side by side). */
template <typename V, int Count>
inline constexpr size_t group_size = Count * 4 * sizeof( V );

/* Transforms one group; the whole group is loaded before anything is stored. */
template <bool Encrypt, typename V, int Count>
[[gnu::always_inline]] inline void crypt_group( const uint32_t *round_keys, const uint8_t *input, uint8_t *output ) noexcept
{
	static_assert( Count == 1 || Count == 2 );

	if constexpr( Count == 1 )
	{
		block_words<V> group = load_group<V>( input );

		crypt_words<Encrypt>( round_keys, group );
		store_group( output, group );
	}
	else
	{
		const block_words<V> first  = load_group<V>( input );
		const block_words<V> second = load_group<V>( input + group_size<V, 1> );
		block_words<twin<V>> both   = { { first.x0, second.x0 }, { first.x1, second.x1 },
		                                { first.x2, second.x2 }, { first.x3, second.x3 } };

		crypt_words<Encrypt>( round_keys, both );
		store_group( output, block_words<V>{ both.x0.first, both.x1.first, both.x2.first, both.x3.first } );
		store_group( output + group_size<V, 1>,
		             block_words<V>{ both.x0.second, both.x1.second, both.x2.second, both.x3.second } );
	}
}

/* ECB over whole groups; returns the bytes done (a multiple of the group). */
template <bool Encrypt, typename V, int Count>
[[gnu::always_inline]] inline size_t crypt_ecb_groups(
	const uint32_t *round_keys,
	const uint8_t *input,
	uint8_t *output,
	size_t size ) noexcept
{
	constexpr size_t step = group_size<V, Count>;
	size_t offset         = 0;

	for( ; size - offset >= step; offset += step )
	{
		crypt_group<Encrypt, V, Count>( round_keys, input + offset, output + offset );
	}
	return offset;
}

/* CBC decryption over whole groups: a plaintext block is the decrypted block
 * XOR the ciphertext block before it. The group's ciphertext is saved first,
 * behind the chaining value, so that in-place decryption still XORs with
 * ciphertext. Returns the bytes done; chain holds the last ciphertext block. */
template <typename V, int Count>
[[gnu::always_inline]] inline size_t decrypt_cbc_groups(
	const uint32_t *round_keys,
	uint8_t *chain,
	const uint8_t *input,
	uint8_t *output,
	size_t size ) noexcept
{
	constexpr size_t step = group_size<V, Count>;
	alignas( 64 ) uint8_t saved[ SIGIL_SERPENT_BLOCK_SIZE + step ];
	size_t offset = 0;

	for( ; size - offset >= step; offset += step )
	{
		std::memcpy( saved, chain, SIGIL_SERPENT_BLOCK_SIZE );
		std::memcpy( saved + SIGIL_SERPENT_BLOCK_SIZE, input + offset, step );

		crypt_group<false, V, Count>( round_keys, saved + SIGIL_SERPENT_BLOCK_SIZE, output + offset );

		for( size_t index = 0; index < step; index++ )
		{
			output[ offset + index ] ^= saved[ index ];
		}
		std::memcpy( chain, saved + step, SIGIL_SERPENT_BLOCK_SIZE );
	}
	explicit_bzero( saved, sizeof( saved ) );

	return offset;
}

/* The widest vectors, compiled for the instruction sets that run them. */
struct bulk_functions
{
	size_t ( *encrypt_ecb )( const uint32_t *, const uint8_t *, uint8_t *, size_t ); /* ECB encryption */
	size_t ( *decrypt_ecb )( const uint32_t *, const uint8_t *, uint8_t *, size_t ); /* ECB decryption */
	size_t ( *decrypt_cbc )( const uint32_t *, uint8_t *, const uint8_t *, uint8_t *, size_t ); /* CBC decryption */
};

#define SIGIL_SERPENT_BULK_FUNCTIONS( suffix, attributes, V, Count )                                       \
	attributes size_t encrypt_ecb_##suffix( const uint32_t *k, const uint8_t *in, uint8_t *out, size_t n ) \
	{                                                                                                       \
		return crypt_ecb_groups<true, V, Count>( k, in, out, n );                                           \
	}                                                                                                       \
	attributes size_t decrypt_ecb_##suffix( const uint32_t *k, const uint8_t *in, uint8_t *out, size_t n ) \
	{                                                                                                       \
		return crypt_ecb_groups<false, V, Count>( k, in, out, n );                                          \
	}                                                                                                       \
	attributes size_t decrypt_cbc_##suffix(                                                                 \
		const uint32_t *k, uint8_t *chain, const uint8_t *in, uint8_t *out, size_t n )                      \
	{                                                                                                       \
		return decrypt_cbc_groups<V, Count>( k, chain, in, out, n );                                        \
	}

SIGIL_SERPENT_BULK_FUNCTIONS( x4, , vector_x4, 1 )
SIGIL_SERPENT_BULK_FUNCTIONS( x8, , vector_x4, 2 )

#if defined( __x86_64__ ) && defined( __GNUC__ )
SIGIL_SERPENT_BULK_FUNCTIONS( avx2, __attribute__( ( target( "avx2" ) ) ), vector_x8, 2 )
SIGIL_SERPENT_BULK_FUNCTIONS( avx512, __attribute__( ( target( "avx512f" ) ) ), vector_x16, 2 )
#endif

#undef SIGIL_SERPENT_BULK_FUNCTIONS

struct bulk_path
{
	size_t blocks;            /* blocks per group */
	bulk_functions functions; /* null functions: block by block */
};

/* The widest path the processor runs with at most blocks blocks a group. */
bulk_path select_bulk_path( size_t blocks ) noexcept
{
	if constexpr( std::endian::native != std::endian::little )
	{
		/* Vectors load the words in host order; big-endian hosts go block by block. */
		return { 1, { nullptr, nullptr, nullptr } };
	}
#if defined( __x86_64__ ) && defined( __GNUC__ )
	__builtin_cpu_init();

	if( blocks >= 32 && __builtin_cpu_supports( "avx512f" ) )
	{
		return { 32, { encrypt_ecb_avx512, decrypt_ecb_avx512, decrypt_cbc_avx512 } };
	}
	if( blocks >= 16 && __builtin_cpu_supports( "avx2" ) )
	{
		return { 16, { encrypt_ecb_avx2, decrypt_ecb_avx2, decrypt_cbc_avx2 } };
	}
#endif
	if( blocks >= 8 )
	{
		return { 8, { encrypt_ecb_x8, decrypt_ecb_x8, decrypt_cbc_x8 } };
	}
	if( blocks >= 4 )
	{
		return { 4, { encrypt_ecb_x4, decrypt_ecb_x4, decrypt_cbc_x4 } };
	}
	return { 1, { nullptr, nullptr, nullptr } };
}

bulk_path active_path = select_bulk_path( 32 );

/* ECB over whole blocks: the widest groups, then groups of 4, then single
 * blocks. size is a multiple of the block size. */
template <bool Encrypt>
void crypt_ecb( const uint32_t *round_keys, const uint8_t *input, uint8_t *output, size_t size ) noexcept
{
	size_t offset = 0;

	const bulk_functions &bulk = active_path.functions;

	if( bulk.encrypt_ecb != nullptr )
	{
		auto *wide = Encrypt ? bulk.encrypt_ecb : bulk.decrypt_ecb;
		auto *four = Encrypt ? encrypt_ecb_x4 : decrypt_ecb_x4;

		offset += wide( round_keys, input, output, size );
		offset += four( round_keys, input + offset, output + offset, size - offset );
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

void decrypt_cbc(
	const uint32_t *round_keys,
	const uint8_t *initialization_vector,
	const uint8_t *input,
	uint8_t *output,
	size_t size ) noexcept
{
	uint8_t chain[ SIGIL_SERPENT_BLOCK_SIZE ];
	size_t offset = 0;

	const bulk_functions &bulk = active_path.functions;

	std::memcpy( chain, initialization_vector, SIGIL_SERPENT_BLOCK_SIZE );

	if( bulk.decrypt_cbc != nullptr )
	{
		offset += bulk.decrypt_cbc( round_keys, chain, input, output, size );
		offset += decrypt_cbc_x4( round_keys, chain, input + offset, output + offset, size - offset );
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
void set_round_keys( uint32_t *round_keys, const uint32_t *words, std::integer_sequence<int, J...> ) noexcept
{
	( set_round_key<J>( round_keys, words ), ... );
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

	set_round_keys( context->round_keys, words + number_of_prekey_words,
	 std::make_integer_sequence<int, number_of_rounds + 1>() );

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
