#!/usr/bin/env bash
# Times whole runs of kestrune on a board with one large listing, against `cp` of
# the same listing measured in the same run, and prints the ratio. Uses the field
# corpus when it is beside the repository, else a generated listing.
# Usage: bench/whole_run.sh [build-dir] [runs]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-50}
corpus="$top/../shared/corpus/bfds-files.bbs"

board=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench-XXXXXX")
trap 'rm -rf "$board"' EXIT
mkdir -p "$board/opus" "$board/area"
printf 'c:\\area\\\r\n' > "$board/opus/kestrune.ctl"
if [ -f "$corpus" ]; then
  cp "$corpus" "$board/area/files.bbs"
else
  for i in $(seq 1 842); do
    printf 'F%07d.ZIP  Entry %d\r\n                                 description\r\n' $((i * 7919 % 842)) "$i"
  done > "$board/area/files.bbs"
fi
bytes=$(wc -c < "$board/area/files.bbs")

now() { date +%s%N; }
t0=$(now)
for _ in $(seq "$runs"); do
  (cd "$board" && KESTRUNE_DRIVE_C="$board" "$build/kestrune" > /dev/null)
done
t1=$(now)
for _ in $(seq "$runs"); do
  cp "$board/area/files.bbs" "$board/area/copy.bbs"
done
t2=$(now)

k=$(( (t1 - t0) / runs / 1000 ))
c=$(( (t2 - t1) / runs / 1000 ))
echo "listing: $bytes bytes; $runs runs each"
echo "kestrune whole run: ${k} us per run"
echo "cp of the listing:  ${c} us per run (reference)"
awk -v k="$k" -v c="$c" 'BEGIN { printf "ratio kestrune / cp: %.2f\n", k / (c > 0 ? c : 1) }'
