#!/usr/bin/env python3
"""Writes the seed corpus of the checksum fuzz targets (run from this folder):

    checksums/fuzz/make_corpus.py
"""
import os
import random
import struct

os.chdir(os.path.dirname(os.path.abspath(__file__)))
r = random.Random(3)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as stream:
        stream.write(data)


# mirtle_blocks: method, block size (u16), size asked for (u16, 0 = all), source.
d = "corpus/mirtle_blocks"
write(f"{d}/entropy_1000_by_512", bytes([1]) + struct.pack("<HH", 512, 0) + bytes(r.randrange(256) for _ in range(1000)))
write(f"{d}/md5_short_source", bytes([2]) + struct.pack("<HH", 100, 700) + bytes(600))
write(f"{d}/entropy_single_bytes", bytes([1]) + struct.pack("<HH", 1, 0) + b"abcabcab")
write(f"{d}/unknown_method", bytes([9]) + struct.pack("<HH", 64, 0) + bytes(range(200)))
write(f"{d}/block_larger_than_range", bytes([2]) + struct.pack("<HH", 4096, 33) + bytes(r.randrange(256) for _ in range(40)))

# checksum_agreement: initial value (u64), data.
d = "corpus/checksum_agreement"
write(f"{d}/ones_past_block", struct.pack("<Q", (65520 << 16) | 65520) + b"\xff" * 5560)
write(f"{d}/random_small", struct.pack("<Q", 1) + bytes(r.randrange(256) for _ in range(100)))
write(f"{d}/random_odd", struct.pack("<Q", 0xFFFFFFFFFFFFFFFF) + bytes(r.randrange(256) for _ in range(1234)))
write(f"{d}/tiny", struct.pack("<Q", 12345) + b"abc")

# mirtle_blocks, reading ahead: 1 + source size % 5 blocks per read, the
# source ending inside a read of several blocks.
d = "corpus/mirtle_blocks"
write(f"{d}/entropy_reads_of_four_blocks", bytes([1]) + struct.pack("<HH", 16, 0) + bytes(r.randrange(7) for _ in range(1003)))
write(f"{d}/md5_source_ends_inside_a_read", bytes([2]) + struct.pack("<HH", 24, 1200) + bytes(r.randrange(256) for _ in range(1004)))
