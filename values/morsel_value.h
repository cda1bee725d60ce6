/*
 * The typed value: a type, the raw bytes it was read from (a data handle
 * divided into value entries), a table of 18 per-type operations and a cache
 * of the per-type instances built from the entries on demand.
 *
 * Everything that converts a value (to integers, floating point, UTF-8,
 * UTF-16 or UTF-32 text) goes through the operation table, which the value
 * type table (morsel_value_type.h) fills per type code. An instance is the
 * per-type object (an integer, a string, a GUID ...), passed as a generic
 * pointer; its operations return 1 or -1.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/mishap_error.h"
#include "core/stash_array.h"
#include "values/morsel_data_handle.h"

/* Declared ahead of its body so that the lifecycle and accessor declarations below can name the
   value by its typedef; they all reach it through pointers. */
typedef struct morsel_value morsel_value_t;

/* Value type codes. */
enum MORSEL_VALUE_TYPES : int32_t
{
	/* Each code is a small non-negative number, so it compares equal when stored in the uint32_t
	   type field of the value, even though the enumeration is based on int32_t. */
	MORSEL_VALUE_TYPE_UNDEFINED           = 0,
	MORSEL_VALUE_TYPE_NULL                = 1,
	MORSEL_VALUE_TYPE_BINARY_DATA         = 2,
	MORSEL_VALUE_TYPE_BOOLEAN             = 3,
	MORSEL_VALUE_TYPE_ENUM                = 4,
	/* The numeric codes decide the width of a fresh instance that morsel_value_accessors.cpp
	   builds before parsing text into it: INT8 and UINT8 take 1 byte, INT16 and UINT16 take 2,
	   BOOLEAN, INT32, UINT32 and FLOAT32 take 4, and INT64, UINT64 and FLOAT64 take 8. */
	MORSEL_VALUE_TYPE_INT8                = 5,
	MORSEL_VALUE_TYPE_UINT8               = 6,
	MORSEL_VALUE_TYPE_INT16               = 7,
	MORSEL_VALUE_TYPE_UINT16              = 8,
	MORSEL_VALUE_TYPE_INT32               = 9,
	MORSEL_VALUE_TYPE_UINT32              = 10,
	MORSEL_VALUE_TYPE_INT64               = 11,
	MORSEL_VALUE_TYPE_UINT64              = 12,
	MORSEL_VALUE_TYPE_FLOAT32             = 13,
	MORSEL_VALUE_TYPE_FLOAT64             = 14,
	/* These string codes, the time codes below, GUID and NT_SID, and also UNDEFINED, NULL,
	   BINARY_DATA and ENUM above, get width 0 when an instance is built for text input, so that
	   instance is created from no bytes at all. */
	MORSEL_VALUE_TYPE_BYTE_STREAM_STRING  = 15,
	MORSEL_VALUE_TYPE_UTF8_STRING         = 16,
	MORSEL_VALUE_TYPE_UTF16_STRING        = 17,
	MORSEL_VALUE_TYPE_UTF32_STRING        = 18,
	MORSEL_VALUE_TYPE_FAT_DATE_TIME       = 19,
	MORSEL_VALUE_TYPE_FILETIME            = 20,
	MORSEL_VALUE_TYPE_FLOATINGTIME        = 21,
	MORSEL_VALUE_TYPE_NSF_TIMEDATE        = 22,
	MORSEL_VALUE_TYPE_HFS_TIME            = 23,
	MORSEL_VALUE_TYPE_POSIX_TIME          = 24,
	MORSEL_VALUE_TYPE_SYSTEMTIME          = 25,
	MORSEL_VALUE_TYPE_GUID                = 26,
	MORSEL_VALUE_TYPE_NT_SID              = 27,
};

/* Value flags: what the value frees. */
inline constexpr uint8_t MORSEL_VALUE_FLAG_OWNS_DATA_HANDLE = 0x01;
/* The two owner bits are distinct, so a value that frees both its data handle and its identifier
   holds 0x03 in its flags field. */
