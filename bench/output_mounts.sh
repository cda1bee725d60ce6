#!/usr/bin/env bash
# What many mounts in the namespace cost a program that writes a file: velcor
# decrypting 4 KiB on a tmpfs into a file beside it (-t), run after run over
# its earlier output, first in the namespace as it is, then with more tmpfs
# mounts in it, as on a node that runs many containers. Root: the runs work in
# a mount namespace of their own (unshare), so nothing outside sees the mounts.
#
#   bench/output_mounts.sh [build folder (default build)] [runs (default 200)] [mounts (default 2000)]
#
# Prints the median elapsed time of a run without and with the mounts, and
# their ratio. BASE may name a folder of programs built from an earlier
# commit, measured the same way first.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${2:-200}
mounts=${3:-2000}
programs=("$(cd "$build/bin" && pwd)")
if [ -n "${BASE:-}" ]; then
  programs=("$(cd "$BASE" && pwd)" "${programs[@]}")
fi

exec unshare --mount --propagation private -- python3 - "$runs" "$mounts" "${programs[@]}" <<'EOF_PYTHON'
import os, statistics, subprocess, sys, tempfile, time

runs, mounts, folders = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
work = tempfile.mkdtemp(prefix="output-mounts-")
subprocess.run(["mount", "-t", "tmpfs", "bench", work], check=True)
source = os.path.join(work, "in.bin")
with open(source, "wb") as stream:
    stream.write(os.urandom(4096))

def median_run(velcor):
    arguments = [velcor, "-k", "000102030405060708090a0b0c0d0e0f", "-t", os.path.join(work, "out.bin"), source]
    subprocess.run(arguments, check=True, capture_output=True)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(arguments, check=True, capture_output=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)

before = {folder: median_run(os.path.join(folder, "velcor")) for folder in folders}
extra = tempfile.mkdtemp(prefix="output-mounts-extra-")
for index in range(mounts):
    point = os.path.join(extra, str(index))
    os.mkdir(point)
    subprocess.run(["mount", "-t", "tmpfs", "extra", point], check=True)
with open("/proc/self/mountinfo") as table:
    count = sum(1 for _ in table)
after = {folder: median_run(os.path.join(folder, "velcor")) for folder in folders}
print(f"velcor, 4 KiB on a tmpfs, median of {runs} runs; {count} mounts in the namespace with the extra ones")
for folder in folders:
    print(f"{folder}: {before[folder] * 1000:.2f} ms, with {mounts} more mounts {after[folder] * 1000:.2f} ms,"
          f" ratio {after[folder] / before[folder]:.2f}")
EOF_PYTHON
