#!/usr/bin/env bash
# Whole-program speed of the decompression programs, side by side in one run
# with independent programs on the same input, output written to the same
# file system (a temporary folder under TMPDIR):
#
# - ombrel on a zlib stream (level 6) of 64 MiB of text from this machine
#   (C headers, documentation, Python sources), beside `zlib-flate
#   -uncompress` (qpdf) and `pigz -dzc`, each writing a file;
# - haldrun -2, quintar and trobel with -t on real chunks (compression/
#   fixtures/nt: a 32 KiB XPRESS chunk and LZX chunk as wimcapture made them,
#   a 64 KiB NTFS compression unit), beside `cat` of the output into a file.
#
#   bench/decoder_programs.sh [build folder (default build)] [rounds (default 9)]
#
# Commands run pinned to one core (CORE, default 2), one round after another
# with the commands alternating; the median elapsed time of each, less that of
# an empty command through the same wrapper, and its peak resident memory
# (from /usr/bin/time) are printed, with the ratios. BASE may
# name a folder of programs built from an earlier commit, run beside these as
# "base ...". Outputs are compared with the originals once.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-9}
core=${CORE:-2}
bin=$(cd "$build/bin" && pwd)
fixtures=$(pwd)/compression/fixtures/nt
work=$(mktemp -d "${TMPDIR:-/tmp}/decoder-programs-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'EOF'
import os, zlib
goal = 64 << 20
data = bytearray()
for root, suffix in (("/usr/include", ".h"), ("/usr/share/doc", ""), ("/usr/lib/python3", ".py")):
    share = bytearray()
    for folder, folders, files in os.walk(root):
        folders.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.endswith(suffix) and not name.endswith(".gz") and os.path.isfile(path) and not os.path.islink(path):
                try:
                    share += open(path, "rb").read()
                except OSError:
                    pass
            if len(share) >= goal // 3:
                break
        if len(share) >= goal // 3:
            break
    data += share[:goal // 3]
while len(data) < goal:
    data += data[:goal - len(data)]
open("text.bin", "wb").write(data)
open("text.zlib", "wb").write(zlib.compress(bytes(data), 6))
EOF
cp "$fixtures/text-chunk0.xpress" "$fixtures/text-chunk0.lzx" "$fixtures/text-unit0.lznt1" .
head -c 32768 "$fixtures/text.txt" > chunk.bin
head -c 65536 "$fixtures/text.txt" > unit.bin

# Elapsed seconds (from the clock, to the microsecond) and peak resident KiB.
# Dirty pages are written out first, outside the time: otherwise a run that
# replaces an output still being written back (the last 64 MiB from ombrel)
# pays for that writeback, and which command pays depends on the order.
run() {
	local start end
	sync
	start=$(date +%s%N)
	taskset -c "$core" /usr/bin/time -f '%M' -o "$work/time" sh -c "$1" > /dev/null 2>&1
	end=$(date +%s%N)
	echo "$(( (end - start) / 1000 )) $(cat "$work/time")" > "$work/sample"
}

# The wrapper's own time (taskset, time, sh), taken off every command's.
commands=(
	"nothing|:"
	"ombrel|$bin/ombrel text.zlib"
	"zlib-flate|zlib-flate -uncompress < text.zlib > text.zlib.flate"
	"pigz -dzc|pigz -dzc < text.zlib > text.zlib.pigz"
	"haldrun -2 -t|$bin/haldrun -2 -d 32768 -t chunk.xpress.out text-chunk0.xpress"
	"quintar -t|$bin/quintar -d 32768 -t chunk.lzx.out text-chunk0.lzx"
	"trobel -t|$bin/trobel -d 65536 -t unit.lznt1.out text-unit0.lznt1"
	"cat 32 KiB|cat chunk.bin > chunk.copy"
	"cat 64 KiB|cat unit.bin > unit.copy"
)
if [[ -n ${BASE:-} ]]; then
	base=$(cd "$BASE" && pwd)
	commands+=(
		"base ombrel|$base/ombrel text.zlib"
		"base haldrun -2 -t|$base/haldrun -2 -d 32768 -t chunk.xpress.base text-chunk0.xpress"
		"base quintar -t|$base/quintar -d 32768 -t chunk.lzx.base text-chunk0.lzx"
		"base trobel -t|$base/trobel -d 65536 -t unit.lznt1.base text-unit0.lznt1"
	)
fi

for entry in "${commands[@]}"; do
	run "${entry#*|}"
done
for pair in "text.zlib.ombreled text.bin" "text.zlib.flate text.bin" "text.zlib.pigz text.bin" \
            "chunk.xpress.out chunk.bin" "chunk.lzx.out chunk.bin" "unit.lznt1.out unit.bin"; do
	cmp $pair
done

# Every other round runs the commands in reverse order: a command's time can
# depend on what ran just before it (ombrel replaces its own 64 MiB output of
# the round before, after zlib-flate and pigz have written theirs), and the
# alternation gives each command both places.
reversed=()
for (( index = ${#commands[@]} - 1; index >= 0; index-- )); do
	reversed+=( "${commands[index]}" )
done
declare -A times peak
for (( round = 0; round < rounds; round++ )); do
	order=( "${commands[@]}" )
	if (( round % 2 == 1 )); then
		order=( "${reversed[@]}" )
	fi
	for entry in "${order[@]}"; do
		name=${entry%%|*}
		run "${entry#*|}"
		read -r microseconds resident < "$work/sample"
		times[$name]="${times[$name]:-} $(awk -v us="$microseconds" 'BEGIN { printf "%.4f", us / 1e6 }')"
		peak[$name]=$resident
	done
done

median() {
	tr ' ' '\n' <<< "$1" | sed '/^$/d' | sort -g | awk '{ value[NR] = $1 } END { print value[int((NR + 1) / 2)] }'
}
declare -A medians
wrapper=$(median "${times[nothing]}")
printf 'median seconds less the wrapper'"'"'s %s s\n' "$wrapper"
printf '%-20s %10s %14s\n' "command" "median s" "peak RSS KiB"
for entry in "${commands[@]}"; do
	name=${entry%%|*}
	[[ $name == nothing ]] && continue
	medians[$name]=$(awk -v all="$(median "${times[$name]}")" -v wrapper="$wrapper" 'BEGIN { printf "%.4f", all - wrapper }')
	printf '%-20s %10s %14s\n' "$name" "${medians[$name]}" "${peak[$name]}"
done
ratio() {
	awk -v mine="$2" -v peer="$3" -v label="$1" 'BEGIN { if (mine > 0) printf "%-44s %.2f\n", label, peer / mine }'
}
echo
echo "ratios (above 1: the first is faster)"
ratio "ombrel / zlib-flate" "${medians[ombrel]}" "${medians[zlib-flate]}"
ratio "ombrel / pigz -dzc" "${medians[ombrel]}" "${medians[pigz -dzc]}"
for name in "haldrun -2 -t|cat 32 KiB" "quintar -t|cat 32 KiB" "trobel -t|cat 64 KiB"; do
	ratio "${name%%|*} / ${name#*|}" "${medians[${name%%|*}]}" "${medians[${name#*|}]}"
done
if [[ -n ${BASE:-} ]]; then
	for name in "ombrel" "haldrun -2 -t" "quintar -t" "trobel -t"; do
		ratio "$name / base $name" "${medians[$name]}" "${medians[base $name]}"
	done
fi
