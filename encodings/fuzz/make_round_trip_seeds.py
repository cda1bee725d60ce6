#!/usr/bin/env python3
"""Writes the seeds of the unicode_round_trip fuzz target (run from anywhere):

    python3 encodings/fuzz/make_round_trip_seeds.py

Each seed is three bytes a code point; the low two bits of the first choose
ASCII, two UTF-8 bytes, the rest of the Basic Multilingual Plane or the planes
above, and the other bits the code point within that range.
"""
import os
import random

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "unicode_round_trip")


def seed(name, classes, count, rng):
    out = bytearray()
    for index in range(count):
        value = (rng.randrange(1 << 22) << 2) | classes[index % len(classes)]
        out += value.to_bytes(3, "little")
    os.makedirs(FOLDER, exist_ok=True)
    with open(os.path.join(FOLDER, name), "wb") as stream:
        stream.write(bytes(out))


rng = random.Random(18)
seed("ascii", [0], 40, rng)
seed("two-byte-and-ascii", [1, 0], 40, rng)
seed("basic-plane", [2], 40, rng)
seed("supplementary-planes", [3], 40, rng)
seed("every-class", [0, 1, 2, 3], 128, rng)
