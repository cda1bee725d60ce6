/*
 * The XML parser of property lists: a table-driven LALR(1) parser.
 *
 * Grammar (rule numbers as the actions use them):
 *
 *    1 start          : document END
 *    2 document       : declaration_part doctype_part tag_open elements tag_close
 *    3 declaration_part :                          4 | XML_DECLARATION
 *    5 doctype_part   :                            6 | XML_DOCTYPE
 *    7 elements       :                            8 | element elements
 *    9 element        : tag_open elements tag_close
 *   10                | tag_open tag_content tag_close
 *   11                | tag_single
 *   12 tag_open_start : XML_TAG_OPEN_START
 *   13 tag_open       : tag_open_start attributes XML_TAG_END
 *   14 tag_single     : tag_open_start attributes XML_TAG_END_SINGLE
 *   15 tag_close      : XML_TAG_CLOSE
 *   16 tag_content    : XML_TAG_CONTENT
 *   17 attributes     :                           18 | attribute attributes
 *   19 attribute      : XML_ATTRIBUTE_NAME XML_ATTRIBUTE_ASSIGN XML_ATTRIBUTE_VALUE
 *
 * The stack holds the start state and one state per grammar symbol read so
 * far. The lists of rules 8 and 18 are right-recursive, so every completed
 * child stays on the stack until its parent's end tag, and every attribute
 * until the end of its start tag: the stack bound of 9999 entries is what
 * limits a root to 9993 children or 9993 attributes and the nesting to 9994
 * levels.
 *
 * A state whose only move is one reduction reduces without reading a token,
 * so the actions of rules 12, 14, 15, 16 and 19 run as soon as their last
 * token is shifted, in document order.
 */
#include "plist/xml_parser.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "plist/sorrel_property_list.h"
#include "plist/xml_scanner.h"

