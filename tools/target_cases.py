"""End-to-end cases that the decompression programs with a -t target or
hexadecimal dumps share (quintar, haldrun, trobel): the frame, the range
rules, the dumps, the target file and the failure path with its FAILURE line."""

from e2e import COPYRIGHT, Case, Input, dump, version


def target_usage(program: str, format_name: str, indent: int, flags: str, method_lines: str = "") -> str:
    return (
        f"Use {program} to decompress {format_name} compressed data.\n\n"
        f"Usage: {program} [ -d size ] [ -o offset ] [ -s size ]\n"
        f"{' ' * indent}[ -t target ] [ -{flags}hvV ] source\n\n"
        "\tsource: the source file\n\n"
        f"{method_lines}"
        "\t-d:     size of the decompressed data (default is 65536).\n"
        "\t-h:     shows this help\n"
        "\t-o:     data offset (default is 0)\n"
        "\t-s:     size of data (default is the file size)\n"
        "\t-t:     specify the target file to write the output data,\n"
        "\t        by default the data will be written to stdout in\n"
        "\t        hexadecimal representation\n"
        "\t-v:     verbose output to stderr\n"
        "\t-V:     print version\n"
        "\n"
    )


def starting(format_name: str, path: str, offset: int = 0) -> str:
    return f"Starting {format_name} decompression of: {path} at offset: {offset} (0x{offset & 0xFFFFFFFFFFFFFFFF:08x}).\n"


def frame_cases(program: str, format_name: str, usage: str, compressed: bytes, expected: bytes,
                failing: bytes, failure_backtrace: str, options=()) -> list:
    """compressed decompresses to expected (16 bytes or fewer of output, so
    that the dumps are single lines); failing fails with the backtrace when
    the output buffer is 2 bytes (-d 2)."""
    head = version(program)
    success = f"{format_name} decompression:\tSUCCESS\n"
    failure = f"{format_name} decompression:\tFAILURE\n"
    options = list(options)
    # quintar prints its "Uncompressed data:" heading on standard output.
    heading_out = program == "quintar"
    padding = b"\xee" * 7

    def delivered(path, data=compressed, offset=0):
        out = head + starting(format_name, path, offset) + ("Uncompressed data:\n" if heading_out else "") + success
        err = "Compressed data:\n" + dump(data) + ("" if heading_out else "Uncompressed data:\n") + dump(expected)
        return out, err

    out, err = delivered("data")
    out_range, err_range = delivered("data", compressed, 7)

    return [
        Case("no arguments", [], exit=1, stdout=head + usage, stderr="Missing source file.\n"),
        Case("help", ["-h"], stdout=head + usage),
        Case("copyright", ["-V"], stdout=head + COPYRIGHT),
        Case("unknown option", ["-x", "data"], exit=1, stdout=head + usage,
             stderr=f"{program}: invalid option -- 'x'\nInvalid argument: data\n"),
        Case("missing option argument", ["-t"], exit=1, stdout=head + usage,
             stderr=f"{program}: option requires an argument -- 't'\nInvalid argument: -t\n"),
        Case("dumps of input and output", options + [Input("data", compressed)], stdout=out, stderr=err),
        Case("range inside a file", options + ["-o", "7", "-s", str(len(compressed)), Input("data", padding + compressed + padding)],
             stdout=out_range, stderr=err_range),
        Case("offset without size reads the rest of the file", options + ["-o", "7", Input("data", padding + compressed)],
             stdout=out_range, stderr=err_range),
        Case("target file replaces an older, longer one", options + ["-t", "out", Input("data", compressed)],
             files=[Input("out", b"an older target, longer than the new output" * 3)],
             stdout=head + starting(format_name, "data") + success, outputs={"out": expected}),
        Case("decompression failure dumps the whole output buffer", options + ["-d", "2", Input("data", failing)], exit=1,
             stdout=head + starting(format_name, "data") + failure,
             stderr="Compressed data:\n" + dump(failing) + "Unable to decompress data.\n" + dump(b"\0\0") + failure_backtrace),
        Case("decompression failure with a target writes nothing", options + ["-d", "2", "-t", "out", Input("data", failing)],
             exit=1, stdout=head + starting(format_name, "data") + failure,
             stderr="Unable to decompress data.\n" + dump(b"\0\0") + failure_backtrace, absent=["out"]),
        Case("empty file", options + [Input("data", b"")], exit=1, stdout=head + failure,
             stderr=None),
        Case("negative size", options + ["-s", "-1", Input("data", compressed)], exit=1, stdout=head + failure,
             stderr="Invalid source size value exceeds maximum.\n"),
        Case("range beyond the file", options + ["-o", "100000", "-s", "1", Input("data", compressed)], exit=1,
             stdout=head + starting(format_name, "data", 100000) + failure, stderr=None),
        Case("unwritable target", options + ["-t", "missing/out", Input("data", compressed)], exit=1,
             stdout=head + starting(format_name, "data") + failure, stderr=None),
    ]
