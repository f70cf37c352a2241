#!/usr/bin/env bash
# Builds the benchmarks optimised into build-bench/ and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
# Yardsticks only the benchmarks use (plain INI parsers), never the program.
scripts/deps.sh pkg-config libinih-dev libsimpleini-dev
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAB_BUILD_TESTS=OFF -DLAB_BUILD_BENCH=ON
cmake --build build-bench
# Every benchmark runs even when one misses its target; the names are listed last.
missed=()
for b in build-bench/bin/bench_*; do
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b" "$@" || missed+=("$(basename "$b")")
done
if [ ${#missed[@]} -gt 0 ]; then
  echo "Missed a target or failed: ${missed[*]}"
  exit 1
fi
