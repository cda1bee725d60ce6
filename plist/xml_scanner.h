/*
 * The XML scanner of property lists: splits a document held in memory into
 * the tokens of the XML subset property lists use (declaration, document type
 * declaration, comments, start tags with attributes, empty-element tags, end
 * tags and element text). Token values are slices of the scanned buffer;
 * nothing is decoded. All state is process-wide: one document at a time,
 * started by yy_scan_buffer and ended by xml_scanner_destroy.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef struct xml_parser_state xml_parser_state_t;

/* The numbers xml_scanner_next_token returns; 0 is the end of input. */
enum XML_SCANNER_TOKENS : int
{
	XML_ATTRIBUTE_ASSIGN = 258,
	XML_COMMENT          = 259,
	XML_DOCTYPE          = 260,
	XML_DECLARATION      = 261,
	XML_TAG_END          = 262,
	XML_TAG_END_SINGLE   = 263,
	XML_UNDEFINED        = 264,
	XML_ATTRIBUTE_NAME   = 265,
	XML_ATTRIBUTE_VALUE  = 266,
	XML_TAG_CLOSE        = 267,
	XML_TAG_CONTENT      = 268,
	XML_TAG_OPEN_START   = 269,
};

typedef struct xml_parser_token_value xml_parser_token_value_t;

/* The value of the last valued token (265 to 269). It points into the scan
 * buffer and is not NUL-terminated at its own end. */
struct xml_parser_token_value
{
	const uint8_t *data; /* first byte of the value */
	size_t length;       /* bytes of the value */
};

/* One input buffer of the scanner. */
typedef struct xml_scanner_buffer xml_scanner_buffer_t;

struct xml_scanner_buffer
{
	uint8_t *data;               /* the characters, then two NUL end markers */
	uint8_t *position;           /* where the next token starts */
	size_t number_of_characters; /* bytes before the end markers */
	int owns_data;               /* the data is freed with the record */
	int status;                  /* XML_SCANNER_BUFFER_STATUS_* */
};

enum XML_SCANNER_BUFFER_STATUS : int
{
	XML_SCANNER_BUFFER_STATUS_NEW    = 0,
	XML_SCANNER_BUFFER_STATUS_NORMAL = 1,
};

/* Process-wide state the parser and the property list read. */
extern xml_parser_token_value_t xml_scanner_token_value; /* set by the valued tokens only */
extern ssize_t xml_scanner_buffer_offset;                /* bytes consumed since the parse began */
extern int xml_scanner_quiet;                            /* 1: the error print prints nothing */

/* Makes base (size bytes, the last two NUL) the current buffer, scanned in
 * place. Returns null, reporting nothing, when the size is below 2 or the
 * end markers are missing; ends the process when memory runs out. */
xml_scanner_buffer_t *yy_scan_buffer(
	uint8_t *base,
	size_t size );

/* Returns the next token number, 0 at the end of input. */
int xml_scanner_next_token( void );

/* The matched text of the current token, NUL-terminated until the next call,
 * and its length. */
const uint8_t *xml_scanner_get_text( void );

int32_t xml_scanner_get_length( void );

/* Frees a buffer record (and its data when it owns it); null is accepted. */
void xml_scanner_delete_buffer(
	xml_scanner_buffer_t *buffer );

/* Deletes every buffer and resets the scanner, so the next scan starts
 * afresh. Returns 0. */
int xml_scanner_destroy( void );

/* The parser's error hook: unless quiet, prints the message with the current
 * token, its offset and size to standard error. */
void xml_scanner_error_print(
	xml_parser_state_t *state,
	const char *message );
