/*
 * MD5 and HMAC-MD5 of memory buffers, on libcrypto's EVP interface, in the
 * suite's calling convention: handles, results 1 or -1, messages in the error
 * object.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

/* The size of an MD5 digest and of the HMAC-MD5 block. */
inline constexpr size_t MINCER_MD5_HASH_SIZE     = 16;
inline constexpr size_t MINCER_MD5_HMAC_BLOCK_SIZE = 64;

typedef struct mincer_md5_context mincer_md5_context_t;

/* Creates an initialised context in a null handle. */
[[nodiscard]] int mincer_md5_initialize(
	mincer_md5_context_t **context,
	mishap_error_t **error );

/* Releases the context, if any, and sets the handle to null. */
int mincer_md5_free(
	mincer_md5_context_t **context,
	mishap_error_t **error );

[[nodiscard]] int mincer_md5_update(
	mincer_md5_context_t *context,
	const uint8_t *buffer,
	size_t size,
	mishap_error_t **error );

/* Writes the 16-byte digest to the start of hash, which holds hash_size bytes. */
[[nodiscard]] int mincer_md5_finalize(
	mincer_md5_context_t *context,
	uint8_t *hash,
	size_t hash_size,
	mishap_error_t **error );

/* The MD5 of one buffer. */
[[nodiscard]] int mincer_md5_calculate(
	const uint8_t *buffer,
	size_t size,
	uint8_t *hash,
	size_t hash_size,
	mishap_error_t **error );

/* HMAC-MD5 (RFC 2104) of the data under the key. */
[[nodiscard]] int mincer_md5_calculate_hmac(
	const uint8_t *key,
	size_t key_size,
	const uint8_t *data,
	size_t data_size,
	uint8_t *hmac,
	size_t hmac_size,
	mishap_error_t **error );

/* Writes the digest as lower-case hexadecimal text with a terminating NUL;
 * the string must hold 2 * digest_size + 1 characters. */
[[nodiscard]] int digest_hash_copy_to_string(
	const uint8_t *digest_hash,
	size_t digest_hash_size,
	char *string,
	size_t string_size,
	mishap_error_t **error );
