/* The NUL-terminated copies that tags and attributes keep of their texts. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

/* length bytes and a NUL, or null when memory runs out. The callers bound
 * the length well below SIZE_MAX. */
inline uint8_t *sorrel_internal_text_copy(
	const uint8_t *text,
	size_t length )
{
	auto *copy = static_cast<uint8_t *>( std::malloc( length + 1 ) );

	if( copy != nullptr )
	{
		if( length > 0 )
		{
			std::memcpy( copy, text, length );
		}
		copy[ length ] = 0;
	}
	return copy;
}
