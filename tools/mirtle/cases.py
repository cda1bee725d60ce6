import hashlib
import math
import os
import sys

from e2e import REPOSITORY, Case, Input, Sparse, version

sys.path.insert(0, os.path.join(REPOSITORY, "checksums", "tests"))
from program_cases import frame_cases, not_found, splitmix64_bytes  # noqa: E402

HEAD = version("mirtle")
USAGE = (
    "Use mirtle to analyze blocks of data.\n\n"
    "Usage: mirtle [-b block_size] [ -o offset ] [ -s size ] [-12hrvV] source\n\n"
    "\tsource: the source file\n\n"
    "\t-1:     calculate block entropy (default)\n"
    "\t-2:     calculate block message digest hashes\n"
    "\t-b:     specify the block size (default is: 512)\n"
    "\t-h:     shows this usage information\n"
    "\t-o:     data offset (default is 0)\n"
    "\t-r:     output the offset relative from the data offset instead of the data\n"
    "\t        offset.\n"
    "\t-s:     size of data (default is the file size)\n"
    "\t-v:     verbose output to stderr\n"
    "\t-V:     print version\n"
    "\n"
)
RANDOM = splitmix64_bytes(1000, 6000)
SKEWED = bytes((b % 7) * 3 for b in splitmix64_bytes(2, 3000))
# Longer than one read of 256 KiB; runs of few values give other entropies.
LONG = bytes(b % (1 + (i >> 14) % 200) for i, b in enumerate(splitmix64_bytes(77, 450000)))


def entropy(block):
    total = 0.0
    for value in range(256):
        count = block.count(value)
        if count:
            probability = count / len(block)
            total += probability * (math.log(probability) / math.log(2.0))
    return -total if total < 0 else total


def start(path, offset=0):
    return f"Starting block analysis of: {path} at offset: {offset} (0x{offset & (2**64 - 1):08x}).\n"


def lines(data, offset, size, block_size=512, method=1, relative=False):
    text = ""
    for position in range(0, size, block_size):
        block = data[offset + position:offset + min(position + block_size, size)]
        first = position if relative else offset + position
        if method == 1:
            text += f"block 0x{first:08x} - 0x{first + len(block):08x}: byte entropy: {entropy(block):f}\n"
        else:
            text += f"block 0x{first:08x} - 0x{first + len(block):08x}: MD5: {hashlib.md5(block).hexdigest()}\n"
    return text


def analysis(data, name, offset, size, **options):
    return HEAD + start(name, offset) + lines(data, offset, size, **options)


EVERY_VALUE_TWICE = bytes(range(256)) * 2

