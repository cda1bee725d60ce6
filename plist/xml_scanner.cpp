/*
 * The XML scanner of property lists, written by hand as a longest-match
 * scanner with three start conditions:
 *
 *   INITIAL  outside elements, after an end tag, an empty-element tag or text
 *   TAG      inside a start tag, after its name
 *   CONTENT  directly after the '>' of a start tag
 *
 * Rules, in priority order (the longest match wins, the lower rule on a tie):
 *
 *    1 all       WS* "<" NAME                         XML_TAG_OPEN_START -> TAG
 *    2 TAG       NAME                                 XML_ATTRIBUTE_NAME
 *    3 TAG       "="                                  XML_ATTRIBUTE_ASSIGN
 *    4 TAG       "..." or '...' (0 to 256 units)      XML_ATTRIBUTE_VALUE
 *    5 TAG       "/>" LINE_END?                       XML_TAG_END_SINGLE -> INITIAL
 *    6 TAG       ">" LINE_END?                        XML_TAG_END -> CONTENT
 *    7 CONTENT   ELEMENT_TEXT                         XML_TAG_CONTENT -> INITIAL
 *    8 all       WS* "</" NAME ">" LINE_END?          XML_TAG_CLOSE -> INITIAL
 *    9 INITIAL   "<?xml" (0 to 256 PRINT but '>') ">" LINE_END?           XML_DECLARATION
 *   10 INITIAL   "<!--" (0 to 256 comment units) "-->" LINE_END?          XML_COMMENT
 *   11 INITIAL   "<!DOCTYPE" (0 to 256 PRINT but '>') ">" LINE_END?       XML_DOCTYPE
 *   12 all       one LINE_END                         skipped
 *   13 INITIAL, TAG  WS+                              skipped
 *   14 all       any byte but line feed               XML_UNDEFINED
 *
 * NAME is a name-start byte and up to 256 name bytes; WS is tab and space;
 * LINE_END is line feed, carriage return and the vertical bar; a character
 * reference ("&#" digits ";" or "&#x" hexadecimal digits ";") is one unit
 * wherever it may occur and stays undecoded. Element text is a run of units,
 * a unit being a text byte, a character reference, or a line end together
 * with the item or line end after it: a lone final line feed or carriage
 * return stays outside the text.
 *
 * No pattern accepts a NUL byte other than rule 14 at the start of a token,
 * so the two NUL end markers stop every match without a length check, as does
 * the NUL written after each match (the held character, put back when the
 * next token is asked for).
 */
#include "plist/xml_scanner.h"

#include <array>
#include <cstdio>
#include <cstdlib>

xml_parser_token_value_t xml_scanner_token_value = { nullptr, 0 };
ssize_t xml_scanner_buffer_offset                = 0;
int xml_scanner_quiet                            = 1;

