/*
 * Serpent ECB and CBC on any input: the first byte picks the key size and
 * the mode, then come the key, a 16-byte initialization vector and the data
 * (at most 16 KiB, several of the runs CBC decryption saves at a time).
 * Encryption followed by decryption must give the data back, in place and
 * into a separate buffer, ECB encryption must give the same bytes on the
 * widest vectors and block by block, and a size that is not a whole number of
 * blocks must be refused.
 *
 * The seed corpus is one file per first-byte choice (ECB and CBC, every key
 * size, in place, whole and partial blocks) followed by random bytes.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cipher/serpent.h"

namespace {

constexpr size_t maximum_data_size = 16384;

volatile uint8_t sink;

int crypt( sigil_serpent_context_t *context, bool cbc, int mode, const uint8_t *iv, const uint8_t *input, size_t size,
           uint8_t *output, mishap_error_t **error )
{
	return cbc ? sigil_serpent_context_crypt_cbc( context, mode, iv, 16, input, size, output, size, error )
	           : sigil_serpent_context_crypt_ecb( context, mode, input, size, output, size, error );
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 1 )
	{
		return 0;
	}
	const size_t key_size = 16 + 8 * ( data[ 0 ] % 3 );
	const bool cbc        = ( data[ 0 ] & 0x04 ) != 0;
	const bool in_place   = ( data[ 0 ] & 0x08 ) != 0;

	if( size < 1 + key_size + 16 )
	{
		return 0;
	}
	const uint8_t *key  = data + 1;
	const uint8_t *iv   = key + key_size;
	const uint8_t *text = iv + 16;
	size_t text_size    = size - ( 1 + key_size + 16 );

	if( text_size > maximum_data_size )
	{
		text_size = maximum_data_size;
	}
	sigil_serpent_context_t *context = nullptr;
	mishap_error_t *error            = nullptr;

	if( sigil_serpent_context_initialize( &context, &error ) != 1
	 || sigil_serpent_context_set_key( context, key, 8 * key_size, &error ) != 1 )
	{
		std::abort();
	}
	std::vector<uint8_t> encrypted( text_size + 1 );
	std::vector<uint8_t> decrypted( text_size + 1 );
	const bool whole_blocks = text_size >= 16 && text_size % 16 == 0;

	int result = crypt( context, cbc, SIGIL_SERPENT_CRYPT_MODE_ENCRYPT, iv, text, text_size, encrypted.data(), &error );

	if( result != ( whole_blocks ? 1 : -1 ) )
	{
		std::abort();
	}
	mishap_error_free( &error );

	if( whole_blocks && !cbc )
	{
		sigil_internal_serpent_set_group_blocks( 1 );
		result = crypt( context, cbc, SIGIL_SERPENT_CRYPT_MODE_ENCRYPT, iv, text, text_size, decrypted.data(), &error );
		sigil_internal_serpent_set_group_blocks( 32 );

		if( result != 1 || std::memcmp( decrypted.data(), encrypted.data(), text_size ) != 0 )
		{
			std::abort();
		}
	}
	if( whole_blocks )
	{
		uint8_t *target = decrypted.data();
		const uint8_t *source = encrypted.data();

		if( in_place )
		{
			std::memcpy( target, source, text_size );
			source = target;
		}
		if( crypt( context, cbc, SIGIL_SERPENT_CRYPT_MODE_DECRYPT, iv, source, text_size, target, &error ) != 1
		 || std::memcmp( decrypted.data(), text, text_size ) != 0 )
		{
			std::abort();
		}
		uint8_t folded = 0;

		for( size_t index = 0; index < text_size; index++ )
		{
			folded ^= encrypted[ index ];
		}
		sink = folded;
	}
	sigil_serpent_context_free( &context, nullptr );
	mishap_error_free( &error );

	return 0;
}
