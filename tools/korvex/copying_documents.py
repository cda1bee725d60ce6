#!/usr/bin/python3
"""Small valid documents whose tree copies the same bytes many times, for
korvex's end-to-end cases (written with the Writer of
binxml/tests/data/large_documents.py):

    python3 tools/korvex/copying_documents.py KIND COUNT > FILE

Kinds:
  names N   a CDATA run of bytes 0x20, N + 8 long, in which every offset
            starts a name record of 0x2020 characters (16,458 bytes, running
            on past the run), then N elements each naming the record at the
            next offset; zeros after the end of file where the last record
            needs them
  value N   a template of N elements <I>%0</I> under one root, whose one value
            is a string of 16,000 characters
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "binxml", "tests", "data"))

from large_documents import Writer  # noqa: E402

# The record at every offset of the run: header and 0x2020 characters, then
# two more bytes for the terminator.
RECORD_SIZE = 8 + 2 * (0x2020 + 1)


def names(count: int) -> bytes:
    """<r><![CDATA[...]]><e/><e/>...</r>, each element copying a different
    record of the run as its name."""
    out = Writer()
    out.fragment_header()
    root = out.open_element("r")
    out.u8(0x02)
    # Every record's character count (bytes 6 and 7) lies in the run.
    characters = (count + 8 + 1) // 2
    out.u8(0x07).u16(characters)
    start = out.position()
    out.raw(b"\x20" * 2 * characters)
    for index in range(count):
        element = out.open_element(shared=start + index)
        out.u8(0x03).close_element(element)
    out.end_element(root).u8(0x00).u8(0x00)
    return bytes(out.raw(bytes(max(0, start + count - 1 + RECORD_SIZE - out.position()))).data)


def value(count: int) -> bytes:
    """<r><I>%0</I>...</r>: every element gets a copy of the one value."""
    out = Writer()
    out.fragment_header()
    definition = out.begin_template_instance()
    out.fragment_header()
    root = out.open_element("r")
    out.u8(0x02)
    name = out.position() + 9  # past the token, its size and its name offset
    for index in range(count):
        element = out.open_element("I") if index == 0 else out.open_element(shared=name)
        out.u8(0x02).substitution(0).end_element(element)
    out.end_element(root).u8(0x00).end_definition(definition)
    return bytes(out.values([(0x01, "x".encode("utf-16-le") * 16000)]).u8(0x00).u8(0x00).data)


KINDS = {"names": names, "value": value}


def main() -> int:
    sys.stdout.buffer.write(KINDS[sys.argv[1]](int(sys.argv[2])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
