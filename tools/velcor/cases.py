import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from e2e import COPYRIGHT, Case, Input, Link, dump, version  # noqa: E402
from guarded_output_cases import Writer, guarded_output_cases  # noqa: E402
from replacement_cases import replacement_cases  # noqa: E402

# The ciphertexts were made by libgcrypt, an independent implementation:
#   python3 tools/velcor/libgcrypt_encrypt.py KEY PLAINTEXT_HEX

VERSION = version("velcor")
USAGE = (
    "Use velcor to de- or encrypt data using Serpent.\n\n"
    "Usage: velcor [ -k key ] [ -o offset ] [ -s size ]\n"
    "                    [ -t target ] [ -hvV ] source\n\n"
    "\tsource: the source file\n\n"
    "\t-h:     shows this help\n"
    "\t-k:     the key formatted in base16\n"
    "\t-o:     data offset (default is 0)\n"
    "\t-s:     size of data (default is the file size)\n"
    "\t-t:     specify the target file to write the output data,\n"
    "\t        by default the data will be written to stdout in\n"
    "\t        hexadecimal representation\n"
    "\t-v:     verbose output to stderr\n"
    "\t-V:     print version\n"
    "\n"
)
SUCCESS = "Serpent decryption:\tSUCCESS\n"
FAILURE = "Serpent decryption:\tFAILURE\n"

PLAINTEXT = b"velcor decrypts Serpent in ECB!!"
KEY_128 = "000102030405060708090a0b0c0d0e0f"
KEY_192 = "000102030405060708090a0b0c0d0e0f1011121314151617"
KEY_256 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
CIPHERTEXT = {
    KEY_128: bytes.fromhex("0fc34e1a327d855dbe683451c24383f31f30aa742525f16c7dc82bf9c65b9c21"),
    KEY_192: bytes.fromhex("0996e73fb5672969247dc3f2a12d14da01ec9634669a4ec6c77a5925f01d2367"),
    KEY_256: bytes.fromhex("6b8d558d498b62af98bb1c181b42f7133c7473821088e9e68cbe6f9c50b568c7"),
}
SOURCE = Input("source.bin", CIPHERTEXT[KEY_128])

# A header block before the two encrypted blocks, for ranges with an offset.
HEADER = b"HEADER HEADER HE"
WITH_HEADER = Input("with_header.bin", HEADER + CIPHERTEXT[KEY_128])


def starting(offset=0, source="source.bin"):
    return f"Starting Serpent decrypting data of: {source} at offset: {offset} (0x{offset:08x}).\n"


def dumps(encrypted, decrypted):
    return "Encrypted data:\n" + dump(encrypted) + "Decrypted data:\n" + dump(decrypted)


def unaligned_range(size):
    """A range that is not a whole number of blocks: nothing unset is shown or written."""
    data = bytes(range(size))
    return [
        Case(f"{size}-byte range is refused before any block", ["-k", KEY_128, Input("odd.bin", data)],
             exit=1, stdout=VERSION + starting(source="odd.bin") + FAILURE,
             stderr="Encrypted data:\n" + dump(data) + "Unable to decode data.\n"
             "sigil_serpent_context_crypt_ecb: invalid input data size value out of bounds.\n"),
        Case(f"{size}-byte range writes no target", ["-k", KEY_128, "-t", "out.bin", Input("odd.bin", data)],
             exit=1, stdout=VERSION + starting(source="odd.bin") + FAILURE,
             stderr="Unable to decode data.\n"
             "sigil_serpent_context_crypt_ecb: invalid input data size value out of bounds.\n",
             absent=["out.bin"]),
    ]


