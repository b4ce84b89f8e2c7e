#!/usr/bin/env bash
# Builds the Debian package of kvexchange and kvx (Release, installed under /usr) and prints the
# file's name. BUILD_DIR selects the build folder (default build-package); extra args go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=${BUILD_DIR:-build-package}
BUILD_DIR=$dir scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKVX_BUILD_TESTS=OFF "$@"
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/kvexchange_*.deb
