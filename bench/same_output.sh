#!/usr/bin/env bash
# Runs two builds of kestrune on fresh copies of every board that bench/whole_run.sh
# times (the same listings, the same seed) and compares what each leaves: the boards'
# files byte for byte (`diff -r`), standard output, standard error and exit status.
# A measurement of one build against another counts only where this says identical.
# Usage: bench/same_output.sh [--smoke] REFERENCE_BINARY BINARY
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
smoke=0
[ "${1:-}" = --smoke ] && { smoke=1; shift; }
[ $# -eq 2 ] || { echo "usage: $0 [--smoke] REFERENCE_BINARY BINARY" >&2; exit 2; }
ref=$(realpath "$1") new=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-same-output-XXXXXX")
trap 'rm -rf "$work"' EXIT
"${CXX:-c++}" -O2 -std=c++20 -o "$work/make_workload" "$top/bench/make_workload.cpp"
seed=20261222
if [ $smoke = 1 ]; then
  entries=2000 sizes="1000 4000" boards="20x30 1x100 4x30"
else
  entries=100000 sizes="1000 10000 1000000 3000000" boards="1000x300 1x100 4x300"
fi

# one_area NAME LISTING: a board of one area with that listing.
one_area() {
  mkdir -p "$work/boards/$1/opus" "$work/boards/$1/area"
  printf 'c:\\area\\\r\n' > "$work/boards/$1/opus/kestrune.ctl"
  mv "$2" "$work/boards/$1/area/files.bbs"
}
for kind in realistic twice blank sorted distinct; do
  "$work/make_workload" listing "$kind" "$entries" "$seed" "$work/listing"
  one_area "a-$kind" "$work/listing"
done
for n in $sizes; do
  "$work/make_workload" listing realistic "$n" "$seed" "$work/listing"
  one_area "d-$n" "$work/listing"
done
for board in $boards; do
  "$work/make_workload" board "$work/boards/b-$board" "${board%x*}" "${board#*x}" "$seed"
done

status=0
for source in "$work"/boards/*; do
  name=${source##*/}
  for side in ref new; do
    binary=$ref
    [ $side = new ] && binary=$new
    rm -rf "$work/$side"
    cp -a "$source" "$work/$side"
    code=0
    (cd "$work/$side" && KESTRUNE_DRIVE_C="$work/$side" "$binary" > "$work/$side.out" \
      2> "$work/$side.err") || code=$?
    echo "$code" > "$work/$side.status"
  done
  same=1
  for part in out err status; do
    cmp -s "$work/ref.$part" "$work/new.$part" || { echo "DIFFERENT $name: $part"; same=0; }
  done
  diff -r "$work/ref" "$work/new" > /dev/null || { echo "DIFFERENT $name: files"; same=0; }
  if [ $same = 1 ]; then
    echo "identical: $name ($(find "$work/new" -name files.bbs -exec cat {} + | wc -c) bytes of listings)"
  else
    status=1
  fi
  rm -rf "$source"
done
exit $status
