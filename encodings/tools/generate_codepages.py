#!/usr/bin/env python3
"""Generates encodings/runic_codepage_tables.cpp, the decode and encode tables
of the 32 code pages, from Python 3's codecs.

Run by hand from the repository root:

    python3 encodings/tools/generate_codepages.py > encodings/runic_codepage_tables.cpp

Python's codecs are the published tables, with these differences, where the
Windows tables rule:
- the user-defined areas are not mapped (932 lead bytes F0-F9; 936 AA A1-AF FE,
  F8 A1-FE FE and A1 40-A7 A0; 949 lead bytes C9 and FE; 950 C6 A1-C8 FE and
  lead bytes FA-FE), whether Python maps them to private-use code points or to
  characters of other Big5 extensions;
- 932's bytes 0x80, 0xA0 and 0xFD-0xFF are lead bytes, not single bytes;
- 936 decodes 0x80 as U+20AC and encodes U+20AC as 0x80 (Python's gbk lacks it);
- where several byte sequences decode to one code point, the encoder writes the
  lowest (smallest first byte, then second byte), not what Python writes.

The script checks what it builds as it runs: the number of defined pairs and
duplicated code points of each double-byte page, the undefined bytes and spot
values of every single-byte page, and that every single-byte page decodes no
two bytes to the same code point. It fails, printing nothing, on a mismatch.

Tables (constant time lookups):
- single-byte decode: 256 code points per page, 0xFFFD for undefined bytes;
- double-byte decode: per page and lead byte the number of a row of 256 code
  points indexed by the trail byte (row 0: all 0xFFFD);
- encode, both kinds: per page and high byte of a code point below U+10000 the
  number of a block of 256 entries indexed by its low byte (block 0: all 0x1A);
  single-byte entries are the byte, double-byte entries hold the first byte in
  bits 0-7 and the second in bits 8-15 (below 0x100: a single byte).
"""

import sys
from collections import Counter

REPLACEMENT = 0xFFFD
SUBSTITUTE = 0x1A


def fail(message):
    sys.stderr.write("generate_codepages.py: %s\n" % message)
    sys.exit(1)


def ranges(*spans):
    values = []
    for first, last in spans:
        values.extend(range(first, last + 1))
    return values


SINGLE_BYTE_PAGES = [
    # (code page, Python codec, undefined bytes of the published table)
    (874, "cp874", ranges((0x81, 0x84), (0x86, 0x90), (0x98, 0x9F), (0xDB, 0xDE), (0xFC, 0xFF))),
    (1250, "cp1250", [0x81, 0x83, 0x88, 0x90, 0x98]),
    (1251, "cp1251", [0x98]),
    (1252, "cp1252", [0x81, 0x8D, 0x8F, 0x90, 0x9D]),
    (1253, "cp1253", ranges((0x81, 0x81), (0x88, 0x88), (0x8A, 0x8A), (0x8C, 0x90), (0x98, 0x98), (0x9A, 0x9A),
                            (0x9C, 0x9F), (0xAA, 0xAA), (0xD2, 0xD2), (0xFF, 0xFF))),
    (1254, "cp1254", ranges((0x81, 0x81), (0x8D, 0x90), (0x9D, 0x9E))),
    (1255, "cp1255", ranges((0x81, 0x81), (0x8A, 0x8A), (0x8C, 0x90), (0x9A, 0x9A), (0x9C, 0x9F), (0xCA, 0xCA),
                            (0xD9, 0xDF), (0xFB, 0xFC), (0xFF, 0xFF))),
    (1256, "cp1256", []),
    (1257, "cp1257", [0x81, 0x83, 0x88, 0x8A, 0x8C, 0x90, 0x98, 0x9A, 0x9C, 0x9F, 0xA1, 0xA5]),
    (1258, "cp1258", ranges((0x81, 0x81), (0x8A, 0x8A), (0x8D, 0x90), (0x9A, 0x9A), (0x9D, 0x9E))),
    (20127, "ascii", ranges((0x80, 0xFF))),
    (20866, "koi8_r", []),
    (21866, "koi8_u", []),
    (28591, "latin_1", []),
    (28592, "iso8859_2", []),
    (28593, "iso8859_3", [0xA5, 0xAE, 0xBE, 0xC3, 0xD0, 0xE3, 0xF0]),
    (28594, "iso8859_4", []),
    (28595, "iso8859_5", []),
    (28596, "iso8859_6", ranges((0xA1, 0xA3), (0xA5, 0xAB), (0xAE, 0xBA), (0xBC, 0xBE), (0xC0, 0xC0),
                                (0xDB, 0xDF), (0xF3, 0xFF))),
    (28597, "iso8859_7", [0xAE, 0xD2, 0xFF]),
    (28598, "iso8859_8", ranges((0xA1, 0xA1), (0xBF, 0xDE), (0xFB, 0xFC), (0xFF, 0xFF))),
    (28599, "iso8859_9", []),
    (28600, "iso8859_10", []),
    (28601, "iso8859_11", ranges((0xDB, 0xDE), (0xFC, 0xFF))),
    (28603, "iso8859_13", []),
    (28604, "iso8859_14", []),
    (28605, "iso8859_15", []),
    (28606, "iso8859_16", []),
]

