#!/usr/bin/env bash
# Builds the benchmarks and runs them briefly at a smoke size, so that they keep
# building and running. No timing is judged here: bench/whole_run.sh without
# --smoke is the measurement (see docs/performance.md).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build-bench" -G Ninja -DKESTRUNE_BENCH=ON -DKESTRUNE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$top/build-bench" >/dev/null
log=$top/build-bench/smoke.log
if ! { "$top/build-bench/bench/kestrune_bench" --benchmark_min_time=0.01 &&
       "$top/bench/whole_run.sh" --smoke "$top/build-bench"; } >"$log" 2>&1; then
  cat "$log"
  echo "benchmark smoke run failed" >&2
  exit 1
fi
echo "benchmarks built and run at a smoke size"
