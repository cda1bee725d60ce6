#!/usr/bin/env python3
"""Writes the seed corpora of the block fuzz targets (run from anywhere):

    python3 compression/fuzz/make_block_seeds.py

- deflate_block: blocks that Python's zlib makes (stored, fixed and dynamic
  Huffman), without their 3 header bits, behind the target's 5-byte prefix
  (capacity / 4, output offset / 4, block type).
- lzx_block: the first block of the LZX chunks in compression/fixtures/nt/
  (made by wimtools), without its block header, behind the target's 7-byte
  prefix (capacity / 4, output offset / 4, block size, aligned flag and
  recent offsets).
"""
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures", "nt")


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as stream:
        stream.write(data)


def raw_deflate(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY):
    compressor = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    return compressor.compress(data) + compressor.flush()


def without_bits(data, count):
    """The bits of data from bit `count` on, least significant bit first."""
    value = int.from_bytes(data, "little") >> count
    return value.to_bytes(len(data), "little")


def deflate_seed(name, text, level, strategy, capacity, offset):
    stream = raw_deflate(text, level, strategy)
    block_type = (stream[0] >> 1) & 3
    body = stream[1:] if block_type == 0 else without_bits(stream, 3)
    prefix = struct.pack("<HHB", capacity // 4, offset // 4, block_type)
    write("deflate_block", name, prefix + body)


rng = random.Random(18)
text = b" ".join(rng.choice([b"sector", b"cluster", b"offset", b"journal", b"record", b"the", b"of"]) for _ in range(400))
deflate_seed("dynamic_at_start", text, 6, zlib.Z_DEFAULT_STRATEGY, 4096, 0)
deflate_seed("dynamic_after_history", text, 6, zlib.Z_DEFAULT_STRATEGY, 8192, 1000)
deflate_seed("fixed_at_start", text[:300], 6, zlib.Z_FIXED, 1024, 0)
deflate_seed("fixed_offset_past_capacity", text[:300], 6, zlib.Z_FIXED, 256, 512)
deflate_seed("stored_after_history", text[:200], 0, zlib.Z_DEFAULT_STRATEGY, 1024, 100)
deflate_seed("dynamic_one_byte_short", text, 6, zlib.Z_DEFAULT_STRATEGY, len(text) - 4, 0)


class BitReader:
    """16-bit little-endian words, most significant bit first."""

    def __init__(self, data):
        self.data, self.position = data, 0

    def bits(self, count):
        value = 0
        for _ in range(count):
            word_index = self.position // 16 * 2
            word = struct.unpack_from("<H", self.data, word_index)[0] if word_index + 1 < len(self.data) else 0
            value = (value << 1) | ((word >> (15 - self.position % 16)) & 1)
            self.position += 1
        return value


def repacked(data, start):
    """The bits of data from bit `start` on, as 16-bit words again."""
    reader = BitReader(data)
    reader.position = start
    total = len(data) // 2 * 16
    out = bytearray()
    while reader.position < total:
        out += struct.pack("<H", reader.bits(16))
    return bytes(out)


for name in sorted(os.listdir(FIXTURES)):
    if not name.endswith(".lzx") or not name.endswith("chunk0.lzx"):
        continue
    with open(os.path.join(FIXTURES, name), "rb") as stream:
        chunk = stream.read()
    reader = BitReader(chunk)
    block_type = reader.bits(3)
    block_size = 32768 if reader.bits(1) else reader.bits(16)
    if block_type not in (1, 2):
        continue
    body = repacked(chunk, reader.position)
    aligned = 1 if block_type == 2 else 0
    for suffix, capacity, offset in (("at_start", 32768, 0), ("after_history", 40000, 4000), ("offset_past_capacity", 2000, 4000)):
        prefix = struct.pack("<HHHB", capacity // 4, offset // 4, block_size & 0xFFFF, aligned)
        write("lzx_block", name.replace(".lzx", "") + "_" + suffix, prefix + body)


# huffman_tree: byte 0 the longest code size, byte 1 the alphabet (below 8:
# 19, 20, 30, 249, 288, 496, 512, 1024 symbols), then one code size a symbol.
fixed_literals = [8] * 144 + [9] * 112 + [7] * 24 + [8] * 8
write("huffman_tree", "deflate_fixed_literals", bytes([15, 4]) + bytes(fixed_literals))
write("huffman_tree", "deflate_fixed_distances", bytes([15, 2]) + bytes([5] * 30))
write("huffman_tree", "deflate_pre_codes", bytes([7, 0]) + bytes([2, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 0, 0, 0, 0, 0, 0]))
write("huffman_tree", "lzx_pre_codes", bytes([15, 1]) + bytes([4] * 16 + [0] * 4))
write("huffman_tree", "lzx_main_sixteen_bits", bytes([16, 5]) + bytes([9] * 256 + [9] * 224 + [10] * 14 + [16, 16]))
write("huffman_tree", "xpress_nibbles", bytes([15, 6]) + bytes([9] * 512))
write("huffman_tree", "largest_alphabet_long_codes", bytes([32, 7]) + bytes([10] * 1023 + [32]))
