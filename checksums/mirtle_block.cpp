/*
 * Per-block analysis of the block analyser: byte distribution, byte entropy,
 * MD5 digest, and the result line.
 */
#include "checksums/mirtle_block.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "checksums/mincer_md5.h"

namespace {

constexpr size_t distribution_size = 256;

/* Characters of an MD5 digest in hexadecimal with its NUL. */
constexpr size_t digest_string_size = 2 * MINCER_MD5_HASH_SIZE + 1;

/* p log2 p of a byte value that occurs count times in a block of block_size
 * bytes, as the entropy sums it. */
double entropy_term( uint64_t count, size_t block_size )
{
	const double natural_log_of_2 = std::log( 2.0 );
	const double probability      = static_cast<double>( count ) / static_cast<double>( block_size );

	return probability * ( std::log( probability ) / natural_log_of_2 );
}

/* Every block of one size draws its terms from the same few counts, so they
 * are kept, per block size, for counts up to a limit: a logarithm per byte
 * value and block would otherwise cost more than the rest of the analysis. A
 * kept term is the very double that entropy_term gives, so the sums come out
 * the same to the last bit. */
class entropy_terms
{
public:
	/* Makes sure that the term of every count of the distribution is kept;
	 * the kept terms by count, or an empty span when a count lies beyond
	 * them. The term of count 0 is +0.0, which leaves any sum as it is. */
	std::span<const double> prepare( size_t block_size, const uint64_t *distribution )
	{
		if( block_size != block_size_ || terms_.empty() )
		{
			block_size_ = block_size;
			terms_.assign( std::min<size_t>( block_size, kept_count_limit ) + 1, unknown );
			terms_[ 0 ] = 0.0;
		}
		for( size_t value = 0; value < distribution_size; value++ )
		{
			const uint64_t count = distribution[ value ];

			if( count >= terms_.size() )
			{
				return {};
			}
			if( std::isnan( terms_[ count ] ) )
			{
				terms_[ count ] = entropy_term( count, block_size );
			}
		}
		return terms_;
	}

private:
	/* 512 KiB of terms at most; a block of 64 KiB has all of its counts kept. */
	static constexpr size_t kept_count_limit = 65536;
	static constexpr double unknown          = std::numeric_limits<double>::quiet_NaN();

	size_t block_size_ = 0;
	std::vector<double> terms_; /* by count; unknown until first needed */
};

thread_local entropy_terms kept_entropy_terms;

/* Appends to a result line; the line's size bounds every call (see below). */
class line_writer
{
public:
	explicit line_writer( std::span<char, MIRTLE_RESULT_LINE_SIZE> line ) : line_( line ) {}

	void text( std::string_view text )
	{
		std::memcpy( &line_[ length_ ], text.data(), text.size() );
		length_ += text.size();
	}

	/* As "%08" PRIx64: lower-case digits, at least 8 of them. */
	void hexadecimal( uint64_t value )
	{
		constexpr char digits[] = "0123456789abcdef";
		const size_t count      = std::max<size_t>( 8, ( static_cast<size_t>( std::bit_width( value ) ) + 3 ) / 4 );

		for( size_t index = count; index > 0; index-- )
		{
			line_[ length_ + index - 1 ] = digits[ value & 0x0f ];
			value >>= 4;
		}
		length_ += count;
	}

	/* As "%f": six decimals, rounded as printf rounds them (to_chars is
	 * specified to give printf's text). False when it does not fit. */
	bool fixed( double value )
	{
		char *end = &line_[ MIRTLE_RESULT_LINE_SIZE - longest_tail ];

		const std::to_chars_result result = std::to_chars( &line_[ length_ ], end, value, std::chars_format::fixed, 6 );

		if( result.ec != std::errc() )
		{
			return false;
		}
		length_ = static_cast<size_t>( result.ptr - line_.data() );
		return true;
	}

	/* Ends the line with its NUL and gives its length without the NUL. */
	int finish()
	{
		line_[ length_ ] = 0;
		return static_cast<int>( length_ );
	}

	/* What may follow a number: the MD5 text and the newline, with the NUL. */
	static constexpr size_t longest_tail = 7 + 2 * MINCER_MD5_HASH_SIZE + 2;

private:
	std::span<char, MIRTLE_RESULT_LINE_SIZE> line_;
	size_t length_ = 0;
};

/* "block 0x" and " - 0x" around two numbers of at most 16 digits, then the
 * longest tail: every line fits. */
static_assert( 8 + 16 + 5 + 16 + line_writer::longest_tail <= MIRTLE_RESULT_LINE_SIZE );

} // namespace

int mirtle_determine_byte_distribution(
	const uint8_t *block_buffer,
	size_t block_size,
	uint64_t *distribution,
	mishap_error_t **error )
{
	static const char *function = "mirtle_determine_byte_distribution";

	if( block_buffer == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid block buffer.", function );
		return -1;
	}
	if( distribution == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid distribution table.", function );
		return -1;
	}
	std::memset( distribution, 0, distribution_size * sizeof( uint64_t ) );

	for( size_t offset = 0; offset < block_size; offset++ )
	{
		distribution[ block_buffer[ offset ] ]++;
	}
	return 1;
}

