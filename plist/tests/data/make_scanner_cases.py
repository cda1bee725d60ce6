#!/usr/bin/env python3
"""Writes scanner_cases.txt: documents and the tokens the XML scanner must
yield for them, from a reference scanner that applies each rule as a regular
expression to every prefix and keeps the longest match (the lower rule on a
tie). It shares no code with the scanner it checks.

    python3 plist/tests/data/make_scanner_cases.py > plist/tests/data/scanner_cases.txt

Each line: the document in hexadecimal, then per token "number:value:offset"
with the value in hexadecimal ("-" for tokens without value) and the running
offset after the token; the last token is 0 (end of input).
"""

import random
import re

NAME_START = rb"[A-Za-z_\x80-\xff]"
NAME_CHAR = rb"[A-Za-z_\x80-\xff0-9.\-]"
WS = rb"[\t ]"
LINE_END = rb"[\n\r|]"
TEXT_CHAR = rb"[\t\x20-\x25\x27-\x3b\x3d-\x7e\x80-\xff]"
CHAR_REF = rb"(?:&\#[0-9]+;|&\#x[0-9A-Fa-f]+;)"
ITEM = rb"(?:" + TEXT_CHAR + rb"|" + CHAR_REF + rb")"
NAME = NAME_START + NAME_CHAR + rb"{0,256}"

RULES = [
    # (rule, start conditions, pattern)
    (1, "ITC", WS + rb"*<" + NAME),
    (2, "T", NAME),
    (3, "T", rb"="),
    (4, "T", rb'"(?:[\x20\x21\x23-\x25\x27-\x7e\x80-\xff]|' + CHAR_REF + rb'){0,256}"'
     rb"|'(?:[\x20-\x25\x28-\x7e\x80-\xff]|" + CHAR_REF + rb"){0,256}'"),
    (5, "T", rb"/>" + LINE_END + rb"?"),
    (6, "T", rb">" + LINE_END + rb"?"),
    (7, "C", rb"(?:" + ITEM + rb"|" + LINE_END + rb"(?:" + ITEM + rb"|" + LINE_END + rb"))+"),
    (8, "ITC", WS + rb"*</" + NAME + rb">" + LINE_END + rb"?"),
    (9, "I", rb"<\?xml[\x20-\x3d\x3f-\x7e\x80-\xff]{0,256}>" + LINE_END + rb"?"),
    (10, "I", rb"<!--(?:[\x20-\x2c\x2e-\x7e\x80-\xff]|-[\x20-\x2c\x2e-\x7e\x80-\xff]){0,256}-->" + LINE_END + rb"?"),
    (11, "I", rb"<!DOCTYPE[\x20-\x3d\x3f-\x7e\x80-\xff]{0,256}>" + LINE_END + rb"?"),
    (12, "ITC", LINE_END),
    (13, "IT", WS + rb"+"),
    (14, "ITC", rb"[^\n]"),
]
COMPILED = [(rule, conditions, re.compile(pattern, re.DOTALL)) for rule, conditions, pattern in RULES]

TOKENS = {1: 269, 2: 265, 3: 258, 4: 266, 5: 263, 6: 262, 7: 268, 8: 267, 9: 261, 10: 259, 11: 260, 14: 264}
NEXT_CONDITION = {1: "T", 5: "I", 6: "C", 7: "I", 8: "I"}
LONGEST_TRY = 1100  # no match of the documents used here is longer


def longest_match(data: bytes, position: int, condition: str):
    best_rule, best_length = None, 0
    limit = min(len(data), position + LONGEST_TRY)
    for rule, conditions, pattern in COMPILED:
        if condition not in conditions:
            continue
        for end in range(limit, position + best_length, -1):
            if pattern.fullmatch(data, position, end):
                best_rule, best_length = rule, end - position
                break
    return best_rule, best_length


def value_of(rule: int, text: bytes):
    if rule == 1:
        return text[text.index(b"<") + 1:]
    if rule in (2, 7):
        return text
    if rule == 4:
        return text[1:-1]
    if rule == 8:
        return text[text.index(b"/") + 1:text.rindex(b">")]
    return None


def scan(data: bytes):
    tokens, position, condition = [], 0, "I"
    while position < len(data):
        rule, length = longest_match(data, position, condition)
        text = data[position:position + length]
        position += length
        condition = NEXT_CONDITION.get(rule, condition)
        if rule in (12, 13):
            continue
        tokens.append((TOKENS[rule], value_of(rule, text), position))
    tokens.append((0, None, position))
    return tokens


FRAGMENTS = [
    b"<", b">", b"/", b"/>", b"</", b"=", b"'", b'"', b"&#", b"&#x", b"1", b"9", b"a", b"F", b"x", b";", b"&",
    b"\n", b"\r", b"|", b"\t", b" ", b"  ", b"-", b"--", b"<!--", b"-->", b"<?xml", b"<!DOCTYPE", b"!", b"?",
    b"\x00", b"\x80", b"\xff", b"\x7f", b"\x01", b".", b"_", b"0", b"b", b"<a", b"</a>", b"<a>", b"key", b"&#65;",
    b"&#x4f;", b"&amp;", b"\r\n", b"\n\n", b"=\"v\"", b"='v'", b"<b/>",
]


def random_document(generator: random.Random) -> bytes:
    return b"".join(generator.choice(FRAGMENTS) for _ in range(generator.randint(1, 24)))


def long_cases():
    name = lambda n: b"n" * n
    return [
        b"<" + name(257) + b">", b"<" + name(258) + b">", b"</" + name(257) + b">", b"</" + name(258) + b">",
        b"<a k='" + b"v" * 256 + b"'>", b"<a k='" + b"v" * 257 + b"'>",
        b'<a k="' + b"&#1;" * 256 + b'">', b'<a k="' + b"&#1;" * 257 + b'">',
        b"<!--" + b"c" * 256 + b"-->", b"<!--" + b"c" * 257 + b"-->", b"<!--" + b"-c" * 256 + b"-->",
        b"<!--" + b"-c" * 257 + b"-->", b"<?xml" + b"d" * 256 + b">", b"<?xml" + b"d" * 257 + b">",
        b"<!DOCTYPE" + b"d" * 256 + b">", b"<!DOCTYPE" + b"d" * 257 + b">",
        b"<s>" + b"t" * 300 + b"</s>", b"<s>" + b"\n" * 9 + b"</s>", b"<s>" + b"\n" * 10 + b"</s>",
    ]


def main():
    generator = random.Random(17)
    documents = long_cases() + [random_document(generator) for _ in range(1500)]
    for document in documents:
        fields = [document.hex() or "-"]
        for number, value, offset in scan(document):
            fields.append(f"{number}:{'-' if value is None else (value.hex() or '=')}:{offset}")
        print(" ".join(fields))


if __name__ == "__main__":
    main()
