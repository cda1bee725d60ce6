#!/usr/bin/env bash
# Whole-program speed and peak memory of the checksum programs on one large
# file in the page cache, side by side in one run with `cat` and a Python loop
# of zlib.adler32 over 1 MiB reads.
#
#   bench/checksum_programs.sh [build folder (default build)] [size in MiB (default 1024)]
#
# Each command runs `rounds` times, alternating; the best elapsed time and the
# peak resident memory (from /usr/bin/time) are reported.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
size_mib=${2:-1024}
rounds=${ROUNDS:-5}
bin=$build/bin
file=$(mktemp /tmp/checksum-programs-XXXXXX)
trap 'rm -f "$file" "$file.time"' EXIT

head -c $(( size_mib * 1024 * 1024 )) /dev/urandom > "$file"
cat "$file" > /dev/null

python_adler='import sys, zlib
value = 1
with open(sys.argv[1], "rb", buffering=0) as stream:
    while chunk := stream.read(1 << 20):
        value = zlib.adler32(chunk, value)
print(value)'

commands=(
	"cat|cat $file"
	"python zlib.adler32|python3 -c '$python_adler' $file"
	"sorvik (default)|$bin/sorvik $file"
	"sorvik -4 (SIMD)|$bin/sorvik -4 $file"
	"wumbel|$bin/wumbel $file"
	"pexlin|$bin/pexlin $file"
	"cymbrix|$bin/cymbrix $file"
	"bastow|$bin/bastow -s $(( size_mib * 1024 * 1024 )) $file"
	"durnik|$bin/durnik -s $(( size_mib * 1024 * 1024 )) $file"
)

declare -A best peak
for (( round = 0; round < rounds; round++ )); do
	for entry in "${commands[@]}"; do
		name=${entry%%|*}
		command=${entry#*|}
		/usr/bin/time -f '%e %M' -o "$file.time" bash -c "$command > /dev/null 2>&1"
		read -r elapsed resident < "$file.time"
		if [[ -z ${best[$name]:-} ]] || (( $(echo "$elapsed < ${best[$name]}" | bc) )); then
			best[$name]=$elapsed
		fi
		peak[$name]=$resident
	done
done

printf '%-22s %10s %14s\n' "command" "best s" "peak RSS KiB"
for entry in "${commands[@]}"; do
	name=${entry%%|*}
	printf '%-22s %10s %14s\n' "$name" "${best[$name]}" "${peak[$name]}"
done
