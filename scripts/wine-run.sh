#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine, quietly, in the wine prefix WINEPREFIX
# (by default build-windows/wine). The first call makes the prefix (about 10 s) and starts a wine
# server that outlives each program by a minute: starting one per program would cost a second
# each, and one left to the program would keep the caller's output open until it ends.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build-windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No window system: wine must not wait for a display or offer to install Mono or Gecko.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY
mkdir -p "$WINEPREFIX"
# wineserver refuses a second server for the same prefix, so concurrent callers start only one.
if setsid wineserver -p60 </dev/null >/dev/null 2>&1; then
  setsid wine cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
exec wine "$@"
