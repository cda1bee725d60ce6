"""End-to-end cases of an output that another account may work against,
shared by every program that writes a file (the -t target of quintar,
haldrun, trobel and velcor; the destination named after the source of ombrel,
vospar, glenvo, norrak and fradel): a link that another user put under the
name, or anywhere on the chain of links the name leads through, is replaced,
never followed; a replaced link gives no more access than the file it led
to; the source is refused under any name or layer of its data (a second node
of its device, the file behind its loop device, the loop device over it,
loop devices stacked on loop devices, the device and the image under a
mounted file system, a new file on a file system mounted from the source);
the regular file of standard output is refused; the -t target may be one of
the process's own descriptors (/dev/fd/1 to a pipe); a temporary file that
an append-only folder keeps is named. The cases that write run in both forms
of temporary file: unnamed, and a hidden name. The layers that the kernel
stacks out of plain sight (btrfs, overlays, an image whose name is gone or
hidden) follow, from layered_output_cases."""

from __future__ import annotations

import dataclasses
import os
import re
from dataclasses import dataclass
from typing import Callable, Optional

from e2e import Attributes, Case, Folder, Input, Link, Loop, Mounted, matching
from layered_output_cases import layered_output_cases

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


def interleaved(text: str, data: bytes) -> Callable[[bytes], Optional[str]]:
    """Standard output that is text with data written into it whole at some
    point: what the program printed, buffered or not, and the output file
    written to the same pipe."""
    printed = text.encode("utf-8")

    def check(actual: bytes) -> Optional[str]:
        for start in range(len(printed) + 1):
            if actual == printed[:start] + data + printed[start:]:
                return None
        return f"not {printed!r} with {data!r} written into it: {actual!r}"
    return check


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
        # Root's own link leads through another user's link to a device.
        Case("a chain of links through another user's link is replaced, not followed", w.args(source, out),
             files=[Input(source, w.data), Folder("run3", 0o777), Loop("victim.img", image, ("victim",)),
                    Link(out, "run3/out.bin"), Link("run3/out.bin", "../victim", owner=OTHER_USER)],
             stdout=w.success(source), outputs={out: w.expected, "victim.img": image},
             attributes={out: Attributes(owner="root:root")}),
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

    # Loop devices stacked on a loop device over the image, the source and
    # the target on different layers (a target's name, where the program
    # makes it from the source, is made a node of the device in question).
    upper = w.target("disk", "upper")
    lower = w.target("upper", "disk")
    bottom = w.target("upper", "disk.img")
    checked += [
        refused("a loop device over a loop device over the source file is the source", "disk.img",
                w.target("disk.img", "upper"),
                [Loop("disk.img", image, ("disk",)), Loop("disk", None, (w.target("disk.img", "upper"),))],
                source_is, unchanged),
        refused("a loop device over the source loop device is the source", "disk", upper,
                [Loop("disk.img", image, ("disk",)), Loop("disk", None, (upper,))], source_is, unchanged),
        refused("the loop device under the source loop device is the source", "upper", lower,
                [Loop("disk.img", image, (lower,)), Loop(lower, None, ("upper",))], source_is, unchanged),
        refused("the file at the bottom of stacked loop devices is the source", "upper", bottom,
                [Loop(bottom, image, ("disk",)), Loop("disk", None, ("upper",))], source_is, {bottom: image}),
    ]

    # An ext4 file system in fs.img, mounted at mnt from a loop device.
    evidence = "mnt/evidence.bin"
    on_device = w.target("mnt/fsdev", "mnt/out")
    checked += [
        refused("the device that holds the source's file system is the source", evidence,
                w.target(evidence, "fsdev"),
                [Mounted("fs.img", "mnt", {"evidence.bin": w.data}, (w.target(evidence, "fsdev"),))],
                source_is, {evidence: w.data}),
        refused("a new file on the file system mounted from the source device is the source", "mnt/fsdev", on_device,
                [Mounted("fs.img", "mnt", {}, ("mnt/fsdev",))], source_is, {}),
    ]
    if out == "out":
        checked += [
            refused("the image under the source's file system is the source", evidence, "fs.img",
                    [Mounted("fs.img", "mnt", {"evidence.bin": w.data})], source_is, {evidence: w.data}),
            # Named as /dev/stdout or /dev/fd/1, with standard output sent to a file.
            dataclasses.replace(
                refused("/dev/stdout as the target, standard output in a file, is refused", source, "/dev/stdout",
                        [Input(source, w.data)], stream_is, {}), stdout_file="out"),
            dataclasses.replace(
                refused("/dev/fd/1 as the target, standard output in a file, is refused", source, "/dev/fd/1",
                        [Input(source, w.data)], stream_is, {}), stdout_file="out"),
        ]
        # A descriptor of the process's own, as bash's >(command) hands one
        # over: the output goes into the pipe of standard output, in among
        # what the program prints there. No temporary file is made, and a
        # /proc hidden from the program would hide the descriptor too.
        checked += [
            Case(f"{name} as the target writes into the pipe of standard output", w.args(source, name),
                 files=[Input(source, w.data)], stdout=interleaved(w.success(source), w.expected))
            for name in ("/dev/fd/1", "/proc/self/fd/1")
        ]

    # The layers cost a file system or a stack of loop devices a case: the
    # programs that take -t run them, and of those that name their output
    # after the source, ombrel.
    layered = layered_output_cases(w, layers=out in ("out", "data.ombreled"))

    return writing + checked + [
        dataclasses.replace(case, name=case.name + ", with a hidden temporary name", hidden_temporary_name=True)
        for case in writing
    ] + layered
