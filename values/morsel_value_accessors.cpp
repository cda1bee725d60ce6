/*
 * The typed value's accessors: one value entry as a plain number or as
 * UTF-8, UTF-16 or UTF-32 text, and the whole value printed or written as
 * text. Each fetches the entry's instance from the cache (built from the
 * entry's bytes when needed) and calls one slot of the operation table.
 *
 * Results: 1 when done; 0 when the type lacks the slot or the entry has no
 * data and so no instance (nothing was read or written); -1 on failure. The
 * setters change the cached instance only, never the data.
 */
#include "values/morsel_value.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "core/byte_order.h"
#include "core/tattle.h"
#include "values/morsel_internal_value.h"

namespace {

using morsel_internal::check_value;

/* The entry's instance: 1 and the instance, which is null for an entry
 * without data; -1 after the message. */
int instance_of( morsel_value_t *value, int32_t value_entry_index, intptr_t **instance, const char *function, mishap_error_t **error )
{
	*instance = nullptr;

	// Any result other than 1, including 0, counts as failure here and is reported with the entry
	// index.
	if( morsel_value_get_value_instance_by_index( value, value_entry_index, instance, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve value instance: %d.", function, value_entry_index );
		return -1;
	}
	return 1;
}

/* Calls one slot on the entry's instance: 1 when done, 0 when the type
 * lacks the slot or the entry has no instance, -1 after the messages. The
 * failure message takes the function's name and the width name (which the
 * number messages leave unused). */
template <auto Slot, typename... Arguments>
int on_instance(
     morsel_value_t *value,
     int32_t value_entry_index,
     int32_t failure_code,
     const char *failure,
     const char *width_name,
     const char *function,
     mishap_error_t **error,
     Arguments... arguments )
{
	// Slot is a pointer to a member of morsel_value_t fixed at compile time, so each instantiation
	// reads one table field. The slot is checked before the cache is touched, so a type lacking it
	// returns 0 without fetching or building anything.
	const auto operation = value->*Slot;

	if( operation == nullptr )
	{
		return 0;
	}
	intptr_t *instance = nullptr;

	if( instance_of( value, value_entry_index, &instance, function, error ) != 1 )
	{
		return -1;
	}
	// An entry without data has no instance to convert, which is reported as 0 rather than as an
	// error.
	if( instance == nullptr )
	{
		return 0;
	}
	// The arguments go between the instance and the error, matching every slot signature from 4 to
	// 18. A slot result other than 1 adds this layer's message on top of the slot's own.
	if( operation( instance, arguments..., error ) != 1 )
	{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
		// The number messages carry a single %s, so width_name arrives as an unused extra
		// argument, which is why that warning is silenced. The text messages use it as their
		// second %s, giving for example: morsel_value_get_utf8_string_size: unable to determine
		// size UTF-8 string of instance.
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, failure_code, failure, function, width_name );
#pragma GCC diagnostic pop
		return -1;
	}
	return 1;
}

/* Hands an integer to slot 6. */
int copy_from_integer_value( morsel_value_t *value, int32_t value_entry_index, uint64_t integer_value, size_t value_size,
                             const char *failure, const char *function, mishap_error_t **error )
{
	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	// width_name is null because the integer messages have no second %s.
	return on_instance<&morsel_value_t::copy_from_integer>( value, value_entry_index, MISHAP_RUNTIME_ERROR_COPY_FAILED, failure, nullptr,
	 function, error, integer_value, value_size );
}

/* Takes the integer of slot 7: 1 with the integer, 0 when there is none. */
int copy_to_integer_value( morsel_value_t *value, int32_t value_entry_index, uint64_t *integer_value,
                           const char *failure, const char *function, mishap_error_t **error )
{
	// Unlike the setter helper, this does not run check_value: both of its callers,
	// copy_to_unsigned and morsel_value_copy_to_boolean, have already done so.
	size_t value_size = 0;

	// The size the slot reports is discarded; callers use only the integer.
	return on_instance<&morsel_value_t::copy_to_integer>( value, value_entry_index, MISHAP_RUNTIME_ERROR_COPY_FAILED, failure, nullptr,
	 function, error, integer_value, &value_size );
}

/* The 8-, 16-, 32- and 64-bit getters. */
template <typename Target>
int copy_to_unsigned( morsel_value_t *value, int32_t value_entry_index, Target *target, const char *missing_target, const char *function, mishap_error_t **error )
{
	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	// A null target is caught before the instance is read, so nothing is converted.
	if( target == nullptr )
	{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING, missing_target, function );
#pragma GCC diagnostic pop
		return -1;
	}
	uint64_t integer_value = 0;

