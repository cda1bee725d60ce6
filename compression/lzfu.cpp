/*
 * LZFu decompression (compressed RTF).
 *
 * Header, four 32-bit little-endian fields:
 *
 *   0   compressed size: the bytes after this field (12 header bytes and the
 *       payload)
 *   4   uncompressed size: the size of the RTF text
 *   8   signature: "LZFu" (compressed) or "MELA" (stored as it is)
 *   12  CRC: the weak CRC-32 (no inversions, initial value 0) of the payload;
 *       0 for stored data
 *
 * Compressed payload: a flag byte governs the next eight items, least
 * significant bit first. A clear bit is a literal byte; a set bit is a
 * reference, a big-endian 16-bit word with a 12-bit offset into a 4096-byte
 * ring dictionary (high 12 bits) and a length of 2 to 17 (low 4 bits + 2).
 * The dictionary starts with a 207-byte RTF preamble, zeros after it, and
 * every output byte is also written at the dictionary's write position,
 * which starts at 207. The encoder ends the data with a reference whose
 * offset equals the write position; decoding stops there, so the output is
 * exactly the RTF text.
 *
 * Since the reader of a reference never sits on the write position (that is
 * the end marker), the read and write positions of one copy are always apart
 * and a byte is read only after it was written, as in any LZ77 history.
 */
#include "compression/lzfu.h"

#include <array>
#include <cinttypes>
#include <cstring>

#include "compression/argument_checks.h"
#include "compression/crc32.h"
#include "core/byte_order.h"
#include "core/tattle.h"

namespace {

constexpr uint32_t lzfu_signature_compressed   = 0x75465a4c; /* "LZFu" */
constexpr uint32_t lzfu_signature_uncompressed = 0x414c454d; /* "MELA" */

constexpr size_t lzfu_header_size = 16;

/* The compressed size counts the header fields after itself. */
constexpr uint32_t lzfu_compressed_size_header_part = 12;

constexpr size_t lzfu_dictionary_size = 4096;
constexpr size_t lzfu_dictionary_mask = lzfu_dictionary_size - 1;
static_assert( ( lzfu_dictionary_size & lzfu_dictionary_mask ) == 0 );

/* The preset dictionary: an RTF preamble with one CR LF in it. */
constexpr char lzfu_dictionary_preamble[] =
	"{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript \\fdecor "
	"MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0"
	"\r\n"
	"\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";

constexpr size_t lzfu_dictionary_preamble_size = sizeof( lzfu_dictionary_preamble ) - 1;
static_assert( lzfu_dictionary_preamble_size == 207 );

struct lzfu_header
{
	uint32_t compressed_size;   /* bytes after this field */
	uint32_t uncompressed_size; /* size of the RTF text */
	uint32_t signature;         /* "LZFu" or "MELA" */
	uint32_t crc;               /* weak CRC-32 of the payload */
	size_t payload_size;        /* compressed size - 12, within the data */
};

/* Reads the header after checking that it and the payload it announces lie
 * within the data, so nothing outside the data is ever read. */
bool lzfu_internal_read_header(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	lzfu_header &header,
	const char *function,
	mishap_error_t **error )
{
	if( compressed_data_size < lzfu_header_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: compressed data size value too small.", function );
		return false;
	}
	header.compressed_size   = byte_order::load_little_endian<uint32_t>( &( compressed_data[ 0 ] ) );
	header.uncompressed_size = byte_order::load_little_endian<uint32_t>( &( compressed_data[ 4 ] ) );
	header.signature         = byte_order::load_little_endian<uint32_t>( &( compressed_data[ 8 ] ) );
	header.crc               = byte_order::load_little_endian<uint32_t>( &( compressed_data[ 12 ] ) );

	if( header.compressed_size < lzfu_compressed_size_header_part
	 || header.compressed_size > compressed_data_size - 4 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: invalid lzfu header compressed data size value out of bounds.", function );
		return false;
	}
	header.payload_size = header.compressed_size - lzfu_compressed_size_header_part;

	return true;
}

/* Stored ("MELA") data holds the text itself at the start of the payload. */
bool lzfu_internal_check_stored_size(
	const lzfu_header &header,
	const char *function,
	mishap_error_t **error )
{
	if( header.uncompressed_size > header.payload_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_VALUE_OUT_OF_BOUNDS,
		 "%s: uncompressed data size value exceeds compressed data size.", function );
		return false;
	}
	return true;
}

