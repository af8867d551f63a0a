#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan and UBSan) in build-fuzz/ and runs each for a
# time budget, one after another (or several at a time).
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 20 seconds for every target
#   DIALTONE_FUZZ_JOBS=3 scripts/fuzz.sh 3600  three targets at a time, an hour each
# Each target starts from its seeds in tests/corpus/<target>/ and from what earlier sessions
# found, kept in build-fuzz/corpus/<target>/; a crashing input lands in
# build-fuzz/artifacts/<target>/ and fails the script. Extra libFuzzer flags for one target go
# in tests/fuzz/<target>.options (one line).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
shift || true

jobs="${DIALTONE_JOBS:-$(nproc)}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDIALTONE_FUZZ=ON -DDIALTONE_BENCH=OFF >/dev/null
cmake --build build-fuzz --target dialtone_fuzzers -j "$jobs"
# The fuzz targets link only the program, the board, the pack checks and the importers.
mapfile -t built < <(find build-fuzz/tests/fuzz -maxdepth 1 -type f -name '*_fuzz')
scripts/check-links.sh "${built[@]}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# One target: its corpus, its artifacts, its log; prints one line of result.
fuzz_one() {
  local t="$1"
  local exe="build-fuzz/tests/fuzz/$t"
  local corpus="build-fuzz/corpus/$t"
  local artifacts="build-fuzz/artifacts/$t/"
  local log="build-fuzz/artifacts/$t.log"
  mkdir -p "$corpus" "$artifacts"
  local seeds=()
  [ -d "tests/corpus/$t" ] && seeds+=("tests/corpus/$t")
  local options=()
  if [ -f "tests/fuzz/$t.options" ]; then read -r -a options <"tests/fuzz/$t.options" || true; fi
  if "$exe" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts" \
      "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    local runs
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    echo "fuzz $t: ${runs:-?} executions in ${seconds} s, clean"
  else
    echo "fuzz $t: FAILED (log: $log; inputs: $artifacts)"
    tail -40 "$log"
    return 1
  fi
}

# DIALTONE_FUZZ_JOBS targets at a time (default one).
parallel="${DIALTONE_FUZZ_JOBS:-1}"
failed=0
running=0
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
