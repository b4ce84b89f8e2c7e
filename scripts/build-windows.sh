#!/usr/bin/env bash
# Cross-builds the core, kvx and the tests for 64-bit Windows into build-windows/ (or the folder in
# BUILD_DIR), without the window, and prints the path of kvx.exe. Arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-windows.sh
dir=${BUILD_DIR:-build-windows}
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
if [ -f "$dir/kvx.exe" ]; then
  realpath "$dir/kvx.exe"
else
  echo "kvx.exe в этой сборке ещё не собирается: см. cmake/windows.cmake" >&2
fi
