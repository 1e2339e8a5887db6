#!/usr/bin/env bash
# Builds the whole tree with the address and undefined-behaviour sanitizers
# in build-sanitize/ and runs every test there. Any report stops the test
# that made it (halt_on_error), so a clean pass means zero reports. Leaks
# inside third-party libraries are suppressed by scripts/lsan-suppressions.txt,
# each entry with its reason; our own code gets none.
#
# For use before a release and after large changes; not part of the usual
# test command (it takes a while).
#
#   scripts/sanitize.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${SANITIZE_BUILD_DIR:-$root/build-sanitize}"
jobs="${SANITIZE_JOBS:-6}"

"$root/scripts/install-deps.sh" libasan8 libubsan1

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build_dir" -j "$jobs"

asan="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"

# The suites that open windows load the system's OpenGL driver, which is
# built without frame pointers: only the slow unwinder follows an
# allocation's stack through it to the library that can be suppressed.
display='^(app|platform)\.'
cd "$build_dir"
status=0
ASAN_OPTIONS="$asan" ctest --output-on-failure -j "$jobs" --timeout 1800 -E "$display" || status=1
ASAN_OPTIONS="$asan:fast_unwind_on_malloc=0" xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --output-on-failure -j "$jobs" --timeout 1800 -R "$display" || status=1
exit "$status"
