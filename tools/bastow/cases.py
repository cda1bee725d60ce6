import os
import sys

from e2e import REPOSITORY, Case, Input, version

sys.path.insert(0, os.path.join(REPOSITORY, "checksums", "tests"))
from program_cases import block_edge_cases, dump, fletcher32, fletcher64, frame_cases, not_found, result, splitmix64_bytes  # noqa: E402

HEAD = version("bastow")
USAGE = (
    "Use bastow to calculate a Fletcher-32 of file data.\n\n"
    "Usage: bastow [ -i initial_value ] [ -o offset ] [ -s size ]\n"
    "                     [ -hvV ] source\n\n"
    "\tsource: the source file\n\n"
    "\t-h:     shows this help\n"
    "\t-i:     initial Fletcher-32 (default is 0)\n"
    "\t-o:     data offset (default is 0)\n"
    "\t-s:     size of data (default is 0)\n"
    "\t-v:     verbose output to stderr\n"
    "\t-V:     print version\n"
    "\n"
)
ABCD = Input("abcd.txt", b"abcd")
RANDOM = splitmix64_bytes(3232, 4100)


def checksum(value):
    return HEAD + result("Fletcher-32", value)


CASES = frame_cases("bastow", USAGE) + [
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
         stdout=checksum(fletcher32(bytes(100))), stderr=dump(bytes(100), grouped=True)),
    Case("range of random data", ["-i", "-6148914691236517206", "-o", "4", "-s", "4096", Input("random.bin", RANDOM)],
         stdout=checksum(fletcher32(RANDOM[4:4100])),
         stderr=dump(RANDOM[4:4100], grouped=True)),
]

CASES += [
    Case("known value of abc", ["-s", "3", ABCD], stdout=checksum(0x024A0126), stderr=dump(b"abc")),
    Case("known value of abcde", ["-s", "5", Input("abcde.txt", b"abcde")], stdout=checksum(0x05C301EF),
         stderr=dump(b"abcde")),
    Case("the initial value is not used", ["-i", "12345", "-s", "3", ABCD], stdout=checksum(0x024A0126),
         stderr=dump(b"abc")),
    Case("blocks of 360 bytes", ["-s", "4000", Input("random.bin", RANDOM)], stdout=checksum(fletcher32(RANDOM[:4000])),
         stderr=dump(RANDOM[:4000], grouped=True)),
]

# Ranges read in blocks give the checksum of one pass over the range.
CASES += block_edge_cases("bastow", "Fletcher-32", ("",), lambda data, initial: fletcher32(data), (0,), grouped=True)
