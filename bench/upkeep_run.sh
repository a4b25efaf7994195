#!/usr/bin/env bash
# What the listing upkeep costs a whole run of the built kestrune, as a process: the
# run with --add-unlisted against the run without it on a board whose areas hold
# unlisted uploads (zip archives with a FILE_ID.DIZ, made with bsdtar), and the run
# with --prune against the run without it on a board of many areas; pair by pair on
# a freshly laid board, the order turning from pair to pair. It prints the median
# times, the median of the ratios of each pair, and the cost per added archive and
# per pruned area (the difference of the medians over their number).
# PAIRS=N sets the number of pairs (11).
# Usage: bench/upkeep_run.sh [--smoke] [BUILD_DIR]     (--smoke: tiny sizes, seconds)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
smoke=0
[ "${1:-}" = --smoke ] && { smoke=1; shift; }
build=$(cd "${1:-$top/build}" && pwd)
kestrune=$build/kestrune
[ -x "$kestrune" ] || { echo "no kestrune in $build: build it first" >&2; exit 1; }
command -v bsdtar >/dev/null || { echo "bsdtar (libarchive-tools) makes the uploads" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-upkeep-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
"${CXX:-c++}" -O2 -std=c++20 -o "$work/measure" "$top/bench/measure.cpp"

if [ $smoke = 1 ]; then
  upload_areas=2 uploads=5 prune_areas=10 entries=50 pairs=1
else
  upload_areas=10 uploads=50 prune_areas=200 entries=300 pairs=${PAIRS:-11}
fi

# area FOLDER ENTRIES: a listing of ENTRIES entries in columns, each with its file,
# one in ten of them without it (what --prune leaves out).
area() {
  mkdir -p "$1"
  awk -v n="$2" 'BEGIN { for (i = 0; i < n; i++) {
    printf "F%05d.ZIP  %7d  01-02-95  File number %d of the area\r\n", (i * 7919) % n, i, i
    if (i % 2 == 0) printf "                               with a second line\r\n" } }' \
    > "$1/files.bbs"
  for ((i = 0; i < $2; i++)); do
    [ $((i % 10)) -eq 9 ] || : > "$1/$(printf 'F%05d.ZIP' $i)"
  done
}

# The uploads' archive: a program and its FILE_ID.DIZ, of three lines.
mkdir "$work/upload"
head -c 200000 /dev/urandom > "$work/upload/TOOL.EXE"
printf 'TOOL 1.0 - a tool for every board\r\nIt does one thing well.\r\nShareware, $5.\r\n' \
  > "$work/upload/FILE_ID.DIZ"
(cd "$work/upload" && bsdtar -cf ../upload.zip --format zip FILE_ID.DIZ TOOL.EXE)

mkdir -p "$work/uploads/opus" "$work/areas/opus"
for ((a = 0; a < upload_areas; a++)); do
  area "$work/uploads/up$a" "$entries"
  for ((u = 0; u < uploads; u++)); do cp "$work/upload.zip" "$work/uploads/up$a/NEW$u.ZIP"; done
  printf 'c:\\up%d\\\r\n' $a >> "$work/uploads/opus/kestrune.ctl"
done
for ((a = 0; a < prune_areas; a++)); do
  area "$work/areas/a$a" "$entries"
  printf 'c:\\a%d\\\r\n' $a >> "$work/areas/opus/kestrune.ctl"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# pairs BOARD OPTION: each pair times the run without OPTION and with it, each on a
# fresh copy of BOARD; the lines "WITHOUT WITH" in microseconds.
pairs() {
  for ((p = 0; p < pairs; p++)); do
    local without with
    for order in $((p % 2)) $((1 - p % 2)); do
      rm -rf "$work/board" && cp -r "$work/$1" "$work/board" && sync
      local options=()
      [ "$order" = 1 ] && options=("$2")
      local t
      t=$(cd "$work/board" && KESTRUNE_DRIVE_C="$work/board" "$work/measure" "$kestrune" --quiet \
        "${options[@]}" 2>"$work/stderr" | cut -d' ' -f1)
      if [ "$order" = 1 ]; then with=$t; else without=$t; fi
    done
    echo "$without $with"
  done
}

report() {  # report NAME PAIRS-FILE COUNT UNIT
  local without with ratio
  without=$(cut -d' ' -f1 "$2" | median)
  with=$(cut -d' ' -f2 "$2" | median)
  ratio=$(awk '{ printf "%.3f\n", $2 / $1 }' "$2" | median)
  printf '  %-16s without %8.1f ms, with %8.1f ms, ratio %s (median of %d pairs), %.1f us per %s\n' \
    "$1" "$(awk -v t="$without" 'BEGIN { print t / 1000 }')" \
    "$(awk -v t="$with" 'BEGIN { print t / 1000 }')" "$ratio" "$pairs" \
    "$(awk -v a="$with" -v b="$without" -v n="$3" 'BEGIN { print (a - b) / n }')" "$4"
}

echo "kestrune upkeep: $upload_areas areas with $uploads unlisted zip uploads each; $prune_areas areas of $entries entries"
pairs uploads --add-unlisted > "$work/add.pairs"
report "--add-unlisted" "$work/add.pairs" $((upload_areas * uploads)) "added archive"
pairs areas --prune > "$work/prune.pairs"
report "--prune" "$work/prune.pairs" "$prune_areas" "area"