inline constexpr uint8_t MORSEL_VALUE_FLAG_OWNS_IDENTIFIER  = 0x02;

/* Flags of morsel_value_set_identifier: keep the caller's identifier instead
 * of a copy, and with it hand it over to the value. */
inline constexpr uint8_t MORSEL_IDENTIFIER_FLAG_OWNED     = 0x01;
/* REFERENCE and OWNED occupy separate bits, so passing both gives 0x11. */
inline constexpr uint8_t MORSEL_IDENTIFIER_FLAG_REFERENCE = 0x10;

/* The only flag of morsel_value_print. */
inline constexpr uint8_t MORSEL_PRINT_FLAG_WITH_TYPE_DESCRIPTION = 0x01;

/* The 18 operation slots, in slot order. String sizes and indices count
 * units of the string's width and include the terminating NUL. */
typedef int (*morsel_value_initialize_instance_function)( intptr_t **instance, mishap_error_t **error );
/* Takes the address of the instance pointer, as initialize_instance and clone_instance do for the
   pointer they fill; morsel_value_accessors.cpp calls only slots 6 to 18 directly. */
typedef int (*morsel_value_free_instance_function)( intptr_t **instance, mishap_error_t **error );
typedef int (*morsel_value_clone_instance_function)( intptr_t **destination_instance, intptr_t *source_instance, mishap_error_t **error );
typedef int (*morsel_value_copy_from_byte_stream_function)( intptr_t *instance, const uint8_t *byte_stream, size_t byte_stream_size, int32_t encoding, mishap_error_t **error );
typedef int (*morsel_value_copy_to_byte_stream_function)( intptr_t *instance, uint8_t *byte_stream, size_t byte_stream_size, int32_t encoding, mishap_error_t **error );
/* integer_value_size counts bits: the setters pass 8, 16, 32 or 64, so
   morsel_value_copy_from_16bit hands its value over with size 16. */
typedef int (*morsel_value_copy_from_integer_function)( intptr_t *instance, uint64_t integer_value, size_t integer_value_size, mishap_error_t **error );
/* Reports the instance's own size back; morsel_value_copy_from_boolean reuses a nonzero reported
   size and treats 0 as no size given. */
typedef int (*morsel_value_copy_to_integer_function)( intptr_t *instance, uint64_t *integer_value, size_t *integer_value_size, mishap_error_t **error );
/* floating_point_value_size also counts bits: 32 for a float, which is widened to double first,
   and 64 for a double. */
typedef int (*morsel_value_copy_from_floating_point_function)( intptr_t *instance, double floating_point_value, size_t floating_point_value_size, mishap_error_t **error );
typedef int (*morsel_value_copy_to_floating_point_function)( intptr_t *instance, double *floating_point_value, size_t *floating_point_value_size, mishap_error_t **error );
/* The index travels in and out through a pointer; morsel_value_copy_from_utf8_string starts it at
   0 and drops whatever value the slot leaves in it. */
typedef int (*morsel_value_copy_from_utf8_string_with_index_function)( intptr_t *instance, const uint8_t *utf8_string, size_t utf8_string_size, size_t *utf8_string_index, uint32_t string_format_flags, mishap_error_t **error );
/* morsel_value_print and morsel_value_write_to_file_stream allocate exactly this many bytes and
   hand them to %s, so the count must cover the closing NUL: the text 42 needs a size of 3. */
