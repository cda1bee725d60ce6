"""End-to-end cases that the decompression programs with a -t target or
hexadecimal dumps share (quintar, haldrun, trobel): the frame, the range
rules, the dumps, the target file and the failure path with its FAILURE line."""

from e2e import COPYRIGHT, Case, Input, Link, dump, version
from guarded_output_cases import Writer, guarded_output_cases
from replacement_cases import replacement_cases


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
    ] + safe_target_cases(program, format_name, compressed, expected, options)


def safe_target_cases(program: str, format_name: str, compressed: bytes, expected: bytes, options=()) -> list:
    """The target appears whole or not at all, and is never the source: the
    source as the target (by its name or through a link) is refused before it
    is read, a write that fails (a file size limit, whatever the action of
    its signal) leaves an older target as it was and no temporary file, and a
    planted link is replaced instead of followed; an older target is replaced
    as replacement_cases tells."""
    head = version(program)
    failure = f"{format_name} decompression:\tFAILURE\n"
    success = f"{format_name} decompression:\tSUCCESS\n"
    # quintar reports every failure of its target with one line.
    open_line = "Unable to write data.\n" if program == "quintar" else "Unable to open destination file.\n"
    write_lines = (
        "Unable to write data.\n"
        "folio_output_write_buffer: unable to write to file with error: File too large\n"
        "decompression_handle_write_data: unable to write to output file.\n"
        if program == "quintar" else
        "Unable to write to destination file.\n"
        "folio_output_write_buffer: unable to write to file with error: File too large\n")
    old = Input("out", b"the complete output of an earlier run")
    options = list(options)

    def failed(step: str, message: str) -> str:
        """Standard error of an output that fails at step ("check", "open"
        or "close") with message as its backtrace."""
        if program == "quintar":
            handle = {"check": "decompression_handle_check_target: unable to check target file.\n",
                      "open": "decompression_handle_write_data: unable to open output file.\n",
                      "close": "decompression_handle_write_data: unable to close output file.\n"}
            return open_line + message + handle.get(step, "")
        return ("Unable to close destination file.\n" if step == "close" else open_line) + message

    def refused(name, files=()):
        return Case(f"target {name} that is the source", options + ["-t", name, Input("data", compressed)], files=files,
                    exit=1, stdout=head + starting(format_name, "data") + failure,
                    stderr=failed("check", f"folio_output_check_destination: destination is the source file: {name}.\n"),
                    outputs={"data": compressed})

    return [
        refused("data"),
        refused("link", [Link("link", "data")]),
        refused("hard", [Link("hard", "data", hard=True)]),
        Case("a write that fails leaves the older target", options + ["-t", "out", Input("data", compressed)], files=[old],
             file_size_limit=1, exit=1, stdout=head + starting(format_name, "data") + failure, stderr=write_lines,
             outputs={"out": old.data}),
        Case("a file size limit fails the write under the default action of its signal",
             options + ["-t", "out", Input("data", compressed)], files=[old], file_size_limit=1, size_limit_signal=True,
             exit=1, stdout=head + starting(format_name, "data") + failure, stderr=write_lines, outputs={"out": old.data}),
        Case("a planted link is replaced, its target kept", options + ["-t", "out", Input("data", compressed)],
             files=[Input("victim", b"not the program's to write"), Link("out", "victim")],
             stdout=head + starting(format_name, "data") + success,
             outputs={"out": expected, "victim": b"not the program's to write"}),
    ] + replacement_cases(
        lambda folder: options + ["-t", folder + "out", Input("data", compressed)], lambda folder: folder + "out",
        expected, head + starting(format_name, "data") + success, head + starting(format_name, "data") + failure,
        # quintar's target is written by the decompression handle, which adds its own line.
        lambda message: failed("check", message)) + guarded_output_cases(Writer(
            args=lambda source, target: options + ["-t", target, source], target=lambda source, wanted: wanted,
            data=compressed, expected=expected,
            success=lambda source: head + starting(format_name, source) + success,
            failure=lambda source: head + starting(format_name, source) + failure, failed=failed))
