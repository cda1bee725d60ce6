/*
 * The value type table: a type code turned into a ready typed value, with
 * the type string, the description and the operations of the code's value
 * format. Also the reader of POSIX time through its composed encoding word,
 * and the functions that set or append NUL-terminated string data as value
 * data.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "core/mishap_error.h"
#include "values/morsel_data_handle.h"
#include "values/morsel_value.h"

/* Creates a value of the type with a data handle of its own. */
[[nodiscard]] int morsel_value_type_initialize(
	morsel_value_t **value,
	int32_t type,
	mishap_error_t **error );

/* Creates a value of the type on the given data handle, or on a new one when
 * it is null; flags are merged into the value's flags. */
[[nodiscard]] int morsel_value_type_initialize_with_data_handle(
	morsel_value_t **value,
	int32_t type,
	morsel_data_handle_t *data_handle,
	uint8_t flags,
	mishap_error_t **error );

/* Slot 4 of POSIX time values: bits 0-7 of the encoding are the byte order
 * ('b' or 'l'), the bits above them the POSIX time value type minus 1 (0x000
 * to 0x700). */
[[nodiscard]] int morsel_value_type_posix_time_copy_from_byte_stream(
	intptr_t *posix_time,
	const uint8_t *byte_stream,
	size_t byte_stream_size,
	int32_t encoding,
	mishap_error_t **error );

/* The byte size of the first NUL-terminated string in the data, by the unit
 * width of the value's string type; 0 for null data, -1 on failure. */
[[nodiscard]] ssize_t morsel_value_type_get_string_size(
	morsel_value_t *value,
	const uint8_t *data,
	size_t data_size,
	mishap_error_t **error );

/* Sets the first string of the data, its terminator included, as the whole
 * data of the value; returns its byte size or -1. */
[[nodiscard]] ssize_t morsel_value_type_set_data_string(
	morsel_value_t *value,
	const uint8_t *data,
	size_t data_size,
	int32_t encoding,
	uint8_t flags,
	mishap_error_t **error );

/* Appends a copy of the first string of the data as a new value entry;
 * returns its byte size or -1. */
[[nodiscard]] ssize_t morsel_value_type_append_data_string(
	morsel_value_t *value,
	const uint8_t *data,
	size_t data_size,
	int32_t encoding,
	mishap_error_t **error );

/* Appends each of the consecutive strings in the data as one value entry;
 * returns the bytes consumed or -1. */
[[nodiscard]] ssize_t morsel_value_type_set_data_strings_array(
	morsel_value_t *value,
	const uint8_t *data,
	size_t data_size,
	int32_t encoding,
	mishap_error_t **error );