	const int result = copy_to_integer_value( value, value_entry_index, &integer_value, "%s: unable to copy instance to integer value.", function, error );

	// Results of 0 and -1 pass straight back, leaving *target unchanged.
	if( result != 1 )
	{
		return result;
	}
	// For uint8_t and uint16_t, ~Target { 0 } is computed in int and gives -1, so the inner cast
	// brings it back to the all-ones pattern of Target. That makes the bound 255 for uint8_t and
	// 65535 for uint16_t; for uint64_t it is the full range, which no value exceeds.
	if( integer_value > static_cast<uint64_t>( static_cast<Target>( ~Target { 0 } ) ) )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: integer value out of bounds.", function );
		return -1;
	}
	*target = static_cast<Target>( integer_value );

	return 1;
}

// The float and double setters share this. The size is 32 or 64 bits, and width_name is null as it
// is for integers.
int copy_from_floating_point_value( morsel_value_t *value, int32_t value_entry_index, double floating_point_value, size_t value_size,
                                    const char *failure, const char *function, mishap_error_t **error )
{
	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	return on_instance<&morsel_value_t::copy_from_floating_point>( value, value_entry_index, MISHAP_RUNTIME_ERROR_COPY_FAILED, failure, nullptr,
	 function, error, floating_point_value, value_size );
}

// The getters pass in whether their own float or double pointer is null, because the slot always
// writes into a local double that they convert afterwards.
int copy_to_floating_point_value( morsel_value_t *value, int32_t value_entry_index, double *floating_point_value, bool target_missing,
                                  const char *missing_target, const char *function, mishap_error_t **error )
{
	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( target_missing )
	{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE, missing_target, function );
#pragma GCC diagnostic pop
		return -1;
	}
	size_t value_size = 0;

	// The reported size is dropped; a float caller narrows the double itself.
	return on_instance<&morsel_value_t::copy_to_floating_point>( value, value_entry_index, MISHAP_RUNTIME_ERROR_COPY_FAILED,
	 "%s: unable to copy instance to floating point value.", nullptr, function, error, floating_point_value, &value_size );
}

/* The width a new instance of a numeric type takes before it is parsed from
 * text, in bytes (boolean values as the binary XML reader stores them); 0
 * for other types, whose instances need no width. */
constexpr size_t instance_width_of( uint32_t type )
{
	// For example, INT16 gives 2, so create_instance passes the first 2 of its zero bytes; a
	// string or GUID type gives 0 and no bytes at all.
	switch( type )
	{
		case MORSEL_VALUE_TYPE_INT8:
		case MORSEL_VALUE_TYPE_UINT8:
			return 1;

		case MORSEL_VALUE_TYPE_INT16:
		case MORSEL_VALUE_TYPE_UINT16:
			return 2;

		case MORSEL_VALUE_TYPE_BOOLEAN:
		case MORSEL_VALUE_TYPE_INT32:
		case MORSEL_VALUE_TYPE_UINT32:
		case MORSEL_VALUE_TYPE_FLOAT32:
			return 4;

		case MORSEL_VALUE_TYPE_INT64:
		case MORSEL_VALUE_TYPE_UINT64:
		case MORSEL_VALUE_TYPE_FLOAT64:
			return 8;

		default:
			return 0;
	}
}

/* The text slots of one width. */
template <typename Unit>
struct text_slots;

