"""End-to-end cases of an output whose destination lies on a layer of the
source's data that the kernel stacks out of plain sight, shared by the
programs that write a file (see guarded_output_cases): the source on a btrfs,
on an overlay (its lower folder on an ext4 and its upper on a tmpfs, or both
on one ext4, or both in view: a file of the lower folder, or one copied up
into the upper, is the source seen through the overlay), on an ext4 whose
image has lost its name, whose image's folder is hidden from the program in
a mount namespace of its own, or is closed to a user of the disk group;
loop devices stacked deeper than the programs follow, and an image that an
ordinary account, or a container's account, owns but whose loop device it may
not open (they refuse what they cannot tell); a name that differs from the
source's only in letter case on FAT, served by FUSE. Besides: a device in use
is refused, also one that a loop device at an offset into it holds mounted; a
folder, a socket, a descriptor that is not open or another account's file in
a sticky folder (also to root of a user namespace) is refused before the
source is read; and the everyday outputs go on being written, new and again
over an earlier run's: a new file on those file systems, a loop device that
nothing mounts, written in place, /dev/null; in a container (an overlay whose
layers lie out of sight, a volume beside it, a volatile one's upper folder on
a tmpfs; with Docker's default capabilities; the source held open or mapped
by another process, or read by another run at once; a btrfs with no device
nodes in /dev); by an ordinary account across an ext4 image that root
mounted, in a live system's home, an overlay on a read-only image and a
tmpfs, and from that home into such an image. Refused as well, the file that
would be replaced kept: an overlay's file where the layers' names do not
plainly lead to it (layers named relative to whoever mounted them, an upper
folder renamed since the mount) or where a redirect does (a metadata-only
copy-up renamed, a data-only lower layer, a folder renamed in the overlay);
the image of an erofs mounted straight from it; a device whose image a
second loop device holds mounted at an offset; and, on FAT and exFAT served
by FUSE, names in another letter case (a folder's, a file's, a final
sigma's)."""

from __future__ import annotations

import os
import re

from e2e import (Case, Folder, Holder, Input, Link, Loop, Mounted, Overlay, Owned, Renamed, Socket, Sparse, Tmpfs,
                 Unlinked, beginning_with, matching)

SOURCE_IS = "destination is the source file"
IN_USE = "destination is a device in use"
UNSURE = "unable to tell whether destination is the source file"
# The case's folder, written CASE in a reason: it varies from run to run.
CASE_FOLDER = r"/(?:[^/\n]+/)*e2e-[^/\n]+"
# A number that varies from run to run (an inode, a device's), written # in a reason.
NUMBER = r"\d+"
# What an earlier run left at the target, which a run again replaces.
EARLIER = b"the complete output of an earlier run"
# An account that is neither root nor in the disk group, and another one.
USER = "nobody:nogroup"
OTHER_USER = "daemon:daemon"
# Loop devices one on another over one image: past the depth that the
# programs follow down, with a margin.
STACKED = 34
# The capabilities that Docker, Podman and Kubernetes leave a container's
# root by default: CAP_LEASE is not among them.
DOCKER_CAPABILITIES = ("chown", "dac_override", "fowner", "fsetid", "kill", "setgid", "setuid", "setpcap",
                       "net_bind_service", "net_raw", "sys_chroot", "mknod", "audit_write", "setfcap")
