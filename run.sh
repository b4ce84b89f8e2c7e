#!/usr/bin/env bash
# Sets up the machine, builds the program and opens its window.
#   ./run.sh                      the window on this screen
#   ./run.sh --xvfb [--grab F]    the window on a virtual screen (no display needed); with
#                                 --grab F.png a picture of each page (F-0.png ...) is saved
#                                 and the program ends
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh

base="$HOME/Kavolta"
if [ ! -e "$base/BaseSong.db" ]; then
  echo "В папке $base нет песенной базы: создаётся демонстрационная база (kvx base demo)."
  build/kvx base demo "$base"
fi

if [ "${1:-}" = "--xvfb" ]; then
  shift
  exec xvfb-run -a -s "-screen 0 1280x800x24" build/kvexchange "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Экрана нет (DISPLAY и WAYLAND_DISPLAY пусты), окно открыть негде."
  echo "Откройте его на виртуальном экране:  ./run.sh --xvfb"
  echo "или сохраните снимок окна:           ./run.sh --xvfb --grab window.png"
  exit 1
fi
exec build/kvexchange "$@"
