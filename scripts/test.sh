#!/usr/bin/env bash
# Builds kestrune with its tests and runs them twice: as built for use, and built
# with the address and undefined-behaviour sanitizers. In between, the Debian package
# of the first build is made, reviewed and tried (scripts/package-check.sh). Then the
# benchmarks at a smoke size and the fuzz targets briefly. Every step runs even when
# one before it failed; the last line says which passed and which failed, and the
# exit status is 1 when any failed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if ! "$top/scripts/ensure-packages.sh" test; then
  echo "test.sh: FAILED: the packages the tests need are not installed"
  exit 1
fi

passed=()
failed=()
log=$(mktemp "${TMPDIR:-/tmp}/kestrune-test-XXXXXX")
trap 'rm -f "$log"' EXIT

# step NAME COMMAND...: runs the command with its output shown and kept in $log.
step() {
  local name=$1
  shift
  if "$@" 2>&1 | tee "$log"; then passed+=("$name"); else failed+=("$name"); fi
}

build_and_test() {
  local folder=$1
  shift
  cmake -S "$top" -B "$folder" -G Ninja -DKESTRUNE_TESTS=ON "$@" >/dev/null &&
    ninja -C "$folder" &&
    ctest --test-dir "$folder" --output-on-failure -j "$(nproc)"
}

# The packaged build uses the system's C++ runtime, also in a build folder made
# when linking it in was the default.
step "the tests" build_and_test "$top/build" -DKESTRUNE_STATIC_RUNTIME=OFF
step "the package check" "$top/scripts/package-check.sh" "$top/build"

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
step "the tests under ASan/UBSan" build_and_test "$top/build-sanitize" -DCMAKE_BUILD_TYPE=Debug \
  -DKESTRUNE_STATIC_RUNTIME=OFF -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize"

# The benchmarks at a smoke size, and the fuzz targets briefly: a crash they find fails
# the test command.
step "the benchmark smoke run" "$top/scripts/bench-smoke.sh"
step "the fuzz runs" "$top/scripts/fuzz-smoke.sh" 10
if [ ${#passed[@]} -gt 0 ] && [ "${passed[-1]}" = "the fuzz runs" ] && grep -q "skipped" "$log"; then
  passed[-1]="the fuzz runs (skipped: no libFuzzer)"
fi

joined() { printf '%s, ' "$@" | sed 's/, $//'; }
if [ ${#failed[@]} -eq 0 ]; then
  echo "test.sh: all passed: $(joined "${passed[@]}")"
else
  echo "test.sh: FAILED: $(joined "${failed[@]}")${passed[*]:+; passed: $(joined "${passed[@]}")}"
  exit 1
fi