# The account of a container's volume, by number, as the container knows
# it: the host need have no name for it.
VOLUME_OWNER = "1000:1000"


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

    def written(name: str, source: str, wanted: str, files: list, left=(), **extra) -> Case:
        target = w.target(source, wanted)
        return Case(name, w.args(source, target), files=files, stdout=w.success(source),
                    outputs={target: w.expected, source: w.data}, left=left, **extra)

    def again(name: str, source: str, wanted: str, files, left=(), **extra) -> list:
        """A new output, "<name> is written", and a run again over an
        earlier one; files(source, target, earlier) gives the case's files,
        with earlier (None for the new output) at the target's name."""
        target = w.target(source, wanted)
        return [written(f"{name} is written", source, wanted, files(source, target, None), left, **extra),
                written(f"{name}, run again over the earlier output, is written", source, wanted,
                        files(source, target, EARLIER), left, **extra)]

    cases = everyday(w, named, refused, written)
    if layers:
        cases += btrfs_cases(w, named, aimed, refused, written)
        cases += overlay_cases(w, named, aimed, refused, written)
        cases += hidden_image_cases(w, aimed, refused)
        cases += [deep_stack_case(w), offset_device_case(w, refused)]
        cases += container_cases(w, named, written, again)
        cases += ordinary_account_cases(w, named, aimed, again)
        cases.append(shared_image_case(w, refused))
        if not named:
            # A named output adds a suffix to the source's name, so it never
            # differs from it in letter case alone.
            cases.append(letter_case_case(w, refused))
            # A named output is a new file beside the source, never one of
            # the layers' files nor an image.
            cases += redirected_overlay_cases(w, refused)
            cases += erofs_cases(w, refused)
            cases += letter_case_folder_cases(w, refused)
    return cases


def within(mountpoint: str, files: dict) -> dict:
    """Those of files (path: data, None for none) that lie under
    mountpoint, by their names within it."""
    prefix = mountpoint + "/"
    return {name[len(prefix):]: data for name, data in files.items() if data is not None and name.startswith(prefix)}


def beside(mountpoints, files: dict, owner=None) -> list:
    """Those of files (path: data, None for none) that lie outside the
    mountpoints, as inputs of the case's folder, given owner where set."""
    return [Input(name, data, owner=owner) for name, data in files.items()
            if data is not None and name.split("/")[0] not in mountpoints]


def everyday(w, named: bool, refused, written) -> list:
    """A device in use; the targets refused before the source is read (a
    folder, a socket, a descriptor that is not open, another account's file
    in a sticky folder); a loop device that nothing mounts, written in
    place; /dev/null."""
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
    # A sticky folder open to all, where the target belongs to another
    # account: the new file could never take its name, even for an account
    # that is root in a user namespace of its own, which the other account's
    # file lies outside of.
    shared = "shared/data"
    taken = w.target(shared, "shared/out")

    def sticky(name: str, user_namespace: bool) -> Case:
        return Case(name, w.args(shared, taken), files=[Folder("shared", 0o1777, owner="root:root"),
                                                        Input(shared, w.data), Input(taken, EARLIER, owner=OTHER_USER)],
                    user=USER, user_namespace=user_namespace, exit=1, stdout=w.failure(shared),
                    stderr=w.failed("check", "folio_output_check_destination: unable to put file in place: "
                                             f"{taken} with error: Operation not permitted\n"),
                    outputs={taken: EARLIER, shared: w.data})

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
        sticky("another account's file in a sticky folder as the target is refused before the source is read",
               False),
        sticky("another account's file in a sticky folder as the target, run as root of a user namespace, is "
               "refused before the source is read", True),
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
    folders are all on one ext4 (img1, loop device L0); one at merged whose
    folders lie in the case's folder; a tmpfs at tm. An overlay's files have
    its own device number, neither layer's."""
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

    def in_view(through=None):
        """An overlay at merged whose lower and upper folders lie in the
        case's folder, in the program's sight; through is written through
        it, into upper."""
        return [Overlay("lower", "upper", "work", "merged", {"ev.bin": w.data}, written=through or {})]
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
        refused("a file of an overlay's lower folder is the source seen through the overlay", "merged/ev.bin",
                "lower/ev.bin", in_view() + aimed("merged/ev.bin", "lower/ev.bin"), {"lower/ev.bin": w.data}),
        refused("a file copied up into an overlay's upper folder is the source seen through the overlay",
                "merged/ev2.bin", "upper/ev2.bin",
                in_view({"ev2.bin": w.data}) + aimed("merged/ev2.bin", "upper/ev2.bin"), {"upper/ev2.bin": w.data}),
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


