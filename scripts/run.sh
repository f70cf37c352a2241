#!/usr/bin/env bash
# Installs what is missing, builds the program into build/ and starts it.
#   scripts/run.sh               the program in demo/ on a generated sample lab
#                                (made at the first run, reused afterwards)
#   scripts/run.sh --reset-demo  the same on a sample lab made anew
#   scripts/run.sh --here        the program in build/bin, as installed
# The sample lab lives in demo/ only: the program keeps its files beside its
# executable, so demo/ gets its own hard link (or copy) of the two program files.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=demo
reset=0
args=()
for a in "$@"; do
  case "$a" in
    --here) mode=here ;;
    --reset-demo) reset=1 ;;
    *) args+=("$a") ;;
  esac
done
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAB_BUILD_TESTS=OFF -DLAB_BUILD_BENCH=OFF
cmake --build build --target LabManager batchrun
if [ "$mode" = here ]; then
  exec build/bin/LabManager "${args[@]}"
fi

demo=$PWD/demo
# A lab whose generation did not finish is made anew.
if [ "$reset" = 1 ] || [ ! -f "$demo/.complete" ]; then
  rm -rf "$demo"
  /usr/bin/python3 scripts/make-demo-lab.py "$demo"
  touch "$demo/.complete"
fi
for f in LabManager batchrun; do
  ln -f "build/bin/$f" "$demo/$f" 2>/dev/null || cp -f "build/bin/$f" "$demo/$f"
done
# Whatever the desktop keeps (trash of deleted databases, caches, settings of the
# toolkit) stays in demo/ as well; the sample lab has no update server.
export XDG_DATA_HOME=$demo/.home/data XDG_CACHE_HOME=$demo/.home/cache XDG_CONFIG_HOME=$demo/.home/config
export XDG_RUNTIME_DIR=$demo/.home/runtime
mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export LABMANAGER_UPDATE_HOST=${LABMANAGER_UPDATE_HOST:-127.0.0.1} LABMANAGER_UPDATE_PORT=${LABMANAGER_UPDATE_PORT:-9}
exec "$demo/LabManager" "${args[@]}"