int mirtle_calculate_byte_entropy(
	size_t block_size,
	const uint64_t *distribution,
	double *byte_entropy,
	mishap_error_t **error )
{
	static const char *function = "mirtle_calculate_byte_entropy";

	if( distribution == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid distribution table.", function );
		return -1;
	}
	if( byte_entropy == nullptr )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_INVALID_VALUE,
		 "%s: invalid byte entropy.", function );
		return -1;
	}
	const std::span<const double> terms = kept_entropy_terms.prepare( block_size, distribution );
	double sum                          = 0.0;

	if( !terms.empty() )
	{
		for( size_t value = 0; value < distribution_size; value++ )
		{
			sum += terms[ distribution[ value ] ];
		}
	}
	else
	{
		for( size_t value = 0; value < distribution_size; value++ )
		{
			if( distribution[ value ] != 0 )
			{
				sum += entropy_term( distribution[ value ], block_size );
			}
		}
	}
	*byte_entropy = sum < 0.0 ? -sum : sum;

	return 1;
}

int mirtle_internal_block_format_result(
	int32_t method,
	const uint8_t *block_buffer,
	size_t block_size,
	uint64_t block_offset,
	std::span<char, MIRTLE_RESULT_LINE_SIZE> line,
	mishap_error_t **error )
{
	static const char *function = "mirtle_analyze_block";

	line_writer writer( line );

	if( method != MIRTLE_METHOD_BYTE_ENTROPY && method != MIRTLE_METHOD_MD5 )
	{
		return writer.finish();
	}
	/* "block 0x%08" PRIx64 " - 0x%08" PRIx64 ": ..." */
	writer.text( "block 0x" );
	writer.hexadecimal( block_offset );
	writer.text( " - 0x" );
	writer.hexadecimal( block_offset + block_size );

	if( method == MIRTLE_METHOD_BYTE_ENTROPY )
	{
		uint64_t distribution[ distribution_size ];
		double byte_entropy = 0.0;

		if( mirtle_determine_byte_distribution( block_buffer, block_size, distribution, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to determine byte distribution.", function );
			return -1;
		}
		if( mirtle_calculate_byte_entropy( block_size, distribution, &byte_entropy, error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to calculate byte entropy.", function );
			return -1;
		}
		writer.text( ": byte entropy: " );

		/* An entropy lies within 0 to 8, so it always fits. */
		if( !writer.fixed( byte_entropy ) )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
			 "%s: unable to set byte entropy string.", function );
			return -1;
		}
	}
	else
	{
		uint8_t digest[ MINCER_MD5_HASH_SIZE ];
		char digest_string[ digest_string_size ];

		if( mincer_md5_calculate( block_buffer, block_size, digest, sizeof( digest ), error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GET_FAILED,
			 "%s: unable to calculate MD5.", function );
			return -1;
		}
		if( digest_hash_copy_to_string( digest, sizeof( digest ), digest_string, sizeof( digest_string ), error ) != 1 )
		{
			mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
			 "%s: unable to set MD5 hash string.", function );
			return -1;
		}
		writer.text( ": MD5: " );
		writer.text( std::string_view( digest_string, 2 * MINCER_MD5_HASH_SIZE ) );
	}
	writer.text( "\n" );

	return writer.finish();
}

int mirtle_analyze_block(
	int32_t method,
	const uint8_t *block_buffer,
	size_t block_size,
	uint64_t block_offset,
	mishap_error_t **error )
{
	char line[ MIRTLE_RESULT_LINE_SIZE ];

	const int line_length = mirtle_internal_block_format_result( method, block_buffer, block_size, block_offset, line,
	 error );

	if( line_length < 0 )
	{
		return -1;
	}
	std::fwrite( line, 1, static_cast<size_t>( line_length ), stdout );

	return 1;
}

mirtle_result_output::mirtle_result_output(
	FILE *stream,
	size_t capacity )
	: stream_( stream ),
	  data_( capacity >= MIRTLE_RESULT_LINE_SIZE ? static_cast<char *>( std::malloc( capacity ) ) : nullptr ),
	  capacity_( data_ != nullptr ? capacity : 0 )
{
}

mirtle_result_output::~mirtle_result_output()
{
	flush();
	std::free( data_ );
}

std::span<char, MIRTLE_RESULT_LINE_SIZE> mirtle_result_output::line()
{
	if( data_ == nullptr )
	{
		return single_line_;
	}
	if( capacity_ - used_ < MIRTLE_RESULT_LINE_SIZE )
	{
		flush();
	}
	return std::span<char, MIRTLE_RESULT_LINE_SIZE>( &data_[ used_ ], MIRTLE_RESULT_LINE_SIZE );
}

void mirtle_result_output::commit(
	size_t length )
{
	if( data_ == nullptr )
	{
		std::fwrite( single_line_, 1, length, stream_ );
		return;
	}
	used_ += length;
}

void mirtle_result_output::flush()
{
	if( used_ > 0 )
	{
		std::fwrite( data_, 1, used_, stream_ );
		used_ = 0;
	}
	std::fflush( stream_ );
}
