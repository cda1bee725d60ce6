import os
import sys

from e2e import REPOSITORY, Case, Input, version

sys.path.insert(0, os.path.join(REPOSITORY, "checksums", "tests"))
from program_cases import block_edge_cases, crc64, crc64_table, dump, frame_cases, not_found, result, splitmix64_bytes  # noqa: E402

HEAD = version("cymbrix")
USAGE = (
    "Use cymbrix to calculate a CRC-64 of file data.\n\n"
    "Usage: cymbrix [ -i initial_value ] [ -o offset ]\n"
    "                [ -s size ] [ -12hvV ] source\n\n"
    "\tsource: the source file\n\n"
    "\t-1:     use the table lookup calculation method (default)\n"
    "\t-2:     method 2\n"
    "\t-h:     shows this help\n"
    "\t-i:     initial CRC-64 (default is 0)\n"
    "\t-o:     data offset (default is 0)\n"
    "\t-s:     size of data (default is the file size)\n"
    "\t-v:     verbose output to stderr\n"
    "\t-V:     print version\n"
    "\n"
)
METHOD1 = 0x92C64265D32139A4
METHOD2 = 0x9A6C9329AC4BC9B5
DIGITS = Input("digits.txt", b"123456789")
RANDOM = splitmix64_bytes(64, 50021)


def checksum(value):
    return HEAD + result("CRC-64", value)


def table_print(polynomial):
    table = crc64_table(polynomial)
    return "".join(f"0x{entry:08x}," + ("\n" if index % 4 == 3 else " ") for index, entry in enumerate(table))


CASES = frame_cases("cymbrix", USAGE) + [
    Case("source that does not exist", ["missing.bin"], exit=1, stdout=HEAD, stderr=not_found("missing.bin")),
    Case("empty source", [Input("empty.bin")], exit=1, stdout=HEAD, stderr="Invalid source size value is zero.\n"),
    Case("negative size exceeds the maximum", ["-s", "-1", DIGITS], exit=1, stdout=HEAD,
         stderr="Invalid source size value exceeds maximum.\n"),
    Case("offset without size reads past the end", ["-o", "2", DIGITS], exit=1, stdout=HEAD,
         stderr="Unable to read from source file.\n"),
    Case("method 1 check value", [DIGITS], stdout=checksum(0x6CAEADE7CBA7E80E)),
    Case("method 1 from all ones (CRC-64/MS)", ["-i", "-1", DIGITS], stdout=checksum(0x75D4B74F024ECEEA)),
    Case("method 2 check value", ["-2", DIGITS], stdout=checksum(0x7800C064D4A83784)),
    Case("method 2 from all ones", ["-2", "-i", "-1", DIGITS], stdout=checksum(0x5174EB79F5866777)),
    Case("last method option wins", ["-2", "-1", DIGITS], stdout=checksum(0x6CAEADE7CBA7E80E)),
    Case("a small result prints eight digits", ["-s", "1", Input("zero.bin", b"\x00\x01")], stdout=checksum(0)),
    Case("method 1 verbose dumps the data only", ["-v", "-s", "4", DIGITS], stdout=checksum(crc64(b"1234", METHOD1, 0)),
         stderr=dump(b"1234")),
    Case("method 2 verbose prints its table, then the data", ["-2", "-v", "-s", "4", DIGITS],
         stdout=checksum(crc64(b"1234", METHOD2, 0)), stderr=table_print(METHOD2) + dump(b"1234")),
] + [
    Case(f"method {method} over a range of random data",
         [method, "-i", "1311768467463790320", "-o", "5", "-s", "50000", Input("random.bin", RANDOM)],
         stdout=checksum(crc64(RANDOM[5:50005], polynomial, 1311768467463790320)))
    for method, polynomial in (("-1", METHOD1), ("-2", METHOD2))
]

# Ranges read in blocks give the checksum of one pass over the range.
CASES += block_edge_cases("cymbrix", "CRC-64", ("-1",), lambda data, initial: crc64(data, METHOD1, initial), (0xFFFFFFFFFFFFFFFF,), dump_flag="-v")
CASES += block_edge_cases("cymbrix", "CRC-64", ("-2",), lambda data, initial: crc64(data, METHOD2, initial), (1,))
