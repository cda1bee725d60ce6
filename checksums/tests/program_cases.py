"""Shared pieces of the end-to-end cases of the checksum programs and the
block analyser: the frame cases every program passes, reference
calculations written from the definitions, and the hexadecimal dump.

Imported by tools/<program>/cases.py.
"""

import zlib

from e2e import COPYRIGHT, Case, Input, dump, version  # noqa: F401 (dump is shared with the cases)

MISSING = "Missing source file.\n"


def not_found(path):
    return (
        "Unable to open source file.\n"
        f"folio_file_open_with_error_code: no such file: {path}.\n"
        "folio_file_open: unable to open file.\n"
    )


def frame_cases(program, usage, source_option="-s"):
    """The option and operand handling of the shared frame."""
    head = version(program)
    data = Input("data.bin", b"0123456789")
    return [
        Case("no arguments", [], exit=1, stdout=head + usage, stderr=MISSING),
        Case("help", ["-h"], stdout=head + usage),
        Case("copyright", ["-V"], stdout=head + COPYRIGHT),
        Case("help after other options", ["-v", "-o", "3", "-h"], stdout=head + usage),
        Case("unknown option names the source", ["-x", data], exit=1, stdout=head + usage,
             stderr=f"{program}: invalid option -- 'x'\nInvalid argument: data.bin\n"),
        Case("missing option argument", [source_option], exit=1, stdout=head + usage,
             stderr=f"{program}: option requires an argument -- '{source_option[1]}'\nInvalid argument: {source_option}\n"),
        Case("options without a source", ["-v", "-o", "1"], exit=1, stdout=head + usage, stderr=MISSING),
    ]


def splitmix64_bytes(seed, size):
    mask = (1 << 64) - 1
    state, out = seed & mask, bytearray()
    while len(out) < size:
        state = (state + 0x9E3779B97F4A7C15) & mask
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
        out += (z ^ (z >> 31)).to_bytes(8, "little")
    return bytes(out[:size])


def adler32(data, initial):
    return zlib.adler32(data, initial)


def xor(data, width, initial):
    value = initial
    for offset in range(0, len(data), width):
        value ^= int.from_bytes(data[offset:offset + width], "little")
    return value


def crc64_table(reflected_polynomial):
    table = []
    for index in range(256):
        value = index
        for _ in range(8):
            value = (value >> 1) ^ reflected_polynomial if value & 1 else value >> 1
        table.append(value)
    return table


def crc64(data, reflected_polynomial, initial):
    table = crc64_table(reflected_polynomial)
    register = initial
    for byte in data:
        register = table[(register ^ byte) & 0xFF] ^ (register >> 8)
    return register


def fletcher32(data):
    sum1 = sum2 = 0xFFFF
    for start in range(0, len(data), 360):
        for byte in data[start:start + 360]:
            sum1 += byte
            sum2 += sum1
        sum1 = (sum1 & 0xFFFF) + (sum1 >> 16)
        sum2 = (sum2 & 0xFFFF) + (sum2 >> 16)
    sum1 = (sum1 & 0xFFFF) + (sum1 >> 16)
    sum2 = (sum2 & 0xFFFF) + (sum2 >> 16)
    return ((sum2 << 16) | sum1) & 0xFFFFFFFF


def fletcher64(data, initial):
    mask = (1 << 64) - 1
    sum1, sum2 = initial & 0xFFFFFFFF, initial >> 32
    for offset in range(0, len(data), 4):
        sum1 = (sum1 + int.from_bytes(data[offset:offset + 4], "little")) & mask
        sum2 = (sum2 + sum1) & mask
    return (sum1 % 0xFFFFFFFF) | ((sum2 % 0xFFFFFFFF) << 32)


def result(label, value):
    return f"Calculated {label}: {value} (0x{value:08x})\n"


# The checksum programs read a range in blocks of this many bytes (5552 * 8 *
# 24): the cases below cross block edges and compare with one pass of the
# references over the whole range.
BLOCK = 5552 * 8 * 24
_block_data = None


def block_data():
    """2 blocks and a bit of random data with zero runs across both block
    edges, so that grouped dumps fold runs that span two blocks."""
    global _block_data
    if _block_data is None:
        data = bytearray(splitmix64_bytes(2026, 2 * BLOCK + 4099))
        for start, end in ((BLOCK - 1000, BLOCK + 1000), (2 * BLOCK - 37, 2 * BLOCK + 61)):
            data[start:end] = bytes(end - start)
        _block_data = bytes(data)
    return _block_data


def block_edge_cases(program, label, methods, reference, initial_values, word=1, dump_flag=None, grouped=False):
    """Ranges across block edges for every method and initial value: each
    result is the reference's over the whole range; with dump_flag (or
    grouped, for a program that always dumps) the dump continues across the
    blocks as one dump of the range."""
    head = version(program)
    data = Input("blocks.bin", block_data())
    whole = block_data()
    largest = (2 * BLOCK + 13) // word * word
    cases = []
    for method in methods:
        for initial in initial_values:
            for offset, size in ((0, BLOCK - word), (0, BLOCK), (1, BLOCK + word), (5, largest)):
                expected = reference(whole[offset:offset + size], initial)
                # -i converts as atol does: 64-bit values above the signed maximum are given negative.
                signed = initial - (1 << 64) if initial >= 1 << 63 else initial
                arguments = ([method] if method else []) + ["-i", str(signed), "-o", str(offset), "-s", str(size), data]
                cases.append(Case(f"{method or 'default'} from {initial:#x}: {size} bytes at offset {offset}", arguments,
                                  stdout=head + result(label, expected),
                                  stderr=dump(whole[offset:offset + size], grouped=True) if grouped else ""))
    if dump_flag:
        offset, size = BLOCK - 2000, 2 * BLOCK - (BLOCK - 2000) + 4096
        size = size // word * word
        cases.append(Case("verbose dump across block edges", [dump_flag, "-o", str(offset), "-s", str(size), data],
                          stdout=head + result(label, reference(whole[offset:offset + size], 0)),
                          stderr=dump(whole[offset:offset + size])))
    return cases
