#!/usr/bin/env bash
# Installs the Debian packages that the Windows build and its tests need besides scripts/setup.sh's:
# the mingw-w64 cross compiler, GoogleTest's source, and wine to run the tests. Quick when present.
set -euo pipefail

packages=(
  cmake ninja-build
  g++-mingw-w64-x86-64-posix
  googletest libcli11-dev nlohmann-json3-dev libxxhash-dev
  wine wine64
)

"$(dirname "$0")/install-packages.sh" "${packages[@]}"
