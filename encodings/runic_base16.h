/*
 * Base16 (hexadecimal text) streams: two digits per byte, high nibble first,
 * optionally in lines of 64 or 76 characters, one byte per character or UTF-16
 * or UTF-32 units of either byte order (the variant word of runic_base_n.h).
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

enum RUNIC_BASE16_VARIANTS : uint32_t
{
	RUNIC_BASE16_VARIANT_CHARACTER_LIMIT_NONE         = 0x00000000UL,
	RUNIC_BASE16_VARIANT_CHARACTER_LIMIT_64           = 0x00000040UL,
	RUNIC_BASE16_VARIANT_CHARACTER_LIMIT_76           = 0x0000004cUL,

	RUNIC_BASE16_VARIANT_CASE_LOWER                   = 0x00010000UL,
	RUNIC_BASE16_VARIANT_CASE_MIXED                   = 0x00020000UL,
	RUNIC_BASE16_VARIANT_CASE_UPPER                   = 0x00030000UL,

	RUNIC_BASE16_VARIANT_ENCODING_BYTE_STREAM         = 0x00000000UL,
	RUNIC_BASE16_VARIANT_ENCODING_UTF16_BIG_ENDIAN    = 0x10000000UL,
	RUNIC_BASE16_VARIANT_ENCODING_UTF16_LITTLE_ENDIAN = 0x20000000UL,
	RUNIC_BASE16_VARIANT_ENCODING_UTF32_BIG_ENDIAN    = 0x30000000UL,
	RUNIC_BASE16_VARIANT_ENCODING_UTF32_LITTLE_ENDIAN = 0x40000000UL,
};

enum RUNIC_BASE16_FLAGS : uint8_t
{
	RUNIC_BASE16_FLAG_STRIP_WHITESPACE = 0x01,
};

[[nodiscard]] int runic_base16_character_copy_from_base16_stream(
	uint32_t *base16_character,
	const uint8_t *base16_stream,
	uint32_t base16_variant,
	mishap_error_t **error );

[[nodiscard]] int runic_base16_stream_size_to_byte_stream(
	const uint8_t *base16_stream,
	size_t base16_stream_size,
	size_t *byte_stream_size,
	uint32_t base16_variant,
	uint8_t flags,
	mishap_error_t **error );

[[nodiscard]] int runic_base16_stream_copy_to_byte_stream(
	const uint8_t *base16_stream,
	size_t base16_stream_size,
	uint8_t *byte_stream,
	size_t byte_stream_size,
	uint32_t base16_variant,
	uint8_t flags,
	mishap_error_t **error );

[[nodiscard]] int runic_base16_stream_size_from_byte_stream(
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	size_t *base16_stream_size,
	uint32_t base16_variant,
	mishap_error_t **error );

[[nodiscard]] int runic_base16_stream_copy_from_byte_stream(
	uint8_t *base16_stream,
	size_t base16_stream_size,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	uint32_t base16_variant,
	mishap_error_t **error );

[[nodiscard]] int runic_base16_stream_with_index_copy_from_byte_stream(
	uint8_t *base16_stream,
	size_t base16_stream_size,
	size_t *base16_stream_index,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	uint32_t base16_variant,
	mishap_error_t **error );