namespace {

constexpr char parser_function[] = "xml_parser";

/* Terminals: the end of input, the scanner's tokens 258 to 269 in order, and
 * a class for any other number, which no state accepts. */
enum terminal : uint8_t
{
	end_of_input,
	attribute_assign,
	comment,
	doctype,
	declaration,
	tag_end,
	tag_end_single,
	undefined,
	attribute_name,
	attribute_value,
	tag_close,
	tag_content,
	tag_open_start,
	unknown_token,
	number_of_terminals,
};

static_assert( XML_TAG_OPEN_START - XML_ATTRIBUTE_ASSIGN + 1 == tag_open_start, "the terminals follow the token numbers" );

terminal terminal_of( int token )
{
	if( token == 0 )
	{
		return end_of_input;
	}
	if( token >= XML_ATTRIBUTE_ASSIGN && token <= XML_TAG_OPEN_START )
	{
		return static_cast<terminal>( token - XML_ATTRIBUTE_ASSIGN + attribute_assign );
	}
	return unknown_token;
}

enum nonterminal : uint8_t
{
	n_document,
	n_declaration_part,
	n_doctype_part,
	n_elements,
	n_element,
	n_tag_open_start,
	n_tag_open,
	n_tag_single,
	n_tag_close,
	n_tag_content,
	n_attributes,
	n_attribute,
	number_of_nonterminals,
};

struct grammar_rule
{
	nonterminal left_side;
	uint8_t right_side_length;
};

/* Indexed by rule number; rule 1 is accepted, never reduced. */
constexpr grammar_rule rules[] = {
	{ n_document, 0 },         /* unused */
	{ n_document, 2 },         /* 1 */
	{ n_document, 5 },         /* 2 */
	{ n_declaration_part, 0 }, /* 3 */
	{ n_declaration_part, 1 }, /* 4 */
	{ n_doctype_part, 0 },     /* 5 */
	{ n_doctype_part, 1 },     /* 6 */
	{ n_elements, 0 },         /* 7 */
	{ n_elements, 2 },         /* 8 */
	{ n_element, 3 },          /* 9 */
	{ n_element, 3 },          /* 10 */
	{ n_element, 1 },          /* 11 */
	{ n_tag_open_start, 1 },   /* 12 */
	{ n_tag_open, 3 },         /* 13 */
	{ n_tag_single, 3 },       /* 14 */
	{ n_tag_close, 1 },        /* 15 */
	{ n_tag_content, 1 },      /* 16 */
	{ n_attributes, 0 },       /* 17 */
	{ n_attributes, 2 },       /* 18 */
	{ n_attribute, 3 },        /* 19 */
};

constexpr int number_of_states = 31;

/* An action: a state number above 0 to shift into, minus a rule number to
 * reduce by, 0 for an error. */
using action_table = std::array<std::array<int8_t, number_of_terminals>, number_of_states>;
using goto_table   = std::array<std::array<int8_t, number_of_nonterminals>, number_of_states>;

constexpr int accept_state = 1; /* document read: only the end of input is accepted */

struct parse_tables
{
	action_table actions;
	goto_table gotos;
	std::array<int8_t, number_of_states> default_rules; /* the one reduction of a state that needs no lookahead */
};

/* The LALR(1) automaton of the grammar. States, by the items they stand at:
 *
 *    0 start                         16 attribute: NAME . = VALUE
 *    1 start: document . END         17 document: ... tag_close .
 *    2 document: declaration_part .  18 tag_close: XML_TAG_CLOSE .
 *    3 declaration_part: XML_DECLARATION .   19 elements: element elements .
 *    4 document: ... doctype_part .  20 element: tag_open elements . tag_close
 *    5 doctype_part: XML_DOCTYPE .   21 element: tag_open tag_content . tag_close
 *    6 document: ... tag_open .      22 tag_content: XML_TAG_CONTENT .
 *    7 root tag_open: tag_open_start .   23 tag_open or tag_single: ... attributes .
 *    8 tag_open_start: OPEN_START .  24 tag_open: ... XML_TAG_END .
 *    9 document: ... elements .      25 attributes: attribute attributes .
 *   10 elements: element . elements  26 attribute: NAME = . VALUE
 *   11 element: tag_open . ...       27 element: tag_open elements tag_close .
 *   12 element: tag_single .         28 element: tag_open tag_content tag_close .
 *   13 tag_open or tag_single: tag_open_start .   29 tag_single: ... XML_TAG_END_SINGLE .
 *   14 root tag_open: ... attributes .   30 attribute: NAME = VALUE .
 *   15 attributes: attribute . attributes
 */
constexpr parse_tables build_parse_tables()
{
	parse_tables tables {};

	auto shift  = [ & ]( int state, terminal on, int target ) { tables.actions[ state ][ on ] = static_cast<int8_t>( target ); };
	auto reduce = [ & ]( int state, terminal on, int rule ) { tables.actions[ state ][ on ] = static_cast<int8_t>( -rule ); };
	auto go     = [ & ]( int state, nonterminal on, int target ) { tables.gotos[ state ][ on ] = static_cast<int8_t>( target ); };

	/* The element lists of states 6, 10 and 11 start alike. */
	auto element_list = [ & ]( int state, int elements_target ) {
		shift( state, tag_open_start, 8 );
		reduce( state, tag_close, 7 );
		go( state, n_elements, elements_target );
		go( state, n_element, 10 );
		go( state, n_tag_open, 11 );
		go( state, n_tag_single, 12 );
		go( state, n_tag_open_start, 13 );
	};
	/* And the attribute lists of states 7, 13 and 15. */
	auto attribute_list = [ & ]( int state, int attributes_target, bool single_allowed ) {
		shift( state, attribute_name, 16 );
		reduce( state, tag_end, 17 );
		if( single_allowed )
		{
			reduce( state, tag_end_single, 17 );
		}
		go( state, n_attributes, attributes_target );
		go( state, n_attribute, 15 );
	};
	shift( 0, declaration, 3 );
	reduce( 0, doctype, 3 );
	reduce( 0, tag_open_start, 3 );
	go( 0, n_document, 1 );
	go( 0, n_declaration_part, 2 );

	shift( 2, doctype, 5 );
	reduce( 2, tag_open_start, 5 );
	go( 2, n_doctype_part, 4 );

	shift( 4, tag_open_start, 8 );
	go( 4, n_tag_open, 6 );
	go( 4, n_tag_open_start, 7 );

	element_list( 6, 9 );
	attribute_list( 7, 14, false );

	shift( 9, tag_close, 18 );
	go( 9, n_tag_close, 17 );

	element_list( 10, 19 );
	element_list( 11, 20 );
	shift( 11, tag_content, 22 );
	go( 11, n_tag_content, 21 );

	attribute_list( 13, 23, true );
	shift( 14, tag_end, 24 );
	attribute_list( 15, 25, true );
	shift( 16, attribute_assign, 26 );

	shift( 20, tag_close, 18 );
	go( 20, n_tag_close, 27 );
	shift( 21, tag_close, 18 );
	go( 21, n_tag_close, 28 );

	shift( 23, tag_end, 24 );
	shift( 23, tag_end_single, 29 );
	shift( 26, attribute_value, 30 );

	constexpr std::pair<int, int> default_rules[] = {
		{ 3, 4 }, { 5, 6 }, { 8, 12 }, { 12, 11 }, { 17, 2 }, { 18, 15 }, { 19, 8 }, { 22, 16 },
		{ 24, 13 }, { 25, 18 }, { 27, 9 }, { 28, 10 }, { 29, 14 }, { 30, 19 },
	};
	for( const auto &[ state, rule ] : default_rules )
	{
		tables.default_rules[ state ] = static_cast<int8_t>( rule );
	}
	return tables;
}

constexpr parse_tables tables = build_parse_tables();

/* The state and token value stacks, in the frame until they outgrow it. */
class parser_stacks
{
public:
	parser_stacks() = default;
	parser_stacks( const parser_stacks & ) = delete;
	parser_stacks &operator=( const parser_stacks & ) = delete;
	~parser_stacks() { std::free( heap_ ); }

