import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from e2e import Case, Fixture, Input, repository_file, version  # noqa: E402
from output_file_cases import frame_cases, usage_text  # noqa: E402

HEAD = version("ombrel")
USAGE = usage_text("ombrel", "zlib", "12",
                   "\t-1:     use the zlib decompression method\n"
                   "\t-2:     use the internal decompression method (default)\n")
SUCCESS = "Z decompression:\tSUCCESS\n"
SAMPLES = "compression/fixtures/deflate/"
TEXT = repository_file(SAMPLES + "text.txt")
BINARY = repository_file(SAMPLES + "binary.bin")

# Python's zlib: a stream whose Adler-32 trailer is cut off. The internal method accepts a
# missing trailer; zlib's uncompress does not.
SHORT_TEXT = b"hello hello hello world " * 4
NO_TRAILER = zlib.compress(SHORT_TEXT)[:-4]

CASES = frame_cases(
    "ombrel", USAGE, SUCCESS,
    compressed=repository_file(SAMPLES + "text-level6.zlib"),
    expected=TEXT,
    failing=b"\x78\x9c\xff",
    failure_backtrace="deflate_read_block: unsupported block type.\n"
                      "deflate_decompress_zlib: unable to read compressed data block.\n",
    # The deflate decoder's own verbose diagnostics, tested with it; here only their start.
    verbose_stderr=lambda stderr: None if stderr.startswith(b"deflate_read_data_header: header data:\n")
    else "expected the deflate decoder's verbose diagnostics",
) + [
    Case(f"{method} method, {name}", [method_option, Fixture(SAMPLES + name)], stdout=HEAD + SUCCESS,
         outputs={name + ".ombreled": original})
    for method, method_option in (("internal", "-2"), ("zlib", "-1"))
    for name, original in (("text-level0.zlib", TEXT), ("text-level9.zlib", TEXT), ("text-fixed.zlib", TEXT),
                           ("binary-level6.zlib", BINARY), ("binary-flushes.zlib", BINARY))
] + [
    Case("missing trailer, internal method", [Input("short", NO_TRAILER)], stdout=HEAD + SUCCESS,
         outputs={"short.ombreled": SHORT_TEXT}),
    # zlib adds nothing to the error object: no backtrace.
    Case("missing trailer, zlib method", ["-1", Input("short", NO_TRAILER)], exit=1, stdout=HEAD,
         stderr="Unable to decompress data.\n", absent=["short.ombreled"]),
    Case("the last method given wins", ["-1", "-2", Input("short", NO_TRAILER)], stdout=HEAD + SUCCESS,
         outputs={"short.ombreled": SHORT_TEXT}),
    Case("the last method given wins, zlib", ["-2", "-1", Input("short", NO_TRAILER)], exit=1, stdout=HEAD,
         stderr="Unable to decompress data.\n"),
    # 65536 zeros compress far below a sixteenth: the full buffer with input left fails.
    Case("expansion beyond 16 times", [Input("zeros", zlib.compress(bytes(65536), 9))], exit=1, stdout=HEAD,
         stderr="Unable to decompress data.\n"
                "deflate_decode_huffman: invalid uncompressed data value too small.\n"
                "deflate_read_block: unable to decode dynamic Huffman encoded bit stream.\n"
                "deflate_decompress_zlib: unable to read compressed data block.\n"),
    Case("expansion beyond 16 times, zlib method", ["-1", Input("zeros", zlib.compress(bytes(65536), 9))], exit=1,
         stdout=HEAD, stderr="Unable to decompress data.\n"),
]
