#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each one briefly, so that a
# crash they find breaks the test command. Skipped, with a message, where clang with
# libFuzzer is not installed.
# Usage: fuzz-smoke.sh [seconds per target]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}

if ! command -v clang++ >/dev/null ||
   ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "fuzz smoke run skipped: clang++ with libFuzzer is not installed"
  exit 0
fi

CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DKESTRUNE_FUZZ=ON -DKESTRUNE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$top/build-fuzz" >/dev/null
for target in "$top"/build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  echo "fuzzing $(basename "$target") for ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=0 2>&1 | tail -n 1
done
