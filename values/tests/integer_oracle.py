#!/usr/bin/env python3
"""What Python makes of integer values, for values/tests/integer.cpp.

Reads one request a line from standard input and writes one answer a line:
- "text VALUE SIZE FLAGS": the text of the 64-bit VALUE of SIZE bits under
  the integer format FLAGS (decimal with str(), hexadecimal with format(),
  "true"/"false");
- "number TEXT BASE": int(TEXT, BASE) in 64-bit two's complement, in decimal;
- "bytes HEX ORDER": the bytes read as an unsigned integer with
  int.from_bytes in "big" or "little" order, in decimal.
"""

import sys


def text(value, size, flags):
    kind = flags & 0xFF
    mask = (1 << size) - 1
    if kind == 3:
        return "true" if value != 0 else "false"
    if kind == 2:
        digits = format(value & mask, "0%dx" % (size // 4))
        return digits if flags & 0x10000 else "0x" + digits
    if flags & 0x100 and value & (1 << (size - 1)):
        return "-" + str((1 << size) - (value & mask))
    return str(value)


def main():
    for line in sys.stdin:
        fields = line.split()
        if fields[0] == "text":
            print(text(int(fields[1]), int(fields[2]), int(fields[3])))
        elif fields[0] == "number":
            print(int(fields[1], int(fields[2])) & 0xFFFFFFFFFFFFFFFF)
        elif fields[0] == "bytes":
            print(int.from_bytes(bytes.fromhex(fields[1]), fields[2]))


main()
