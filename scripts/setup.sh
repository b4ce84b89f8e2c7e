#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need; quick when present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev
  libsqlitecpp-dev libsqlite3-dev sqlite3
  libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libtag1-dev pxlib-dev time
  libxxhash-dev libmpg123-dev libchromaprint-dev lame libchromaprint-tools
  qt6-translations-l10n
  xvfb xauth fonts-dejavu-core
  dpkg-dev desktop-file-utils man-db zsh
  clang-format clang-14 libclang-rt-14-dev libfuzzer-14-dev
  ccache
)

"$(dirname "$0")/install-packages.sh" "${packages[@]}"
