/*
 * Base32 streams (RFC 4648): the base32 alphabet A-Z 2-7 or base32hex 0-9
 * A-V, upper case only, in groups of eight characters (a 40-bit quintuplet)
 * for five bytes, with '=' padding required, optional (handled as required)
 * or absent, optionally in lines of 64 characters, one byte per character or
 * UTF-16 or UTF-32 units of either byte order (the variant word of
 * runic_base_n.h).
 *
 * Decoding takes two calls: the size function validates the whole stream and
 * returns the number of bytes; the copy function validates again while it
 * writes them. Encoding likewise: size, then copy (optionally at an index that
 * is advanced). The encoders write no terminating zero.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

enum RUNIC_BASE32_VARIANTS : uint32_t
{
	RUNIC_BASE32_VARIANT_CHARACTER_LIMIT_NONE         = 0x00000000UL,
	RUNIC_BASE32_VARIANT_CHARACTER_LIMIT_64           = 0x00000040UL,

	RUNIC_BASE32_VARIANT_ALPHABET_NORMAL              = 0x00010000UL,
	RUNIC_BASE32_VARIANT_ALPHABET_HEX                 = 0x00020000UL,

	RUNIC_BASE32_VARIANT_PADDING_NONE                 = 0x01000000UL,
	RUNIC_BASE32_VARIANT_PADDING_OPTIONAL             = 0x02000000UL,
	RUNIC_BASE32_VARIANT_PADDING_REQUIRED             = 0x03000000UL,

	RUNIC_BASE32_VARIANT_ENCODING_BYTE_STREAM         = 0x00000000UL,
	RUNIC_BASE32_VARIANT_ENCODING_UTF16_BIG_ENDIAN    = 0x10000000UL,
	RUNIC_BASE32_VARIANT_ENCODING_UTF16_LITTLE_ENDIAN = 0x20000000UL,
	RUNIC_BASE32_VARIANT_ENCODING_UTF32_BIG_ENDIAN    = 0x30000000UL,
	RUNIC_BASE32_VARIANT_ENCODING_UTF32_LITTLE_ENDIAN = 0x40000000UL,
};

enum RUNIC_BASE32_FLAGS : uint8_t
{
	RUNIC_BASE32_FLAG_STRIP_WHITESPACE = 0x01,
};

/* One character of the variant's alphabet to its 5-bit value. */
[[nodiscard]] int runic_base32_character_copy_to_quintet(
	uint8_t base32_character,
	uint8_t *base32_quintet,
	uint32_t base32_variant,
	mishap_error_t **error );

/* One group of up to eight characters at the index; the padding size is the
 * number of characters the group lacks (0, 1, 3, 4 or 6). */
[[nodiscard]] int runic_base32_quintuplet_copy_from_base32_stream(
	uint64_t *base32_quintuplet,
	const uint8_t *base32_stream,
	size_t base32_stream_size,
	size_t *base32_stream_index,
	uint8_t *padding_size,
	uint32_t base32_variant,
	mishap_error_t **error );

[[nodiscard]] int runic_base32_quintuplet_copy_to_base32_stream(
	uint64_t base32_quintuplet,
	uint8_t *base32_stream,
	size_t base32_stream_size,
	size_t *base32_stream_index,
	uint8_t padding_size,
	uint32_t base32_variant,
	mishap_error_t **error );

/* Up to five bytes packed into a quintuplet, and back. */
[[nodiscard]] int runic_base32_quintuplet_copy_from_byte_stream(
	uint64_t *base32_quintuplet,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	uint8_t *padding_size,
	mishap_error_t **error );

[[nodiscard]] int runic_base32_quintuplet_copy_to_byte_stream(
	uint64_t base32_quintuplet,
	uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *byte_stream_index,
	uint8_t padding_size,
	mishap_error_t **error );

/* Decoding */

[[nodiscard]] int runic_base32_stream_size_to_byte_stream(
	const uint8_t *base32_stream,
	size_t base32_stream_size,
	size_t *byte_stream_size,
	uint32_t base32_variant,
	uint8_t flags,
	mishap_error_t **error );

[[nodiscard]] int runic_base32_stream_copy_to_byte_stream(
	const uint8_t *base32_stream,
	size_t base32_stream_size,
	uint8_t *byte_stream,
	size_t byte_stream_size,
	uint32_t base32_variant,
	uint8_t flags,
	mishap_error_t **error );

/* Encoding */

[[nodiscard]] int runic_base32_stream_size_from_byte_stream(
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *base32_stream_size,
	uint32_t base32_variant,
	mishap_error_t **error );

[[nodiscard]] int runic_base32_stream_copy_from_byte_stream(
	uint8_t *base32_stream,
	size_t base32_stream_size,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	uint32_t base32_variant,
	mishap_error_t **error );

[[nodiscard]] int runic_base32_stream_with_index_copy_from_byte_stream(
	uint8_t *base32_stream,
	size_t base32_stream_size,
	size_t *base32_stream_index,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	uint32_t base32_variant,
	mishap_error_t **error );
