#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need; quick when present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev
  libsqlitecpp-dev libsqlite3-dev sqlite3
  libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libtag1-dev pxlib-dev
  libxxhash-dev libmpg123-dev libchromaprint-dev lame libchromaprint-tools
  qt6-translations-l10n
  xvfb xauth fonts-dejavu-core
  dpkg-dev desktop-file-utils man-db zsh
  clang-format clang-14 libclang-rt-14-dev libfuzzer-14-dev
  ccache
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Устанавливаются пакеты: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
