#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Further packages named as arguments are installed the same way.
set -euo pipefail
PACKAGES=(g++ cmake ninja-build qt6-base-dev libcurl4-openssl-dev
          python3 python3-pyftpdlib binutils-mingw-w64-x86-64 xauth
          python3-fusepy fuse3  # shares that block, for tests and benchmarks
          fonts-wine  # a face with Tahoma's metrics for the window font
          "$@")
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
