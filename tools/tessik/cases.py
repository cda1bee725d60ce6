from e2e import COPYRIGHT, Case, version

VERSION = version("tessik")
USAGE = (
    "Use tessik to determine a Shell Folder from a path.\n\n"
    "Usage: tessik [ -12hvV ] path\n\n"
    "\tpath: the path to determine the shell folder of.\n"
    "\t-h:   shows this help\n"
    "\t-v:   verbose output to stderr\n"
    "\t-V:   print version\n"
    "\n"
)
NEEDS_API = "This program requires WINAPI.\n"

CASES = [
    Case("no arguments", [], exit=1, stdout=VERSION, stderr=NEEDS_API),
    Case("help", ["-h"], stdout=VERSION + USAGE),
    Case("copyright", ["-V"], stdout=VERSION + COPYRIGHT),
    Case("unknown option", ["-1", "path"], exit=1, stdout=VERSION + USAGE,
         stderr="tessik: invalid option -- '1'\nInvalid argument: path\n"),
    Case("operands are ignored", ["-v", "a", "b", "c"], exit=1, stdout=VERSION, stderr=NEEDS_API),
]
