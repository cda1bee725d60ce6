#!/usr/bin/env python3
"""Checks XML text rendered by the library with xml.etree, for
binxml/tests/rendering.cpp and binxml/tests/records.cpp.

Reads one JSON object a line: {"name": ..., "xml": the rendered text,
"expected": a list of element trees}. An element tree is {"name",
"attributes": [[name, value], ...], "text": [value, ...], "children": [...]},
where a value is a string or {"type": value type, "text": its text as an
independent parser (python3-evtx) shows it}. Writes one line for each: "ok",
or the name and what differs.

The rendered text is parsed after removing the characters that XML 1.0 does
not allow (control characters a record may hold); expected texts lose the same
characters. An element's text is compared without the line break and
indentation that come before its first sub element; attribute values are
compared after XML's attribute-value normalisation of line breaks and tabs.
Namespace declarations (xmlns and xmlns:prefix attributes) are compared with
those the parser reports for the element.
"""

import base64
import datetime
import io
import json
import math
import re
import sys
import uuid
import xml.etree.ElementTree as ElementTree

NOT_IN_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")
INDENTATION = re.compile(r"\n *$")


def clean(text):
    """As the parser gives text back: no control characters, line ends as \\n."""
    return NOT_IN_XML.sub("", text).replace("\r\n", "\n").replace("\r", "\n")


def moment(text):
    """An ISO 8601 date and time with up to 9 fraction digits, to the microsecond."""
    match = re.fullmatch(r"(\d{4}-\d\d-\d\d)[T ](\d\d:\d\d:\d\d)(?:\.(\d+))?Z?", text)
    if match is None:
        raise ValueError(text)
    fraction = (match.group(3) or "").ljust(6, "0")[:6]
    return datetime.datetime.fromisoformat("%sT%s.%s" % (match.group(1), match.group(2), fraction))


def typed_matches(kind, ours, theirs):
    """Whether our text of a value of this type shows what python3-evtx shows."""
    try:
        if kind in (0x01, 0x02):
            # A string value's text ends at its first NUL character.
            return ours == clean(theirs.split("\0")[0])
        if kind in (0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x10):
            return int(ours) == int(theirs)
        if kind in (0x0B, 0x0C):
            return math.isclose(float(ours), float(theirs), rel_tol=1e-6)
        if kind == 0x0D:
            return ours == theirs.lower()
        if kind == 0x0E:
            return bytes.fromhex(ours) == base64.b64decode(theirs)
        if kind == 0x0F:
            return uuid.UUID(ours) == uuid.UUID(theirs)
        if kind == 0x11:
            # python3-evtx goes through a double of 100 ns units and one of
            # seconds since 1970, which are a few microseconds apart here.
            return abs(moment(ours) - moment(theirs)) <= datetime.timedelta(microseconds=4)
        if kind == 0x12:
            return moment(ours) == moment(theirs)
        if kind == 0x13:
            return ours == theirs
        if kind in (0x14, 0x15):
            return int(ours, 16) == int(theirs, 16)
    except ValueError:
        return False
    raise ValueError("value type 0x%02x" % kind)


def value_matches(ours, value, attribute=False):
    normalise = (lambda text: re.sub("[\t\n]", " ", text)) if attribute else (lambda text: text)
    if isinstance(value, str):
        return ours == normalise(clean(value))
    if value["type"] in (0x01, 0x02):
        return ours == normalise(clean(value["text"].split("\0")[0]))
    return typed_matches(value["type"], ours, value["text"])


def text_matches(ours, parts):
    if len(parts) == 1 and not isinstance(parts[0], str):
        return value_matches(ours, parts[0])
    return ours == "".join(clean(part if isinstance(part, str) else part["text"]) for part in parts)


def parse(text):
    """The root element, and for each element the namespace declarations
    made on it as (prefix, URI) pairs."""
    declarations = {}
    pending = []
    root = None
    for event, item in ElementTree.iterparse(io.BytesIO(text.encode("utf-8")), events=("start-ns", "start")):
        if event == "start-ns":
            pending.append(item)
        else:
            declarations[item] = pending
            pending = []
            root = item if root is None else root
    return root, declarations


def compare(element, expected, declarations, path, problems):
    name = element.tag.partition("}")[2] if element.tag.startswith("{") else element.tag
    path = "%s/%s" % (path, name)
    if name != expected["name"]:
        problems.append("%s: name %r, expected %r" % (path, name, expected["name"]))
        return
    attributes = dict(element.attrib)
    expected_names = []
    expected_declarations = []
    for attribute, value in expected["attributes"]:
        if attribute == "xmlns" or attribute.startswith("xmlns:"):
            expected_declarations.append((attribute.partition(":")[2], value))
            continue
        expected_names.append(attribute)
        if attribute not in attributes or not value_matches(attributes[attribute], value, attribute=True):
            problems.append("%s@%s: %r, expected %r" % (path, attribute, attributes.get(attribute), value))
    if list(attributes) != expected_names:
        problems.append("%s: attributes %r, expected %r" % (path, list(attributes), expected_names))
    made = declarations.get(element, [])
    if len(made) != len(expected_declarations) or not all(
            prefix == expected_prefix and value_matches(uri, value)
            for (prefix, uri), (expected_prefix, value) in zip(made, expected_declarations)):
        problems.append("%s: namespaces %r, expected %r" % (path, made, expected_declarations))
    children = list(element)
    text = element.text or ""
    if children:
        text = INDENTATION.sub("", text)
        for child in children:
            if child.tail is not None and INDENTATION.sub("", child.tail) != "":
                problems.append("%s: text %r after a sub element" % (path, child.tail))
    if not text_matches(text, expected["text"]):
        problems.append("%s: text %r, expected %r" % (path, text, expected["text"]))
    if len(children) != len(expected["children"]):
        problems.append("%s: %d sub elements, expected %d" % (path, len(children), len(expected["children"])))
        return
    for child, expected_child in zip(children, expected["children"]):
        compare(child, expected_child, declarations, path, problems)


def check(request):
    expected = request["expected"]
    if not expected:
        return "ok" if request["xml"] == "" else "%s: XML without an expected element" % request["name"]
    try:
        root, declarations = parse(clean(request["xml"]))
    except ElementTree.ParseError as parse_error:
        return "%s: %s" % (request["name"], parse_error)
    problems = []
    compare(root, expected[0], declarations, "", problems)
    if len(expected) != 1:
        problems.append("%d expected roots" % len(expected))
    return "ok" if not problems else "%s: %s" % (request["name"], "; ".join(problems))


def main():
    for line in sys.stdin.buffer:
        print(check(json.loads(line)))


main()
