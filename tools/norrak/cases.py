import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from e2e import Case, Fixture, Input, repository_file, version  # noqa: E402
from output_file_cases import frame_cases, usage_text  # noqa: E402

HEAD = version("norrak")
USAGE = usage_text("norrak", "LZVN")
SUCCESS = "LZVN decompression:\tSUCCESS\n"
SAMPLES = "compression/fixtures/lzfse/"

CASES = frame_cases(
    "norrak", USAGE, SUCCESS,
    compressed=repository_file(SAMPLES + "text-1000.lzvn"),
    expected=repository_file(SAMPLES + "text-1000.bin"),
    failing=b"\xe1a\x70",
    failure_backtrace="lzvn_decompress: invalid oppcode: 0x70.\n",
) + [
    Case("reference encoder sample", [Fixture(SAMPLES + "text-4000.lzvn")], stdout=HEAD + SUCCESS,
         outputs={"text-4000.lzvn.norraked": repository_file(SAMPLES + "text-4000.bin")}),
    # 30 bytes give a 480-byte buffer: the stream stops with success where a token ends on it, or
    # fails where one crosses it. zeros-2048 ends its tokens at 9, 280, 551 and so on.
    Case("expansion beyond 16 times, token crossing the end", [Fixture(SAMPLES + "zeros-2048.lzvn")], exit=1,
         stdout=HEAD, stderr="Unable to decompress data.\n"
                             "lzvn_decompress: match size value exceeds uncompressed data size.\n"),
    # 9 bytes give 144: "a", 3, 70 and 70 bytes at distance 1 fill it; the undefined opcode after
    # them is never read.
    Case("expansion beyond 16 times, token ending on the end",
         [Input("long", b"\xe1a\x00\x01\xf0\x36\xf0\x36\x70")],
         stdout=HEAD + SUCCESS, outputs={"long.norraked": b"a" * 144}),
    Case("end of stream needs no padding", [Input("short", b"\xe3abc\x06")], stdout=HEAD + SUCCESS,
         outputs={"short.norraked": b"abc"}),
    Case("distance beyond the output", [Input("far", b"\xe1a\x10\x02")], exit=1, stdout=HEAD,
         stderr="Unable to decompress data.\nlzvn_decompress: distance value exceeds uncompressed data offset.\n"),
]