# Spot values of the published tables, checked after the build.
SPOT_VALUES = {
    1252: {0x80: 0x20AC, 0x8E: 0x017D, 0x9E: 0x017E, 0x9F: 0x0178, 0xA0: 0x00A0, 0xFF: 0x00FF},
    21866: {0xAE: 0x255D, 0xBE: 0x256C},
    28597: {0xA4: 0x20AC, 0xA5: 0x20AF, 0xAA: 0x037A},
    28598: {0xDF: 0x2017, 0xFD: 0x200E, 0xFE: 0x200F},
    28601: {0xA0: 0x00A0, 0xA1: 0x0E01, 0xDA: 0x0E3A, 0xDF: 0x0E3F, 0xFB: 0x0E5B},
}

DOUBLE_BYTE_PAGES = [
    # (code page, Python codec, single bytes above 0x7F, lead bytes, trail bytes,
    #  user-defined pairs, defined pairs, duplicated code points)
    (932, "cp932", {b: 0xFF61 + b - 0xA1 for b in range(0xA1, 0xE0)},
     ranges((0x80, 0xA0), (0xE0, 0xFF)), ranges((0x40, 0x7E), (0x80, 0xFC)),
     lambda lead, trail: 0xF0 <= lead <= 0xF9, 7724, 396),
    (936, "gbk", {0x80: 0x20AC},
     ranges((0x81, 0xFF)), ranges((0x40, 0x7E), (0x80, 0xFE)),
     lambda lead, trail: (0xAA <= lead <= 0xAF and trail >= 0xA1) or (0xF8 <= lead <= 0xFE and trail >= 0xA1)
                         or (0xA1 <= lead <= 0xA7 and trail <= 0xA0), 21791, 0),
    (949, "cp949", {},
     ranges((0x80, 0xFF)), ranges((0x41, 0x5A), (0x61, 0x7A), (0x81, 0xFE)),
     lambda lead, trail: lead in (0xC9, 0xFE), 17048, 0),
    (950, "cp950", {},
     ranges((0x80, 0xFF)), ranges((0x40, 0x7E), (0xA1, 0xFE)),
     lambda lead, trail: (lead == 0xC6 and trail >= 0xA1) or 0xC7 <= lead <= 0xC8 or lead >= 0xFA, 13503, 10),
]

# Lead bytes that hold defined pairs, as published.
DEFINED_LEADS = {
    932: ranges((0x81, 0x84), (0x87, 0x9F), (0xE0, 0xEA), (0xED, 0xEE), (0xFA, 0xFC)),
    936: ranges((0x81, 0xFE)),
    949: ranges((0x81, 0xC8), (0xCA, 0xFD)),
    950: ranges((0xA1, 0xC6), (0xC9, 0xF9)),
}


def decode_one(data, codec):
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def single_byte_decode_table(codepage, codec, undefined):
    table = []
    for byte in range(256):
        code_point = decode_one(bytes([byte]), codec)
        if byte < 0x80 and code_point != byte:
            fail("%d: byte 0x%02x is not ASCII" % (codepage, byte))
        table.append(REPLACEMENT if code_point is None else code_point)

    found_undefined = [byte for byte in range(256) if table[byte] == REPLACEMENT]
    if found_undefined != sorted(undefined):
        fail("%d: undefined bytes %s, expected %s" % (codepage, [hex(b) for b in found_undefined],
                                                      [hex(b) for b in sorted(undefined)]))
    for byte, code_point in SPOT_VALUES.get(codepage, {}).items():
        if table[byte] != code_point:
            fail("%d: byte 0x%02x is U+%04X, expected U+%04X" % (codepage, byte, table[byte], code_point))
    defined = [code_point for code_point in table if code_point != REPLACEMENT]
    if len(set(defined)) != len(defined):
        fail("%d: two bytes decode to one code point" % codepage)
    if codepage == 28601:
        for byte in range(256):
            expected = byte if byte <= 0xA0 else (REPLACEMENT if byte in undefined else byte + 0x0D60)
            if table[byte] != expected:
                fail("28601: byte 0x%02x" % byte)
    return table


