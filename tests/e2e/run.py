#!/usr/bin/env python3
"""Runs the end-to-end cases of one program.

    run.py --program build/bin/sorvik --cases tools/sorvik/cases.py [--filter TEXT]

Each case runs in a fresh temporary directory with argv[0] set to the program's
name, so getopt's own diagnostics are stable. Standard output and standard
error are captured separately and compared exactly, as are the exit code, the
output files and, where a case asks, their mode, owner and access control list,
that the files it names are kept (the same inode as before the run), and that
a file system it mounted checks clean once unmounted.
Every mismatch is reported with a diff; the exit code is the number of failing
cases (capped at 1). A case that cannot run here (it needs root, a user,
setpriv or runuser, access control lists, a user namespace, or a file system
that the kernel or the tools here cannot make) is skipped with a message.
"""

from __future__ import annotations

import argparse
import difflib
import errno
import grp
import importlib.util
import os
import pwd
import re
import resource
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
from typing import Optional

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e import (Case, Fixture, Folder, Holder, Input, Link, Loop, Mounted, Overlay, Owned, Renamed,  # noqa: E402
                 Socket, Sparse, Tmpfs, Unlinked, REPOSITORY, first_difference)

# The size of a file system made for a case, by type: room enough for its
# own structures and a few small files (mkfs.btrfs wants about 114 MiB).
# The image is sparse.
MOUNTED_IMAGE_SIZE = {"ext4": 8 << 20, "btrfs": 128 << 20, "fusefat": 8 << 20, "exfat-fuse": 8 << 20}
MAKE_FILE_SYSTEM = {"ext4": ["mkfs.ext4", "-q", "-F"], "btrfs": ["mkfs.btrfs", "-q", "-f"], "fusefat": ["mkfs.vfat"],
                    "exfat-fuse": ["mkfs.exfat"], "erofs": ["mkfs.erofs"]}
# The read-only full check of a Mounted's loop device, by type.
CHECK_FILE_SYSTEM = {"ext4": ["e2fsck", "-fn"], "btrfs": ["btrfs", "check", "--readonly"]}
# The file systems served by a program through /dev/fuse from the image
# itself, by type: the command before image and mountpoint.
FUSE_SERVER = {"fusefat": ["fusefat", "-o", "rw+"]}
# The command that mounts a Mounted's loop device, by type where it is not
# mount -t TYPE: a FUSE server over a block device.
MOUNT_COMMAND = {"exfat-fuse": ["mount.exfat-fuse"]}
# The file system that the kernel serves a Mounted through, by type where
# it is not the type itself.
KERNEL_TYPE = {"fusefat": "fuse", "exfat-fuse": "fuseblk"}
# The file systems mounted straight from their image file, with no loop
# device.
FROM_FILE = {"erofs"}
# mount(2) itself, read-only, with TYPE SOURCE MOUNTPOINT as arguments:
# mount(8) would attach a loop device to a file given as the source, and
# the mount table would show that instead of the name given.
MOUNT_FROM_FILE = ("import ctypes, os, sys\n"
                   "libc = ctypes.CDLL(None, use_errno=True)\n"
                   "kind, source, target = (argument.encode() for argument in sys.argv[1:])\n"
                   "if libc.mount(source, target, kind, 1, None) != 0:\n"
                   "    sys.exit(os.strerror(ctypes.get_errno()))\n")


def load_cases(path: str) -> list[Case]:
    module_spec = importlib.util.spec_from_file_location("cases", path)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return list(module.CASES)


def attach_loop(image: str, devices: list, disk_group: bool, offset: int = 0) -> str:
    """A loop device over image from offset on; with disk_group, its node in
    /dev is given to the disk group, mode 0660, as udev does (and handed
    back as it was before the device is detached)."""
    device = subprocess.run(["losetup", "--find", "--show", *(["--offset", str(offset)] if offset else []), image],
                            capture_output=True, text=True, check=True).stdout.strip()
    devices.append(device)
    if disk_group:
        status = os.stat(device)
        devices.append(("node", device, status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)))
        os.chown(device, 0, grp.getgrnam("disk").gr_gid)
        os.chmod(device, 0o660)
    return device


def make_nodes(directory: str, nodes, device: str):
    for node in nodes:
        path = os.path.join(directory, node)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.mknod(path, 0o600 | stat.S_IFBLK, os.stat(device).st_rdev)


