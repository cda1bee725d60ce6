import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from e2e import Case, Fixture, Input, repository_file, version  # noqa: E402
from output_file_cases import frame_cases, usage_text  # noqa: E402

HEAD = version("vospar")
USAGE = usage_text("vospar", "LZFSE")
SUCCESS = "LZFSE decompression:\tSUCCESS\n"
SAMPLES = "compression/fixtures/lzfse/"


def stored(data: bytes) -> bytes:
    return b"bvx-" + len(data).to_bytes(4, "little") + data


def lzvn(raw_size: int, payload: bytes) -> bytes:
    return b"bvxn" + raw_size.to_bytes(4, "little") + len(payload).to_bytes(4, "little") + payload


CASES = frame_cases(
    "vospar", USAGE, SUCCESS,
    compressed=repository_file(SAMPLES + "text-1000.lzfse"),
    expected=repository_file(SAMPLES + "text-1000.bin"),
    failing=b"bvx3" + bytes(4),
    failure_backtrace="lzfse_decompress: unsupported block marker: 0x33787662.\n",
) + [
    Case(f"reference encoder sample {name}", [Fixture(SAMPLES + name + ".lzfse")], stdout=HEAD + SUCCESS,
         outputs={name + ".lzfse.vospared": repository_file(SAMPLES + name + ".bin")})
    for name in ("tiny-5", "text-4000", "random-3000")
] + [
    # The reference encoder writes entropy-coded blocks for larger inputs; they are not decoded.
    Case("entropy-coded block", [Fixture(SAMPLES + "text-9000.lzfse")], exit=1, stdout=HEAD,
         stderr="Unable to decompress data.\nlzfse_decompress: unsupported block marker: 0x32787662.\n",
         absent=["text-9000.lzfse.vospared"]),
    # The 16-times buffer. 24 bytes give 384: one LZVN block of 1 + 3 + 271 + 109 bytes fills it at
    # its end, and the bad marker after it is not read. A block that does not fit fails.
    Case("buffer filled at a block boundary", [Input("full", lzvn(384, b"\xe1a\x00\x01\xf0\xff\xf0\x5d") + b"junk")],
         stdout=HEAD + SUCCESS, outputs={"full.vospared": b"a" * 384}),
    Case("block beyond the buffer", [Input("over", stored(b"abc") + lzvn(1000, b"\x06"))], exit=1, stdout=HEAD,
         stderr="Unable to decompress data.\nlzfse_decompress: raw size value exceeds uncompressed data size.\n"),
    Case("LZVN block producing less than its raw size",
         [Input("short", lzvn(4, b"\xe3abc\x06"))],
         exit=1, stdout=HEAD, stderr="Unable to decompress data.\n"
                                     "lzfse_decompress: mismatch in LZVN uncompressed data size ( 3 != 4 ).\n"),
]
