import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from e2e import Case, Fixture, Input, repository_file, version  # noqa: E402
from target_cases import frame_cases, starting, target_usage  # noqa: E402

HEAD = version("haldrun")
USAGE = target_usage("haldrun", "LZXPRESS", 26, "12",
                     "\t-1:     use the LZ77 + DIRECT2 decompression method (default)\n"
                     "\t-2:     use the Huffman decompression method\n")
SUCCESS = "LZXPRESS decompression:\tSUCCESS\n"
FAILURE = "LZXPRESS decompression:\tFAILURE\n"
SAMPLES = "compression/fixtures/nt/"

# Flags: 3 literals, a match (offset 3, length 6), 2 literals.
COMPRESSED = b"\x00\x00\x00\x10abc\x13\x00de"
EXPECTED = b"abcabcabcde"

CASES = frame_cases(
    "haldrun", "LZXPRESS", USAGE, COMPRESSED, EXPECTED,
    failing=b"\x00\x00\x00\x80\x00\x00",
    failure_backtrace="basalt_lzxpress_decompress: invalid compressed data at offset: 6 - compression index: -1 out of range: 0.\n",
) + [
    Case("Samba's LZ77", ["-d", "100000", "-t", "out", Fixture(SAMPLES + "text.lzxpress")],
         stdout=HEAD + starting("LZXPRESS", "text.lzxpress") + SUCCESS,
         outputs={"out": repository_file(SAMPLES + "text.txt")}),
    Case("Huffman chunk of a WIM resource", ["-2", "-t", "out", Fixture(SAMPLES + "code-chunk2.xpress")],
         stdout=HEAD + starting("LZXPRESS", "code-chunk2.xpress") + SUCCESS,
         outputs={"out": repository_file(SAMPLES + "code.bin")[65536:]}),
    Case("the last method option wins", ["-2", "-1", "-d", "100000", "-t", "out", Fixture(SAMPLES + "code.lzxpress")],
         stdout=HEAD + starting("LZXPRESS", "code.lzxpress") + SUCCESS,
         outputs={"out": repository_file(SAMPLES + "code.bin")}),
    Case("Huffman data too short", ["-2", "-t", "out", Input("data", b"\x11" * 100)], exit=1,
         stdout=HEAD + starting("LZXPRESS", "data") + FAILURE,
         stderr=lambda err: None if err.endswith(
             b"basalt_lzxpress_huffman_decompress_chunk: invalid bit stream - byte stream value too small.\n"
             b"basalt_lzxpress_huffman_decompress: unable to decompress chunk.\n") else "wrong backtrace"),
    Case("offset beyond the end of the file without size", ["-o", "50", Input("data", COMPRESSED)], exit=1,
         stdout=HEAD + FAILURE, stderr="Invalid source size value is less equal than source offset.\n"),
]
