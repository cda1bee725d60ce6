/*
 * The dynamic array: a growable table of untyped entry pointers. Whether the
 * array owns its entries is decided per call by the entry free function.
 */
#pragma once

#include <cstdint>

#include "core/mishap_error.h"

typedef struct stash_array stash_array_t;

/* Capacity grows in steps of this many entries. */
inline constexpr int32_t STASH_ARRAY_CAPACITY_STEP = 16;

/* The capacity of a table asked to hold number_of_entries: the next multiple
 * of the step above it; the signed maximum near the top. */
constexpr int32_t stash_array_capacity_for( int32_t number_of_entries )
{
	static_assert( ( STASH_ARRAY_CAPACITY_STEP & ( STASH_ARRAY_CAPACITY_STEP - 1 ) ) == 0, "the rule masks low bits" );

	if( number_of_entries >= INT32_MAX - STASH_ARRAY_CAPACITY_STEP )
	{
		return INT32_MAX;
	}
	return ( number_of_entries & ~( STASH_ARRAY_CAPACITY_STEP - 1 ) ) + STASH_ARRAY_CAPACITY_STEP;
}

/* The table holds at most 128 MiB of entry pointers, so the largest capacity
 * worth reserving is this many entries. */
inline constexpr int32_t stash_array_maximum_reserve =
	( 128 * 1024 * 1024 ) / static_cast<int32_t>( sizeof( intptr_t * ) ) - STASH_ARRAY_CAPACITY_STEP;

struct stash_array
{
	int32_t number_of_allocated_entries; /* capacity: slots in the table */
	int32_t number_of_entries;           /* slots in use */
	intptr_t **entries;                  /* owned table; slots past number_of_entries are null */
};

enum STASH_COMPARE_DEFINITIONS : int
{
	STASH_COMPARE_LESS    = 0,
	STASH_COMPARE_EQUAL   = 1,
	STASH_COMPARE_GREATER = 2,
};

inline constexpr uint8_t STASH_INSERT_FLAG_UNIQUE_ENTRIES = 0x01;

typedef int (*entry_free_function)( intptr_t **entry, mishap_error_t **error );
typedef int (*entry_clone_function)( intptr_t **destination_entry, intptr_t *source_entry, mishap_error_t **error );
typedef int (*entry_compare_function)( intptr_t *first_entry, intptr_t *second_entry, mishap_error_t **error );

[[nodiscard]] int stash_array_initialize(
	stash_array_t **array,
	int32_t number_of_entries,
	mishap_error_t **error );

int stash_array_free(
	stash_array_t **array,
	entry_free_function entry_free,
	mishap_error_t **error );

[[nodiscard]] int stash_array_empty(
	stash_array_t *array,
	entry_free_function entry_free,
	mishap_error_t **error );

[[nodiscard]] int stash_array_clear(
	stash_array_t *array,
	entry_free_function entry_free,
	mishap_error_t **error );

[[nodiscard]] int stash_array_clone(
	stash_array_t **destination_array,
	stash_array_t *source_array,
	entry_free_function entry_free,
	entry_clone_function entry_clone,
	mishap_error_t **error );

[[nodiscard]] int stash_array_resize(
	stash_array_t *array,
	int32_t number_of_entries,
	entry_free_function entry_free,
	mishap_error_t **error );

[[nodiscard]] int stash_array_reverse(
	stash_array_t *array,
	mishap_error_t **error );

[[nodiscard]] int stash_array_get_number_of_entries(
	stash_array_t *array,
	int32_t *number_of_entries,
	mishap_error_t **error );

[[nodiscard]] int stash_array_get_entry_by_index(
	stash_array_t *array,
	int32_t entry_index,
	intptr_t **entry,
	mishap_error_t **error );

[[nodiscard]] int stash_array_get_entry_by_value(
	stash_array_t *array,
	intptr_t *entry,
	entry_compare_function entry_compare,
	intptr_t **existing_entry,
	mishap_error_t **error );

[[nodiscard]] int stash_array_set_entry_by_index(
	stash_array_t *array,
	int32_t entry_index,
	intptr_t *entry,
	mishap_error_t **error );

[[nodiscard]] int stash_array_prepend_entry(
	stash_array_t *array,
	intptr_t *entry,
	mishap_error_t **error );

[[nodiscard]] int stash_array_append_entry(
	stash_array_t *array,
	int32_t *entry_index,
	intptr_t *entry,
	mishap_error_t **error );

[[nodiscard]] int stash_array_insert_entry(
	stash_array_t *array,
	int32_t *entry_index,
	intptr_t *entry,
	entry_compare_function entry_compare,
	uint8_t insert_flags,
	mishap_error_t **error );

[[nodiscard]] int stash_array_remove_entry(
	stash_array_t *array,
	int32_t entry_index,
	intptr_t **entry,
	mishap_error_t **error );

[[nodiscard]] int stash_internal_array_clear(
	stash_array_t *array,
	entry_free_function entry_free,
	mishap_error_t **error );

[[nodiscard]] int stash_internal_array_resize(
	stash_array_t *array,
	int32_t number_of_entries,
	entry_free_function entry_free,
	mishap_error_t **error );

/* Makes room for number_of_entries without changing the entries. Appending
 * one entry after another would copy the table once per 16 appends, which is
 * quadratic; reserving first asks for twice the capacity and shrinks back
 * (which keeps the table), so growth is geometric. */
[[nodiscard]] int stash_internal_array_reserve(
	stash_array_t *array,
	int32_t number_of_entries,
	mishap_error_t **error );

/* Stands for a missing array in read-only calls, which then answer as for
 * any empty array: for owners that create their arrays on first use. */
[[nodiscard]] stash_array_t *stash_array_or_empty(
	stash_array_t *array );
