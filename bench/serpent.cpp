/*
 * Serpent ECB and CBC decryption against libgcrypt's Serpent on the same data
 * in the same run. libgcrypt is loaded at run time (Debian package
 * libgcrypt20), so the build does not depend on it; without it only the
 * suite's own benchmarks run.
 *
 * The argument is the number of blocks a vector group holds (32, 16, 8 or 4;
 * 1 for block by block): every width the processor offers is measured.
 */
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "cipher/serpent.h"

namespace {

// One MiB, a whole number of 16-byte blocks, so ECB and CBC take it without padding.
constexpr size_t data_size = 1024 * 1024;

// Built the same way on every call, so our code and libgcrypt decrypt identical bytes.
std::vector<uint8_t> make_data()
{
	std::vector<uint8_t> data( data_size );
	uint32_t state = 0x12345678UL;

	for( uint8_t &byte : data )
	{
		// A 32-bit linear congruential step; unsigned overflow wraps, which the update relies on.
		state = state * 1103515245UL + 12345UL;
		// The top byte is kept because the low bits of such a generator repeat with short periods.
		byte  = static_cast<uint8_t>( state >> 24 );
	}
	return data;
}

const uint8_t key[ 32 ] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff,
                            0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78, 0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0 };
// Sixteen bytes, one Serpent block, passed unchanged to every CBC call.
const uint8_t initialization_vector[ 16 ] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };

void serpent_decrypt( benchmark::State &state, bool cbc )
{
	const size_t blocks = static_cast<size_t>( state.range( 0 ) );

	// A reply other than the requested count means this width is not available on the processor
	// running the benchmark.
	if( sigil_internal_serpent_set_group_blocks( blocks ) != blocks )
	{
		state.SkipWithError( "this processor has no such vector width" );
		// Puts the width back to 32, as the end of the function does, so the next benchmark starts
		// from that setting.
		sigil_internal_serpent_set_group_blocks( 32 );
		return;
	}
	const std::vector<uint8_t> input = make_data();
	std::vector<uint8_t> output( data_size );
	sigil_serpent_context_t *context = nullptr;

	// The 256 is the key length in bits, matching the 32 bytes of key.
	if( sigil_serpent_context_initialize( &context, nullptr ) != 1
	 || sigil_serpent_context_set_key( context, key, 256, nullptr ) != 1 )
	{
		state.SkipWithError( "no context" );
		return;
	}
	for( auto _ : state )
	{
		// CBC gets the same vector on every call, so each iteration does the same work; ECB takes
		// no vector.
		const int result = cbc ? sigil_serpent_context_crypt_cbc( context, SIGIL_SERPENT_CRYPT_MODE_DECRYPT,
		                                                          initialization_vector, 16, input.data(), data_size,
		                                                          output.data(), data_size, nullptr )
		                       : sigil_serpent_context_crypt_ecb( context, SIGIL_SERPENT_CRYPT_MODE_DECRYPT,
		                                                          input.data(), data_size, output.data(), data_size,
		                                                          nullptr );
		// Keeping the result and output observable and clobbering memory stop the compiler from
		// eliding the decryption or moving it out of the loop.
		benchmark::DoNotOptimize( result );
		benchmark::DoNotOptimize( output.data() );
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * data_size ) );
	sigil_serpent_context_free( &context, nullptr );
	sigil_internal_serpent_set_group_blocks( 32 );
}

void BM_serpent_ecb_decrypt( benchmark::State &state ) { serpent_decrypt( state, false ); }
void BM_serpent_cbc_decrypt( benchmark::State &state ) { serpent_decrypt( state, true ); }

BENCHMARK( BM_serpent_ecb_decrypt )->Arg( 32 )->Arg( 16 )->Arg( 8 )->Arg( 4 )->Arg( 1 );
BENCHMARK( BM_serpent_cbc_decrypt )->Arg( 32 )->Arg( 16 )->Arg( 8 )->Arg( 4 )->Arg( 1 );

/* --- libgcrypt, through the few functions it needs ------------------------- */

struct libgcrypt
{
	using check_version_t = const char *( * )( const char * );
	using map_name_t      = int ( * )( const char * );
	using open_t          = unsigned ( * )( void **, int, int, unsigned );
	using set_key_t       = unsigned ( * )( void *, const void *, size_t );
	using set_iv_t        = unsigned ( * )( void *, const void *, size_t );
	using decrypt_t       = unsigned ( * )( void *, void *, size_t, const void *, size_t );
	using close_t         = void ( * )( void * );