def offset_device_case(w, refused) -> Case:
    """A loop device D over disk.img, and a second loop device that starts
    1 MiB into D holding a mounted ext4: D is in use, though nothing is
    mounted from D itself. Its first MiB lies outside the ext4, so a write
    there shows in D's bytes, and one past it in the ext4's check."""
    source = "in.bin"
    node = w.target(source, "D")
    head = b"\xee" * (1 << 20)
    return refused("a device that a loop device at an offset into it holds mounted is a device in use", source, "D",
                   [Input(source, w.data), Loop("disk.img", head + bytes(2 << 20), (node,)),
                    Mounted(node, "om", offset=1 << 20, checked=True)],
                   {node: beginning_with(head), source: w.data}, message="destination is a device in use")


def letter_case_case(w, refused) -> Case:
    """FAT, served by FUSE, finds a file under any spelling of its name,
    each with an inode number of its own: a target that differs from the
    source only in letter case may be the source itself."""
    return refused("a name that differs from the source's only in letter case on FAT is refused as it cannot be told",
                   "m/ev.bin", "m/EV.BIN", [Mounted("fat.img", "m", {"ev.bin": w.data}, type="fusefat")],
                   {"m/ev.bin": w.data},
                   message="unable to tell whether destination is the source file (a name that differs from the "
                           "source's only in letter case)")


def loop_untold(w, target: str):
    """Standard error of a run refused at the check as the loop device under
    target's file system cannot be asked for its backing file; the loop
    device's number varies from run to run."""
    before, after = w.failed("check", "folio_output_check_destination: unable to tell whether destination is the"
                                      " source file (loop device 7:\0 cannot be asked for its backing file):"
                                      f" {target}.\n").split("\0")
    return matching(re.escape(before) + r"\d+" + re.escape(after))


