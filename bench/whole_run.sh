#!/usr/bin/env bash
# Times whole runs of the built kestrune, as a process, against references measured
# in the same run, pair by pair (kestrune and each reference, each on a freshly
# laid and synced board, in an order that turns from pair to pair), and prints the median times, the medians of the ratios
# of each pair and kestrune's peak memory. The listings are those of
# bench/make_workload.cpp with a fixed seed; "realistic" is the shape of listings in
# the field (half the entries with one or two continuation lines, about 2 % of the
# names repeated, a header line at the top):
#   (a) one realistic listing of 100,000 entries (~10 MB): against `LC_ALL=C sort`
#       of the same file, and against `cp` then `sync` of the copy
#   (b) 1,000 areas of 300 realistic entries: against a shell loop of
#       `LC_ALL=C sort` per area, and against a durable rewrite of each listing
#       (read, write, fsync, rename, fsync the folder: bench/durable_rewrite.cpp)
#   (c) (a) with every name twice, with half the lines blank entry lines, already
#       in order (as a run leaves it for the next night), and with every name once
#       (the earlier measurements' listing): against (a)
#   (d) realistic listings from 1,000 to 3,000,000 entries (~315 MB): against
#       sort and the durable copy; the cost of each entry past the size before (the
#       growth of the time over the growth of the entries); the peak memory against
#       1.25 x the listing
#   (e) small boards, one area of 100 realistic entries and four of 300: against the
#       durable rewrite of each listing (where the start of a process and the flushes
#       weigh most)
# With --also NAME=BINARY (repeated) other builds of kestrune are timed in the same
# pairs too: an earlier one, or one without a mechanism, to see what it gains.
# PAIRS=N sets the number of pairs (10), BIG_PAIRS=N those from 1,000,000 entries (3).
# Usage: bench/whole_run.sh [--smoke] [--only a,b,c,d,e] [--also NAME=BINARY]... [BUILD_DIR]
#        (--smoke: tiny sizes, seconds; --only: the workloads named)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
smoke=0 only=a,b,c,d,e
programs=() names=("kestrune")
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1; shift ;;
    --only) only=$2; shift 2 ;;
    --also)
      names+=("${2%%=*}")
      programs+=("$(realpath "${2#*=}")")
      shift 2 ;;
    *) break ;;
  esac
done
wanted() { [[ ",$only," == *",$1,"* ]]; }
build=$(cd "${1:-$top/build}" && pwd)
kestrune=$build/kestrune
[ -x "$kestrune" ] || { echo "no kestrune in $build: build it first" >&2; exit 1; }
for p in "${programs[@]}"; do [ -x "$p" ] || { echo "no program $p" >&2; exit 1; }; done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-whole-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
cxx=${CXX:-c++}
for tool in make_workload measure durable_rewrite; do
  "$cxx" -O2 -std=c++20 -o "$work/$tool" "$top/bench/$tool.cpp" &
done
wait
seed=20261222

if [ $smoke = 1 ]; then
  a_entries=2000 b_areas=20 b_entries=30 pairs=1 big_pairs=1 d_sizes="1000 4000"
  e_boards="1x100 4x30"
else
  a_entries=100000 b_areas=1000 b_entries=300 pairs=${PAIRS:-10} big_pairs=${BIG_PAIRS:-3}
  d_sizes="1000 10000 100000 1000000 3000000" e_boards="1x100 4x300"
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
# run BINARY AREA: one run of a kestrune on the laid board, checked to have sorted
# AREA.
run() {
  local out
  out=$(cd "$work/board" && KESTRUNE_DRIVE_C="$work/board" measure "$1")
  [ -f "$work/board/$2/files.bak" ] || { echo "$1 did not sort $2" >&2; exit 1; }
  echo "$out"
}

# pair_runs COMMAND...: runs the commands one after the other, $pairs times, each pair
# starting one command further on, so that no command always runs first (the first
# after the last pair's runs is slower on this machine); each lays its board and
# prints "microseconds KiB". Leaves one line per pair in $work/pairs: the fields of
# the commands in turn (command k: columns 2k-1, 2k).
pair_runs() {
  : > "$work/pairs"
  local commands=("$@")
  local count=${#commands[@]}
  for ((pair = 0; pair < pairs; pair++)); do
    local fields=()
    for ((k = 0; k < count; k++)); do
      local j=$(((k + pair) % count))
      fields[j]=$(eval "${commands[j]}")
    done
    echo "${fields[*]}" >> "$work/pairs"
  done
}
time_of() { awk -v c=$((2 * $1 - 1)) '{ print $c }' "$work/pairs"; }
peak_of() { awk -v c=$((2 * $1)) '{ print $c }' "$work/pairs"; }
# ratio K L: the median of command K's time over command L's, pair by pair.
ratio() { awk -v a=$((2 * $1 - 1)) -v b=$((2 * $2 - 1)) '{ printf "%.3f\n", $a / $b }' "$work/pairs" | median; }
# than_first K: for a build other than this one, its time over this one's, pair by
# pair (the median), as ", / kestrune: R".
than_first() { [ "$1" -gt 1 ] && echo ", / kestrune: $(ratio "$1" 1)" || true; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
mb() { awk -v kib="$1" 'BEGIN { printf "%.1f MB", kib / 1024 }'; }

# The kestrunes being timed: command 1 is this build's, then the others in turn.
programs=("$kestrune" "${programs[@]}")
count=${#programs[@]}
# runs_of LAY LAY_ARG AREA: the commands that run each kestrune on that board.
runs_of() {
  for p in "${programs[@]}"; do
    echo "$1 '$2'; run '$p' '$3'"
  done
}

echo "kestrune whole runs of $kestrune (tree at $(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo "?"))" \
  "on $(nproc) cores, $(stat -f -c %T "$work") in $work, $pairs pairs each$([ $smoke = 1 ] && echo ', smoke sizes')"
for k in $(seq 2 "$count"); do echo "  also ${names[k - 1]}: ${programs[k - 1]}"; done
export LC_ALL=C

# (a) one realistic listing; (c) measures against it too
"$work/make_workload" listing realistic "$a_entries" "$seed" "$work/a.bbs"
a_bytes=$(wc -c < "$work/a.bbs")
if wanted a; then
mapfile -t runs < <(runs_of lay_one "$work/a.bbs" area)
pair_runs "${runs[@]}" \
  "lay_one '$work/a.bbs'; measure sort '$work/a.bbs' -o '$work/sorted'" \
  "lay_one '$work/a.bbs'; measure sh -c 'cp \"\$1\" \"\$2\" && sync \"\$2\"' sh '$work/a.bbs' '$work/copy'"
echo
echo "(a) one realistic listing, $a_entries entries, $(mb $((a_bytes / 1024)))"
echo "    LC_ALL=C sort         $(ms "$(time_of $((count + 1)) | median)")"
echo "    cp, then sync         $(ms "$(time_of $((count + 2)) | median)")"
for k in $(seq "$count"); do
  printf '    %-21s %s, peak %s; / sort: %s, / durable copy: %s%s\n' "${names[k - 1]}" \
    "$(ms "$(time_of "$k" | median)")" "$(mb "$(peak_of "$k" | max)")" \
    "$(ratio "$k" $((count + 1)))" "$(ratio "$k" $((count + 2)))" "$(than_first "$k")"
done
fi

# (b) many areas
if wanted b; then
"$work/make_workload" board "$work/many" "$b_areas" "$b_entries" "$seed"
b_bytes=$(cat "$work"/many/bbs/*/files.bbs | wc -c)
mapfile -t runs < <(runs_of lay_many "" bbs/A00001)
pair_runs "${runs[@]}" \
  "lay_many; measure sh -c 'for f in \"\$1\"/bbs/*/files.bbs; do sort \"\$f\" -o \"\$f.sorted\"; done' sh '$work/board'" \
  "lay_many; measure '$work/durable_rewrite' '$work'/board/bbs/*/files.bbs"
echo
echo "(b) $b_areas areas of $b_entries realistic entries, $(mb $((b_bytes / 1024))) in all"
echo "    sort loop             $(ms "$(time_of $((count + 1)) | median)")"
echo "    durable rewrite       $(ms "$(time_of $((count + 2)) | median)")"
for k in $(seq "$count"); do
  printf '    %-21s %s, peak %s; / sort loop: %s, / durable rewrite: %s%s\n' "${names[k - 1]}" \
    "$(ms "$(time_of "$k" | median)")" "$(mb "$(peak_of "$k" | max)")" \
    "$(ratio "$k" $((count + 1)))" "$(ratio "$k" $((count + 2)))" "$(than_first "$k")"
done
fi

# (c) the variants, each against (a) in the same pairs
if wanted c; then
echo
echo "(c) variants of (a), $a_entries entries, against (a) in the same pairs"
for kind in twice blank sorted distinct; do
  "$work/make_workload" listing "$kind" "$a_entries" "$seed" "$work/c.bbs"
  mapfile -t runs < <(runs_of lay_one "$work/c.bbs" area; runs_of lay_one "$work/a.bbs" area)
  pair_runs "${runs[@]}" "lay_one '$work/c.bbs'; measure sort '$work/c.bbs' -o '$work/sorted'"
  case $kind in
    twice) label="every name twice" ;;
    blank) label="half lines blank" ;;
    sorted) label="already in order" ;;
    distinct) label="every name once" ;;
  esac
  for k in $(seq "$count"); do
    printf '    %-16s %-10s %s, peak %s; / (a): %s, / sort: %s%s\n' "$label" "${names[k - 1]}" \
      "$(ms "$(time_of "$k" | median)")" "$(mb "$(peak_of "$k" | max)")" \
      "$(ratio "$k" $((k + count)))" "$(ratio "$k" $((2 * count + 1)))" "$(than_first "$k")"
  done
done
fi

# (d) growth
if wanted d; then
echo
echo "(d) growth: entries, bytes, program, time, sort, / sort, / durable copy, per entry, per entry past the size before, peak memory (bound: 1.25 x listing)"
previous_n=0 previous_t=0
for n in $d_sizes; do
  "$work/make_workload" listing realistic "$n" "$seed" "$work/d.bbs"
  bytes=$(wc -c < "$work/d.bbs")
  pairs_before=$pairs
  [ "$n" -ge 1000000 ] && pairs=$big_pairs
  mapfile -t runs < <(runs_of lay_one "$work/d.bbs" area)
  pair_runs "${runs[@]}" "lay_one '$work/d.bbs'; measure sort '$work/d.bbs' -o '$work/sorted'" \
    "lay_one '$work/d.bbs'; measure sh -c 'cp \"\$1\" \"\$2\" && sync \"\$2\"' sh '$work/d.bbs' '$work/copy'"
  pairs=$pairs_before
  for k in $(seq "$count"); do
    t=$(time_of "$k" | median)
    past=$(awk -v t="$t" -v pt="$previous_t" -v n="$n" -v pn="$previous_n" \
      'BEGIN { if (pn > 0) printf "%.0f ns", (t - pt) * 1000 / (n - pn); else printf "-" }')
    printf '    %8d  %8s  %-10s %10s  %10s  %6s  %6s  %7s  %9s  %9s (bound %s)%s\n' "$n" "$(mb $((bytes / 1024)))" \
      "${names[k - 1]}" "$(ms "$t")" "$(ms "$(time_of $((count + 1)) | median)")" \
      "$(ratio "$k" $((count + 1)))" "$(ratio "$k" $((count + 2)))" \
      "$(awk -v us="$t" -v n="$n" 'BEGIN { printf "%.0f ns", us * 1000 / n }')" \
      "$past" "$(mb "$(peak_of "$k" | max)")" "$(mb $((125 * bytes / 102400)))" "$(than_first "$k")"
    [ "$k" = 1 ] && this_t=$t
  done
  previous_n=$n previous_t=$this_t
done
fi

# (e) small boards
wanted e || exit 0
echo
echo "(e) small boards, against a durable rewrite of each listing in the same pairs"
for board in $e_boards; do
  areas=${board%x*} entries=${board#*x}
  rm -rf "$work/many"
  "$work/make_workload" board "$work/many" "$areas" "$entries" "$seed"
  mapfile -t runs < <(runs_of lay_many "" bbs/A00001)
  pair_runs "${runs[@]}" "lay_many; measure '$work/durable_rewrite' '$work'/board/bbs/*/files.bbs"
  echo "    $areas area(s) of $entries entries: durable rewrite $(ms "$(time_of $((count + 1)) | median)")"
  for k in $(seq "$count"); do
    printf '    %-21s %s, peak %s; / durable rewrite: %s%s\n' "${names[k - 1]}" \
      "$(ms "$(time_of "$k" | median)")" "$(mb "$(peak_of "$k" | max)")" \
      "$(ratio "$k" $((count + 1)))" "$(than_first "$k")"
  done
done