namespace {

enum character_class : uint8_t
{
	name_start        = 0x01, /* A-Z a-z _ 0x80-0xff */
	name_character    = 0x02, /* name start, 0-9 . - */
	blank             = 0x04, /* tab, space */
	line_end          = 0x08, /* LF, CR, | */
	printable         = 0x10, /* 0x20-0x7e, 0x80-0xff */
	text_character    = 0x20, /* printable and tab, but not < & */
	digit             = 0x40, /* 0-9 */
	hexadecimal_digit = 0x80, /* 0-9 A-F a-f */
};

constexpr std::array<uint8_t, 256> character_classes = [] {
	std::array<uint8_t, 256> classes {};

	for( int byte = 0; byte < 256; byte++ )
	{
		uint8_t flags       = 0;
		const bool letter   = ( byte >= 'A' && byte <= 'Z' ) || ( byte >= 'a' && byte <= 'z' );
		const bool is_digit = byte >= '0' && byte <= '9';

		if( letter || byte == '_' || byte >= 0x80 )
		{
			flags |= name_start | name_character;
		}
		if( is_digit || byte == '.' || byte == '-' )
		{
			flags |= name_character;
		}
		if( byte == '\t' || byte == ' ' )
		{
			flags |= blank;
		}
		if( byte == '\n' || byte == '\r' || byte == '|' )
		{
			flags |= line_end;
		}
		if( ( byte >= 0x20 && byte <= 0x7e ) || byte >= 0x80 )
		{
			flags |= printable;
		}
		if( ( ( flags & printable ) != 0 || byte == '\t' ) && byte != '<' && byte != '&' )
		{
			flags |= text_character;
		}
		if( is_digit )
		{
			flags |= digit | hexadecimal_digit;
		}
		if( ( byte >= 'A' && byte <= 'F' ) || ( byte >= 'a' && byte <= 'f' ) )
		{
			flags |= hexadecimal_digit;
		}
		classes[ byte ] = flags;
	}
	return classes;
}();

static_assert( character_classes[ 0 ] == 0, "the end markers must stop every pattern" );

inline bool is( uint8_t byte, uint8_t classes )
{
	return ( character_classes[ byte ] & classes ) != 0;
}

/* A name is 1 to 257 bytes; a longer run is cut after 257. */
constexpr size_t maximum_name_length = 257;

/* Quoted values, comments and declarations hold at most 256 units. */
constexpr size_t maximum_body_units = 256;

enum start_condition : int
{
	condition_initial,
	condition_tag,
	condition_content,
};

struct scanner_state
{
	xml_scanner_buffer_t **stack;  /* buffer stack; the top entry is current */
	size_t stack_size;             /* allocated entries */
	size_t stack_top;              /* index of the current entry */
	int initialised;               /* set by the first next-token call */
	int condition;                 /* start condition */
	uint8_t *position;             /* where the next match starts */
	uint8_t held_character;        /* the byte under the NUL written after a match */
	const uint8_t *text;           /* matched text of the current token */
	int32_t length;                /* its length */
};

scanner_state scanner = {};

[[noreturn]] void fatal_error( const char *message )
{
	std::fprintf( stderr, "%s\n", message );
	std::exit( 2 );
}

xml_scanner_buffer_t *current_buffer()
{
	return scanner.stack != nullptr ? scanner.stack[ scanner.stack_top ] : nullptr;
}

/* The stack only ever holds the one buffer scanned in place. */
void ensure_buffer_stack()
{
	if( scanner.stack != nullptr )
	{
		return;
	}
	scanner.stack = static_cast<xml_scanner_buffer_t **>( std::calloc( 1, sizeof( xml_scanner_buffer_t * ) ) );

	if( scanner.stack == nullptr )
	{
		fatal_error( "out of dynamic memory in yyensure_buffer_stack()" );
	}
	scanner.stack_size = 1;
	scanner.stack_top  = 0;
}

void load_buffer_state( xml_scanner_buffer_t *buffer )
{
	scanner.position       = buffer->position;
	scanner.held_character = *( buffer->position );
	scanner.text           = buffer->position;
}

/* --- Pattern pieces: the length each matches at p, 0 for no match --------- */

inline size_t line_end_size( uint8_t byte )
{
	return is( byte, line_end ) ? 1 : 0;
}

/* Compares byte by byte, so no byte after a mismatch (or a NUL) is read. */
inline bool has_prefix( const uint8_t *p, const char *prefix )
{
	for( size_t index = 0; prefix[ index ] != 0; index++ )
	{
		if( p[ index ] != static_cast<uint8_t>( prefix[ index ] ) )
		{
			return false;
		}
	}
	return true;
}

size_t match_name( const uint8_t *p )
{
	if( !is( p[ 0 ], name_start ) )
	{
		return 0;
	}
	size_t length = 1;

	while( length < maximum_name_length && is( p[ length ], name_character ) )
	{
		length++;
	}
	return length;
}

/* "&#" DIGIT+ ";" or "&#x" HEX_DIGIT+ ";". */
size_t match_character_reference( const uint8_t *p )
{
	if( p[ 0 ] != '&' || p[ 1 ] != '#' )
	{
		return 0;
	}
	uint8_t digits = digit;
	size_t offset  = 2;

	if( p[ 2 ] == 'x' )
	{
		digits = hexadecimal_digit;
		offset = 3;
	}
	const size_t first_digit = offset;

	while( is( p[ offset ], digits ) )
	{
		offset++;
	}
	if( offset == first_digit || p[ offset ] != ';' )
	{
		return 0;
	}
	return offset + 1;
}

/* The longest run of units. A unit is an item (a text byte or a character
 * reference; the vertical bar is one too), or a line end followed by an item
 * or a line end. Whether the first k symbols split into units follows from
 * the two before: ok[k] = ( ok[k-1] and item ) or ( ok[k-2] and symbol k-1 a
 * line end ). Two failures in a row end every longer prefix. */
size_t match_element_text( const uint8_t *p )
{
	bool ok_before_previous       = false;
	bool ok_previous              = true;
	bool previous_is_line_end     = false;
	size_t offset                 = 0;
	size_t longest                = 0;

	for( ;; )
	{
		const uint8_t byte = p[ offset ];
		size_t size        = 1;
		bool is_item       = true;
		bool is_line_end   = false;

		if( ok_previous && is( byte, text_character ) && byte != '|' )
		{
			/* A run of plain text bytes after a valid prefix stays valid. */
			do
			{
				offset++;
			}
			while( is( p[ offset ], text_character ) && p[ offset ] != '|' );

			longest              = offset;
			ok_before_previous   = true;
			previous_is_line_end = false;
			continue;
		}
		if( byte == '&' )
		{
			size = match_character_reference( &( p[ offset ] ) );

			if( size == 0 )
			{
				break;
			}
		}
		else if( byte == '|' )
		{
			is_line_end = true;
		}
		else if( is( byte, line_end ) )
		{
			is_item     = false;
			is_line_end = true;
		}
		else if( !is( byte, text_character ) )
		{
			break;
		}
		const bool ok = ( ok_previous && is_item ) || ( ok_before_previous && previous_is_line_end );

		offset += size;

		if( ok )
		{
			longest = offset;
		}
		else if( !ok_previous )
		{
			break;
		}
		ok_before_previous   = ok_previous;
		ok_previous          = ok;
		previous_is_line_end = is_line_end;
	}
	return longest;
}

/* A quote, 0 to 256 units (a printable byte other than the quote and the
 * ampersand, or a character reference) and the same quote. */
size_t match_quoted_value( const uint8_t *p )
{
	const uint8_t quote = p[ 0 ];
	size_t offset       = 1;

	for( size_t units = 0;; units++ )
	{
		const uint8_t byte = p[ offset ];

		if( byte == quote )
		{
			return offset + 1;
		}
		if( units == maximum_body_units )
		{
			return 0;
		}
		if( byte == '&' )
		{
			const size_t size = match_character_reference( &( p[ offset ] ) );

			if( size == 0 )
			{
				return 0;
			}
			offset += size;
		}
		else if( is( byte, printable ) )
		{
			offset++;
		}
		else
		{
			return 0;
		}
	}
}

/* "<!--", 0 to 256 units (a printable byte other than the hyphen, or a hyphen
 * and such a byte), "-->" and an optional line end. A body never holds two
 * hyphens in a row, so the first pair must open the "-->". */
size_t match_comment( const uint8_t *p )
{
	if( !has_prefix( p, "<!--" ) )
	{
		return 0;
	}
	size_t offset = 4;

	for( size_t units = 0;; units++ )
	{
		const uint8_t byte = p[ offset ];
		size_t size        = 1;

		if( byte == '-' )
		{
			if( p[ offset + 1 ] == '-' )
			{
				if( p[ offset + 2 ] != '>' )
				{
					return 0;
				}
				offset += 3;
				break;
			}
			if( !is( p[ offset + 1 ], printable ) )
			{
				return 0;
			}
			size = 2;
		}
		else if( !is( byte, printable ) )
		{
			return 0;
		}
		if( units == maximum_body_units )
		{
			return 0;
		}
		offset += size;
	}
	return offset + line_end_size( p[ offset ] );
}

/* The opening, 0 to 256 printable bytes other than '>', '>' and an optional
 * line end: the XML declaration and the document type declaration. */
size_t match_declaration( const uint8_t *p, const char *opening, size_t opening_length )
{
	if( !has_prefix( p, opening ) )
	{
		return 0;
	}
	size_t offset = opening_length;

	for( size_t count = 0; p[ offset ] != '>'; count++ )
	{
		if( count == maximum_body_units || !is( p[ offset ], printable ) )
		{
			return 0;
		}
		offset++;
	}
	offset++;

	return offset + line_end_size( p[ offset ] );
}

/* --- Matching ------------------------------------------------------------ */

struct match
{
	int rule;            /* 1 to 14 */
	size_t length;       /* bytes consumed */
	size_t value_offset; /* where the token value starts within the match */
	size_t value_length; /* its length */
};

/* Rules 1 and 8: blanks, then a start tag's "<" NAME or an end tag's
 * "</" NAME ">" with an optional line end. */
bool match_tag( const uint8_t *p, match &result )
{
	size_t blanks = 0;

	while( is( p[ blanks ], blank ) )
	{
		blanks++;
	}
	const uint8_t *tag = &( p[ blanks ] );

	if( tag[ 0 ] != '<' )
	{
		return false;
	}
	if( is( tag[ 1 ], name_start ) )
	{
		const size_t name_length = match_name( &( tag[ 1 ] ) );

		result = { 1, blanks + 1 + name_length, blanks + 1, name_length };
		return true;
	}
	if( tag[ 1 ] == '/' )
	{
		const size_t name_length = match_name( &( tag[ 2 ] ) );

		if( name_length > 0 && tag[ 2 + name_length ] == '>' )
		{
			const size_t length = blanks + 3 + name_length;

			result = { 8, length + line_end_size( p[ length ] ), blanks + 2, name_length };
			return true;
		}
	}
	return false;
}

/* Rule 12 for a line end, rule 14 for any other byte (a line feed is always
 * a line end). */
match single_byte( uint8_t byte )
{
	return { is( byte, line_end ) ? 12 : 14, 1, 0, 0 };
}

match match_initial( const uint8_t *p )
{
	match result = {};

	if( ( p[ 0 ] == '<' || is( p[ 0 ], blank ) ) && match_tag( p, result ) )
	{
		return result;
	}
	if( p[ 0 ] == '<' )
	{
		size_t length = 0;

		if( p[ 1 ] == '?' && ( length = match_declaration( p, "<?xml", 5 ) ) > 0 )
		{
			return { 9, length, 0, 0 };
		}
		if( p[ 1 ] == '!' && ( length = match_comment( p ) ) > 0 )
		{
			return { 10, length, 0, 0 };
		}
		if( p[ 1 ] == '!' && ( length = match_declaration( p, "<!DOCTYPE", 9 ) ) > 0 )
		{
			return { 11, length, 0, 0 };
		}
	}
	else if( is( p[ 0 ], blank ) )
	{
		size_t length = 1;

		while( is( p[ length ], blank ) )
		{
			length++;
		}
		return { 13, length, 0, 0 };
	}
	return single_byte( p[ 0 ] );
}

/* Text can only cover the blanks in front of a tag, which is longer: a tag
 * wins whenever it matches. */
match match_content( const uint8_t *p )
{
	match result = {};

	if( ( p[ 0 ] == '<' || is( p[ 0 ], blank ) ) && match_tag( p, result ) )
	{
		return result;
	}
	const size_t length = match_element_text( p );

	if( length > 0 )
	{
		return { 7, length, 0, length };
	}
	return single_byte( p[ 0 ] );
}

match match_tag_condition( const uint8_t *p )
{
	match result = {};

	if( ( p[ 0 ] == '<' || is( p[ 0 ], blank ) ) && match_tag( p, result ) )
	{
		return result;
	}
	const uint8_t byte = p[ 0 ];

	if( is( byte, name_start ) )
	{
		const size_t length = match_name( p );

		return { 2, length, 0, length };
	}
	if( is( byte, blank ) )
	{
		size_t length = 1;

		while( is( p[ length ], blank ) )
		{
			length++;
		}
		return { 13, length, 0, 0 };
	}
	switch( byte )
	{
		case '=':
			return { 3, 1, 0, 0 };

		case '"':
		case '\'':
		{
			const size_t length = match_quoted_value( p );

			if( length > 0 )
			{
				return { 4, length, 1, length - 2 };
			}
			break;
		}
		case '/':
			if( p[ 1 ] == '>' )
			{
				return { 5, 2 + line_end_size( p[ 2 ] ), 0, 0 };
			}
			break;

		case '>':
			return { 6, 1 + line_end_size( p[ 1 ] ), 0, 0 };

		default:
			break;
	}
	return single_byte( byte );
}

} // namespace

