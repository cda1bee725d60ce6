import os
import sys

from e2e import REPOSITORY, Case, Input, version

sys.path.insert(0, os.path.join(REPOSITORY, "checksums", "tests"))
from program_cases import block_edge_cases, dump, fletcher32, fletcher64, frame_cases, not_found, result, splitmix64_bytes  # noqa: E402

HEAD = version("durnik")
USAGE = (
    "Use durnik to calculate a Fletcher-64 of file data.\n\n"
    "Usage: durnik [ -i initial_value ] [ -o offset ] [ -s size ]\n"
    "[ -hvV ] source\n\n"
    "\tsource: the source file\n\n"
    "\t-h:     shows this help\n"
    "\t-i:     initial Fletcher-64 (default is 0)\n"
    "\t-o:     data offset (default is 0)\n"
    "\t-s:     size of data (default is 0)\n"
    "\t-v:     verbose output to stderr\n"
    "\t-V:     print version\n"
    "\n"
)
ABCD = Input("abcd.txt", b"abcd")
RANDOM = splitmix64_bytes(3232, 4100)


def checksum(value):
    return HEAD + result("Fletcher-64", value)


CASES = frame_cases("durnik", USAGE) + [
    # The size is never taken from the file, and is checked before it is opened.
    Case("no size, even for a missing source", ["missing.bin"], exit=1, stdout=HEAD,
         stderr="Invalid source size value is zero.\n"),
    Case("negative size exceeds the maximum before the source is opened", ["-s", "-1", "missing.bin"], exit=1,
         stdout=HEAD, stderr="Invalid source size value exceeds maximum.\n"),
    # The range is read in blocks, so a size larger than memory takes no more
    # than a block: it fails as a range past the end of the file, up front.
    Case("size larger than memory", ["-s", "4611686018427387904", ABCD], exit=1, stdout=HEAD,
         stderr="Unable to read from source file.\n"),
    Case("source that does not exist", ["-s", "4", "missing.bin"], exit=1, stdout=HEAD, stderr=not_found("missing.bin")),
    Case("size beyond the data", ["-s", "8", ABCD], exit=1, stdout=HEAD, stderr="Unable to read from source file.\n"),
    Case("data dumped grouped on every run", ["-s", "100", Input("zero.bin", bytes(100))],
         stdout=checksum(fletcher64(bytes(100), 0)), stderr=dump(bytes(100), grouped=True)),
    Case("range of random data", ["-i", "-6148914691236517206", "-o", "4", "-s", "4096", Input("random.bin", RANDOM)],
         stdout=checksum(fletcher64(RANDOM[4:4100], 0xAAAAAAAAAAAAAAAA)),
         stderr=dump(RANDOM[4:4100], grouped=True)),
]

CASES += [
    Case("known value of abcd", ["-s", "4", ABCD], stdout=checksum(0x6463626164636261), stderr=dump(b"abcd")),
    Case("one word from initial 0", ["-s", "4", Input("one.bin", b"\x01\x00\x00\x00")], stdout=checksum(0x0000000100000001),
         stderr=dump(b"\x01\x00\x00\x00")),
    Case("a sum equal to the modulus reduces to 0", ["-s", "4", Input("ones.bin", b"\xff" * 4)], stdout=checksum(0),
         stderr=dump(b"\xff" * 4)),
    Case("initial halves start the sums", ["-i", "8589934595", "-s", "4", ABCD],
         stdout=checksum(fletcher64(b"abcd", 8589934595)), stderr=dump(b"abcd")),
    Case("size not a multiple of 4", ["-s", "6", Input("six.bin", b"abcdef")], exit=1, stdout=HEAD,
         stderr="Unable to calculate Fletcher-64.\nfletcher64_calculate: invalid data size value out of bounds.\n"),
]

# Ranges read in blocks give the checksum of one pass over the range.
CASES += block_edge_cases("durnik", "Fletcher-64", ("",), fletcher64, (0xFFFFFFFFFFFFFFFF, 0x123456789), word=4, grouped=True)
