#!/usr/bin/env bash
# Cross-builds for Windows (scripts/build-windows.sh) and runs the tests under wine. Arguments go
# to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${BUILD_DIR:-build-windows}")
scripts/build-windows.sh "$@"
export WINEPREFIX=$dir/wine
# Started before the tests, and stopped after them with every program it ran.
scripts/wine-run.sh cmd /c exit
trap 'WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true' EXIT
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$(nproc)"
