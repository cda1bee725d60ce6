/*
 * What the typed value's accessors and the type table share with the value
 * itself: the value argument's check and building an instance into the
 * instance cache.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "values/morsel_value.h"

/* Creates an instance, fills it from the bytes when there are some (slot 4
 * with the encoding), stores it in cache slot n and counts it. On failure
 * the instance is freed and nothing is stored; a failed fill is reported
 * with the given code and message. */
[[nodiscard]] int morsel_internal_value_cache_new_instance(
	morsel_value_t *value,
	int32_t value_entry_index,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int32_t encoding,
	int32_t fill_failure_code,
	const char *fill_failure,
	intptr_t **instance,
	const char *function,
	mishap_error_t **error );

namespace morsel_internal {

/* "%s: invalid value." for a null value, as every value function reports it. */
inline bool check_value( const morsel_value_t *value, const char *function, mishap_error_t **error )
{
	if( value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value.", function );
		return false;
	}
	return true;
}

} // namespace morsel_internal
