#!/usr/bin/env bash
# A short scripted run of the real game, every frame drawn, under valgrind's memcheck:
# story, a fling into a host, a walk, a restart, a fling onto the floor, a death and
# another restart. Fails on any invalid memory access or use of an uninitialised value,
# and on any block the program loses for good.
#
#   tests/valgrind_replay.sh path/to/murkwane-replay
#
# Exits with 77 (CTest's "skipped") when valgrind is not installed.
set -euo pipefail

replay="$1"
if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind is not installed: scripts/test.sh installs it"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/run.txt" <<'SCRIPT'
murkwane-script 1
seed 3
# frames  pointer    held  events
20        200,570    -
1         200,570    -     key:space
1         186,582    -     press
1         118,657    -
1         104,672    -     release
60        104,672    -
1         104,672    d     key:d
40        104,672    d
1         104,672    -     key:r
20        104,672    -
1         200,592    -     press
1         320,600    -
1         320,600    -     release
230       320,600    -
1         320,600    -     key:r
20        320,600    -
SCRIPT

status=0
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
  --show-leak-kinds=definite --num-callers=30 \
  "$replay" --draw "$work/run.txt" >"$work/out.txt" 2>"$work/valgrind.txt" || status=$?

cat "$work/valgrind.txt"
if [ "$status" -ne 0 ]; then
  echo "memcheck found errors (exit status $status)"
  exit 1
fi
# The run must have gone the whole way, through its death, for the check to mean much.
if ! grep -q '^possessed ' "$work/out.txt" || ! grep -q '^dead at frame' "$work/out.txt" || ! grep -q '^final playing after 400 frames' "$work/out.txt"; then
  echo "the run did not go as scripted:"
  cat "$work/out.txt"
  exit 1
fi
echo "memcheck: no errors and no leaks in 400 drawn frames"
