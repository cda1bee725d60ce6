#!/usr/bin/env python3
"""Writes the seed corpora of the typed value fuzz targets:
values/fuzz/corpus/integer_text/ and values/fuzz/corpus/string_text/.

integer_text: one byte choosing value size (bits 0-1: 8, 16, 32, 64 bits),
format (bits 2-4: decimal, signed, unsigned, both, hexadecimal, hexadecimal
without prefix, boolean, boolean) and start index (bits 5-7), then the text.
string_text: the index of the data's code page among the 40, a byte choosing
the code page and width of the text written back, then the data. The seed
string_text/fallback-utf16-without-room is an input the fuzzer found, kept as
it was.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
CODEPAGES = [874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 20127, 20866,
             21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28600, 28601, 28603, 28604,
             28605, 28606, 1200, 1201, 12000, 12001, 65000, 65001, 65002, 0x800004B0]


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as file:
        file.write(data)


def integer_seeds():
    cases = {
        "decimal-unsigned-8": (0, 2, 0, b"255"),
        "decimal-signed-16": (1, 1, 0, b"-32768"),
        "decimal-signed-64": (3, 1, 0, b"-9223372036854775808"),
        "decimal-unsigned-64": (3, 2, 0, b"18446744073709551615"),
        "hexadecimal-32": (2, 4, 0, b"0xDEADbeef"),
        "hexadecimal-bare-16": (1, 5, 0, b"7fff"),
        "boolean-true": (2, 6, 0, b"true"),
        "boolean-false-index": (2, 7, 2, b"xxfalse"),
        "nul-inside": (2, 2, 1, b"x12\x0034"),
        "too-large-8": (0, 2, 0, b"256"),
    }
    for name, (size, form, start, text) in cases.items():
        write("integer_text", name, bytes([size | form << 2 | start << 5]) + text)


def string_seeds():
    def page(number):
        return CODEPAGES.index(number)

    text = "Grüße, мир, 日本, 😀"
    cases = {
        "utf16le-mark": (page(1200), 0x00, b"\xff\xfe" + text.encode("utf-16-le") + b"\0\0"),
        "utf16be": (page(1201), 0x11, text.encode("utf-16-be")),
        "utf16le-after-nul": (page(1200), 0x22, b"a\0\0\0\0\xd8"),
        "utf32le": (page(12000), 0x03, text.encode("utf-32-le")),
        "utf8": (page(65001), 0x14, text.encode("utf-8") + b"\0tail"),
        "utf7": (page(65000), 0x25, text.encode("utf-7")),
        "scsu": (page(65002), 0x00, b"\x12\x9c\xbe\xc1\xba\xb2\xb0"),
        "cp1252": (page(1252), 0x01, text.encode("cp1252", errors="replace")),
        "cp932": (page(932), 0x12, "日本語テキスト".encode("cp932") + b"\x82"),
        "fallback-odd": (page(0x800004B0), 0x00, b"abc"),
        "fallback-bad": (page(0x800004B0), 0x10, b"A\xdcB\0"),
    }
    for name, (index, choice, data) in cases.items():
        write("string_text", name, bytes([index, choice]) + data)


integer_seeds()
string_seeds()