xml_scanner_buffer_t *yy_scan_buffer(
	uint8_t *base,
	size_t size )
{
	if( base == nullptr || size < 2 || base[ size - 2 ] != 0 || base[ size - 1 ] != 0 )
	{
		return nullptr;
	}
	auto *buffer = static_cast<xml_scanner_buffer_t *>( std::malloc( sizeof( xml_scanner_buffer_t ) ) );

	if( buffer == nullptr )
	{
		fatal_error( "out of dynamic memory in yy_scan_buffer()" );
	}
	buffer->data                 = base;
	buffer->position             = base;
	buffer->number_of_characters = size - 2;
	buffer->owns_data            = 0;
	buffer->status               = XML_SCANNER_BUFFER_STATUS_NEW;

	ensure_buffer_stack();

	/* The buffer it replaces keeps where it stood, with its byte put back. */
	if( xml_scanner_buffer_t *previous = current_buffer(); previous != nullptr )
	{
		*( scanner.position ) = scanner.held_character;
		previous->position    = scanner.position;
	}
	scanner.stack[ scanner.stack_top ] = buffer;

	load_buffer_state( buffer );

	return buffer;
}

int xml_scanner_next_token( void )
{
	if( scanner.initialised == 0 )
	{
		scanner.initialised = 1;
		scanner.condition   = condition_initial;

		ensure_buffer_stack();
	}
	xml_scanner_buffer_t *buffer = current_buffer();

	/* Only buffers scanned in place exist: without one there is no input. */
	if( buffer == nullptr )
	{
		return 0;
	}
	buffer->status = XML_SCANNER_BUFFER_STATUS_NORMAL;

	for( ;; )
	{
		uint8_t *start = scanner.position;

		*start = scanner.held_character;

		const size_t consumed = static_cast<size_t>( start - buffer->data );

		if( consumed > buffer->number_of_characters )
		{
			fatal_error( "fatal flex scanner internal error--end of buffer missed" );
		}
		if( consumed == buffer->number_of_characters )
		{
			scanner.text   = start;
			scanner.length = 0;
			return 0;
		}
		match matched = {};

		switch( scanner.condition )
		{
			case condition_tag:
				matched = match_tag_condition( start );
				break;

			case condition_content:
				matched = match_content( start );
				break;

			default:
				matched = match_initial( start );
				break;
		}
		scanner.text           = start;
		scanner.length         = static_cast<int32_t>( matched.length );
		scanner.position       = start + matched.length;
		scanner.held_character = *( scanner.position );
		*( scanner.position )  = 0;

		xml_scanner_buffer_offset += static_cast<ssize_t>( matched.length );

		const xml_parser_token_value_t value = { start + matched.value_offset, matched.value_length };

		switch( matched.rule )
		{
			case 1:
				xml_scanner_token_value = value;
				scanner.condition       = condition_tag;
				return XML_TAG_OPEN_START;

			case 2:
				xml_scanner_token_value = value;
				return XML_ATTRIBUTE_NAME;

			case 3:
				return XML_ATTRIBUTE_ASSIGN;

			case 4:
				xml_scanner_token_value = value;
				return XML_ATTRIBUTE_VALUE;

			case 5:
				scanner.condition = condition_initial;
				return XML_TAG_END_SINGLE;

			case 6:
				scanner.condition = condition_content;
				return XML_TAG_END;

			case 7:
				xml_scanner_token_value = value;
				scanner.condition       = condition_initial;
				return XML_TAG_CONTENT;

			case 8:
				/* The matched length ends before the '>'. */
				xml_scanner_token_value = value;
				scanner.length          = static_cast<int32_t>( matched.value_offset + matched.value_length );
				scanner.condition       = condition_initial;
				return XML_TAG_CLOSE;

			case 9:
				return XML_DECLARATION;

			case 10:
				return XML_COMMENT;

			case 11:
				return XML_DOCTYPE;

			case 12:
			case 13:
				continue;

			case 14:
				return XML_UNDEFINED;

			default:
				fatal_error( "fatal flex scanner internal error--no action found" );
		}
	}
}

