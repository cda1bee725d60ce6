/*
 * Every calculation against the values of independent implementations
 * (zlib, a bit-at-a-time CRC, hashlib and md5sum, hmac and openssl, ent, and
 * references written from the definitions), recorded in oracle_vectors.txt by
 * make_oracle_vectors.py. Each vector runs through every method of its
 * algorithm at every start from 0 to 7 bytes past an 8-byte boundary.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checksums/adler32.h"
#include "checksums/crc64.h"
#include "checksums/fletcher.h"
#include "checksums/mincer_md5.h"
#include "checksums/mirtle_block.h"
#include "checksums/xor_checksum.h"
#include "test_data.h"

namespace {

// One data line of oracle_vectors.txt, read field by field in this order. The expected value stays
// text so each test can compare it with its own formatting: zero-padded lowercase hex for
// checksums and digests, six decimals for entropy.
struct vector_line
{
	std::string algorithm;
	std::string pattern;
	uint64_t seed    = 0;
	size_t size      = 0;
	// Parsed from hex. For hmac_md5 lines it holds the key size in bytes instead of a starting
	// value.
	uint64_t initial = 0;
	std::string expected;
};

// The path is fixed at compile time from BYTETOOLS_SOURCE_DIR. If the file cannot be opened,
// getline fails at once and the result is empty, which read_vectors then reports. Empty lines and
// lines starting with '#' are dropped.
std::vector<std::string> read_lines()
{
	std::ifstream stream( BYTETOOLS_SOURCE_DIR "/checksums/tests/oracle_vectors.txt" );
	std::vector<std::string> lines;
	std::string line;

	while( std::getline( stream, line ) )
	{
		if( !line.empty() && line[ 0 ] != '#' )
		{
			lines.push_back( line );
		}
	}
	return lines;
}

// Rereads the whole file on every call and keeps only lines whose first field equals algorithm
// exactly, so "entropy" never picks up "entropy_bytes" lines and "crc64_1" never picks up
// "crc64_2". Fields are split on whitespace.
std::vector<vector_line> read_vectors( const std::string &algorithm )
{
	std::vector<vector_line> vectors;

	for( const std::string &line : read_lines() )
	{
		std::istringstream fields( line );
		vector_line vector;

		fields >> vector.algorithm;
		if( vector.algorithm != algorithm )
		{
			continue;
		}
		std::string initial;
		fields >> vector.pattern >> vector.seed >> vector.size >> initial >> vector.expected;
		// std::stoull throws on a field that is not hex, so a malformed line fails the test
		// instead of being skipped.
		vector.initial = std::stoull( initial, nullptr, 16 );
		vectors.push_back( vector );
	}
	// EXPECT rather than ASSERT, because ASSERT needs a void function. The caller still gets the
	// empty list and may assert on its size.
	EXPECT_FALSE( vectors.empty() ) << "no vectors for " << algorithm;
	return vectors;
}

// Zero-padded to digits places in lowercase, for example 0x1a with 8 digits gives "0000001a". The
// 17 bytes hold 16 digits and the terminator.
std::string hex( uint64_t value, int digits )
{
	char text[ 17 ];
	std::snprintf( text, sizeof( text ), "%0*" PRIx64, digits, value );
	return text;
}

// The data is built once, then copied to each start from 0 to 7 bytes past an 8-byte boundary. The
// initial value is cast to Word, so a 32-bit method gets its low 32 bits. A failed ASSERT returns
// only from this helper, so the test goes on with the next vector.
template <typename Word, typename Function>
void expect_checksum( const char *name, Function function, const vector_line &vector, int digits )
{
	const std::vector<uint8_t> data = test_data::pattern_bytes( vector.pattern, vector.seed, vector.size );

	for( size_t misalignment = 0; misalignment < 8; misalignment++ )
	{
		const test_data::placed_buffer buffer( data, misalignment );
		// Starts at 0, so a call that returns 1 without writing shows as 0 in the failure.
		Word checksum = 0;

		ASSERT_EQ( function( &checksum, buffer.data(), buffer.size(), static_cast<Word>( vector.initial ), nullptr ), 1 );
		EXPECT_EQ( hex( checksum, digits ), vector.expected )
		 << name << " " << vector.pattern << " size " << vector.size << " initial " << std::hex << vector.initial
		 << " misalignment " << misalignment;
	}
}

TEST( OracleVectors, Adler32AllMethodsAgreeWithZlib )
{
	const std::vector<std::pair<const char *, adler32_calculate_function>> methods = {
		{ "basic1", adler32_calculate_checksum_basic1 },
		{ "basic2", adler32_calculate_checksum_basic2 },
		{ "unfolded4_1", adler32_calculate_checksum_unfolded4_1 },
		{ "unfolded4_2", adler32_calculate_checksum_unfolded4_2 },
		{ "unfolded16_1", adler32_calculate_checksum_unfolded16_1 },
		{ "unfolded16_2", adler32_calculate_checksum_unfolded16_2 },
		{ "unfolded16_3", adler32_calculate_checksum_unfolded16_3 },
		{ "unfolded16_4", adler32_calculate_checksum_unfolded16_4 },
		{ "cpu_aligned", adler32_calculate_checksum_cpu_aligned },
		{ "simd", adler32_calculate_checksum_simd },
		{ "zlib", adler32_calculate_checksum_zlib },
	};
	const auto vectors = read_vectors( "adler32" );
	// Asserted, so a missing or truncated vector file stops this test before the loop.
	ASSERT_GT( vectors.size(), 100u );

	for( const auto &vector : vectors )
	{
		for( const auto &[ name, method ] : methods )
		{
			expect_checksum<uint32_t>( name, method, vector, 8 );
		}
	}
}

// XOR-32 results are compared as 8 hex digits and XOR-64 results as 16.
TEST( OracleVectors, Xor )
{
	for( const auto &vector : read_vectors( "xor32" ) )
	{
		expect_checksum<uint32_t>( "xor32 basic", xor32_calculate_checksum_little_endian_basic, vector, 8 );
		expect_checksum<uint32_t>( "xor32 cpu_aligned", xor32_calculate_checksum_little_endian_cpu_aligned, vector, 8 );
	}
	for( const auto &vector : read_vectors( "xor64" ) )
	{
		expect_checksum<uint64_t>( "xor64 basic", xor64_calculate_checksum_little_endian_basic, vector, 16 );
		expect_checksum<uint64_t>( "xor64 cpu_aligned", xor64_calculate_checksum_little_endian_cpu_aligned, vector, 16 );
	}
}

TEST( OracleVectors, Crc64BothMethods )
{
	/* Alternate the methods: neither may disturb the other's table. */
	const auto method1 = read_vectors( "crc64_1" );
	// Vectors are paired by index, so both lists must have one entry per line in the same order.
	const auto method2 = read_vectors( "crc64_2" );
	ASSERT_EQ( method1.size(), method2.size() );

	for( size_t index = 0; index < method1.size(); index++ )
	{
		// Method 2 runs before method 1 within each pair.
		expect_checksum<uint64_t>( "crc64 method 2", crc64_calculate_method2, method2[ index ], 16 );
		expect_checksum<uint64_t>( "crc64 method 1", crc64_calculate, method1[ index ], 16 );
	}
}

