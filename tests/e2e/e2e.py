"""Vocabulary of the end-to-end case tables (tools/<program>/cases.py).

A case gives the arguments, the input files, and the exact standard output,
standard error, exit code and output files that the program must produce:

    CASES = [
        Case("adler-32 of abc", ["-i", "1", Input("abc.bin", b"abc")],
             stdout=version("sorvik") + "Calculated Adler-32: ...\n"),
        Case("missing source", [], exit=1,
             stdout=version("sorvik") + USAGE, stderr="Missing source file.\n"),
    ]

Every case runs in a fresh temporary directory that is also its working
directory, so paths in messages are the short names given here. Expected
streams are text (compared as UTF-8) or bytes; None leaves a stream unchecked.
"""

from __future__ import annotations

import os
import re
from dataclasses import dataclass, field
from typing import Callable, Optional, Sequence, Union

REPOSITORY = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))

SUITE_VERSION = "20210628"

COPYRIGHT = (
    "Copyright (C) 2021-2026, the byte-level toolkit developers.\n"
    "This is free software; it comes with ABSOLUTELY NO WARRANTY, not even for"
    " MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n"
    "Report bugs to <toolkit-bugs@example.org>.\n"
)


def version(program: str) -> str:
    """The version line every program prints first."""
    return f"{program} {SUITE_VERSION}\n\n"


def dump(data: bytes, grouped: bool = False) -> str:
    """The hexadecimal dump of the notification stream (tattle_print_data):
    16 bytes a line with the offset, the hexadecimal and the character
    columns, and an empty line after the last one. With grouped, a line equal
    to both neighbours is left out and the first of such a run prints "...";
    the first line and the lines that start less than 32 bytes before the end
    are always printed."""
    lines = []
    size = len(data)
    in_run = False
    for offset in range(0, size, 16):
        line = data[offset:offset + 16]
        if (grouped and size >= 32 and 16 <= offset <= size - 32
                and line == data[offset - 16:offset] == data[offset + 16:offset + 32]):
            if not in_run:
                lines.append("...\n")
                in_run = True
            continue
        in_run = False
        hexadecimal = ""
        for index in range(16):
            hexadecimal += f"{line[index]:02x} " if index < len(line) else "   "
            if index == 7:
                hexadecimal += " "
        characters = ""
        for index, byte in enumerate(line):
            characters += chr(byte) if 0x20 <= byte <= 0x7E else "."
            if index == 7 and len(line) > 8:
                characters += " "
        lines.append(f"{offset:08x}: {hexadecimal}  {characters}\n")
    return "".join(lines) + "\n"


def repository_file(path: str) -> bytes:
    """The bytes of a file in the repository, by its path from the top."""
    with open(os.path.join(REPOSITORY, path), "rb") as stream:
        return stream.read()


@dataclass(frozen=True)
class Input:
    """An input file created in the case directory; stands for its name in args."""

    name: str
    data: bytes = b""
    mode: Optional[int] = None  # e.g. 0o000 for a file that cannot be read
    owner: Optional[str] = None  # "user:group", names or numbers ("1000:1000"), set as root
    acl: Optional[str] = None  # access control list entries as setfacl -m takes them


@dataclass(frozen=True)
class Folder:
    """The mode of a folder in the case directory (made with the files in
    it), set once every file is in place; append_only makes it take new
    files but let none be renamed or removed (chattr +a, root only). An
    owner ("user:group", set as root) is given after the case directory is
    given to the case's user, so that a folder can stay closed to that user."""

    name: str
    mode: int
    append_only: bool = False
    owner: Optional[str] = None


@dataclass(frozen=True)
class Loop:
    """A file named image holding data, attached to a loop device for the
    run, with a block device node of that loop device under each name in
    nodes (root only). Without data, image names a file or device node made
    before it, a loop device's node for a loop over a loop."""

    image: str
    data: Optional[bytes]
    nodes: Sequence[str] = ()


