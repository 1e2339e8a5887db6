# Sourced by build.sh and run.sh, so both take the same number and answer a
# wrong one with the same sentence: the compiler runs at once come from
# BUILD_JOBS, then CMake's own CMAKE_BUILD_PARALLEL_LEVEL, then the processors.
jobs="${BUILD_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "build jobs must be a whole number above 0, not '$jobs' (BUILD_JOBS or CMAKE_BUILD_PARALLEL_LEVEL)" >&2
  exit 1
fi
