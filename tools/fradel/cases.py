import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from e2e import Case, Fixture, Input, repository_file, version  # noqa: E402
from output_file_cases import frame_cases, usage_text  # noqa: E402

HEAD = version("fradel")
USAGE = usage_text("fradel", "ADC")
SUCCESS = "ADC decompression:\tSUCCESS\n"
SAMPLES = "compression/fixtures/adc/"

CASES = frame_cases(
    "fradel", USAGE, SUCCESS,
    compressed=repository_file(SAMPLES + "text.adc"),
    expected=repository_file(SAMPLES + "text.bin"),
    failing=b"\x80a\x00\x05",
    failure_backtrace="adc_decompress: distance value exceeds uncompressed data offset.\n",
) + [
    Case("runs and far matches", [Fixture(SAMPLES + "mixed.adc")], stdout=HEAD + SUCCESS,
         outputs={"mixed.adc.fradeled": repository_file(SAMPLES + "mixed.bin")}),
    # The 16-times buffer: 12 bytes give 192; one literal and matches of 67, 67 and 57 bytes fill
    # it and the last byte, a cut literal run, is not read. One byte more crosses the end and fails.
    Case("buffer filled exactly", [Input("full", b"\x80a\x7f\x00\x00\x7f\x00\x00\x75\x00\x00\x80")],
         stdout=HEAD + SUCCESS, outputs={"full.fradeled": b"a" * 192}),
    Case("match crossing the buffer end", [Input("over", b"\x80a\x7f\x00\x00\x7f\x00\x00\x76\x00\x00\x80")],
         exit=1, stdout=HEAD,
         stderr="Unable to decompress data.\nadc_decompress: match size value exceeds uncompressed data size.\n"),
    Case("three-byte match cut short", [Input("cut", b"\x80a\x40\x00")], exit=1, stdout=HEAD,
         stderr="Unable to decompress data.\nadc_decompress: compressed data size value too small.\n"),
]
