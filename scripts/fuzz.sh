#!/usr/bin/env bash
# Runs every libFuzzer target in fuzz/ for a fixed time and fails on any
# finding (crash, sanitizer report, leak, time-out, memory limit).
#
#   scripts/fuzz.sh                 each target 20 s (QUOL_FUZZ_SECONDS), two at a time (QUOL_FUZZ_JOBS)
#   scripts/fuzz.sh 3600 fuzz_bmp8  one target for an hour
#
# The targets are built into build-sanitize/ (or $QUOL_SANITIZE_BUILD_DIR)
# with clang; the corpus grows in <build>/fuzz-corpus/<target>/ from the seeds
# in fuzz/corpus/ and the sample pictures, findings land in <build>/fuzz-findings/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUOL_SANITIZE_BUILD_DIR:-$here/build-sanitize}
seconds=${1:-${QUOL_FUZZ_SECONDS:-20}}
shift || true
jobs=${QUOL_FUZZ_JOBS:-2}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, fuzz targets skipped"
  exit 0
fi
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
  build=$here/build-fuzz # that tree was made with another compiler
fi
if [ ! -f "$build/CMakeCache.txt" ] || ! grep -q '^QUOL_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOL_FUZZ=ON -DQUOL_BUILD_BENCH=OFF >/dev/null
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$here"/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target daten "${targets[@]}" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$here/scripts/lsan.supp:print_suppressions=0
export QT_QPA_PLATFORM=offscreen
findings=$build/fuzz-findings
mkdir -p "$findings"

run_one() {
  local name=$1 seeds=$here/fuzz/corpus/${1#fuzz_} work=$build/fuzz-corpus/$1 log=$build/fuzz-findings/$1.log
  mkdir -p "$work"
  local extra=()
  case $name in # the sample data of the lessons, where it is this reader's format
    fuzz_bmp8 | fuzz_bmp24) extra=("$build/run/DATEN"/*.[bB][mM][pP]) ;;
    fuzz_asc) extra=("$build/run/DATEN"/*.[aA][sS][cC]) ;;
    fuzz_pal) extra=("$build/run/DATEN"/*.[pP][aA][lL]) ;;
    fuzz_punkte) extra=("$build/run/DATEN/punkte.dat") ;;
  esac
  if [ ${#extra[@]} -gt 0 ]; then
    cp -f "${extra[@]}" "$work/" 2>/dev/null || true
  fi
  local options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1
    -artifact_prefix="$findings/$name-")
  [ -f "$here/fuzz/$name.dict" ] && options+=(-dict="$here/fuzz/$name.dict")
  [ "$name" = fuzz_aibo_telemetry ] && options+=(-max_len=40000)
  if "$build/fuzz/$name" "${options[@]}" "$work" "$seeds" >"$log" 2>&1; then
    printf '%-22s %12s runs  ok\n' "$name" "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  else
    printf '%-22s FINDING, see %s\n' "$name" "$log"
    tail -40 "$log"
    return 1
  fi
}

failed=0
pids=()
for name in "${targets[@]}"; do
  run_one "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
exit $failed