def container_cases(w, named: bool, written, again) -> list:
    """A container: an overlay at ov whose layer folders lie in host, out of
    the program's sight, with a volume beside it (a plain folder vol); one
    whose upper and work folders lie on a tmpfs (host/up), as a volatile
    container's do; and a btrfs at bt seen where /dev has no device nodes.
    The overlay's new files land in its upper folder. Run with full
    capabilities, or with Docker's default ones, which hold no CAP_LEASE,
    from a volume file of an account of the container's: written while
    other processes hold the source open or mapped, or read it for a run of
    their own. An ext4 volume in an image of that account, seen with
    Docker's capabilities where /dev has no device nodes, is refused as a
    target of its image. A program that names its output after the source
    writes beside it, so only the rows beside a source are its own."""

    def container(source: str, target: str, earlier, owner=None) -> list:
        return [Folder("vol", 0o755),
                Overlay("host/lower", "host/upper", "host/work", "ov", within("ov", {source: w.data}),
                        written=within("ov", {target: earlier}))] + beside(("ov",), {source: w.data, target: earlier},
                                                                           owner)

    def of_volume_owner(source: str, target: str, earlier) -> list:
        return container(source, target, earlier, VOLUME_OWNER)

    def volatile(source: str, target: str, earlier) -> list:
        return [Tmpfs("host/up"), Overlay("host/lower", "host/up/upper", "host/up/work", "ov",
                                          within("ov", {source: w.data}), written=within("ov", {target: earlier}))]

    def without_nodes(source: str, target: str, earlier) -> list:
        placed = {source: w.data, target: earlier}
        return [Mounted("bt.img", "bt", within("bt", placed), type="btrfs")] + beside(("bt",), placed)

    hidden = dict(left=(r"host/upper/.*", r"host/work/.*"), hidden_folders=("host",))
    docker = dict(hidden, capabilities=DOCKER_CAPABILITIES)
    no_nodes = "a btrfs where /dev has no device nodes"
    overlay_rows = [("a new file beside a source in a container's overlay", "ov/ev.bin", "ov/out.bin")]
    btrfs_rows = [(f"a new file beside a source on {no_nodes}", "bt/ev.bin", "bt/out.bin")]
    if not named:
        overlay_rows = [("a new output in a container's overlay from a volume", "vol/ev.bin", "ov/out.bin"),
                        ("an output on a container's volume from its overlay", "ov/ev.bin", "vol/out.bin")
                        ] + overlay_rows
        btrfs_rows = [(f"a new output in the case's folder from {no_nodes}", "bt/ev.bin", "out"),
                      (f"a new output from the case's folder on {no_nodes}", "data", "bt/out.bin")]
    cases = []
    for name, source, wanted in overlay_rows:
        cases += again(name, source, wanted, container, **hidden)
    cases += again("a new file beside a source in a volatile container's overlay with its upper folder on a tmpfs",
                   "ov/ev.bin", "ov/out.bin", volatile, left=(r"host/up/upper/.*", r"host/up/work/.*"),
                   hidden_folders=("host",))
    if not named:
        source, wanted = "vol/ev.bin", "ov/out.bin"
        unowned = "a new output in a container's overlay from a volume file"
        owned = f"{unowned} of uid {VOLUME_OWNER.split(':')[0]}"
        cases += again(f"with Docker's default capabilities, {owned}", source, wanted, of_volume_owner, **docker)
        cases += [
            written(f"with Docker's default capabilities, {owned} that another process holds open is written",
                    source, wanted, of_volume_owner(source, wanted, None), holders=(Holder(source),), **docker),
            written(f"{unowned} that another process holds open is written", source, wanted,
                    container(source, wanted, None), holders=(Holder(source),), **hidden),
            written(f"{unowned} that another process has mapped is written", source, wanted,
                    container(source, wanted, None), holders=(Holder(source, mapped=True),), **hidden),
            written(f"two runs at once of {unowned}, to one target, are written", source, wanted,
                    container(source, wanted, None), runs=2, **hidden),
        ]
    for name, source, wanted in btrfs_rows:
        cases += again(name, source, wanted, without_nodes, hidden_folders=("/dev",))

    # A program that names its output after the source reads the image
    # through a link inside it, to make its new file there.
    image = "vol/image" if named else "vol.img"
    target = w.target(image, "vol/new.out")
    cases.append(Case("with Docker's default capabilities and /dev hidden, a new file in a container's volume from"
                      " the volume's image is refused as it cannot be told", w.args(image, target),
                      files=[Mounted("vol.img", "vol", owner=VOLUME_OWNER)]
                      + ([Link("vol/image", "../vol.img")] if named else []),
                      exit=1, stdout=w.failure(image), stderr=loop_untold(w, target),
                      capabilities=DOCKER_CAPABILITIES, hidden_folders=("/dev",)))
    return cases


