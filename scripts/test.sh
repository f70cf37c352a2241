#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-test/ and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLAB_SANITIZE=ON -DLAB_BUILD_BENCH=OFF
cmake --build build-test
cd build-test
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 "$@"
[ $# -eq 0 ] || exit 0
scripts_dir="$(cd ../scripts && pwd)"
exec "$scripts_dir/test-unprivileged.sh" "$PWD"
