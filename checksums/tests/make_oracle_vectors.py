#!/usr/bin/env python3
"""Writes oracle_vectors.txt: expected checksums, digests and entropies of
generated data, computed by independent implementations.

    checksums/tests/make_oracle_vectors.py > checksums/tests/oracle_vectors.txt

Oracles: zlib.adler32 (Adler-32), bit-at-a-time CRC-64 below (no table),
hashlib and hmac (MD5, HMAC-MD5; cross-checked against md5sum and
`openssl dgst -md5 -hmac` where these tools are installed), the `ent` program
(byte entropy, `ent -t`), and short references for XOR and the two Fletchers
written from their definitions.

Each line: algorithm pattern seed size initial expected. The data is
`pattern` bytes of length `size`: "random" is the splitmix64 stream of `seed`
(each 64-bit output gives eight bytes, least significant first), "ff" all
0xFF, "zero" all 0x00. The unit tests regenerate the same data.
"""

import hashlib
import hmac
import os
import random
import shutil
import subprocess
import tempfile
import zlib

MASK64 = (1 << 64) - 1


def splitmix64_bytes(seed, size):
    state = seed & MASK64
    out = bytearray()
    while len(out) < size:
        state = (state + 0x9E3779B97F4A7C15) & MASK64
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        z ^= z >> 31
        out += z.to_bytes(8, "little")
    return bytes(out[:size])


def data_for(pattern, seed, size):
    if pattern == "random":
        return splitmix64_bytes(seed, size)
    if pattern == "ff":
        return b"\xff" * size
    return b"\x00" * size


def xor_reference(data, width, initial):
    value = initial
    for offset in range(0, len(data), width):
        value ^= int.from_bytes(data[offset:offset + width], "little")
    return value


def crc64_reference(data, reflected_polynomial, initial):
    register = initial
    for byte in data:
        register ^= byte
        for _ in range(8):
            register = (register >> 1) ^ reflected_polynomial if register & 1 else register >> 1
    return register


def fletcher32_reference(data):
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


def fletcher64_reference(data, initial):
    sum1, sum2 = initial & 0xFFFFFFFF, initial >> 32
    for offset in range(0, len(data), 4):
        sum1 = (sum1 + int.from_bytes(data[offset:offset + 4], "little")) & MASK64
        sum2 = (sum2 + sum1) & MASK64
    return (sum1 % 0xFFFFFFFF) | ((sum2 % 0xFFFFFFFF) << 32)


def ent_entropy(data):
    with tempfile.NamedTemporaryFile() as stream:
        stream.write(data)
        stream.flush()
        output = subprocess.run(["ent", "-t", stream.name], capture_output=True, text=True, check=True).stdout
    return output.splitlines()[1].split(",")[2]


def tool_check(command, data, expected):
    if shutil.which(command[0]) is None:
        return
    output = subprocess.run(command, input=data, capture_output=True, check=True).stdout.decode()
    assert expected in output, (command, output, expected)


def main():
    rng = random.Random(20210628)
    lines = []

    def emit(algorithm, pattern, seed, size, initial, expected):
        lines.append(f"{algorithm} {pattern} {seed} {size} {initial:x} {expected}")

    edge_sizes = [0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 5551, 5552, 5553, 11104, 11105]
    random_sizes = [rng.randrange(1, 70000) for _ in range(10)]

    def half():
        return rng.choice([0, 1, 65520, rng.randrange(65521)])

    for size in edge_sizes + random_sizes:
        for pattern in ("random", "ff"):
            seed = rng.getrandbits(63)
            data = data_for(pattern, seed, size)
            adler_initial = (half() << 16) | half()
            emit("adler32", pattern, seed, size, adler_initial, f"{zlib.adler32(data, adler_initial):08x}")
            emit("adler32", pattern, seed, size, 1, f"{zlib.adler32(data):08x}")
            initial32, initial64 = rng.getrandbits(32), rng.getrandbits(64)
            emit("xor32", pattern, seed, size, initial32, f"{xor_reference(data, 4, initial32):08x}")
            emit("xor64", pattern, seed, size, initial64, f"{xor_reference(data, 8, initial64):016x}")
            emit("crc64_1", pattern, seed, size, initial64,
                 f"{crc64_reference(data, 0x92C64265D32139A4, initial64):016x}")
            emit("crc64_2", pattern, seed, size, initial64,
                 f"{crc64_reference(data, 0x9A6C9329AC4BC9B5, initial64):016x}")
            emit("fletcher32", pattern, seed, size, initial32, f"{fletcher32_reference(data):08x}")
            word_size = size - size % 4
            emit("fletcher64", pattern, seed, word_size, initial64,
                 f"{fletcher64_reference(data[:word_size], initial64):016x}")
            md5 = hashlib.md5(data).hexdigest()
            tool_check(["md5sum"], data, md5)
            emit("md5", pattern, seed, size, 0, md5)
            if size > 0:
                emit("entropy", pattern, seed, size, 0, ent_entropy(data))

    # Fletcher-64 over enough 0xFF words for the upper sum to wrap past 2^64.
    for size in (400000, 1 << 20):
        initial64 = rng.getrandbits(64)
        expected = fletcher64_reference(data_for("ff", 0, size), initial64)
        emit("fletcher64", "ff", 0, size, initial64, f"{expected:016x}")

    # HMAC-MD5: the key is the first key_size bytes of the seed's stream.
    for key_size in (0, 1, 16, 63, 64, 65, 80, 131):
        for data_size in (0, 50, 1000):
            seed = rng.getrandbits(63)
            stream = splitmix64_bytes(seed, key_size + data_size)
            key, data = stream[:key_size], stream[key_size:]
            expected = hmac.new(key, data, "md5").hexdigest()
            if key_size > 0:
                tool_check(["openssl", "dgst", "-md5", "-mac", "HMAC", "-macopt", "hexkey:" + key.hex()], data, expected)
            emit("hmac_md5", "random", seed, data_size, key_size, expected)

    # Entropy of evenly spread and skewed blocks, as ent reports them.
    for seed in range(8):
        size = rng.randrange(1, 5000)
        data = bytes(rng.choice(range(rng.randrange(1, 257))) for _ in range(size))
        lines.append(f"entropy_bytes {data.hex()} {ent_entropy(data)}")

    print("# Generated by checksums/tests/make_oracle_vectors.py; do not edit.")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