CASES = [
    # Options and operands.
    Case("no arguments", [], exit=1, stdout=VERSION + USAGE, stderr="Missing source file.\n"),
    Case("help", ["-h"], stdout=VERSION + USAGE),
    Case("copyright", ["-V"], stdout=VERSION + COPYRIGHT),
    Case("missing key", [SOURCE], exit=1, stdout=VERSION + USAGE, stderr="Missing key.\n"),
    Case("unknown option", ["-x", "-k", KEY_128, SOURCE], exit=1, stdout=VERSION + USAGE,
         stderr="velcor: invalid option -- 'x'\nInvalid argument: -k\n"),
    Case("key option without its argument", ["-k"], exit=1, stdout=VERSION + USAGE,
         stderr="velcor: option requires an argument -- 'k'\nInvalid argument: -k\n"),

    # Decryption to a target file and as dumps, every key size.
    Case("128-bit key into a target", ["-k", KEY_128, "-t", "out.bin", SOURCE],
         stdout=VERSION + starting() + SUCCESS, outputs={"out.bin": PLAINTEXT}),
    Case("128-bit key as dumps", ["-k", KEY_128, SOURCE],
         stdout=VERSION + starting() + SUCCESS, stderr=dumps(CIPHERTEXT[KEY_128], PLAINTEXT)),
    Case("192-bit key", ["-k", KEY_192, "-t", "out.bin", Input("source.bin", CIPHERTEXT[KEY_192])],
         stdout=VERSION + starting() + SUCCESS, outputs={"out.bin": PLAINTEXT}),
    Case("256-bit key", ["-k", KEY_256, "-t", "out.bin", Input("source.bin", CIPHERTEXT[KEY_256])],
         stdout=VERSION + starting() + SUCCESS, outputs={"out.bin": PLAINTEXT}),
    Case("upper-case key digits", ["-k", KEY_128.upper(), "-t", "out.bin", SOURCE],
         stdout=VERSION + starting() + SUCCESS, outputs={"out.bin": PLAINTEXT}),
    Case("verbose changes nothing here", ["-v", "-k", KEY_128, "-t", "out.bin", SOURCE],
         stdout=VERSION + starting() + SUCCESS, outputs={"out.bin": PLAINTEXT}),
    # The target is truncated: no tail of an older, longer file survives.
    Case("older longer target is replaced", ["-k", KEY_128, "-t", "out.bin", SOURCE],
         files=[Input("out.bin", b"\xaa" * 100)],
         stdout=VERSION + starting() + SUCCESS, outputs={"out.bin": PLAINTEXT}),
    # The target holds the range from its offset 0, whatever the source offset.
    Case("range with an offset", ["-k", KEY_128, "-o", "16", "-s", "32", "-t", "out.bin", WITH_HEADER],
         stdout=VERSION + starting(16, "with_header.bin") + SUCCESS, outputs={"out.bin": PLAINTEXT}),
    Case("one block at an offset as dumps", ["-k", KEY_128, "-o", "32", "-s", "16", WITH_HEADER],
         stdout=VERSION + starting(32, "with_header.bin") + SUCCESS,
         stderr=dumps(CIPHERTEXT[KEY_128][16:], PLAINTEXT[16:])),

    # Keys, checked after the range is read.
    Case("key with a space", ["-k", "0001 02030405060708090a0b0c0d0e0f", "-t", "out.bin", SOURCE],
         exit=1, stdout=VERSION + starting() + FAILURE,
         stderr="Unable to retrieve key data from argument.\n"
         "runic_base16_stream_copy_to_byte_stream: invalid character in base16 stream at index: 4.\n"
         "velcor_set_keys: unable to copy key data.\n",
         absent=["out.bin"]),
    Case("key of 33 digits", ["-k", KEY_128 + "0", "-t", "out.bin", SOURCE],
         exit=1, stdout=VERSION + starting() + FAILURE,
         stderr="Unable to retrieve key data from argument.\n"
         "runic_base16_stream_copy_to_byte_stream: invalid base16 stream size.\n"
         "velcor_set_keys: unable to copy key data.\n",
         absent=["out.bin"]),
    Case("key of 31 digits", ["-k", KEY_128[:31], "-t", "out.bin", SOURCE],
         exit=1, stdout=VERSION + starting() + FAILURE,
         stderr="Unable to retrieve key data from argument.\n"
         "runic_base16_stream_copy_to_byte_stream: invalid base16 stream size.\n"
         "velcor_set_keys: unable to copy key data.\n",
         absent=["out.bin"]),
    Case("160-bit key", ["-k", KEY_128 + "00112233", "-t", "out.bin", SOURCE],
         exit=1, stdout=VERSION + starting() + FAILURE,
         stderr="Unable to set key in context.\nsigil_serpent_context_set_key: unsupported key bit size.\n",
         absent=["out.bin"]),
    Case("empty key", ["-k", "", "-t", "out.bin", SOURCE],
         exit=1, stdout=VERSION + starting() + FAILURE,
         stderr="Unable to set key in context.\nsigil_serpent_context_set_key: unsupported key bit size.\n",
         absent=["out.bin"]),

    # Ranges.
    Case("range shorter than a block", ["-k", KEY_128, Input("short.bin", b"0123456789")],
         exit=1, stdout=VERSION + starting(source="short.bin") + FAILURE,
         stderr="Encrypted data:\n" + dump(b"0123456789") + "Unable to decode data.\n"
         "sigil_internal_serpent_context_decrypt_block: invalid input data size value too small.\n"
         "sigil_serpent_context_crypt_ecb: unable to decrypt input data.\n"),
    *unaligned_range(20),
    *unaligned_range(47),
    # Without -s the whole file size is read from the offset, which comes up short.
    Case("offset without a size reads past the end", ["-k", KEY_128, "-o", "100", Input("big.bin", bytes(1000))],
         exit=1, stdout=VERSION + starting(100, "big.bin") + FAILURE,
         stderr="Unable to read from source file.\n"),
    Case("empty source", ["-k", KEY_128, Input("empty.bin")], exit=1, stdout=VERSION,
         stderr="Invalid source size value is zero.\n"),
    Case("negative size", ["-k", KEY_128, "-s", "-1", SOURCE], exit=1, stdout=VERSION,
         stderr="Invalid source size value exceeds maximum.\n"),
    Case("missing source file", ["-k", KEY_128, "missing.bin"], exit=1, stdout=VERSION + FAILURE,
         stderr="Unable to open source file.\n"
         "folio_file_open_with_error_code: no such file: missing.bin.\n"
         "folio_file_open: unable to open file.\n"),
    Case("target in a missing folder", ["-k", KEY_128, "-t", "nowhere/out.bin", SOURCE],
         exit=1, stdout=VERSION + starting() + FAILURE,
         stderr="Unable to open destination file.\n"
         "folio_output_check_destination: no such file: nowhere/out.bin.\n"),
]

