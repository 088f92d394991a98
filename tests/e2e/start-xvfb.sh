#!/usr/bin/env bash
# Runs a virtual X server for tests and benchmarks on a display number that
# the server picks itself among the free ones, so that any number of them
# may start side by side.
#   start-xvfb.sh DISPLAY_FILE [WIDTHxHEIGHT[xDEPTH] ...]   (default 1024x768x24)
# Each size is one screen, numbered from 0 in order; a depth left out is 24.
# Once the server takes clients it writes its display number and a newline
# (e.g. "93\n") into DISPLAY_FILE; wait for the newline, then use
# DISPLAY=:93. The script becomes the server (exec), so its pid is the
# server's: stop it by that pid.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 DISPLAY_FILE [WIDTHxHEIGHT[xDEPTH] ...]" >&2
  exit 2
fi
file="$1"
shift
: >"$file"
[ $# -gt 0 ] || set -- 1024x768
screens=()
number=0
for size in "$@"; do
  case "$size" in
    *x*x*) ;;
    *) size="${size}x24" ;;
  esac
  screens+=(-screen "$number" "$size")
  number=$((number + 1))
done
# Without -noreset the server starts afresh whenever its last client leaves
# (an error box's connection, a screenshot), and a client that connects
# meanwhile fails.
exec env -u DISPLAY Xvfb -displayfd 3 "${screens[@]}" -nolisten tcp -noreset 3>"$file"
