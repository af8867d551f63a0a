#!/usr/bin/env bash
# Builds dialtone with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ (clang when
# it is there, else g++) and runs every test there. With clang, warnings are errors here too, so
# that a second compiler checks them (g++ with the sanitizers warns falsely inside libstdc++).
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
if command -v clang++ >/dev/null; then
  export CC=clang CXX=clang++
  werror=ON
fi
jobs="${DIALTONE_JOBS:-$(nproc)}"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALTONE_SANITIZE=ON \
  -DDIALTONE_WERROR="$werror" -DDIALTONE_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0}"
# The DOSBox runs (label dosbox) test the real-mode build and the browser tests (label browser)
# the web build, which the sanitizers do not reach; the telnet proof (label realtime) keeps to
# the wall clock, which a sanitized program does not.
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE "dosbox|browser|install|realtime"
