#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the game and the tests need,
# asking apt only for those that are missing. Scripts that need more (the
# fuzzing and sanitizer builds) name their extra packages as arguments.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libepoxy-dev libgl-dev libgl1-mesa-dri libx11-dev
  libxtst-dev libfreetype-dev liblua5.3-dev libxml2-dev zlib1g-dev libminizip-dev libstb-dev
  nettle-dev libimath-dev
  xvfb xauth
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
