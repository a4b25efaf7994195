#!/usr/bin/env bash
# Times whole runs of the built kestrune, as a process, against references measured
# in the same run, pair by pair (kestrune, then each reference, on freshly laid
# boards), and prints the median times, their ratios and kestrune's peak memory.
# The workloads are generated with a fixed seed:
#   (a) one listing of 100,000 entries (~10 MB): against `LC_ALL=C sort` of the
#       same file, and against `cp` then `sync` of the copy
#   (b) 1,000 areas of 300 entries (~10 MB in all): against a shell loop of
#       `LC_ALL=C sort` per area, and against a durable rewrite of each listing
#       (read, write, fsync, rename, fsync the folder: bench/durable_rewrite.cpp)
#   (c) listings of (a)'s size with heavy equal keys (all equal; every key twice):
#       against (a)
#   (d) one listing from 1,000 to 1,000,000 entries (~100 MB): against sort
# Usage: bench/whole_run.sh [--smoke] [BUILD_DIR]     (--smoke: tiny sizes, seconds)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
smoke=0
if [ "${1:-}" = --smoke ]; then smoke=1; shift; fi
build=$(cd "${1:-$top/build}" && pwd)
kestrune=$build/kestrune
[ -x "$kestrune" ] || { echo "no kestrune in $build: build it first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-whole-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
cxx=${CXX:-c++}
for tool in make_workload measure durable_rewrite; do
  "$cxx" -O2 -std=c++20 -o "$work/$tool" "$top/bench/$tool.cpp" &
done
wait
seed=20261222

if [ $smoke = 1 ]; then
  a_entries=2000 b_areas=20 b_entries=30 pairs=1 d_sizes="1000 4000"
else
  a_entries=100000 b_areas=1000 b_entries=300 pairs=7 d_sizes="1000 10000 100000 1000000"
fi

measure() { "$work/measure" "$@"; }  # prints "microseconds KiB"
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
max() { sort -g | tail -n 1; }

# A board of one area whose listing is a copy of the file, laid afresh and synced.
lay_one() {
  rm -rf "$work/board"
  mkdir -p "$work/board/opus" "$work/board/area"
  printf 'c:\\area\\\r\n' > "$work/board/opus/kestrune.ctl"
  cp "$1" "$work/board/area/files.bbs"
  sync
}
lay_many() {
  rm -rf "$work/board"
  cp -a "$work/many" "$work/board"
  sync
}
run_kestrune() {
  local out
  out=$(cd "$work/board" && KESTRUNE_DRIVE_C="$work/board" measure "$kestrune")
  [ -f "$work/board/${1}/files.bak" ] || { echo "kestrune did not sort $1" >&2; exit 1; }
  echo "$out"
}

# pair_runs LAY LAY_ARG CHECK_AREA NAME:COMMAND...  runs each pair $pairs times;
# leaves per-pair lines "kestrune_us kib ref1_us ref2_us ..." in $work/pairs.
pair_runs() {
  local lay=$1 lay_arg=$2 area=$3
  shift 3
  : > "$work/pairs"
  for _ in $(seq "$pairs"); do
    "$lay" "$lay_arg"
    local line
    line=$(run_kestrune "$area")
    for ref in "$@"; do
      "$lay" "$lay_arg"
      line="$line $(bash -c "$ref" | cut -d' ' -f1)"
    done
    echo "$line" >> "$work/pairs"
  done
}
column() { awk -v c="$1" '{ print $c }' "$work/pairs"; }
ratio_column() { awk -v a="$1" -v b="$2" '{ printf "%.4f\n", $a / $b }' "$work/pairs"; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
mb() { awk -v kib="$1" 'BEGIN { printf "%.1f MB", kib / 1024 }'; }

echo "kestrune whole runs of $kestrune (tree at $(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo "?")), $(nproc) cores," \
  "$(stat -f -c %T "$work") in $work, $pairs pairs each$([ $smoke = 1 ] && echo ', smoke sizes')"
export LC_ALL=C
export -f measure
export work

# (a) one listing
"$work/make_workload" listing distinct "$a_entries" "$seed" "$work/a.bbs"
a_bytes=$(wc -c < "$work/a.bbs")
pair_runs lay_one "$work/a.bbs" area \
  "measure sort '$work/a.bbs' -o '$work/sorted'" \
  "measure sh -c 'cp \"\$1\" \"\$2\" && sync \"\$2\"' sh '$work/a.bbs' '$work/copy'"
a_k=$(column 1 | median)
echo
echo "(a) one listing, $a_entries entries, $(mb $((a_bytes / 1024)))"
echo "    kestrune              $(ms "$a_k"), peak $(mb "$(column 2 | max)")"
echo "    LC_ALL=C sort         $(ms "$(column 3 | median)"); kestrune / sort: $(ratio_column 1 3 | median)"
echo "    cp, then sync         $(ms "$(column 4 | median)"); kestrune / durable copy: $(ratio_column 1 4 | median)"

# (b) many areas
"$work/make_workload" board "$work/many" "$b_areas" "$b_entries" "$seed"
b_bytes=$(cat "$work"/many/bbs/*/files.bbs | wc -c)
pair_runs lay_many "" bbs/A00001 \
  "measure sh -c 'for f in \"\$1\"/bbs/*/files.bbs; do sort \"\$f\" -o \"\$f.sorted\"; done' sh '$work/board'" \
  "measure '$work/durable_rewrite' '$work'/board/bbs/*/files.bbs"
echo
echo "(b) $b_areas areas of $b_entries entries, $(mb $((b_bytes / 1024))) in all"
echo "    kestrune              $(ms "$(column 1 | median)"), peak $(mb "$(column 2 | max)")"
echo "    sort loop             $(ms "$(column 3 | median)"); kestrune / sort loop: $(ratio_column 1 3 | median)"
echo "    durable rewrite       $(ms "$(column 4 | median)"); kestrune / durable rewrite: $(ratio_column 1 4 | median)"

# (c) heavy equal keys, each against (a) in the same pairs
echo
echo "(c) heavy equal keys, $a_entries entries, against (a)"
for kind in equal halfdup; do
  "$work/make_workload" listing "$kind" "$a_entries" "$seed" "$work/c.bbs"
  pair_runs lay_one "$work/c.bbs" area \
    "cd '$work' && rm -rf board && mkdir -p board/opus board/area && printf 'c:\\\\area\\\\\\r\\n' > board/opus/kestrune.ctl && cp a.bbs board/area/files.bbs && sync && cd board && KESTRUNE_DRIVE_C='$work/board' measure '$kestrune'" \
    "measure sort '$work/c.bbs' -o '$work/sorted'"
  echo "    $([ $kind = equal ] && echo 'all keys equal ' || echo 'every key twice')       $(ms "$(column 1 | median)"), peak $(mb "$(column 2 | max)");" \
    "(c) / (a): $(ratio_column 1 3 | median); kestrune / sort: $(ratio_column 1 4 | median)"
done

# (d) growth
echo
echo "(d) growth: entries, bytes, kestrune, sort, kestrune / sort, per entry, peak memory (bound: 2 x listing + 10 MB)"
for n in $d_sizes; do
  "$work/make_workload" listing distinct "$n" "$seed" "$work/d.bbs"
  bytes=$(wc -c < "$work/d.bbs")
  pairs_before=$pairs
  [ $smoke = 0 ] && [ "$n" -ge 1000000 ] && pairs=3
  pair_runs lay_one "$work/d.bbs" area "measure sort '$work/d.bbs' -o '$work/sorted'"
  pairs=$pairs_before
  k=$(column 1 | median)
  peak=$(column 2 | max)
  printf '    %8d  %6s  %10s  %10s  %5s  %6s  %9s (bound %s)\n' "$n" "$(mb $((bytes / 1024)))" "$(ms "$k")" \
    "$(ms "$(column 3 | median)")" "$(ratio_column 1 3 | median)" \
    "$(awk -v us="$k" -v n="$n" 'BEGIN { printf "%.0f ns", us * 1000 / n }')" "$(mb "$peak")" \
    "$(mb $((2 * bytes / 1024 + 10240)))"
done
