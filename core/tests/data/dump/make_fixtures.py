#!/usr/bin/env python3
"""Writes the dump fixtures: input <name>.bin and the expected dumps
<name>.flags0.txt and <name>.flags1.txt, from the reference dump of the
end-to-end cases (tests/e2e/e2e.py). Run by hand: python3 make_fixtures.py
"""

import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "tests", "e2e"))

from e2e import dump  # noqa: E402  (the reference the end-to-end cases use too)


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
            stream.write(dump(data, grouped=flags == 1))
