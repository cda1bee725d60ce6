/*
 * The digest library: MD5 contexts on libcrypto's EVP interface (the MD5_*
 * functions are deprecated in OpenSSL 3), one-shot digests, HMAC-MD5 and the
 * text form of a digest.
 *
 * OpenSSL 3 looks the algorithm up in its providers on every initialisation
 * given the legacy EVP_md5() object; fetching it once and reusing one context
 * for the one-shot digests keeps the cost per block of a block analyser close
 * to that of the compression function itself.
 */
#include "checksums/mincer_md5.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "checksums/checksum_arguments.h"

// Handle behind mincer_md5_context_t: calloc'd by mincer_md5_initialize around one EVP digest
// context and released, with that context, by mincer_md5_free.
struct mincer_md5_context
{
	// Created by EVP_MD_CTX_new in mincer_md5_initialize and freed only by EVP_MD_CTX_free in
	// mincer_md5_free; never shared between handles.
	EVP_MD_CTX *digest_context; /* owned */
};

namespace {

/* MD5 fetched from the default provider once per process; null when it is not
 * available, which makes every initialisation fail. */
const EVP_MD *md5_algorithm()
{
	// Lets the unique_ptr release the fetched algorithm with EVP_MD_free when static objects are
	// destroyed.
	struct algorithm_deleter
	{
		void operator()( EVP_MD *algorithm ) const noexcept { EVP_MD_free( algorithm ); }
	};
	// A function-local static is initialised once, even with several threads calling; if the fetch
	// fails the null result is kept and never retried, so every later reset fails too.
	static const std::unique_ptr<EVP_MD, algorithm_deleter> algorithm( EVP_MD_fetch( nullptr, "MD5", nullptr ) );

	return algorithm.get();
}

/* Starts a new digest in the context, also one used before. */
bool context_reset( mincer_md5_context_t *context )
{
	// EVP_DigestInit_ex2 throws away any earlier or finalised state of the context, which is what
	// lets mincer_md5_calculate reuse one context for every block.
	const EVP_MD *algorithm = md5_algorithm();

	return algorithm != nullptr && EVP_DigestInit_ex2( context->digest_context, algorithm, nullptr ) == 1;
}

/* The context behind the one-shot digests, kept between calls (reset each
 * time) and released when the thread ends, before libcrypto cleans up. */
struct reused_context
{
	// Null before the thread's first one-shot digest and again after any failed one.
	mincer_md5_context_t *context = nullptr;

	// mincer_md5_free returns 1 on a null handle, so a thread that never digested anything ends
	// without work.
	~reused_context() { mincer_md5_free( &context, nullptr ); }
};

// One per thread, so concurrent callers of mincer_md5_calculate never share EVP state.
thread_local reused_context one_shot_context;

/* Key blocks and pads are cleared with a call the optimiser keeps. */
struct secret_block
{
	// Exactly MINCER_MD5_HMAC_BLOCK_SIZE bytes once allocate succeeds, which is the length the
	// destructor cleanses; malloc leaves them undefined until written.
	uint8_t *data = nullptr;

	secret_block() = default;
	// Copies are deleted so that two objects never cleanse and free the same buffer.
	secret_block( const secret_block & ) = delete;
	secret_block &operator=( const secret_block & ) = delete;
	// Runs on every early return of the HMAC code, so each block already allocated is wiped and
	// freed whatever step failed.
	~secret_block()
	{
		if( data != nullptr )
		{
			OPENSSL_cleanse( data, MINCER_MD5_HMAC_BLOCK_SIZE );
			std::free( data );
		}
	}
	bool allocate() { return ( data = static_cast<uint8_t *>( std::malloc( MINCER_MD5_HMAC_BLOCK_SIZE ) ) ) != nullptr; }
};

/* The steps of one digest, each failure with the message of its kind. */
enum class digest_step { initialize, update, finalize, free };

// Adds the step's own message after whatever the failing callee reported; a failed free shares the
// finalize error code but has its own text.
void set_step_error( mishap_error_t **error, const char *function, digest_step step )
{
	switch( step )
	{
		case digest_step::initialize:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
			 "%s: unable to initialize context.", function );
			break;
		case digest_step::update:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
			 "%s: unable to update context.", function );
			break;
		case digest_step::finalize:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
			 "%s: unable to finalize context.", function );
			break;
		case digest_step::free:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
			 "%s: unable to free context.", function );
			break;
	}
}

