"""End-to-end cases of an output whose destination lies on a layer of the
source's data that the kernel stacks out of plain sight, shared by the
programs that write a file (see guarded_output_cases): the source on a btrfs,
on an overlay (its lower folder on an ext4 and its upper on a tmpfs, or both
on one ext4), on an ext4 whose image has lost its name, whose image's folder
is hidden from the program in a mount namespace of its own, or is closed to
a user of the disk group; loop devices stacked deeper than the programs
follow (they refuse what they cannot tell). Besides: a device in use is
refused; a folder, a socket or a descriptor that is not open is refused
before the source is read; and the everyday outputs go on being written (a
new file on those file systems, a loop device that nothing mounts, written
in place, and /dev/null)."""

from __future__ import annotations

import os

from e2e import Case, Folder, Input, Link, Loop, Mounted, Overlay, Socket, Tmpfs, Unlinked

SOURCE_IS = "destination is the source file"
# Loop devices one on another over one image: past the depth that the
# programs follow down, with a margin.
STACKED = 34


def layered_output_cases(writer, layers: bool) -> list:
    """The cases of writer (a guarded_output_cases.Writer). The layers, each
    of which costs a file system or a stack of loop devices, run only where
    layers is set."""
    w = writer
    # A program that names its output after the source cannot be handed a
    # name: a node, a link or a folder stands at the name it makes instead.
    named = w.target("data", "out") != "out"

    def aimed(source: str, wanted: str) -> list:
        """A link from the name the run writes for source to wanted, where
        the two differ."""
        target = w.target(source, wanted)
        if target == wanted:
            return []
        return [Link(target, os.path.relpath(wanted, os.path.dirname(target) or "."))]

    def refused(name: str, source: str, wanted: str, files: list, outputs: dict, message: str = SOURCE_IS,
                **extra) -> Case:
        target = w.target(source, wanted)
        return Case(name, w.args(source, target), files=files, exit=1, stdout=w.failure(source),
                    stderr=w.failed("check", f"folio_output_check_destination: {message}: {target}.\n"),
                    outputs=outputs, **extra)

    def written(name: str, source: str, wanted: str, files: list, left=()) -> Case:
        target = w.target(source, wanted)
        return Case(name, w.args(source, target), files=files, stdout=w.success(source),
                    outputs={target: w.expected, source: w.data}, left=left)

    cases = everyday(w, named, refused, written)
    if layers:
        cases += btrfs_cases(w, named, aimed, refused, written)
        cases += overlay_cases(w, named, aimed, refused, written)
        cases += hidden_image_cases(w, aimed, refused)
        cases += [deep_stack_case(w)]
    return cases