// Each specialisation names the three slots of one width and that width's name for messages, so
// copy_from_text, text_size and copy_to_text are written once. A width without a specialisation
// fails to compile, because the primary template is only declared.
template <>
struct text_slots<uint8_t>
{
	static constexpr const char *name = "UTF-8";
	static constexpr auto copy_from = &morsel_value_t::copy_from_utf8_string_with_index;
	static constexpr auto get_size = &morsel_value_t::get_utf8_string_size;
	static constexpr auto copy_to = &morsel_value_t::copy_to_utf8_string_with_index;
};

template <>
struct text_slots<uint16_t>
{
	static constexpr const char *name = "UTF-16";
	static constexpr auto copy_from = &morsel_value_t::copy_from_utf16_string_with_index;
	static constexpr auto get_size = &morsel_value_t::get_utf16_string_size;
	static constexpr auto copy_to = &morsel_value_t::copy_to_utf16_string_with_index;
};

template <>
struct text_slots<uint32_t>
{
	static constexpr const char *name = "UTF-32";
	static constexpr auto copy_from = &morsel_value_t::copy_from_utf32_string_with_index;
	static constexpr auto get_size = &morsel_value_t::get_utf32_string_size;
	static constexpr auto copy_to = &morsel_value_t::copy_to_utf32_string_with_index;
};

/* Creates the instance of an entry that has none and stores it in the
 * entry's cache slot; numbers are parsed at the width of their instance,
 * which zero bytes of the type's width give it. */
int create_instance( morsel_value_t *value, int32_t value_entry_index, intptr_t **instance, const char *function, mishap_error_t **error )
{
	// Eight bytes cover the widest numeric instance, so any width from instance_width_of fits.
	constexpr uint8_t zero_bytes[ 8 ] = {};

	const size_t width = instance_width_of( value->type );

	// All-zero bytes read the same in every byte order, so ENDIAN_NATIVE does not change the
	// resulting value.
	return morsel_internal_value_cache_new_instance( value, value_entry_index, width > 0 ? zero_bytes : nullptr, width, ENDIAN_NATIVE,
	 MISHAP_RUNTIME_ERROR_INITIALIZE_FAILED, "%s: unable to create value instance.", instance, function, error );
}

// Unlike every other accessor here, an entry without an instance gets one built before the text is
// parsed into it.
template <typename Unit>
int copy_from_text( const char *function, morsel_value_t *value, int32_t value_entry_index, const Unit *string, size_t string_size, mishap_error_t **error )
{
	using slots = text_slots<Unit>;

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	// Both lifecycle slots are required even when the entry already has an instance. They are
	// checked before the copy slot, so a type missing them fails with -1 rather than returning 0.
	if( value->initialize_instance == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid value - missing initialize instance function.", function );
		return -1;
	}
	if( value->free_instance == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid value - missing free instance function.", function );
		return -1;
	}
	// The slot is chosen by unit width through text_slots; a type lacking it returns 0, but only
	// after the lifecycle checks above.
	const auto copy_from = value->*( slots::copy_from );

	if( copy_from == nullptr )
	{
		return 0;
	}
	intptr_t *instance = nullptr;

	// A fetch failure is -1; a null instance is not, and is handled on the next line.
	if( instance_of( value, value_entry_index, &instance, function, error ) != 1 )
	{
		return -1;
	}
	// From here on the entry has an instance in its cache slot, so a later getter on it no longer
	// returns 0 for the lack of one.
	if( instance == nullptr && create_instance( value, value_entry_index, &instance, function, error ) != 1 )
	{
		return -1;
	}
	// Parsing starts at unit 0, and the index the slot leaves is not returned to the caller.
	size_t string_index = 0;

	if( copy_from( instance, string, string_size, &string_index, value->format_flags, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy instance from %s string.", function, slots::name );
		return -1;
	}
	return 1;
}

// Never builds an instance: an entry without data returns 0 and *string_size is not written.
template <typename Unit>
int text_size( const char *function, morsel_value_t *value, int32_t value_entry_index, size_t *string_size, mishap_error_t **error )
{
	using slots = text_slots<Unit>;

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	return on_instance<slots::get_size>( value, value_entry_index, MISHAP_RUNTIME_ERROR_GET_FAILED,
	 "%s: unable to determine size %s string of instance.", slots::name, function, error, string_size, value->format_flags );
}

// The caller's index pointer goes to the slot unchanged, together with the buffer size in units of
// the width.
template <typename Unit>
int copy_to_text( const char *function, morsel_value_t *value, int32_t value_entry_index, Unit *string, size_t string_size, size_t *string_index, mishap_error_t **error )
{
	using slots = text_slots<Unit>;

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	return on_instance<slots::copy_to>( value, value_entry_index, MISHAP_RUNTIME_ERROR_COPY_FAILED,
	 "%s: unable to copy instance to %s string.", slots::name, function, error, string, string_size, string_index, value->format_flags );
}

// with_index_function names the inner messages after the public with_index function, while
// function names the outer one, so a failure produces two messages: one from the slot layer and
// one here.
template <typename Unit>
int copy_to_text_from_start( const char *function, const char *with_index_function, morsel_value_t *value, int32_t value_entry_index, Unit *string, size_t string_size, mishap_error_t **error )
{
	size_t string_index = 0;

	const int result = copy_to_text( with_index_function, value, value_entry_index, string, string_size, &string_index, error );

	// A 0 result, meaning no slot or no instance, passes back without a message.
	if( result == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
		 "%s: unable to copy value: %d to %s string.", function, value_entry_index, text_slots<Unit>::name );
	}
	return result;
}

