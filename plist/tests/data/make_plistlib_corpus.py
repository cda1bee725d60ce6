#!/usr/bin/env python3
"""Writes the property list corpus of the tests:

    python3 plist/tests/data/make_plistlib_corpus.py

- plistlib/NN.plist: property lists written by Python's plistlib from random
  objects of real shapes (application settings, bundle descriptions, nested
  arrays and dictionaries, all value types), inside the subset the reader
  takes: strings and keys without '&', '<', '>' or DEL. xmllint --noout
  (libxml2-utils, needed only here) must accept each of them.
- plistlib/NN.tree: the tag tree the reader must build from it, in the tests'
  tree text (one tag a line, two blanks a level, attributes as name=value,
  the text in double quotes). It is derived twice and both must agree: from
  ElementTree's reading of the file, with the reader's rules for element text
  (one line end after a start tag belongs to the tag, blanks alone before an
  end tag belong to that tag, a final run of line ends of odd length leaves
  its last byte out), and from a reference parser over the reference
  scanner's tokens (make_scanner_cases.py).
- mutations.txt: changed copies of the small corpus files, judged by the
  reference parser: "NN offset delete insert" (insert in hexadecimal, "-" for
  none), then "reject" or "accept" with the tree text in hexadecimal.
"""

import base64
import datetime
import os
import plistlib
import random
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_scanner_cases import RULES, scan  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(HERE, "plistlib")

ELEMENT_TEXT = re.compile(dict((rule, pattern) for rule, _, pattern in RULES)[7])

(ASSIGN, COMMENT, DOCTYPE, DECLARATION, TAG_END, TAG_END_SINGLE, UNDEFINED, NAME, VALUE, CLOSE, CONTENT,
 OPEN_START) = range(258, 270)

# --- Random objects of real shapes -------------------------------------------

WORDS = ["Bundle", "Identifier", "Version", "Name", "Display", "Executable", "Icon", "Files", "Document", "Types",
         "Role", "Editor", "Viewer", "URL", "Schemes", "Minimum", "System", "Principal", "Class", "Background",
         "Modes", "Recent", "Window", "Frame", "Last", "Opened", "Enabled", "Count", "Path", "Size", "Color"]
TEXT_CHARACTERS = ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-_/\\()[]{}'\"!?#$%*+=@^`~|"
                   "\t\n" "\u00e9\u00fc\u00df\u4e2d\u6587\u2603\U0001f600")


def key(generator):
    return "".join(generator.choice(WORDS) for _ in range(generator.randint(1, 3)))


def text(generator):
    shape = generator.random()
    if shape < 0.5:
        return key(generator)
    if shape < 0.6:
        return ".".join(generator.choice(["com", "org", "example", "app", "tool"]) for _ in range(3))
    if shape < 0.65:
        return ""
    return "".join(generator.choice(TEXT_CHARACTERS) for _ in range(generator.randint(1, 40)))


def scalar(generator):
    kind = generator.randrange(7)
    if kind == 0:
        return text(generator)
    if kind == 1:
        return generator.choice([0, 1, -1, 42, 2**63 - 1, -(2**63), 2**64 - 1, generator.randint(-10**9, 10**9)])
    if kind == 2:
        return generator.choice([0.0, 1.5, -2.25, 1e100, 3.141592653589793, float("inf")])
    if kind == 3:
        return generator.random() < 0.5
    if kind == 4:
        return datetime.datetime(2000 + generator.randrange(30), generator.randint(1, 12), generator.randint(1, 28),
                                 generator.randrange(24), generator.randrange(60), generator.randrange(60))
    if kind == 5:
        return bytes(generator.randrange(256) for _ in range(generator.choice([0, 1, 2, 3, 16, 57, 200])))
    return text(generator)


def value(generator, depth):
    if depth > 0 and generator.random() < 0.3:
        if generator.random() < 0.5:
            return [value(generator, depth - 1) for _ in range(generator.randint(0, 6))]
        return {key(generator): value(generator, depth - 1) for _ in range(generator.randint(0, 6))}
    return scalar(generator)


def document(generator, index):
    if index % 5 == 0:
        return [value(generator, 4) for _ in range(generator.randint(1, 8))]
    return {key(generator): value(generator, 5) for _ in range(generator.randint(1, 10 if index % 3 else 40))}


# --- The expected tree from ElementTree -----------------------------------------


def element_value(raw):
    """The text the reader keeps of an element's text, or None."""
    if raw is None:
        return None
    if raw[:1] in ("\n", "\r", "|"):
        raw = raw[1:]
    if raw.strip(" \t") == "":
        return None
    data = raw.encode()
    match = max((end for end in range(len(data), 0, -1) if ELEMENT_TEXT.fullmatch(data, 0, end)), default=0)
    return data[:match].decode()


