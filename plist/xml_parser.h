/*
 * The XML parser of property lists: an LALR(1) parser over the scanner's
 * tokens whose rule actions build the XML tag tree while the document is
 * read. It accepts an optional XML declaration, an optional document type
 * declaration and one root element written as a start and an end tag; an
 * element holds child elements or one text, never both; comments are refused.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mishap_error.h"
#include "plist/sorrel_xml_tag.h"

typedef struct sorrel_property_list sorrel_property_list_t;

typedef struct xml_parser_state xml_parser_state_t;

/* What the rule actions work on. */
struct xml_parser_state
{
	sorrel_property_list_t *property_list; /* the caller's list, passed through */
	mishap_error_t **error;                /* the caller's error handle */
	sorrel_xml_tag_t *root_tag;            /* the first tag; owns the tree until handed over */
	sorrel_xml_tag_t *current_tag;         /* the tag attributes, text and the next end tag apply to */
	sorrel_xml_tag_t *parent_tag;          /* the innermost open element */
};

/* The parser's stacks start with this many entries and never hold 10000:
 * the push that would fill them ends the parse as exhausted. */
inline constexpr size_t XML_PARSER_INITIAL_STACK_DEPTH = 200;
inline constexpr size_t XML_PARSER_MAXIMUM_STACK_DEPTH = 10000;

/* The parse results. */
enum XML_PARSER_RESULTS : int
{
	XML_PARSER_ACCEPTED  = 0,
	XML_PARSER_ABORTED   = 1, /* a syntax error or a failed action */
	XML_PARSER_EXHAUSTED = 2, /* the stacks are full */
};

/* Parses the tokens of the current scanner buffer; see XML_PARSER_RESULTS. */
int xml_parser(
	xml_parser_state_t *state );

/* Scans and parses buffer (buffer_size bytes, the last two NUL; the scanner
 * writes into it while it runs) and hands the tree to the property list.
 * Returns 1, or -1 when the document cannot be read; a refused buffer or a
 * syntax error adds no message. Nothing of a failed parse is left behind. */
[[nodiscard]] int xml_parser_parse_buffer(
	sorrel_property_list_t *property_list,
	uint8_t *buffer,
	size_t buffer_size,
	mishap_error_t **error );
