#!/usr/bin/env bash
# Fails, naming the files, when a C++ source differs from what clang-format makes of it.
# With --fix it formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(find . \( -path './build*' -o -path ./.git \) -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' \) -print | sort)
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if ! report=$("$format" --dry-run --Werror "${files[@]}" 2>&1); then
  echo "Not formatted (scripts/check_format.sh --fix formats them):" >&2
  grep -oE '^[^:]+:[0-9]+:[0-9]+: (error|warning)' <<<"$report" | cut -d: -f1 | sort -u |
    sed 's/^/  /' >&2
  exit 1
fi
