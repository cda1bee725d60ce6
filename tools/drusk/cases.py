from e2e import COPYRIGHT, Case, Input, dump, repository_file, version

HEAD = version("drusk")
USAGE = (
    "Use drusk to decode MS Search encoded data.\n\n"
    "Usage: drusk [ -o offset ] [ -s size ] [ -hvV ] source\n\n"
    "\tsource: the source file\n\n"
    "\t-h:     shows this help\n"
    "\t-o:     data offset (default is 0)\n"
    "\t-s:     size of data (default is the file size)\n"
    "\t-v:     verbose output to stderr\n"
    "\t-V:     print version\n"
    "\n"
)
SUCCESS = "MS Search decoding:\tSUCCESS\n"
SAMPLES = "compression/fixtures/mssearch/"
BYTE_INDEX_FAILED = "Unable to decompress byte-index compressed data."


def scramble(data: bytes) -> bytes:
    """Windows Search scrambling: byte i XOR key byte i mod 4 (key: the size XOR 0x4A7C92E6) XOR i mod 256."""
    key = (len(data) & 0xFFFFFFFF) ^ 0x4A7C92E6
    return bytes(b ^ ((key >> (8 * (i % 4))) & 0xFF) ^ (i % 256) for i, b in enumerate(data))


def run_length(text: str) -> bytes:
    """Runs of a count, a shared high byte and the low bytes of UTF-16 units."""
    encoded = text.encode("utf-16-le")
    units = [(encoded[i + 1], encoded[i]) for i in range(0, len(encoded), 2)]
    out, start = bytearray(), 0
    while start < len(units):
        end = start
        while end < len(units) and units[end][0] == units[start][0] and end - start < 255:
            end += 1
        out += bytes([end - start, units[start][0]]) + bytes(low for _, low in units[start:end])
        start = end
    return bytes(out)


def starting(name: str, offset: int = 0) -> str:
    return f"Starting MS Search decoding data of: {name} at offset: {offset} (0x{offset & (2 ** 64 - 1):08x}).\n"


def frame(decoded: bytes) -> str:
    """The dumps of a value up to and including its compression type line."""
    return ("Encoded data:\n" + dump(scramble(decoded)) + "Decoded data:\n" + dump(decoded)
            + f"Compression type:\t0x{decoded[0]:02x}\n\n")


def value(name: str, decoded: bytes, stage: str, exit: int = 0, offset: int = 0, **extra) -> Case:
    return Case(name, [Input("value", scramble(decoded))], exit=exit,
                stdout=HEAD + starting("value", offset) + (SUCCESS if exit == 0 else ""),
                stderr=frame(decoded) + stage, **extra)


def byte_index(decoded_type: int, payload: bytes) -> str:
    """The dump of the byte-index result: the type without bit 1, then the payload."""
    return "main: decompressed data:\n" + dump(bytes([decoded_type]) + payload)


TEXT = repository_file(SAMPLES + "text.bin")
TEXT_BYTE_INDEX = repository_file(SAMPLES + "text.byteindex")
RUNS = repository_file(SAMPLES + "runs.bin")
RUNS_BYTE_INDEX = repository_file(SAMPLES + "runs.byteindex")
RUNS_TEXT = ("Quarterly report \u2013 budget forecast for the Windows Search index, caf\xe9 "
             "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac ") * 4
assert RUNS == run_length(RUNS_TEXT)

LONGEST = "n" * (127 - len(".mssearch.decoded"))

