#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build folder and runs one.
#   scripts/fuzz.sh [TARGET] [SECONDS]      (defaults: fuzz_records 60)
#   scripts/fuzz.sh all 0                   builds every fuzz target, runs none
# BUILD_DIR may name the build folder (default: build-fuzz). The saved inputs
# in fuzz/corpus/<name>/ seed the run; new inputs go to a working corpus in
# the build folder, crashes to BUILD_DIR/fuzz-artifacts/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-fuzz}"
target="${1:-fuzz_records}"
seconds="${2:-60}"
name="${target#fuzz_}"

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDOVRA_BUILD_FUZZ=ON -DDOVRA_BUILD_TESTS=OFF -DDOVRA_BUILD_BENCH=OFF >/dev/null
fi
if [ "$target" = all ]; then
  targets=()
  for f in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
  cmake --build "$build" --target "${targets[@]}" -j "${JOBS:-2}"
  exit 0
fi
cmake --build "$build" --target "$target" -j "${JOBS:-2}"
if [ "$seconds" = 0 ]; then exit 0; fi

work="$build/fuzz-corpus/$name"
artifacts="$build/fuzz-artifacts/$name"
mkdir -p "$work" "$artifacts"
seeds=()
if [ -d "$root/fuzz/corpus/$name" ]; then seeds+=("$root/fuzz/corpus/$name"); fi
"$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" "$work" "${seeds[@]}"
