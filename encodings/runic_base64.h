/*
 * Base64 streams (RFC 4648, standard or URL and file-name safe alphabet):
 * character to sixtet, one group of four characters (a 24-bit triplet) read
 * or written under four padding modes, up to three bytes packed into a
 * triplet and back, and whole streams decoded (size, then copy) or encoded
 * (size, then copy at an index). The variant word and the flags byte are
 * those of runic_base_n.h.
 *
 * Padding modes: 1 none ('=' rejected, short groups of 2 or 3 characters),
 * 2 optional (short groups or '=' accepted, none written), 3 required ('='
 * written and expected), 4 lenient (as 2, and a character outside the
 * alphabet in the 3rd or 4th position counts as padding; UTF-7 uses it).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

enum RUNIC_BASE64_VARIANTS : uint32_t
{
	RUNIC_BASE64_VARIANT_CHARACTER_LIMIT_NONE         = 0x00000000UL,
	RUNIC_BASE64_VARIANT_CHARACTER_LIMIT_64           = 0x00000040UL,
	RUNIC_BASE64_VARIANT_CHARACTER_LIMIT_76           = 0x0000004cUL,

	RUNIC_BASE64_VARIANT_ALPHABET_NORMAL              = 0x00010000UL,
	RUNIC_BASE64_VARIANT_ALPHABET_URL                 = 0x00020000UL,

	RUNIC_BASE64_VARIANT_PADDING_NONE                 = 0x01000000UL,
	RUNIC_BASE64_VARIANT_PADDING_OPTIONAL             = 0x02000000UL,
	RUNIC_BASE64_VARIANT_PADDING_REQUIRED             = 0x03000000UL,
	RUNIC_BASE64_VARIANT_PADDING_LENIENT              = 0x04000000UL,

	RUNIC_BASE64_VARIANT_ENCODING_BYTE_STREAM         = 0x00000000UL,
	RUNIC_BASE64_VARIANT_ENCODING_UTF16_BIG_ENDIAN    = 0x10000000UL,
	RUNIC_BASE64_VARIANT_ENCODING_UTF16_LITTLE_ENDIAN = 0x20000000UL,
	RUNIC_BASE64_VARIANT_ENCODING_UTF32_BIG_ENDIAN    = 0x30000000UL,
	RUNIC_BASE64_VARIANT_ENCODING_UTF32_LITTLE_ENDIAN = 0x40000000UL,
};

enum RUNIC_BASE64_FLAGS : uint8_t
{
	RUNIC_BASE64_FLAG_STRIP_WHITESPACE = 0x01,
};

/* 1 and the sixtet when the character is in the alphabet, 0 when it is not,
 * -1 on an argument failure. */
[[nodiscard]] int runic_base64_character_copy_to_sixtet(
	uint32_t base64_character,
	uint8_t *base64_sixtet,
	uint32_t base64_variant,
	mishap_error_t **error );

[[nodiscard]] int runic_base64_triplet_copy_from_base64_stream(
	uint32_t *base64_triplet,
	const uint8_t *base64_stream,
	size_t base64_stream_size,
	size_t *base64_stream_index,
	uint8_t *padding_size,
	uint32_t base64_variant,
	mishap_error_t **error );

[[nodiscard]] int runic_base64_triplet_copy_to_base64_stream(
	uint32_t base64_triplet,
	uint8_t *base64_stream,
	size_t base64_stream_size,
	size_t *base64_stream_index,
	uint8_t padding_size,
	uint32_t base64_variant,
	mishap_error_t **error );

[[nodiscard]] int runic_base64_triplet_copy_from_byte_stream(
	uint32_t *base64_triplet,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	uint8_t *padding_size,
	mishap_error_t **error );

[[nodiscard]] int runic_base64_triplet_copy_to_byte_stream(
	uint32_t base64_triplet,
	uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	uint8_t padding_size,
	mishap_error_t **error );

[[nodiscard]] int runic_base64_stream_size_to_byte_stream(
	const uint8_t *base64_stream,
	size_t base64_stream_size,
	size_t *byte_stream_size,
	uint32_t base64_variant,
	uint8_t flags,
	mishap_error_t **error );

[[nodiscard]] int runic_base64_stream_copy_to_byte_stream(
	const uint8_t *base64_stream,
	size_t base64_stream_size,
	uint8_t *byte_stream,
	size_t byte_stream_size,
	uint32_t base64_variant,
	uint8_t flags,
	mishap_error_t **error );

[[nodiscard]] int runic_base64_stream_size_from_byte_stream(
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *base64_stream_size,
	uint32_t base64_variant,
	mishap_error_t **error );

[[nodiscard]] int runic_base64_stream_copy_from_byte_stream(
	uint8_t *base64_stream,
	size_t base64_stream_size,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	uint32_t base64_variant,
	mishap_error_t **error );

[[nodiscard]] int runic_base64_stream_with_index_copy_from_byte_stream(
	uint8_t *base64_stream,
	size_t base64_stream_size,
	size_t *base64_stream_index,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	uint32_t base64_variant,
	mishap_error_t **error );
