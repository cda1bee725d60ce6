/*
 * The Serpent block cipher (128-bit blocks; 128-, 192- or 256-bit keys; 32
 * rounds) with ECB and CBC modes over a buffer.
 *
 * Byte order: a block is four little-endian 32-bit words, byte 0 the least
 * significant byte of the first word; a key is read the same way, byte 0
 * lowest. These are the conventions of the NESSIE test vectors (the original
 * submission's reference code reads both in the opposite order).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

typedef struct sigil_serpent_context sigil_serpent_context_t;

/* The 33 round keys K0 to K32, four words each, already passed through their
 * S-boxes; nothing else is kept. */
inline constexpr int SIGIL_SERPENT_NUMBER_OF_ROUND_KEY_WORDS = 132;

struct sigil_serpent_context
{
	uint32_t round_keys[ SIGIL_SERPENT_NUMBER_OF_ROUND_KEY_WORDS ]; /* K_j in words 4j to 4j+3 */
};

/* The block size in bytes. */
inline constexpr size_t SIGIL_SERPENT_BLOCK_SIZE = 16;

enum SIGIL_SERPENT_CRYPT_MODES : int
{
	SIGIL_SERPENT_CRYPT_MODE_DECRYPT = 0,
	SIGIL_SERPENT_CRYPT_MODE_ENCRYPT = 1,
};

/* Creates a context of zero round keys; *context must be null. */
[[nodiscard]] int sigil_serpent_context_initialize(
	sigil_serpent_context_t **context,
	mishap_error_t **error );

/* Wipes the round keys, frees the context and sets *context to null. */
int sigil_serpent_context_free(
	sigil_serpent_context_t **context,
	mishap_error_t **error );

/* Computes the round keys of a 128-, 192- or 256-bit key. */
[[nodiscard]] int sigil_serpent_context_set_key(
	sigil_serpent_context_t *context,
	const uint8_t *key,
	size_t key_bit_size,
	mishap_error_t **error );

/* Encrypts the first 16 bytes of the input into the first 16 bytes of the
 * output; the two may be the same buffer. */
[[nodiscard]] int sigil_internal_serpent_context_encrypt_block(
	sigil_serpent_context_t *context,
	const uint8_t *input_data,
	size_t input_data_size,
	uint8_t *output_data,
	size_t output_data_size,
	mishap_error_t **error );

/* Decrypts the first 16 bytes of the input into the first 16 bytes of the
 * output; the two may be the same buffer. */
[[nodiscard]] int sigil_internal_serpent_context_decrypt_block(
	sigil_serpent_context_t *context,
	const uint8_t *input_data,
	size_t input_data_size,
	uint8_t *output_data,
	size_t output_data_size,
	mishap_error_t **error );

/* Encrypts or decrypts every 16-byte block independently. The input size must
 * be a whole number of blocks, at least one; input and output may be the same
 * buffer (but must not otherwise overlap). */
[[nodiscard]] int sigil_serpent_context_crypt_ecb(
	sigil_serpent_context_t *context,
	int mode,
	const uint8_t *input_data,
	size_t input_data_size,
	uint8_t *output_data,
	size_t output_data_size,
	mishap_error_t **error );

/* Encrypts or decrypts in cipher block chaining mode with a 16-byte
 * initialization vector, which is not changed. The input size must be a whole
 * number of blocks, at least one; input and output may be the same buffer
 * (but must not otherwise overlap). */
[[nodiscard]] int sigil_serpent_context_crypt_cbc(
	sigil_serpent_context_t *context,
	int mode,
	const uint8_t *initialization_vector,
	size_t initialization_vector_size,
	const uint8_t *input_data,
	size_t input_data_size,
	uint8_t *output_data,
	size_t output_data_size,
	mishap_error_t **error );

/* Limits ECB and CBC decryption to SIMD groups of at most blocks blocks (32,
 * 16, 8 or 4; 1: block by block), within what the processor offers, and
 * returns the group size now in effect (the widest is the default). Every
 * width gives the same results; tests and benchmarks use this to reach each
 * one. */
size_t sigil_internal_serpent_set_group_blocks(
	size_t blocks );
