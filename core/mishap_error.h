/*
 * The error object: one per failure chain. The innermost failing function
 * creates it and stores the first message; every caller that fails because of
 * it appends its own message, so a program prints the chain innermost first.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

/* Lets GCC and Clang check the variadic arguments against the format string. The indexes count
   parameters from 1, so 4, 5 in mishap_error_set name the format and the first argument after it. */
#define MISHAP_PRINTF_FORMAT(format_index, first_argument) \
	__attribute__((format(printf, format_index, first_argument)))

typedef struct mishap_error mishap_error_t;

/* messages and sizes are parallel arrays of number_of_messages entries, oldest message first.
   domain and code are set once, when the object is created. */
struct mishap_error
{
	int32_t domain;             /* domain of the first message */
	int32_t code;               /* code of the first message */
	int32_t number_of_messages; /* number of message slots */
	char **messages;            /* owned messages; a slot is null when storing it failed */
	uint64_t *sizes;            /* size of each message including its NUL; 0 for a null slot */
};

/* The largest stored message including its NUL; a longer one ends in "...". */
inline constexpr size_t MISHAP_MESSAGE_MAXIMUM_SIZE = 4096;

/* Each domain is a character code, so a domain printed as a character reads as one letter. A code
   only has meaning together with its domain: 1 is an invalid value among argument errors but a
   failed open among IO errors. */
enum MISHAP_ERROR_DOMAINS : int32_t
{
	MISHAP_ERROR_DOMAIN_ARGUMENTS   = 'a',
	MISHAP_ERROR_DOMAIN_CONVERSION  = 'c',
	MISHAP_ERROR_DOMAIN_COMPRESSION = 'C',
	MISHAP_ERROR_DOMAIN_ENCRYPTION  = 'E',
	MISHAP_ERROR_DOMAIN_IO          = 'I',
	MISHAP_ERROR_DOMAIN_INPUT       = 'i',
	MISHAP_ERROR_DOMAIN_MEMORY      = 'm',
	MISHAP_ERROR_DOMAIN_RUNTIME     = 'r',
};

enum MISHAP_ARGUMENT_ERROR : int32_t
{
	MISHAP_ARGUMENT_ERROR_INVALID_VALUE           = 1,
	MISHAP_ARGUMENT_ERROR_VALUE_LESS_THAN_ZERO    = 2,
	MISHAP_ARGUMENT_ERROR_VALUE_ZERO_OR_LESS      = 3,
	MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM   = 4,
	MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL         = 5,
	MISHAP_ARGUMENT_ERROR_VALUE_TOO_LARGE         = 6,
	MISHAP_ARGUMENT_ERROR_VALUE_OUT_OF_BOUNDS     = 7,
	MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE       = 8,
};

enum MISHAP_RUNTIME_ERROR : int32_t
{
	MISHAP_RUNTIME_ERROR_GENERIC                  = 0,
	MISHAP_RUNTIME_ERROR_VALUE_MISSING            = 1,
	MISHAP_RUNTIME_ERROR_VALUE_ALREADY_SET        = 2,
	MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED        = 3,
	MISHAP_RUNTIME_ERROR_RESIZE_FAILED            = 4,
	MISHAP_RUNTIME_ERROR_FINALIZE_FAILED          = 5,
	MISHAP_RUNTIME_ERROR_GET_FAILED               = 6,
	MISHAP_RUNTIME_ERROR_SET_FAILED               = 7,
	MISHAP_RUNTIME_ERROR_APPEND_FAILED            = 8,
	MISHAP_RUNTIME_ERROR_COPY_FAILED              = 9,
	MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS      = 12,
	MISHAP_RUNTIME_ERROR_VALUE_EXCEEDS_MAXIMUM    = 13,
	MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE        = 14,
};

enum MISHAP_MEMORY_ERROR : int32_t
{
	MISHAP_MEMORY_ERROR_INSUFFICIENT              = 1,
	MISHAP_MEMORY_ERROR_COPY_FAILED               = 2,
	MISHAP_MEMORY_ERROR_SET_FAILED                = 3,
};

