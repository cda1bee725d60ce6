/*
 * Data for the checksum tests: the splitmix64 byte stream that
 * make_oracle_vectors.py also generates, and buffers placed at a chosen
 * distance past an 8-byte boundary with nothing readable after their end.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace test_data {

inline std::vector<uint8_t> splitmix64_bytes( uint64_t seed, size_t size )
{
	std::vector<uint8_t> bytes( size );
	uint64_t state = seed;

	for( size_t offset = 0; offset < size; offset += 8 )
	{
		state += 0x9e3779b97f4a7c15ULL;
		uint64_t z = state;
		z          = ( z ^ ( z >> 30 ) ) * 0xbf58476d1ce4e5b9ULL;
		z          = ( z ^ ( z >> 27 ) ) * 0x94d049bb133111ebULL;
		z ^= z >> 31;

		for( size_t index = 0; index < 8 && offset + index < size; index++ )
		{
			bytes[ offset + index ] = static_cast<uint8_t>( z >> ( 8 * index ) );
		}
	}
	return bytes;
}

inline std::vector<uint8_t> pattern_bytes( const std::string &pattern, uint64_t seed, size_t size )
{
	if( pattern == "random" )
	{
		return splitmix64_bytes( seed, size );
	}
	return std::vector<uint8_t>( size, pattern == "ff" ? 0xff : 0x00 );
}

/* A copy of the data starting misalignment bytes past an 8-byte boundary
 * and ending at the end of its allocation, so the sanitizer sees any read
 * past it. */
class placed_buffer
{
public:
	placed_buffer( const std::vector<uint8_t> &data, size_t misalignment )
	{
		/* The allocator's blocks start on a 16-byte boundary. */
		storage_.reset( new uint8_t[ misalignment + data.size() ] );
		data_ = storage_.get() + misalignment;
		if( !data.empty() )
		{
			std::memcpy( data_, data.data(), data.size() );
		}
		size_ = data.size();
	}
	const uint8_t *data() const { return data_; }
	size_t size() const { return size_; }

private:
	std::unique_ptr<uint8_t[]> storage_;
	uint8_t *data_ = nullptr;
	size_t size_   = 0;
};

} // namespace test_data