def ordinary_account_cases(w, named: bool, aimed, again) -> list:
    """An ordinary account, not in the disk group, so that it cannot open a
    loop device to ask for its backing file: across an ext4 in fs.img that
    root loop-mounted at mnt (the account owns the image and its files); in
    a live system's home, an overlay whose lower folder is a read-only
    ext4 (ro.img at ro) and whose upper and work folders are on a tmpfs
    (rw). What could be the image itself is refused, as it cannot be told.
    From the live system's home into the account's own folder (own) in the
    image at mnt: a file made in the live system, which lies in the tmpfs,
    and one that its image ships in the account's home, which lies in the
    read-only ext4 and belongs to the account. A program that names its
    output after the source writes beside it, so the rows across the two
    are not its own."""

    def image(source: str, target: str, earlier) -> list:
        placed = {source: w.data, target: earlier}
        return [Mounted("fs.img", "mnt", within("mnt", placed))] + beside(("mnt",), placed)

    def live(source: str, target: str, earlier) -> list:
        return [Mounted("ro.img", "ro", within("home", {source: w.data}), read_only=True), Tmpfs("rw"),
                Overlay("ro", "rw/upper", "rw/work", "home", written=within("home", {target: earlier}))
                ] + beside(("home",), {source: w.data, target: earlier})

    def from_live(shipped: bool):
        def files(source: str, target: str, earlier) -> list:
            home = within("home", {source: w.data})
            return [Mounted("ro.img", "ro", home if shipped else {}, read_only=True, owner=USER), Tmpfs("rw"),
                    Overlay("ro", "rw/upper", "rw/work", "home", written={} if shipped else home),
                    Mounted("fs.img", "mnt", within("mnt", {target: earlier})), Folder("mnt/own", 0o755)]
        return files

    mounted = "an image that root mounted"
    if named:
        image_rows = [(f"an ordinary account's output beside its source in {mounted}", "mnt/ev.bin", "mnt/out.bin")]
        live_rows = [("an ordinary account's new file beside a source in a live system's home", "home/ev.bin",
                      "home/out.bin")]
    else:
        image_rows = [(f"an ordinary account's output in the case's folder from {mounted}", "mnt/ev.bin", "out"),
                      (f"an ordinary account's output from the case's folder into {mounted}", "data", "mnt/out.bin")]
        live_rows = [("an ordinary account's new output in a live system's home from the case's folder", "data",
                      "home/out.bin")]
    cases = []
    for name, source, wanted in image_rows:
        cases += again(name, source, wanted, image, user=USER)
    for name, source, wanted in live_rows:
        cases += again(name, source, wanted, live, left=(r"rw/upper/.*", r"rw/work/.*"), user=USER)
    if not named:
        into = f"an ordinary account's new output in its own folder in {mounted}"
        for name, source, shipped in [(f"{into} from a file made in a live system's home", "home/made.bin", False),
                                      (f"{into} from a file that a live system's image ships in its home",
                                       "home/shipped.bin", True)]:
            cases += again(name, source, "mnt/own/out.bin", from_live(shipped), left=(r"rw/upper/.*", r"rw/work/.*"),
                           user=USER)

    def untold(name: str, source: str, wanted: str, files: list, outputs: dict) -> Case:
        target = w.target(source, wanted)
        return Case(name, w.args(source, target), files=[Mounted("fs.img", "mnt", {"ev.bin": w.data})] + files,
                    exit=1, stdout=w.failure(source), stderr=loop_untold(w, target), outputs=outputs, user=USER)

    # A program that names its output after the source reads the image
    # through a link inside it, to make its new file there.
    through = "mnt/image" if named else "fs.img"
    return cases + [
        untold("the image under the source's file system is refused to its owner, an ordinary account, as it cannot"
               " be told", "mnt/ev.bin", "fs.img", aimed("mnt/ev.bin", "fs.img"), {"mnt/ev.bin": w.data}),
        untold("a new file in an image's file system from the image is refused to its owner, an ordinary account,"
               " as it cannot be told", through, "mnt/new.out", [Link("mnt/image", "../fs.img")] if named else [], {}),
    ]


def unsure(w, name: str, source: str, wanted: str, files: list, outputs: dict, reason: str, **extra) -> Case:
    """A target refused as it cannot be told whether it is the source, for
    reason, where CASE stands for the case's folder and # for a number."""
    target = w.target(source, wanted)
    line = f"folio_output_check_destination: {UNSURE} ({reason}): {target}.\n"
    pattern = CASE_FOLDER.join(NUMBER.join(re.escape(part) for part in piece.split("#"))
                               for piece in w.failed("check", line).split("CASE"))
    return Case(name, w.args(source, target), files=files, exit=1, stdout=w.failure(source),
                stderr=matching(pattern), outputs=outputs, **extra)


