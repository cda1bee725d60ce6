"""End-to-end cases of an output that another account may work against,
shared by every program that writes a file (the -t target of quintar,
haldrun, trobel and velcor; the destination named after the source of ombrel,
vospar, glenvo, norrak and fradel): a link that another user put under the
name is replaced, never followed; a replaced link gives no more access than
the file it led to; the source is refused under any name of its data (a
second node of its device, the file behind its loop device, the loop device
over it); the regular file of standard output is refused; a temporary file
that an append-only folder keeps is named. The cases that write run in both
forms of temporary file: unnamed, and a hidden name."""

from __future__ import annotations

import dataclasses
import os
import re
from dataclasses import dataclass
from typing import Callable

from e2e import Attributes, Case, Folder, Input, Link, Loop, matching

OTHER_USER = "nobody:nogroup"


@dataclass(frozen=True)
class Writer:
    """How a program that writes a file is run and what it prints."""

    # The arguments of a run that reads source and writes target.
    args: Callable[[str, str], list]
    # The name a run writes for source: wanted where the user names it (-t),
    # or the name the program makes from source.
    target: Callable[[str, str], str]
    data: bytes  # a source
    expected: bytes  # what a run writes from data
    success: Callable[[str], str]  # standard output of a run that succeeds, by source
    failure: Callable[[str], str]  # standard output of a run that fails, by source
    # Standard error of a run whose output fails at a step ("check", "open" or
    # "close") with the given backtrace.
    failed: Callable[[str, str], str]


def guarded_output_cases(writer: Writer) -> list:
    w = writer
    source = "data"
    out = w.target(source, "out")
    old = b"the complete output of an earlier run"
    # A loop device holds whole sectors.
    image = w.data + bytes(-len(w.data) % 4096)

    def refused(name: str, source: str, target: str, files: list, message: str, outputs: dict) -> Case:
        return Case(name, w.args(source, target), files=files, exit=1, stdout=w.failure(source),
                    stderr=w.failed("check", f"folio_output_check_destination: {message}: {target}.\n"),
                    outputs=outputs)

    writing = [
        Case("a link that another user put under the name is replaced, not followed", w.args(source, out),
             files=[Input(source, w.data), Link(out, "/dev/null", owner=OTHER_USER)], stdout=w.success(source),
             outputs={out: w.expected}, attributes={out: Attributes(owner="root:root")}),
        Case("a replaced link to an owner-only file gives an owner-only file", w.args(source, out),
             files=[Input(source, w.data), Input("private", b"private", mode=0o600), Link(out, "private")],
             stdout=w.success(source), outputs={out: w.expected, "private": b"private"},
             attributes={out: Attributes(mode=0o600)}),
    ]

    # An append-only folder takes the temporary file but lets it be neither
    # renamed nor removed.
    folder_source = "apdir/data"
    folder_out = w.target(folder_source, "apdir/out")
    hidden = re.escape(os.path.dirname(folder_out) + "/." + os.path.basename(folder_out)) + r"\.[A-Za-z0-9]{6}"
    before, after = w.failed(
        "close",
        f"folio_output_close: unable to put file in place: {folder_out} with error: Operation not permitted\n"
        "folio_output_close: unable to remove temporary file: \0 with error: Operation not permitted\n").split("\0")
    writing.append(
        Case("a temporary file that an append-only folder keeps is named", w.args(folder_source, folder_out),
             files=[Input(folder_source, w.data), Input(folder_out, old), Folder("apdir", 0o755, append_only=True)],
             exit=1, stdout=w.failure(folder_source), stderr=matching(re.escape(before) + hidden + re.escape(after)),
             outputs={folder_out: old}, left=[hidden]))

    second = w.target("disk", "second-node")
    behind = w.target("disk", "disk.img")
    over = w.target("disk.img", "disk")
    unchanged = {"disk.img": image}
    source_is = "destination is the source file"
    stream_is = "destination is the standard output or error"
    checked = [
        refused("a second node of the source device is the source", "disk", second,
                [Loop("disk.img", image, ("disk", second))], source_is, unchanged),
        refused("the file behind the source loop device is the source", "disk", behind,
                [Loop("disk.img", image, ("disk",))] + ([Link(behind, "disk.img")] if behind != "disk.img" else []),
                source_is, unchanged),
        refused("the loop device over the source file is the source", "disk.img", over,
                [Loop("disk.img", image, (over,))], source_is, unchanged),
        dataclasses.replace(refused("the file of standard output is refused", source, out, [Input(source, w.data)],
                                    stream_is, {}), stdout_file=out),
    ]
    if out == "out":
        # Named as /dev/stdout, with standard output sent to a file.
        checked.append(dataclasses.replace(
            refused("/dev/stdout as the target, standard output in a file, is refused", source, "/dev/stdout",
                    [Input(source, w.data)], stream_is, {}), stdout_file="out"))

    return writing + checked + [
        dataclasses.replace(case, name=case.name + ", with a hidden temporary name", hidden_temporary_name=True)
        for case in writing
    ]
