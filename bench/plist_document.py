#!/usr/bin/env python3
"""Writes the property list of the property list benchmark (bench/plist.cpp):
about 32 MiB written by plistlib from settings-like nested dictionaries and
arrays of every value type, within what the reader takes (at most 4996
members in the top-level dictionary, strings without '&', '<' or '>').

    python3 bench/plist_document.py output.plist
"""

import datetime
import plistlib
import random
import sys

TARGET_SIZE = 32 * 1024 * 1024
WORDS = ["Bundle", "Identifier", "Version", "Name", "Display", "Window", "Frame", "Recent", "Document", "Path",
         "Enabled", "Count", "Color", "Size", "Last", "Opened", "Schemes", "Types", "Role", "Editor"]


def key(generator):
    return "".join(generator.choice(WORDS) for _ in range(generator.randint(1, 3)))


def record(generator):
    return {
        "Name": key(generator) + " " + key(generator),
        "Identifier": "com.example." + key(generator).lower(),
        "Count": generator.randint(-10**6, 10**12),
        "Ratio": generator.random() * 100,
        "Enabled": generator.random() < 0.5,
        "Modified": datetime.datetime(2000 + generator.randrange(25), 1 + generator.randrange(12), 1 + generator.randrange(28)),
        "Thumbnail": generator.randbytes(generator.choice([16, 48, 120])),
        "Tags": [key(generator) for _ in range(generator.randint(0, 6))],
        "Frame": {"X": generator.randrange(4096), "Y": generator.randrange(4096), "Width": 640, "Height": 480},
    }


def document(generator):
    top = {}
    size = 0
    while size < TARGET_SIZE and len(top) < 4900:
        entry = {key(generator) + str(index): record(generator) for index in range(generator.randint(2, 8))}
        entry["History"] = [record(generator) for _ in range(generator.randint(0, 10))]
        top[f"Item{len(top):05d}"] = entry
        size += len(plistlib.dumps(entry))
    return top


def main():
    data = plistlib.dumps(document(random.Random(32)), fmt=plistlib.FMT_XML)
    with open(sys.argv[1], "wb") as stream:
        stream.write(data)


if __name__ == "__main__":
    main()
