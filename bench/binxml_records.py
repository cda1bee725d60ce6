#!/usr/bin/python3
"""The real-record side of the event binary XML benchmark (bench/binxml.cpp),
run with Debian's Python, which has python3-evtx:

    /usr/bin/python3 bench/binxml_records.py pack FILE   # every record of security.evtx, made standalone
    /usr/bin/python3 bench/binxml_records.py time        # seconds python3-evtx takes to render them

The pack is what binxml/tests/data/make_records.py --pack writes: each
record as a u32 little-endian size and the document. The time is that of
python3-evtx's XML view of every record, parsed from the open file, timed
inside Python so that the interpreter's start is not counted.
"""

import os
import subprocess
import sys
import time

import Evtx.Evtx as evtx
import Evtx.Views as views

HERE = os.path.dirname(os.path.abspath(__file__))
LOG = os.path.join(HERE, "..", "..", "shared", "testdata", "evtx", "security.evtx")


def main():
    if sys.argv[1] == "pack":
        script = os.path.join(HERE, "..", "binxml", "tests", "data", "make_records.py")
        return subprocess.call([sys.executable, script, "--pack", sys.argv[2]])
    with evtx.Evtx(LOG) as log:
        records = [record for chunk in log.chunks() for record in chunk.records()]
        start = time.perf_counter()
        for record in records:
            views.evtx_record_xml_view(record)
        print(len(records), time.perf_counter() - start)
    return 0


if __name__ == "__main__":
    sys.exit(main())
