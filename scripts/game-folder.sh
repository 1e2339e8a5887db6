#!/usr/bin/env bash
# game-folder.sh <data folder> <game folder>: makes the game's working
# folder from the shipped data folder, as scripts/run.sh does before each
# start. The shipped files are copied again only when something under the
# data folder changed (or another checkout filled the folder) since the
# last copy; the player's settings (Config) and saved worlds (Saves) are
# kept. ".shipped-from" names the data folder the copy was made from: the
# game looks there for the textures a player's model names relative to the
# place its .zev was written (data/Assets/Models).
set -euo pipefail
if [ "$#" -ne 2 ]; then
  echo "usage: $0 <data folder> <game folder>" >&2
  exit 2
fi
data="$(cd "$1" && pwd)"
home="$2"
mkdir -p "$home"
copied="$home/.shipped-from"
if [ ! -f "$copied" ] || [ "$(cat "$copied")" != "$data" ] ||
   [ -n "$(find "$data" -newer "$copied" -print -quit)" ]; then
  for entry in "$data"/*; do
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
  printf '%s\n' "$data" > "$copied"
fi
mkdir -p "$home/Saves"
