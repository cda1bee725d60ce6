import importlib.util
import os

from e2e import COPYRIGHT, REPOSITORY, Case, Fixture, Input, Sparse, repository_file, version

HEAD = version("korvex")
USAGE = (
    "Use korvex to determine information about a Windows Event Log binary XML document file.\n\n"
    "Usage: korvex [ -o offset ] [ -s size ] [ -hvV ] source\n\n"
    "\tsource: the source file\n\n"
    "\t-h:     shows this help\n"
    "\t-o:     data offset (default is 0)\n"
    "\t-s:     size of data (default is the file size)\n"
    "\t-v:     verbose output to stderr\n"
    "\t-V:     print version\n"
    "\n"
)
# Real records made standalone by binxml/tests/data/make_records.py.
RECORDS = "binxml/tests/data/records/"
RECORD = RECORDS + "security-51.bin"
RECORD_DATA = repository_file(RECORD)
# The record: fragment header, template instance token (at 4), its
# definition (at 14, data size at 34, body at 38), values block, end of file
# and one byte.
DEFINITION_SIZE = int.from_bytes(RECORD_DATA[34:38], "little")
VALUES = 38 + DEFINITION_SIZE

UNREADABLE = "Unable to read XML document.\n"
READ = "kestrel_xml_document_read: unable to read XML document.\n"
TOP = "kestrel_xml_document_read_with_template_values: "
INSTANCE = (
    "kestrel_xml_document_read_fragment: unable to read document template instance.\n"
    + TOP + "unable to read fragment header.\n" + READ
)


def readable(name: str, args: list) -> Case:
    return Case(name, args, stdout=HEAD)


def unreadable(name: str, args: list, backtrace: str) -> Case:
    return Case(name, args, exit=1, stdout=HEAD, stderr=UNREADABLE + backtrace)


def cut(size: int) -> Input:
    return Input("cut.bin", RECORD_DATA[:size])


CASES = [
    Case("no arguments", [], exit=1, stdout=HEAD + USAGE, stderr="Missing source file.\n"),
    Case("help", ["-h"], stdout=HEAD + USAGE),
    Case("help before other options", ["-h", "-o", "1", "source"], stdout=HEAD + USAGE),
    Case("copyright", ["-V"], stdout=HEAD + COPYRIGHT),
    Case("copyright before other options", ["-V", "-x"], stdout=HEAD + COPYRIGHT),
    Case("unknown option", ["-x", "source"], exit=1, stdout=HEAD + USAGE,
         stderr="korvex: invalid option -- 'x'\nInvalid argument: source\n"),
    Case("missing option argument", ["-s"], exit=1, stdout=HEAD + USAGE,
         stderr="korvex: option requires an argument -- 's'\nInvalid argument: -s\n"),
]

# Every converted record is a readable document.
CASES += [
    readable("record " + name, [Fixture(RECORDS + name)])
    for name in sorted(os.listdir(os.path.join(REPOSITORY, RECORDS))) if name.endswith(".bin")
]

CASES += [
    readable("verbose", ["-v", Fixture(RECORD)]),
    readable("size 0 reads the whole file", ["-s", "0", Fixture(RECORD)]),
    readable("offset that is not a number reads from 0", ["-o", "abc", Fixture(RECORD)]),
    # Offsets in the document are relative to the range.
    readable("range inside a larger file",
             ["-o", "5", "-s", str(len(RECORD_DATA)), Input("wrapped", b"\xff" * 5 + RECORD_DATA + b"\xff" * 3)]),
    readable("bytes after the end of file are not read", [Input("padded", RECORD_DATA + b"\x10\x40")]),
    unreadable("end of file in the last byte", [cut(len(RECORD_DATA) - 1)],
               TOP + "invalid binary XML document data size value too small.\n" + READ),
    unreadable("values block up to the last byte", [cut(len(RECORD_DATA) - 2)],
               "kestrel_xml_document_read_template_instance_values: invalid template values data size value out of bounds.\n"
               "kestrel_xml_document_read_template_instance: unable to read document template instance values.\n"
               + INSTANCE),
    unreadable("values block without its count", [cut(VALUES + 2)],
               "kestrel_xml_document_read_template_instance_values: invalid binary data size value out of bounds.\n"
               "kestrel_xml_document_read_template_instance: unable to read document template instance values.\n"
               + INSTANCE),
    unreadable("range inside the template definition", [cut(100)],
               "kestrel_xml_document_read_template_instance: invalid template definition data size value out of bounds.\n"
               + INSTANCE),
    unreadable("range inside the fragment header", [cut(3)],
               "kestrel_xml_document_read_fragment_header: invalid binary XML document data size value too small.\n"
               "kestrel_xml_document_read_fragment: unable to read fragment header.\n"
               + TOP + "unable to read fragment header.\n" + READ),
    unreadable("not binary XML", [Input("text", b"<Event/>\n")],
               "kestrel_xml_token_read: unsupported binary XML token type: 0x3c.\n"
               + TOP + "unable to read binary XML token.\n" + READ),
    # Refused before a buffer is taken or a byte read.
    unreadable("above 4 GiB", [Sparse("large", 0x100000001)],
               TOP + "invalid binary XML document data size value exceeds maximum.\n"),
    unreadable("a size above 4 GiB on a small file", ["-s", str(0x100000000), Fixture(RECORD)],
               TOP + "invalid binary XML document data size value exceeds maximum.\n"),
    Case("offset without size", ["-o", "10", Fixture(RECORD)], exit=1, stdout=HEAD,
         stderr="Unable to read from source file.\n"),
    Case("empty file", [Input("empty", b"")], exit=1, stdout=HEAD, stderr="Invalid source size value is zero.\n"),
    Case("negative size", ["-s", "-1", Fixture(RECORD)], exit=1, stdout=HEAD,
         stderr="Invalid source size value exceeds maximum.\n"),
    Case("missing source", ["missing"], exit=1, stdout=HEAD,
         stderr="Unable to open source file.\n"
                "folio_file_open_with_error_code: no such file: missing.\n"
                "folio_file_open: unable to open file.\n"),
]

