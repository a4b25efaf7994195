#!/usr/bin/env bash
# Builds kestrune with its tests and runs them twice: as built for use, and built
# with the address and undefined-behaviour sanitizers. In between, the Debian package
# of the first build is made, unpacked and tried (scripts/package-check.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/ensure-packages.sh" test

cmake -S "$top" -B "$top/build" -G Ninja -DKESTRUNE_TESTS=ON >/dev/null
ninja -C "$top/build"
ctest --test-dir "$top/build" --output-on-failure -j "$(nproc)"
"$top/scripts/package-check.sh" "$top/build"

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$top" -B "$top/build-sanitize" -G Ninja -DKESTRUNE_TESTS=ON -DCMAKE_BUILD_TYPE=Debug -DKESTRUNE_STATIC_RUNTIME=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
ninja -C "$top/build-sanitize"
ctest --test-dir "$top/build-sanitize" --output-on-failure -j "$(nproc)"

# The benchmarks at a smoke size, and the fuzz targets briefly: a crash they find fails
# the test command.
"$top/scripts/bench-smoke.sh"
"$top/scripts/fuzz-smoke.sh" 10
