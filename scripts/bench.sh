#!/usr/bin/env bash
# Builds the benchmarks optimised into build-bench/ and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Yardsticks only the benchmarks use (plain INI parsers), never the program.
BENCH_PACKAGES=(pkg-config libinih-dev libsimpleini-dev)
missing=()
for p in "${BENCH_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAB_BUILD_TESTS=OFF -DLAB_BUILD_BENCH=ON
cmake --build build-bench
for b in build-bench/bin/bench_*; do
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b" "$@"
done
