from e2e import COPYRIGHT, Case, version

VERSION = version("corvane")
USAGE = (
    "Use corvane to save a Windows Registry key to a Registry hive file.\n\n"
    "Usage: corvane [ -12hvV ] key_path target\n\n"
    "\tkey_path: the path of the Windows Registry key.\n"
    "\ttarget:   specify the target file to write the output data.\n\n"
    "\t-1:       write output in REG_STANDARD_FORMAT (default)\n"
    "\t-2:       write output in REG_LATEST_FORMAT\n"
    "\t-h:       shows this help\n"
    "\t-v:       verbose output to stderr\n"
    "\t-V:       print version\n"
    "\n"
)
NEEDS_API = "This program requires WINAPI.\n"

CASES = [
    Case("no arguments", [], exit=1, stdout=VERSION + USAGE, stderr="Missing key path.\n"),
    Case("help", ["-h"], stdout=VERSION + USAGE),
    Case("copyright", ["-V"], stdout=VERSION + COPYRIGHT),
    Case("option before help takes effect first", ["-v", "-h"], stdout=VERSION + USAGE),
    Case("unknown option", ["-x", "key", "out"], exit=1, stdout=VERSION + USAGE,
         stderr="corvane: invalid option -- 'x'\nInvalid argument: key\n"),
    Case("unknown option as the last argument", ["-x"], exit=1, stdout=VERSION + USAGE,
         stderr="corvane: invalid option -- 'x'\nInvalid argument: -x\n"),
    Case("bad option before help ends the run", ["-x", "-h"], exit=1, stdout=VERSION + USAGE,
         stderr="corvane: invalid option -- 'x'\nInvalid argument: -h\n"),
    Case("missing target", ["key"], exit=1, stdout=VERSION + USAGE, stderr="Missing target file.\n"),
    Case("complete command line", ["-1", "-2", "key", "out"], exit=1, stdout=VERSION, stderr=NEEDS_API,
         absent=["out"]),
    Case("verbose with extra operands", ["-v", "key", "out", "more"], exit=1, stdout=VERSION, stderr=NEEDS_API),
    # Options end at the first operand: -h here is the target file.
    Case("options stop at the first operand", ["key", "-h", "out"], exit=1, stdout=VERSION, stderr=NEEDS_API),
    Case("double dash ends the options", ["--", "-h", "out"], exit=1, stdout=VERSION, stderr=NEEDS_API),
]
