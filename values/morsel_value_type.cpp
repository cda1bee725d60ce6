/*
 * The value type table: the only place where the value formats are bound to
 * the typed value.
 *
 * Each value format takes its own instance type (morsel_integer_t,
 * morsel_string_t ...); the operation table takes a generic instance
 * pointer. The slot templates below turn a format's function into a
 * function of the slot's exact type, so that no call goes through a
 * function pointer of another type.
 *
 * Each family has its own operation table; an empty slot makes the
 * accessors report the conversion as absent (result 0).
 */
#include "values/morsel_value_type.h"

#include <cinttypes>
#include <cstring>
#include <iterator>

#include "core/byte_order.h"
#include "values/basalt_security_identifier.h"
#include "values/morsel_binary_data.h"
#include "values/morsel_floating_point.h"
#include "values/morsel_integer.h"
#include "values/morsel_internal_support.h"
#include "values/morsel_internal_value.h"
#include "values/morsel_string.h"
#include "values/onyx_identifier.h"
#include "values/tempo_fat_date_time.h"
#include "values/tempo_filetime.h"
#include "values/tempo_floatingtime.h"
#include "values/tempo_nsf_timedate.h"
#include "values/tempo_posix_time.h"
#include "values/tempo_systemtime.h"

namespace {

using morsel_internal::maximum_size;

/* The instance type of a format function: the pointee of its first
 * argument, which is an instance or the address of one. */
template <typename Function>
struct instance_type_of;

// Chosen for a format function whose first parameter is a single pointer (Instance *): the
// instance type is that parameter's pointee.
template <typename Instance, typename... Arguments>
struct instance_type_of<int ( * )( Instance *, Arguments... )>
{
	using type = Instance;
};

// For a first parameter of Instance ** both this and the single-pointer form match, the latter
// with Instance bound to the pointer type. Partial ordering picks this form because it is more
// specialized, so the type is always the innermost pointee, e.g. morsel_integer_t for a function
// taking morsel_integer_t **.
template <typename Instance, typename... Arguments>
struct instance_type_of<int ( * )( Instance **, Arguments... )>
{
	using type = Instance;
};

// Function is a non-type template parameter, so decltype gives its exact pointer type. That type
// picks the specialization above; a format function whose first parameter is not a pointer fails
// to compile here.
template <auto Function>
using instance_of = typename instance_type_of<decltype( Function )>::type;

/* Slots 1 and 2: (address of an instance, error). */
template <auto Function>
int handle_slot( intptr_t **instance, mishap_error_t **error )
{
	using Instance = instance_of<Function>;

	// A null address is passed on as null rather than dereferenced, so the format function itself
	// reports the invalid argument and sets the error.
	if( instance == nullptr )
	{
		return Function( nullptr, error );
	}
	// The generic pointer held at the caller's address is reinterpreted as the format's own
	// instance pointer, so the format function works on a variable of its exact type.
	auto *typed = reinterpret_cast<Instance *>( *instance );

	// Whatever the format function stores through &typed (a new instance on initialize, or its
	// cleared pointer on free) is copied back to the caller's generic pointer on the next line,
	// whatever the result is.
	const int result = Function( &typed, error );

	*instance = reinterpret_cast<intptr_t *>( typed );

	return result;
}

/* Slot 3: (address of the destination, source, error). */
template <auto Function>
int clone_slot( intptr_t **destination_instance, intptr_t *source_instance, mishap_error_t **error )
{
	using Instance = instance_of<Function>;

	// The source is only read, so it is reinterpreted directly. It is not checked here; a null
	// source reaches the format function as null.
	auto *source = reinterpret_cast<Instance *>( source_instance );

	// As in handle_slot, a null destination address is handed on as null so the format function
	// reports it.
	if( destination_instance == nullptr )
	{
		return Function( nullptr, source, error );
	}
	// The destination pointer is converted to the format's type, and whatever the clone function
	// stores there is written back to the caller afterwards.
	auto *typed = reinterpret_cast<Instance *>( *destination_instance );

	const int result = Function( &typed, source, error );

	*destination_instance = reinterpret_cast<intptr_t *>( typed );

	return result;
}

/* Slots 4 to 18: (instance, the slot's other arguments). */
template <auto Function, typename = decltype( Function )>
struct instance_slot;

// Arguments is deduced from the format function's own parameter list after the instance. call
// therefore has exactly that list with an intptr_t * in front. If that is not the table field's
// type, assigning &call to the field fails to compile, so no mismatched signature is ever cast
// into a slot.
template <auto Function, typename Instance, typename... Arguments>
struct instance_slot<Function, int ( * )( Instance *, Arguments... )>
{
	// The only conversion is instance to Instance *. Every other argument is passed through by
	// value with its declared type, and the format function's int result is returned unchanged.
	static int call( intptr_t *instance, Arguments... arguments )
	{
		return Function( reinterpret_cast<Instance *>( instance ), arguments... );
	}
};

// A constexpr function pointer, so the tables below can be built at compile time; slot<f> reads as
// "f adapted to its table field".
template <auto Function>
constexpr auto slot = &instance_slot<Function>::call;

/* The 18 operations of a family, in slot order; an empty slot is null. */
struct operation_table
{
	// The fields are in slot order, 1 to 18, and this order is also the argument order passed to
	// morsel_value_initialize below. The designated initializers in every table must list fields
	// in this declaration order, or the table does not compile.
	morsel_value_initialize_instance_function initialize_instance;
	morsel_value_free_instance_function free_instance;
	morsel_value_clone_instance_function clone_instance;
	morsel_value_copy_from_byte_stream_function copy_from_byte_stream;
	morsel_value_copy_to_byte_stream_function copy_to_byte_stream;
	morsel_value_copy_from_integer_function copy_from_integer;
	morsel_value_copy_to_integer_function copy_to_integer;
	morsel_value_copy_from_floating_point_function copy_from_floating_point;
	morsel_value_copy_to_floating_point_function copy_to_floating_point;
	morsel_value_copy_from_utf8_string_with_index_function copy_from_utf8_string_with_index;
	morsel_value_get_utf8_string_size_function get_utf8_string_size;
	morsel_value_copy_to_utf8_string_with_index_function copy_to_utf8_string_with_index;
	morsel_value_copy_from_utf16_string_with_index_function copy_from_utf16_string_with_index;
	morsel_value_get_utf16_string_size_function get_utf16_string_size;
	morsel_value_copy_to_utf16_string_with_index_function copy_to_utf16_string_with_index;
	morsel_value_copy_from_utf32_string_with_index_function copy_from_utf32_string_with_index;
	morsel_value_get_utf32_string_size_function get_utf32_string_size;
	morsel_value_copy_to_utf32_string_with_index_function copy_to_utf32_string_with_index;
};

/* Type 1 (NULL): no operation at all, and so no instances. */
constexpr operation_table null_operations {};

/* Types 3 and 5 to 12. One size function serves the three widths: the text
 * is ASCII. */
constexpr operation_table integer_operations {
	.initialize_instance = &handle_slot<morsel_integer_initialize>,
	.free_instance = &handle_slot<morsel_integer_free>,
	.clone_instance = &clone_slot<morsel_integer_clone>,
	.copy_from_byte_stream = slot<morsel_integer_copy_from_byte_stream>,
	.copy_to_byte_stream = nullptr,
	.copy_from_integer = slot<morsel_integer_copy_from_integer>,
	.copy_to_integer = slot<morsel_integer_copy_to_integer>,
	.copy_from_floating_point = nullptr,
	.copy_to_floating_point = nullptr,
	.copy_from_utf8_string_with_index = slot<morsel_integer_copy_from_utf8_string_with_index>,
	.get_utf8_string_size = slot<morsel_integer_get_string_size>,
	.copy_to_utf8_string_with_index = slot<morsel_integer_copy_to_utf8_string_with_index>,
	.copy_from_utf16_string_with_index = slot<morsel_integer_copy_from_utf16_string_with_index>,
	.get_utf16_string_size = slot<morsel_integer_get_string_size>,
	.copy_to_utf16_string_with_index = slot<morsel_integer_copy_to_utf16_string_with_index>,
	.copy_from_utf32_string_with_index = slot<morsel_integer_copy_from_utf32_string_with_index>,
	.get_utf32_string_size = slot<morsel_integer_get_string_size>,
	.copy_to_utf32_string_with_index = slot<morsel_integer_copy_to_utf32_string_with_index>,
};

/* Types 15 to 18. */
constexpr operation_table string_operations {
	.initialize_instance = &handle_slot<morsel_string_initialize>,
	.free_instance = &handle_slot<morsel_string_free>,
	.clone_instance = &clone_slot<morsel_string_clone>,
	.copy_from_byte_stream = slot<morsel_string_copy_from_byte_stream>,
	.copy_to_byte_stream = nullptr,
	.copy_from_integer = nullptr,
	.copy_to_integer = nullptr,
	.copy_from_floating_point = nullptr,
	.copy_to_floating_point = nullptr,
	.copy_from_utf8_string_with_index = slot<morsel_string_copy_from_utf8_string_with_index>,
	.get_utf8_string_size = slot<morsel_string_get_utf8_string_size>,
	.copy_to_utf8_string_with_index = slot<morsel_string_copy_to_utf8_string_with_index>,
	.copy_from_utf16_string_with_index = slot<morsel_string_copy_from_utf16_string_with_index>,
	.get_utf16_string_size = slot<morsel_string_get_utf16_string_size>,
	.copy_to_utf16_string_with_index = slot<morsel_string_copy_to_utf16_string_with_index>,
	.copy_from_utf32_string_with_index = slot<morsel_string_copy_from_utf32_string_with_index>,
	.get_utf32_string_size = slot<morsel_string_get_utf32_string_size>,
	.copy_to_utf32_string_with_index = slot<morsel_string_copy_to_utf32_string_with_index>,
};

/* Type 2: text only, one size function per width. */
constexpr operation_table binary_data_operations {
	.initialize_instance = &handle_slot<morsel_binary_data_initialize>,
	.free_instance = &handle_slot<morsel_binary_data_free>,
	.clone_instance = &clone_slot<morsel_binary_data_clone>,
	.copy_from_byte_stream = slot<morsel_binary_data_copy_from_byte_stream>,
	.copy_to_byte_stream = nullptr,
	.copy_from_integer = nullptr,
	.copy_to_integer = nullptr,
	.copy_from_floating_point = nullptr,
	.copy_to_floating_point = nullptr,
	.copy_from_utf8_string_with_index = nullptr,
	.get_utf8_string_size = slot<morsel_binary_data_get_utf8_string_size>,
	.copy_to_utf8_string_with_index = slot<morsel_binary_data_copy_to_utf8_string_with_index>,
	.copy_from_utf16_string_with_index = nullptr,
	.get_utf16_string_size = slot<morsel_binary_data_get_utf16_string_size>,
	.copy_to_utf16_string_with_index = slot<morsel_binary_data_copy_to_utf16_string_with_index>,
	.copy_from_utf32_string_with_index = nullptr,
	.get_utf32_string_size = slot<morsel_binary_data_get_utf32_string_size>,
	.copy_to_utf32_string_with_index = slot<morsel_binary_data_copy_to_utf32_string_with_index>,
};

/* Types 13 and 14. */
constexpr operation_table floating_point_operations {
	.initialize_instance = &handle_slot<morsel_floating_point_initialize>,
	.free_instance = &handle_slot<morsel_floating_point_free>,
	.clone_instance = &clone_slot<morsel_floating_point_clone>,
	.copy_from_byte_stream = slot<morsel_floating_point_copy_from_byte_stream>,
	.copy_to_byte_stream = nullptr,
	.copy_from_integer = slot<morsel_floating_point_copy_from_integer>,
	.copy_to_integer = slot<morsel_floating_point_copy_to_integer>,
	.copy_from_floating_point = slot<morsel_floating_point_copy_from_floating_point>,
	.copy_to_floating_point = slot<morsel_floating_point_copy_to_floating_point>,
	.copy_from_utf8_string_with_index = slot<morsel_floating_point_copy_from_utf8_string_with_index>,
	.get_utf8_string_size = slot<morsel_floating_point_get_string_size>,
	.copy_to_utf8_string_with_index = slot<morsel_floating_point_copy_to_utf8_string_with_index>,
	.copy_from_utf16_string_with_index = slot<morsel_floating_point_copy_from_utf16_string_with_index>,
	.get_utf16_string_size = slot<morsel_floating_point_get_string_size>,
	.copy_to_utf16_string_with_index = slot<morsel_floating_point_copy_to_utf16_string_with_index>,
	.copy_from_utf32_string_with_index = slot<morsel_floating_point_copy_from_utf32_string_with_index>,
	.get_utf32_string_size = slot<morsel_floating_point_get_string_size>,
	.copy_to_utf32_string_with_index = slot<morsel_floating_point_copy_to_utf32_string_with_index>,
};

/* The date-time formats (types 19 to 22, 24 and 25) and the NT security
 * identifier (27): read from bytes, written as ASCII text whose one size
 * serves the three widths; no clone and no parser. */
template <auto Initialize, auto Free, auto GetStringSize, auto CopyToUtf8, auto CopyToUtf16, auto CopyToUtf32>
constexpr operation_table text_operations( morsel_value_copy_from_byte_stream_function copy_from_byte_stream )
{
	// Value-initialized, so every slot not set below stays null: clone, copy to byte stream, both
	// integer and both floating-point slots, and all three string parsers.
	operation_table operations {};

	// Initialize and free go through handle_slot because they take the address of an instance; the
	// other slots take the instance itself.
	operations.initialize_instance = &handle_slot<Initialize>;
	operations.free_instance = &handle_slot<Free>;
	// The byte-stream reader is a runtime argument, not a template argument, so callers may pass
	// either an adapted slot or a function already of the slot's type, as the POSIX time table
	// does.
	operations.copy_from_byte_stream = copy_from_byte_stream;
	// The one size function fills all three width slots; only the copy functions differ by width.
	operations.get_utf8_string_size = slot<GetStringSize>;
	operations.copy_to_utf8_string_with_index = slot<CopyToUtf8>;
	operations.get_utf16_string_size = slot<GetStringSize>;
	operations.copy_to_utf16_string_with_index = slot<CopyToUtf16>;
	operations.get_utf32_string_size = slot<GetStringSize>;
	operations.copy_to_utf32_string_with_index = slot<CopyToUtf32>;

	return operations;
}

// Token pasting builds all six tempo_<name>_... function names from one stem. The macro expands to
// the template-id only, so each use supplies the byte-stream reader as the call argument.
#define DATE_TIME_TEXT_OPERATIONS( name ) \
	text_operations<tempo_##name##_initialize, tempo_##name##_free, tempo_##name##_get_string_size, \
	                tempo_##name##_copy_to_utf8_string_with_index, tempo_##name##_copy_to_utf16_string_with_index, \
	                tempo_##name##_copy_to_utf32_string_with_index>

// Each of these four tables has the plain text shape: read from bytes through its own reader,
// written as text, no clone.
constexpr operation_table fat_date_time_operations = DATE_TIME_TEXT_OPERATIONS( fat_date_time )( slot<tempo_fat_date_time_copy_from_byte_stream> );
constexpr operation_table floatingtime_operations = DATE_TIME_TEXT_OPERATIONS( floatingtime )( slot<tempo_floatingtime_copy_from_byte_stream> );
constexpr operation_table nsf_timedate_operations = DATE_TIME_TEXT_OPERATIONS( nsf_timedate )( slot<tempo_nsf_timedate_copy_from_byte_stream> );
constexpr operation_table systemtime_operations = DATE_TIME_TEXT_OPERATIONS( systemtime )( slot<tempo_systemtime_copy_from_byte_stream> );

/* POSIX time reads its byte order and value type from the encoding word. */
constexpr operation_table posix_time_operations = DATE_TIME_TEXT_OPERATIONS( posix_time )( &morsel_value_type_posix_time_copy_from_byte_stream );

/* FILETIME adds the integer slots 6 and 7. */
constexpr operation_table filetime_operations = []
{
	// The table is built by an immediately invoked constexpr lambda. It starts from the shared
	// text shape and then fills the two integer slots that the text shape leaves null.
	operation_table operations = DATE_TIME_TEXT_OPERATIONS( filetime )( slot<tempo_filetime_copy_from_byte_stream> );

	operations.copy_from_integer = slot<morsel_filetime_copy_from_integer>;
	operations.copy_to_integer = slot<morsel_filetime_copy_to_integer>;

	return operations;
}();

#undef DATE_TIME_TEXT_OPERATIONS

// The security identifier uses the same text shape as the date-time formats. It is spelled out
// without the macro because its functions do not follow the tempo_ naming.
constexpr operation_table nt_sid_operations = text_operations<
	basalt_security_identifier_initialize, basalt_security_identifier_free, basalt_security_identifier_get_string_size,
	basalt_security_identifier_copy_to_utf8_string_with_index, basalt_security_identifier_copy_to_utf16_string_with_index,
	basalt_security_identifier_copy_to_utf32_string_with_index>( slot<basalt_security_identifier_copy_from_byte_stream> );

/* Type 26: the only type that writes its bytes back (slot 5). */
constexpr operation_table guid_operations {
	.initialize_instance = &handle_slot<onyx_identifier_initialize>,
	.free_instance = &handle_slot<onyx_identifier_free>,
	.clone_instance = nullptr,
	.copy_from_byte_stream = slot<onyx_identifier_copy_from_byte_stream>,
	.copy_to_byte_stream = slot<onyx_identifier_copy_to_byte_stream>,
	.copy_from_integer = nullptr,
	.copy_to_integer = nullptr,
	.copy_from_floating_point = nullptr,
	.copy_to_floating_point = nullptr,
	.copy_from_utf8_string_with_index = slot<onyx_identifier_copy_from_utf8_string_with_index>,
	.get_utf8_string_size = slot<onyx_identifier_get_string_size>,
	.copy_to_utf8_string_with_index = slot<onyx_identifier_copy_to_utf8_string_with_index>,
	.copy_from_utf16_string_with_index = slot<onyx_identifier_copy_from_utf16_string_with_index>,
	.get_utf16_string_size = slot<onyx_identifier_get_string_size>,
	.copy_to_utf16_string_with_index = slot<onyx_identifier_copy_to_utf16_string_with_index>,
	.copy_from_utf32_string_with_index = slot<onyx_identifier_copy_from_utf32_string_with_index>,
	.get_utf32_string_size = slot<onyx_identifier_get_string_size>,
	.copy_to_utf32_string_with_index = slot<onyx_identifier_copy_to_utf32_string_with_index>,
};

/* Reads a POSIX time instance from bytes in a byte order as a value type
 * 1 to 8, which the encoding word gave. */
using posix_time_reader = int ( * )( intptr_t *posix_time, const uint8_t *byte_stream, size_t byte_stream_size, int byte_order, int value_type, mishap_error_t **error );

// A captureless lambda converts to a plain function pointer, so this constant is fixed at compile
// time. It reinterprets the generic instance as tempo_posix_time_t * and narrows the value type to
// uint8_t. Its inputs are the 1 to 8 value types that
// morsel_value_type_posix_time_copy_from_byte_stream passes, so the narrowing keeps the value.
constexpr posix_time_reader read_posix_time = []( intptr_t *posix_time, const uint8_t *byte_stream, size_t byte_stream_size, int byte_order, int value_type, mishap_error_t **error )
{
	return tempo_posix_time_copy_from_byte_stream( reinterpret_cast<tempo_posix_time_t *>( posix_time ), byte_stream, byte_stream_size,
	                                               byte_order, static_cast<uint8_t>( value_type ), error );
};

/* The table by type code; codes 0, 4 (enumeration) and 23 (HFS time) keep
 * their names but have no operations and are rejected. */
struct type_definition
{
	// The short name handed to morsel_value_initialize as the value's type string.
	const char *type_string;
	// The human-readable name handed to morsel_value_initialize alongside the type string.
	const char *description;
	// Several codes share one table: boolean and all eight integer widths use integer_operations,
	// and the four string kinds use string_operations.
	const operation_table *operations; /* null: the code is rejected */
};

// The row index is the type code. Rows must stay in code order and none may be removed, because
// definition_of indexes this array directly with the code.
constexpr type_definition type_definitions[] = {
	{ "", "", nullptr },
	{ "NULL", "Null (None)", &null_operations },
	{ "binary-data", "Binary data", &binary_data_operations },
	{ "boolean", "Boolean", &integer_operations },
	{ "enum", "Enumeration", nullptr },
	{ "int8", "Integer 8-bit signed", &integer_operations },
	{ "uint8", "Integer 8-bit unsigned", &integer_operations },
	{ "int16", "Integer 16-bit signed", &integer_operations },
	{ "uint16", "Integer 16-bit unsigned", &integer_operations },
	{ "int32", "Integer 32-bit signed", &integer_operations },
	{ "uint32", "Integer 32-bit unsigned", &integer_operations },
	{ "int64", "Integer 64-bit signed", &integer_operations },
	{ "uint64", "Integer 64-bit unsigned", &integer_operations },
	{ "float32", "Floating point 32-bit (single precision)", &floating_point_operations },
	{ "float64", "Floating point 64-bit (double precision)", &floating_point_operations },
	{ "byte-stream-string", "Byte stream string", &string_operations },
	{ "utf8-string", "UTF-8 string", &string_operations },
	{ "utf16-string", "UTF-16 string", &string_operations },
	{ "utf32-string", "UTF-32 string", &string_operations },
	{ "fat-date-time", "FAT date time", &fat_date_time_operations },
	{ "filetime", "Filetime", &filetime_operations },
	{ "floatingtime", "FLoatingtime", &floatingtime_operations },
	{ "nsf-timedate", "NSF timedate", &nsf_timedate_operations },
	{ "hfs-time", "HFS time", nullptr },
	{ "posix-time", "POSIX time", &posix_time_operations },
	{ "systemtime", "Systemtime", &systemtime_operations },
	{ "guid", "Globally Unique Identifier (GUID)", &guid_operations },
	{ "nt-sid", "NT Security Identifier (SID)", &nt_sid_operations },
};

// Ties the array length to the highest code: adding a type code without a row here, or a row
// without a code, stops compilation.
static_assert( std::size( type_definitions ) == MORSEL_VALUE_TYPE_NT_SID + 1 );

// Returns a row only when it has an operation table. Codes 0, 4 and 23 therefore give null exactly
// like out-of-range codes, and callers need one check.
const type_definition *definition_of( int32_t type )
{
	// The range test comes before the index and is short-circuited, so a negative or oversized
	// code never reads outside the array. The cast to size_t is done only after type is known to
	// be non-negative.
	if( type < 0 || static_cast<size_t>( type ) >= std::size( type_definitions ) || type_definitions[ type ].operations == nullptr )
	{
		return nullptr;
	}
	return &( type_definitions[ type ] );
}

using morsel_internal::check_value;

/* The byte size of the string at the start of the data, by the unit width
 * of the type; the checks of morsel_value_type_get_string_size. */
ssize_t string_size_of( const morsel_value_t *value, const uint8_t *data, size_t data_size, const char *function, mishap_error_t **error )
{
	// The value is validated first, so value->type below is read only from a value that passed
	// check_value.
	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	size_t unit_size = 0;

	// The unit width decides how a terminator is recognised. One-byte units end at a single zero
	// byte, wider units at a whole unit of zero bytes.
	switch( value->type )
	{
		case MORSEL_VALUE_TYPE_BYTE_STREAM_STRING:
		case MORSEL_VALUE_TYPE_UTF8_STRING:
			unit_size = 1;
			break;

		case MORSEL_VALUE_TYPE_UTF16_STRING:
			unit_size = 2;
			break;

		case MORSEL_VALUE_TYPE_UTF32_STRING:
			unit_size = 4;
			break;

		// Any non-string type, integers and GUIDs included, is rejected here before the data is
		// looked at.
		default:
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
			 "%s: unsupported type: 0x%02x.", function, value->type );
			return -1;
	}
	// The size limit is checked before the null test, so an oversized size fails even with null
	// data.
	if( data_size > maximum_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_EXCEEDS_MAXIMUM,
		 "%s: invalid data size value exceeds maximum.", function );
		return -1;
	}
	// Null data with an in-range size is not an error: the string size is 0.
	if( data == nullptr )
	{
		return 0;
	}
	// Non-null data shorter than one unit is an error, e.g. a single byte for a UTF-16 value.
	if( data_size < unit_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: invalid data size value too small.", function );
		return -1;
	}
	if( unit_size == 1 )
	{
		// For one-byte units the terminator is the first zero byte. The returned size includes it,
		// e.g. "ab\0c" with size 4 gives 3. With no zero byte the whole data_size is the string.
		const void *nul = std::memchr( data, 0, data_size );

		return static_cast<ssize_t>( nul == nullptr ? data_size : static_cast<size_t>( static_cast<const uint8_t *>( nul ) - data ) + 1 );
	}
	/* Whole units only: a trailing part of a unit is not string data. */
	const size_t whole_size = data_size - data_size % unit_size;

	// Only unit-aligned offsets are tested, so a zero byte that straddles two units is not a
	// terminator. For UTF-16 bytes 61 00 00 62 00 00 the units are 61 00, 00 62, 00 00, and the
	// size is 6, not 2.
	for( size_t offset = 0; offset < whole_size; offset += unit_size )
	{
		bool all_zero = true;

		for( size_t byte_index = 0; byte_index < unit_size; byte_index++ )
		{
			// A unit counts as the terminator only if every one of its bytes is zero.
			all_zero = all_zero && data[ offset + byte_index ] == 0;
		}
		if( all_zero )
		{
			// The size includes the terminating unit.
			return static_cast<ssize_t>( offset + unit_size );
		}
	}
	// Without a terminator the string runs to the last whole unit, e.g. 7 UTF-16 bytes with no
	// zero unit give 6.
	return static_cast<ssize_t>( whole_size );
}

} // namespace