CASES = [
    Case("no arguments", [], exit=1, stdout=HEAD + USAGE, stderr="Missing source file.\n"),
    Case("help", ["-h"], stdout=HEAD + USAGE),
    Case("copyright", ["-V"], stdout=HEAD + COPYRIGHT),
    Case("unknown option", ["-x", "source"], exit=1, stdout=HEAD + USAGE,
         stderr="drusk: invalid option -- 'x'\nInvalid argument: source\n"),

    value("run-length text", b"\x00" + run_length("ABC"), "main: decompressed data: ABC\n"),
    value("run-length text of several runs", b"\x00" + run_length("Caf\xe9 \u0395\u03bb\u03bb\u03ac \u2013 ok"),
          "main: decompressed data: Caf\xe9 \u0395\u03bb\u03bb\u03ac \u2013 ok\n"),
    value("run-length count cut to the bytes there", b"\x00\x05\x00\x41\x42", "main: decompressed data: AB\n"),
    value("run-length text of two bytes prints nothing", b"\x00\x05\x00", ""),
    value("lone high surrogate at the end is dropped", b"\x00" + run_length("OK") + b"\x01\xd8\x3d",
          "main: decompressed data: OK\n"),
    value("nothing left after the dropped surrogate", b"\x00\x01\xd8\x3d", "main: decompressed data: \n"),
    # Code page 1252 text is dumped in UTF-8 (Python's cp1252 codec) with its terminating NUL.
    value("code page 1252 text", b"\x01caf\xe9 \x80 \x93ok\x94",
          "main: decompressed data:\n" + dump("caf\xe9 \x80 \x93ok\x94".encode("latin-1").decode("cp1252").encode() + b"\x00")),
    value("empty code page 1252 text", b"\x01", "main: decompressed data:\n" + dump(b"\x00")),
    value("empty raw bytes", b"\x04", "main: decompressed data:\n" + dump(b"")),
    value("empty run-length text prints nothing", b"\x00", ""),
    value("raw bytes", b"\x04\x00\x01\xfe\xffraw", "main: decompressed data:\n" + dump(b"\x00\x01\xfe\xffraw")),
    value("unsupported type", b"\x05abc", "Unsupported compression type: 0x05\n", exit=1),

    # Byte-index payloads: XPRESS chunks of wimtools after a 16-bit size.
    value("byte-index raw bytes", b"\x06" + TEXT_BYTE_INDEX,
          byte_index(0x04, TEXT) + "main: decompressed data:\n" + dump(TEXT)),
    value("byte-index code page 1252 text", b"\x03" + TEXT_BYTE_INDEX,
          byte_index(0x01, TEXT) + "main: decompressed data:\n" + dump(TEXT.decode("cp1252").encode() + b"\x00")),
    value("byte-index run-length text", b"\x02" + RUNS_BYTE_INDEX,
          byte_index(0x00, RUNS) + f"main: decompressed data: {RUNS_TEXT}\n"),
    value("byte-index then an unsupported type", b"\x07" + TEXT_BYTE_INDEX,
          byte_index(0x05, TEXT) + "Unsupported compression type: 0x05\n", exit=1),
    value("byte-index data that fails", b"\x06" + TEXT_BYTE_INDEX[:2] + bytes(256) + TEXT_BYTE_INDEX[258:],
          BYTE_INDEX_FAILED
          + "mssearch_decompress_byte_indexed_compressed_data: first nibble count table entry value exceeds maximum.\n",
          exit=1),
    # Codes: literal 0x00 is 0, the match symbol 256 + 15 (length nibble 15) is 1; the bits 01
    # give the literal and the match, whose length byte 255 is followed by the word 269.
    value("byte-index extended length below 270", b"\x06" + TEXT_BYTE_INDEX[:2]
          + bytes([0x01]) + bytes(134) + bytes([0x10]) + bytes(120) + b"\x00\x40\x00\x00" + b"\xff\x0d\x01",
          BYTE_INDEX_FAILED
          + "mssearch_decompress_byte_indexed_compressed_data: invalid compression size value out of bounds.\n",
          exit=1),
    value("byte-index size field missing", b"\x02\x05",
          "mssearch_get_byte_index_uncompressed_size: compressed data size value too small.\n"
          "main: unable to retrieve byte-index compressed data size.\n", exit=1),
    value("byte-index bit stream that ends at once leaves zeros", b"\x06\x04\x00\x11" + bytes(255) + b"\x00\x00\x00\x00",
          byte_index(0x04, bytes(4)) + "main: decompressed data:\n" + dump(bytes(4))),

    Case("range inside a file", ["-o", "2", "-s", "6", Input("value", b"zz" + scramble(b"\x00\x03\x00ABC") + b"zz")],
         stdout=HEAD + starting("value", 2) + SUCCESS, stderr=frame(b"\x00\x03\x00ABC") + "main: decompressed data: ABC\n"),
    Case("verbose", ["-v", Input("value", scramble(b"\x00\x03\x00ABC"))],
         stdout=HEAD + starting("value") + SUCCESS, stderr=frame(b"\x00\x03\x00ABC") + "main: decompressed data: ABC\n"),
    Case("offset without size", ["-o", "2", Input("value", b"zz" + scramble(b"\x00\x03\x00ABC"))], exit=1,
         stdout=HEAD + starting("value", 2), stderr="Unable to read from source file.\n"),
    Case("empty file", [Input("empty", b"")], exit=1, stdout=HEAD, stderr="Invalid source size value is zero.\n"),
    Case("negative size", ["-s", "-1", Input("value", b"abc")], exit=1, stdout=HEAD,
         stderr="Invalid source size value exceeds maximum.\n"),
    Case("missing source", ["missing"], exit=1, stdout=HEAD,
         stderr="Unable to open source file.\n"
                "folio_file_open_with_error_code: no such file: missing.\n"
                "folio_file_open: unable to open file.\n"),
    Case("destination name of 127 characters", [Input(LONGEST, scramble(b"\x00\x03\x00ABC"))],
         stdout=HEAD + starting(LONGEST) + SUCCESS, stderr=frame(b"\x00\x03\x00ABC") + "main: decompressed data: ABC\n",
         absent=[LONGEST + ".mssearch.decoded"]),
    Case("destination name of 128 characters", [Input(LONGEST + "n", scramble(b"\x00\x03\x00ABC"))], exit=1,
         stdout=HEAD, stderr="Unable to set destination filename.\n"),
]