// Pairs with std::malloc in instance_text, so the buffer is freed on every return path, including
// the early ones after a failed copy.
struct free_deleter
{
	void operator()( void *pointer ) const { std::free( pointer ); }
};

/* The UTF-8 text of an instance in a buffer of its own; null with size 0
 * for empty text, null after the messages on failure (*failed set). */
std::unique_ptr<uint8_t, free_deleter> instance_text(
     morsel_value_t *value,
     intptr_t *instance,
     const char *size_failure,
     const char *copy_failure,
     bool *failed,
     const char *function,
     mishap_error_t **error )
{
	*failed = true;

	// *failed starts out true so that every early return below reports failure; only the
	// empty-text path and the success path clear it.
	size_t size = 0;

	// Both UTF-8 slots are known to be non-null here, because print and write check them before
	// calling.
	if( value->get_utf8_string_size( instance, &size, value->format_flags, error ) != 1 )
	{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED, size_failure, function );
#pragma GCC diagnostic pop
		return nullptr;
	}
	// A size of 0 means no text at all, not even a NUL, so nothing is allocated and the caller
	// prints nothing.
	if( size == 0 )
	{
		*failed = false;
		return nullptr;
	}
	// Exactly size bytes: for the text 42 that is 3, which includes room for the NUL that the
	// callers' %s output needs.
	std::unique_ptr<uint8_t, free_deleter> text( static_cast<uint8_t *>( std::malloc( size ) ) );

	// On allocation failure *failed is still true, so the caller returns -1.
	if( text == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_MEMORY, MISHAP_MEMORY_ERROR_INSUFFICIENT,
		 "%s: unable to value string.", function );
		return nullptr;
	}
	size_t index = 0;

	// Writes from index 0 into the new buffer; the index left afterwards is not used.
	if( value->copy_to_utf8_string_with_index( instance, text.get(), size, &index, value->format_flags, error ) != 1 )
	{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED, copy_failure, function );
#pragma GCC diagnostic pop
		return nullptr;
	}
	*failed = false;

	return text;
}

} // namespace