/* The dictionary write position that goes with output offset o. */
inline size_t lzfu_internal_write_position(
	size_t output_offset )
{
	return ( lzfu_dictionary_preamble_size + output_offset ) & lzfu_dictionary_mask;
}

} // namespace

int lzfu_decompress(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	uint8_t *uncompressed_data,
	size_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "lzfu_decompress";

	if( !compression_internal_check_uncompressed_buffer( function, uncompressed_data, uncompressed_data_size, error )
	 || !compression_internal_check_compressed_data( function, compressed_data, compressed_data_size, error ) )
	{
		return -1;
	}
	lzfu_header header;

	if( !lzfu_internal_read_header( compressed_data, compressed_data_size, header, function, error ) )
	{
		return -1;
	}
	if( tattle_verbose != 0 )
	{
		tattle_printf( "%s: lzfu header compressed data size\t: %" PRIu32 "\n", function, header.compressed_size );
		tattle_printf( "%s: lzfu header uncompressed data size\t: %" PRIu32 "\n", function, header.uncompressed_size );
		tattle_printf( "%s: lzfu header signature\t\t\t: 0x08%" PRIx32 "\n", function, header.signature );
		tattle_printf( "%s: lzfu header crc\t\t\t: %" PRIu32 "\n", function, header.crc );
	}
	if( header.signature != lzfu_signature_compressed && header.signature != lzfu_signature_uncompressed )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported compression signature: 0x%08" PRIx32 ".", function, header.signature );
		return -1;
	}
	const size_t capacity = *uncompressed_data_size;

	if( capacity < header.uncompressed_size )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
		 "%s: uncompressed data too small.", function );
		*uncompressed_data_size = header.uncompressed_size;
		return -1;
	}
	const uint8_t *payload = &( compressed_data[ lzfu_header_size ] );
	const size_t payload_size = header.payload_size;

	if( header.signature == lzfu_signature_uncompressed )
	{
		if( !lzfu_internal_check_stored_size( header, function, error ) )
		{
			return -1;
		}
		std::memcpy( uncompressed_data, payload, header.uncompressed_size );

		*uncompressed_data_size = header.uncompressed_size;

		return 1;
	}
	uint32_t calculated_crc = 0;

	if( crc32_calculate( &calculated_crc, payload, payload_size, 0, 1, error ) != 1 )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_SET_FAILED,
		 "%s: unable to calculate weak CRC.", function );
		return -1;
	}
	if( calculated_crc != header.crc )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_INPUT, MISHAP_INPUT_ERROR_CHECKSUM_MISMATCH,
		 "%s: mismatch in crc ( %" PRIu32 " != %" PRIu32 " ).", function, header.crc, calculated_crc );
		return -1;
	}
	std::array<uint8_t, lzfu_dictionary_size> dictionary{};
	std::memcpy( dictionary.data(), lzfu_dictionary_preamble, lzfu_dictionary_preamble_size );

	size_t write_position = lzfu_dictionary_preamble_size;
	size_t payload_offset = 0;
	size_t output_offset  = 0;

	while( payload_offset < payload_size )
	{
		const uint8_t flags = payload[ payload_offset++ ];

		for( int bit = 0; bit < 8 && payload_offset < payload_size; bit++ )
		{
			if( ( flags & ( 1 << bit ) ) == 0 )
			{
				if( output_offset >= capacity )
				{
					mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
					 "%s: uncompressed data too small.", function );
					*uncompressed_data_size = output_offset;
					return -1;
				}
				const uint8_t byte             = payload[ payload_offset++ ];
				dictionary[ write_position ]    = byte;
				uncompressed_data[ output_offset++ ] = byte;
				write_position                  = ( write_position + 1 ) & lzfu_dictionary_mask;

				continue;
			}
			if( payload_size - payload_offset < 2 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: missing compressed data.", function );
				*uncompressed_data_size = 0;
				return -1;
			}
			const uint16_t reference = byte_order::load_big_endian<uint16_t>( &( payload[ payload_offset ] ) );
			payload_offset          += 2;

			size_t read_position = reference >> 4;
			const size_t length  = ( reference & 0x0f ) + 2;

			if( read_position == write_position )
			{
				*uncompressed_data_size = output_offset;
				return 1;
			}
			if( length > capacity - output_offset )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: uncompressed data too small.", function );
				*uncompressed_data_size = output_offset + length;
				return -1;
			}
			for( size_t index = 0; index < length; index++ )
			{
				const uint8_t byte                   = dictionary[ read_position ];
				dictionary[ write_position ]          = byte;
				uncompressed_data[ output_offset++ ] = byte;
				read_position                         = ( read_position + 1 ) & lzfu_dictionary_mask;
				write_position                        = ( write_position + 1 ) & lzfu_dictionary_mask;
			}
		}
	}
	*uncompressed_data_size = output_offset;

	return 1;
}

