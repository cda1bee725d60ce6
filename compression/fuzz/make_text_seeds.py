#!/usr/bin/env python3
"""Writes the seeds of the 7-bit ASCII and Windows Search fuzz targets that no
tool makes: packed 7-bit text, run-length UTF-16 text, and scrambled values
(Python's codecs give the UTF-16 and code page 1252 bytes). The other seeds
are copies of the fixtures in compression/fixtures/."""
import os

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def pack7(text):
    out, bits, count = bytearray([ord(text[0])]), 0, 0
    for character in text[1:]:
        bits |= (ord(character) & 0x7F) << count
        count += 7
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits)
    return bytes(out)


def scramble(data):
    key = (len(data) & 0xFFFFFFFF) ^ 0x4A7C92E6
    return bytes(b ^ ((key >> (8 * (i % 4))) & 0xFF) ^ (i % 256) for i, b in enumerate(data))


def run_length(text):
    encoded = text.encode("utf-16-le")
    units = [(encoded[i + 1], encoded[i]) for i in range(0, len(encoded), 2)]
    out, start = bytearray(), 0
    while start < len(units):
        end = start
        while end < len(units) and units[end][0] == units[start][0] and end - start < 255:
            end += 1
        out += bytes([end - start, units[start][0]]) + bytes(low for _, low in units[start:end])
        start = end
    return bytes(out)


def write(target, name, data):
    os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
    with open(os.path.join(CORPUS, target, name), "wb") as stream:
        stream.write(data)


write("ascii7", "hello", pack7("Hello, world: packed seven-bit text."))
write("ascii7", "one", b"A")
write("mssearch_run_length", "text", run_length("Search value: caf\xe9 \u2013 \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"))
write("mssearch_decode", "run_length", scramble(b"\x00" + run_length("Title of the document")))
write("mssearch_decode", "cp1252", scramble(b"\x01" + "caf\xe9 cr\xe8me".encode("cp1252")))


# The decoding stage: scrambled values of every type, the byte-index ones with
# the payloads of compression/fixtures/mssearch/ (made by its make.py).
FIXTURES = os.path.join(os.path.dirname(CORPUS), "..", "fixtures", "mssearch")


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as stream:
        return stream.read()


write("mssearch_value", "run_length", scramble(b"\x00" + run_length("Title \u2013 caf\xe9 \U0001f600")))
write("mssearch_value", "cp1252", scramble(b"\x01" + "caf\xe9 cr\xe8me \x81".encode("cp1252", "replace")))
write("mssearch_value", "raw", scramble(b"\x04" + bytes(range(40))))
write("mssearch_value", "unsupported", scramble(b"\x05abc"))
write("mssearch_value", "byte_index_run_length", scramble(b"\x02" + fixture("runs.byteindex")))
write("mssearch_value", "byte_index_cp1252", scramble(b"\x03" + fixture("text.byteindex")))
write("mssearch_value", "byte_index_raw", scramble(b"\x06" + fixture("mixed.byteindex")))