// Creates a value of the given type with no data handle and zero flags, by delegating to
// morsel_value_type_initialize_with_data_handle.
int morsel_value_type_initialize(
     morsel_value_t **value,
     int32_t type,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_type_initialize";

	// On failure the delegate has already set its own errors; this adds one more message naming
	// this function.
	if( morsel_value_type_initialize_with_data_handle( value, type, nullptr, 0, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create value with data handle.", function );
		return -1;
	}
	return 1;
}

// Looks up the type's row, hands its names and all 18 operation slots to morsel_value_initialize,
// then stores the type code on the new value. It returns 1 on success, -1 with an error set
// otherwise.
int morsel_value_type_initialize_with_data_handle(
     morsel_value_t **value,
     int32_t type,
     morsel_data_handle_t *data_handle,
     uint8_t flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_type_initialize_with_data_handle";

	// Checked here so the later *value read never dereferences null.
	if( value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid value.", function );
		return -1;
	}
	// A null row covers every rejected code: negative, too large, 0, 4 (enumeration) and 23 (HFS
	// time).
	const type_definition *definition = definition_of( type );

	if( definition == nullptr )
	{
		// Two messages are set in turn, the unsupported code and then the failed creation,
		// matching the later failure paths.
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported type: 0x%02x.", function, static_cast<unsigned int>( type ) );
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create value.", function );
		return -1;
	}
	// definition_of returns only rows whose operations are non-null, so this reference always
	// names a table.
	const operation_table &operations = *( definition->operations );

	// The slots are passed in operation_table field order. A null slot is passed as null, and the
	// file's header comment says the accessors then report that conversion as absent.
	if( morsel_value_initialize( value, definition->type_string, definition->description, data_handle,
	     operations.initialize_instance, operations.free_instance, operations.clone_instance,
	     operations.copy_from_byte_stream, operations.copy_to_byte_stream,
	     operations.copy_from_integer, operations.copy_to_integer,
	     operations.copy_from_floating_point, operations.copy_to_floating_point,
	     operations.copy_from_utf8_string_with_index, operations.get_utf8_string_size, operations.copy_to_utf8_string_with_index,
	     operations.copy_from_utf16_string_with_index, operations.get_utf16_string_size, operations.copy_to_utf16_string_with_index,
	     operations.copy_from_utf32_string_with_index, operations.get_utf32_string_size, operations.copy_to_utf32_string_with_index,
	     flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED,
		 "%s: unable to create value.", function );
		return -1;
	}
	// The type code is written only after a value really exists, so a creation call that returns 1
	// without a value is reported instead of written through.
	if( *value == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: missing value.", function );
		return -1;
	}
	( *value )->type = static_cast<uint32_t>( type );

	return 1;
}

// The encoding word carries the byte order in its low byte and a value-type selector in the bits
// above it; both are checked before any byte is read.
int morsel_value_type_posix_time_copy_from_byte_stream(
     intptr_t *posix_time,
     const uint8_t *byte_stream,
     size_t byte_stream_size,
     int32_t encoding,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_type_posix_time_copy_from_byte_stream";

	// The cast to unsigned keeps the bits of a negative encoding, so the masks below see the same
	// bit pattern.
	const auto word = static_cast<uint32_t>( encoding );
	const uint32_t byte_order = word & 0x000000ffUL;
	const uint32_t value_type_bits = word & 0xffffff00UL;

	// Only the big- and little-endian codes are accepted; any other low byte, including a
	// host-order code, is rejected.
	if( byte_order != ENDIAN_BIG && byte_order != ENDIAN_LITTLE )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported byte order: 0x%02" PRIx32 " in encoding: 0x%08" PRIx32 ".", function, byte_order, word );
		return -1;
	}
	// Any bit above 0x700 gives a larger masked value, so this accepts selectors 0x000 to 0x700 in
	// steps of 0x100, eight in all.
	if( value_type_bits > 0x00000700UL )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported value type: 0x%08" PRIx32 " in encoding: 0x%08" PRIx32 ".", function, value_type_bits, word );
		return -1;
	}
	// Selector bits shift down and gain one, giving 1 to 8, e.g. selector 0x300 gives value type
	// 4, and selector 0 gives 1.
	const int value_type = static_cast<int>( value_type_bits >> 8 ) + 1;

	// The reader's own error is kept, and one more message saying the copy failed is added after
	// it.
	if( read_posix_time( posix_time, byte_stream, byte_stream_size, static_cast<int>( byte_order ), value_type, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy POSIX time from byte stream.", function );
		return -1;
	}
	return 1;
}

