#!/usr/bin/env python3
"""Serpent ECB encryption by libgcrypt (Debian package libgcrypt20), an
independent implementation: made the ciphertexts of velcor's cases.py.

    python3 tools/velcor/libgcrypt_encrypt.py KEY_HEX PLAINTEXT_HEX
"""

import ctypes
import sys

GCRY_CIPHER_MODE_ECB = 1


def encrypt(key, plaintext):
    gcrypt = ctypes.CDLL("libgcrypt.so.20")
    gcrypt.gcry_check_version(None)
    algorithm = gcrypt.gcry_cipher_map_name(b"SERPENT%d" % (8 * len(key)))
    handle = ctypes.c_void_p()
    assert gcrypt.gcry_cipher_open(ctypes.byref(handle), algorithm, GCRY_CIPHER_MODE_ECB, 0) == 0
    assert gcrypt.gcry_cipher_setkey(handle, key, len(key)) == 0
    output = ctypes.create_string_buffer(len(plaintext))
    assert gcrypt.gcry_cipher_encrypt(handle, output, len(plaintext), plaintext, len(plaintext)) == 0
    gcrypt.gcry_cipher_close(handle)
    return output.raw


if __name__ == "__main__":
    print(encrypt(bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2])).hex())
