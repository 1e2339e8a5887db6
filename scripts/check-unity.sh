#!/usr/bin/env bash
# Libraries compile in unity batches of eight sources, and the batches shift
# as files come and go, so two file-local helpers of one name can meet in a
# later build. This checks every library as one batch (syntax only, about a
# minute), which shows every such clash at once.
#
#   scripts/check-unity.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${UNITY_CHECK_BUILD_DIR:-$root/build-unity-check}"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROJECT_UNITY_BATCH_SIZE=0 \
  -DCMAKE_CXX_FLAGS_RELEASE=-fsyntax-only -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null
objects=$(ninja -C "$build_dir" -t targets all | grep -o '^[^ ]*/Unity/unity_[0-9]*_cxx\.cxx\.o' |
  grep -v '^tests/\|^bench/\|^fuzz/' | sort -u)
ninja -C "$build_dir" -k 0 -j "$(nproc)" $objects
echo "check-unity: no clashes"
