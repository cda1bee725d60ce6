#!/usr/bin/python3
"""Large and hostile binary XML documents (data-offsets layout, names inline
at their first use), for korvex's end-to-end cases and the memory benchmark
(bench/binxml.cpp):

    python3 binxml/tests/data/large_documents.py KIND [COUNT] > FILE

Kinds:
  arrays LEVELS [ITEMS]
                  template instances nested LEVELS deep, each an element read
                  again for the ITEMS (255) items of an array, so that every
                  level multiplies the tags by ITEMS (6 levels: two kilobytes
                  that ask for 255^6 tags)
  siblings N      N empty elements under one root, all sharing its name record
  attributes N    one element with N attributes sharing one name, each with a
                  one-character value text
  cdata N         one element with N one-character CDATA sections
  names ORDER M    M MiB (M a power of two): runs of CDATA whose characters
                  U+0001 hold a valid one-character name record at every other
                  offset, then elements that name C / 2 - 1 of those records
                  (C = 32768 per MiB) each in turn, in ORDER, then the last of
                  them again and again. ORDER: crowded (records whose
                  Fibonacci hash over a table of C slots falls in its first
                  quarter, so that a hash table by offset piles them into one
                  probe run), plain (ascending offsets) or descending
  array TYPE N [attributes]
                  one template whose element <Data> is read again for each of
                  the N items of one array substitution (in an attribute with
                  "attributes"): TYPE uint8 (the items 0, 1, 2 ...), ansi
                  (one-character strings "x") or utf16 (empty strings)
"""

import struct
import sys


class Writer:
    """Appends tokens; open and begin calls give the position of a size
    field that the matching close or end call fills in."""

    def __init__(self, base: int = 0):
        self.data = bytearray()
        self.base = base  # where data[0] lies in the document

    def position(self) -> int:
        return self.base + len(self.data)

    def raw(self, data: bytes) -> "Writer":
        self.data += data
        return self

    def u8(self, value: int) -> "Writer":
        return self.raw(struct.pack("<B", value))

    def u16(self, value: int) -> "Writer":
        return self.raw(struct.pack("<H", value))

    def u32(self, value: int) -> "Writer":
        return self.raw(struct.pack("<I", value))

    def patch_u32(self, at: int, value: int) -> None:
        struct.pack_into("<I", self.data, at - self.base, value)

    def name(self, text: str) -> "Writer":
        """A name offset and the record right after it."""
        self.u32(self.position() + 4).u32(0).u16(0).u16(len(text))
        return self.raw(text.encode("utf-16-le") + b"\0\0")

    def shared_name(self, offset: int) -> "Writer":
        """A name offset to a record read earlier."""
        return self.u32(offset)

    def fragment_header(self) -> "Writer":
        return self.raw(b"\x0f\x01\x01\x00")

    def open_element(self, text: str = "", shared: int = -1, attributes: bool = False) -> int:
        self.u8(0x41 if attributes else 0x01)
        size_field = self.position()
        self.u32(0)
        if shared >= 0:
            self.shared_name(shared)
        else:
            self.name(text)
        return size_field

    def close_element(self, size_field: int) -> "Writer":
        self.patch_u32(size_field, self.position() - size_field - 4)
        return self

    def end_element(self, size_field: int) -> "Writer":
        return self.u8(0x04).close_element(size_field)

    def value_text(self, text: str) -> "Writer":
        return self.u8(0x05).u8(0x01).u16(len(text)).raw(text.encode("utf-16-le"))

    def substitution(self, index: int) -> "Writer":
        return self.u8(0x0D).u16(index).u8(0)

    def begin_template_instance(self) -> int:
        """The instance token and the header of its inline definition."""
        self.u8(0x0C).u8(0).u32(0).u32(self.position() + 4).raw(bytes(20))
        size_field = self.position()
        self.u32(0)
        return size_field

    def end_definition(self, size_field: int) -> "Writer":
        self.patch_u32(size_field, self.position() - size_field - 4)
        return self

    def values(self, values: list) -> "Writer":
        """The values block: count, descriptors (size, type), data."""
        self.u32(len(values))
        for value_type, data in values:
            self.u16(len(data)).u8(value_type).u8(0)
        for _, data in values:
            self.raw(data)
        return self


def nested_instance(levels: int, items: bytes, base: int) -> bytes:
    """<L%0><n>%1</n></L>: the element is read again for each item of value 0
    (a uint8 array, type 0x84), and each pass reads value 1, the next
    level's instance, under its child; the innermost level is <L%0/>."""
    out = Writer(base)
    definition = out.begin_template_instance()
    out.fragment_header()
    element = out.open_element(f"l{levels}")
    out.u8(0x02).substitution(0)
    if levels > 1:
        child = out.open_element("n")
        out.u8(0x02).substitution(1).end_element(child)
    out.end_element(element).u8(0x00).end_definition(definition)
    if levels == 1:
        return bytes(out.values([(0x84, items)]).data)
    # The values block: count and two descriptors, then the array's items;
    # the nested instance follows them.
    inner_base = out.position() + 4 + 2 * 4 + len(items)
    inner = nested_instance(levels - 1, items, inner_base) + b"\x00"
    return bytes(out.values([(0x84, items), (0x21, inner)]).data)


