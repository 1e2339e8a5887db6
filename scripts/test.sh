#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Tests that open a
# window or draw get a virtual display from xvfb-run. The tests see a fresh
# temporary folder (TMPDIR) of their own: anything they leave in it fails the
# run (scripts/run-in-fresh-tmpdir.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
# The test programs and the programs they run; the benchmarks are built by
# scripts/build.sh with no target named.
"$root/scripts/build.sh" test_programs
cd "$build_dir"
xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$root/scripts/run-in-fresh-tmpdir.sh" ctest --output-on-failure -j "$(nproc)" --timeout 600
