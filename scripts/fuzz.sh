#!/usr/bin/env bash
# Builds the named fuzz targets (all without names) with clang and libFuzzer
# (address and undefined behaviour sanitizers) in build-fuzz/, then runs
# each for the given number of seconds (default 60), at most FUZZ_JOBS
# (default 4) at a time, starting from its seed corpus. Prints per target the runs, the coverage and any
# crash file; exits non-zero when a target found something.
#
#   scripts/fuzz.sh [seconds-per-target] [target...]
#
# A target with a dictionary (DICTIONARY in fuzz/targets.cmake, copied
# beside its program as fuzz_<target>.dict) runs with it. New inputs are
# kept in build-fuzz/corpus/<target>/ (the seeds in fuzz/corpus/ stay as
# they are); crash, leak, timeout and out-of-memory inputs land in
# build-fuzz/findings/<target>/. Copy a fixed finding into
# fuzz/corpus/<target>/ so the replay test keeps checking it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true
jobs="${FUZZ_JOBS:-4}"

"$root/scripts/install-deps.sh" clang-14 libfuzzer-14-dev

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -gline-tables-only"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DFUZZ_WITH_LIBFUZZER=ON >/dev/null

# Named targets build alone; without names, every target.
if [ $# -gt 0 ]; then
  targets=("$@")
  programs=()
  for target in "${targets[@]}"; do programs+=(--target "fuzz_$target"); done
else
  mapfile -t targets < <(sed -n 's/^fuzz_target(\([A-Za-z0-9_]*\).*/\1/p' "$root/fuzz/targets.cmake")
  programs=(--target fuzz_all)
fi
cmake --build "$build_dir" "${programs[@]}" -j "${FUZZ_BUILD_JOBS:-6}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

run_target() {
  local target="$1"
  local work="$build_dir/corpus/$target" findings="$build_dir/findings/$target"
  local scratch="$build_dir/tmp/$target"
  local program="$build_dir/fuzz/fuzz_$target"
  local dictionary=()
  if [ -f "$program.dict" ]; then dictionary=(-dict="$program.dict"); fi
  mkdir -p "$work" "$findings" "$scratch"
  rm -f "$findings"/*
  # Own temporary folder: targets write scratch files there.
  # -close_fd_mask=3 silences the readers' own logging; libFuzzer and the
  # sanitizers keep reporting on a copy of standard error.
  TMPDIR="$scratch" "$program" \
    -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len=65536 \
    -close_fd_mask=3 -print_final_stats=1 ${dictionary[@]+"${dictionary[@]}"} \
    -artifact_prefix="$findings/" "$work" "$root/fuzz/corpus/$target" \
    >"$build_dir/logs/$target.log" 2>&1 || true
  rm -rf "$scratch"
}

mkdir -p "$build_dir/logs"
running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-18s %12s %8s %8s  %s\n' target runs cov ft findings
for target in "${targets[@]}"; do
  log="$build_dir/logs/$target.log"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  line="$(grep -E '^#[0-9]+' "$log" | grep -E 'cov: ' | tail -1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")"
  # slow-unit files only note inputs that took over ten seconds (a loaded
  # machine); crash, leak, timeout and oom files are findings.
  found="$(ls "$build_dir/findings/$target" 2>/dev/null | grep -v '^slow-unit-' |
    sed "s|^|$build_dir/findings/$target/|" | tr '\n' ' ' || true)"
  if [ -n "$found" ] || ! grep -q '^stat::number_of_executed_units' "$log"; then status=1; fi
  printf '%-18s %12s %8s %8s  %s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${found:-none}"
done
exit "$status"