def arrays(levels: int, items: int = 255) -> bytes:
    """<r>%0</r> with the nested instances as value 0, so that every pass of
    the outermost level has a parent to keep it."""
    out = Writer()
    out.fragment_header()
    definition = out.begin_template_instance()
    out.fragment_header()
    root = out.open_element("r")
    out.u8(0x02).substitution(0).end_element(root).u8(0x00).end_definition(definition)
    inner = nested_instance(levels, bytes(range(items)), out.position() + 4 + 4) + b"\x00"
    return bytes(out.values([(0x21, inner)]).u8(0x00).u8(0x00).data)


def siblings(count: int) -> bytes:
    """<r><e/><e/>...</r>: every <e> names the record of the first one."""
    out = Writer()
    out.fragment_header()
    root = out.open_element("r")
    out.u8(0x02)
    name = out.position() + 9  # past the token, its size and its name offset
    first = out.open_element("e")
    out.u8(0x03).close_element(first)
    for _ in range(count - 1):
        element = out.open_element(shared=name)
        out.u8(0x03).close_element(element)
    return bytes(out.end_element(root).u8(0x00).u8(0x00).data)


def attributes(count: int) -> bytes:
    """<r a="x" a="x" ...>: every attribute names the record of the first."""
    out = Writer()
    out.fragment_header()
    root = out.open_element("r", attributes=True)
    list_size = out.position()
    out.u32(0)
    name = out.position() + 5  # past the token and its name offset
    out.u8(0x06).name("a").value_text("x")
    for _ in range(count - 1):
        out.u8(0x06).shared_name(name).value_text("x")
    out.patch_u32(list_size, out.position() - list_size - 4)
    return bytes(out.u8(0x03).close_element(root).u8(0x00).u8(0x00).data)


def cdata(count: int) -> bytes:
    """<r><![CDATA[x]]>...</r>."""
    out = Writer()
    out.fragment_header()
    root = out.open_element("r")
    out.u8(0x02)
    section = b"\x07\x01\x00x\x00"
    out.raw(section * count)
    return bytes(out.end_element(root).u8(0x00).u8(0x00).data)


SLOTS_PER_MIB = 32768


def crowded(offsets: list, slots: int, count: int) -> list:
    """count offsets whose Fibonacci hash (the offset times 2^64 over the
    golden ratio, bits 32 and up) falls in the first quarter of a table of
    slots, the one nearest the table's start last: it lands at the far end
    of their probe run."""
    golden = 0x9E3779B97F4A7C15

    def home(offset: int) -> int:
        return ((offset * golden) % (1 << 64) >> 32) & (slots - 1)

    chosen = [offset for offset in offsets if home(offset) < slots // 4][:count]
    first = min(chosen, key=home)
    return [offset for offset in chosen if offset != first] + [first]


def names(order: str, mib: int) -> bytes:
    """<r>CDATA...<e/><e/>...</r>, each <e> naming a record inside the CDATA:
    with the root's, half as many names as a table of slots has."""
    slots = SLOTS_PER_MIB * mib
    count = slots // 2 - 1
    out = Writer()
    out.fragment_header()
    root = out.open_element("r")
    out.u8(0x02)
    # Sections of 0x8000 characters U+0001, 8 bytes per slot in all: every
    # record lies inside one section and takes 12 bytes (8 of header, the
    # character and its terminator).
    starts = []
    for _ in range(8 * slots // 0x10000):
        out.u8(0x07).u16(0x8000)
        starts.append(out.position())
        out.raw(b"\x01\x00" * 0x8000)
    offsets = [start + index for start in starts for index in range(0, 0x10000 - 12 + 1, 2)]
    if order == "crowded":
        offsets = crowded(offsets, slots, count)
    elif order == "descending":
        offsets = offsets[::-1]
    offsets = offsets[:count]
    assert len(offsets) == count
    # Elements of 10 bytes up to the size, less the root's end, the end of
    # file and the byte after it.
    for index in range(((mib << 20) - 3 - out.position()) // 10):
        element = out.open_element(shared=offsets[min(index, count - 1)])
        out.u8(0x03).close_element(element)
    return bytes(out.end_element(root).u8(0x00).u8(0x00).data)


def array(kind: str, count: int, where: str = "elements") -> bytes:
    """<E><Data>%0</Data></E>, or <E><Data n="%0"/></E>, with one array of
    count items."""
    items = {"uint8": (0x84, bytes(index & 0xFF for index in range(count))),
             "ansi": (0x82, b"x\0" * count),
             "utf16": (0x81, b"\0\0" * count)}[kind]
    out = Writer()
    out.fragment_header()
    definition = out.begin_template_instance()
    out.fragment_header()
    outer = out.open_element("E")
    out.u8(0x02)
    if where == "attributes":
        data = out.open_element("Data", attributes=True)
        list_size = out.position()
        out.u32(0).u8(0x06).name("n").substitution(0)
        out.patch_u32(list_size, out.position() - list_size - 4)
        out.u8(0x03).close_element(data)
    else:
        data = out.open_element("Data")
        out.u8(0x02).substitution(0).end_element(data)
    out.end_element(outer).u8(0x00).end_definition(definition)
    return bytes(out.values([items]).u8(0x00).u8(0x00).data)


KINDS = {"arrays": arrays, "siblings": siblings, "attributes": attributes, "cdata": cdata, "names": names,
         "array": array}


def main() -> int:
    kind, numbers = sys.argv[1], [int(argument) if argument.isdigit() else argument for argument in sys.argv[2:]]
    sys.stdout.buffer.write(KINDS[kind](*numbers))
    return 0


if __name__ == "__main__":
    sys.exit(main())
