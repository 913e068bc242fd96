#!/usr/bin/env bash
# The whole test suite under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer (leak detection on), built into build-sanitize/ (or
# $QUOL_SANITIZE_BUILD_DIR). With clang the same tree holds the fuzz targets
# (scripts/fuzz.sh); without clang gcc's sanitizers are used.
# Any sanitizer report fails its test: UBSan halts on the first error, LSan
# reports at exit; scripts/lsan.supp lists the only tolerated leaks.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUOL_SANITIZE_BUILD_DIR:-$here/build-sanitize}
jobs=$(nproc 2>/dev/null || echo 2)
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOL_BUILD_BENCH=OFF)
if [ ! -f "$build/CMakeCache.txt" ] && command -v clang++ >/dev/null; then
  export CC=clang CXX=clang++
fi
if [ "${CXX:-}" = clang++ ] || grep -qs '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
  options+=(-DQUOL_FUZZ=ON)
else
  options+=(-DQUOL_SANITIZE=ON)
fi
cmake -S "$here" -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j"$jobs"
export QT_QPA_PLATFORM=offscreen
# The readers must see a failed huge allocation instead of the sanitizer ending the program.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$here/scripts/lsan.supp:print_suppressions=0
cd "$build"
# The package tests install this tree and build a plain program against it;
# a sanitized library cannot serve one, and the normal builds run them.
ctest -j"$jobs" --output-on-failure --timeout 600 -E '^sdk\.'