def double_byte_tables(codepage, codec, singles, leads, trails, user_defined, pair_count, duplicate_count):
    pairs = {}
    for lead in leads:
        for trail in trails:
            if user_defined(lead, trail):
                continue
            code_point = decode_one(bytes([lead, trail]), codec)
            if code_point is not None:
                if 0xE000 <= code_point <= 0xF8FF:
                    fail("%d: %02X %02X is a private-use code point outside the user-defined areas" % (codepage, lead, trail))
                pairs[(lead, trail)] = code_point
    if len(pairs) != pair_count:
        fail("%d: %d defined pairs, expected %d" % (codepage, len(pairs), pair_count))
    duplicates = sum(1 for count in Counter(pairs.values()).values() if count > 1)
    if duplicates != duplicate_count:
        fail("%d: %d duplicated code points, expected %d" % (codepage, duplicates, duplicate_count))
    if sorted(set(lead for lead, _ in pairs)) != DEFINED_LEADS[codepage]:
        fail("%d: lead bytes with defined pairs differ" % codepage)

    # Encoder: ASCII, the page's single bytes, then the pairs in ascending
    # order; the first sequence found for a code point is the lowest one.
    encode = {code_point: code_point for code_point in range(0x80)}
    for byte in sorted(singles):
        encode.setdefault(singles[byte], byte)
    for (lead, trail) in sorted(pairs):
        encode.setdefault(pairs[(lead, trail)], lead | (trail << 8))
    return pairs, encode


class Pool:
    """Rows of 256 entries, each stored once."""

    def __init__(self, first_row):
        self.rows = [tuple(first_row)]
        self.numbers = {self.rows[0]: 0}

    def add(self, row):
        row = tuple(row)
        if row not in self.numbers:
            self.numbers[row] = len(self.rows)
            self.rows.append(row)
        return self.numbers[row]


def encode_index(encode, pool, blank):
    index = []
    for high in range(256):
        row = [encode.get((high << 8) | low, blank) for low in range(256)]
        index.append(pool.add(row))
    return index


def emit_rows(out, type_name, name, rows, width):
    out.append("const %s %s[ %d ][ 256 ] = {" % (type_name, name, len(rows)))
    for row in rows:
        out.append("\t{")
        for start in range(0, 256, 16):
            out.append("\t\t" + ", ".join(("0x%0" + str(width) + "x") % value for value in row[start:start + 16]) + ",")
        out.append("\t},")
    out.append("};")
    out.append("")


def emit_index(out, type_name, name, indexes):
    out.append("const %s %s[ %d ][ 256 ] = {" % (type_name, name, len(indexes)))
    for index in indexes:
        out.append("\t{")
        for start in range(0, 256, 32):
            out.append("\t\t" + ", ".join(str(value) for value in index[start:start + 32]) + ",")
        out.append("\t},")
    out.append("};")
    out.append("")


def main():
    single_decode = []
    single_pool = Pool([SUBSTITUTE] * 256)
    single_index = []
    for codepage, codec, undefined in SINGLE_BYTE_PAGES:
        table = single_byte_decode_table(codepage, codec, undefined)
        single_decode.append(table)
        encode = {code_point: byte for byte, code_point in enumerate(table) if code_point != REPLACEMENT}
        single_index.append(encode_index(encode, single_pool, SUBSTITUTE))
    if len(single_pool.rows) > 256:
        fail("too many single-byte encode blocks")

    double_decode_pool = Pool([REPLACEMENT] * 256)
    double_decode_index = []
    double_encode_pool = Pool([SUBSTITUTE] * 256)
    double_encode_index = []
    for codepage, codec, singles, leads, trails, user_defined, pair_count, duplicate_count in DOUBLE_BYTE_PAGES:
        pairs, encode = double_byte_tables(codepage, codec, singles, leads, trails, user_defined, pair_count, duplicate_count)
        lead_rows = []
        for lead in range(256):
            row = [pairs.get((lead, trail), REPLACEMENT) for trail in range(256)]
            lead_rows.append(double_decode_pool.add(row))
        double_decode_index.append(lead_rows)
        double_encode_index.append(encode_index(encode, double_encode_pool, SUBSTITUTE))

    out = []
    out.append("// Generated by encodings/tools/generate_codepages.py from Python %d.%d's codecs; do not edit."
               % sys.version_info[:2])
    out.append("// Tables of the 32 code pages; runic_codepage_tables.h describes their layout.")
    out.append('#include "encodings/runic_codepage_tables.h"')
    out.append("")
    out.append("namespace runic_codepage_tables {")
    out.append("")
    out.append("const int32_t single_byte_codepages[ %d ] = { %s };" % (
        len(SINGLE_BYTE_PAGES), ", ".join(str(page[0]) for page in SINGLE_BYTE_PAGES)))
    out.append("")
    emit_rows(out, "uint16_t", "single_byte_decode", single_decode, 4)
    emit_index(out, "uint8_t", "single_byte_encode_index", single_index)
    emit_rows(out, "uint8_t", "single_byte_encode_blocks", single_pool.rows, 2)
    emit_index(out, "uint16_t", "double_byte_decode_index", double_decode_index)
    emit_rows(out, "uint16_t", "double_byte_decode_rows", double_decode_pool.rows, 4)
    emit_index(out, "uint16_t", "double_byte_encode_index", double_encode_index)
    emit_rows(out, "uint16_t", "double_byte_encode_blocks", double_encode_pool.rows, 4)
    out.append("} // namespace runic_codepage_tables")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
