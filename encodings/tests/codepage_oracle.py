#!/usr/bin/env python3
"""Writes what Python's codecs make of every byte, pair and code point of the
code pages named on the command line, for encodings/tests/codepage.cpp.

For each page, in the order given, little-endian:
- 256 uint32: the code point of each byte decoded alone, 0xFFFFFFFF when the
  codec rejects it or gives more than one character;
- double-byte pages only: 128 × 256 uint32, the pairs with lead bytes
  0x80-0xFF and every trail byte, the same way;
- 0x10000 + 3 uint16: each code point of U+0000-U+FFFF, then U+10000, U+1F600
  and U+10FFFF, encoded with every unencodable character written as 0x1A:
  a single byte as itself, a pair as first byte + 256 × second byte, and
  0xFFFF for any other length.
"""

import codecs
import struct
import sys

CODECS = {
    874: "cp874", 932: "cp932", 936: "gbk", 949: "cp949", 950: "cp950",
    1250: "cp1250", 1251: "cp1251", 1252: "cp1252", 1253: "cp1253", 1254: "cp1254",
    1255: "cp1255", 1256: "cp1256", 1257: "cp1257", 1258: "cp1258", 20127: "ascii",
    20866: "koi8_r", 21866: "koi8_u", 28591: "latin_1", 28592: "iso8859_2", 28593: "iso8859_3",
    28594: "iso8859_4", 28595: "iso8859_5", 28596: "iso8859_6", 28597: "iso8859_7",
    28598: "iso8859_8", 28599: "iso8859_9", 28600: "iso8859_10", 28601: "iso8859_11",
    28603: "iso8859_13", 28604: "iso8859_14", 28605: "iso8859_15", 28606: "iso8859_16",
}
DOUBLE_BYTE = (932, 936, 949, 950)
NONE = 0xFFFFFFFF

codecs.register_error("substitute_1a", lambda error: ("\x1a" * (error.end - error.start), error.end))


def decoded(data, codec):
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return NONE
    return ord(text) if len(text) == 1 else NONE


def main():
    out = sys.stdout.buffer
    for argument in sys.argv[1:]:
        page = int(argument)
        codec = CODECS[page]
        out.write(struct.pack("<256I", *(decoded(bytes([byte]), codec) for byte in range(256))))
        if page in DOUBLE_BYTE:
            out.write(struct.pack("<32768I", *(decoded(bytes([lead, trail]), codec)
                                               for lead in range(0x80, 0x100) for trail in range(256))))
        entries = []
        for code_point in list(range(0x10000)) + [0x10000, 0x1F600, 0x10FFFF]:
            data = chr(code_point).encode(codec, "substitute_1a") if not 0xD800 <= code_point <= 0xDFFF else b"\x1a"
            if len(data) == 1:
                entries.append(data[0])
            elif len(data) == 2:
                entries.append(data[0] | (data[1] << 8))
            else:
                entries.append(0xFFFF)
        out.write(struct.pack("<%dH" % len(entries), *entries))


if __name__ == "__main__":
    main()
