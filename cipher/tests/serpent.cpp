/*
 * Serpent: the published NESSIE vectors, ECB and CBC against libgcrypt over
 * every key size and every vector width (separate buffers, in place and
 * unaligned), and the argument checks with their exact messages.
 *
 * cipher/tests/data/serpent_libgcrypt_vectors.txt is made by the script
 * beside it with libgcrypt.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cipher/serpent.h"

namespace {

using bytes = std::vector<uint8_t>;

// Checks the Serpent API from the outside: single-block encryption and decryption against
// published NESSIE vectors, ECB and CBC against a libgcrypt-made data file for every key size,
// vector width and buffer layout, the padding of short keys, the context lifetime, and each
// argument check with its exact message, domain and code. Hex text is turned into byte vectors two
// digits at a time, and small owners (error_handle, keyed_context) free their resources when a
// test ends. The SIMD group width is process-wide state, so for_each_width reruns a body at each
// width the processor accepts and always sets the widest back afterwards, leaving later tests on
// the default. crypt places input and output separately, in place, or three bytes off alignment
// before calling the mode function.
bytes from_hex( const std::string &text )
{
	bytes data;

	for( size_t index = 0; index + 1 < text.size(); index += 2 )
	{
		data.push_back( static_cast<uint8_t>( std::stoul( text.substr( index, 2 ), nullptr, 16 ) ) );
	}
	return data;
}

// Owns one error for a single call chain; messages from several failing calls given the same
// handle pile up in order, which ContextLifetime relies on.
struct error_handle
{
	mishap_error_t *error = nullptr;

	error_handle() = default;
	// Copying is deleted so the destructor frees the error exactly once.
	error_handle( const error_handle & ) = delete;
	error_handle &operator=( const error_handle & ) = delete;
	~error_handle() { mishap_error_free( &error ); }

	// Hands the library the address of the owned pointer, so the library can create the error or
	// add to it.
	mishap_error_t **get() { return &error; }

	/* Every message, innermost first, one per line. */
	std::string text() const
	{
		// A null message slot becomes an empty line, so the line count always equals
		// number_of_messages.
		std::string joined;

		for( int32_t slot = 0; error != nullptr && slot < error->number_of_messages; slot++ )
		{
			joined += ( error->messages[ slot ] != nullptr ) ? error->messages[ slot ] : "";
			joined += '\n';
		}
		return joined;
	}
	// Going by the expectations in the ECB table, domain and code stay those of the first failure
	// even after an outer function appends its own message.
	bool matches( int32_t domain, int32_t code ) const
	{
		return error != nullptr && error->domain == domain && error->code == code;
	}
};

/* A context with a key set, freed at the end of the test. */
struct keyed_context
{
	sigil_serpent_context_t *context = nullptr;

	// The key's bit size is eight times its byte count, so a 24-byte vector becomes a 192-bit key;
	// failures are recorded with EXPECT and the test carries on.
	explicit keyed_context( const bytes &key )
	{
		error_handle error;

		EXPECT_EQ( sigil_serpent_context_initialize( &context, error.get() ), 1 );
		EXPECT_EQ( sigil_serpent_context_set_key( context, key.data(), 8 * key.size(), error.get() ), 1 ) << error.text();
	}
	// A null error pointer is passed because nothing is left to report once the test is over.
	~keyed_context() { sigil_serpent_context_free( &context, nullptr ); }
};

/* Runs a test body once for every group width the processor offers, block
 * by block included, and restores the widest afterwards. */
template <typename Body>
void for_each_width( Body &&body )
{
	// Asking for a width returns the width in effect; if 32 comes back as a smaller value the
	// processor lacks it and that turn is skipped, and the smaller width runs on its own turn.
	for( size_t blocks : { 32, 16, 8, 4, 1 } )
	{
		if( sigil_internal_serpent_set_group_blocks( blocks ) != blocks )
		{
			continue;
		}
		SCOPED_TRACE( "groups of " + std::to_string( blocks ) + " blocks" );
		body();
	}
	// Asking for 32 gives the widest width available, which is the default the other tests expect.
	sigil_internal_serpent_set_group_blocks( 32 );
}

