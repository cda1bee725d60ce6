#!/usr/bin/env python3
"""Runs bench_decoder_peers pinned to one core, with its repetitions in random
interleaved order, and prints the median rate of every decoder and its ratio
to each peer of the same data (above 1: this suite is faster).

    bench/decoder_peers.py [build folder (default build/bench)] [core (default 2)]
        [repetitions (default 9)] [extra benchmark arguments...]

Several binaries can be measured in the same run, side by side, by giving
BENCH_BINARIES=name=path,name=path (for example a build of an earlier commit
beside the current one): their rounds alternate and each gets its own lines.
"""

import json
import os
import statistics
import subprocess
import sys


def run(binary, core, repetitions, extra):
    command = [
        "taskset", "-c", str(core), binary,
        f"--benchmark_repetitions={repetitions}",
        "--benchmark_enable_random_interleaving=true",
        "--benchmark_format=json",
    ] + extra
    output = subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout
    return json.loads(output)


def rates(report):
    """Median bytes per second of each benchmark, by name."""
    samples = {}
    for entry in report["benchmarks"]:
        if entry.get("run_type") != "iteration" or "bytes_per_second" not in entry:
            continue
        name = entry["run_name"].split("/min_time")[0]
        samples.setdefault(name, []).append(entry["bytes_per_second"])
    return {name: statistics.median(values) for name, values in samples.items()}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
    core = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    extra = sys.argv[4:]

    binaries = [("bytetools", os.path.join(build, "bench", "bench_decoder_peers"))]
    if os.environ.get("BENCH_BINARIES"):
        binaries = [tuple(item.split("=", 1)) for item in os.environ["BENCH_BINARIES"].split(",")]

    # One repetition per round, binaries alternating, so that a change in the
    # machine's load falls on all of them alike.
    collected = {label: {} for label, _ in binaries}
    for _ in range(repetitions):
        for label, binary in binaries:
            for name, rate in rates(run(binary, core, 1, extra)).items():
                collected[label].setdefault(name, []).append(rate)

    medians = {}
    for label, by_name in collected.items():
        for name, values in by_name.items():
            data, decoder = name.split("/", 1)
            if decoder == "bytetools":
                decoder = label if len(binaries) > 1 else decoder
            elif label != binaries[0][0]:
                continue
            medians.setdefault(data, {})[decoder] = statistics.median(values)

    own = [label for label, _ in binaries] if len(binaries) > 1 else ["bytetools"]
    for data, by_decoder in medians.items():
        print(data)
        for decoder, rate in by_decoder.items():
            print(f"  {decoder:<14} {rate / 2**20:10.1f} MiB/s")
        for mine in own:
            if mine not in by_decoder:
                continue
            ratios = [f"{mine}/{peer} {by_decoder[mine] / rate:.2f}"
                      for peer, rate in by_decoder.items() if peer not in own]
            if ratios:
                print("  " + ", ".join(ratios))


if __name__ == "__main__":
    main()
