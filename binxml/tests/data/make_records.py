#!/usr/bin/python3
"""Turns the records of Windows Event Log files into standalone binary XML
documents, with what an independent parser (Debian's python3-evtx) makes of
each record beside it.

In a log file, a record's binary XML refers to names and template
definitions anywhere in its 64 KiB chunk, by offsets relative to the chunk,
and each element token is followed by a 16-bit dependency identifier. The
standalone document written here holds every name and template definition
inline where it is used, with offsets relative to the document start and
without dependency identifiers, so that a reader takes it at offset 0 with
only the data-offsets read flag. Everything else is kept: token bytes,
values (a nested binary XML value keeps its trailing end-of-file byte), the
byte after the record's end-of-file token (which a reader needs there).

python3-evtx walks the files (chunks and records) and gives, for each
record, the tree a reader of the document must build: element names,
attribute names and values, texts, with every substituted value as
python3-evtx shows it together with its value type. binxml/tests/records.cpp
compares the library's XML rendering of each document with it.

Run with Debian's Python, which has python3-evtx (apt-get install
python3-evtx):

  /usr/bin/python3 binxml/tests/data/make_records.py          # the checked-in selection
  /usr/bin/python3 binxml/tests/data/make_records.py --pack FILE   # every record of security.evtx

The selection is one record of each shape (the templates a record uses) of
the files in ../shared/testdata/evtx/, in file order: records/<file>-<record
number>.bin and .json. --pack writes every record of security.evtx as a
sequence of (u32 little-endian size, document), for the benchmark.
"""

import argparse
import json
import os
import struct
import sys

import Evtx.Evtx as evtx
import Evtx.Nodes as nodes

HERE = os.path.dirname(os.path.abspath(__file__))
TESTDATA = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "shared", "testdata", "evtx"))
LOGS = ["security.evtx", "issue_38.evtx"]


def u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


class ConversionError(Exception):
    pass