typedef int (*morsel_value_get_utf8_string_size_function)( intptr_t *instance, size_t *utf8_string_size, uint32_t string_format_flags, mishap_error_t **error );
typedef int (*morsel_value_copy_to_utf8_string_with_index_function)( intptr_t *instance, uint8_t *utf8_string, size_t utf8_string_size, size_t *utf8_string_index, uint32_t string_format_flags, mishap_error_t **error );
/* The same shape in 16-bit units: the text ab needs a size of 3 units, which is 6 bytes of buffer. */
typedef int (*morsel_value_copy_from_utf16_string_with_index_function)( intptr_t *instance, const uint16_t *utf16_string, size_t utf16_string_size, size_t *utf16_string_index, uint32_t string_format_flags, mishap_error_t **error );
typedef int (*morsel_value_get_utf16_string_size_function)( intptr_t *instance, size_t *utf16_string_size, uint32_t string_format_flags, mishap_error_t **error );
typedef int (*morsel_value_copy_to_utf16_string_with_index_function)( intptr_t *instance, uint16_t *utf16_string, size_t utf16_string_size, size_t *utf16_string_index, uint32_t string_format_flags, mishap_error_t **error );
/* And in 32-bit units: the text ab again needs 3 units, now 12 bytes of buffer. */
typedef int (*morsel_value_copy_from_utf32_string_with_index_function)( intptr_t *instance, const uint32_t *utf32_string, size_t utf32_string_size, size_t *utf32_string_index, uint32_t string_format_flags, mishap_error_t **error );
typedef int (*morsel_value_get_utf32_string_size_function)( intptr_t *instance, size_t *utf32_string_size, uint32_t string_format_flags, mishap_error_t **error );
typedef int (*morsel_value_copy_to_utf32_string_with_index_function)( intptr_t *instance, uint32_t *utf32_string, size_t utf32_string_size, size_t *utf32_string_index, uint32_t string_format_flags, mishap_error_t **error );

/* A slot left null tells the accessors that the type lacks that operation. The number and text
   accessors then return 0 and touch neither the cache nor the data, whereas printing and writing
   fail with -1 when the UTF-8 size or copy slot is null. */
struct morsel_value
{
	uint32_t type;                          /* value type code; MORSEL_VALUE_TYPE_UNDEFINED until the type table sets it */
	/* morsel_value_write_to_file_stream still checks this for null, failing with -1, and writes it
	   as the type attribute of each element. */
	const char *type_string;                /* short type name, never null, not owned */
	/* morsel_value_print refuses a null description with -1 even when it is not asked to print the
	   description. */
	const char *type_description;           /* readable description, may be null, not owned */
	/* Since no NUL is guaranteed, morsel_value_write_to_file_stream prints it with a bounded %.*s.
	   It refuses an identifier that is null, has size 0 or starts with a zero byte. */
	uint8_t *identifier;                    /* optional name, not NUL-terminated by the value */
	/* Clamped to INT_MAX where it serves as a printf precision. */
	size_t identifier_size;                 /* bytes at identifier */
	/* The accessors reach the entries only through morsel_value_has_data,
	   morsel_value_get_number_of_value_entries and the instance cache, never through this pointer
	   directly. */
	morsel_data_handle_t *data_handle;      /* data, encoding and value entries; never null */
	/* An entry without data yields a null instance from morsel_value_get_value_instance_by_index.
	   Among the accessors, only the text setters then build one; the others return 0. */
	stash_array_t *value_instances;         /* one slot per value entry: null or its instance; only with free_instance; shared until written */

