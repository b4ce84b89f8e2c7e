#!/usr/bin/env bash
# The core must build without Qt: fails, naming the lines, when a file under src/ includes a Qt
# header (<QString>, <QtCore/...>, <QtWidgets> and the like).
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Z][A-Za-z0-9]*|Qt[A-Z][A-Za-z0-9]*)[/>"]'
if grep -rnE "$pattern" src; then
  echo "src/ must not include Qt headers" >&2
  exit 1
fi
