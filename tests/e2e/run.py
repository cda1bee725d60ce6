#!/usr/bin/env python3
"""Runs the end-to-end cases of one program.

    run.py --program build/bin/sorvik --cases tools/sorvik/cases.py [--filter TEXT]

Each case runs in a fresh temporary directory with argv[0] set to the program's
name, so getopt's own diagnostics are stable. Standard output and standard
error are captured separately and compared exactly, as are the exit code and
the output files. Every mismatch is reported with a diff; the exit code is the
number of failing cases (capped at 1).
"""

from __future__ import annotations

import argparse
import difflib
import importlib.util
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e import Case, Fixture, Input, Link, Sparse, REPOSITORY  # noqa: E402


def load_cases(path: str) -> list[Case]:
    module_spec = importlib.util.spec_from_file_location("cases", path)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return list(module.CASES)


def materialize(item, directory: str) -> str:
    if isinstance(item, Input):
        target = os.path.join(directory, item.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as stream:
            stream.write(item.data)
        if item.mode is not None:
            os.chmod(target, item.mode)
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
        with open(target, "wb") as stream:
            stream.write(item.data)
            stream.truncate(item.size)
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


def first_difference(first: bytes, second: bytes) -> int:
    for index, (a, b) in enumerate(zip(first, second)):
        if a != b:
            return index
    return min(len(first), len(second))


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


def run_case(program: str, case: Case) -> list[str]:
    with tempfile.TemporaryDirectory(prefix="e2e-") as directory:
        # Links last: they may name an input given as an argument.
        for item in case.files:
            if not isinstance(item, Link):
                materialize(item, directory)
        arguments = [materialize(item, directory) for item in case.args]
        for item in case.files:
            if isinstance(item, Link):
                materialize(item, directory)
        before = files_in(directory)

        def limits():
            if case.file_size_limit is not None:
                if not case.size_limit_signal:
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (case.file_size_limit, case.file_size_limit))

        stdout_stream = subprocess.PIPE
        if case.stdout_file is not None:
            stdout_stream = open(os.path.join(directory, case.stdout_file), "wb")
        try:
            completed = subprocess.run(
                [os.path.basename(program), *arguments],
                executable=os.path.abspath(program),
                cwd=directory,
                stdin=subprocess.DEVNULL,
                stdout=stdout_stream,
                stderr=subprocess.PIPE,
                timeout=case.timeout,
                preexec_fn=limits,
            )
        except subprocess.TimeoutExpired:
            return [f"timed out after {case.timeout} s"]
        finally:
            if case.stdout_file is not None:
                stdout_stream.close()

        problems = []
        if completed.returncode != case.exit:
            problems.append(f"exit code: expected {case.exit}, got {completed.returncode}")
        if case.stdout_file is None:
            problems += compare("stdout", case.stdout, completed.stdout)
        elif not os.path.isabs(case.stdout_file):
            with open(os.path.join(directory, case.stdout_file), "rb") as stream:
                problems += compare("stdout", case.stdout, stream.read())
        stderr = SANITIZER_ALLOCATION_WARNING.sub(b"", completed.stderr)
        problems += compare("stderr", case.stderr, stderr)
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
        for name in case.absent:
            if os.path.exists(os.path.join(directory, name)):
                problems.append(f"file {name} must not exist")
        # A run leaves nothing but the files it is expected to write: no
        # temporary file, no partial output.
        expected_files = before | set(case.outputs) | ({case.stdout_file} if case.stdout_file else set())
        for name in sorted(files_in(directory) - expected_files):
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
    for case in cases:
        problems = run_case(options.program, case)
        if problems:
            failures += 1
            print(f"FAIL {case.name}")
            for problem in problems:
                print("  " + problem.replace("\n", "\n  "))
        else:
            print(f"ok   {case.name}")
    print(f"{len(cases) - failures} of {len(cases)} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
