/*
 * FAT date and time: the bit fields as Python's zipfile decodes the DOS
 * date and time of a member (a small archive whose central directory holds
 * the words), printed when Python's datetime accepts them and shown as the
 * two words otherwise; the byte stream and the 32-bit form.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "values/tempo_fat_date_time.h"
#include "values/tests/value_test_support.h"

using value_test::error_handle;

namespace {

// Writes the UTF-16 text of a FAT date and time pair under the given flags and returns it
// narrowed. The zeroed buffer ends the text at the first NUL.
std::string text_of( uint16_t date, uint16_t time, uint32_t flags )
{
	const tempo_fat_date_time_t fat_date_time { date, time };
	error_handle error;
	uint16_t string[ 64 ] = {};

	EXPECT_EQ( tempo_fat_date_time_copy_to_utf16_string( &fat_date_time, string, 64, flags, error.get() ), 1 ) << error.text();
	return value_test::narrow( std::vector<uint16_t>( string, string + 64 ) );
}

TEST( FatDateTime, FieldsAgreeWithPythonZipfile )
{
	// The fixed seed keeps the 3000 generated pairs the same on each run.
	std::mt19937 generator( 19 );
	// Hand-picked pairs: 0x5225 with 0x6d43 decodes to 2021-01-05 13:42:06. All zeros has month
	// and day 0. 0x0021 is 1980-01-01. 0xff9f with 0xbf7d is 2107-12-31 23:59:58, the largest date
	// the fields hold. The last two time words hold 60 and 58 seconds.
	std::vector<std::pair<uint16_t, uint16_t>> words = {
		{ 0x5225, 0x6d43 }, { 0x0000, 0x0000 }, { 0x0021, 0x0000 }, { 0xff9f, 0xbf7d }, { 0x025d, 0x0000 }, { 0x005d, 0x0000 },
		{ 0x0021, 0x001e }, { 0x0021, 0x001d },
	};
	for( int sample = 0; sample < 3000; sample++ )
	{
		if( sample % 2 == 0 )
		{
			words.emplace_back( static_cast<uint16_t>( generator() ), static_cast<uint16_t>( generator() ) );
		}
		else
		{
			/* Mostly valid fields, with the day and the seconds near their ends. */
			const uint32_t date = ( generator() % 128 ) << 9 | ( 1 + generator() % 12 ) << 5 | ( 27 + generator() % 5 );
			// The FAT time word keeps hours in bits 11 to 15, minutes in bits 5 to 10 and halved
			// seconds in bits 0 to 4, so 28 to 31 give 56 to 62 seconds. The date word keeps years
			// after 1980 in bits 9 to 15, the month in 5 to 8 and the day in 0 to 4, so days 27 to
			// 31 reach past the end of short months.
			const uint32_t time = ( generator() % 24 ) << 11 | ( generator() % 60 ) << 5 | ( 28 + generator() % 4 );
			words.emplace_back( static_cast<uint16_t>( date ), static_cast<uint16_t>( time ) );
		}
	}
	std::vector<std::string> lines;
	for( const auto &[ date, time ] : words )
	{
		lines.push_back( std::to_string( date ) + " " + std::to_string( time ) );
	}
	// Python builds a one-member zip once. For each line it overwrites the little-endian time and
	// date words at offset 12 of the central directory entry, then reads them back through
	// zipfile's own decoding.
	const std::vector<std::string> expected = value_test::python_lines(
	 "import datetime, io, struct, sys, zipfile\n"
	 "buffer = io.BytesIO()\n"
	 "with zipfile.ZipFile(buffer, 'w') as archive:\n"
	 "    archive.writestr(zipfile.ZipInfo('m', (1980, 1, 1, 0, 0, 0)), b'')\n"
	 "archive_bytes = bytearray(buffer.getvalue())\n"
	 "central = archive_bytes.find(b'PK\\x01\\x02')\n"
	 "for line in sys.stdin:\n"
	 "    date, time = map(int, line.split())\n"
	 "    struct.pack_into('<HH', archive_bytes, central + 12, time, date)\n"
	 "    fields = zipfile.ZipFile(io.BytesIO(bytes(archive_bytes))).infolist()[0].date_time\n"
	 "    try:\n"
	 "        datetime.datetime(*fields)\n"
	 "        print('%04d-%02d-%02dT%02d:%02d:%02dZ' % fields)\n"
	 "    except ValueError:\n"
	 "        print('(0x%04x 0x%04x)' % (date, time))\n",
	 lines );
	ASSERT_EQ( expected.size(), words.size() );

	for( size_t entry = 0; entry < words.size(); entry++ )
	{
		// These flags must give the same layout as the Python format string: year to seconds,
		// followed by Z.
		ASSERT_EQ( text_of( words[ entry ].first, words[ entry ].second, 0x80000302 ), expected[ entry ] )
		 << std::hex << words[ entry ].first << " " << words[ entry ].second;
	}
}