@dataclass(frozen=True)
class Mounted:
    """A file system of the given type (ext4 or btrfs) made in a file named
    image, attached to a loop device and mounted at mountpoint for the run,
    holding files (name: data, names within the file system); a block device
    node of the loop device under each name in nodes, which may lie in the
    mounted file system (root, mkfs of the type, the kernel's file system
    and mount). An image made before it (a Loop's node, say) is neither
    made nor truncated: the loop device starts offset bytes into it and the
    file system is made on the loop device. With read_only, the file system
    is remounted read-only once its files and nodes are in place. With
    checked, it is unmounted after the run and checked read-only in full
    (e2fsck -fn, btrfs check --readonly); a file system that does not check
    clean fails the case. The type "fusefat" is a FAT file system (mkfs.vfat)
    in an image of its own served read-write by fusefat through /dev/fuse,
    with no loop device and no nodes; it gives each spelling of a name its
    own inode number, so two spellings of one file look like two files.
    The type "exfat-fuse" is an exFAT (mkfs.exfat) on the loop device,
    served by mount.exfat-fuse through /dev/fuse as fuseblk (as root it
    takes nothing but a block device); it numbers spellings as fusefat
    does. The type "erofs" is made by mkfs.erofs from files and mounted
    read-only straight from the image by mount(2) (Linux 6.12 on), with no
    loop device and no nodes; the mount table's source is the image's full
    path, or with relative its name as given, mount(2) called from the
    case's folder. An owner ("user:group", set as root) is given to the
    image and every file in its file system before any read-only remount."""

    image: str
    mountpoint: str
    files: dict = field(default_factory=dict)
    nodes: Sequence[str] = ()
    type: str = "ext4"
    offset: int = 0
    read_only: bool = False
    checked: bool = False
    owner: Optional[str] = None
    relative: bool = False


@dataclass(frozen=True)
class Tmpfs:
    """A tmpfs mounted at mountpoint for the run, holding files (name: data)
    (root)."""

    mountpoint: str
    files: dict = field(default_factory=dict)


@dataclass(frozen=True)
class Overlay:
    """An overlay file system mounted at mountpoint for the run over the
    folders lower, upper and work (made where missing, so they may lie in a
    Mounted or a Tmpfs before it), with files (name: data) put in lower
    before the mount, and files written (name: data) through the mounted
    overlay right after it, so that they lie in upper as an earlier run's
    output or a copied-up file does (root and the kernel's overlay).
    Without upper (""), the overlay is read-only and has no work folder.
    The folders in data are data-only lower layers after lower
    (lowerdir=lower::data, as composefs builds them), reached only by the
    redirect of a metacopy file in lower. options go before the folders
    (e.g. "metacopy=on,redirect_dir=on"). With relative, mount is run in
    the case's folder with the folders named as given, so that the mount
    table shows them relative to it, as Docker's overlay2 names them."""

    lower: str
    upper: str
    work: str
    mountpoint: str
    files: dict = field(default_factory=dict)
    written: dict = field(default_factory=dict)
    data: Sequence[str] = ()
    options: str = ""
    relative: bool = False


@dataclass(frozen=True)
class Unlinked:
    """A file made before it, known from then on as keep alone: a hard link
    keep is made and name removed, so that a loop device attached to the
    file as name reports a backing file whose name is gone ("... (deleted)")."""

    name: str
    keep: str


@dataclass(frozen=True)
class Renamed:
    """A file or folder made before it, renamed to to right then: through
    an overlay with redirect_dir, a folder of a lower layer stays where it
    is and the overlay's new name leads to it; an overlay's upper folder,
    renamed once mounted, goes on serving as the upper layer."""

    name: str
    to: str


@dataclass(frozen=True)
class Owned:
    """A file made before it given owner ("user:group") right then, as
    root: through an overlay with metacopy, a copy-up of its metadata alone,
    its data left in the lower layer."""

    name: str
    owner: str


@dataclass(frozen=True)
class Socket:
    """A Unix domain socket file named name, left behind by a socket bound
    to it and closed."""

    name: str


@dataclass(frozen=True)
class Holder:
    """A process of root's, outside any namespace of the program's, that
    holds the file name open read-only, or with mapped has it mapped
    (shared, read-only) with no descriptor left open, from before the run
    until after it."""

    name: str
    mapped: bool = False


@dataclass(frozen=True)
class Attributes:
    """What an output file holds besides its bytes: its mode (permission,
    set-user-ID, set-group-ID and sticky bits), its owner as "user:group", and
    its access control list as getfacl lists it, one entry a line. None leaves
    one unchecked."""

    mode: Optional[int] = None
    owner: Optional[str] = None
    acl: Optional[str] = None


@dataclass(frozen=True)
class Fixture:
    """A repository file copied into the case directory under name."""

    path: str
    name: Optional[str] = None

    @property
    def target_name(self) -> str:
        return self.name or os.path.basename(self.path)


@dataclass(frozen=True)
class Sparse:
    """A sparse file of size bytes (zeros unless data is given at its start),
    with the extended attributes in xattrs (name: value; trusted.* as root),
    such as an overlay's metacopy file holds."""

    name: str
    size: int
    data: bytes = b""
    xattrs: dict = field(default_factory=dict)


