import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from e2e import Case, Fixture, Input, repository_file, version  # noqa: E402
from output_file_cases import frame_cases, usage_text  # noqa: E402

HEAD = version("glenvo")
USAGE = usage_text("glenvo", "LZFu")
SUCCESS = "LZFu decompression:\tSUCCESS\n"
SAMPLES = "compression/fixtures/lzfu/"


def header(compressed_size: int, uncompressed_size: int, signature: bytes, crc: int) -> bytes:
    return (compressed_size.to_bytes(4, "little") + uncompressed_size.to_bytes(4, "little") + signature
            + crc.to_bytes(4, "little"))


LETTER = repository_file(SAMPLES + "letter.lzfu")

CASES = frame_cases(
    "glenvo", USAGE, SUCCESS,
    compressed=LETTER,
    expected=repository_file(SAMPLES + "letter.rtf"),
    failing=header(12, 0, b"\x78\x56\x34\x12", 0),
    failure_backtrace="lzfu_decompress: unsupported compression signature: 0x12345678.\n",
    verbose_stderr="lzfu_decompress: lzfu header compressed data size\t: 310\n"
                   "lzfu_decompress: lzfu header uncompressed data size\t: 420\n"
                   "lzfu_decompress: lzfu header signature\t\t\t: 0x0875465a4c\n"
                   "lzfu_decompress: lzfu header crc\t\t\t: 472471090\n",
) + [
    # Exactly the RTF text: decoding stops at the end-of-data reference.
    Case("worked example of the format description", [Fixture(SAMPLES + "example.lzfu")], stdout=HEAD + SUCCESS,
         outputs={"example.lzfu.glenvoed": b"{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"}),
    Case("references across the 4096-byte dictionary", [Fixture(SAMPLES + "report.lzfu")], stdout=HEAD + SUCCESS,
         outputs={"report.lzfu.glenvoed": repository_file(SAMPLES + "report.rtf")}),
    Case("verbose header", ["-v", Fixture(SAMPLES + "example.lzfu")], stdout=HEAD + SUCCESS,
         stderr="lzfu_decompress: lzfu header compressed data size\t: 45\n"
                "lzfu_decompress: lzfu header uncompressed data size\t: 43\n"
                "lzfu_decompress: lzfu header signature\t\t\t: 0x0875465a4c\n"
                "lzfu_decompress: lzfu header crc\t\t\t: 2814887409\n",
         outputs={"example.lzfu.glenvoed": b"{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"}),
    Case("stored text", [Input("stored", header(12 + 11, 5, b"MELA", 0) + b"hello world")], stdout=HEAD + SUCCESS,
         outputs={"stored.glenvoed": b"hello"}),
    Case("header size beyond the 16-times buffer",
         [Input("claims", LETTER[:4] + (16 * len(LETTER) + 1).to_bytes(4, "little") + LETTER[8:])], exit=1,
         stdout=HEAD, stderr="Unable to decompress data.\nlzfu_decompress: uncompressed data too small.\n"),
    Case("damaged payload", [Input("damaged", LETTER[:-1] + bytes([LETTER[-1] ^ 1]))], exit=1, stdout=HEAD,
         stderr=lambda stderr: None if stderr.startswith(b"Unable to decompress data.\nlzfu_decompress: mismatch in crc (")
         else "expected the CRC mismatch"),
    Case("compressed size beyond the data", [Input("cut", LETTER[:-1])], exit=1, stdout=HEAD,
         stderr="Unable to decompress data.\n"
                "lzfu_decompress: invalid lzfu header compressed data size value out of bounds.\n"),
]
