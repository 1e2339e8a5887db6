#!/usr/bin/env bash
# Installs what is missing, builds the game (only the game: the tests and
# benchmarks are scripts/test.sh's), prepares the game's working folder and
# starts the game there. The first run compiles for a while; later runs only
# rebuild what changed. BUILD_JOBS (or CMAKE_BUILD_PARALLEL_LEVEL) limits the
# compiler runs at once.
#
# The working folder (GAME_HOME, default ~/.local/share/kirel-zerore) is made
# from data/ on the first run (scripts/game-folder.sh). Later runs refresh
# the shipped files but keep the player's settings (Config) and saved worlds
# (Saves).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
home="${GAME_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/kirel-zerore}"
source "$root/scripts/build-jobs.sh"

# One query for every package, and only when the package database or the
# list changed since the last check found them all; the installer (and its
# apt calls) runs only when one is missing.
stamp="$build_dir/.packages-present"
if [ ! -f "$stamp" ] || [ /var/lib/dpkg/status -nt "$stamp" ] || [ "$root/scripts/install-deps.sh" -nt "$stamp" ]; then
  mapfile -t packages < <(sed -n '/^packages=(/,/^)/p' "$root/scripts/install-deps.sh" | grep -v '[()$]' | xargs -n1)
  installed="$(dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -c ' installed$' || true)"
  if [ "${#packages[@]}" -eq 0 ] || [ "$installed" -ne "${#packages[@]}" ]; then
    "$root/scripts/install-deps.sh"
  fi
  mkdir -p "$build_dir" && touch "$stamp"
fi
# Configure only a build folder that has none; a configured one regenerates
# itself when a CMakeLists.txt changes. The build tool is called straight,
# without cmake starting first to find it.
if [ ! -f "$build_dir/build.ninja" ]; then
  "$root/scripts/build.sh" game
elif command -v ninja >/dev/null; then
  ninja -C "$build_dir" -j "$jobs" game
else
  cmake --build "$build_dir" -j "$jobs" --target game
fi

if [ ! -d "$root/data" ]; then
  echo "data folder not found: $root/data" >&2
  exit 1
fi
"$root/scripts/game-folder.sh" "$root/data" "$home"

cd "$home"
exec "$build_dir/app/main/game" "$@"
