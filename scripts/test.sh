#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests in parallel,
# headless.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-$root/build}" -j "$(nproc)" --output-on-failure
