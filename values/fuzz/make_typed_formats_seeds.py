#!/usr/bin/env python3
"""Writes the seed corpus of the typed_formats fuzz target: one input per
format with a value from its tests (the first byte picks the format, the
second the byte order, flags and start index). Run from the repository root:
values/fuzz/make_typed_formats_seeds.py"""
import os
import struct

seeds = {
    "formatter": bytes([0, 0]) + struct.pack("<HBBBBBHHHI", 2021, 1, 5, 13, 45, 7, 123, 456, 700, 0x80040302),
    "fat_date_time": bytes([1, 0]) + bytes.fromhex("2552436d"),
    "filetime": bytes([2, 0]) + bytes.fromhex("070a68fa68e3d601"),
    "floatingtime": bytes([3, 0]) + struct.pack("<d", 44201.5),
    "nsf_timedate": bytes([4, 2]) + bytes.fromhex("b88a4b0054862500"),
    "posix_time_32bit": bytes([5, 0x01]) + bytes.fromhex("00e1f505"),
    "posix_time_nanoseconds": bytes([5, 0x07]) + struct.pack("<q", -1),
    "systemtime": bytes([6, 2]) + bytes.fromhex("e507010002000500 0d002d0007007b00"),
    "floating_point_64bit": bytes([7, 0x03]) + struct.pack(">d", 3.141592653589793),
    "floating_point_32bit_hexadecimal": bytes([7, 0x0a]) + struct.pack("<f", -2.5),
    "binary_data": bytes([8, 0x05]) + bytes.fromhex("deadbeef"),
    "guid": bytes([9, 0x0a]) + bytes(range(0, 0x100, 0x11)),
    "security_identifier": bytes([10, 0]) + bytes.fromhex("010500000000000515000000a1b2c3d4e5f60718293a4b5c6d7e8f90f4010000"),
    "parse_decimal": bytes([11, 0x40]) + b"-1234.5678",
    "parse_guid_utf16": bytes([12, 0x21]) + "{33221100-5544-7766-8899-AABBCCDDEEFF}".encode("utf-16-le"),
    "parse_hexadecimal_utf32": bytes([12, 0xc0]) + "0x3ff0000000000000".encode("utf-32-le"),
}

directory = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "typed_formats")
os.makedirs(directory, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(directory, name), "wb") as seed:
        seed.write(data)