def redirected_overlay_cases(w, refused) -> list:
    """Overlays at merged whose folders lie in the case's folder, where an
    overlay file's real file is not found by the layers' names as the mount
    table gives them: named relative to the folder mount ran in, or an
    upper folder renamed since; or where the overlay reaches a file of a
    lower layer by a redirect that the file's name in the overlay does not
    show: a file renamed after its metadata alone was copied up, a
    metacopy file whose data lies in a data-only lower layer, a folder
    renamed in the overlay."""
    def relative(files: dict) -> list:
        return [Overlay("lower", "upper", "work", "merged", files, written={"ev.bin": w.data}, relative=True)]

    in_upper = {"upper/ev.bin": w.data, "merged/ev.bin": w.data}
    layer_unseen = f"{UNSURE} (overlay layer upper cannot be looked at)"
    # A metacopy file as composefs makes it: no data of its own, its size
    # and a redirect to the data's path from the top of the data layers.
    stub = Sparse("meta/ev.bin", len(w.data), xattrs={"trusted.overlay.metacopy": b"",
                                                      "trusted.overlay.redirect": b"/blob"})
    return [
        refused("a file copied up in an overlay whose layers are named relative to where it was mounted is refused as"
                " it cannot be told", "upper/ev.bin", "merged/ev.bin", relative({"ev.bin": w.data}), in_upper,
                message=layer_unseen, kept=("merged/ev.bin", "upper/ev.bin")),
        # Made in the overlay, the file shows its upper file's inode number.
        unsure(w, "a file made in an overlay whose layers are named relative to where it was mounted is refused as it"
               " cannot be told", "upper/ev.bin", "merged/ev.bin", relative({}), in_upper,
               "overlay file # on 0:# may be file # on #:#", kept=("merged/ev.bin", "upper/ev.bin")),
        refused("the lower file of an overlay file renamed after a copy-up of its metadata alone is the source",
                "merged/b.bin", "lower/a.bin",
                [Overlay("lower", "upper", "work", "merged", {"a.bin": w.data}, options="metacopy=on,redirect_dir=on"),
                 Owned("merged/a.bin", OTHER_USER), Renamed("merged/a.bin", "merged/b.bin")],
                {"lower/a.bin": w.data, "merged/b.bin": w.data}, kept=("lower/a.bin",)),
        refused("the file of a data-only lower layer that an overlay's metacopy file leads to is the source",
                "merged/ev.bin", "data/blob",
                [Input("data/blob", w.data), stub, Overlay("meta", "", "", "merged", data=("data",),
                                                           options="metacopy=on")],
                {"data/blob": w.data, "merged/ev.bin": w.data}, kept=("data/blob",)),
        refused("a lower file under a folder renamed in an overlay is the source", "merged/d2/ev.bin",
                "lower/d1/ev.bin",
                [Overlay("lower", "upper", "work", "merged", {"d1/ev.bin": w.data}, options="redirect_dir=on"),
                 Renamed("merged/d1", "merged/d2")],
                {"lower/d1/ev.bin": w.data, "merged/d2/ev.bin": w.data}, kept=("lower/d1/ev.bin",)),
        # Copied up, the file shows its lower file's inode number; that
        # lower file, found by the path, is not the one the overlay holds.
        unsure(w, "a file of an overlay whose upper folder was renamed since the mount is refused as it cannot be told",
               "upper.old/ev.bin", "merged/ev.bin",
               [Overlay("lower", "upper", "work", "merged", {"ev.bin": w.data}, written={"ev.bin": w.data}),
                Renamed("upper", "upper.old"), Folder("upper", 0o755)],
               {"upper.old/ev.bin": w.data, "merged/ev.bin": w.data},
               "the real file of ev.bin in the overlay at CASE/merged cannot be told",
               kept=("merged/ev.bin", "upper.old/ev.bin")),
        unsure(w, "a file made in an overlay whose upper folder was renamed since the mount is refused as it cannot be"
               " told", "upper.old/ev.bin", "merged/ev.bin",
               [Overlay("lower", "upper", "work", "merged", written={"ev.bin": w.data}),
                Renamed("upper", "upper.old"), Folder("upper", 0o755)],
               {"upper.old/ev.bin": w.data, "merged/ev.bin": w.data},
               "overlay file # on 0:# may be file # on #:#", kept=("merged/ev.bin", "upper.old/ev.bin")),
    ]


