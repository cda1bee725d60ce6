/*
 * One code point at a time to and from a UTF-7 byte stream (RFC 2152). UTF-7
 * is stateful: code points written in a base64 run share its groups, so every
 * call takes the address of a 32-bit state word that the caller keeps from
 * one call to the next over one stream, starting at 0, one word per
 * direction:
 *
 *   bit 31       inside a base64 run
 *   bits 28-29   decoder: bytes of the current group used; encoder: bytes
 *                pending in the current, incomplete group (as bits 24-25)
 *   bits 24-25   decoder: bytes the current group holds (1 to 3); encoder:
 *                pending bytes (0 to 2)
 *   bits 0-23    the current group's bytes, the first in bits 16-23
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "encodings/runic_unicode_character.h"

/* Adds the bytes the encoder would write for the code point, taking back the
 * provisional end of the previous code point's run where the run continues,
 * and updates the state word as the encoder does. */
/* True when a decoder's state word still holds the two bytes of a UTF-16
 * unit whose characters are already read: a run that the end of the stream
 * closes may hold one more code point there, which a caller takes although
 * its index has reached the end of the stream. */
constexpr bool runic_internal_utf7_state_holds_unit( uint32_t state ) noexcept
{
	return ( state & 0x80000000UL ) != 0 && ( ( state >> 24 ) & 0x03 ) >= ( ( state >> 28 ) & 0x03 ) + 2;
}

[[nodiscard]] int runic_unicode_character_size_to_utf7_stream(
	runic_unicode_character_t unicode_character,
	size_t *utf7_stream_character_size,
	uint32_t *utf7_stream_base64_data,
	mishap_error_t **error );

[[nodiscard]] int runic_unicode_character_copy_from_utf7_stream(
	runic_unicode_character_t *unicode_character,
	const uint8_t *utf7_stream,
	size_t utf7_stream_size,
	size_t *utf7_stream_index,
	uint32_t *utf7_stream_base64_data,
	mishap_error_t **error );

/* Writes the code point at the index, possibly rewriting the end of the
 * previous run, and leaves the index after the run's closing '-' or the
 * direct character. */
[[nodiscard]] int runic_unicode_character_copy_to_utf7_stream(
	runic_unicode_character_t unicode_character,
	uint8_t *utf7_stream,
	size_t utf7_stream_size,
	size_t *utf7_stream_index,
	uint32_t *utf7_stream_base64_data,
	mishap_error_t **error );
