#!/usr/bin/env bash
# Builds the program, its tests and plug-in host with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) into build-asan/ and runs the whole test
# suite there, headless.
#   scripts/sanitize.sh [CTEST ARGUMENTS...]      e.g. -R test_ets2ext
# BUILD_DIR may name the build folder (default: build-asan); JOBS limits the
# parallel compile and test jobs (default: every core).
#
# Every report fails the run, also one of a program a test starts (dovra,
# etshost, and the plug-ins etshost starts, which inherit this environment
# and write nowhere else): each process stops at its first report and writes
# it to BUILD_DIR/sanitizer-reports/, which must be empty when the tests
# have run. Leaks inside system libraries that are not ours are named in
# scripts/sanitize-system-leaks.supp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-asan}"
jobs="${JOBS:-$(nproc)}"
"$root/scripts/setup.sh"

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DDOVRA_SANITIZE=ON -DDOVRA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# One runtime serves both sanitizers; the last log_path read wins, so both name
# the same one.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:log_path=$reports/report"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/report"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize-system-leaks.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

status=0
ctest --test-dir "$build" -j "$jobs" --output-on-failure "$@" || status=$?

found=("$reports"/*)
if [ -e "${found[0]}" ]; then
  for f in "${found[@]}"; do
    echo "==== $f"
    cat "$f"
  done
  echo "sanitize.sh: ${#found[@]} report(s) in $reports" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "sanitize.sh: tests failed" >&2
  exit "$status"
fi
echo "sanitize.sh: no sanitizer report"
