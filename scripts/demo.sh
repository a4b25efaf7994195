#!/usr/bin/env bash
# Builds kestrune and runs it on a scratch copy of the example board, then shows
# the sorted listings. The repository's copy of the board is never changed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure-packages.sh" demo

cmake -S "$top" -B "$top/build-demo" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_TESTS=OFF >/dev/null
ninja -C "$top/build-demo" kestrune >/dev/null

board=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-demo-XXXXXX")
cp -R "$top/examples/board/." "$board/"
echo "Example board copied to $board"

(cd "$board" && KESTRUNE_DRIVE_C="$board" "$top/build-demo/kestrune")
echo
find "$board/bbs" -iname files.bbs | sort | while read -r listing; do
  area=$(basename "$(dirname "$listing")")
  echo "=== $area: $(basename "$listing"), sorted (the backup holds the listing before the run) ==="
  tr -d '\r' < "$listing"
  echo
done
echo "The board after the run is in $board"
