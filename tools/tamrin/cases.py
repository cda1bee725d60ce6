from e2e import COPYRIGHT, Case, Fixture, Input, Sparse, repository_file, version

HEAD = version("tamrin")
USAGE = (
    "Use tamrin to determine information about a Property List (plist) file.\n\n"
    "Usage: tamrin [ -o offset ] [ -s size ] [ -hvV ] source\n\n"
    "\tsource: the source file\n\n"
    "\t-h:     shows this help\n"
    "\t-o:     data offset (default is 0)\n"
    "\t-s:     size of data (default is the file size)\n"
    "\t-v:     verbose output to stderr\n"
    "\t-V:     print version\n"
    "\n"
)
CORPUS = "plist/tests/data/plistlib/"
UNREADABLE = "Unable to read property list.\n"
PARSE_FAILED = UNREADABLE + "sorrel_property_list_copy_from_byte_stream: unable to parse XML.\n"
OUT_OF_BOUNDS = UNREADABLE + "sorrel_property_list_copy_from_byte_stream: invalid byte stream size value out of bounds.\n"

DOCUMENT = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
            b'<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
            b'<plist version="1.0">\n<dict>\n\t<key>a</key>\n\t<integer>1</integer>\n</dict>\n</plist>\n')


def readable(name: str, args: list) -> Case:
    return Case(name, args, stdout=HEAD)


def unreadable(name: str, args: list, backtrace: str = "") -> Case:
    return Case(name, args, exit=1, stdout=HEAD, stderr=UNREADABLE + backtrace)


def dictionary(entries: int) -> bytes:
    return b"<plist><dict>" + b"<key>k</key><integer>1</integer>" * entries + b"</dict></plist>"


def nested(levels: int) -> bytes:
    return b"<a>" * levels + b"</a>" * levels


CASES = [
    Case("no arguments", [], exit=1, stdout=HEAD + USAGE, stderr="Missing source file.\n"),
    Case("help", ["-h"], stdout=HEAD + USAGE),
    Case("copyright", ["-V"], stdout=HEAD + COPYRIGHT),
    Case("unknown option", ["-x", "source"], exit=1, stdout=HEAD + USAGE,
         stderr="tamrin: invalid option -- 'x'\nInvalid argument: source\n"),
    Case("missing option argument", ["-s"], exit=1, stdout=HEAD + USAGE,
         stderr="tamrin: option requires an argument -- 's'\nInvalid argument: -s\n"),
    readable("property list", [Input("Info.plist", DOCUMENT)]),
    readable("verbose", ["-v", Input("Info.plist", DOCUMENT)]),
    readable("plistlib list with nested arrays and dictionaries", [Fixture(CORPUS + "06.plist")]),
    readable("plistlib list with an array at the top", [Fixture(CORPUS + "05.plist")]),
    readable("plistlib list without its final line feed",
             ["-s", str(len(repository_file(CORPUS + "00.plist")) - 1), Fixture(CORPUS + "00.plist")]),
    readable("range inside a larger file", ["-o", "7", "-s", str(len(DOCUMENT)), Input("wrapped", b"garbage" + DOCUMENT + b"garbage")]),
    readable("one and two trailing NUL bytes", [Input("nul", DOCUMENT + b"\0\0")]),
    readable("any root name, values never converted",
             [Input("values", b"<array><integer>abc</integer><data>***</data><real>x</real></array>")]),
    readable("9994 levels of nesting", [Input("deep", nested(9994))]),
    readable("4996 members of a dictionary in a plist", [Input("wide", dictionary(4996))]),
    unreadable("9995 levels of nesting", [Input("deep", nested(9995))], PARSE_FAILED[len(UNREADABLE):]),
    unreadable("4997 members of a dictionary in a plist", [Input("wide", dictionary(4997))], PARSE_FAILED[len(UNREADABLE):]),
    unreadable("three trailing NUL bytes", [Input("nul", DOCUMENT + b"\0\0\0")], PARSE_FAILED[len(UNREADABLE):]),
    unreadable("comment", [Input("comment", DOCUMENT.replace(b"<dict>", b"<dict><!-- c -->"))],
               PARSE_FAILED[len(UNREADABLE):]),
    unreadable("named entity", [Input("entity", DOCUMENT.replace(b"<key>a", b"<key>a&amp;b"))],
               PARSE_FAILED[len(UNREADABLE):]),
    unreadable("range ending inside an element", ["-s", str(len(DOCUMENT) - 20), Input("Info.plist", DOCUMENT)],
               PARSE_FAILED[len(UNREADABLE):]),
    unreadable("mismatched end tag", [Input("mismatch", b"<plist><dict></array></plist>")],
               "xml_parser: mismatch in tag name (dict != array).\n"
               "sorrel_property_list_copy_from_byte_stream: unable to parse XML.\n"),
    unreadable("empty attribute value", [Input("attribute", b"<plist version=''></plist>")],
               "sorrel_xml_attribute_initialize: invalid value length value out of bounds.\n"
               "sorrel_xml_tag_append_attribute: unable to create attribute.\n"
               "xml_parser: unable to append attribute.\n"
               "sorrel_property_list_copy_from_byte_stream: unable to parse XML.\n"),
    unreadable("one byte", [Input("one", b"<")], OUT_OF_BOUNDS[len(UNREADABLE):]),
    # Refused before a buffer is taken or a byte read, whatever the file holds.
    unreadable("above 134217726 bytes", [Sparse("large", 134217727)], OUT_OF_BOUNDS[len(UNREADABLE):]),
    unreadable("a size above 134217726 bytes on a small file", ["-s", "134217727", Input("Info.plist", DOCUMENT)],
               OUT_OF_BOUNDS[len(UNREADABLE):]),
    unreadable("134217726 bytes are read", [Sparse("zeros", 134217726, b"<plist>")], PARSE_FAILED[len(UNREADABLE):]),
    Case("offset without size", ["-o", "10", Input("Info.plist", DOCUMENT)], exit=1, stdout=HEAD,
         stderr="Unable to read from source file.\n"),
    Case("empty file", [Input("empty", b"")], exit=1, stdout=HEAD, stderr="Invalid source size value is zero.\n"),
    Case("negative size", ["-s", "-1", Input("Info.plist", DOCUMENT)], exit=1, stdout=HEAD,
         stderr="Invalid source size value exceeds maximum.\n"),
    Case("missing source", ["missing"], exit=1, stdout=HEAD,
         stderr="Unable to open source file.\n"
                "folio_file_open_with_error_code: no such file: missing.\n"
                "folio_file_open: unable to open file.\n"),
]