class Converter:
    """Rewrites the binary XML of one chunk; offsets read are chunk-relative,
    positions written are relative to the output document."""

    def __init__(self, chunk):
        self.chunk = chunk
        self.shape = []

    def name_record(self, offset):
        """The name record at a chunk offset: (record bytes as written, its
        size in the chunk)."""
        count = u16(self.chunk, offset + 6)
        units = self.chunk[offset + 8:offset + 8 + 2 * (count + 1)]
        if len(units) != 2 * (count + 1) or units[-2:] != b"\0\0":
            raise ConversionError("name record at 0x%x" % offset)
        # The next-offset field means nothing outside the chunk; the hash stays.
        record = struct.pack("<IHH", 0, u16(self.chunk, offset + 4), count) + units
        return record, 8 + 2 * (count + 1)

    def name(self, offset_field, position):
        """Reads a name offset at offset_field; gives the bytes written (the
        offset of the inline name and the record) and the input position
        after the fields (the inline record skipped)."""
        name_offset = u32(self.chunk, offset_field)
        record, size = self.name_record(name_offset)
        after = offset_field + 4
        if name_offset == after:
            after += size
        return struct.pack("<I", position + 4) + record, after

    def element(self, offset, position):
        chunk = self.chunk
        token = chunk[offset]
        if token & 0x0F != 0x01:
            raise ConversionError("element token 0x%02x at 0x%x" % (token, offset))
        input_size = u32(chunk, offset + 3)
        out = bytearray([token]) + b"\0\0\0\0"
        name, p = self.name(offset + 7, position + len(out))
        out += name
        if token & 0x40:
            list_size = u32(chunk, p)
            p += 4
            end = p + list_size
            list_field = len(out)
            out += b"\0\0\0\0"
            list_start = len(out)
            while p < end:
                data, p = self.attribute(p, position + len(out))
                out += data
            if p != end:
                raise ConversionError("attribute list at 0x%x" % offset)
            struct.pack_into("<I", out, list_field, len(out) - list_start)
        close = chunk[p]
        out.append(close)
        p += 1
        if close == 0x02:
            while True:
                token = chunk[p]
                if token == 0x04:
                    out.append(token)
                    p += 1
                    break
                data, p = self.content(p, position + len(out))
                out += data
        elif close != 0x03:
            raise ConversionError("close token 0x%02x at 0x%x" % (close, p - 1))
        if p != offset + 7 + input_size:
            raise ConversionError("element size at 0x%x" % offset)
        struct.pack_into("<I", out, 1, len(out) - 5)
        return bytes(out), p

    def attribute(self, offset, position):
        token = self.chunk[offset]
        if token & 0x0F != 0x06:
            raise ConversionError("attribute token 0x%02x at 0x%x" % (token, offset))
        out = bytearray([token])
        name, p = self.name(offset + 1, position + 1)
        out += name
        data, p = self.value_token(p)
        return bytes(out + data), p

    def value_token(self, offset):
        """A value text or a substitution, copied."""
        token = self.chunk[offset]
        if token & 0x0F == 0x05:
            if self.chunk[offset + 1] != 0x01:
                raise ConversionError("value type at 0x%x" % offset)
            size = 4 + 2 * u16(self.chunk, offset + 2)
        elif token in (0x0D, 0x0E):
            size = 4
        else:
            raise ConversionError("value token 0x%02x at 0x%x" % (token, offset))
        return self.chunk[offset:offset + size], offset + size

    def content(self, offset, position):
        chunk = self.chunk
        token = chunk[offset]
        kind = token & 0x0F
        if kind == 0x01:
            return self.element(offset, position)
        if kind in (0x05, 0x0D, 0x0E):
            return self.value_token(offset)
        if kind == 0x07:
            size = 3 + 2 * u16(chunk, offset + 1)
            return chunk[offset:offset + size], offset + size
        if kind == 0x08:
            return chunk[offset:offset + 3], offset + 3
        if kind == 0x09:
            name, p = self.name(offset + 1, position + 1)
            return bytes([token]) + name, p
        if kind == 0x0A:
            name, p = self.name(offset + 1, position + 1)
            if chunk[p] != 0x0B:
                raise ConversionError("PI data at 0x%x" % p)
            size = 3 + 2 * u16(chunk, p + 1)
            return bytes([token]) + name + chunk[p:p + size], p + size
        raise ConversionError("content token 0x%02x at 0x%x" % (token, offset))

    def template_instance(self, offset, position):
        chunk = self.chunk
        if chunk[offset] != 0x0C:
            raise ConversionError("template instance at 0x%x" % offset)
        definition = u32(chunk, offset + 6)
        p = offset + 10
        resident = definition == p
        # The body: fragment header, element, end-of-file token.
        body = definition + 24
        if chunk[body] != 0x0F:
            raise ConversionError("template body at 0x%x" % body)
        self.shape.append(chunk[definition + 4:definition + 20].hex())
        out = bytearray(chunk[offset:offset + 6]) + struct.pack("<I", position + 10)
        header = bytearray(chunk[definition:definition + 24])
        struct.pack_into("<I", header, 0, 0)
        body_out = bytearray(chunk[body:body + 4])
        element, end = self.element(body + 4, position + len(out) + 24 + 4)
        body_out += element
        if chunk[end] != 0x00:
            raise ConversionError("template body end at 0x%x" % end)
        body_out.append(0x00)
        struct.pack_into("<I", header, 20, len(body_out))
        out += header + body_out
        if resident:
            p = definition + 24 + u32(chunk, definition + 20)
        values, p = self.values(p, position + len(out))
        return bytes(out + values), p

    def values(self, offset, position):
        chunk = self.chunk
        count = u32(chunk, offset)
        descriptors = [(u16(chunk, offset + 4 + 4 * i), chunk[offset + 6 + 4 * i]) for i in range(count)]
        p = offset + 4 + 4 * count
        data_position = position + 4 + 4 * count
        converted = []
        for size, kind in descriptors:
            data = chunk[p:p + size]
            if kind == 0x21:
                # Converted twice: once to learn its size, which does not
                # depend on where it lies, once where it goes.
                shape = list(self.shape)
                first = self.binary_xml(data, p, 0)
                self.shape = shape
                data = self.binary_xml(data, p, data_position + sum(len(d) for d in converted))
                if len(data) != len(first):
                    raise ConversionError("nested value at 0x%x" % p)
                if len(data) > 0xFFFF:
                    raise ConversionError("nested value too large at 0x%x" % p)
            converted.append(data)
            p += size
        out = bytearray(struct.pack("<I", count))
        for (size, kind), data in zip(descriptors, converted):
            out += struct.pack("<HBB", len(data), kind, 0)
        for data in converted:
            out += data
        return bytes(out), p

    def binary_xml(self, data, offset, position):
        """A value of type 0x21: [fragment header] instance or element, then
        the end-of-file byte."""
        out = bytearray()
        p = offset
        if self.chunk[p] == 0x0F:
            out += self.chunk[p:p + 4]
            p += 4
        if self.chunk[p] == 0x0C:
            construct, p = self.template_instance(p, position + len(out))
        else:
            construct, p = self.element(p, position + len(out))
        out += construct
        if p < offset + len(data) and self.chunk[p] == 0x00:
            out.append(0x00)
            p += 1
        if p != offset + len(data):
            raise ConversionError("nested value size at 0x%x" % offset)
        return bytes(out)

    def record(self, record_offset, record_size):
        """The whole document of the record at a chunk offset."""
        root = record_offset + 24
        if self.chunk[root] != 0x0F:
            raise ConversionError("record fragment header")
        out = bytearray(self.chunk[root:root + 4])
        construct, p = self.template_instance(root + 4, 4)
        out += construct
        # The end-of-file token and the byte after it, which a reader needs
        # and does not read (the record's next byte, else 0); the record's
        # other padding is left out, so that every shorter document is cut.
        tail = self.chunk[p:min(p + 2, record_offset + record_size - 4)]
        if not tail or tail[0] != 0x00:
            raise ConversionError("record end")
        return bytes(out + tail.ljust(2, b"\0"))


