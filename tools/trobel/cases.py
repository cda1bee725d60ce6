import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from e2e import Case, Fixture, Input, repository_file, version  # noqa: E402
from target_cases import frame_cases, starting, target_usage  # noqa: E402

HEAD = version("trobel")
USAGE = target_usage("trobel", "LZNT1", 23, "1", "\t-1:     use the LZNT1 decompression method (default)\n")
SUCCESS = "LZNT1 decompression:\tSUCCESS\n"
FAILURE = "LZNT1 decompression:\tFAILURE\n"
SAMPLES = "compression/fixtures/nt/"

# A stored chunk "abc", then a compressed chunk: 'x' and a tuple (offset 1, length 10).
COMPRESSED = b"\x02\x30abc\x03\xb0\x02x\x07\x00"
EXPECTED = b"abc" + b"x" * 11

CASES = frame_cases(
    "trobel", "LZNT1", USAGE, COMPRESSED, EXPECTED,
    failing=b"\x02\x30abc",
    failure_backtrace="basalt_lznt1_decompress: uncompressed data too small.\n",
) + [
    Case("NTFS compression unit", ["-1", "-t", "out", Fixture(SAMPLES + "text-unit0.lznt1")],
         stdout=HEAD + starting("LZNT1", "text-unit0.lznt1") + SUCCESS,
         outputs={"out": repository_file(SAMPLES + "text.txt")[:65536]}),
    Case("last unit with a larger buffer", ["-d", "100000", "-t", "out", Fixture(SAMPLES + "code-unit1.lznt1")],
         stdout=HEAD + starting("LZNT1", "code-unit1.lznt1") + SUCCESS,
         outputs={"out": repository_file(SAMPLES + "code.bin")[65536:]}),
    Case("offset at the end of the file without size", ["-o", "5", Input("data", b"\x02\x30abc")], exit=1,
         stdout=HEAD + FAILURE, stderr="Invalid source size value is less equal than source offset.\n"),
    Case("missing source", ["missing"], exit=1, stdout=HEAD + FAILURE,
         stderr="Unable to open source file.\n"
                "folio_file_open_with_error_code: no such file: missing.\n"
                "folio_file_open: unable to open file.\n"),
    Case("chunk failure", ["-d", "2", "-t", "out", Input("data", b"\x02\xb0\x01\x00\x00")], exit=1,
         stdout=HEAD + starting("LZNT1", "data") + FAILURE,
         stderr="Unable to decompress data.\n00000000: 00 00                                              ..\n\n"
                "basalt_lznt1_decompress_chunk: invalid compression tuple offset value out of bounds.\n"
                "basalt_lznt1_decompress: unable to decompress chunk.\n"),
]
