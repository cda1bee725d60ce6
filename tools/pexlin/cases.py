import os
import sys

from e2e import REPOSITORY, Case, Input, version

sys.path.insert(0, os.path.join(REPOSITORY, "checksums", "tests"))
from program_cases import block_edge_cases, dump, frame_cases, not_found, result, splitmix64_bytes, xor  # noqa: E402

HEAD = version("pexlin")
USAGE = (
    "Use pexlin to calculate a 64-bit XOR-64 of file data.\n\n"
    "Usage: pexlin [ -i initial_value ] [ -o offset ] [ -s size ]\n"
    "                [ -12hvV ] source\n\n"
    "\tsource: the source file\n\n"
    "\t-1:     use the basic calculation method\n"
    "\t-2:     use the cpu-aligned calculation method (default)\n"
    "\t-h:     shows this help\n"
    "\t-i:     initial XOR-64 (default is 0)\n"
    "\t-o:     data offset (default is 0)\n"
    "\t-s:     size of data (default is the file size)\n"
    "\t-v:     verbose output to stderr\n"
    "\t-V:     print version\n"
    "\n"
)
WIDTH = 64 // 8
MASK = (1 << 64) - 1
FIVE = Input("five.bin", bytes([1, 2, 3, 4, 5]))
RANDOM = splitmix64_bytes(7, 65539)


def checksum(value):
    return HEAD + result("XOR-64", value)


CASES = frame_cases("pexlin", USAGE) + [
    Case("source that does not exist", ["missing.bin"], exit=1, stdout=HEAD, stderr=not_found("missing.bin")),
    Case("empty source", [Input("empty.bin")], exit=1, stdout=HEAD, stderr="Invalid source size value is zero.\n"),
    Case("negative size exceeds the maximum", ["-s", "-1", FIVE], exit=1, stdout=HEAD,
         stderr="Invalid source size value exceeds maximum.\n"),
    Case("offset without size reads past the end", ["-o", "2", FIVE], exit=1, stdout=HEAD,
         stderr="Unable to read from source file.\n"),
    Case("five bytes with a partial word", [FIVE], stdout=checksum(xor(bytes([1, 2, 3, 4, 5]), WIDTH, 0))),
    Case("initial value -1 sets every bit", ["-i", "-1", FIVE], stdout=checksum(xor(bytes([1, 2, 3, 4, 5]), WIDTH, MASK))),
    Case("checksum of zero prints eight digits", [Input("zero.bin", bytes(16))], stdout=checksum(0)),
    Case("verbose dumps the data before the result", ["-v", FIVE],
         stdout=checksum(xor(bytes([1, 2, 3, 4, 5]), WIDTH, 0)), stderr=dump(bytes([1, 2, 3, 4, 5]))),
] + [
    Case(f"method {method} size {size} at offset {offset}",
         [method, "-i", "81985529216486895", "-o", str(offset), "-s", str(size), Input("random.bin", RANDOM)],
         stdout=checksum(xor(RANDOM[offset:offset + size], WIDTH, 81985529216486895 & MASK)))
    for method in ("-1", "-2")
    for offset, size in ((0, 16), (0, 17), (1, 16), (3, 17), (5, 65534), (0, 65539))
] + [
    Case("last method option wins", ["-2", "-1", FIVE], stdout=checksum(xor(bytes([1, 2, 3, 4, 5]), WIDTH, 0))),
]

CASES.append(Case("known value of five bytes", [FIVE], stdout=checksum(0x0000000504030201)))
CASES.append(Case("a 64-bit initial value is kept whole", ["-i", "4294967297", FIVE],
                  stdout=checksum(0x0000000504030201 ^ 4294967297)))

# Ranges read in blocks give the checksum of one pass over the range.
CASES += block_edge_cases("pexlin", "XOR-64", ("-1", "-2"), lambda data, initial: xor(data, 8, initial), (0x0123456789ABCDEF,), dump_flag="-v")