def mount(command: list, mountpoint: str, devices: list, check: Optional[list] = None, cwd: Optional[str] = None):
    """Mounts with command (mount and its arguments, or a FUSE server and
    its image), run in cwd, at mountpoint; check, a command, is run on the
    file system once it is unmounted after the run."""
    os.makedirs(mountpoint, exist_ok=True)
    # A FUSE server stays on in the background: its standard output must
    # not hold a pipe that is waited on.
    subprocess.run([*command, mountpoint], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, text=True, check=True, cwd=cwd)
    devices.append(("mount", mountpoint, check))


def write_files(folder: str, files: dict):
    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        with open(os.path.join(folder, name), "wb") as stream:
            stream.write(data)


def materialize(item, directory: str, devices: list, disk_group: bool = False) -> str:
    """Makes item in directory and returns its name; loop devices and mounts
    made are added to devices, to be undone in reverse order."""
    if isinstance(item, Loop):
        image = os.path.join(directory, item.image)
        if item.data is not None:
            with open(image, "wb") as stream:
                stream.write(item.data)
        make_nodes(directory, item.nodes, attach_loop(image, devices, disk_group))
        return item.image
    if isinstance(item, Mounted) and item.type in FROM_FILE:
        image = os.path.join(directory, item.image)
        os.makedirs(os.path.dirname(image), exist_ok=True)
        with tempfile.TemporaryDirectory(dir=directory) as staged:
            write_files(staged, item.files)
            subprocess.run([*MAKE_FILE_SYSTEM[item.type], image, staged], capture_output=True, text=True, check=True)
        mount([sys.executable, "-c", MOUNT_FROM_FILE, item.type, item.image if item.relative else image],
              os.path.join(directory, item.mountpoint), devices, cwd=directory)
        return item.image
    if isinstance(item, Mounted):
        image = os.path.join(directory, item.image)
        if not os.path.lexists(image):
            os.makedirs(os.path.dirname(image), exist_ok=True)
            with open(image, "wb") as stream:
                stream.truncate(item.offset + MOUNTED_IMAGE_SIZE[item.type])
        mountpoint = os.path.join(directory, item.mountpoint)
        device = None
        if item.type in FUSE_SERVER:
            subprocess.run([*MAKE_FILE_SYSTEM[item.type], image], capture_output=True, text=True, check=True)
            mount([*FUSE_SERVER[item.type], image], mountpoint, devices)
        else:
            device = attach_loop(image, devices, disk_group, item.offset)
            subprocess.run([*MAKE_FILE_SYSTEM[item.type], device], capture_output=True, text=True, check=True)
            check = [*CHECK_FILE_SYSTEM[item.type], device] if item.checked else None
            mount([*MOUNT_COMMAND.get(item.type, ["mount", "-t", item.type]), device], mountpoint, devices, check)
        write_files(mountpoint, item.files)
        if device:
            make_nodes(directory, item.nodes, device)
        if item.owner:
            uid, gid = ids(item.owner)
            os.chown(image, uid, gid)
            for name in [".", *files_in(mountpoint)]:
                os.lchown(os.path.join(mountpoint, name), uid, gid)
        if item.read_only:
            subprocess.run(["mount", "-o", "remount,ro", mountpoint], capture_output=True, text=True, check=True)
        return item.image
    if isinstance(item, Tmpfs):
        mountpoint = os.path.join(directory, item.mountpoint)
        mount(["mount", "-t", "tmpfs", "e2e"], mountpoint, devices)
        write_files(mountpoint, item.files)
        return item.mountpoint
    if isinstance(item, Overlay):
        for folder in [item.lower, *item.data, *([item.upper, item.work] if item.upper else [])]:
            os.makedirs(os.path.join(directory, folder), exist_ok=True)
        write_files(os.path.join(directory, item.lower), item.files)

        def named(folder: str) -> str:
            return folder if item.relative else os.path.join(directory, folder)
        layers = "lowerdir=" + "::".join(named(folder) for folder in [item.lower, *item.data])
        if item.upper:
            layers += f",upperdir={named(item.upper)},workdir={named(item.work)}"
        mountpoint = os.path.join(directory, item.mountpoint)
        mount(["mount", "-t", "overlay", "-o", ",".join(filter(None, (item.options, layers))), "e2e"], mountpoint,
              devices, cwd=directory)
        write_files(mountpoint, item.written)
        return item.mountpoint
    if isinstance(item, Renamed):
        os.rename(os.path.join(directory, item.name), os.path.join(directory, item.to))
        return item.to
    if isinstance(item, Owned):
        os.chown(os.path.join(directory, item.name), *ids(item.owner))
        return item.name
    if isinstance(item, Unlinked):
        os.link(os.path.join(directory, item.name), os.path.join(directory, item.keep))
        os.unlink(os.path.join(directory, item.name))
        return item.keep
    if isinstance(item, Socket):
        with socket.socket(socket.AF_UNIX) as bound:
            bound.bind(os.path.join(directory, item.name))
        return item.name
    if isinstance(item, Input):
        target = os.path.join(directory, item.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as stream:
            stream.write(item.data)
        return item.name
    if isinstance(item, Folder):
        os.makedirs(os.path.join(directory, item.name), exist_ok=True)
        return item.name
    if isinstance(item, Fixture):
        target = os.path.join(directory, item.target_name)
        shutil.copyfile(os.path.join(REPOSITORY, item.path), target)
        return item.target_name
    if isinstance(item, Link):
        target = os.path.join(directory, item.name)
        if item.hard:
            os.link(os.path.join(os.path.dirname(target), item.target), target)
        else:
            os.symlink(item.target, target)
        return item.name
    if isinstance(item, Sparse):
        target = os.path.join(directory, item.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as stream:
            stream.write(item.data)
            stream.truncate(item.size)
        for name, value in item.xattrs.items():
            os.setxattr(target, name, value)
        return item.name
    return str(item)


def as_text(data: bytes) -> str:
    return data.decode("utf-8", errors="backslashreplace")


def compare(label: str, expected, actual: bytes) -> list[str]:
    if expected is None:
        return []
    if callable(expected):
        problem = expected(actual)
        return [f"{label}: {problem}"] if problem else []
    expected_bytes = expected.encode("utf-8") if isinstance(expected, str) else expected
    if expected_bytes == actual:
        return []
    if isinstance(expected, str):
        diff = difflib.unified_diff(
            expected.splitlines(keepends=True),
            as_text(actual).splitlines(keepends=True),
            fromfile=f"expected {label}",
            tofile=f"actual {label}",
        )
        text = "".join(diff)
        if len(text) > 6000:
            text = text[:6000] + "\n... (diff cut)\n"
        return [f"{label} differs:\n{text}"]
    return [
        f"{label} differs: expected {len(expected_bytes)} bytes, got {len(actual)} bytes;"
        f" first difference at byte {first_difference(expected_bytes, actual)}"
    ]


# The sanitizer build warns on standard error when a huge allocation returns
# null (allocator_may_return_null=1); a release build prints nothing there.
SANITIZER_ALLOCATION_WARNING = re.compile(
    rb"^==\d+==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes\n", re.MULTILINE
)


def files_in(directory: str) -> set[str]:
    """Every file, link and folder under directory, by its relative path."""
    names = set()
    for root, folders, files in os.walk(directory):
        for name in folders + files:
            names.add(os.path.relpath(os.path.join(root, name), directory))
    return names


def ids(owner: str) -> tuple[int, int]:
    """The user and group ids of "user:group", each a name or a number;
    KeyError for an unknown name."""
    user, group = owner.split(":")
    return (int(user) if user.isdigit() else pwd.getpwnam(user).pw_uid,
            int(group) if group.isdigit() else grp.getgrnam(group).gr_gid)


def names(status: os.stat_result) -> str:
    """The owner of a file as "user:group", by name where there is one."""
    try:
        user = pwd.getpwuid(status.st_uid).pw_name
    except KeyError:
        user = str(status.st_uid)
    try:
        group = grp.getgrgid(status.st_gid).gr_name
    except KeyError:
        group = str(status.st_gid)
    return f"{user}:{group}"


def access_list(path: str) -> str:
    """The access control list of path as getfacl lists it, one entry a line."""
    listed = subprocess.run(["getfacl", "--omit-header", "--no-effective", "--", path],
                            capture_output=True, text=True, check=True)
    return "\n".join(line for line in listed.stdout.splitlines() if line)


def inputs(case: Case) -> list[Input]:
    return [item for item in [*case.files, *case.args] if isinstance(item, Input)]


# An empty folder mounted over the program's /proc/self/fd hides its open
# files from their names there; the program is then the shell's process.
HIDE_DESCRIPTORS = 'mount --bind "$1" /proc/$$/fd && shift && exec -a "$0" "$@"'


def can_hide_descriptors() -> bool:
    if not hasattr(can_hide_descriptors, "answer"):
        with tempfile.TemporaryDirectory() as empty:
            probe = subprocess.run(["unshare", "--mount", "--", "bash", "-c", HIDE_DESCRIPTORS, "true", empty, "true"],
                                   capture_output=True) if shutil.which("unshare") else None
        can_hide_descriptors.answer = probe is not None and probe.returncode == 0
    return can_hide_descriptors.answer


# An empty tmpfs mounted over each folder before "--" (relative to the case
# directory, or absolute such as /dev) hides what is in it from the program,
# the shell's process, in a mount namespace of its own: unshare makes its
# mounts private, so the system's own folders stay as they are.
HIDE_FOLDERS = ('while [ "$1" != -- ]; do mount -t tmpfs e2e-hidden "$1" || exit 125; shift; done; '
                'shift && exec -a "$0" "$@"')


def can_hide_folders() -> bool:
    if not hasattr(can_hide_folders, "answer"):
        with tempfile.TemporaryDirectory() as folder:
            probe = subprocess.run(["unshare", "--mount", "--", "bash", "-c", HIDE_FOLDERS, "true", folder, "--",
                                    "true"], capture_output=True) if shutil.which("unshare") else None
        can_hide_folders.answer = probe is not None and probe.returncode == 0
    return can_hide_folders.answer


def can_make_user_namespace(user: Optional[str]) -> bool:
    """Whether user (root where None) may make a user namespace."""
    answers = can_make_user_namespace.__dict__.setdefault("answers", {})
    if user not in answers:
        probe = ["unshare", "--user", "--map-root-user", "--", "true"]
        answers[user] = shutil.which("unshare") is not None and subprocess.run(
            as_user(user, probe) if user else probe, capture_output=True).returncode == 0
    return answers[user]


def kernel_knows(file_system: str) -> bool:
    """Whether the kernel mounts file_system, its module loaded if need be."""
    def listed() -> bool:
        with open("/proc/filesystems") as known:
            return any(line.split()[-1] == file_system for line in known if line.strip())
    if not listed() and shutil.which("modprobe"):
        subprocess.run(["modprobe", "-q", file_system], capture_output=True)
    return listed()


def can_mount_from_file(file_system: str) -> bool:
    """Whether the kernel mounts file_system straight from an image file
    (erofs: Linux 6.12 on, where it is built in)."""
    answers = can_mount_from_file.__dict__.setdefault("answers", {})
    if file_system not in answers:
        with tempfile.TemporaryDirectory() as folder:
            devices = []
            try:
                materialize(Mounted("probe.img", "probe", type=file_system), folder, devices)
                answers[file_system] = True
            except subprocess.CalledProcessError:
                answers[file_system] = False
            finally:
                release(Case("probe"), folder, devices)
    return answers[file_system]


def reason_to_skip(case: Case):
    """Why the case cannot run here, or None."""
    owners = [item.owner for item in [*inputs(case), *case.files]
              if isinstance(item, (Input, Link, Folder, Mounted, Owned))
              and item.owner] + ([case.user] if case.user else [])
    loops = any(isinstance(item, Loop) or isinstance(item, Mounted) and item.type not in FUSE_SERVER
                and item.type not in FROM_FILE for item in case.files)
    types = {item.type for item in case.files if isinstance(item, Mounted)}
    checked = {item.type for item in case.files if isinstance(item, Mounted) and item.checked}
    other_mounts = any(isinstance(item, (Tmpfs, Overlay)) for item in case.files)
    append_only = any(isinstance(item, Folder) and item.append_only for item in case.files)
    trusted = any(isinstance(item, Sparse) and any(name.startswith("trusted.") for name in item.xattrs)
                  for item in case.files)
    if (owners or loops or types & FROM_FILE or other_mounts or append_only or trusted
            or case.hidden_temporary_name or case.hidden_folders or case.capabilities is not None) \
            and os.geteuid() != 0:
        return "needs root"
    if loops and not shutil.which("losetup"):
        return "needs losetup"
    if (types or other_mounts) and not shutil.which("mount"):
        return "needs mount"
    for kind in sorted(types):
        if not shutil.which(MAKE_FILE_SYSTEM[kind][0]):
            return f"needs {MAKE_FILE_SYSTEM[kind][0]}"
        server = FUSE_SERVER.get(kind, MOUNT_COMMAND.get(kind))
        if server and not shutil.which(server[0]):
            return f"needs {server[0]}"
        if server and not os.path.exists("/dev/fuse"):
            return "needs /dev/fuse"
    for kind in sorted(checked):
        if kind not in CHECK_FILE_SYSTEM:
            return f"no check of a {kind} file system here"
        if not shutil.which(CHECK_FILE_SYSTEM[kind][0]):
            return f"needs {CHECK_FILE_SYSTEM[kind][0]}"
    kernel_types = {KERNEL_TYPE.get(kind, kind) for kind in types}
    if any(isinstance(item, Overlay) for item in case.files):
        kernel_types.add("overlay")
    for kind in sorted(kernel_types):
        if not kernel_knows(kind):
            return f"needs the kernel's {kind} file system"
    for kind in sorted(types & FROM_FILE):
        if not can_mount_from_file(kind):
            return f"needs the kernel to mount {kind} straight from a file (Linux 6.12 on)"
    if append_only and not shutil.which("chattr"):
        return "needs chattr"
    if case.hidden_temporary_name and not can_hide_descriptors():
        return "needs unshare and a mount over /proc"
    if case.hidden_folders and not can_hide_folders():
        return "needs unshare and a tmpfs mounted in a mount namespace"
    for owner in owners:
        try:
            ids(owner)
        except KeyError:
            return f"no such user or group here: {owner}"
    for group in case.groups:
        try:
            grp.getgrnam(group)
        except KeyError:
            return f"no such group here: {group}"
    if case.user and not (shutil.which("setpriv") or shutil.which("runuser")):
        return "needs setpriv or runuser"
    if case.capabilities is not None and not shutil.which("setpriv"):
        return "needs setpriv"
    if case.user_namespace and not can_make_user_namespace(case.user):
        return f"{case.user or 'root'} cannot make a user namespace here"
    if (any(item.acl for item in inputs(case)) or any(a.acl is not None for a in case.attributes.values())) \
            and not (shutil.which("setfacl") and shutil.which("getfacl")):
        return "needs setfacl and getfacl (the acl package)"
    return None


def as_user(user: str, command: list[str], groups=()) -> list[str]:
    """command run as user ("user:group") with the user's groups, or with
    groups instead where given."""
    name, group = user.split(":")
    if shutil.which("setpriv"):
        supplementary = f"--groups={','.join(groups)}" if groups else "--init-groups"
        return ["setpriv", f"--reuid={name}", f"--regid={group}", supplementary, "--", *command]
    return ["runuser", "-u", name, "-g", group, *(["-G", ",".join(groups)] if groups else []), "--", *command]


def set_attributes(case: Case, directory: str):
    """Gives the files their owners, modes and access lists, and the folders
    their modes last (a folder without write access takes no more changes
    from a user). Returns why the case cannot run here, or None."""
    if case.user:
        uid, gid = ids(case.user)
        os.lchown(directory, uid, gid)
        for name in files_in(directory):
            try:
                os.lchown(os.path.join(directory, name), uid, gid)
            except OSError as failure:
                # A file system mounted read-only keeps its owners.
                if failure.errno != errno.EROFS:
                    raise
    for item in inputs(case):
        path = os.path.join(directory, item.name)
        # The owner first: a change of owner clears the set-user-ID bit.
        if item.owner:
            os.chown(path, *ids(item.owner))
        if item.mode is not None:
            os.chmod(path, item.mode)
        if item.acl:
            applied = subprocess.run(["setfacl", "-m", item.acl, "--", path], capture_output=True, text=True)
            if applied.returncode != 0:
                return f"setfacl failed here: {applied.stderr.strip()}"
    for item in case.files:
        if isinstance(item, Link) and item.owner:
            os.lchown(os.path.join(directory, item.name), *ids(item.owner))
    for item in case.files:
        if isinstance(item, Folder):
            if item.owner:
                os.chown(os.path.join(directory, item.name), *ids(item.owner))
            os.chmod(os.path.join(directory, item.name), item.mode)
            if item.append_only:
                applied = subprocess.run(["chattr", "+a", "--", os.path.join(directory, item.name)],
                                         capture_output=True, text=True)
                if applied.returncode != 0:
                    return f"chattr +a failed here: {applied.stderr.strip()}"
    return None


# Holds the file argv[1] open read-only, or with "mapped" only mapped (shared,
# read-only; ctypes, as Python's mmap keeps a descriptor of its own), says
# so, and lets go when its standard input closes.
HOLD = """
import ctypes, mmap, os, sys
descriptor = os.open(sys.argv[1], os.O_RDONLY)
if sys.argv[2] == "mapped":
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mmap.restype = ctypes.c_void_p
    libc.mmap.argtypes = (ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long)
    size = os.fstat(descriptor).st_size
    if libc.mmap(None, size, mmap.PROT_READ, mmap.MAP_SHARED, descriptor, 0) == ctypes.c_void_p(-1).value:
        sys.exit(f"mmap: {os.strerror(ctypes.get_errno())}")
    os.close(descriptor)
print("held", flush=True)
sys.stdin.read()
"""


# Holds a run at a start line: it tells the descriptor given first that it
# is there, closes it, and goes on, the program in its place, once its
# standard input comes to an end.
START_LINE = 'ready=$1 && shift && printf . >&"$ready" && exec {ready}>&- && read -r _; exec -a "$0" "$@"'


class StartLine:
    """Runs meant to be at once, held until every one of them is past the
    wrappers that make its start slow (namespaces, mounts) and then let go
    together, so that they overlap."""

    def __init__(self):
        self.ready = os.pipe()
        self.go = os.pipe()
        self.descriptors = [*self.ready, *self.go]

    def wrap(self, command: list, executable: Optional[str]) -> list:
        """The command of a run, held at the line; argv[0] stays command's."""
        return ["bash", "-c", START_LINE, command[0], str(self.ready[1]), executable or command[0], *command[1:]]

    def open(self, runs: int):
        """Lets the runs go once all of them are at the line, or gone."""
        self.close(self.ready[1], self.go[0])
        arrived = 0
        while arrived < runs:
            told = os.read(self.ready[0], runs)
            if not told:
                break
            arrived += len(told)
        self.close(self.go[1])

    def close(self, *descriptors):
        """Closes descriptors of its own, or all that are still open."""
        for descriptor in descriptors or list(self.descriptors):
            if descriptor in self.descriptors:
                self.descriptors.remove(descriptor)
                os.close(descriptor)


class HolderFailed(Exception):
    """A holder that could not hold its file."""


def hold(path: str, holder: Holder) -> subprocess.Popen:
    """A process that holds path as holder says, once it does."""
    process = subprocess.Popen([sys.executable, "-c", HOLD, path, "mapped" if holder.mapped else "open"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if process.stdout.readline() != "held\n":
        process.stdin.close()
        reason = process.stderr.read().strip()
        let_go(process)
        raise HolderFailed(f"could not hold {holder.name}: {reason}")
    return process


def let_go(process: subprocess.Popen):
    process.stdin.close()
    process.wait()
    process.stdout.close()
    process.stderr.close()


def release(case: Case, directory: str, devices: list) -> list[str]:
    """Undoes what the temporary directory's removal cannot: append-only
    folders, mounts, the nodes in /dev given to the disk group and attached
    loop devices, the last made first. A file system to be checked is
    checked once unmounted, its loop device still attached; the problems
    found are returned."""
    problems = []
    for item in case.files:
        if isinstance(item, Folder) and item.append_only:
            subprocess.run(["chattr", "-a", "--", os.path.join(directory, item.name)], capture_output=True)
    for device in reversed(devices):
        if isinstance(device, tuple) and device[0] == "node":
            os.chown(device[1], device[2], device[3])
            os.chmod(device[1], device[4])
        elif isinstance(device, tuple):
            _, mountpoint, check = device
            where = os.path.relpath(mountpoint, directory)
            if subprocess.run(["umount", mountpoint], capture_output=True).returncode != 0:
                # Still busy: out of the tree at once, and let go by the
                # kernel once free, so that the layers below come loose too.
                subprocess.run(["umount", "--lazy", mountpoint], capture_output=True)
                if check:
                    problems.append(f"file system at {where} could not be unmounted to be checked")
            elif check:
                checked = subprocess.run(check, capture_output=True, text=True)
                if checked.returncode != 0:
                    problems.append(f"file system at {where} does not check clean: "
                                    f"{(checked.stdout + checked.stderr).strip()}")
        else:
            subprocess.run(["losetup", "--detach", device], capture_output=True)
    return problems


def run_case(program: str, case: Case):
    """The problems of a run, or the reason it was skipped as a string."""
    reason = reason_to_skip(case)
    if reason:
        return reason
    with tempfile.TemporaryDirectory(prefix="e2e-") as directory, \
            tempfile.TemporaryDirectory(prefix="e2e-program-") as program_folder, \
            tempfile.TemporaryDirectory(prefix="e2e-empty-") as empty_folder:
        devices = []
        try:
            problems = run_in(program, case, directory, program_folder, empty_folder, devices)
        finally:
            released = release(case, directory, devices)
        # A case skipped here has nothing to check.
        return problems if isinstance(problems, str) else problems + released


def run_in(program: str, case: Case, directory: str, program_folder: str, empty_folder: str, devices: list):
    """The problems of a run in directory, or the reason it cannot run here."""
    # Links last: they may name an input given as an argument.
    for item in case.files:
        if not isinstance(item, Link):
            try:
                materialize(item, directory, devices, disk_group=bool(case.user))
            except subprocess.CalledProcessError as failure:
                return f"{' '.join(failure.cmd[:2])} failed here: {failure.stderr.strip()}"
    arguments = [materialize(item, directory, devices) for item in case.args]
    for item in case.files:
        if isinstance(item, Link):
            materialize(item, directory, devices)
    reason = set_attributes(case, directory)
    if reason:
        return reason
    before = files_in(directory)
    kept = {name: os.lstat(os.path.join(directory, name)) for name in case.kept}

    command = [os.path.basename(program), *arguments]
    executable = os.path.abspath(program)
    if case.user:
        # A copy that the user can reach, wherever the build is; argv[0]
        # is then its full path.
        os.chmod(program_folder, 0o755)
        executable = shutil.copy2(program, program_folder)
        command = [executable, *arguments]
    start = StartLine() if case.runs > 1 else None
    if start:
        command = start.wrap(command, executable)
        executable = None
    if case.user_namespace:
        command = ["unshare", "--user", "--map-root-user", "--", executable or command[0], *command[1:]]
        executable = None
    if case.user:
        command = as_user(case.user, command, case.groups)
        executable = None
    if case.capabilities is not None:
        # The inheritable set emptied too, so that nothing but the bounding
        # set passes into the permitted set at the program's execution.
        bounding = ",".join(["-all", *(f"+{name}" for name in case.capabilities)])
        command = ["setpriv", "--inh-caps=-all", f"--bounding-set={bounding}", "--", executable or command[0],
                   *command[1:]]
        executable = None
    if case.hidden_temporary_name:
        command = ["unshare", "--mount", "--", "bash", "-c", HIDE_DESCRIPTORS, command[0], empty_folder,
                   executable or command[0], *command[1:]]
        executable = None
    if case.hidden_folders:
        command = ["unshare", "--mount", "--", "bash", "-c", HIDE_FOLDERS, command[0], *case.hidden_folders, "--",
                   executable or command[0], *command[1:]]
        executable = None

    def limits():
        if case.file_size_limit is not None:
            if not case.size_limit_signal:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (case.file_size_limit, case.file_size_limit))

    stdout_stream = subprocess.PIPE
    if case.stdout_file is not None:
        stdout_stream = open(os.path.join(directory, case.stdout_file), "wb")
    holding = []
    try:
        for holder in case.holders:
            holding.append(hold(os.path.join(directory, holder.name), holder))
        processes = [subprocess.Popen(command, executable=executable, cwd=directory,
                                      stdin=start.go[0] if start else subprocess.DEVNULL, stdout=stdout_stream,
                                      stderr=subprocess.PIPE, preexec_fn=limits,
                                      pass_fds=(start.ready[1],) if start else ())
                     for _ in range(case.runs)]
        if start:
            start.open(case.runs)
        try:
            streams = [process.communicate(timeout=case.timeout) for process in processes]
        except subprocess.TimeoutExpired:
            for process in processes:
                process.kill()
                process.wait()
            return [f"timed out after {case.timeout} s"]
    except HolderFailed as failure:
        return [str(failure)]
    finally:
        if start:
            start.close()
        for process in holding:
            let_go(process)
        if case.stdout_file is not None:
            stdout_stream.close()

    problems = []
    for index, (process, (stdout, stderr)) in enumerate(zip(processes, streams)):
        run = f"run {index + 1} of {case.runs}, " if case.runs > 1 else ""
        if process.returncode != case.exit:
            problems.append(f"{run}exit code: expected {case.exit}, got {process.returncode}")
        if case.stdout_file is None:
            problems += compare(f"{run}stdout", case.stdout, stdout)
        elif not os.path.isabs(case.stdout_file):
            with open(os.path.join(directory, case.stdout_file), "rb") as stream:
                problems += compare(f"{run}stdout", case.stdout, stream.read())
        problems += compare(f"{run}stderr", case.stderr, SANITIZER_ALLOCATION_WARNING.sub(b"", stderr))
    for name, expected in case.outputs.items():
        path = os.path.join(directory, name)
        if not os.path.exists(path):
            problems.append(f"output file {name} was not written")
            continue
        with open(path, "rb") as stream:
            actual = stream.read()
        if isinstance(expected, Fixture):
            with open(os.path.join(REPOSITORY, expected.path), "rb") as stream:
                expected = stream.read()
        problems += compare(f"output file {name}", expected, actual)
    for name, expected in case.attributes.items():
        path = os.path.join(directory, name)
        if not os.path.lexists(path):
            problems.append(f"file {name} is missing, its attributes unchecked")
            continue
        status = os.lstat(path)
        if expected.mode is not None and status.st_mode & 0o7777 != expected.mode:
            problems.append(f"mode of {name}: expected {expected.mode:04o}, got {status.st_mode & 0o7777:04o}")
        if expected.owner is not None and names(status) != expected.owner:
            problems.append(f"owner of {name}: expected {expected.owner}, got {names(status)}")
        if expected.acl is not None:
            problems += compare(f"access control list of {name}", expected.acl + "\n",
                                (access_list(path) + "\n").encode("utf-8"))
    for name in case.absent:
        if os.path.exists(os.path.join(directory, name)):
            problems.append(f"file {name} must not exist")
    for name, earlier in kept.items():
        try:
            status = os.lstat(os.path.join(directory, name))
        except OSError as failure:
            problems.append(f"file {name} must be kept: {failure.strerror}")
            continue
        if (status.st_dev, status.st_ino) != (earlier.st_dev, earlier.st_ino):
            problems.append(f"file {name} must be kept: device and inode {earlier.st_dev}:{earlier.st_ino} before the"
                            f" run, {status.st_dev}:{status.st_ino} after it")
    # A run leaves nothing but the files it is expected to write: no
    # temporary file, no partial output.
    expected_files = before | set(case.outputs) | ({case.stdout_file} if case.stdout_file else set())
    for name in sorted(files_in(directory) - expected_files):
        if not any(re.fullmatch(pattern, name) for pattern in case.left):
            problems.append(f"unexpected file left: {name}")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--cases", required=True)
    parser.add_argument("--filter", default="", help="run only the cases whose name contains this text")
    options = parser.parse_args()

    cases = [case for case in load_cases(options.cases) if options.filter in case.name]
    names = [case.name for case in cases]
    duplicates = {name for name in names if names.count(name) > 1}
    if duplicates:
        print(f"duplicate case names: {sorted(duplicates)}")
        return 1

    failures = 0
    skipped = 0
    for case in cases:
        problems = run_case(options.program, case)
        if isinstance(problems, str):
            skipped += 1
            print(f"skip {case.name}: {problems}")
        elif problems:
            failures += 1
            print(f"FAIL {case.name}")
            for problem in problems:
                print("  " + problem.replace("\n", "\n  "))
        else:
            print(f"ok   {case.name}")
    print(f"{len(cases) - failures - skipped} of {len(cases)} cases passed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