// The string size by the value's unit width, including the terminator; 0 for null data; -1 on
// error.
ssize_t morsel_value_type_get_string_size(
     morsel_value_t *value,
     const uint8_t *data,
     size_t data_size,
     mishap_error_t **error )
{
	return string_size_of( value, data, data_size, "morsel_value_type_get_string_size", error );
}

// Measures the string at the start of data and stores only those bytes, the terminator included,
// as the value's data. Any bytes after the terminator are ignored, and the stored byte count is
// returned.
ssize_t morsel_value_type_set_data_string(
     morsel_value_t *value,
     const uint8_t *data,
     size_t data_size,
     int32_t encoding,
     uint8_t flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_type_set_data_string";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	// Measured through the public size function, so a bad value or a non-string type fails before
	// any data is stored.
	const ssize_t string_size = morsel_value_type_get_string_size( value, data, data_size, error );

	if( string_size == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to determine data string size.", function );
		return -1;
	}
	// With null data the measured size is 0, and that null data and zero size are what
	// morsel_value_set_data receives.
	if( morsel_value_set_data( value, data, static_cast<size_t>( string_size ), encoding, flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to set value entry.", function );
		return -1;
	}
	return string_size;
}

// Like morsel_value_type_set_data_string, but the measured string is added as a new entry after
// any existing ones rather than replacing the data.
ssize_t morsel_value_type_append_data_string(
     morsel_value_t *value,
     const uint8_t *data,
     size_t data_size,
     int32_t encoding,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_type_append_data_string";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	const ssize_t string_size = morsel_value_type_get_string_size( value, data, data_size, error );

	if( string_size == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to determine data string size.", function );
		return -1;
	}
	int32_t value_entry_index = 0;

	// Only the measured bytes are appended; for "ab\0cd" with size 5, the entry is "ab\0" and the
	// return is 3.
	if( morsel_value_append_entry_data( value, &value_entry_index, data, static_cast<size_t>( string_size ), encoding, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
		 "%s: unable to append value entry.", function );
		return -1;
	}
	return string_size;
}

// Splits data into consecutive terminated strings and appends each as its own entry, returning the
// total bytes consumed.
ssize_t morsel_value_type_set_data_strings_array(
     morsel_value_t *value,
     const uint8_t *data,
     size_t data_size,
     int32_t encoding,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_type_set_data_strings_array";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	size_t offset = 0;

	// Null data skips the loop and returns 0 with nothing appended. For UTF-8 "ab\0c\0" with size
	// 5 the entries are "ab\0" and "c\0", and the result is 5.
	while( data != nullptr && offset < data_size )
	{
		// Each string is measured from the current offset over the remaining bytes. A remainder
		// shorter than one unit, e.g. 1 byte left in UTF-16 data, makes this fail after the
		// earlier entries were already appended.
		const ssize_t string_size = morsel_value_type_get_string_size( value, &( data[ offset ] ), data_size - offset, error );

		if( string_size == -1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
			 "%s: unable to determine data string size.", function );
			return -1;
		}
		if( string_size == 0 )
		{
			break;
		}
		int32_t value_entry_index = 0;

		if( morsel_value_append_entry_data( value, &value_entry_index, &( data[ offset ] ), static_cast<size_t>( string_size ), encoding, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_APPEND_FAILED,
			 "%s: unable to append value entry.", function );
			return -1;
		}
		// The measured size includes the terminator, so the next string starts right after it. An
		// unterminated last string takes all remaining whole units and ends the loop.
		offset += static_cast<size_t>( string_size );
	}
	return static_cast<ssize_t>( offset );
}
