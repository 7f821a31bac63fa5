#!/usr/bin/env bash
# Configures and builds the program, its tests and benchmarks into build/.
#   scripts/build.sh [TARGET...]     only these targets (e.g. dovra etshost)
# BUILD_DIR and BUILD_TYPE may be set to build elsewhere or otherwise; JOBS limits
# the parallel compile jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
type="${BUILD_TYPE:-RelWithDebInfo}"
fuzz=OFF
if [ "${DOVRA_FUZZ:-0}" = 1 ]; then fuzz=ON; fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DDOVRA_BUILD_FUZZ="$fuzz" >/dev/null
fi
targets=()
if [ $# -gt 0 ]; then targets=(--target "$@"); fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" "${targets[@]}"