	/* morsel_value_accessors.cpp only checks this slot for null. The UTF-8, UTF-16 and UTF-32
	   setters fail with -1 when it or free_instance is null, since they may build a new instance
	   for an entry that has none. */
	morsel_value_initialize_instance_function initialize_instance;                             /* slot 1 */
	morsel_value_free_instance_function free_instance;                                         /* slot 2 */
	morsel_value_clone_instance_function clone_instance;                                       /* slot 3 */
	morsel_value_copy_from_byte_stream_function copy_from_byte_stream;                         /* slot 4 */
	morsel_value_copy_to_byte_stream_function copy_to_byte_stream;                             /* slot 5 */
	/* When this slot is null, every integer setter and the boolean setter return 0. */
	morsel_value_copy_from_integer_function copy_from_integer;                                 /* slot 6 */
	/* Shared by the boolean getter and the 8- to 64-bit getters. The narrower getters reject a
	   result above their type's maximum, so a stored 300 read through morsel_value_copy_to_8bit
	   gives -1. */
	morsel_value_copy_to_integer_function copy_to_integer;                                     /* slot 7 */
	morsel_value_copy_from_floating_point_function copy_from_floating_point;                   /* slot 8 */
	/* Both floating point getters read into a double; morsel_value_copy_to_float then narrows it
	   with static_cast, so any precision beyond a float is lost. */
	morsel_value_copy_to_floating_point_function copy_to_floating_point;                       /* slot 9 */
	/* Slots 10 to 18 come in three groups of from, size and to, which morsel_value_accessors.cpp
	   binds per unit width through its text_slots table. */
	morsel_value_copy_from_utf8_string_with_index_function copy_from_utf8_string_with_index;   /* slot 10 */
	/* Required, together with slot 12, by morsel_value_print and
	   morsel_value_write_to_file_stream, whatever the type. */
	morsel_value_get_utf8_string_size_function get_utf8_string_size;                           /* slot 11 */
	morsel_value_copy_to_utf8_string_with_index_function copy_to_utf8_string_with_index;       /* slot 12 */
	morsel_value_copy_from_utf16_string_with_index_function copy_from_utf16_string_with_index; /* slot 13 */
	morsel_value_get_utf16_string_size_function get_utf16_string_size;                         /* slot 14 */
	morsel_value_copy_to_utf16_string_with_index_function copy_to_utf16_string_with_index;     /* slot 15 */
	morsel_value_copy_from_utf32_string_with_index_function copy_from_utf32_string_with_index; /* slot 16 */
	morsel_value_get_utf32_string_size_function get_utf32_string_size;                         /* slot 17 */
	morsel_value_copy_to_utf32_string_with_index_function copy_to_utf32_string_with_index;     /* slot 18 */

	/* The accessors read this field at each text call rather than keeping a copy of it. */
	uint32_t format_flags;                  /* handed unchanged to every text operation */
	uint8_t flags;                          /* MORSEL_VALUE_FLAG_OWNS_DATA_HANDLE, MORSEL_VALUE_FLAG_OWNS_IDENTIFIER */
	int32_t number_of_cached_instances;     /* non-null slots of value_instances, so appends skip an empty cache */
};

/* Lifecycle, identity and flags */

[[nodiscard]] int morsel_value_initialize(
	morsel_value_t **value,
	const char *type_string,
	const char *type_description,
	morsel_data_handle_t *data_handle,
	morsel_value_initialize_instance_function initialize_instance,
	morsel_value_free_instance_function free_instance,
	morsel_value_clone_instance_function clone_instance,
	morsel_value_copy_from_byte_stream_function copy_from_byte_stream,
	morsel_value_copy_to_byte_stream_function copy_to_byte_stream,
	morsel_value_copy_from_integer_function copy_from_integer,
	morsel_value_copy_to_integer_function copy_to_integer,
	morsel_value_copy_from_floating_point_function copy_from_floating_point,
	morsel_value_copy_to_floating_point_function copy_to_floating_point,
	morsel_value_copy_from_utf8_string_with_index_function copy_from_utf8_string_with_index,
	morsel_value_get_utf8_string_size_function get_utf8_string_size,
	morsel_value_copy_to_utf8_string_with_index_function copy_to_utf8_string_with_index,
	morsel_value_copy_from_utf16_string_with_index_function copy_from_utf16_string_with_index,
	morsel_value_get_utf16_string_size_function get_utf16_string_size,
	morsel_value_copy_to_utf16_string_with_index_function copy_to_utf16_string_with_index,
	morsel_value_copy_from_utf32_string_with_index_function copy_from_utf32_string_with_index,
	morsel_value_get_utf32_string_size_function get_utf32_string_size,
	morsel_value_copy_to_utf32_string_with_index_function copy_to_utf32_string_with_index,
	uint8_t flags,
	mishap_error_t **error );