# --- What python3-evtx makes of a record -------------------------------------

def value_description(sub):
    """A substituted value: its type and python3-evtx's text of it."""
    if isinstance(sub, nodes.NullTypeNode):
        return None
    kind = {
        nodes.WstringTypeNode: 0x01, nodes.StringTypeNode: 0x02, nodes.SignedByteTypeNode: 0x03,
        nodes.UnsignedByteTypeNode: 0x04, nodes.SignedWordTypeNode: 0x05, nodes.UnsignedWordTypeNode: 0x06,
        nodes.SignedDwordTypeNode: 0x07, nodes.UnsignedDwordTypeNode: 0x08, nodes.SignedQwordTypeNode: 0x09,
        nodes.UnsignedQwordTypeNode: 0x0A, nodes.FloatTypeNode: 0x0B, nodes.DoubleTypeNode: 0x0C,
        nodes.BooleanTypeNode: 0x0D, nodes.BinaryTypeNode: 0x0E, nodes.GuidTypeNode: 0x0F,
        nodes.SizeTypeNode: 0x10, nodes.FiletimeTypeNode: 0x11, nodes.SystemtimeTypeNode: 0x12,
        nodes.SIDTypeNode: 0x13, nodes.Hex32TypeNode: 0x14, nodes.Hex64TypeNode: 0x15,
    }.get(type(sub))
    if kind is None:
        raise ConversionError("value %s" % type(sub).__name__)
    return {"type": kind, "text": sub.string()}


