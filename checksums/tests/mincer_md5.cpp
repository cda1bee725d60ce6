/*
 * The digest library: known digests, RFC 2202 HMAC-MD5, the reused one-shot
 * context, the argument tests in order and the messages a failed one-shot
 * digest leaves behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "checksums/mincer_md5.h"
#include "core/mishap_error.h"

namespace {

// Formats a digest as lowercase hex text. The buffer holds two characters per byte plus the
// terminating NUL, which digest_hash_copy_to_string requires: a 32-character buffer for 16 bytes
// is refused further down. The std::string is built up to that NUL.
std::string text_of( const uint8_t *digest, size_t size = MINCER_MD5_HASH_SIZE )
{
	std::vector<char> text( 2 * size + 1 );
	EXPECT_EQ( digest_hash_copy_to_string( digest, size, text.data(), text.size(), nullptr ), 1 );
	return text.data();
}

// One-shot MD5 of data as hex text. A failed call is reported through EXPECT_EQ without stopping
// the test.
std::string md5_of( const std::vector<uint8_t> &data )
{
	uint8_t digest[ MINCER_MD5_HASH_SIZE ];
	EXPECT_EQ( mincer_md5_calculate( data.data(), data.size(), digest, sizeof( digest ), nullptr ), 1 );
	return text_of( digest );
}

// Copies every message of an error in stored order. A null error yields an empty list, so a call
// that unexpectedly succeeded shows up as a mismatch rather than a crash.
std::vector<std::string> messages_of( mishap_error_t *error )
{
	std::vector<std::string> messages;
	for( int index = 0; error != nullptr && index < error->number_of_messages; index++ )
	{
		messages.emplace_back( error->messages[ index ] );
	}
	return messages;
}

TEST( MincerMd5, KnownDigests )
{
	const uint8_t byte = 0;
	uint8_t digest[ MINCER_MD5_HASH_SIZE ];

	// A real pointer is passed with size 0 because a null buffer is refused even when empty, as
	// the failure test shows. The expected text is the well-known MD5 of no input.
	ASSERT_EQ( mincer_md5_calculate( &byte, 0, digest, sizeof( digest ), nullptr ), 1 );
	EXPECT_EQ( text_of( digest ), "d41d8cd98f00b204e9800998ecf8427e" );
	// 512 zero bytes fill exactly eight 64-byte MD5 blocks, so the padding takes a block of its
	// own.
	EXPECT_EQ( md5_of( std::vector<uint8_t>( 512, 0 ) ), "bf619eac0cdf3f68d496ea9344137e8b" );
	/* Repeated one-shot digests on the reused context stay independent. */
	EXPECT_EQ( md5_of( { 'a', 'b', 'c' } ), "900150983cd24fb0d6963f7d28e17f72" );
	EXPECT_EQ( md5_of( { 'a', 'b', 'c' } ), "900150983cd24fb0d6963f7d28e17f72" );
	EXPECT_EQ( md5_of( std::vector<uint8_t>( 512, 0 ) ), "bf619eac0cdf3f68d496ea9344137e8b" );
}

