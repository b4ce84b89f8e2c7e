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
