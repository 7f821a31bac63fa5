#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests in parallel,
# headless. Whole-program tests end the plug-ins they started themselves (by
# process id, see tests/end_plugins.sh), so two checkouts can test at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
# The fuzz targets need clang; the normal build replays their saved inputs.
if command -v clang++ >/dev/null 2>&1; then
  BUILD_DIR="$root/build-fuzz" JOBS="${JOBS:-$(nproc)}" "$root/scripts/fuzz.sh" all 0
fi
export QT_QPA_PLATFORM=offscreen
exec ctest --test-dir "${BUILD_DIR:-$root/build}" -j "${JOBS:-$(nproc)}" --output-on-failure