// Reads the instance's current size through slot 7 and writes the boolean back at that size, so an
// instance reporting 32 gets size 32. With no slot 7, or a reported size of 0, it falls back to 8
// bits.
int morsel_value_copy_from_boolean(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint8_t value_boolean,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_copy_from_boolean";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( value->copy_from_integer == nullptr )
	{
		return 0;
	}
	/* The instance keeps its own width: no format takes a 1-bit value. */
	size_t value_size = 8;

	if( value->copy_to_integer != nullptr )
	{
		intptr_t *instance = nullptr;

		if( instance_of( value, value_entry_index, &instance, function, error ) != 1 )
		{
			return -1;
		}
		// An entry without data returns 0 here, before the setter is attempted.
		if( instance == nullptr )
		{
			return 0;
		}
		uint64_t current_value = 0;
		size_t current_size = 0;

		// The current value itself is discarded; only its size is kept.
		if( value->copy_to_integer( instance, &current_value, &current_size, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_COPY_FAILED,
			 "%s: unable to copy instance from boolean.", function );
			return -1;
		}
		if( current_size != 0 )
		{
			value_size = current_size;
		}
	}
	// value_boolean is passed as it is, so a 5 is stored as 5, not 1. The helper fetches the
	// instance again and repeats check_value.
	return copy_from_integer_value( value, value_entry_index, value_boolean, value_size,
	 "%s: unable to copy instance from boolean.", function, error );
}

int morsel_value_copy_to_boolean(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint8_t *value_boolean,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_copy_to_boolean";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( value_boolean == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: missing value boolean.", function );
		return -1;
	}
	uint64_t integer_value = 0;

	const int result = copy_to_integer_value( value, value_entry_index, &integer_value, "%s: unable to copy instance to boolean.", function, error );

	// Any nonzero integer becomes 1, so a stored 5 reads as 1; on 0 or -1, *value_boolean is left
	// as it was.
	if( result == 1 )
	{
		*value_boolean = integer_value != 0 ? 1 : 0;
	}
	return result;
}

int morsel_value_copy_from_8bit(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint8_t value_8bit,
     mishap_error_t **error )
{
	// The 8 is a size in bits for slot 6, matching the 16, 32 and 64 of the wider setters.
	return copy_from_integer_value( value, value_entry_index, value_8bit, 8,
	 "%s: unable to copy instance from 8-bit integer.", "morsel_value_copy_from_8bit", error );
}

int morsel_value_copy_to_8bit(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint8_t *value_8bit,
     mishap_error_t **error )
{
	// Through copy_to_unsigned, a stored integer above 255 fails with -1.
	return copy_to_unsigned( value, value_entry_index, value_8bit, "%s: missing value 8-bit.", "morsel_value_copy_to_8bit", error );
}

int morsel_value_copy_from_16bit(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint16_t value_16bit,
     mishap_error_t **error )
{
	return copy_from_integer_value( value, value_entry_index, value_16bit, 16,
	 "%s: unable to copy instance from 16-bit integer.", "morsel_value_copy_from_16bit", error );
}

int morsel_value_copy_to_16bit(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint16_t *value_16bit,
     mishap_error_t **error )
{
	return copy_to_unsigned( value, value_entry_index, value_16bit, "%s: missing value 16-bit.", "morsel_value_copy_to_16bit", error );
}

int morsel_value_copy_from_32bit(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint32_t value_32bit,
     mishap_error_t **error )
{
	return copy_from_integer_value( value, value_entry_index, value_32bit, 32,
	 "%s: unable to copy instance from 32-bit integer.", "morsel_value_copy_from_32bit", error );
}

int morsel_value_copy_to_32bit(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint32_t *value_32bit,
     mishap_error_t **error )
{
	return copy_to_unsigned( value, value_entry_index, value_32bit, "%s: missing value 32-bit.", "morsel_value_copy_to_32bit", error );
}

int morsel_value_copy_from_64bit(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint64_t value_64bit,
     mishap_error_t **error )
{
	return copy_from_integer_value( value, value_entry_index, value_64bit, 64,
	 "%s: unable to copy instance from 64-bit integer.", "morsel_value_copy_from_64bit", error );
}

int morsel_value_copy_to_64bit(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint64_t *value_64bit,
     mishap_error_t **error )
{
	return copy_to_unsigned( value, value_entry_index, value_64bit, "%s: missing value 64-bit.", "morsel_value_copy_to_64bit", error );
}