	/* False when the stacks are full at the maximum depth or cannot grow. */
	bool push( int state, const xml_parser_token_value_t &value )
	{
		states_[ size_ ] = static_cast<int8_t>( state );
		values_[ size_ ] = value;
		size_++;

		return size_ < capacity_ || grow();
	}

	void pop( size_t count ) { size_ -= count; }

	int top_state() const { return states_[ size_ - 1 ]; }

	/* The value depth entries below the top (0 for the top). */
	const xml_parser_token_value_t &value( size_t depth ) const { return values_[ size_ - 1 - depth ]; }

private:
	bool grow()
	{
		if( capacity_ >= XML_PARSER_MAXIMUM_STACK_DEPTH )
		{
			return false;
		}
		const size_t capacity = std::min( capacity_ * 2, XML_PARSER_MAXIMUM_STACK_DEPTH );

		/* One block: the values first, the states after them. */
		auto *block = static_cast<uint8_t *>(
		    std::malloc( capacity * ( sizeof( xml_parser_token_value_t ) + sizeof( int8_t ) ) ) );

		if( block == nullptr )
		{
			return false;
		}
		auto *values = reinterpret_cast<xml_parser_token_value_t *>( block );
		auto *states = reinterpret_cast<int8_t *>( block + capacity * sizeof( xml_parser_token_value_t ) );

		std::memcpy( values, values_, size_ * sizeof( xml_parser_token_value_t ) );
		std::memcpy( states, states_, size_ * sizeof( int8_t ) );
		std::free( heap_ );

		heap_     = block;
		values_   = values;
		states_   = states;
		capacity_ = capacity;

		return true;
	}

