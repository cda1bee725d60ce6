/*
 * The argument tests that every checksum calculation makes first, in this
 * order: the result address, the buffer, the size. Each failure adds one
 * message naming the calculation and leaves the result untouched.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"

namespace checksums {

/* Sizes are signed on the way in from the programs: anything above the signed
 * maximum of 64 bits is a negative size that wrapped. */
inline constexpr uint64_t maximum_size = static_cast<uint64_t>( INT64_MAX );

/* The three messages of one calculation, after the "%s: " of its name. */
struct argument_messages
{
	const char *invalid_result;         /* e.g. "invalid checksum value." */
	const char *invalid_buffer;         /* e.g. "invalid buffer." */
	const char *size_exceeds_maximum;   /* e.g. "invalid size value exceeds maximum." */
};

inline constexpr argument_messages checksum_messages = {
	"invalid checksum value.", "invalid buffer.", "invalid size value exceeds maximum." };

[[nodiscard]] inline bool check_arguments(
	const char *function,
	const void *result,
	const uint8_t *buffer,
	uint64_t size,
	const argument_messages &messages,
	mishap_error_t **error )
{
	if( result == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: %s", function, messages.invalid_result );
		return false;
	}
	if( buffer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: %s", function, messages.invalid_buffer );
		return false;
	}
	if( size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: %s", function, messages.size_exceeds_maximum );
		return false;
	}
	return true;
}

} // namespace checksums