TEST( FatDateTime, OnlyTheFieldsAskedForDecide )
{
	// Only the fields the flags ask for decide validity. The zero time is midnight, while the zero
	// date, with month and day 0, falls back to the two words in hexadecimal.
	EXPECT_EQ( text_of( 0x0000, 0x0000, 0x00000201 ), "00:00:00" );
	EXPECT_EQ( text_of( 0x0000, 0x0000, 0x00000102 ), "(0x0000 0x0000)" );
	/* 60 seconds. */
	EXPECT_EQ( text_of( 0x5225, 0x001e, 0x00000102 ), "2021-01-05" );
	EXPECT_EQ( text_of( 0x5225, 0x001e, 0x00000302 ), "(0x5225 0x001e)" );
	/* 29 February of 1981 and of 1980. */
	EXPECT_EQ( text_of( 0x025d, 0x0000, 0x00000102 ), "(0x025d 0x0000)" );
	EXPECT_EQ( text_of( 0x005d, 0x0000, 0x00000101 ), "Feb 29, 1980" );

	size_t size = 0;
	const tempo_fat_date_time_t zero {};
	error_handle error;
	ASSERT_EQ( tempo_fat_date_time_get_string_size( &zero, &size, 0x00000102, error.get() ), 1 );
	// The size counts the fallback text: "(0x0000 0x0000)" is 15 characters plus the NUL, which
	// makes 16.
	EXPECT_EQ( size, 16 );
}

// Little-endian bytes give the date from the first two bytes and the time from the next two. The
// 32-bit form puts the time in the upper half and the date in the lower half.
TEST( FatDateTime, ByteStreamAnd32Bits )
{
	const uint8_t bytes[ 4 ] = { 0x25, 0x52, 0x43, 0x6d };
	tempo_fat_date_time_t fat_date_time {};
	uint32_t value = 0;
	error_handle error;

	ASSERT_EQ( tempo_fat_date_time_copy_from_byte_stream( &fat_date_time, bytes, 4, 'l', error.get() ), 1 );
	EXPECT_EQ( fat_date_time.date, 0x5225 );
	EXPECT_EQ( fat_date_time.time, 0x6d43 );
	ASSERT_EQ( tempo_fat_date_time_copy_to_32bit( &fat_date_time, &value, error.get() ), 1 );
	EXPECT_EQ( value, 0x6d435225U );

	// Big-endian order swaps the bytes within each word, but the date is still read first.
	ASSERT_EQ( tempo_fat_date_time_copy_from_byte_stream( &fat_date_time, bytes, 4, 'b', error.get() ), 1 );
	EXPECT_EQ( fat_date_time.date, 0x2552 );
	EXPECT_EQ( fat_date_time.time, 0x436d );

	ASSERT_EQ( tempo_fat_date_time_copy_from_32bit( &fat_date_time, 0x6d435225, error.get() ), 1 );
	EXPECT_EQ( fat_date_time.date, 0x5225 );

	EXPECT_EQ( tempo_fat_date_time_copy_from_byte_stream( &fat_date_time, bytes, 3, 'l', error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_fat_date_time_copy_from_byte_stream: byte stream too small." );
	EXPECT_TRUE( error.matches( MISHAP_ERROR_DOMAIN_ARGUMENTS, MISHAP_ARGUMENT_ERROR_VALUE_TOO_SMALL ) );
	error.clear();
	EXPECT_EQ( tempo_fat_date_time_copy_to_32bit( &fat_date_time, nullptr, error.get() ), -1 );
	EXPECT_EQ( error.text(), "tempo_fat_date_time_copy_to_32bit: invalid 32-bit value." );
	// The two failing calls leave the date from the earlier 32-bit copy in place.
	EXPECT_EQ( fat_date_time.date, 0x5225 );
}

} // namespace