/* --- Published vectors --------------------------------------------------- */

struct known_answer
{
	const char *key;
	const char *plaintext;
	const char *ciphertext;
};

/* NESSIE Serpent vectors: set 1 vector 0, set 2 vector 0, set 3 vector 0 and
 * set 4 vector 0 for each key size (the same values libgcrypt gives). */
constexpr known_answer nessie_vectors[] = {
	{ "80000000000000000000000000000000", "00000000000000000000000000000000", "264e5481eff42a4606abda06c0bfda3d" },
	{ "00000000000000000000000000000000", "80000000000000000000000000000000", "a3b35de7c358ddd82644678c64b8bcbb" },
	{ "00000000000000000000000000000000", "00000000000000000000000000000000", "3620b17ae6a993d09618b8768266bae9" },
	{ "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "563e2cf8740a27c164804560391e9b27" },
	{ "800000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
	  "9e274ead9b737bb21efcfca548602689" },
	{ "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
	  "6ab816c82de53b93005008afa2246a02" },
	{ "8000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
	  "a223aa1288463c0e2be38ebd825616c0" },
	{ "0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
	  "49672ba898d98df95019180445491089" },
	{ "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
	  "2868b7a2d28ecd5e4fdefac3c4330074" },
};

TEST( SerpentTest, PublishedVectors )
{
	for( const known_answer &vector : nessie_vectors )
	{
		SCOPED_TRACE( vector.key );
		const bytes key        = from_hex( vector.key );
		const bytes plaintext  = from_hex( vector.plaintext );
		const bytes ciphertext = from_hex( vector.ciphertext );
		keyed_context keyed( key );
		error_handle error;
		bytes output( 16 );

		ASSERT_EQ( sigil_internal_serpent_context_encrypt_block( keyed.context, plaintext.data(), 16, output.data(), 16,
		            error.get() ), 1 );
		EXPECT_EQ( output, ciphertext );
		ASSERT_EQ( sigil_internal_serpent_context_decrypt_block( keyed.context, ciphertext.data(), 16, output.data(), 16,
		            error.get() ), 1 );
		EXPECT_EQ( output, plaintext );
	}
}

/* --- libgcrypt --------------------------------------------------------------- */

struct libgcrypt_case
{
	// Each case holds one key, vector and plaintext with libgcrypt's ECB and CBC ciphertexts of
	// that plaintext.
	bytes key;
	bytes initialization_vector;
	bytes plaintext;
	bytes ecb;
	bytes cbc;
};

// Reads five whitespace-separated hex tokens per case and stops at the first incomplete set; a
// missing file yields no cases, which the count assertion in the test catches.
std::vector<libgcrypt_case> libgcrypt_cases()
{
	// The source-directory macro is a string literal, so it joins the relative path at compile
	// time.
	std::ifstream stream( BYTETOOLS_SOURCE_DIR "/cipher/tests/data/serpent_libgcrypt_vectors.txt" );
	std::vector<libgcrypt_case> cases;
	std::string key, initialization_vector, plaintext, ecb, cbc;

	while( stream >> key >> initialization_vector >> plaintext >> ecb >> cbc )
	{
		cases.push_back( { from_hex( key ), from_hex( initialization_vector ), from_hex( plaintext ), from_hex( ecb ),
		                   from_hex( cbc ) } );
	}
	return cases;
}

// separate gives distinct buffers, in_place reads from and writes to one buffer, unaligned shifts
// both buffers by three bytes.
enum class buffers { separate, in_place, unaligned };

/* Runs ECB or CBC over input into a new buffer laid out as asked. */
bytes crypt( sigil_serpent_context_t *context, bool cbc, int mode, const bytes &initialization_vector,
             const bytes &input, buffers layout )
{
	error_handle error;
	// For a 32-byte unaligned input, storage is 38 bytes with output at offset 3, and source is 35
	// bytes with input at offset 3.
	const size_t shift = ( layout == buffers::unaligned ) ? 3 : 0;
	bytes storage( input.size() + 2 * shift );
	bytes source( input.size() + shift );
	uint8_t *output      = storage.data() + shift;
	const uint8_t *from  = source.data() + shift;

	std::memcpy( source.data() + shift, input.data(), input.size() );

	// In place, the input is first copied into the output region and read from there, so the call
	// reads and overwrites the same bytes.
	if( layout == buffers::in_place )
	{
		std::memcpy( output, input.data(), input.size() );
		from = output;
	}
	// The vector size is always passed as 16; ECB ignores the vector.
	const int result = cbc ? sigil_serpent_context_crypt_cbc( context, mode, initialization_vector.data(), 16, from,
	                                                          input.size(), output, input.size(), error.get() )
	                       : sigil_serpent_context_crypt_ecb( context, mode, from, input.size(), output, input.size(),
	                                                          error.get() );
	// EXPECT rather than ASSERT, as ASSERT needs a function returning void; on failure the output
	// region is returned as it stands.
	EXPECT_EQ( result, 1 ) << error.text();

	return bytes( output, output + input.size() );
}

TEST( SerpentTest, EcbAndCbcAgreeWithLibgcrypt )
{
	const std::vector<libgcrypt_case> cases = libgcrypt_cases();
	// Indexed by key length in bytes, 0 to 32; counts add up over every width, but only their
	// being nonzero is checked.
	size_t key_sizes_seen[ 33 ] = {};

	// A fixed count catches a missing or truncated data file, which would otherwise make the loop
	// pass without running.
	ASSERT_EQ( cases.size(), 36u );

	for_each_width( [ & ] {
		for( const libgcrypt_case &test_case : cases )
		{
			SCOPED_TRACE( std::to_string( test_case.key.size() * 8 ) + "-bit key, "
			              + std::to_string( test_case.plaintext.size() / 16 ) + " blocks" );
			keyed_context keyed( test_case.key );
			const bytes &iv = test_case.initialization_vector;
			key_sizes_seen[ test_case.key.size() ]++;

			// Each layout does all four round trips, so in-place and misaligned access are tested
			// at every width.
			for( buffers layout : { buffers::separate, buffers::in_place, buffers::unaligned } )
			{
				EXPECT_EQ( crypt( keyed.context, false, SIGIL_SERPENT_CRYPT_MODE_ENCRYPT, iv, test_case.plaintext, layout ),
				           test_case.ecb );
				EXPECT_EQ( crypt( keyed.context, false, SIGIL_SERPENT_CRYPT_MODE_DECRYPT, iv, test_case.ecb, layout ),
				           test_case.plaintext );
				EXPECT_EQ( crypt( keyed.context, true, SIGIL_SERPENT_CRYPT_MODE_ENCRYPT, iv, test_case.plaintext, layout ),
				           test_case.cbc );
				EXPECT_EQ( crypt( keyed.context, true, SIGIL_SERPENT_CRYPT_MODE_DECRYPT, iv, test_case.cbc, layout ),
				           test_case.plaintext );
			}
		}
	} );
	EXPECT_GT( key_sizes_seen[ 16 ], 0u );
	EXPECT_GT( key_sizes_seen[ 24 ], 0u );
	EXPECT_GT( key_sizes_seen[ 32 ], 0u );
}

/* --- Key schedule ---------------------------------------------------------- */

TEST( SerpentTest, ShortKeyIsPaddedWithOneBit )
{
	// Padding a 16-byte key with a 0x01 byte and zeros to 32 bytes must give identical round keys;
	// by the header's byte order that 0x01 is the lowest bit of the fifth key word.
	const bytes short_key = from_hex( "0f1e2d3c4b5a69788796a5b4c3d2e1f0" );
	bytes long_key        = short_key;

	long_key.push_back( 0x01 );
	long_key.resize( 32, 0x00 );

	keyed_context short_keyed( short_key );
	keyed_context long_keyed( long_key );

	// The whole context is compared because it holds nothing but round keys.
	EXPECT_EQ( std::memcmp( short_keyed.context, long_keyed.context, sizeof( sigil_serpent_context_t ) ), 0 );
}

TEST( SerpentTest, SetKeyRejectsBadArguments )
{
	// Only the first three bytes are nonzero; the array stays 32 bytes so every refused size
	// points at readable memory.
	const uint8_t key[ 32 ] = { 1, 2, 3 };
	keyed_context keyed( bytes( key, key + 16 ) );
	// A copy of the round keys from the accepted 128-bit key, compared after every refusal.
	sigil_serpent_context_t before = *keyed.context;

	struct
	{
		sigil_serpent_context_t *context;
		const uint8_t *key;
		size_t key_bit_size;
		const char *message;
		int32_t domain;
		int32_t code;
	} const cases[] = {
		{ nullptr, key, 128, "sigil_serpent_context_set_key: invalid context.\n", 'a', 1 },
		{ keyed.context, nullptr, 128, "sigil_serpent_context_set_key: invalid key.\n", 'a', 1 },
		{ keyed.context, key, 0, "sigil_serpent_context_set_key: unsupported key bit size.\n", 'a', 8 },
		{ keyed.context, key, 64, "sigil_serpent_context_set_key: unsupported key bit size.\n", 'a', 8 },
		{ keyed.context, key, 160, "sigil_serpent_context_set_key: unsupported key bit size.\n", 'a', 8 },
		{ keyed.context, key, 255, "sigil_serpent_context_set_key: unsupported key bit size.\n", 'a', 8 },
		{ keyed.context, key, 512, "sigil_serpent_context_set_key: unsupported key bit size.\n", 'a', 8 },
	};
	for( const auto &test_case : cases )
	{
		// A fresh handle per case, so exactly one message is expected.
		error_handle error;

		EXPECT_EQ( sigil_serpent_context_set_key( test_case.context, test_case.key, test_case.key_bit_size, error.get() ),
		           -1 );
		EXPECT_EQ( error.text(), test_case.message );
		EXPECT_TRUE( error.matches( test_case.domain, test_case.code ) );
	}
	/* A refused key leaves the round keys as they were. */
	EXPECT_EQ( std::memcmp( &before, keyed.context, sizeof( before ) ), 0 );
}

TEST( SerpentTest, ContextLifetime )
{
	sigil_serpent_context_t *context = nullptr;
	error_handle error;

	// The pointer must start out null, or initialize refuses it as the next call shows.
	ASSERT_EQ( sigil_serpent_context_initialize( &context, error.get() ), 1 );

	/* Created zeroed: a context whose key was never set encrypts with zero round keys. */
	const sigil_serpent_context_t zero = {};
	EXPECT_EQ( std::memcmp( context, &zero, sizeof( zero ) ), 0 );

	// A second initialize on a set pointer fails and leaves the context alone, so the free below
	// still releases it.
	EXPECT_EQ( sigil_serpent_context_initialize( &context, error.get() ), -1 );
	EXPECT_EQ( error.text(), "sigil_serpent_context_initialize: invalid context value already set.\n" );
	EXPECT_TRUE( error.matches( 'r', 2 ) );

	EXPECT_EQ( sigil_serpent_context_free( &context, nullptr ), 1 );
	EXPECT_EQ( context, nullptr );
	// Freeing a pointer already set to null succeeds and does nothing.
	EXPECT_EQ( sigil_serpent_context_free( &context, nullptr ), 1 );

	error_handle null_error;

	// One handle collects both refusals, so initialize's message comes first and free's second.
	EXPECT_EQ( sigil_serpent_context_initialize( nullptr, null_error.get() ), -1 );
	EXPECT_EQ( sigil_serpent_context_free( nullptr, null_error.get() ), -1 );
	EXPECT_EQ( null_error.text(), "sigil_serpent_context_initialize: invalid context.\n"
	                              "sigil_serpent_context_free: invalid context.\n" );
}

/* --- Block operations and modes -------------------------------------------- */

TEST( SerpentTest, BlockOperationsTouchOnlyTheFirstBlock )
{
	keyed_context keyed( bytes( 16, 0x5a ) );
	bytes input( 32, 0x11 );
	// 0xee fills the output so that any write past the first block shows up.
	bytes output( 32, 0xee );
	error_handle error;

	// The sizes given are 32, yet only 16 bytes are encrypted.
	ASSERT_EQ( sigil_internal_serpent_context_encrypt_block( keyed.context, input.data(), 32, output.data(), 32,
	            error.get() ), 1 );
	EXPECT_EQ( bytes( output.begin() + 16, output.end() ), bytes( 16, 0xee ) );

	/* In place: the whole block is read before it is overwritten. */
	bytes in_place = input;
	ASSERT_EQ( sigil_internal_serpent_context_encrypt_block( keyed.context, in_place.data(), 32, in_place.data(), 32,
	            error.get() ), 1 );
	// The in-place result must equal the separate-buffer result in the first 16 bytes.
	EXPECT_EQ( bytes( in_place.begin(), in_place.begin() + 16 ), bytes( output.begin(), output.begin() + 16 ) );
	ASSERT_EQ( sigil_internal_serpent_context_decrypt_block( keyed.context, in_place.data(), 16, in_place.data(), 16,
	            error.get() ), 1 );
	// Comparing all 32 bytes also proves the second half of the buffer was never touched.
	EXPECT_EQ( in_place, input );
}

TEST( SerpentTest, BlockOperationsRejectBadArguments )
{
	keyed_context keyed( bytes( 16, 0 ) );
	uint8_t input[ 32 ]  = {};
	uint8_t output[ 32 ] = {};
	// One above the largest signed 64-bit value, past the upper limit the library accepts for a
	// size.
	const size_t too_large = static_cast<size_t>( INT64_MAX ) + 1;

	struct
	{
		sigil_serpent_context_t *context;
		const uint8_t *input;
		size_t input_size;
		uint8_t *output;
		size_t output_size;
		const char *message;
		int32_t domain;
		int32_t code;
	} const cases[] = {
		{ nullptr, input, 16, output, 16, "invalid context.", 'a', 1 },
		{ keyed.context, nullptr, 16, output, 16, "invalid input data.", 'a', 1 },
		{ keyed.context, input, 15, output, 16, "invalid input data size value too small.", 'a', 5 },
		{ keyed.context, input, too_large, output, 16, "invalid input data size value exceeds maximum.", 'a', 4 },
		{ keyed.context, input, 16, nullptr, 16, "invalid output data.", 'a', 1 },
		{ keyed.context, input, 16, output, 0, "invalid output data size value too small.", 'a', 5 },
		{ keyed.context, input, 16, output, too_large, "invalid output data size value exceeds maximum.", 'a', 4 },
		{ keyed.context, input, 32, output, 16, "invalid ouput data size smaller than input data size.", 'r', 12 },
	};
	for( const auto &test_case : cases )
	{
		for( bool encrypt : { true, false } )
		{
			const std::string name = encrypt ? "sigil_internal_serpent_context_encrypt_block"
			                                 : "sigil_internal_serpent_context_decrypt_block";
			error_handle error;
			const int result = encrypt
			                 ? sigil_internal_serpent_context_encrypt_block( test_case.context, test_case.input,
			                    test_case.input_size, test_case.output, test_case.output_size, error.get() )
			                 : sigil_internal_serpent_context_decrypt_block( test_case.context, test_case.input,
			                    test_case.input_size, test_case.output, test_case.output_size, error.get() );
			EXPECT_EQ( result, -1 );
			EXPECT_EQ( error.text(), name + ": " + test_case.message + "\n" );
			EXPECT_TRUE( error.matches( test_case.domain, test_case.code ) );
		}
	}
	// No refused call may write to the output.
	EXPECT_EQ( bytes( output, output + 32 ), bytes( 32, 0 ) );
}

TEST( SerpentTest, EcbIsBlockByBlock )
{
	keyed_context keyed( from_hex( "000102030405060708090a0b0c0d0e0f1011121314151617" ) );
	bytes input( 48 );
	error_handle error;

	// Bytes follow index * 37 modulo 256, so byte 7 is 259 mod 256, or 3.
	for( size_t index = 0; index < input.size(); index++ )
	{
		input[ index ] = static_cast<uint8_t>( index * 37 );
	}
	bytes blockwise( 48 );

	for( size_t offset = 0; offset < 48; offset += 16 )
	{
		ASSERT_EQ( sigil_internal_serpent_context_encrypt_block( keyed.context, input.data() + offset, 16,
		            blockwise.data() + offset, 16, error.get() ), 1 );
	}
	bytes ecb( 48 );

	// ECB over three blocks must equal three separate single-block calls.
	ASSERT_EQ( sigil_serpent_context_crypt_ecb( keyed.context, SIGIL_SERPENT_CRYPT_MODE_ENCRYPT, input.data(), 48,
	            ecb.data(), 48, error.get() ), 1 );
	EXPECT_EQ( ecb, blockwise );
}

TEST( SerpentTest, EcbRejectsBadArgumentsBeforeTouchingAnyBlock )
{
	keyed_context keyed( bytes( 16, 0 ) );
	uint8_t input[ 64 ]  = {};
	uint8_t output[ 64 ] = {};
	// Failures found by the block function carry its message first and then ECB's own line naming
	// the direction.
	const std::string decrypt_block = "sigil_internal_serpent_context_decrypt_block: ";
	const std::string encrypt_block = "sigil_internal_serpent_context_encrypt_block: ";
	const std::string ecb           = "sigil_serpent_context_crypt_ecb: ";

	struct
	{
		sigil_serpent_context_t *context;
		int mode;
		const uint8_t *input;
		size_t input_size;
		uint8_t *output;
		size_t output_size;
		std::string messages;
		int32_t domain;
		int32_t code;
	} const cases[] = {
		{ nullptr, 0, input, 16, output, 16, ecb + "invalid context.\n", 'a', 1 },
		{ keyed.context, 2, input, 16, output, 16, ecb + "unsupported mode.\n", 'a', 8 },
		{ keyed.context, -1, input, 16, output, 16, ecb + "unsupported mode.\n", 'a', 8 },
		{ keyed.context, 0, input, 15, output, 64,
		  decrypt_block + "invalid input data size value too small.\n" + ecb + "unable to decrypt input data.\n", 'a', 5 },
		{ keyed.context, 1, input, 15, output, 64,
		  encrypt_block + "invalid input data size value too small.\n" + ecb + "unable to encrypt input data.\n", 'a', 5 },
		{ keyed.context, 0, nullptr, 16, output, 64,
		  decrypt_block + "invalid input data.\n" + ecb + "unable to decrypt input data.\n", 'a', 1 },
		{ keyed.context, 0, input, 32, output, 16,
		  decrypt_block + "invalid ouput data size smaller than input data size.\n" + ecb
		      + "unable to decrypt input data.\n", 'r', 12 },
		/* A tail of fewer than 16 bytes would be left unset in the output. */
		{ keyed.context, 0, input, 20, output, 64, ecb + "invalid input data size value out of bounds.\n", 'a', 7 },
		{ keyed.context, 0, input, 47, output, 64, ecb + "invalid input data size value out of bounds.\n", 'a', 7 },
		{ keyed.context, 1, input, 63, output, 64, ecb + "invalid input data size value out of bounds.\n", 'a', 7 },
	};
	for( const auto &test_case : cases )
	{
		error_handle error;

		EXPECT_EQ( sigil_serpent_context_crypt_ecb( test_case.context, test_case.mode, test_case.input, test_case.input_size,
		            test_case.output, test_case.output_size, error.get() ), -1 );
		EXPECT_EQ( error.text(), test_case.messages );
		EXPECT_TRUE( error.matches( test_case.domain, test_case.code ) );
	}
	// All 64 output bytes stay zero after every refusal.
	EXPECT_EQ( bytes( output, output + 64 ), bytes( 64, 0 ) );
}

TEST( SerpentTest, CbcChainsFromTheInitializationVector )
{
	keyed_context keyed( bytes( 32, 0x42 ) );
	const bytes iv = from_hex( "0123456789abcdeffedcba9876543210" );
	const bytes iv_before = iv;
	// 37 blocks, so every width meets a remainder.
	bytes plaintext( 16 * 37 );
	error_handle error;

	for( size_t index = 0; index < plaintext.size(); index++ )
	{
		// Bytes follow index XOR (index >> 8) modulo 256; index 300 is 0x12c, XOR 1 gives 301,
		// stored as 45.
		plaintext[ index ] = static_cast<uint8_t>( index ^ ( index >> 8 ) );
	}
	const bytes ciphertext = crypt( keyed.context, true, SIGIL_SERPENT_CRYPT_MODE_ENCRYPT, iv, plaintext, buffers::separate );

	EXPECT_EQ( iv, iv_before );

	/* The first block is the ECB encryption of the first plaintext block XOR the
	 * vector, every later one of its plaintext block XOR the ciphertext before. */
	for( size_t offset = 0; offset < plaintext.size(); offset += 16 )
	{
		uint8_t block[ 16 ];

		for( size_t index = 0; index < 16; index++ )
		{
			block[ index ] = plaintext[ offset + index ] ^ ( offset == 0 ? iv[ index ] : ciphertext[ offset - 16 + index ] );
		}
		// Each reference block is encrypted in place with one-block ECB, so it does not depend on
		// the CBC code.
		ASSERT_EQ( sigil_serpent_context_crypt_ecb( keyed.context, SIGIL_SERPENT_CRYPT_MODE_ENCRYPT, block, 16, block, 16,
		            error.get() ), 1 );
		EXPECT_EQ( bytes( block, block + 16 ), bytes( ciphertext.begin() + offset, ciphertext.begin() + offset + 16 ) );
	}
	for_each_width( [ & ] {
		// Every prefix from 1 to 37 blocks decrypts to the matching plaintext prefix, since CBC
		// decryption of a block needs only that ciphertext block and the one before it.
		for( size_t blocks = 1; blocks <= 37; blocks++ )
		{
			const bytes part( ciphertext.begin(), ciphertext.begin() + 16 * blocks );
			const bytes expected( plaintext.begin(), plaintext.begin() + 16 * blocks );

			EXPECT_EQ( crypt( keyed.context, true, SIGIL_SERPENT_CRYPT_MODE_DECRYPT, iv, part, buffers::in_place ),
			           expected );
		}
	} );
}

/* Long enough for CBC decryption to save its ciphertext in several runs
 * (4096 bytes each), with a tail that takes every smaller step: at each width
 * and in each layout, decryption gives back the plaintext that one-block-at-
 * a-time encryption started from, and ECB agrees with block by block. */
TEST( SerpentTest, LongInputsAgreeAtEveryWidth )
{
	keyed_context keyed( from_hex( "000102030405060708090a0b0c0d0e0f1011121314151617" ) );
	const bytes iv = from_hex( "f0e1d2c3b4a5968778695a4b3c2d1e0f" );
	// 551 blocks, 8816 bytes: two runs of 256 blocks, then 32, 4 and 3, so the tail steps through
	// each smaller group.
	bytes plaintext( 16 * ( 2 * 256 + 32 + 4 + 3 ) );

	for( size_t index = 0; index < plaintext.size(); index++ )
	{
		// Bytes follow index * 7 plus index >> 9, so the pattern shifts every 512 bytes.
		plaintext[ index ] = static_cast<uint8_t>( index * 7 + ( index >> 9 ) );
	}
	const bytes ciphertext = crypt( keyed.context, true, SIGIL_SERPENT_CRYPT_MODE_ENCRYPT, iv, plaintext, buffers::separate );

	// The ECB reference is made block by block, the width every processor accepts, and the widest
	// is set back straight after.
	ASSERT_EQ( sigil_internal_serpent_set_group_blocks( 1 ), 1u );
	const bytes ecb = crypt( keyed.context, false, SIGIL_SERPENT_CRYPT_MODE_ENCRYPT, iv, plaintext, buffers::separate );
	sigil_internal_serpent_set_group_blocks( 32 );

	for_each_width( [ & ] {
		// Each width and layout must undo CBC and match the block-by-block ECB result in both
		// directions.
		for( buffers layout : { buffers::separate, buffers::in_place, buffers::unaligned } )
		{
			EXPECT_EQ( crypt( keyed.context, true, SIGIL_SERPENT_CRYPT_MODE_DECRYPT, iv, ciphertext, layout ), plaintext );
			EXPECT_EQ( crypt( keyed.context, false, SIGIL_SERPENT_CRYPT_MODE_ENCRYPT, iv, plaintext, layout ), ecb );
			EXPECT_EQ( crypt( keyed.context, false, SIGIL_SERPENT_CRYPT_MODE_DECRYPT, iv, ecb, layout ), plaintext );
		}
	} );
}

TEST( SerpentTest, CbcRejectsBadArgumentsBeforeTouchingAnyBlock )
{
	keyed_context keyed( bytes( 16, 0 ) );
	uint8_t iv[ 16 ]     = {};
	uint8_t input[ 64 ]  = {};
	uint8_t output[ 64 ] = {};
	const size_t too_large = static_cast<size_t>( INT64_MAX ) + 1;

	struct
	{
		sigil_serpent_context_t *context;
		const uint8_t *iv;
		size_t iv_size;
		int mode;
		const uint8_t *input;
		size_t input_size;
		uint8_t *output;
		size_t output_size;
		const char *message;
		int32_t domain;
		int32_t code;
	} const cases[] = {
		{ nullptr, iv, 16, 0, input, 16, output, 16, "invalid context.", 'a', 1 },
		{ keyed.context, nullptr, 16, 0, input, 16, output, 16, "invalid initialization vector.", 'a', 1 },
		{ keyed.context, iv, 8, 0, input, 16, output, 16, "invalid initialization vector size value out of bounds.", 'a', 7 },
		{ keyed.context, iv, 16, 3, input, 16, output, 16, "unsupported mode.", 'a', 8 },
		{ keyed.context, iv, 16, 1, nullptr, 16, output, 16, "invalid input data.", 'a', 1 },
		{ keyed.context, iv, 16, 1, input, too_large, output, 16, "invalid input data size value exceeds maximum.", 'a', 4 },
		{ keyed.context, iv, 16, 1, input, 0, output, 16, "invalid input data size value too small.", 'a', 5 },
		{ keyed.context, iv, 16, 0, input, 24, output, 64, "invalid input data size value out of bounds.", 'a', 7 },
		{ keyed.context, iv, 16, 1, input, 16, nullptr, 16, "invalid output data.", 'a', 1 },
		{ keyed.context, iv, 16, 1, input, 16, output, too_large, "invalid output data size value exceeds maximum.", 'a', 4 },
		{ keyed.context, iv, 16, 0, input, 32, output, 16, "invalid ouput data size smaller than input data size.", 'r', 12 },
	};
	for( const auto &test_case : cases )
	{
		error_handle error;

		EXPECT_EQ( sigil_serpent_context_crypt_cbc( test_case.context, test_case.mode, test_case.iv, test_case.iv_size,
		            test_case.input, test_case.input_size, test_case.output, test_case.output_size, error.get() ), -1 );
		EXPECT_EQ( error.text(), std::string( "sigil_serpent_context_crypt_cbc: " ) + test_case.message + "\n" );
		EXPECT_TRUE( error.matches( test_case.domain, test_case.code ) );
	}
	// No refused call may write to the output.
	EXPECT_EQ( bytes( output, output + 64 ), bytes( 64, 0 ) );
}

} // namespace