	static constexpr int mode_ecb = 1; /* GCRY_CIPHER_MODE_ECB */
	static constexpr int mode_cbc = 3; /* GCRY_CIPHER_MODE_CBC */

	// Null when dlopen fails, which leaves every function pointer null and usable() false.
	void *library             = nullptr;
	map_name_t map_name       = nullptr;
	open_t open               = nullptr;
	set_key_t set_key         = nullptr;
	set_iv_t set_iv           = nullptr;
	decrypt_t decrypt         = nullptr;
	close_t close             = nullptr;

	libgcrypt()
	{
		// RTLD_NOW binds the library's own references at load time, and RTLD_LOCAL keeps its
		// symbols out of the namespace seen by later loads.
		library = dlopen( "libgcrypt.so.20", RTLD_NOW | RTLD_LOCAL );

		if( library == nullptr )
		{
			return;
		}
		// gcry_check_version initializes libgcrypt and must run before the cipher calls; a null
		// argument asks for no minimum version.
		auto check_version = reinterpret_cast<check_version_t>( dlsym( library, "gcry_check_version" ) );
		map_name           = reinterpret_cast<map_name_t>( dlsym( library, "gcry_cipher_map_name" ) );
		open               = reinterpret_cast<open_t>( dlsym( library, "gcry_cipher_open" ) );
		set_key            = reinterpret_cast<set_key_t>( dlsym( library, "gcry_cipher_setkey" ) );
		set_iv             = reinterpret_cast<set_iv_t>( dlsym( library, "gcry_cipher_setiv" ) );
		decrypt            = reinterpret_cast<decrypt_t>( dlsym( library, "gcry_cipher_decrypt" ) );
		close              = reinterpret_cast<close_t>( dlsym( library, "gcry_cipher_close" ) );

		if( check_version != nullptr )
		{
			check_version( nullptr );
		}
	}
	// check_version is left out because it is needed only during construction; these six are the
	// pointers the benchmark calls.
	bool usable() const
	{
		return map_name != nullptr && open != nullptr && set_key != nullptr && set_iv != nullptr && decrypt != nullptr
		    && close != nullptr;
	}
};

void libgcrypt_decrypt( benchmark::State &state, bool cbc )
{
	// A function-local static, so the library is loaded once and shared by the ECB and CBC
	// benchmarks.
	static const libgcrypt gcrypt;

	if( !gcrypt.usable() )
	{
		state.SkipWithError( "libgcrypt.so.20 not found" );
		return;
	}
	void *handle = nullptr;

	// map_name turns the algorithm name into libgcrypt's numeric id; open and setkey return an
	// error code where zero means success, so any nonzero result skips the run.
	if( gcrypt.open( &handle, gcrypt.map_name( "SERPENT256" ), cbc ? libgcrypt::mode_cbc : libgcrypt::mode_ecb, 0 ) != 0
	 || gcrypt.set_key( handle, key, 32 ) != 0 )
	{
		state.SkipWithError( "libgcrypt refused the cipher" );
		return;
	}
	const std::vector<uint8_t> input = make_data();
	std::vector<uint8_t> output( data_size );

	for( auto _ : state )
	{
		/* The same work as ours: every call starts from the same vector. */
		if( cbc )
		{
			gcrypt.set_iv( handle, initialization_vector, 16 );
		}
		// libgcrypt takes the output buffer before the input, the reverse of the order in our own
		// calls.
		const unsigned result = gcrypt.decrypt( handle, output.data(), data_size, input.data(), data_size );
		benchmark::DoNotOptimize( result );
		benchmark::DoNotOptimize( output.data() );
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed( static_cast<int64_t>( state.iterations() * data_size ) );
	// Closed after the loop, so one handle serves every iteration.
	gcrypt.close( handle );
}

void BM_libgcrypt_ecb_decrypt( benchmark::State &state ) { libgcrypt_decrypt( state, false ); }
void BM_libgcrypt_cbc_decrypt( benchmark::State &state ) { libgcrypt_decrypt( state, true ); }

// Registered without arguments, since no group width is set on the libgcrypt side.
BENCHMARK( BM_libgcrypt_ecb_decrypt );
BENCHMARK( BM_libgcrypt_cbc_decrypt );

} // namespace