@dataclass(frozen=True)
class Link:
    """A link named name to target (a path as stored, relative to the link's
    folder): symbolic, or hard when hard is set."""

    name: str
    target: str
    hard: bool = False
    owner: Optional[str] = None  # "user:group" of a symbolic link, set as root


Argument = Union[str, Input, Fixture, Sparse]
Expected = Union[None, str, bytes, Callable[[bytes], Optional[str]]]


@dataclass
class Case:
    name: str
    args: Sequence[Argument] = ()
    stdout: Expected = ""
    stderr: Expected = ""
    exit: int = 0
    # Files present before the run that are not arguments (e.g. an old target).
    # Made in the order given before the arguments, links last after them.
    files: Sequence[Union[Input, Fixture, Sparse, Link, Folder, Loop, Mounted, Tmpfs, Overlay, Unlinked,
                          Renamed, Owned, Socket]] = ()
    # Output files that must exist afterwards with exactly these bytes.
    outputs: dict = field(default_factory=dict)
    # Attributes that files must have afterwards, by name.
    attributes: dict = field(default_factory=dict)
    # Output files that must not exist afterwards.
    absent: Sequence[str] = ()
    # Files that must be the same file afterwards, not replaced: the device
    # and inode numbers of each name (not followed) are read just before the
    # run and compared after it. Their bytes are for outputs to check.
    kept: Sequence[str] = ()
    timeout: float = 300.0
    # Standard output goes to this file (a name in the case directory, or a
    # device such as /dev/full) instead of being captured; for a name in the
    # directory, stdout is compared with what the file holds.
    stdout_file: Optional[str] = None
    # A file size limit in bytes (ulimit -f); SIGXFSZ is ignored, so a write
    # past the limit fails, unless size_limit_signal lets it end the process.
    file_size_limit: Optional[int] = None
    size_limit_signal: bool = False
    # The program runs as this user ("user:group", with the user's groups),
    # through setpriv or runuser, and the case directory with every file in it
    # is given to that user first (an Input's owner still wins). A case that
    # needs root, a user, setpriv or runuser, or access control lists that are
    # not there is skipped with a message.
    user: Optional[str] = None
    # The supplementary groups that user runs with instead of the user's own
    # (e.g. ("disk",)). The loop devices of a case run as a user belong to
    # the disk group, mode 0660, as udev makes them.
    groups: Sequence[str] = ()
    # The program runs where /proc cannot name its open files, so that it
    # writes through a hidden temporary name instead of an unnamed file (root
    # only: a mount namespace of its own).
    hidden_temporary_name: bool = False
    # Folders of the case directory, or absolute paths such as /dev, that
    # the program cannot see into: it runs in a mount namespace of its own
    # with an empty tmpfs mounted over each (root only), while the kernel
    # still holds what lies beneath.
    hidden_folders: Sequence[str] = ()
    # Regular expressions of the files, by relative path, that the run may
    # leave besides its outputs (a temporary file that a failure names).
    left: Sequence[str] = ()
    # Processes that hold files of the case open or mapped through the run.
    holders: Sequence[Holder] = ()
    # The program runs this many times at once, each with the same
    # arguments; every run must give the expected streams and exit code.
    runs: int = 1
    # The capabilities (as setpriv names them, e.g. "chown") that bound
    # root's run, as a container's runtime leaves them: the program's
    # permitted and effective sets are these (root only; setpriv).
    capabilities: Optional[Sequence[str]] = None
    # The program runs in a user namespace of its own, as root there
    # (unshare --map-root-user), as a rootless container does; a case
    # where the user cannot make one is skipped with a message.
    user_namespace: bool = False


def matching(pattern: str) -> Callable[[bytes], Optional[str]]:
    """An expected stream that must match the regular expression whole."""
    def check(actual: bytes) -> Optional[str]:
        text = actual.decode("utf-8", errors="backslashreplace")
        return None if re.fullmatch(pattern, text, re.DOTALL) else f"does not match {pattern!r}:\n{text}"
    return check


def beginning_with(data: bytes) -> Callable[[bytes], Optional[str]]:
    """An expected file or stream whose first bytes are data, the rest
    unchecked (a device whose later part a mounted file system changes)."""
    def check(actual: bytes) -> Optional[str]:
        if actual.startswith(data):
            return None
        return f"does not begin with the {len(data)} bytes given: they differ at byte {first_difference(data, actual)}"
    return check


def first_difference(first: bytes, second: bytes) -> int:
    """The offset of the first byte where the two differ, or the shorter
    one's length."""
    for index, (a, b) in enumerate(zip(first, second)):
        if a != b:
            return index
    return min(len(first), len(second))
