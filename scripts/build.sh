#!/usr/bin/env bash
# Configures and builds into build/ (or $QUOL_BUILD_DIR) with all cores.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUOL_BUILD_DIR:-$here/build}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=${QUOL_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build" -j"$jobs"