int lzfu_get_uncompressed_data_size(
	const uint8_t *compressed_data,
	size_t compressed_data_size,
	size_t *uncompressed_data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "lzfu_get_uncompressed_data_size";

	if( !compression_internal_check_size_arguments( function, compressed_data, compressed_data_size, uncompressed_data_size, error ) )
	{
		return -1;
	}
	lzfu_header header;

	if( !lzfu_internal_read_header( compressed_data, compressed_data_size, header, function, error ) )
	{
		return -1;
	}
	if( header.signature != lzfu_signature_compressed && header.signature != lzfu_signature_uncompressed )
	{
		mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_UNSUPPORTED_VALUE,
		 "%s: unsupported compression signature: 0x%08" PRIx32 ".", function, header.signature );
		return -1;
	}
	if( header.signature == lzfu_signature_uncompressed )
	{
		if( !lzfu_internal_check_stored_size( header, function, error ) )
		{
			return -1;
		}
		*uncompressed_data_size = header.uncompressed_size;

		return 1;
	}
	/* The walk needs no dictionary: the end marker is the reference whose
	 * offset equals the write position, which follows from the count. */
	const uint8_t *payload    = &( compressed_data[ lzfu_header_size ] );
	const size_t payload_size = header.payload_size;
	size_t payload_offset     = 0;
	size_t output_count       = 0;
	bool end_of_data          = false;

	while( payload_offset < payload_size && !end_of_data )
	{
		const uint8_t flags = payload[ payload_offset++ ];

		for( int bit = 0; bit < 8 && payload_offset < payload_size; bit++ )
		{
			if( ( flags & ( 1 << bit ) ) == 0 )
			{
				payload_offset++;
				output_count++;
				continue;
			}
			if( payload_size - payload_offset < 2 )
			{
				mishap_error_set( error, MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL,
				 "%s: missing compressed data.", function );
				return -1;
			}
			const uint16_t reference = byte_order::load_big_endian<uint16_t>( &( payload[ payload_offset ] ) );
			payload_offset          += 2;

			if( static_cast<size_t>( reference >> 4 ) == lzfu_internal_write_position( output_count ) )
			{
				end_of_data = true;
				break;
			}
			output_count += ( reference & 0x0f ) + 2;
		}
	}
	if( output_count != header.uncompressed_size && tattle_verbose != 0 )
	{
		tattle_printf( "%s: mismatch in uncompressed data size (in header: %" PRIu32 " != required: %zd).\n", function,
		 header.uncompressed_size, static_cast<ssize_t>( output_count ) );
	}
	*uncompressed_data_size = header.uncompressed_size;

	return 1;
}

int lzfu_compress(
	const uint8_t *uncompressed_data,
	size_t uncompressed_data_size,
	uint8_t *compressed_data,
	size_t *compressed_data_size,
	mishap_error_t **error )
{
	static constexpr char function[] = "lzfu_compress";

	if( !compression_internal_check_compressed_buffer( function, compressed_data, compressed_data_size, error )
	 || !compression_internal_check_uncompressed_data( function, uncompressed_data, uncompressed_data_size, error ) )
	{
		return -1;
	}
	mishap_error_set( error, MISHAP_ERROR_DOMAIN_RUNTIME, MISHAP_RUNTIME_ERROR_GENERIC,
	 "%s: NOT IMPLEMENTED YET", function );

	return -1;
}