int morsel_value_copy_from_float(
     morsel_value_t *value,
     int32_t value_entry_index,
     float value_float,
     mishap_error_t **error )
{
	// Widening a float to double is exact, so slot 8 sees the same number along with the size 32.
	return copy_from_floating_point_value( value, value_entry_index, static_cast<double>( value_float ), 32,
	 "%s: unable to copy instance from 32-bit floating point.", "morsel_value_copy_from_float", error );
}

int morsel_value_copy_to_float(
     morsel_value_t *value,
     int32_t value_entry_index,
     float *value_float,
     mishap_error_t **error )
{
	double floating_point_value = 0.0;

	// The null check of value_float is passed as a flag, because the helper writes only into the
	// local double.
	const int result = copy_to_floating_point_value( value, value_entry_index, &floating_point_value, value_float == nullptr,
	 "%s: invalid value float.", "morsel_value_copy_to_float", error );

	// Narrowing may lose precision: a double holding 0.1 comes back as the nearest float.
	if( result == 1 )
	{
		*value_float = static_cast<float>( floating_point_value );
	}
	return result;
}

int morsel_value_copy_from_double(
     morsel_value_t *value,
     int32_t value_entry_index,
     double value_double,
     mishap_error_t **error )
{
	return copy_from_floating_point_value( value, value_entry_index, value_double, 64,
	 "%s: unable to copy instance from 64-bit floating point.", "morsel_value_copy_from_double", error );
}

int morsel_value_copy_to_double(
     morsel_value_t *value,
     int32_t value_entry_index,
     double *value_double,
     mishap_error_t **error )
{
	double floating_point_value = 0.0;

	const int result = copy_to_floating_point_value( value, value_entry_index, &floating_point_value, value_double == nullptr,
	 "%s: invalid value double.", "morsel_value_copy_to_double", error );

	if( result == 1 )
	{
		*value_double = floating_point_value;
	}
	return result;
}

int morsel_value_copy_from_utf8_string(
     morsel_value_t *value,
     int32_t value_entry_index,
     const uint8_t *utf8_string,
     size_t utf8_string_size,
     mishap_error_t **error )
{
	return copy_from_text( "morsel_value_copy_from_utf8_string", value, value_entry_index, utf8_string, utf8_string_size, error );
}

int morsel_value_get_utf8_string_size(
     morsel_value_t *value,
     int32_t value_entry_index,
     size_t *utf8_string_size,
     mishap_error_t **error )
{
	return text_size<uint8_t>( "morsel_value_get_utf8_string_size", value, value_entry_index, utf8_string_size, error );
}

int morsel_value_copy_to_utf8_string(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     mishap_error_t **error )
{
	return copy_to_text_from_start( "morsel_value_copy_to_utf8_string", "morsel_value_copy_to_utf8_string_with_index",
	 value, value_entry_index, utf8_string, utf8_string_size, error );
}

int morsel_value_copy_to_utf8_string_with_index(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint8_t *utf8_string,
     size_t utf8_string_size,
     size_t *utf8_string_index,
     mishap_error_t **error )
{
	return copy_to_text( "morsel_value_copy_to_utf8_string_with_index", value, value_entry_index, utf8_string, utf8_string_size, utf8_string_index, error );
}

int morsel_value_copy_from_utf16_string(
     morsel_value_t *value,
     int32_t value_entry_index,
     const uint16_t *utf16_string,
     size_t utf16_string_size,
     mishap_error_t **error )
{
	return copy_from_text( "morsel_value_copy_from_utf16_string", value, value_entry_index, utf16_string, utf16_string_size, error );
}

int morsel_value_get_utf16_string_size(
     morsel_value_t *value,
     int32_t value_entry_index,
     size_t *utf16_string_size,
     mishap_error_t **error )
{
	return text_size<uint16_t>( "morsel_value_get_utf16_string_size", value, value_entry_index, utf16_string_size, error );
}

int morsel_value_copy_to_utf16_string(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     mishap_error_t **error )
{
	return copy_to_text_from_start( "morsel_value_copy_to_utf16_string", "morsel_value_copy_to_utf16_string_with_index",
	 value, value_entry_index, utf16_string, utf16_string_size, error );
}