TEST( OracleVectors, Fletcher )
{
	for( const auto &vector : read_vectors( "fletcher32" ) )
	{
		expect_checksum<uint32_t>( "fletcher32", fletcher32_calculate, vector, 8 );
	}
	const auto vectors = read_vectors( "fletcher64" );
	// Only the fletcher64 list has a size check here; fletcher32 relies on read_vectors'
	// expectation that the list is not empty.
	ASSERT_GT( vectors.size(), 2u );

	for( const auto &vector : vectors )
	{
		expect_checksum<uint64_t>( "fletcher64", fletcher64_calculate, vector, 16 );
	}
}

// Each vector is tried at one start only, size % 8 (size 13 starts 5 bytes past the boundary), so
// the spread of sizes covers the starts.
TEST( OracleVectors, Md5 )
{
	for( const auto &vector : read_vectors( "md5" ) )
	{
		const std::vector<uint8_t> data = test_data::pattern_bytes( vector.pattern, vector.seed, vector.size );
		const test_data::placed_buffer buffer( data, vector.size % 8 );
		uint8_t digest[ MINCER_MD5_HASH_SIZE ];
		// Two hex digits per digest byte plus the terminator.
		char text[ 2 * MINCER_MD5_HASH_SIZE + 1 ];

		ASSERT_EQ( mincer_md5_calculate( buffer.data(), buffer.size(), digest, sizeof( digest ), nullptr ), 1 );
		ASSERT_EQ( digest_hash_copy_to_string( digest, sizeof( digest ), text, sizeof( text ), nullptr ), 1 );
		EXPECT_EQ( std::string( text ), vector.expected ) << vector.pattern << " size " << vector.size;

		/* The same digest through a context of its own, in two updates. */
		mincer_md5_context_t *context = nullptr;
		ASSERT_EQ( mincer_md5_initialize( &context, nullptr ), 1 );
		// The split falls at size / 3: size 2 gives an empty first update and 2 bytes in the
		// second, and size 0 gives two empty updates.
		ASSERT_EQ( mincer_md5_update( context, buffer.data(), buffer.size() / 3, nullptr ), 1 );
		ASSERT_EQ( mincer_md5_update( context, buffer.data() + buffer.size() / 3, buffer.size() - buffer.size() / 3,
		 nullptr ), 1 );
		ASSERT_EQ( mincer_md5_finalize( context, digest, sizeof( digest ), nullptr ), 1 );
		ASSERT_EQ( mincer_md5_free( &context, nullptr ), 1 );
		ASSERT_EQ( digest_hash_copy_to_string( digest, sizeof( digest ), text, sizeof( text ), nullptr ), 1 );
		EXPECT_EQ( std::string( text ), vector.expected ) << vector.pattern << " size " << vector.size;
	}
}