CASES = frame_cases("mirtle", USAGE) + [
    Case("source that does not exist", ["missing.bin"], exit=1, stdout=HEAD, stderr=not_found("missing.bin")),
    Case("empty source", [Input("empty.bin")], exit=1, stdout=HEAD, stderr="Invalid source size value is zero.\n"),
    Case("negative size exceeds the maximum", ["-s", "-1", Input("a.bin", b"a")], exit=1, stdout=HEAD,
         stderr="Invalid source size value exceeds maximum.\n"),
    # A block size of 0 would never move through the range.
    Case("block size zero", ["-b", "0", Input("a.bin", b"a")], exit=1, stdout=HEAD,
         stderr="Invalid block size value is zero.\n"),
    Case("negative block size exceeds the maximum", ["-b", "-1", Input("a.bin", b"a")], exit=1, stdout=HEAD,
         stderr="Invalid block size value exceeds maximum.\n"),
    Case("block buffer too large to allocate", ["-b", "4611686018427387904", "-s", "4611686018427387904",
                                                Input("a.bin", b"a")], exit=1, stdout=HEAD,
         stderr="Unable to create buffer.\n"),
    # The buffer holds no more than the range, so a huge -b costs nothing.
    Case("block size larger than the range", ["-b", "4611686018427387904", Input("abc.bin", b"abc")],
         stdout=analysis(b"abc", "abc.bin", 0, 3, block_size=3)),
    Case("1000 bytes in two blocks", [Input("random.bin", RANDOM[:1000])],
         stdout=analysis(RANDOM, "random.bin", 0, 1000)),
    Case("relative offsets", ["-r", "-o", "4096", "-s", "1000", Sparse("sparse.bin", 8192, RANDOM[:4000])],
         stdout=HEAD + start("sparse.bin", 4096)
         + "block 0x00000000 - 0x00000200: byte entropy: 0.000000\n"
         + "block 0x00000200 - 0x000003e8: byte entropy: 0.000000\n"),
    Case("file offsets", ["-o", "4096", "-s", "1000", Sparse("sparse.bin", 8192, RANDOM[:4000])],
         stdout=HEAD + start("sparse.bin", 4096)
         + "block 0x00001000 - 0x00001200: byte entropy: 0.000000\n"
         + "block 0x00001200 - 0x000013e8: byte entropy: 0.000000\n"),
    Case("every value twice has entropy 8", [Input("values.bin", EVERY_VALUE_TWICE)],
         stdout=HEAD + start("values.bin") + "block 0x00000000 - 0x00000200: byte entropy: 8.000000\n"),
    Case("digest of 512 zero bytes", ["-2", Input("zero.bin", bytes(512))],
         stdout=HEAD + start("zero.bin") + "block 0x00000000 - 0x00000200: MD5: bf619eac0cdf3f68d496ea9344137e8b\n"),
    Case("entropy of random and skewed data", ["-b", "700", "-o", "3", "-s", "5990", Input("random.bin", RANDOM)],
         stdout=analysis(RANDOM, "random.bin", 3, 5990, block_size=700)),
    Case("entropy of skewed data", ["-b", "1000", Input("skewed.bin", SKEWED)],
         stdout=analysis(SKEWED, "skewed.bin", 0, 3000, block_size=1000)),
    Case("digests of blocks", ["-2", "-b", "1024", "-r", "-o", "7", "-s", "5000", Input("random.bin", RANDOM)],
         stdout=analysis(RANDOM, "random.bin", 7, 5000, block_size=1024, method=2, relative=True)),
    Case("last method option wins", ["-2", "-1", "-s", "512", Input("random.bin", RANDOM)],
         stdout=analysis(RANDOM, "random.bin", 0, 512)),
    # All full blocks print; the block that crosses the end comes up short.
    Case("offset without size", ["-o", "100", Input("random.bin", RANDOM[:1200])], exit=1,
         stdout=analysis(RANDOM, "random.bin", 100, 1024), stderr="Unable to read block from source file.\n"),
    Case("offset beyond the end", ["-o", "5000", "-s", "1", Input("a.bin", b"a")], exit=1,
         stdout=HEAD + start("a.bin", 5000), stderr="Unable to read block from source file.\n"),
    # Ranges over many reads of whole blocks: every block line, and where the
    # source ends inside a read, the lines of the blocks it holds whole come
    # before the failure.
    Case("digests over several reads", ["-2", "-o", "100", "-s", "307000", Input("long.bin", LONG)],
         stdout=analysis(LONG, "long.bin", 100, 307000, method=2)),
    Case("source ends inside a read of many blocks", ["-2", "-o", "100", Input("long.bin", LONG)], exit=1,
         stdout=analysis(LONG, "long.bin", 100, (len(LONG) - 100) // 512 * 512, method=2),
         stderr="Unable to read block from source file.\n"),
    Case("large blocks that do not divide a read", ["-b", "100000", "-r", "-s", "450000", Input("long.bin", LONG)],
         stdout=analysis(LONG, "long.bin", 0, 450000, block_size=100000, relative=True)),
    Case("source ends inside a read of large blocks", ["-b", "100000", "-s", "600000", Input("short.bin", LONG[:350000])],
         exit=1, stdout=analysis(LONG, "short.bin", 0, 300000, block_size=100000),
         stderr="Unable to read block from source file.\n"),
]

# Result lines that do not fit on the disk (here a file size limit) fail the
# run instead of ending with 0 and a cut list.
CASES.append(Case("result lines that cannot all be written", ["-2", Input("random.bin", splitmix64_bytes(3, 65536))],
                  stdout_file="hashes.txt", file_size_limit=4096, exit=1, stdout=None,
                  stderr="Unable to write output.\n"))
