#!/usr/bin/env bash
# Builds kestrune with its tests and runs them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure-packages.sh" test

cmake -S "$top" -B "$top/build" -G Ninja -DKESTRUNE_TESTS=ON >/dev/null
ninja -C "$top/build"
ctest --test-dir "$top/build" --output-on-failure -j "$(nproc)"
