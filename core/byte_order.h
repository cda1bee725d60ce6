/*
 * Byte order codes and loads and stores of little- and big-endian integers.
 * Multi-byte fields of formats are assembled here, never by casting pointers
 * into the data: the loads need no alignment and compile to one instruction.
 */
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>

enum ENDIAN_DEFINITIONS : uint8_t
{
	ENDIAN_BIG    = 'b',
	ENDIAN_LITTLE = 'l',
	ENDIAN_NATIVE = 'n',
};

namespace byte_order {

template <std::unsigned_integral T>
constexpr T byteswap( T value ) noexcept
{
	if constexpr( sizeof( T ) == 1 )
	{
		return value;
	}
	else if constexpr( sizeof( T ) == 2 )
	{
		return static_cast<T>( __builtin_bswap16( value ) );
	}
	else if constexpr( sizeof( T ) == 4 )
	{
		return static_cast<T>( __builtin_bswap32( value ) );
	}
	else
	{
		return static_cast<T>( __builtin_bswap64( value ) );
	}
}

template <std::unsigned_integral T>
inline T load_little_endian( const uint8_t *data ) noexcept
{
	T value;
	std::memcpy( &value, data, sizeof( T ) );
	if constexpr( std::endian::native == std::endian::big )
	{
		value = byteswap( value );
	}
	return value;
}

template <std::unsigned_integral T>
inline T load_big_endian( const uint8_t *data ) noexcept
{
	T value;
	std::memcpy( &value, data, sizeof( T ) );
	if constexpr( std::endian::native == std::endian::little )
	{
		value = byteswap( value );
	}
	return value;
}

template <std::unsigned_integral T>
inline void store_little_endian( uint8_t *data, T value ) noexcept
{
	if constexpr( std::endian::native == std::endian::big )
	{
		value = byteswap( value );
	}
	std::memcpy( data, &value, sizeof( T ) );
}

template <std::unsigned_integral T>
inline void store_big_endian( uint8_t *data, T value ) noexcept
{
	if constexpr( std::endian::native == std::endian::little )
	{
		value = byteswap( value );
	}
	std::memcpy( data, &value, sizeof( T ) );
}

} // namespace byte_order