int morsel_value_copy_to_utf16_string_with_index(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint16_t *utf16_string,
     size_t utf16_string_size,
     size_t *utf16_string_index,
     mishap_error_t **error )
{
	return copy_to_text( "morsel_value_copy_to_utf16_string_with_index", value, value_entry_index, utf16_string, utf16_string_size, utf16_string_index, error );
}

int morsel_value_copy_from_utf32_string(
     morsel_value_t *value,
     int32_t value_entry_index,
     const uint32_t *utf32_string,
     size_t utf32_string_size,
     mishap_error_t **error )
{
	return copy_from_text( "morsel_value_copy_from_utf32_string", value, value_entry_index, utf32_string, utf32_string_size, error );
}

int morsel_value_get_utf32_string_size(
     morsel_value_t *value,
     int32_t value_entry_index,
     size_t *utf32_string_size,
     mishap_error_t **error )
{
	return text_size<uint32_t>( "morsel_value_get_utf32_string_size", value, value_entry_index, utf32_string_size, error );
}

int morsel_value_copy_to_utf32_string(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint32_t *utf32_string,
     size_t utf32_string_size,
     mishap_error_t **error )
{
	return copy_to_text_from_start( "morsel_value_copy_to_utf32_string", "morsel_value_copy_to_utf32_string_with_index",
	 value, value_entry_index, utf32_string, utf32_string_size, error );
}

int morsel_value_copy_to_utf32_string_with_index(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint32_t *utf32_string,
     size_t utf32_string_size,
     size_t *utf32_string_index,
     mishap_error_t **error )
{
	return copy_to_text( "morsel_value_copy_to_utf32_string_with_index", value, value_entry_index, utf32_string, utf32_string_size, utf32_string_index, error );
}

int morsel_value_print(
     morsel_value_t *value,
     int32_t value_entry_index,
     uint8_t flags,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_print";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( value->type_description == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid value - missing type description.", function );
		return -1;
	}
	// Both UTF-8 slots are checked before anything is printed, since the value text is always
	// produced as UTF-8.
	if( value->get_utf8_string_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid value - missing get string size function.", function );
		return -1;
	}
	if( value->copy_to_utf8_string_with_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid value - missing copy to string function.", function );
		return -1;
	}
	// Any bit other than MORSEL_PRINT_FLAG_WITH_TYPE_DESCRIPTION fails before output starts: flags
	// 0x02 give -1 and print nothing.
	if( ( flags & ~MORSEL_PRINT_FLAG_WITH_TYPE_DESCRIPTION ) != 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported flags: 0x%02x.", function, flags );
		return -1;
	}
	const bool with_description = ( flags & MORSEL_PRINT_FLAG_WITH_TYPE_DESCRIPTION ) != 0;

	if( with_description )
	{
		// The description is printed before the data is examined, so a failure below leaves this
		// partial line in the output.
		tattle_printf( "%s\t: ", value->type_description );
	}
	// has_data covers the whole value, yet the entry's own instance is still checked, and a null
	// instance prints no value text.
	const int has_data = morsel_value_has_data( value, error );

	if( has_data == -1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to determine if value has data.", function );
		return -1;
	}
	// A result of 0 skips the value text but still prints the closing newlines.
	if( has_data == 1 )
	{
		intptr_t *instance = nullptr;

		if( instance_of( value, value_entry_index, &instance, function, error ) != 1 )
		{
			return -1;
		}
		if( instance != nullptr )
		{
			bool failed = false;

			const auto text = instance_text( value, instance, "%s: unable to determine size value string of instance.",
			 "%s: unable to copy instance to value string.", &failed, function, error );

			if( failed )
			{
				return -1;
			}
			// Empty text gives a null buffer and prints nothing.
			if( text != nullptr )
			{
				tattle_printf( "%s", reinterpret_cast<const char *>( text.get() ) );
			}
		}
	}
	if( with_description )
	{
		// With the description flag, a description Integer and the text 42 give Integer, a tab, a
		// colon and a space, then 42 and two newlines; without the flag only 42 is printed, with
		// no newline.
		tattle_printf( "\n\n" );
	}
	return 1;
}

