#!/usr/bin/env bash
# Builds the image tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (or $QUOL_ASAN_BUILD_DIR) and runs them, malformed files included.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUOL_ASAN_BUILD_DIR:-$here/build-asan}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQUOL_SANITIZE=ON -DQUOL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target tests_image
export QT_QPA_PLATFORM=offscreen
# Qt keeps some allocations to the end of the process; the readers must be able
# to see a failed huge allocation instead of the sanitizer stopping the program.
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/tests/tests_image" --gtest_brief=1
