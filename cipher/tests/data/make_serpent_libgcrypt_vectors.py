#!/usr/bin/env python3
"""Writes serpent_libgcrypt_vectors.txt: Serpent ECB and CBC cases computed by
libgcrypt (Debian package libgcrypt20), an independent implementation.

    python3 cipher/tests/data/make_serpent_libgcrypt_vectors.py \
        > cipher/tests/data/serpent_libgcrypt_vectors.txt

One case a line, in base16: key, initialization vector, plaintext, its ECB
ciphertext and its CBC ciphertext. The data is pseudo-random from a
fixed seed; the block counts reach every path of the implementation (groups
of 16, 8 and 4 blocks and single blocks).
"""

import ctypes
import random

GCRY_CIPHER_MODE_ECB = 1
GCRY_CIPHER_MODE_CBC = 3

BLOCK_COUNTS = [1, 2, 3, 4, 5, 8, 9, 16, 17, 23, 37, 71]

gcrypt = ctypes.CDLL("libgcrypt.so.20")
gcrypt.gcry_check_version.restype = ctypes.c_char_p
gcrypt.gcry_check_version(None)


def encrypt(mode, key, iv, plaintext):
    algorithm = gcrypt.gcry_cipher_map_name(b"SERPENT%d" % (8 * len(key)))
    handle = ctypes.c_void_p()
    assert gcrypt.gcry_cipher_open(ctypes.byref(handle), algorithm, mode, 0) == 0
    try:
        assert gcrypt.gcry_cipher_setkey(handle, key, len(key)) == 0
        if iv is not None:
            assert gcrypt.gcry_cipher_setiv(handle, iv, len(iv)) == 0
        output = ctypes.create_string_buffer(len(plaintext))
        assert gcrypt.gcry_cipher_encrypt(handle, output, len(plaintext), plaintext, len(plaintext)) == 0
        return output.raw
    finally:
        gcrypt.gcry_cipher_close(handle)


def main():
    generator = random.Random(20210628)
    for key_size in (16, 24, 32):
        for blocks in BLOCK_COUNTS:
            key = generator.randbytes(key_size)
            iv = generator.randbytes(16)
            plaintext = generator.randbytes(16 * blocks)
            ecb = encrypt(GCRY_CIPHER_MODE_ECB, key, None, plaintext)
            cbc = encrypt(GCRY_CIPHER_MODE_CBC, key, iv, plaintext)
            print(key.hex(), iv.hex(), plaintext.hex(), ecb.hex(), cbc.hex())


if __name__ == "__main__":
    main()
