#!/usr/bin/env python3
"""What Python's codecs make of string value data, for values/tests/string.cpp.

Reads one request a line from standard input and writes one answer a line;
all text and bytes travel in hexadecimal:
- "subset PAGE TEXT": the characters of the UTF-8 TEXT that the code page
  can encode (outside the double-byte pages' user-defined areas), as three fields: UTF-8, UTF-16 little-endian and UTF-32
  little-endian;
- "encode PAGE TEXT": the bytes of the UTF-8 TEXT in the code page, preceded
  by the byte-order mark for UTF-8, UTF-16 and UTF-32 (as string values
  store text);
- "decode PAGE BYTES": the text of BYTES in the code page decoded with
  errors="replace", up to its first NUL, as three fields: UTF-8, UTF-16
  little-endian and UTF-32 little-endian.
"""

import codecs
import sys

CODECS = {
    874: "cp874", 932: "cp932", 936: "gbk", 949: "cp949", 950: "cp950",
    1250: "cp1250", 1251: "cp1251", 1252: "cp1252", 1253: "cp1253", 1254: "cp1254",
    1255: "cp1255", 1256: "cp1256", 1257: "cp1257", 1258: "cp1258", 20127: "ascii",
    20866: "koi8_r", 21866: "koi8_u", 28591: "latin_1", 28592: "iso8859_2", 28593: "iso8859_3",
    28594: "iso8859_4", 28595: "iso8859_5", 28596: "iso8859_6", 28597: "iso8859_7",
    28598: "iso8859_8", 28599: "iso8859_9", 28600: "iso8859_10", 28601: "iso8859_11",
    28603: "iso8859_13", 28604: "iso8859_14", 28605: "iso8859_15", 28606: "iso8859_16",
    1200: "utf-16-le", 1201: "utf-16-be", 12000: "utf-32-le", 12001: "utf-32-be",
    65000: "utf-7", 65001: "utf-8",
}
MARKS = {
    1200: codecs.BOM_UTF16_LE, 1201: codecs.BOM_UTF16_BE,
    12000: codecs.BOM_UTF32_LE, 12001: codecs.BOM_UTF32_BE, 65001: codecs.BOM_UTF8,
}


def user_defined(page, data):
    """The user-defined areas of the double-byte pages, which the Windows
    tables leave unmapped; Python's cp950 maps some of them."""
    if len(data) != 2:
        return False
    lead, trail = data
    if page == 932:
        return 0xF0 <= lead <= 0xF9
    if page == 936:
        return ((0xAA <= lead <= 0xAF or 0xF8 <= lead <= 0xFE) and trail >= 0xA1) or (0xA1 <= lead <= 0xA7 and trail <= 0xA0)
    if page == 949:
        return lead in (0xC9, 0xFE)
    if page == 950:
        return (lead == 0xC6 and trail >= 0xA1) or lead in (0xC7, 0xC8) or lead >= 0xFA
    return False


def encodable(character, page):
    try:
        data = character.encode(CODECS[page])
    except UnicodeEncodeError:
        return False
    return not user_defined(page, data)


def forms(text):
    """The text in UTF-8, UTF-16LE and UTF-32LE hexadecimal, "-" for none."""
    return " ".join(text.encode(codec).hex() or "-" for codec in ("utf-8", "utf-16-le", "utf-32-le"))


def main():
    for line in sys.stdin:
        fields = line.split()
        page = int(fields[1])
        codec = CODECS[page]
        data = bytes.fromhex(fields[2]) if len(fields) > 2 else b""
        if fields[0] == "subset":
            text = "".join(c for c in data.decode("utf-8") if encodable(c, page))
            print(forms(text))
        elif fields[0] == "encode":
            print((MARKS.get(page, b"") + data.decode("utf-8").encode(codec)).hex())
        elif fields[0] == "decode":
            print(forms(data.decode(codec, errors="replace").split("\0")[0]))


main()
