/*
 * The data handle of a typed value: one buffer of raw bytes, the encoding in
 * which they are to be read (a byte order, a code page, or 0 for binary
 * data), and its division into value entries, each a byte range of the
 * buffer. Without an explicit entry list the whole buffer is one entry.
 *
 * The handle never interprets the bytes: the typed value hands them with the
 * encoding to its per-type operations.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "core/stash_array.h"

typedef struct morsel_data_handle morsel_data_handle_t;
typedef struct morsel_value_entry morsel_value_entry_t;

/* The handle allocated its buffer or took it over, and frees it. */
inline constexpr uint8_t MORSEL_DATA_HANDLE_FLAG_OWNS_DATA = 0x02;

/* Flags of the set-data operations: keep the caller's buffer instead of a
 * copy, and with it hand that buffer over to the handle. */
inline constexpr uint8_t MORSEL_DATA_FLAG_OWNED     = 0x02;
inline constexpr uint8_t MORSEL_DATA_FLAG_REFERENCE = 0x10;

struct morsel_data_handle
{
	uint8_t *data;                 /* the buffer; null without data */
	size_t data_size;              /* bytes of data in the buffer */
	int32_t encoding;              /* byte order, code page or composed word */
	uint32_t data_flags;           /* kept for the user of the value, not interpreted */
	stash_array_t *value_entries;  /* morsel_value_entry_t pointers; null: one entry of the whole buffer */
	uint8_t flags;                 /* MORSEL_DATA_HANDLE_FLAG_OWNS_DATA */
	size_t data_capacity;          /* bytes allocated for an owned buffer, at least data_size; 0 otherwise */
};

struct morsel_value_entry
{
	uint64_t offset; /* start of the entry within the buffer */
	uint64_t size;   /* bytes of the entry */
};

[[nodiscard]] int morsel_data_handle_initialize(
	morsel_data_handle_t **data_handle,
	mishap_error_t **error );

int morsel_data_handle_free(
	morsel_data_handle_t **data_handle,
	mishap_error_t **error );

[[nodiscard]] int morsel_data_handle_clone(
	morsel_data_handle_t **destination_data_handle,
	morsel_data_handle_t *source_data_handle,
	mishap_error_t **error );

[[nodiscard]] int morsel_data_handle_set_data(
	morsel_data_handle_t *data_handle,
	const uint8_t *data,
	size_t data_size,
	int32_t encoding,
	uint8_t flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_data_handle_clear(
	morsel_data_handle_t *data_handle,
	mishap_error_t **error );

[[nodiscard]] int morsel_data_handle_get_data(
	morsel_data_handle_t *data_handle,
	uint8_t **data,
	size_t *data_size,
	int32_t *encoding,
	mishap_error_t **error );

[[nodiscard]] int morsel_data_handle_get_data_flags(
	morsel_data_handle_t *data_handle,
	uint32_t *data_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_data_handle_set_data_flags(
	morsel_data_handle_t *data_handle,
	uint32_t data_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_data_handle_get_number_of_value_entries(
	morsel_data_handle_t *data_handle,
	int32_t *number_of_value_entries,
	mishap_error_t **error );

[[nodiscard]] int morsel_data_handle_get_value_entry(
	morsel_data_handle_t *data_handle,
	int32_t value_entry_index,
	uint64_t *value_entry_offset,
	uint64_t *value_entry_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_data_handle_set_value_entry(
	morsel_data_handle_t *data_handle,
	int32_t value_entry_index,
	uint64_t value_entry_offset,
	uint64_t value_entry_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_data_handle_append_value_entry(
	morsel_data_handle_t *data_handle,
	int32_t *value_entry_index,
	uint64_t value_entry_offset,
	uint64_t value_entry_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_data_handle_get_value_entry_data(
	morsel_data_handle_t *data_handle,
	int32_t value_entry_index,
	uint8_t **value_entry_data,
	size_t *value_entry_data_size,
	int32_t *encoding,
	mishap_error_t **error );

[[nodiscard]] int morsel_data_handle_set_value_entry_data(
	morsel_data_handle_t *data_handle,
	int32_t value_entry_index,
	const uint8_t *value_entry_data,
	size_t value_entry_data_size,
	int32_t encoding,
	mishap_error_t **error );

[[nodiscard]] int morsel_data_handle_append_value_entry_data(
	morsel_data_handle_t *data_handle,
	int32_t *value_entry_index,
	const uint8_t *value_entry_data,
	size_t value_entry_data_size,
	int32_t encoding,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_entry_initialize(
	morsel_value_entry_t **value_entry,
	mishap_error_t **error );

int morsel_value_entry_free(
	morsel_value_entry_t **value_entry,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_entry_clone(
	morsel_value_entry_t **destination_value_entry,
	morsel_value_entry_t *source_value_entry,
	mishap_error_t **error );
