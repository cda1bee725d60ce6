"""The hexadecimal dump that the programs print through the notification
stream (ungrouped): 16 bytes a line with the offset, the hexadecimal and the
character columns, and an empty line after the last one."""


def dump(data: bytes) -> str:
    lines = []
    for offset in range(0, len(data), 16):
        line = data[offset:offset + 16]
        hexadecimal = "".join(
            (f"{line[index]:02x} " if index < len(line) else "   ") + (" " if index == 7 else "")
            for index in range(16))
        characters = "".join(chr(byte) if 0x20 <= byte <= 0x7E else "." for byte in line)
        if len(line) > 8:
            characters = characters[:8] + " " + characters[8:]
        lines.append(f"{offset:08x}: {hexadecimal}  {characters}\n")
    return "".join(lines) + "\n"
