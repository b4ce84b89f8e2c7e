#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ (or FUZZ_BUILD_DIR) and runs one target,
# or all one after another, for the given seconds each:
#   scripts/fuzz.sh SECONDS [tag|esr|mix_string|ini|sound_cache|audio_span|paradox]
# Each target starts from its seeds in tests/data/fuzz/<target>/ and grows its corpus in
# <build>/corpus/<target>/. A crashing input is saved as <build>/findings/<target>-crash-...;
# keep it in tests/data/fuzz/<target>/ once fixed, so that every later run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?seconds per target}
targets=(tag esr mix_string ini sound_cache audio_span paradox)
[ $# -ge 2 ] && targets=("$2")
dir=${FUZZ_BUILD_DIR:-build-fuzz}
clang=${CLANG_CXX:-clang++-14}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$clang" \
  -DKVX_BUILD_FUZZ=ON -DKVX_BUILD_APP=OFF -DKVX_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

mkdir -p "$dir/findings"
failed=()
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t"
  log="$dir/findings/$t.log"
  echo "== $t: $seconds s (log: $log)"
  if "$dir/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$t-" "$dir/corpus/$t" "tests/data/fuzz/$t" >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE|^Done|^stat::(number_of_executed_units|average_exec)' "$log"
  else
    tail -n 40 "$log" >&2
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Faults found by: ${failed[*]}; the inputs are in $dir/findings/" >&2
  exit 1
fi
