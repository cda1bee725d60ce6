/*
 * File access by offset. The handle records the file size at open time and the
 * current offset, so reads are clamped to the end of the file. An optional
 * block mode reads only whole blocks and serves the caller from a block buffer.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "core/mishap_error.h"

typedef struct folio_file folio_file_t;

struct folio_file
{
	int descriptor;           /* -1 while no file is open */
	uint32_t access_flags;    /* the flags of the open; 0 when closed */
	uint64_t size;            /* size at open, raised by writes past it */
	int64_t current_offset;   /* offset of the next read or write */
	size_t block_size;        /* 0: direct access */
	uint8_t *block_data;      /* block buffer of block_size bytes, or null */
	size_t block_data_offset; /* position of current_offset within block_data */
	size_t block_data_size;   /* valid bytes in block_data; 0 when none loaded */
};

enum FOLIO_ACCESS_FLAGS : uint32_t
{
	FOLIO_ACCESS_FLAG_READ     = 0x01,
	FOLIO_ACCESS_FLAG_WRITE    = 0x02,
	/* With WRITE: truncate on open. Writers of results use it so that no stale
	 * tail of an older, longer file survives. */
	FOLIO_ACCESS_FLAG_TRUNCATE = 0x04,
};

enum FOLIO_ACCESS_BEHAVIOR : int
{
	FOLIO_ACCESS_BEHAVIOR_NORMAL     = 0,
	FOLIO_ACCESS_BEHAVIOR_RANDOM     = 1,
	FOLIO_ACCESS_BEHAVIOR_SEQUENTIAL = 2,
};

[[nodiscard]] int folio_file_initialize(
	folio_file_t **file,
	mishap_error_t **error );

int folio_file_free(
	folio_file_t **file,
	mishap_error_t **error );

[[nodiscard]] int folio_file_open(
	folio_file_t *file,
	const char *filename,
	uint32_t access_flags,
	mishap_error_t **error );

[[nodiscard]] int folio_file_open_with_error_code(
	folio_file_t *file,
	const char *filename,
	uint32_t access_flags,
	uint32_t *error_code,
	mishap_error_t **error );

int folio_file_close(
	folio_file_t *file,
	mishap_error_t **error );

[[nodiscard]] ssize_t folio_file_read_buffer(
	folio_file_t *file,
	uint8_t *buffer,
	size_t size,
	mishap_error_t **error );

[[nodiscard]] ssize_t folio_file_read_buffer_with_error_code(
	folio_file_t *file,
	uint8_t *buffer,
	size_t size,
	uint32_t *error_code,
	mishap_error_t **error );

[[nodiscard]] ssize_t folio_file_write_buffer(
	folio_file_t *file,
	const uint8_t *buffer,
	size_t size,
	mishap_error_t **error );

[[nodiscard]] ssize_t folio_file_write_buffer_with_error_code(
	folio_file_t *file,
	const uint8_t *buffer,
	size_t size,
	uint32_t *error_code,
	mishap_error_t **error );

[[nodiscard]] int64_t folio_file_seek_offset(
	folio_file_t *file,
	int64_t offset,
	int whence,
	mishap_error_t **error );

[[nodiscard]] int folio_file_get_offset(
	folio_file_t *file,
	int64_t *offset,
	mishap_error_t **error );

[[nodiscard]] int folio_file_get_size(
	folio_file_t *file,
	uint64_t *size,
	mishap_error_t **error );

[[nodiscard]] int folio_file_resize(
	folio_file_t *file,
	uint64_t size,
	mishap_error_t **error );

[[nodiscard]] int folio_file_is_open(
	folio_file_t *file,
	mishap_error_t **error );

[[nodiscard]] int folio_file_is_device(
	folio_file_t *file,
	mishap_error_t **error );

[[nodiscard]] ssize_t folio_file_io_control_read(
	folio_file_t *file,
	uint32_t control_code,
	uint8_t *control_data,
	size_t control_data_size,
	uint8_t *data,
	size_t data_size,
	mishap_error_t **error );

[[nodiscard]] ssize_t folio_file_io_control_read_with_error_code(
	folio_file_t *file,
	uint32_t control_code,
	uint8_t *control_data,
	size_t control_data_size,
	uint8_t *data,
	size_t data_size,
	uint32_t *error_code,
	mishap_error_t **error );

[[nodiscard]] int folio_file_set_access_behavior(
	folio_file_t *file,
	int access_behavior,
	mishap_error_t **error );

[[nodiscard]] int folio_file_set_block_size(
	folio_file_t *file,
	size_t block_size,
	mishap_error_t **error );

[[nodiscard]] int folio_internal_file_get_size(
	folio_file_t *file,
	uint64_t *size,
	mishap_error_t **error );

[[nodiscard]] ssize_t folio_internal_file_io_control_read_with_error_code(
	folio_file_t *file,
	uint32_t control_code,
	uint8_t *control_data,
	size_t control_data_size,
	uint8_t *data,
	size_t data_size,
	uint32_t *error_code,
	mishap_error_t **error );

[[nodiscard]] int folio_internal_file_set_block_size(
	folio_file_t *file,
	size_t block_size,
	mishap_error_t **error );
