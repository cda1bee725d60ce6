/*
 * Serpent ECB and CBC on any input, against libgcrypt's Serpent. The first
 * byte picks the key size (bits 0-1, modulo 3), the mode (bit 2: CBC), in
 * place or into a separate buffer (bit 3) and the decryption group width
 * (bits 4-6); then come the key, a 16-byte initialization vector and the data
 * (at most 16 KiB, several of the groups decryption works on at a time).
 * - Our encryption gives libgcrypt's bytes.
 * - Our decryption of libgcrypt's encryption gives the data back, and our
 *   decryption of the data gives libgcrypt's decryption of it, at every group
 *   width.
 * - A size that is not a whole number of blocks is refused.
 *
 * The seed corpus is one file per first-byte choice (ECB and CBC, every key
 * size, in place, whole and partial blocks) followed by random bytes.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gcrypt.h>
#include <vector>

#include "cipher/serpent.h"

namespace {

constexpr size_t maximum_data_size = 16384;
constexpr size_t group_widths[]    = { 32, 16, 8, 4, 1, 32, 32, 32 };

/* libgcrypt's handles, one per key size and mode. */
class reference
{
public:
	reference()
	{
		if( gcry_check_version( nullptr ) == nullptr )
		{
			std::abort();
		}
		gcry_control( GCRYCTL_DISABLE_SECMEM, 0 );
		gcry_control( GCRYCTL_INITIALIZATION_FINISHED, 0 );

		constexpr int algorithms[] = { GCRY_CIPHER_SERPENT128, GCRY_CIPHER_SERPENT192, GCRY_CIPHER_SERPENT256 };

		for( int size = 0; size < 3; size++ )
		{
			for( int cbc = 0; cbc < 2; cbc++ )
			{
				if( gcry_cipher_open( &( handles_[ size ][ cbc ] ), algorithms[ size ],
				                      cbc != 0 ? GCRY_CIPHER_MODE_CBC : GCRY_CIPHER_MODE_ECB, 0 ) != 0 )
				{
					std::abort();
				}
			}
		}
	}

	reference( const reference & ) = delete;
	reference &operator=( const reference & ) = delete;

	~reference()
	{
		for( auto &pair : handles_ )
		{
			for( gcry_cipher_hd_t handle : pair )
			{
				gcry_cipher_close( handle );
			}
		}
	}

	/* Encrypts or decrypts size bytes into output. */
	void crypt( size_t key_size, bool cbc, bool encrypt, const uint8_t *key, const uint8_t *iv, const uint8_t *input,
	            size_t size, uint8_t *output ) const
	{
		gcry_cipher_hd_t handle = handles_[ ( key_size - 16 ) / 8 ][ cbc ? 1 : 0 ];

		if( gcry_cipher_setkey( handle, key, key_size ) != 0 || ( cbc && gcry_cipher_setiv( handle, iv, 16 ) != 0 )
		 || ( encrypt ? gcry_cipher_encrypt( handle, output, size, input, size )
		              : gcry_cipher_decrypt( handle, output, size, input, size ) ) != 0 )
		{
			std::abort();
		}
	}

private:
	gcry_cipher_hd_t handles_[ 3 ][ 2 ] = {};
};

const reference libgcrypt;

int crypt( sigil_serpent_context_t *context, bool cbc, int mode, const uint8_t *iv, const uint8_t *input, size_t size,
           uint8_t *output, mishap_error_t **error )
{
	return cbc ? sigil_serpent_context_crypt_cbc( context, mode, iv, 16, input, size, output, size, error )
	           : sigil_serpent_context_crypt_ecb( context, mode, input, size, output, size, error );
}

/* Our run into target, from a copy of input when in place. */
bool ours( sigil_serpent_context_t *context, bool cbc, int mode, bool in_place, const uint8_t *iv, const uint8_t *input,
           size_t size, std::vector<uint8_t> &target )
{
	mishap_error_t *error = nullptr;
	const uint8_t *source = input;

	target.assign( size + 1, 0 );

	if( in_place )
	{
		std::memcpy( target.data(), input, size );
		source = target.data();
	}
	const int result = crypt( context, cbc, mode, iv, source, size, target.data(), &error );

	mishap_error_free( &error );
	target.resize( size );
	return result == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 1 )
	{
		return 0;
	}
	const size_t key_size = 16 + 8 * ( data[ 0 ] % 4 % 3 );
	const bool cbc        = ( data[ 0 ] & 0x04 ) != 0;
	const bool in_place   = ( data[ 0 ] & 0x08 ) != 0;
	const size_t width    = group_widths[ ( data[ 0 ] >> 4 ) & 0x07 ];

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

	if( sigil_serpent_context_initialize( &context, nullptr ) != 1
	 || sigil_serpent_context_set_key( context, key, 8 * key_size, nullptr ) != 1 )
	{
		std::abort();
	}
	const bool whole_blocks = text_size >= 16 && text_size % 16 == 0;
	std::vector<uint8_t> encrypted;
	std::vector<uint8_t> decrypted;

	sigil_internal_serpent_set_group_blocks( width );

	if( ours( context, cbc, SIGIL_SERPENT_CRYPT_MODE_ENCRYPT, in_place, iv, text, text_size, encrypted ) != whole_blocks
	 || ours( context, cbc, SIGIL_SERPENT_CRYPT_MODE_DECRYPT, in_place, iv, text, text_size, decrypted ) != whole_blocks )
	{
		std::abort();
	}
	if( whole_blocks )
	{
		std::vector<uint8_t> expected( text_size );

		libgcrypt.crypt( key_size, cbc, true, key, iv, text, text_size, expected.data() );

		if( encrypted != expected )
		{
			std::abort();
		}
		libgcrypt.crypt( key_size, cbc, false, key, iv, text, text_size, expected.data() );

		if( decrypted != expected )
		{
			std::abort();
		}
		std::vector<uint8_t> round_trip;

		if( !ours( context, cbc, SIGIL_SERPENT_CRYPT_MODE_DECRYPT, !in_place, iv, encrypted.data(), text_size, round_trip )
		 || std::memcmp( round_trip.data(), text, text_size ) != 0 )
		{
			std::abort();
		}
	}
	sigil_internal_serpent_set_group_blocks( 32 );
	sigil_serpent_context_free( &context, nullptr );
	return 0;
}
