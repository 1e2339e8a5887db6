#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the game and the tests need,
# asking apt only for those that are missing. Scripts that need more (the
# fuzzing and sanitizer builds) name their extra packages as arguments;
# --bench adds the readers only the benchmarks compare with (bench_peers,
# bench_obj_import, bench_tds_import, bench_dxf_import), which no library,
# program or test links.
set -euo pipefail

bench_packages=(libtinyobjloader-dev lib3ds-dev libdxflib-dev libassimp-dev)
# The programs of other makers the tests give the files the writers write
# (tests/tools/zevconvert/peer_facts.py): a test that finds one missing fails.
test_packages=(assimp-utils python3-collada python3-ezdxf)
extra=()
for argument in "$@"; do
  if [ "$argument" = "--bench" ]; then
    extra+=("${bench_packages[@]}")
  else
    extra+=("$argument")
  fi
done

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libepoxy-dev libgl-dev libgl1-mesa-dri libx11-dev
  libxtst-dev libfreetype-dev liblua5.3-dev libxml2-dev zlib1g-dev libminizip-dev libstb-dev
  nettle-dev libimath-dev
  xvfb xauth locales
  ${extra[@]+"${extra[@]}"}
)
packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# The number tests run once under a locale whose decimal mark is a comma;
# without it they are skipped, so it is made when missing (a failure only
# leaves them skipped).
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Making the de_DE.UTF-8 locale for the number tests"
  $sudo localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 ||
    echo "The de_DE.UTF-8 locale could not be made; its tests are skipped"
fi