def generator(path: str):
    """A document generator of the repository, by its path from the top."""
    found = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], os.path.join(REPOSITORY, path))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


# Ranges that ask for far more than they hold (binxml/tests/data/large_documents.py):
# the read stops at its budget, in proportion to the range, bytes after the
# end of file included.
large_documents = generator("binxml/tests/data/large_documents.py")


def over_budget(stderr: bytes):
    """The failure lines of a read that ran out of its budget, wherever in
    the tree that happened."""
    lines = stderr.decode().splitlines()
    if lines[:1] != ["Unable to read XML document."] or len(lines) < 4:
        return "not the read's failure lines:\n" + stderr.decode()
    if not lines[1].endswith(": invalid number of XML tags value exceeds maximum."):
        return "the first failure is not the budget's: " + lines[1]
    if lines[-3:] != ["kestrel_xml_document_read_fragment: unable to read document template instance.",
                      TOP + "unable to read fragment header.", READ.rstrip("\n")]:
        return "not the read's last lines:\n" + "\n".join(lines[-3:])
    return None


CASES += [
    # Six levels of 255 items: 255^6 tags from two kilobytes.
    Case("arrays read again, with 64 KiB of zero bytes after them",
         [Input("arrays", large_documents.arrays(6) + bytes(64 << 10))], exit=1, stdout=HEAD, stderr=over_budget),
    # A valid document of three levels of 130 items: 2.2 million tags.
    Case("a valid document larger than its budget, with 128 KiB of zero bytes after it",
         [Input("valid", large_documents.arrays(3, 130) + bytes(128 << 10))], exit=1, stdout=HEAD, stderr=over_budget),
    # The same at two levels: 17,000 tags, well within.
    readable("a valid document within its budget", [Input("valid", large_documents.arrays(2, 130))]),
    readable("a million siblings that share one name", [Input("siblings", large_documents.siblings(1000000))]),
]

CASES += [
    # Elements naming records that a hash by offset would pile into one
    # probe run, and records first named in descending order: every lookup
    # takes the same time whatever the offsets (the whole read well under
    # 2 s under the sanitizer build; a lookup by probing took 38 s).
    Case(f"elements naming {order} records", [Input("names", large_documents.names(order, 4))], stdout=HEAD,
         timeout=15)
    for order in ("crowded", "descending")
]

CASES += [
    # Arrays of the size a 64 KiB chunk holds, each item a tag of its own.
    readable(f"an array of {count} {kind} items in {where}",
             [Input("array", large_documents.array(kind, count, where))])
    for kind, count, where in [("uint8", 64000, "elements"), ("uint8", 62000, "attributes"),
                               ("ansi", 31000, "elements"), ("utf16", 31000, "elements")]
]

# Documents far below a chunk whose tree copies the same bytes many times
# (copying_documents.py): 2,100 elements each copying a different name of
# 16 KiB (23,140 bytes that ask for about 35 MB) and 1,200 elements each
# copying one value of 32,000 bytes (50,088 bytes, 38 MB) pass the allowance
# of about 34 MiB; a tenth as many read.
copying_documents = generator("tools/korvex/copying_documents.py")
COPIED_NAMES = (
    "kestrel_xml_document_read_element: invalid number of XML tags value exceeds maximum.\n"
    "kestrel_xml_document_read_element: unable to read element.\n"
    "kestrel_xml_document_read_fragment: unable to read element.\n"
    + TOP + "unable to read fragment header.\n" + READ
)
COPIED_VALUE = (
    "kestrel_xml_document_substitute_template_value: invalid number of XML tags value exceeds maximum.\n"
    "kestrel_xml_document_read_normal_substitution: unable to substitute template value.\n"
    "kestrel_xml_document_read_element: unable to read normal substitution.\n"
    "kestrel_xml_document_read_element: unable to read element.\n"
    "kestrel_xml_document_read_template_instance: unable to read element.\n"
    + INSTANCE
)
COPIES = {"names": "naming overlapping records of 0x2020 characters",
          "value": "substituting one value of 16000 characters"}
CASES += [
    Case(f"{count} elements {COPIES[kind]}", [Input(kind, copying_documents.KINDS[kind](count))],
         exit=1 if backtrace else 0, stdout=HEAD, stderr=UNREADABLE + backtrace if backtrace else "")
    for kind, count, backtrace in [("names", 2100, COPIED_NAMES), ("names", 210, ""),
                                   ("value", 1200, COPIED_VALUE), ("value", 120, "")]
]