# The target appears whole or not at all and is never the source: the source
# as the target (by name or through a link) is refused before it is read, a
# failed write (a file size limit, whatever the action of its signal) keeps the
# older target, a planted link is replaced; an older target is replaced as
# replacement_cases tells.
OLD_TARGET = Input("out.bin", b"the complete output of an earlier run")
CASES += [
    Case(f"target {name} that is the source", ["-k", KEY_128, "-t", name, SOURCE], files=links, exit=1,
         stdout=VERSION + starting() + FAILURE,
         stderr=f"Unable to open destination file.\nfolio_output_check_destination: destination is the source file: {name}.\n",
         outputs={"source.bin": CIPHERTEXT[KEY_128]})
    for name, links in (("source.bin", []), ("link.bin", [Link("link.bin", "source.bin")]),
                        ("hard.bin", [Link("hard.bin", "source.bin", hard=True)]))
] + [
    Case(name, ["-k", KEY_128, "-t", "out.bin", SOURCE], files=[OLD_TARGET],
         file_size_limit=1, size_limit_signal=signal, exit=1, stdout=VERSION + starting() + FAILURE,
         stderr="Unable to write to destination file.\n"
         "folio_output_write_buffer: unable to write to file with error: File too large\n",
         outputs={"out.bin": OLD_TARGET.data})
    for name, signal in (("a write that fails leaves the older target", False),
                         ("a file size limit fails the write under the default action of its signal", True))
] + [
    Case("a planted link is replaced, its target kept", ["-k", KEY_128, "-t", "out.bin", SOURCE],
         files=[Input("victim.bin", b"not velcor's to write"), Link("out.bin", "victim.bin")],
         stdout=VERSION + starting() + SUCCESS, outputs={"out.bin": PLAINTEXT, "victim.bin": b"not velcor's to write"}),
] + replacement_cases(
    lambda folder: ["-k", KEY_128, "-t", folder + "out.bin", SOURCE], lambda folder: folder + "out.bin", PLAINTEXT,
    VERSION + starting() + SUCCESS, VERSION + starting() + FAILURE,
    lambda message: "Unable to open destination file.\n" + message) + guarded_output_cases(Writer(
        args=lambda source, target: ["-k", KEY_128, "-s", "32", "-t", target, source],
        target=lambda source, wanted: wanted, data=CIPHERTEXT[KEY_128], expected=PLAINTEXT,
        success=lambda source: VERSION + starting(source=source) + SUCCESS,
        failure=lambda source: VERSION + starting(source=source) + FAILURE,
        failed=lambda step, message:
            ("Unable to close destination file.\n" if step == "close" else "Unable to open destination file.\n")
            + message))
