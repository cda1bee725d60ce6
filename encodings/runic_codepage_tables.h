/*
 * Layout of the generated code page tables (runic_codepage_tables.cpp, made by
 * encodings/tools/generate_codepages.py). Every lookup is two array accesses.
 *
 * Single-byte pages, in the order of single_byte_codepages:
 * - single_byte_decode[ page ][ byte ]: the code point, 0xFFFD when undefined;
 * - single_byte_encode_blocks[ single_byte_encode_index[ page ][ cp >> 8 ] ][ cp & 0xFF ]:
 *   the byte of a code point below U+10000, 0x1A when the page lacks it.
 *
 * Double-byte pages, in the order 932, 936, 949, 950:
 * - double_byte_decode_rows[ double_byte_decode_index[ page ][ lead ] ][ trail ]:
 *   the code point of a pair, 0xFFFD when undefined;
 * - double_byte_encode_blocks[ double_byte_encode_index[ page ][ cp >> 8 ] ][ cp & 0xFF ]:
 *   the first byte in bits 0-7 and the second in bits 8-15; an entry below
 *   0x100 is a single byte, 0x001A when the page lacks the code point.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace runic_codepage_tables {

inline constexpr size_t single_byte_page_count = 28;
inline constexpr size_t double_byte_page_count = 4;

extern const int32_t single_byte_codepages[ single_byte_page_count ];

extern const uint16_t single_byte_decode[ single_byte_page_count ][ 256 ];
extern const uint8_t single_byte_encode_index[ single_byte_page_count ][ 256 ];
extern const uint8_t single_byte_encode_blocks[][ 256 ];

extern const uint16_t double_byte_decode_index[ double_byte_page_count ][ 256 ];
extern const uint16_t double_byte_decode_rows[][ 256 ];
extern const uint16_t double_byte_encode_index[ double_byte_page_count ][ 256 ];
extern const uint16_t double_byte_encode_blocks[][ 256 ];

} // namespace runic_codepage_tables
