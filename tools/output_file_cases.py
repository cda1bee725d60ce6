"""End-to-end cases that every program writing a file named after its source
shares (ombrel, vospar, glenvo, norrak and fradel): the frame, the size and
offset rules, the destination name and the destination file."""

from e2e import COPYRIGHT, Case, Input, Link, version
from guarded_output_cases import Writer, guarded_output_cases
from replacement_cases import replacement_cases


def usage_text(program: str, what: str, method_options: str = "", method_lines: str = "") -> str:
    return (
        f"Use {program} to decompress data as {what} compressed data.\n\n"
        f"Usage: {program} [ -o offset ] [ -s size ] [ -{method_options}hvV ] source\n\n"
        "\tsource: the source file\n\n"
        f"{method_lines}"
        "\t-h:     shows this help\n"
        "\t-o:     data offset (default is 0)\n"
        "\t-s:     size of data (default is the file size)\n"
        "\t-v:     verbose output to stderr\n"
        "\t-V:     print version\n"
        "\n"
    )


def frame_cases(program: str, usage: str, success: str, compressed: bytes, expected: bytes,
                failing: bytes, failure_backtrace: str, verbose_stderr="") -> list:
    """The cases of the shared steps, given one input that decompresses to
    expected (printing verbose_stderr with -v) and one that fails with the
    given backtrace."""
    head = version(program)
    suffix = f".{program}ed"
    # 118 characters and the suffix make 127: the longest name that fits 128 bytes with its NUL.
    longest = "n" * (128 - 1 - len(suffix))
    padding = b"\xee" * 7

    return [
        Case("no arguments", [], exit=1, stdout=head + usage, stderr="Missing source file.\n"),
        Case("help", ["-h"], stdout=head + usage),
        Case("copyright", ["-V"], stdout=head + COPYRIGHT),
        Case("help after other options", ["-v", "-o", "3", "-h"], stdout=head + usage),
        Case("unknown option", ["-x", "source"], exit=1, stdout=head + usage,
             stderr=f"{program}: invalid option -- 'x'\nInvalid argument: source\n"),
        Case("missing option argument", ["-s"], exit=1, stdout=head + usage,
             stderr=f"{program}: option requires an argument -- 's'\nInvalid argument: -s\n"),
        Case("whole file", [Input("data", compressed)], stdout=head + success,
             outputs={"data" + suffix: expected}),
        Case("verbose, and operands after the source are ignored", ["-v", Input("data", compressed), "more", "-h"],
             stdout=head + success, stderr=verbose_stderr, outputs={"data" + suffix: expected}),
        Case("range inside a file", ["-o", "7", "-s", str(len(compressed)), Input("data", padding + compressed + padding)],
             stdout=head + success, outputs={"data" + suffix: expected}),
        Case("numbers convert as atol does", ["-o", "7 bytes", "-s", f"{len(compressed)}kb", Input("data", padding + compressed)],
             stdout=head + success, outputs={"data" + suffix: expected}),
        # Without -s the whole file size is read from the offset, so the read comes up short.
        Case("offset without size", ["-o", "7", Input("data", padding + compressed)], exit=1, stdout=head,
             stderr="Unable to read from source file.\n", absent=["data" + suffix]),
        Case("range beyond the file", ["-o", "100000", "-s", "1", Input("data", compressed)], exit=1, stdout=head,
             stderr="Unable to read from source file.\n"),
        Case("empty file", [Input("data", b"")], exit=1, stdout=head, stderr="Invalid source size value is zero.\n"),
        Case("negative size", ["-s", "-1", Input("data", compressed)], exit=1, stdout=head,
             stderr="Invalid source size value exceeds maximum.\n"),
        # 16 times the size must stay within 63 bits: 2^59 is refused, 2^59 - 1 only fails to allocate.
        Case("size of 2^59", ["-s", str(2 ** 59), Input("data", compressed)], exit=1, stdout=head,
             stderr="Invalid source size value exceeds maximum.\n"),
        Case("size of 2^59 - 1", ["-s", str(2 ** 59 - 1), Input("data", compressed)], exit=1, stdout=head,
             stderr="Unable to create buffer.\n"),
        Case("missing source", ["missing"], exit=1, stdout=head,
             stderr="Unable to open source file.\n"
                    "folio_file_open_with_error_code: no such file: missing.\n"
                    "folio_file_open: unable to open file.\n"),
        Case("destination name of 127 characters", [Input(longest, compressed)], stdout=head + success,
             outputs={longest + suffix: expected}),
        Case("destination name of 128 characters", [Input(longest + "n", compressed)], exit=1, stdout=head,
             stderr="Unable to set destination filename.\n", absent=[longest + "n" + suffix]),
        Case("decompression failure", [Input("data", failing)], exit=1, stdout=head,
             stderr="Unable to decompress data.\n" + failure_backtrace, absent=["data" + suffix]),
        # An older, longer destination must not keep its tail.
        Case("older destination is truncated", [Input("data", compressed)], stdout=head + success,
             files=[Input("data" + suffix, expected + b"old tail" * 100)], outputs={"data" + suffix: expected}),
    ] + safe_output_cases(program, success, compressed, expected)


def safe_output_cases(program: str, success: str, compressed: bytes, expected: bytes) -> list:
    """The destination appears whole or not at all, and is never the source:
    a destination name that links to the source is refused before the source
    is read, a write that fails (a file size limit, whatever the action of
    its signal) leaves an older destination as it was and no temporary file,
    and a planted link is replaced instead of followed; an older destination
    is replaced as replacement_cases tells."""
    head = version(program)
    destination = f"data.{program}ed"
    old = Input(destination, b"the complete output of an earlier run")
    write_failure = ("Unable to write to destination file.\n"
                     "folio_output_write_buffer: unable to write to file with error: File too large\n")

    def refused(link):
        return Case(f"destination that is the source through a {'hard' if link.hard else 'symbolic'} link",
                    [Input("data", compressed)], files=[link], exit=1, stdout=head,
                    stderr="Unable to open destination file.\n"
                    f"folio_output_check_destination: destination is the source file: {destination}.\n",
                    outputs={"data": compressed})

    return [
        refused(Link(destination, "data")),
        refused(Link(destination, "data", hard=True)),
        Case("a write that fails leaves the older destination", [Input("data", compressed)], files=[old],
             file_size_limit=1, exit=1, stdout=head, stderr=write_failure, outputs={destination: old.data}),
        Case("a file size limit fails the write under the default action of its signal", [Input("data", compressed)],
             files=[old], file_size_limit=1, size_limit_signal=True, exit=1, stdout=head, stderr=write_failure,
             outputs={destination: old.data}),
        Case("a planted link is replaced, its target kept", [Input("data", compressed)],
             files=[Input("victim", b"not the program's to write"), Link(destination, "victim")],
             stdout=head + success, outputs={destination: expected, "victim": b"not the program's to write"}),
    ] + replacement_cases(
        lambda folder: [Input(folder + "data", compressed)], lambda folder: f"{folder}data.{program}ed", expected,
        head + success, head, lambda message: "Unable to open destination file.\n" + message) + guarded_output_cases(Writer(
            args=lambda source, target: [source], target=lambda source, wanted: f"{source}.{program}ed",
            data=compressed, expected=expected, success=lambda source: head + success, failure=lambda source: head,
            failed=lambda step, message:
                ("Unable to close destination file.\n" if step == "close" else "Unable to open destination file.\n")
                + message))
