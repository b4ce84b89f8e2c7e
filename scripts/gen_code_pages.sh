#!/usr/bin/env bash
# Writes src/common/code_page_tables.cpp: the upper halves of the single-byte DOS and Windows code
# pages, read from the system's iconv (whose tables follow the published mappings). Run it again
# only to add a code page; the tests compare the tables with iconv wherever iconv is there.
set -euo pipefail
cd "$(dirname "$0")/.."
pages=(437 737 775 850 852 855 857 858 860 861 862 863 864 865 866 869 874 1125
       1250 1251 1252 1253 1254 1255 1256 1257 1258)
out=src/common/code_page_tables.cpp
{
  echo '// Made by scripts/gen_code_pages.sh; do not edit.'
  echo '#include "common/code_pages.h"'
  echo
  echo 'namespace kvx {'
  echo
  echo 'namespace {'
  echo
  echo '// clang-format off'
  echo 'const CodePageTable kTables[] = {'
  for cp in "${pages[@]}"; do
    echo "    {$cp, {"
    line='       '
    for b in $(seq 128 255); do
      unit=$(printf "\\x$(printf %02x "$b")" | iconv -f "CP$cp" -t UTF-16BE 2>/dev/null |
        od -An -tx1 | tr -d ' \n' || true)
      [ ${#unit} -eq 4 ] || unit=0000
      line+=" 0x${unit^^},"
      if [ $(((b - 127) % 8)) -eq 0 ]; then
        echo "$line"
        line='       '
      fi
    done
    echo '    }},'
  done
  echo '};'
  echo '// clang-format on'
  echo
  echo '}  // namespace'
  echo
  echo 'std::span<const CodePageTable> CodePageTables() { return kTables; }'
  echo
  echo '}  // namespace kvx'
} >"$out"
echo "$out"