def everyday(w, named: bool, refused, written) -> list:
    """A device in use; the targets refused before the source is read; a
    loop device that nothing mounts, written in place; /dev/null."""
    source = "data"
    kept = {source: w.data}
    in_use = w.target(source, "L")

    def early(name: str, wanted: str, item, line: str) -> Case:
        target = w.target(source, wanted)
        return Case(name, w.args(source, target), files=[Input(source, w.data)] + ([item(target)] if item else []),
                    exit=1, stdout=w.failure(source),
                    stderr=w.failed("check", f"folio_output_check_destination: {line.format(target)}\n"), outputs=kept)

    # Whole sectors, more than the output, that the output overwrites at the start.
    filler = b"\xee" * ((len(w.expected) // 4096 + 1) * 4096)
    in_place = w.target(source, "disk")
    cases = [
        refused("a loop device whose file system is mounted is a device in use", source, "L",
                [Input(source, w.data), Mounted("fs.img", "mnt", {}, (in_use,))], kept,
                message="destination is a device in use"),
        early("a folder as the target is refused before the source is read", "some-folder",
              lambda target: Folder(target, 0o755), "unable to open file: {} with error: Is a directory"),
        early("a socket as the target is refused before the source is read", "a-socket", Socket,
              "unable to open file: {} with error: No such device or address"),
        Case("a loop device that nothing mounts is written in place", w.args(source, in_place),
             files=[Input(source, w.data), Loop("disk.img", filler, (in_place,))], stdout=w.success(source),
             outputs={in_place: w.expected + filler[len(w.expected):], source: w.data}),
    ]
    if not named:
        cases += [
            early("a descriptor that is not open as the target is refused before the source is read",
                  "/proc/self/fd/999", None, "no such file: {}."),
            Case("/dev/null as the target", w.args(source, "/dev/null"), files=[Input(source, w.data)],
                 stdout=w.success(source), outputs=kept),
        ]
    return cases


def btrfs_cases(w, named: bool, aimed, refused, written) -> list:
    """A btrfs made in bt.img, mounted at bt from a loop device L; btrfs
    gives its files a device number of its own, not the loop device's."""
    evidence = "bt/evidence.bin"

    def btrfs(files=None, nodes=()):
        return Mounted("bt.img", "bt", {"evidence.bin": w.data} if files is None else files, nodes, type="btrfs")

    # The source device: a node in the case's folder, or in the file system,
    # so that the name made after it is a new file there.
    device = "bt/L" if named else "L"
    cases = [
        refused("a node of the loop device under the source's btrfs is the source", evidence, "L",
                [btrfs(nodes=(w.target(evidence, "L"),))], {evidence: w.data}),
        refused("the image under the source's btrfs is the source", evidence, "bt.img",
                [btrfs()] + aimed(evidence, "bt.img"), {evidence: w.data}),
        refused("a new file on the btrfs mounted from the source device is the source", device, "bt/out.bin",
                [btrfs(files={}, nodes=(device,))], {}),
        written("a new file beside a source on btrfs", evidence, "bt/out.bin", [btrfs()]),
    ]
    if not named:
        cases.append(written("a source on btrfs written to a new file in the case's folder", evidence, "out",
                             [btrfs()]))
    return cases


def overlay_cases(w, named: bool, aimed, refused, written) -> list:
    """An overlay at ov whose lower folder is on an ext4 (img2, loop device
    L2) and whose upper and work folders are on a tmpfs; one at ov2 whose
    folders are all on one ext4 (img1, loop device L0); a tmpfs at tm. An
    overlay's files have its own device number, neither layer's."""
    apart, together = "ov/ev.bin", "ov2/ev.bin"

    def over_tmpfs():
        return [Mounted("img2", "m2", {}, ("L2",)), Tmpfs("up"),
                Overlay("m2/lower", "up/upper", "up/work", "ov", {"ev.bin": w.data})]

    def over_ext4(nodes=()):
        return [Mounted("img1", "m1", {}, nodes), Overlay("m1/lower", "m1/upper", "m1/work", "ov2", {"ev.bin": w.data})]

    # The source device under ov2, for a program that names its output
    # after it, is seen through the overlay.
    device, node = ("ov2/L0", "m1/lower/L0") if named else ("L0", "L0")
    # A new file on ov is written in its upper folder.
    upper = [r"up/upper/.*", r"up/work/.*"]
    on_tmpfs = "tm/ev.bin"
    tmpfs = [Tmpfs("tm", {"ev.bin": w.data})]
    cases = [
        refused("the loop device under an overlay's lower folder is the source", apart, "L2",
                over_tmpfs() + aimed(apart, "L2"), {apart: w.data}),
        refused("the image under an overlay's lower folder is the source", apart, "img2",
                over_tmpfs() + aimed(apart, "img2"), {apart: w.data}),
        refused("the image under an overlay's lower and upper folders is the source", together, "img1",
                over_ext4() + aimed(together, "img1"), {together: w.data}),
        refused("a new file on an overlay whose folders are on the source device is the source", device,
                "ov2/new.out", over_ext4((node,)), {}),
        written("a new file beside a source on an overlay", apart, "ov/out.bin", over_tmpfs(), upper),
        written("a new file beside a source on tmpfs", on_tmpfs, "tm/out.bin", tmpfs),
    ]
    if not named:
        cases += [
            written("a source on an overlay written to a new file in the case's folder", apart, "out", over_tmpfs()),
            written("a source on tmpfs written to a new file in the case's folder", on_tmpfs, "out", tmpfs),
        ]
    return cases


def hidden_image_cases(w, aimed, refused) -> list:
    """The image of the source's ext4 out of the program's sight: its name
    gone (a hard link del.copy left), its folder under a tmpfs in the
    program's mount namespace, or its folder closed to the user that runs
    the program with the disk group. A second loop device over the image
    (L2) is the target; the kernel still tells the image's numbers."""
    gone, hidden = "d1/ev.bin", "ns/ev.bin"

    def deleted(nodes=()):
        return [Mounted("del.img", "d1", {"ev.bin": w.data}), Unlinked("del.img", "del.copy"),
                Loop("del.copy", None, nodes)]

    def second_loop(source):
        return [Mounted("ns-img/disk.img", "ns", {"ev.bin": w.data}),
                Loop("ns-img/disk.img", None, (w.target(source, "L2"),))]

    return [
        refused("a loop device over the image of the source's file system, its name gone, is the source", gone,
                "L2", deleted((w.target(gone, "L2"),)), {gone: w.data}),
        refused("the image of the source's file system by its other name, the first gone, is the source", gone,
                "del.copy", deleted() + aimed(gone, "del.copy"), {gone: w.data}),
        refused("a loop device over the image of the source's file system, its folder hidden, is the source",
                hidden, "L2", second_loop(hidden), {hidden: w.data}, hidden_folders=("ns-img",)),
        refused("a loop device over the image of the source's file system, its folder closed to a user of the disk"
                " group, is the source", hidden, "L2",
                second_loop(hidden) + [Folder("ns-img", 0o700, owner="root:root")], {hidden: w.data},
                user="nobody:nogroup", groups=("disk",)),
    ]


def deep_stack_case(w) -> Case:
    """Loop devices stacked deeper than the programs follow, over the
    source: what they cannot tell, they refuse."""
    source = "deep.img"
    image = w.data + bytes(-len(w.data) % 4096)
    top = w.target(source, f"deep{STACKED}")
    stack = [Loop(source, image, ("deep1",))] + [
        Loop(f"deep{level}", None, (f"deep{level + 1}" if level + 1 < STACKED else top,))
        for level in range(1, STACKED)]
    return Case(f"{STACKED} loop devices stacked over the source are refused as the source cannot be told",
                w.args(source, top), files=stack, exit=1, stdout=w.failure(source),
                stderr=w.failed("check", "folio_output_check_destination: unable to tell whether destination is the "
                                f"source file (more than 32 layers of devices): {top}.\n"),
                outputs={source: image})