TEST( MincerMd5, HmacRfc2202 )
{
	struct hmac_case
	{
		std::vector<uint8_t> key;
		std::string data;
		const char *expected;
	};
	// The 25-byte key 0x01, 0x02, ..., 0x19 of the fourth case.
	std::vector<uint8_t> counting_key;
	for( uint8_t value = 1; value <= 25; value++ )
	{
		counting_key.push_back( value );
	}
	// The last two cases use 80-byte keys, longer than the 64-byte MD5 block, so the key is
	// digested before use. The third and fourth cases use 50 bytes of one repeated value as data.
	const hmac_case cases[] = {
		{ std::vector<uint8_t>( 16, 0x0b ), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d" },
		{ { 'J', 'e', 'f', 'e' }, "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738" },
		{ std::vector<uint8_t>( 16, 0xaa ), std::string( 50, '\xdd' ), "56be34521d144c88dbb8c733f0e8b3f6" },
		{ counting_key, std::string( 50, '\xcd' ), "697eaf0aca3a3aea3a75164746ffaa79" },
		{ std::vector<uint8_t>( 16, 0x0c ), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c" },
		{ std::vector<uint8_t>( 80, 0xaa ), "Test Using Larger Than Block-Size Key - Hash Key First",
		  "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd" },
		{ std::vector<uint8_t>( 80, 0xaa ),
		  "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
		  "6f630fad67cda0ee1fb1f562db3aa53e" },
	};
	for( const auto &test : cases )
	{
		uint8_t hmac[ MINCER_MD5_HASH_SIZE ];

		// The data is held as chars in a std::string, hence the cast to bytes. The output buffer
		// is exactly the 16-byte digest size.
		ASSERT_EQ( mincer_md5_calculate_hmac( test.key.data(), test.key.size(),
		            reinterpret_cast<const uint8_t *>( test.data.data() ), test.data.size(), hmac, sizeof( hmac ), nullptr ),
		 1 );
		// The data text is printed on a mismatch to name the failing case.
		EXPECT_EQ( text_of( hmac ), test.expected ) << test.data;
	}
}

TEST( MincerMd5, OneShotFailuresLeaveTheCalleeMessageThenTheirOwn )
{
	uint8_t digest[ MINCER_MD5_HASH_SIZE ];
	const uint8_t byte  = 0;
	mishap_error_t *error = nullptr;

	// A null buffer with size 0 already fails inside the update step. Messages run from the
	// innermost call outward.
	EXPECT_EQ( mincer_md5_calculate( nullptr, 0, digest, sizeof( digest ), &error ), -1 );
	EXPECT_EQ( messages_of( error ), ( std::vector<std::string> { "mincer_md5_update: invalid buffer.",
	                                   "mincer_md5_calculate: unable to update context." } ) );
	mishap_error_free( &error );

	// Here the update succeeds, and a 15-byte output, one short of the digest, fails at finalize.
	// The domain and code checked next are those of that innermost failure, not of the message
	// that calculate adds.
	EXPECT_EQ( mincer_md5_calculate( &byte, 1, digest, 15, &error ), -1 );
	EXPECT_EQ( messages_of( error ), ( std::vector<std::string> { "mincer_md5_finalize: invalid hash size value too small.",
	                                   "mincer_md5_calculate: unable to finalize context." } ) );
	EXPECT_EQ( error->domain, MISHAP_ERROR_DOMAIN_ARGUMENTS );
	EXPECT_EQ( error->code, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL );
	mishap_error_free( &error );

	/* A failure drops the reused context; the next digest is still right. */
	EXPECT_EQ( md5_of( { 'a', 'b', 'c' } ), "900150983cd24fb0d6963f7d28e17f72" );
}

TEST( MincerMd5, ContextLifecycleAndArgumentTests )
{
	mincer_md5_context_t *context = nullptr;
	mishap_error_t *error         = nullptr;
	uint8_t digest[ MINCER_MD5_HASH_SIZE ];
	const uint8_t byte = 'a';

	EXPECT_EQ( mincer_md5_initialize( nullptr, &error ), -1 );
	EXPECT_EQ( messages_of( error ), std::vector<std::string> { "mincer_md5_initialize: invalid context." } );
	mishap_error_free( &error );

	ASSERT_EQ( mincer_md5_initialize( &context, nullptr ), 1 );
	mincer_md5_context_t *existing = context;
	// A second initialize on a context that is already set fails and leaves the pointer as it was.
	EXPECT_EQ( mincer_md5_initialize( &context, &error ), -1 );
	EXPECT_EQ( context, existing );
	EXPECT_EQ( error->domain, MISHAP_ERROR_DOMAIN_RUNTIME );
	EXPECT_EQ( error->code, MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET );
	EXPECT_EQ( messages_of( error ),
	 std::vector<std::string> { "mincer_md5_initialize: invalid context value already set." } );
	mishap_error_free( &error );

	struct argument_case
	{
		std::function<int( mishap_error_t ** )> call;
		const char *message;
	};
	// Each case calls the function directly, so exactly one message is expected. Where several
	// arguments are bad, the earlier one is reported. digest_hash_copy_to_string reports the
	// digest, then its size, then the string, since the string is null in all three of its cases.
	const argument_case cases[] = {
		{ [ & ]( mishap_error_t **handle ) { return mincer_md5_update( nullptr, &byte, 1, handle ); }, "mincer_md5_update: invalid context." },
		{ [ & ]( mishap_error_t **handle ) { return mincer_md5_update( context, nullptr, 0, handle ); }, "mincer_md5_update: invalid buffer." },
		{ [ & ]( mishap_error_t **handle ) { return mincer_md5_update( context, &byte, static_cast<size_t>( INT64_MAX ) + 1, handle ); },
		  "mincer_md5_update: invalid size value exceeds maximum." },
		{ [ & ]( mishap_error_t **handle ) { return mincer_md5_finalize( nullptr, digest, 16, handle ); }, "mincer_md5_finalize: invalid context." },
		{ [ & ]( mishap_error_t **handle ) { return mincer_md5_finalize( context, nullptr, 16, handle ); }, "mincer_md5_finalize: invalid hash." },
		{ [ & ]( mishap_error_t **handle ) { return mincer_md5_finalize( context, digest, static_cast<size_t>( INT64_MAX ) + 1, handle ); },
		  "mincer_md5_finalize: invalid hash size value exceeds maximum." },
		{ [ & ]( mishap_error_t **handle ) { return mincer_md5_finalize( context, digest, 15, handle ); }, "mincer_md5_finalize: invalid hash size value too small." },
		{ [ & ]( mishap_error_t **handle ) { return mincer_md5_free( nullptr, handle ); }, "mincer_md5_free: invalid context." },
		{ [ & ]( mishap_error_t **handle ) { return digest_hash_copy_to_string( nullptr, 16, nullptr, 33, handle ); }, "digest_hash_copy_to_string: invalid digest hash." },
		{ [ & ]( mishap_error_t **handle ) { return digest_hash_copy_to_string( digest, static_cast<size_t>( INT64_MAX ) + 1, nullptr, 33, handle ); },
		  "digest_hash_copy_to_string: invalid digest hash size value exceeds maximum." },
		{ [ & ]( mishap_error_t **handle ) { return digest_hash_copy_to_string( digest, 16, nullptr, 33, handle ); }, "digest_hash_copy_to_string: invalid string." },
		{ [ & ]( mishap_error_t **handle ) { return mincer_md5_calculate_hmac( nullptr, 1, &byte, 1, digest, 16, handle ); }, "mincer_md5_calculate_hmac: invalid key." },
		{ [ & ]( mishap_error_t **handle ) { return mincer_md5_calculate_hmac( &byte, static_cast<size_t>( INT64_MAX ) + 1, &byte, 1, digest, 16, handle ); },
		  "mincer_md5_calculate_hmac: invalid key size value exceeds maximum." },
		{ [ & ]( mishap_error_t **handle ) { return mincer_md5_calculate_hmac( &byte, 1, &byte, 1, digest, 15, handle ); },
		  "mincer_md5_calculate_hmac: invalid HMAC size value too small." },
	};
	for( const auto &argument : cases )
	{
		EXPECT_EQ( argument.call( &error ), -1 ) << argument.message;
		ASSERT_NE( error, nullptr );
		EXPECT_EQ( error->number_of_messages, 1 );
		EXPECT_STREQ( error->messages[ 0 ], argument.message );
		mishap_error_free( &error );
	}
	char text[ 33 ];
	EXPECT_EQ( digest_hash_copy_to_string( digest, 16, text, 32, &error ), -1 );
	EXPECT_EQ( messages_of( error ), std::vector<std::string> { "digest_hash_copy_to_string: string too small." } );
	mishap_error_free( &error );

	/* Size 0 leaves the context as it was; the digest is still that of "a". */
	ASSERT_EQ( mincer_md5_update( context, &byte, 0, nullptr ), 1 );
	// None of the failed update or finalize calls above fed data into the context. After this one
	// byte, the digest is that of "a" alone.
	ASSERT_EQ( mincer_md5_update( context, &byte, 1, nullptr ), 1 );
	ASSERT_EQ( mincer_md5_finalize( context, digest, sizeof( digest ), nullptr ), 1 );
	EXPECT_EQ( text_of( digest ), "0cc175b9c0f1b6a831c399e269772661" );

	// Freeing sets the caller's pointer to null. Freeing through a pointer that already holds null
	// succeeds, while a null handle itself is refused in the cases above.
	ASSERT_EQ( mincer_md5_free( &context, nullptr ), 1 );
	EXPECT_EQ( context, nullptr );
	EXPECT_EQ( mincer_md5_free( &context, nullptr ), 1 );

	/* An HMAC whose data is missing fails in the inner digest's update. */
	EXPECT_EQ( mincer_md5_calculate_hmac( &byte, 1, nullptr, 0, digest, 16, &error ), -1 );
	// The update's message comes first and the HMAC's own second, with no other message between.
	EXPECT_EQ( messages_of( error ), ( std::vector<std::string> { "mincer_md5_update: invalid buffer.",
	                                   "mincer_md5_calculate_hmac: unable to update context." } ) );
	mishap_error_free( &error );
}

} // namespace