enum MISHAP_CONVERSION_ERROR : int32_t
{
	MISHAP_CONVERSION_ERROR_INPUT_FAILED          = 1,
	MISHAP_CONVERSION_ERROR_OUTPUT_FAILED         = 2,
};

enum MISHAP_IO_ERROR : int32_t
{
	MISHAP_IO_ERROR_GENERIC                       = 0,
	MISHAP_IO_ERROR_OPEN_FAILED                   = 1,
	MISHAP_IO_ERROR_CLOSE_FAILED                  = 2,
	MISHAP_IO_ERROR_SEEK_FAILED                   = 3,
	MISHAP_IO_ERROR_READ_FAILED                   = 4,
	MISHAP_IO_ERROR_WRITE_FAILED                  = 5,
	MISHAP_IO_ERROR_ACCESS_DENIED                 = 6,
	MISHAP_IO_ERROR_INVALID_RESOURCE              = 7,
	MISHAP_IO_ERROR_IOCTL_FAILED                  = 8,
};

enum MISHAP_INPUT_ERROR : int32_t
{
	MISHAP_INPUT_ERROR_CHECKSUM_MISMATCH          = 3,
	MISHAP_INPUT_ERROR_VALUE_MISMATCH             = 4,
};

enum MISHAP_COMPRESSION_ERROR : int32_t
{
	MISHAP_COMPRESSION_ERROR_DECOMPRESS_FAILED    = 2,
};

enum MISHAP_ENCRYPTION_ERROR : int32_t
{
	MISHAP_ENCRYPTION_ERROR_GENERIC               = 0,
};

/* Returns 1 after creating an object with no messages. Returns -1 when error is null, already
   points to an object, or allocation fails. */
[[nodiscard]] int mishap_error_initialize(
	mishap_error_t **error,
	int32_t domain,
	int32_t code );

/* Appends one null slot of size 0. Returns 1, or -1 on a null object, a full count or a failed
   allocation. */
[[nodiscard]] int mishap_error_resize(
	mishap_error_t *error );

/* Creates the object when *error is null, then stores the formatted message in a new last slot,
   cut to 4096 bytes. Failures are not reported: they leave a null slot or no object. */
void mishap_error_set(
	mishap_error_t **error,
	int32_t domain,
	int32_t code,
	const char *format,
	... ) MISHAP_PRINTF_FORMAT( 4, 5 );

/* Works like mishap_error_set, then appends " with error: " and the system's text for
   system_error_code, dropping one trailing period first. A number with no text is written as
   "error number" followed by its value. */
void mishap_system_set_error(
	mishap_error_t **error,
	int32_t domain,
	int32_t code,
	uint32_t system_error_code,
	const char *format,
	... ) MISHAP_PRINTF_FORMAT( 5, 6 );

/* Writes the system's text for the number into string and returns its length. Returns -1 on bad
   arguments or when no text is produced. */
[[nodiscard]] int mishap_system_copy_string_from_error_number(
	char *string,
	size_t string_size,
	uint32_t system_error_code );

[[nodiscard]] int mishap_error_matches(
	const mishap_error_t *error,
	int32_t domain,
	int32_t code );

/* Prints only the last message and a newline. Returns the character count, 0 when there is nothing
   to print, or -1 on bad arguments or a write failure. */
int mishap_error_fprint(
	const mishap_error_t *error,
	FILE *stream );

int mishap_error_sprint(
	const mishap_error_t *error,
	char *string,
	size_t size );

/* Prints every stored message oldest first, one per line, and returns the total count capped at
   INT_MAX. */
int mishap_error_backtrace_fprint(
	const mishap_error_t *error,
	FILE *stream );

/* Joins all messages with newlines into string and returns the length including the NUL, or -1
   when the result does not fit. */
int mishap_error_backtrace_sprint(
	const mishap_error_t *error,
	char *string,
	size_t size );

/* Frees every message and the object and sets *error to null. A null pointer, or a pointer to
   null, is ignored. */
void mishap_error_free(
	mishap_error_t **error );
