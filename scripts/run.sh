#!/usr/bin/env bash
# Installs what is missing, builds the program into build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAB_BUILD_TESTS=OFF -DLAB_BUILD_BENCH=OFF
cmake --build build --target LabManager batchrun
exec build/bin/LabManager "$@"