/* One MD5 over up to two buffers into hash, on a context of its own. */
int digest_with_new_context(
	const char *function,
	const uint8_t *first,
	size_t first_size,
	const uint8_t *second,
	size_t second_size,
	uint8_t *hash,
	size_t hash_size,
	mishap_error_t **error )
{
	// A context of its own, so nested use from the HMAC code leaves the thread's one-shot context
	// alone; second must be non-null even when second_size is 0, because update checks the buffer
	// before the size.
	mincer_md5_context_t *context = nullptr;

	auto fail = [ & ]( digest_step step ) {
		set_step_error( error, function, step );
		mincer_md5_free( &context, nullptr );
		return -1;
	};
	// Needs the handle to be null, which the declaration above guarantees.
	if( mincer_md5_initialize( &context, error ) != 1 )
	{
		return fail( digest_step::initialize );
	}
	if( mincer_md5_update( context, first, first_size, error ) != 1
	 || mincer_md5_update( context, second, second_size, error ) != 1 )
	{
		return fail( digest_step::update );
	}
	if( mincer_md5_finalize( context, hash, hash_size, error ) != 1 )
	{
		return fail( digest_step::finalize );
	}
	if( mincer_md5_free( &context, error ) != 1 )
	{
		return fail( digest_step::free );
	}
	return 1;
}

} // namespace

int mincer_md5_initialize(
	mincer_md5_context_t **context,
	mishap_error_t **error )
{
	static const char *function = "mincer_md5_initialize";

	if( context == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid context.", function );
		return -1;
	}
	if( *context != nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET,
		 "%s: invalid context value already set.", function );
		return -1;
	}
	// calloc zeroes the struct, so digest_context is null until EVP_MD_CTX_new succeeds.
	auto *new_context = static_cast<mincer_md5_context_t *>( std::calloc( 1, sizeof( mincer_md5_context_t ) ) );

	if( new_context != nullptr )
	{
		new_context->digest_context = EVP_MD_CTX_new();
	}
	if( new_context == nullptr || new_context->digest_context == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create context.", function );
		// free on a null pointer does nothing, so both failure causes share this path.
		std::free( new_context );
		return -1;
	}
	// Fails when MD5 could not be fetched, so no handle is ever returned uninitialised.
	if( !context_reset( new_context ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to initialize context.", function );
		// Releases the EVP context as well as the struct.
		mincer_md5_free( &new_context, nullptr );
		return -1;
	}
	*context = new_context;

	return 1;
}

int mincer_md5_free(
	mincer_md5_context_t **context,
	mishap_error_t **error )
{
	static const char *function = "mincer_md5_free";

	if( context == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid context.", function );
		return -1;
	}
	// A null handle is a no-op returning 1, so freeing the same handle twice does no harm.
	if( *context != nullptr )
	{
		mincer_md5_context_t *old_context = *context;

		*context = nullptr;

		/* EVP_MD_CTX_free clears the MD5 state before it releases it. */
		EVP_MD_CTX_free( old_context->digest_context );
		std::free( old_context );
	}
	return 1;
}

