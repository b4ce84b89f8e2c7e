#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test. Arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh "$@"
QT_QPA_PLATFORM=offscreen ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure --no-tests=error \
  -j "$(nproc)"
