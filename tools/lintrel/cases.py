from e2e import COPYRIGHT, Case, version

VERSION = version("lintrel")
# No empty line after the operand line; the synopsis shows -1 and -2, which
# the program does not take.
USAGE = (
    "Use lintrel to determine a Shell Link from a path.\n\n"
    "Usage: lintrel [ -12hvV ] path\n\n"
    "\tpath: the path to determine the shell link of.\n"
    "\t-h:   shows this help\n"
    "\t-v:   verbose output to stderr\n"
    "\t-V:   print version\n"
    "\n"
)
NEEDS_API = "This program requires WINAPI.\n"

CASES = [
    Case("no arguments", [], exit=1, stdout=VERSION + USAGE, stderr="Missing path.\n"),
    Case("help", ["-h"], stdout=VERSION + USAGE),
    Case("copyright", ["-V"], stdout=VERSION + COPYRIGHT),
    Case("digit option of the synopsis is invalid", ["-1", "x"], exit=1, stdout=VERSION + USAGE,
         stderr="lintrel: invalid option -- '1'\nInvalid argument: x\n"),
    Case("unknown option as the last argument", ["-2"], exit=1, stdout=VERSION + USAGE,
         stderr="lintrel: invalid option -- '2'\nInvalid argument: -2\n"),
    Case("complete command line", ["-v", "some/path"], exit=1, stdout=VERSION, stderr=NEEDS_API),
    Case("option after the operand is ignored", ["some/path", "-x"], exit=1, stdout=VERSION, stderr=NEEDS_API),
]