class Expectation:
    """The tree of a record as python3-evtx parses it, with the reader's
    rules: an optional substitution of a null value drops its attribute, or
    its element when it is the element's last substitution; a substitution
    sets the element's value in place of what was there; a binary XML value
    puts its elements under the element."""

    def root(self, root):
        subs = root.substitutions()
        return self.elements(root.template(), subs)

    def elements(self, template, subs):
        out = []
        for child in template.children():
            if isinstance(child, nodes.OpenStartElementNode):
                out += self.element(child, subs)
        return out

    def element(self, node, subs):
        out = {"name": node.tag_name(), "attributes": [], "text": [], "children": []}
        keep = True
        for child in node.children():
            if isinstance(child, nodes.AttributeNode):
                value = child.attribute_value()
                name = child.attribute_name().string()
                if isinstance(value, nodes.ValueNode):
                    out["attributes"].append([name, {"type": 0x01, "text": value.children()[0].string()}])
                else:
                    sub = subs[value.index()]
                    if isinstance(sub, nodes.BXmlTypeNode):
                        raise ConversionError("binary XML attribute")
                    described = value_description(sub)
                    if described is None:
                        if isinstance(value, nodes.NormalSubstitutionNode):
                            raise ConversionError("normal substitution of null")
                        continue
                    out["attributes"].append([name, described])
            elif isinstance(child, nodes.OpenStartElementNode):
                out["children"] += self.element(child, subs)
            elif isinstance(child, nodes.ValueNode):
                out["text"].append({"type": 0x01, "text": child.children()[0].string()})
            elif isinstance(child, (nodes.NormalSubstitutionNode, nodes.ConditionalSubstitutionNode)):
                sub = subs[child.index()]
                if isinstance(sub, nodes.BXmlTypeNode):
                    out["children"] += self.root(sub._root)
                    keep = True
                    continue
                described = value_description(sub)
                if described is None:
                    if isinstance(child, nodes.NormalSubstitutionNode):
                        raise ConversionError("normal substitution of null")
                    keep = False
                    continue
                out["text"] = [described]
                keep = True
            elif isinstance(child, (nodes.CloseStartElementNode, nodes.CloseEmptyElementNode,
                                    nodes.CloseElementNode)):
                pass
            else:
                raise ConversionError("node %s" % type(child).__name__)
        return [out] if keep else []


def records(path):
    """(record number, chunk bytes, record offset in the chunk, record size,
    record) for each record of the file."""
    with evtx.Evtx(path) as log:
        for chunk in log.chunks():
            chunk_bytes = bytes(chunk._buf[chunk.offset():chunk.offset() + 0x10000])
            for record in chunk.records():
                yield record.record_num(), chunk_bytes, record.offset() - chunk.offset(), record.size(), record


def convert(chunk_bytes, record_offset, record_size):
    converter = Converter(chunk_bytes)
    document = converter.record(record_offset, record_size)
    return document, tuple(converter.shape)


def write_selection(output):
    os.makedirs(output, exist_ok=True)
    for name in os.listdir(output):
        os.remove(os.path.join(output, name))
    for log in LOGS:
        shapes = set()
        for number, chunk_bytes, offset, size, record in records(os.path.join(TESTDATA, log)):
            document, shape = convert(chunk_bytes, offset, size)
            if shape in shapes:
                continue
            shapes.add(shape)
            stem = os.path.join(output, "%s-%d" % (os.path.splitext(log)[0], number))
            with open(stem + ".bin", "wb") as handle:
                handle.write(document)
            with open(stem + ".json", "w") as handle:
                json.dump(Expectation().root(record.root()), handle, ensure_ascii=True, separators=(",", ":"))
                handle.write("\n")


def write_pack(path):
    with open(path, "wb") as handle:
        for number, chunk_bytes, offset, size, record in records(os.path.join(TESTDATA, "security.evtx")):
            document, shape = convert(chunk_bytes, offset, size)
            handle.write(struct.pack("<I", len(document)) + document)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pack", help="write every record of security.evtx to this file")
    arguments = parser.parse_args()
    if arguments.pack:
        write_pack(arguments.pack)
    else:
        write_selection(os.path.join(HERE, "records"))


if __name__ == "__main__":
    sys.exit(main())
