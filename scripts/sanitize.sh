#!/usr/bin/env bash
# Builds with sanitizers in a folder of their own and runs the tests there.
# Any report stops the test that made it (halt_on_error), so a clean pass
# means zero reports.
#
#   scripts/sanitize.sh          address and undefined-behaviour sanitizers
#                                over the whole tree, in build-sanitize/.
#                                Leaks inside third-party libraries are
#                                suppressed by scripts/lsan-suppressions.txt,
#                                each entry with its reason; our own code
#                                gets none.
#   scripts/sanitize.sh thread   the thread sanitizer over the core and
#                                world libraries and their tests (the world's
#                                threads and locks live there), in
#                                build-tsan/. No report is suppressed.
#
# For use before a release and after large changes or work on threads; not
# part of the usual test command (it takes a while). SANITIZE_JOBS (default
# 4) bounds the build and the tests run at once; SANITIZE_BUILD_DIR moves
# the build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-address}"
jobs="${SANITIZE_JOBS:-4}"

case "$mode" in
  address)
    build_dir="${SANITIZE_BUILD_DIR:-$root/build-sanitize}"
    "$root/scripts/install-deps.sh" libasan8 libubsan1
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    ;;
  thread)
    build_dir="${SANITIZE_BUILD_DIR:-$root/build-tsan}"
    "$root/scripts/install-deps.sh" libtsan2
    flags="-fsanitize=thread -fno-omit-frame-pointer"
    ;;
  *)
    echo "usage: $0 [thread]" >&2
    exit 2
    ;;
esac

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null

if [ "$mode" = thread ]; then
  # The libraries come in as the test programs' dependencies.
  targets=(tests_core tests_world tests_world_terrain tests_world_environment tests_world_agents tests_world_systems
           tests_world_shipped)
  cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
  cd "$build_dir"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
  start=$(date +%s)
  status=0
  ctest --output-on-failure -j "$jobs" --timeout 3600 -R '^(core|world)\.' || status=1
  echo "sanitize thread: $(( $(date +%s) - start )) s of tests, exit status $status"
  exit "$status"
fi

cmake --build "$build_dir" -j "$jobs"

# The address sanitizer's own check that it comes first among the libraries
# is off: the preload below comes before it and calls no allocator.
asan="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:verify_asan_link_order=0"
export ASAN_OPTIONS="$asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"
# The world's persistence model test runs longer sequences here than in the
# usual test command.
export PERSISTENCE_MODEL_STEPS="${PERSISTENCE_MODEL_STEPS:-4000}"

# Mesa unloads the OpenGL driver whenever a display closes, before the leak
# check at exit; scripts/keep-loaded.c keeps it loaded in the test programs
# (and the game they start) so the state it keeps stays reachable. Xvfb
# draws with the software driver.
gcc -shared -fPIC -O2 -o "$build_dir/keep-loaded.so" "$root/scripts/keep-loaded.c" -ldl
gl_driver="/usr/lib/$(gcc -print-multiarch)/dri/swrast_dri.so"
[ -e "$gl_driver" ] || echo "sanitize: no $gl_driver; leaks of the OpenGL driver will be reported" >&2

cd "$build_dir"
start=$(date +%s)
status=0
xvfb-run -a -s "-screen 0 1920x1080x24" \
  env LD_PRELOAD="$build_dir/keep-loaded.so" SANITIZE_KEEP_LOADED="$gl_driver" \
  ctest --output-on-failure -j "$jobs" --timeout 1800 || status=1
echo "sanitize: $(( $(date +%s) - start )) s of tests, exit status $status"
exit "$status"