const uint8_t *xml_scanner_get_text( void )
{
	return scanner.text;
}

int32_t xml_scanner_get_length( void )
{
	return scanner.length;
}

void xml_scanner_delete_buffer(
	xml_scanner_buffer_t *buffer )
{
	if( buffer == nullptr )
	{
		return;
	}
	if( buffer == current_buffer() )
	{
		/* The caller's bytes are left as they were. */
		*( scanner.position ) = scanner.held_character;

		scanner.stack[ scanner.stack_top ] = nullptr;
	}
	if( buffer->owns_data != 0 )
	{
		std::free( buffer->data );
	}
	std::free( buffer );
}

int xml_scanner_destroy( void )
{
	xml_scanner_delete_buffer( current_buffer() );
	std::free( scanner.stack );

	scanner                 = {};
	xml_scanner_token_value = { nullptr, 0 };

	return 0;
}

void xml_scanner_error_print(
	xml_parser_state_t *,
	const char *message )
{
	if( xml_scanner_quiet != 0 )
	{
		return;
	}
	const char *text = scanner.text != nullptr ? reinterpret_cast<const char *>( scanner.text ) : "";

	std::fprintf( stderr, "%s at token: %s (offset: %zd size: %zd)\n", message, text,
	              xml_scanner_buffer_offset - static_cast<ssize_t>( scanner.length ), static_cast<ssize_t>( scanner.length ) );
}