TEST( OracleVectors, HmacMd5 )
{
	const auto vectors = read_vectors( "hmac_md5" );
	ASSERT_FALSE( vectors.empty() );

	for( const auto &vector : vectors )
	{
		/* initial holds the key size; the key comes first in the stream. */
		const size_t key_size            = static_cast<size_t>( vector.initial );
		// One stream of key_size + size bytes, split at key_size. With key size 20 and size 100
		// the key is bytes 0 to 19 and the data bytes 20 to 119. This is not the same as
		// generating the data from the seed on its own, because splitmix64 yields 8 bytes per
		// step.
		const std::vector<uint8_t> stream = test_data::splitmix64_bytes( vector.seed, key_size + vector.size );
		const std::vector<uint8_t> key( stream.begin(), stream.begin() + static_cast<ptrdiff_t>( key_size ) );
		const std::vector<uint8_t> data( stream.begin() + static_cast<ptrdiff_t>( key_size ), stream.end() );
		// The key and data are placed at different starts, 3 and 5 bytes past a boundary.
		const test_data::placed_buffer key_buffer( key, 3 );
		const test_data::placed_buffer data_buffer( data, 5 );
		uint8_t hmac[ MINCER_MD5_HASH_SIZE ];
		char text[ 2 * MINCER_MD5_HASH_SIZE + 1 ];

		ASSERT_EQ( mincer_md5_calculate_hmac( key_buffer.data(), key_size, data_buffer.data(), data.size(), hmac,
		            sizeof( hmac ), nullptr ),
		 1 );
		ASSERT_EQ( digest_hash_copy_to_string( hmac, sizeof( hmac ), text, sizeof( text ), nullptr ), 1 );
		EXPECT_EQ( std::string( text ), vector.expected ) << "key size " << key_size << " data size " << vector.size;
	}
}

// Counts each byte value into 256 counts, then computes the entropy from the size and those
// counts. EXPECT is used because ASSERT cannot appear in a function that returns a value. entropy
// starts at -1 so an unset result prints as -1.000000.
double block_entropy( const uint8_t *data, size_t size )
{
	uint64_t distribution[ 256 ];
	double entropy = -1.0;

	EXPECT_EQ( mirtle_determine_byte_distribution( data, size, distribution, nullptr ), 1 );
	EXPECT_EQ( mirtle_calculate_byte_entropy( size, distribution, &entropy, nullptr ), 1 );
	return entropy;
}

// "%f" rounds to six decimals, for example 8.0 gives "8.000000", so values that agree to six
// places compare equal as text.
std::string six_decimals( double value )
{
	char text[ 64 ];
	std::snprintf( text, sizeof( text ), "%f", value );
	return text;
}

TEST( OracleVectors, EntropyAgreesWithEnt )
{
	const auto vectors = read_vectors( "entropy" );
	ASSERT_GT( vectors.size(), 20u );

	for( const auto &vector : vectors )
	{
		const std::vector<uint8_t> data = test_data::pattern_bytes( vector.pattern, vector.seed, vector.size );
		const test_data::placed_buffer buffer( data, 0 );

		EXPECT_EQ( six_decimals( block_entropy( buffer.data(), buffer.size() ) ), vector.expected )
		 << vector.pattern << " size " << vector.size;
	}
	// entropy_bytes lines carry their data as hex in the second field and the expected entropy in
	// the third.
	size_t byte_vectors = 0;

	for( const std::string &line : read_lines() )
	{
		std::istringstream fields( line );
		std::string algorithm, bytes, expected;

		fields >> algorithm >> bytes >> expected;
		if( algorithm != "entropy_bytes" )
		{
			continue;
		}
		std::vector<uint8_t> data;

		// Reads two hex digits per byte; an odd trailing digit is ignored, so "00ff1" gives 0x00
		// and 0xff.
		for( size_t offset = 0; offset + 1 < bytes.size(); offset += 2 )
		{
			data.push_back( static_cast<uint8_t>( std::stoul( bytes.substr( offset, 2 ), nullptr, 16 ) ) );
		}
		const test_data::placed_buffer buffer( data, 0 );

		// The failure message shows at most the first 16 bytes, as 32 hex digits.
		EXPECT_EQ( six_decimals( block_entropy( buffer.data(), buffer.size() ) ), expected ) << bytes.substr( 0, 32 );
		byte_vectors++;
	}
	// The file must hold exactly 8 entropy_bytes lines.
	EXPECT_EQ( byte_vectors, 8u );
}

} // namespace