/* Not marked nodiscard, unlike the other functions here, so its result may be dropped without a
   warning. */
int morsel_value_free(
	morsel_value_t **value,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_clear(
	morsel_value_t *value,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_clone(
	morsel_value_t **destination_value,
	morsel_value_t *source_value,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_get_type(
	morsel_value_t *value,
	uint32_t *value_type,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_set_identifier(
	morsel_value_t *value,
	const uint8_t *identifier,
	size_t identifier_size,
	uint8_t flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_get_identifier(
	morsel_value_t *value,
	uint8_t **identifier,
	size_t *identifier_size,
	mishap_error_t **error );

/* Takes both values as generic intptr_t pointers, the same form the operation slots use for
   instances. */
[[nodiscard]] int morsel_compare_identifier(
	intptr_t *first_value,
	intptr_t *second_value,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_get_format_flags(
	morsel_value_t *value,
	uint32_t *format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_set_format_flags(
	morsel_value_t *value,
	uint32_t format_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_get_data_flags(
	morsel_value_t *value,
	uint32_t *data_flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_set_data_flags(
	morsel_value_t *value,
	uint32_t data_flags,
	mishap_error_t **error );

/* Instances and entries */

[[nodiscard]] int morsel_value_get_value_instance_by_index(
	morsel_value_t *value,
	int32_t value_entry_index,
	intptr_t **value_instance,
	mishap_error_t **error );

/* morsel_value_write_to_file_stream loops over entries 0 to this count minus one. It wraps each
   entry's text in value_entry tags only when the count exceeds 1. */
[[nodiscard]] int morsel_value_get_number_of_value_entries(
	morsel_value_t *value,
	int32_t *number_of_value_entries,
	mishap_error_t **error );

/* morsel_value_print treats -1 as failure and 1 as data to print; any other result prints no value
   text. */
[[nodiscard]] int morsel_value_has_data(
	morsel_value_t *value,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_initialize_data(
	morsel_value_t *value,
	size_t data_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_get_data_size(
	morsel_value_t *value,
	size_t *data_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_get_data(
	morsel_value_t *value,
	uint8_t **data,
	size_t *data_size,
	int32_t *encoding,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_set_data(
	morsel_value_t *value,
	const uint8_t *data,
	size_t data_size,
	int32_t encoding,
	uint8_t flags,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_data(
	morsel_value_t *value,
	uint8_t *data,
	size_t data_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_get_entry(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint64_t *entry_data_offset,
	uint64_t *entry_data_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_set_entry(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint64_t entry_data_offset,
	uint64_t entry_data_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_append_entry(
	morsel_value_t *value,
	int32_t *value_entry_index,
	uint64_t entry_data_offset,
	uint64_t entry_data_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_get_entry_data(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint8_t **entry_data,
	size_t *entry_data_size,
	int32_t *encoding,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_set_entry_data(
	morsel_value_t *value,
	int32_t value_entry_index,
	const uint8_t *entry_data,
	size_t entry_data_size,
	int32_t encoding,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_append_entry_data(
	morsel_value_t *value,
	int32_t *value_entry_index,
	const uint8_t *entry_data,
	size_t entry_data_size,
	int32_t encoding,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_entry_data(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint8_t *entry_data,
	size_t entry_data_size,
	int32_t *encoding,
	mishap_error_t **error );

/* Typed number accessors: 1 when done, 0 when the type lacks the operation
 * or the entry has no data, -1 on failure. */

[[nodiscard]] int morsel_value_copy_from_boolean(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint8_t value_boolean,
	mishap_error_t **error );

/* Any nonzero integer reads as 1, so an instance holding 2 gives 1. */
[[nodiscard]] int morsel_value_copy_to_boolean(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint8_t *value_boolean,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_from_8bit(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint8_t value_8bit,
	mishap_error_t **error );

/* Fails with -1 and leaves the target unchanged when the integer exceeds 255. */
[[nodiscard]] int morsel_value_copy_to_8bit(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint8_t *value_8bit,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_from_16bit(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint16_t value_16bit,
	mishap_error_t **error );

/* Likewise bounded, here at 65535. */
[[nodiscard]] int morsel_value_copy_to_16bit(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint16_t *value_16bit,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_from_32bit(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint32_t value_32bit,
	mishap_error_t **error );

/* Likewise bounded, here at 4294967295. */
[[nodiscard]] int morsel_value_copy_to_32bit(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint32_t *value_32bit,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_from_64bit(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint64_t value_64bit,
	mishap_error_t **error );

/* Never out of bounds, since its bound is the full 64-bit range. */
[[nodiscard]] int morsel_value_copy_to_64bit(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint64_t *value_64bit,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_from_float(
	morsel_value_t *value,
	int32_t value_entry_index,
	float value_float,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_to_float(
	morsel_value_t *value,
	int32_t value_entry_index,
	float *value_float,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_from_double(
	morsel_value_t *value,
	int32_t value_entry_index,
	double value_double,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_to_double(
	morsel_value_t *value,
	int32_t value_entry_index,
	double *value_double,
	mishap_error_t **error );

/* Text accessors, in the three widths: 1 when done, 0 when the type lacks
 * the operation or the entry has no instance, -1 on failure. */

[[nodiscard]] int morsel_value_copy_from_utf8_string(
	morsel_value_t *value,
	int32_t value_entry_index,
	const uint8_t *utf8_string,
	size_t utf8_string_size,
	mishap_error_t **error );

/* Never builds an instance: an entry without data gives 0 and leaves the size unwritten. */
[[nodiscard]] int morsel_value_get_utf8_string_size(
	morsel_value_t *value,
	int32_t value_entry_index,
	size_t *utf8_string_size,
	mishap_error_t **error );

/* Copies from index 0 and keeps no index. A -1 gains a second message naming this function; a 0
   passes back silently. */
[[nodiscard]] int morsel_value_copy_to_utf8_string(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	mishap_error_t **error );

/* The caller's index pointer goes to slot 12 unchanged. */
[[nodiscard]] int morsel_value_copy_to_utf8_string_with_index(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint8_t *utf8_string,
	size_t utf8_string_size,
	size_t *utf8_string_index,
	mishap_error_t **error );

/* Like the UTF-8 and UTF-32 setters, this builds an instance for an entry that has none before
   parsing the text into it. */
[[nodiscard]] int morsel_value_copy_from_utf16_string(
	morsel_value_t *value,
	int32_t value_entry_index,
	const uint16_t *utf16_string,
	size_t utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_get_utf16_string_size(
	morsel_value_t *value,
	int32_t value_entry_index,
	size_t *utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_to_utf16_string(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_to_utf16_string_with_index(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint16_t *utf16_string,
	size_t utf16_string_size,
	size_t *utf16_string_index,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_from_utf32_string(
	morsel_value_t *value,
	int32_t value_entry_index,
	const uint32_t *utf32_string,
	size_t utf32_string_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_get_utf32_string_size(
	morsel_value_t *value,
	int32_t value_entry_index,
	size_t *utf32_string_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_to_utf32_string(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	mishap_error_t **error );

[[nodiscard]] int morsel_value_copy_to_utf32_string_with_index(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint32_t *utf32_string,
	size_t utf32_string_size,
	size_t *utf32_string_index,
	mishap_error_t **error );

/* Output */

[[nodiscard]] int morsel_value_print(
	morsel_value_t *value,
	int32_t value_entry_index,
	uint8_t flags,
	mishap_error_t **error );

/* Returns the total of the fprintf results, which counts characters written, or -1. A failure
   after some entries returns -1 although their text is already in the stream. */
[[nodiscard]] int64_t morsel_value_write_to_file_stream(
	morsel_value_t *value,
	FILE *file_stream,
	mishap_error_t **error );
