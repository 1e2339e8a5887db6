#!/usr/bin/env bash
# Configures and builds into build/: the targets named as arguments, or
# everything (game, tools, tests, benchmarks) when none is named. The full
# build first installs the readers the benchmarks compare with (see
# install-deps.sh --bench); without them those comparisons are left out.
#
# BUILD_JOBS (or CMake's own CMAKE_BUILD_PARALLEL_LEVEL) limits the compiler
# runs at once; by default one per processor.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
source "$root/scripts/build-jobs.sh"
if [ $# -eq 0 ]; then
  "$root/scripts/install-deps.sh" --bench ||
    echo "the benchmarks' peer readers could not be installed; their comparisons are left out" >&2
fi
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j "$jobs" "${targets[@]}"