int mincer_md5_update(
	mincer_md5_context_t *context,
	const uint8_t *buffer,
	size_t size,
	mishap_error_t **error )
{
	static const char *function = "mincer_md5_update";

	if( context == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid context.", function );
		return -1;
	}
	if( buffer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid buffer.", function );
		return -1;
	}
	// The same cap on sizes as the other functions here; a size of 0 still needs a non-null
	// buffer, because the checks run in this order.
	if( size > checksums::maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid size value exceeds maximum.", function );
		return -1;
	}
	// Nothing to add: EVP is not called, and the digest stays that of the data given so far.
	if( size == 0 )
	{
		return 1;
	}
	if( EVP_DigestUpdate( context->digest_context, buffer, size ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to update context.", function );
		return -1;
	}
	return 1;
}

int mincer_md5_finalize(
	mincer_md5_context_t *context,
	uint8_t *hash,
	size_t hash_size,
	mishap_error_t **error )
{
	static const char *function = "mincer_md5_finalize";

	if( context == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid context.", function );
		return -1;
	}
	if( hash == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid hash.", function );
		return -1;
	}
	if( hash_size > checksums::maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid hash size value exceeds maximum.", function );
		return -1;
	}
	// Only the first 16 bytes are written; any bytes after them are left as they were.
	if( hash_size < MINCER_MD5_HASH_SIZE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid hash size value too small.", function );
		return -1;
	}
	// The context is finalised after this; a further digest needs a reset first, as
	// mincer_md5_calculate does.
	if( EVP_DigestFinal_ex( context->digest_context, hash, nullptr ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_FINALIZE_FAILED,
		 "%s: unable to finalize context.", function );
		return -1;
	}
	return 1;
}

int mincer_md5_calculate(
	const uint8_t *buffer,
	size_t size,
	uint8_t *hash,
	size_t hash_size,
	mishap_error_t **error )
{
	static const char *function = "mincer_md5_calculate";

	// A reference, so that fail's mincer_md5_free also clears the kept thread-local handle.
	mincer_md5_context_t *&context = one_shot_context.context;

	/* After a failure the context is released, so that the next call starts
	 * from a new one. */
	auto fail = [ & ]( digest_step step ) {
		set_step_error( error, function, step );
		mincer_md5_free( &context, nullptr );
		return -1;
	};
	// First call on a thread creates the context; later calls only reset it. Two blocks digested
	// on one thread allocate one context, not two.
	if( context == nullptr )
	{
		if( mincer_md5_initialize( &context, error ) != 1 )
		{
			return fail( digest_step::initialize );
		}
	}
	else if( !context_reset( context ) )
	{
		return fail( digest_step::initialize );
	}
	// With size 0 and a non-null buffer this yields the MD5 of empty input.
	if( mincer_md5_update( context, buffer, size, error ) != 1 )
	{
		return fail( digest_step::update );
	}
	if( mincer_md5_finalize( context, hash, hash_size, error ) != 1 )
	{
		return fail( digest_step::finalize );
	}
	return 1;
}

int mincer_md5_calculate_hmac(
	const uint8_t *key,
	size_t key_size,
	const uint8_t *data,
	size_t data_size,
	uint8_t *hmac,
	size_t hmac_size,
	mishap_error_t **error )
{
	static const char *function = "mincer_md5_calculate_hmac";

	if( key == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid key.", function );
		return -1;
	}
	if( key_size > checksums::maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid key size value exceeds maximum.", function );
		return -1;
	}
	// Only the lower bound is checked here; an oversized hmac_size is rejected by
	// mincer_md5_finalize inside the digest calls.
	if( hmac_size < MINCER_MD5_HASH_SIZE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid HMAC size value too small.", function );
		return -1;
	}
	secret_block key_block;
	secret_block inner_padding;
	secret_block outer_padding;

	if( !key_block.allocate() )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create key data.", function );
		return -1;
	}
	// Zero filling pads a short key to the block: a 3-byte key leaves bytes 3 to 63 at 0, so those
	// pad bytes become 0x36 and 0x5c.
	std::memset( key_block.data, 0, MINCER_MD5_HMAC_BLOCK_SIZE );

	/* A key longer than the block is replaced by its digest. */
	if( key_size > MINCER_MD5_HMAC_BLOCK_SIZE )
	{
		// The 16-byte digest lands in the start of the zeroed block, leaving bytes 16 to 63 zero;
		// key with size 0 stands for the second buffer because update rejects null.
		if( digest_with_new_context( function, key, key_size, key, 0, key_block.data, MINCER_MD5_HASH_SIZE, error )
		 != 1 )
		{
			return -1;
		}
	}
	else if( key_size > 0 )
	{
		std::memcpy( key_block.data, key, key_size );
	}
	if( !inner_padding.allocate() )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create inner padding.", function );
		return -1;
	}
	if( !outer_padding.allocate() )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to create outer padding.", function );
		return -1;
	}
	// Every byte of both pads is written here, so their unset malloc contents are never read.
	for( size_t index = 0; index < MINCER_MD5_HMAC_BLOCK_SIZE; index++ )
	{
		inner_padding.data[ index ] = 0x36 ^ key_block.data[ index ];
		outer_padding.data[ index ] = 0x5c ^ key_block.data[ index ];
	}
	/* The inner digest waits in the HMAC buffer for the outer one. */
	if( digest_with_new_context( function, inner_padding.data, MINCER_MD5_HMAC_BLOCK_SIZE, data, data_size, hmac,
	     hmac_size, error )
	 != 1 )
	{
		return -1;
	}
	// Update reads the 16-byte inner digest from hmac before finalize overwrites the same buffer
	// with the outer digest.
	if( digest_with_new_context( function, outer_padding.data, MINCER_MD5_HMAC_BLOCK_SIZE, hmac, MINCER_MD5_HASH_SIZE,
	     hmac, hmac_size, error )
	 != 1 )
	{
		return -1;
	}
	return 1;
}

int digest_hash_copy_to_string(
	const uint8_t *digest_hash,
	size_t digest_hash_size,
	char *string,
	size_t string_size,
	mishap_error_t **error )
{
	static const char *function = "digest_hash_copy_to_string";

	if( digest_hash == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid digest hash.", function );
		return -1;
	}
	if( digest_hash_size > checksums::maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid digest hash size value exceeds maximum.", function );
		return -1;
	}
	if( string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid string.", function );
		return -1;
	}
	if( string_size > checksums::maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid string size value exceeds maximum.", function );
		return -1;
	}
	/* Both sizes are at most 2^63 - 1, so 2 n + 1 cannot wrap. */
	if( string_size < 2 * digest_hash_size + 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: string too small.", function );
		return -1;
	}
	constexpr char digits[] = "0123456789abcdef";

	// High nibble first: the byte 0xa7 becomes the characters a and 7.
	for( size_t index = 0; index < digest_hash_size; index++ )
	{
		string[ 2 * index ]     = digits[ digest_hash[ index ] >> 4 ];
		string[ 2 * index + 1 ] = digits[ digest_hash[ index ] & 0x0f ];
	}
	// With 16 digest bytes the NUL goes to index 32, so the string needs 33 characters, as the
	// size check above requires.
	string[ 2 * digest_hash_size ] = 0;

	return 1;
}
