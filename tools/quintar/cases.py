import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from e2e import Case, Fixture, Input, dump, repository_file, version  # noqa: E402
from target_cases import frame_cases, starting, target_usage  # noqa: E402

HEAD = version("quintar")
USAGE = target_usage("quintar", "LZX", 21, "")
SUCCESS = "LZX decompression:\tSUCCESS\n"
FAILURE = "LZX decompression:\tFAILURE\n"
SAMPLES = "compression/fixtures/nt/"

# An uncompressed block of 5 bytes: type 3, flag 0, 16-bit size 5, padding to
# the word, R0-R2, the bytes and the padding byte after an odd size.
COMPRESSED = b"\x00\x60\x00\x50" + b"\x01\x00\x00\x00" * 3 + b"hello\x00"
EXPECTED = b"hello"
# A block of type 0.
FAILING = b"\x00\x10"


def parser_failure(option, value, message):
    return Case(f"{option} {value!r} is refused", [option, value, Input("data", COMPRESSED)], exit=1,
                stdout=HEAD + FAILURE,
                stderr=("Unable to set source offset.\n" if option == "-o" else "Unable to set source size.\n") + message +
                       ("decompression_handle_set_input_offset" if option == "-o" else "decompression_handle_set_input_size") +
                       ": unable to copy string to 64-bit decimal.\n")


CASES = frame_cases(
    "quintar", "LZX", USAGE, COMPRESSED, EXPECTED,
    failing=FAILING,
    failure_backtrace="basalt_lzx_decompress: unsupported block type.\n",
) + [
    Case("WIM resource chunk with the default output size", ["-t", "out", Fixture(SAMPLES + "code-chunk1.lzx")],
         stdout=HEAD + starting("LZX", "code-chunk1.lzx") + SUCCESS,
         outputs={"out": repository_file(SAMPLES + "code.bin")[32768:65536]}),
    Case("last chunk of a resource", ["-d", "1696", "-t", "out", Fixture(SAMPLES + "text-chunk3.lzx")],
         stdout=HEAD + starting("LZX", "text-chunk3.lzx") + SUCCESS,
         outputs={"out": repository_file(SAMPLES + "text.txt")[98304:]}),
    Case("strict numbers with signs", ["-o", "+7", "-s", "+22", Input("data", b"\xee" * 7 + COMPRESSED + b"\xee")],
         stdout=HEAD + starting("LZX", "data", 7) + "Uncompressed data:\n" + SUCCESS,
         stderr="Compressed data:\n" + dump(COMPRESSED) + dump(EXPECTED)),
    Case("size 0 takes the rest of the file", ["-s", "0", "-t", "out", Input("data", COMPRESSED)],
         stdout=HEAD + starting("LZX", "data") + SUCCESS, outputs={"out": EXPECTED}),
    parser_failure("-o", "1x", "farrago_system_string_copy_from_64_bit_in_decimal: unsupported character value: x at index: 1.\n"),
    parser_failure("-s", "0000000000000000000001",
                   "farrago_system_string_copy_from_64_bit_in_decimal: string too large.\n"),
    parser_failure("-s", "99999999999999999999",
                   "farrago_system_string_copy_from_64_bit_in_decimal: string too large.\n"),
    Case("negative size string", ["-s", "-1", Input("data", COMPRESSED)], exit=1, stdout=HEAD + FAILURE,
         stderr="Invalid source size value exceeds maximum.\n"),
    Case("offset at the end of the file", ["-o", "22", Input("data", COMPRESSED)], exit=1, stdout=HEAD + FAILURE,
         stderr="Unable to open: data.\n"
                "decompression_handle_open_input: invalid input offset value out of bounds.\n"),
    Case("negative offset", ["-o", "-1", Input("data", COMPRESSED)], exit=1, stdout=HEAD + FAILURE,
         stderr="Unable to open: data.\n"
                "decompression_handle_open_input: invalid input offset value out of bounds.\n"),
    Case("missing source", ["missing"], exit=1, stdout=HEAD + FAILURE,
         stderr="Unable to open: missing.\n"
                "folio_file_open_with_error_code: no such file: missing.\n"
                "folio_file_open: unable to open file.\n"
                "decompression_handle_open_input: unable to open input file.\n"),
]