	int8_t frame_states_[ XML_PARSER_INITIAL_STACK_DEPTH ];
	xml_parser_token_value_t frame_values_[ XML_PARSER_INITIAL_STACK_DEPTH ];
	int8_t *states_                   = frame_states_;
	xml_parser_token_value_t *values_ = frame_values_;
	size_t size_                      = 0;
	size_t capacity_                  = XML_PARSER_INITIAL_STACK_DEPTH;
	uint8_t *heap_                    = nullptr;
};

static_assert( number_of_states <= INT8_MAX, "states fit the state stack" );

/* --- Rule actions: false after adding a message ---------------------------- */

bool begin_tag( xml_parser_state_t *state, const xml_parser_token_value_t &name )
{
	mishap_error_t **error = state->error;

	state->current_tag = nullptr;

	if( name.data == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid tag name.", parser_function );
		return false;
	}
	if( sorrel_xml_tag_initialize( &( state->current_tag ), name.data, name.length, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create XML tag.", parser_function );
		return false;
	}
	if( state->root_tag == nullptr )
	{
		state->root_tag = state->current_tag;
	}
	else if( sorrel_xml_tag_append_element( state->parent_tag, state->current_tag, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
		 "%s: unable to append element tag.", parser_function );

		/* Nothing owns it: the tree never took it. */
		sorrel_xml_tag_free( &( state->current_tag ), nullptr );
		return false;
	}
	state->parent_tag = state->current_tag;

	return true;
}

bool check_current_tag( const xml_parser_state_t *state )
{
	if( state->current_tag == nullptr )
	{
		mishap_error_set( state->error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid current tag.", parser_function );
		return false;
	}
	return true;
}

/* An empty-element tag or an end tag: back to the enclosing tag. */
void close_current_tag( xml_parser_state_t *state )
{
	state->current_tag = state->current_tag->parent;
	state->parent_tag  = state->current_tag;
}

bool end_tag( xml_parser_state_t *state, const xml_parser_token_value_t &name )
{
	if( name.data == nullptr )
	{
		mishap_error_set( state->error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid tag name.", parser_function );
		return false;
	}
	if( !check_current_tag( state ) )
	{
		return false;
	}
	const sorrel_xml_tag_t *tag = state->current_tag;

	if( tag->name_size != name.length + 1 || std::memcmp( tag->name, name.data, name.length ) != 0 )
	{
		/* The token's name is not NUL-terminated at its end: print it by length. */
		mishap_error_set( state->error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: mismatch in tag name (%s != %.*s).", parser_function, reinterpret_cast<const char *>( tag->name ),
		 static_cast<int>( name.length ), reinterpret_cast<const char *>( name.data ) );
		return false;
	}
	close_current_tag( state );

	return true;
}

bool set_tag_content( xml_parser_state_t *state, const xml_parser_token_value_t &text )
{
	if( text.data == nullptr )
	{
		mishap_error_set( state->error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid tag content.", parser_function );
		return false;
	}
	if( sorrel_xml_tag_set_value( state->current_tag, text.data, text.length, state->error ) != 1 )
	{
		mishap_error_set( state->error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set value.", parser_function );
		return false;
	}
	return true;
}

bool append_attribute( xml_parser_state_t *state, const xml_parser_token_value_t &name,
                       const xml_parser_token_value_t &value )
{
	if( name.data == nullptr )
	{
		mishap_error_set( state->error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid attribute name.", parser_function );
		return false;
	}
	if( value.data == nullptr )
	{
		mishap_error_set( state->error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid attribute value.", parser_function );
		return false;
	}
	if( sorrel_xml_tag_append_attribute( state->current_tag, name.data, name.length, value.data, value.length,
	                                     state->error ) != 1 )
	{
		mishap_error_set( state->error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
		 "%s: unable to append attribute.", parser_function );
		return false;
	}
	return true;
}

/* Runs the action of a rule while its right side is still on the stack. */
bool run_action( int rule, xml_parser_state_t *state, const parser_stacks &stacks )
{
	switch( rule )
	{
		case 12:
			return begin_tag( state, stacks.value( 0 ) );

		case 14:
			if( !check_current_tag( state ) )
			{
				return false;
			}
			close_current_tag( state );
			return true;

		case 15:
			return end_tag( state, stacks.value( 0 ) );

		case 16:
			return set_tag_content( state, stacks.value( 0 ) );

		case 19:
			return append_attribute( state, stacks.value( 2 ), stacks.value( 0 ) );

		default:
			return true;
	}
}

} // namespace

int xml_parser(
	xml_parser_state_t *state )
{
	parser_stacks stacks;
	xml_parser_token_value_t lookahead_value = { nullptr, 0 };
	int lookahead                            = -1; /* a terminal, or -1 when none has been read */

	if( !stacks.push( 0, lookahead_value ) )
	{
		xml_scanner_error_print( state, "memory exhausted" );
		return XML_PARSER_EXHAUSTED;
	}
	for( ;; )
	{
		const int current_state = stacks.top_state();
		int rule                = tables.default_rules[ current_state ];

		if( rule == 0 )
		{
			if( lookahead < 0 )
			{
				lookahead       = terminal_of( xml_scanner_next_token() );
				lookahead_value = xml_scanner_token_value;
			}
			if( current_state == accept_state && lookahead == end_of_input )
			{
				return XML_PARSER_ACCEPTED;
			}
			const int action = tables.actions[ current_state ][ lookahead ];

			if( action == 0 )
			{
				xml_scanner_error_print( state, "syntax error" );
				return XML_PARSER_ABORTED;
			}
			if( action > 0 )
			{
				if( !stacks.push( action, lookahead_value ) )
				{
					xml_scanner_error_print( state, "memory exhausted" );
					return XML_PARSER_EXHAUSTED;
				}
				lookahead = -1;
				continue;
			}
			rule = -action;
		}
		if( !run_action( rule, state, stacks ) )
		{
			return XML_PARSER_ABORTED;
		}
		stacks.pop( rules[ rule ].right_side_length );

		const int target = tables.gotos[ stacks.top_state() ][ rules[ rule ].left_side ];

		if( !stacks.push( target, { nullptr, 0 } ) )
		{
			xml_scanner_error_print( state, "memory exhausted" );
			return XML_PARSER_EXHAUSTED;
		}
	}
}

int xml_parser_parse_buffer(
	sorrel_property_list_t *property_list,
	uint8_t *buffer,
	size_t buffer_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "xml_parser_parse_buffer";

	xml_parser_state_t state         = { property_list, error, nullptr, nullptr, nullptr };
	xml_scanner_buffer_t *scan_buffer = yy_scan_buffer( buffer, buffer_size );
	int result                        = -1;

	xml_scanner_buffer_offset = 0;

	if( scan_buffer != nullptr )
	{
		if( xml_parser( &state ) == XML_PARSER_ACCEPTED )
		{
			if( sorrel_property_list_set_root_tag( property_list, state.root_tag, error ) != 1 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
				 "%s: unable to set root tag.", function );
			}
			else
			{
				state.root_tag = nullptr;
				result         = 1;
			}
		}
		xml_scanner_delete_buffer( scan_buffer );
	}
	xml_scanner_destroy();

	if( state.root_tag != nullptr )
	{
		sorrel_xml_tag_free( &( state.root_tag ), nullptr );
	}
	return result;
}