// Writes one element per entry, each opened and closed with the identifier as its tag. With
// identifier count, type string uint32 and two entries holding 1 and 2, the stream gets <count
// type="uint32"><value_entry>1</value_entry></count><count
// type="uint32"><value_entry>2</value_entry></count>, which is 57 characters per entry.
int64_t morsel_value_write_to_file_stream(
     morsel_value_t *value,
     FILE *file_stream,
     mishap_error_t **error )
{
	static const char *function = "morsel_value_write_to_file_stream";

	if( !check_value( value, function, error ) )
	{
		return -1;
	}
	if( value->type_string == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid value - missing type string.", function );
		return -1;
	}
	// A null identifier, a size of 0 or a leading NUL would give a tag with no name, so each is
	// refused.
	if( value->identifier == nullptr || value->identifier_size == 0 || value->identifier[ 0 ] == 0 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid value - missing identifier.", function );
		return -1;
	}
	if( value->get_utf8_string_size == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid value - missing get UTF-8 string size function.", function );
		return -1;
	}
	if( value->copy_to_utf8_string_with_index == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_MISSING,
		 "%s: invalid value - missing copy to UTF-8 string function.", function );
		return -1;
	}
	if( file_stream == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid file stream.", function );
		return -1;
	}
	// Zero entries write nothing and return 0.
	int32_t number_of_value_entries = 0;

	if( morsel_value_get_number_of_value_entries( value, &number_of_value_entries, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
		 "%s: unable to retrieve number of value entries.", function );
		return -1;
	}
	/* The identifier is printed up to its size and no further than its first
	 * NUL: nothing guarantees that it carries one. */
	const int identifier_length = value->identifier_size > INT_MAX ? INT_MAX : static_cast<int>( value->identifier_size );
	const auto *identifier = reinterpret_cast<const char *>( value->identifier );
	// Sums the fprintf results, which count the characters written.
	int64_t written = 0;

	// Every fprintf result passes through here: a negative result sets the write error and stops
	// the caller; otherwise it is added to written.
	auto write = [&]( int result )
	{
		if( result < 0 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_IO, MISHAP_IO_ERROR_WRITE_FAILED,
			 "%s: unable to write to file stream.", function );
			return false;
		}
		written += result;
		return true;
	};
	for( int32_t value_entry_index = 0; value_entry_index < number_of_value_entries; value_entry_index++ )
	{
		intptr_t *instance = nullptr;

		// The instance is fetched before the opening tag, so a fetch failure leaves this entry
		// unwritten; entries before it stay in the stream.
		if( instance_of( value, value_entry_index, &instance, function, error ) != 1
		 || !write( std::fprintf( file_stream, "<%.*s type=\"%s\">", identifier_length, identifier, value->type_string ) ) )
		{
			return -1;
		}
		// value_entry tags appear only with more than one entry; a single entry writes its text
		// straight inside the element.
		if( number_of_value_entries > 1 && !write( std::fprintf( file_stream, "<value_entry>" ) ) )
		{
			return -1;
		}
		// A null instance, from an entry without data, gives an empty element such as <count
		// type="uint32"></count>.
		if( instance != nullptr )
		{
			bool failed = false;

			const auto text = instance_text( value, instance, "%s: unable to determine size UTF-8 string of instance.",
			 "%s: unable to copy instance to UTF-8 string.", &failed, function, error );

			// A size or copy failure returns -1 after the opening tags were already written.
			if( failed || ( text != nullptr && !write( std::fprintf( file_stream, "%s", reinterpret_cast<const char *>( text.get() ) ) ) ) )
			{
				return -1;
			}
		}
		if( number_of_value_entries > 1 && !write( std::fprintf( file_stream, "</value_entry>" ) ) )
		{
			return -1;
		}
		if( !write( std::fprintf( file_stream, "</%.*s>", identifier_length, identifier ) ) )
		{
			return -1;
		}
	}
	// The total covers every tag and text written: 114 for the two-entry example above.
	return written;
}