def erofs_image(data: bytes):
    """An expected file that is an erofs image (its superblock's magic
    number at 1 KiB) holding data, as mkfs.erofs stores a small file
    uncompressed: the image that the case made, whose bytes vary."""
    def check(actual: bytes):
        if actual[1024:1028] != bytes.fromhex("e2e1f5e0"):
            return "is not an erofs image"
        return None if data in actual else "does not hold the file's data"
    return check


def erofs_cases(w, refused) -> list:
    """An erofs made in ero.img, mounted at m straight from the image, with
    no loop device, by its full path or by a name relative to the folder
    mount(2) was called in: the mount table gives the name as given."""
    def erofs(relative: bool) -> list:
        return [Mounted("ero.img", "m", {"ev.bin": w.data}, type="erofs", relative=relative)]

    outputs = {"ero.img": erofs_image(w.data), "m/ev.bin": w.data}
    return [
        refused("the image of an erofs mounted straight from it by its full path is the source", "m/ev.bin", "ero.img",
                erofs(False), outputs, kept=("ero.img",)),
        unsure(w, "the image of an erofs mounted straight from it by a relative name is refused as it cannot be told",
               "m/ev.bin", "ero.img", erofs(True), outputs,
               "the backing file of the erofs mount at CASE/m cannot be told", kept=("ero.img",)),
    ]


def shared_image_case(w, refused) -> Case:
    """A loop device D over the whole of disk.img, and a second loop device
    over the same image from 1 MiB on, holding a mounted ext4: D is in use,
    though neither it nor a device over it is mounted. Its first MiB lies
    outside the ext4, so a write there shows in D's bytes, and one past it
    in the ext4's check."""
    source = "in.bin"
    node = w.target(source, "D")
    head = b"\xee" * (1 << 20)
    return refused("a device whose image a second loop device at an offset holds mounted is a device in use", source,
                   "D", [Input(source, w.data), Loop("disk.img", head + bytes(2 << 20), (node,)),
                         Mounted("disk.img", "om", offset=1 << 20, checked=True)],
                   {node: beginning_with(head), source: w.data}, message=IN_USE, kept=(node,))


def letter_case_folder_cases(w, refused) -> list:
    """FAT and exFAT, served by FUSE, find a folder or a file under any
    spelling of its name, each with an inode number of its own (kept as
    long as the kernel holds the name looked up, as over a run); exFAT
    folds a final sigma (ς) and a sigma (σ) to one letter."""
    message = f"{UNSURE} (a name that differs from the source's only in letter case)"
    cases = []
    for kind, label in (("fusefat", "FAT"), ("exfat-fuse", "exFAT")):
        folder = [Mounted(f"{kind}.img", "m", {"sub/ev.bin": w.data}, type=kind)]
        for what, target in (("whose folder differs", "m/SUB/ev.bin"),
                             ("whose folder and name differ", "m/SUB/EV.BIN")):
            cases.append(refused(f"a path {what} from the source's only in letter case on {label} is refused as it"
                                 " cannot be told", "m/sub/ev.bin", target, folder, {"m/sub/ev.bin": w.data},
                                 message=message, kept=(target,)))
    cases.append(refused("a name with a final sigma where the source's has a sigma on exFAT is refused as it cannot be"
                         " told", "m/σ.bin", "m/ς.bin",
                         [Mounted("exfat-fuse.img", "m", {"σ.bin": w.data}, type="exfat-fuse")], {"m/σ.bin": w.data},
                         message=message, kept=("m/ς.bin",)))
    return cases
