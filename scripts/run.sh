#!/usr/bin/env bash
# Installs what is missing, builds the game (only the game: the tests and
# benchmarks are scripts/test.sh's), prepares the game's working folder and
# starts the game there. The first run compiles for a while; later runs only
# rebuild what changed. BUILD_JOBS (or CMAKE_BUILD_PARALLEL_LEVEL) limits the
# compiler runs at once.
#
# The working folder (GAME_HOME, default ~/.local/share/kirel-zerore) is made
# from data/ on the first run. Later runs refresh the shipped files but keep
# the player's settings (Config) and saved worlds (Saves).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
home="${GAME_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/kirel-zerore}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" game

if [ ! -d "$root/data" ]; then
  echo "data folder not found: $root/data" >&2
  exit 1
fi
mkdir -p "$home"
for entry in "$root/data"/*; do
  name="$(basename "$entry")"
  case "$name" in
    Config|Saves)
      # Only what the player does not have yet.
      cp -rn "$entry" "$home/" ;;
    *)
      rm -rf "${home:?}/$name"
      cp -r "$entry" "$home/" ;;
  esac
done
mkdir -p "$home/Saves"

cd "$home"
exec "$build_dir/app/main/game" "$@"
