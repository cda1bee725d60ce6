/*
 * Fletcher-32 over bytes and Fletcher-64 over little-endian 32-bit words.
 *
 * Fletcher-32: both sums start at 0xFFFF and are folded with end-around carry
 * after every 360 bytes and once more at the end; the initial value is taken
 * and not used. Result (sum2 << 16) | sum1.
 *
 * Fletcher-64: the sums start at the low and high halves of the initial value,
 * wrap modulo 2^64 during the pass and are reduced modulo 0xFFFFFFFF once at
 * the end. The size must be a multiple of 4. Result sum1 | (sum2 << 32).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

[[nodiscard]] int fletcher32_calculate(
	uint32_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint32_t initial_value,
	mishap_error_t **error );

[[nodiscard]] int fletcher64_calculate(
	uint64_t *checksum_value,
	const uint8_t *buffer,
	size_t size,
	uint64_t initial_value,
	mishap_error_t **error );

namespace checksums {

/* A Fletcher calculation over data that arrives in blocks, in order: the
 * result equals the whole-buffer function's over the blocks joined, whatever
 * their sizes (Fletcher-64's blocks, but the last, a multiple of 4). The
 * whole-buffer functions are begin, one update and finish. begin makes the
 * whole-buffer function's size checks, with its name and messages, for the
 * size of the whole range. */
struct fletcher_state
{
	uint64_t sum1;
	uint64_t sum2;
	size_t block_fill; /* Fletcher-32: bytes added since the last fold */
};

[[nodiscard]] int fletcher32_begin(
	fletcher_state *state,
	uint64_t size,
	uint32_t initial_value,
	mishap_error_t **error );

void fletcher32_update(
	fletcher_state *state,
	const uint8_t *data,
	size_t size );

uint32_t fletcher32_finish(
	const fletcher_state *state );

[[nodiscard]] int fletcher64_begin(
	fletcher_state *state,
	uint64_t size,
	uint64_t initial_value,
	mishap_error_t **error );

void fletcher64_update(
	fletcher_state *state,
	const uint8_t *data,
	size_t size );

uint64_t fletcher64_finish(
	const fletcher_state *state );

} // namespace checksums