def tree_from_element_tree(data: bytes) -> str:
    lines = []

    def walk(element, depth):
        line = "  " * depth + element.tag + "".join(f" {name}={text}" for name, text in element.attrib.items())
        text = element_value(element.text) if len(element) == 0 else None
        if text is not None:
            line += f' "{text}"'
        lines.append(line + "\n")
        for child in element:
            walk(child, depth + 1)

    walk(ElementTree.fromstring(data), 0)
    return "".join(lines)


# --- The reference parser over the reference scanner's tokens -------------------


class Refused(Exception):
    pass


def tree_from_tokens(data: bytes):
    """The tree text, or None when the grammar or an action refuses."""
    tokens = [(number, value) for number, value, _ in scan(data)]
    position = 0

    def peek():
        return tokens[position][0]

    def take(number):
        nonlocal position
        if tokens[position][0] != number:
            raise Refused()
        position += 1
        return tokens[position - 1][1]

    def start_tag():
        name = take(OPEN_START)
        attributes = []
        while peek() == NAME:
            attribute_name = take(NAME)
            take(ASSIGN)
            attribute_value = take(VALUE)
            if attribute_value == b"":
                raise Refused()
            attributes.append((attribute_name, attribute_value))
        return name, attributes

    def line(depth, name, attributes, text):
        result = b"  " * depth + name + b"".join(b" " + key + b"=" + value for key, value in attributes)
        if text is not None:
            result += b' "' + text + b'"'
        return [result + b"\n"]

    def element(depth, root):
        name, attributes = start_tag()
        if not root and peek() == TAG_END_SINGLE:
            take(TAG_END_SINGLE)
            return line(depth, name, attributes, None)
        take(TAG_END)
        text, children = None, []
        if not root and peek() == CONTENT:
            text = take(CONTENT)
        else:
            while peek() == OPEN_START:
                children += element(depth + 1, False)
        if take(CLOSE) != name:
            raise Refused()
        return line(depth, name, attributes, text) + children

    try:
        if peek() == DECLARATION:
            take(DECLARATION)
        if peek() == DOCTYPE:
            take(DOCTYPE)
        lines = element(0, True)
        take(0)
    except Refused:
        return None
    return b"".join(lines).decode("utf-8", errors="surrogateescape")


# --- Output --------------------------------------------------------------------

MUTATION_FRAGMENTS = [b"<", b">", b"/", b"\n", b" ", b"&", b"a", b'"', b"=", b"!", b"-", b"\x00", b"|", b"\r",
                      b"<!-- c -->", b"</a>", b"<a/>", b"&#65;", b"&amp;", b"\t", b"x='y'", b"''", b"key"]


def mutate(generator, data: bytes):
    offset = generator.randrange(len(data))
    kind = generator.randrange(3)
    delete = 0 if kind == 0 else generator.choice([1, 1, 1, 2, 5])
    insert = b"" if kind == 1 else generator.choice(MUTATION_FRAGMENTS)
    delete = min(delete, len(data) - offset)
    return offset, delete, insert


def main():
    generator = random.Random(1717)
    os.makedirs(OUTPUT, exist_ok=True)
    small = []
    for index in range(24):
        data = plistlib.dumps(document(generator, index), fmt=plistlib.FMT_XML)
        subprocess.run(["xmllint", "--noout", "-"], input=data, check=True)
        expected = tree_from_element_tree(data)
        assert tree_from_tokens(data) == expected, f"the two derivations disagree on {index}"
        name = f"{index:02d}"
        with open(os.path.join(OUTPUT, name + ".plist"), "wb") as stream:
            stream.write(data)
        with open(os.path.join(OUTPUT, name + ".tree"), "w", encoding="utf-8", newline="") as stream:
            stream.write(expected)
        if len(data) < 1500:
            small.append((name, data))

    lines = []
    for _ in range(400):
        name, data = generator.choice(small)
        offset, delete, insert = mutate(generator, data)
        changed = data[:offset] + insert + data[offset + delete:]
        tree = tree_from_tokens(changed)
        verdict = "reject" if tree is None else "accept " + tree.encode("utf-8", errors="surrogateescape").hex()
        lines.append(f"{name} {offset} {delete} {insert.hex() or '-'} {verdict}\n")
    with open(os.path.join(HERE, "mutations.txt"), "w") as stream:
        stream.writelines(lines)


if __name__ == "__main__":
    main()
