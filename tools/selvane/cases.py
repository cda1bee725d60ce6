from e2e import COPYRIGHT, Case, Input, dump, version

HEAD = version("selvane")
USAGE = (
    "Use selvane to decompress 7-bit ASCII compressed data.\n\n"
    "Usage: selvane [ -o offset ] [ -s size ] [ -hvV ] source\n\n"
    "\tsource: the source file\n\n"
    "\t-h:     shows this help\n"
    "\t-o:     data offset (default is 0)\n"
    "\t-s:     size of data (default is the file size)\n"
    "\t-v:     verbose output to stderr\n"
    "\t-V:     print version\n"
    "\n"
)
SUCCESS = "7-bit ASCII decompression:\tSUCCESS\n"


def pack(text: bytes) -> bytes:
    """The first character whole, the rest as 7-bit characters, least significant bit first."""
    packed, bits, count = bytearray(text[:1]), 0, 0
    for character in text[1:]:
        bits |= (character & 0x7F) << count
        count += 7
        while count >= 8:
            packed.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        packed.append(bits)
    return bytes(packed)


def starting(name: str, offset: int = 0) -> str:
    return f"Starting 7-bit ASCII decompression of: {name} at offset: {offset} (0x{offset & (2 ** 64 - 1):08x}).\n"


def run(name: str, packed: bytes, unpacked: bytes, offset: int = 0) -> dict:
    return dict(stdout=HEAD + starting(name, offset) + SUCCESS,
                stderr="Compressed data:\n" + dump(packed) + "Uncompressed data:\n" + dump(unpacked))


TEXT = b"The quick brown fox jumps over the lazy dog."
PACKED = pack(TEXT)
# 44 characters pack into 1 + 38 bytes, which unpack to 1 + (38 x 8) / 7 = 44 characters.
assert len(PACKED) == 39

LONGEST = "n" * (127 - len(".selvaneed"))

CASES = [
    Case("no arguments", [], exit=1, stdout=HEAD + USAGE, stderr="Missing source file.\n"),
    Case("help", ["-h"], stdout=HEAD + USAGE),
    Case("copyright", ["-V"], stdout=HEAD + COPYRIGHT),
    Case("unknown option", ["-x", "source"], exit=1, stdout=HEAD + USAGE,
         stderr="selvane: invalid option -- 'x'\nInvalid argument: source\n"),
    Case("packed text", [Input("text", PACKED)], **run("text", PACKED, TEXT), absent=["text.selvaneed"]),
    Case("three bytes", [Input("abc", b"\x41\xc3\x01")], **run("abc", b"\x41\xc3\x01", b"\x41\x43\x03")),
    Case("one byte", [Input("one", b"\xc1")], **run("one", b"\xc1", b"\xc1")),
    # One leftover bit is set: the character it would start lies beyond the buffer.
    Case("leftover bits", [Input("left", b"\x41\x80")], **run("left", b"\x41\x80", b"\x41\x00")),
    Case("range", ["-o", "3", "-s", "39", Input("text", b"xyz" + PACKED + b"xyz")], **run("text", PACKED, TEXT, 3)),
    Case("verbose", ["-v", Input("text", PACKED)], **run("text", PACKED, TEXT)),
    Case("offset without size", ["-o", "3", Input("text", b"xyz" + PACKED)], exit=1,
         stdout=HEAD + starting("text", 3), stderr="Unable to read from source file.\n"),
    Case("empty file", [Input("empty", b"")], exit=1, stdout=HEAD, stderr="Invalid source size value is zero.\n"),
    Case("negative size", ["-s", "-1", Input("text", PACKED)], exit=1, stdout=HEAD,
         stderr="Invalid source size value exceeds maximum.\n"),
    Case("missing source", ["missing"], exit=1, stdout=HEAD,
         stderr="Unable to open source file.\n"
                "folio_file_open_with_error_code: no such file: missing.\n"
                "folio_file_open: unable to open file.\n"),
    Case("destination name of 127 characters", [Input(LONGEST, b"\x41\xc3\x01")],
         **run(LONGEST, b"\x41\xc3\x01", b"\x41\x43\x03"), absent=[LONGEST + ".selvaneed"]),
    Case("destination name of 128 characters", [Input(LONGEST + "n", b"\x41\xc3\x01")], exit=1, stdout=HEAD,
         stderr="Unable to set destination filename.\n"),
]
