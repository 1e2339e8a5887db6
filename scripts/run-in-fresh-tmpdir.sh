#!/usr/bin/env bash
# Runs the command with TMPDIR set to a fresh empty folder and fails when
# anything is left in it afterwards: every test removes what it makes in the
# temporary folder, pass or fail, so a second run finds it as the first did.
# The folder is removed either way; the command's own exit status wins when
# it failed.
#   scripts/run-in-fresh-tmpdir.sh <command> [arguments...]
set -uo pipefail
scratch="$(mktemp -d "${TMPDIR:-/tmp}/test-run-XXXXXX")" || exit 1
trap 'rm -rf "$scratch"' EXIT
TMPDIR="$scratch" "$@"
status=$?
left="$(find "$scratch" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)"
if [ -n "$left" ]; then
  echo "left in the temporary folder by the run ($(printf '%s\n' "$left" | wc -l) entries):" >&2
  printf '%s\n' "$left" | head -n 50 | sed 's/^/  /' >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
