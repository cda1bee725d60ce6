#!/usr/bin/env python3
"""Writes the dump fixtures: input <name>.bin and the expected dumps
<name>.flags0.txt and <name>.flags1.txt, from a reference written straight
from the dump's layout rules. Run by hand: python3 make_fixtures.py
"""

import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


def character(byte: int) -> str:
    return chr(byte) if 0x20 <= byte <= 0x7E else "."


def dump(data: bytes, group: bool) -> str:
    out = []
    size = len(data)
    in_run = False
    for offset in range(0, size, 16):
        if group and size >= 32 and 16 <= offset <= size - 32:
            line = data[offset:offset + 16]
            if line == data[offset - 16:offset] and line == data[offset + 16:offset + 32]:
                if not in_run:
                    out.append("...\n")
                    in_run = True
                continue
        in_run = False
        line = data[offset:offset + 16]
        text = "%08x: " % offset
        for index in range(16):
            text += "%02x " % line[index] if index < len(line) else "   "
            if index == 7:
                text += " "
        text += "  "
        for index, byte in enumerate(line):
            text += character(byte)
            if index == 7 and len(line) > 8:
                text += " "
        out.append(text + "\n")
    out.append("\n")
    return "".join(out)


def cases():
    rng = random.Random(20210628)
    mixed = bytearray(rng.randrange(256) for _ in range(1000))
    mixed[100:180] = b"\x00" * 80          # a run of equal lines inside
    mixed[400:464] = bytes(range(16)) * 4  # equal lines that are not zero
    yield "empty", b""
    yield "eight", b"ABCDEFGH"
    yield "twenty", bytes(range(20))
    yield "repeated64", b"a" * 64
    yield "repeated31", b"a" * 31
    yield "five-equal-lines", b"q" * 80 + b"r" * 16
    yield "all-bytes", bytes(range(256))
    yield "mixed", bytes(mixed)


for name, data in cases():
    with open(os.path.join(HERE, name + ".bin"), "wb") as stream:
        stream.write(data)
    for flags in (0, 1):
        with open(os.path.join(HERE, f"{name}.flags{flags}.txt"), "w", newline="") as stream:
            stream.write(dump(data, flags == 1))
