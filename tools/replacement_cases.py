"""End-to-end cases of how every program that writes a file replaces one that
is there (the -t target of quintar, haldrun, trobel and velcor; the
destination named after the source of ombrel, vospar, glenvo, norrak and
fradel): the new file takes the old one's permission bits, owner, group and
access control list, and is left to its owner alone where they cannot be
carried over; a directory that takes no temporary file is named in the
failure."""

from e2e import Attributes, Case, Folder, Input

# An unprivileged user, and a group that user is not in.
USER = "nobody:nogroup"
FOREIGN_GROUP_OWNER = "nobody:daemon"


def replacement_cases(args, target, expected: bytes, success: str, failure: str, check_failure) -> list:
    """args(folder) gives the arguments of a run that writes target(folder),
    folder being "" or "rodir/". A run writes expected and prints success, or
    prints failure when it fails; check_failure(message) is the standard
    error of a target refused at its check, whose backtrace starts with message."""
    old = b"the complete output of an earlier run"
    out = target("")

    def replacing(name: str, old_file: Input, attributes: Attributes, user=None) -> Case:
        return Case(name, args(""), files=[old_file], user=user, stdout=success, outputs={out: expected},
                    attributes={out: attributes})

    return [
        replacing("a replaced file of another user keeps its mode and owner",
                  Input(out, old, mode=0o600, owner=USER), Attributes(mode=0o600, owner=USER)),
        replacing("a replaced set-user-ID file gives a file without that bit",
                  Input(out, old, mode=0o4755), Attributes(mode=0o755)),
        replacing("a replaced file keeps its access control list",
                  Input(out, old, mode=0o640, acl="u:nobody:r--"),
                  Attributes(mode=0o640, acl="user::rw-\nuser:nobody:r--\ngroup::r--\nmask::r--\nother::---")),
        replacing("a user's own file keeps its mode",
                  Input(out, old, mode=0o640), Attributes(mode=0o640, owner=USER), user=USER),
        replacing("a file of a group the user is not in is left to its owner alone",
                  Input(out, old, mode=0o640, owner=FOREIGN_GROUP_OWNER), Attributes(mode=0o600, owner=USER), user=USER),
        Case("a directory that takes no temporary file is named in the failure", args("rodir/"),
             files=[Input(target("rodir/"), old), Folder("rodir", 0o555)], user=USER, exit=1, stdout=failure,
             stderr=check_failure("folio_output_check_destination: unable to create temporary file in directory: rodir"
                                 " with error: Permission denied\n"),
             outputs={target("rodir/"): old}),
    ]
