import os
import sys

from e2e import REPOSITORY, Case, Input, Sparse, version

sys.path.insert(0, os.path.join(REPOSITORY, "checksums", "tests"))
from program_cases import adler32, block_edge_cases, dump, frame_cases, not_found, result, splitmix64_bytes  # noqa: E402

HEAD = version("sorvik")
USAGE = (
    "Use sorvik to calculate an Adler-32 of file data.\n\n"
    "Usage: sorvik [ -i initial_value ] [ -o offset ] [ -s size ]\n"
    "                  [ -12345hvV ] source\n\n"
    "\tsource: the source file\n\n"
    "\t-1:     use the basic calculation method\n"
    "\t-2:     use the unfolded calculation method (default)\n"
    "\t-3:     use the cpu-aligned calculation method\n"
    "\t-4:     use the SIMD calculation method\n"
    "\t-5:     use the zlib calculation method\n"
    "\t-h:     shows this help\n"
    "\t-i:     initial Adler-32 (default is 0)\n"
    "\t-o:     data offset (default is 0)\n"
    "\t-s:     size of data (default is the file size)\n"
    "\t-v:     verbose output to stderr\n"
    "\t-V:     print version\n"
    "\n"
)
METHODS = ["-1", "-2", "-3", "-4", "-5"]

ABC = Input("abc.txt", b"abc")
RANDOM = splitmix64_bytes(42, 100003)
ONES = b"\xff" * 5553


def adler(value):
    return HEAD + result("Adler-32", value)


CASES = frame_cases("sorvik", USAGE) + [
    Case("source that does not exist", ["missing.bin"], exit=1, stdout=HEAD, stderr=not_found("missing.bin")),
    Case("empty source", [Input("empty.bin")], exit=1, stdout=HEAD, stderr="Invalid source size value is zero.\n"),
    Case("negative size exceeds the maximum", ["-s", "-1", ABC], exit=1, stdout=HEAD,
         stderr="Invalid source size value exceeds maximum.\n"),
    Case("offset without size reads past the end", ["-o", "1", ABC], exit=1, stdout=HEAD,
         stderr="Unable to read from source file.\n"),
    Case("size beyond the data", ["-o", "1", "-s", "3", ABC], exit=1, stdout=HEAD,
         stderr="Unable to read from source file.\n"),
    Case("offset beyond the end", ["-o", "100", "-s", "1", ABC], exit=1, stdout=HEAD,
         stderr="Unable to read from source file.\n"),
    Case("default initial value 0", [ABC], stdout=adler(0x024A0126)),
    Case("numbers read as atol does", ["-i", "1abc", "-o", "x", "-s", "3kb", ABC], stdout=adler(0x024D0127)),
    Case("initial value keeps its low 32 bits", ["-i", "4294967297", ABC], stdout=adler(0x024D0127)),
    Case("operands and options after the source are ignored", [ABC, "-v", "other"], stdout=adler(0x024A0126)),
    Case("verbose dumps the data before the result", ["-v", "-o", "1", "-s", "2", ABC],
         stdout=adler(adler32(b"bc", 0)), stderr=dump(b"bc")),
    Case("sparse range far into a file", ["-i", "1", "-o", "1000000", "-s", "100000", Sparse("sparse.bin", 2000000)],
         stdout=adler(adler32(bytes(100000), 1))),
] + [
    Case(f"method {method} conventional value of abc", [method, "-i", "1", ABC], stdout=adler(0x024D0127))
    for method in METHODS
] + [
    Case(f"method {method} over a range of random data", [method, "-i", "2882400018", "-o", "3", "-s", "100000",
                                                           Input("random.bin", RANDOM)],
         stdout=adler(adler32(RANDOM[3:100003], 2882400018)))
    for method in METHODS
] + [
    # Reduced one byte too late, the first block overflowed to 0x61e69c89.
    Case(f"method {method} largest lower half and 5553 bytes 0xFF", [method, "-i", "65520", Input("ones.bin", ONES)],
         stdout=adler(0x62C79C89))
    for method in METHODS
] + [
    Case("last method option wins", ["-5", "-1", "-i", "1", ABC], stdout=adler(0x024D0127)),
]

# Ranges read in blocks give the checksum of one pass over the range.
CASES += block_edge_cases("sorvik", "Adler-32", METHODS, adler32, (0xFFFFFFFF, 0xFFF0FFF1, 1), dump_flag="-v")

# Output that cannot be written fails the run, -h included.
CASES += [
    Case("standard output that cannot be written", [ABC], exit=1, stdout_file="/dev/full",
         stderr="Unable to write output.\n"),
    Case("help to standard output that cannot be written", ["-h"], exit=1, stdout_file="/dev/full",
         stderr="Unable to write output.\n"),
    Case("a failure keeps its own exit code and lines", ["missing.bin"], exit=1, stdout_file="/dev/full",
         stderr=not_found("missing.bin")),
]
