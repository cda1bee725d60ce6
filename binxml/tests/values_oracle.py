#!/usr/bin/env python3
"""The text of template values as Python's standard library makes it, for
binxml/tests/template.cpp.

Reads one request a line, "TYPE HEX" (the value type in hexadecimal and the
value's bytes), and writes one answer a line: the text the reader's format
flags call for, from struct, datetime, uuid and codecs.
"""

import datetime
import struct
import sys
import uuid

INTEGERS = {0x03: "<b", 0x04: "<B", 0x05: "<h", 0x06: "<H", 0x07: "<i", 0x08: "<I", 0x09: "<q", 0x0A: "<Q"}


def exponent_form(value):
    """printf's %.6e with three exponent digits."""
    mantissa, exponent = ("%.6e" % value).split("e")
    return "%se%s%03d" % (mantissa, exponent[0], abs(int(exponent)))


def text(kind, data):
    if kind == 0x01:
        return data.decode("utf-16-le").split("\0")[0]
    if kind == 0x02:
        return data.decode("cp1252", errors="replace").split("\0")[0]
    if kind in INTEGERS:
        return str(struct.unpack(INTEGERS[kind], data)[0])
    if kind == 0x0B:
        return exponent_form(struct.unpack("<f", data)[0])
    if kind == 0x0C:
        return exponent_form(struct.unpack("<d", data)[0])
    if kind == 0x0D:
        return "true" if struct.unpack("<I", data)[0] != 0 else "false"
    if kind == 0x0E:
        return data.hex().upper()
    if kind == 0x0F:
        return "{%s}" % str(uuid.UUID(bytes_le=data)).upper()
    if kind == 0x10:
        return str(struct.unpack("<I" if len(data) == 4 else "<Q", data)[0])
    if kind == 0x11:
        ticks = struct.unpack("<Q", data)[0]
        moment = datetime.datetime(1601, 1, 1) + datetime.timedelta(microseconds=ticks // 10)
        return moment.strftime("%Y-%m-%dT%H:%M:%S") + ".%09dZ" % ((ticks % 10**7) * 100)
    if kind == 0x12:
        year, month, _, day, hour, minute, second, milliseconds = struct.unpack("<8H", data)
        moment = datetime.datetime(year, month, day, hour, minute, second)
        return moment.strftime("%Y-%m-%dT%H:%M:%S") + ".%03dZ" % milliseconds
    if kind == 0x13:
        count = data[1]
        authority = int.from_bytes(data[2:8], "big")
        subauthorities = struct.unpack("<%dI" % count, data[8:8 + 4 * count])
        return "-".join(["S", str(data[0]), str(authority)] + [str(item) for item in subauthorities])
    if kind == 0x14:
        return "0x%08x" % struct.unpack("<I", data)[0]
    if kind == 0x15:
        return "0x%016x" % struct.unpack("<Q", data)[0]
    raise ValueError("type 0x%02x" % kind)


def main():
    for line in sys.stdin:
        fields = line.split()
        print(text(int(fields[0], 16), bytes.fromhex(fields[1]) if len(fields) > 1 else b""))


main()
