#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests in parallel,
# headless.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
# The fuzz targets need clang; the normal build replays their saved inputs.
if command -v clang++ >/dev/null 2>&1; then
  BUILD_DIR="$root/build-fuzz" "$root/scripts/fuzz.sh" all 0
fi
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir "${BUILD_DIR:-$root/build}" -j "$(nproc)" --output-on-failure || status=$?
# A whole-program test that failed half-way may leave its resident plug-in
# (a private copy of dovra in a temporary folder) running: end it.
pkill -f "^${TMPDIR:-/tmp}/[^ ]*/dovra( |$)" 2>/dev/null || true
exit "$status"
