#!/usr/bin/env bash
# Runs a virtual X server for tests and benchmarks on a display number that
# the server picks itself among the free ones, so that any number of them
# may start side by side.
#   start-xvfb.sh DISPLAY_FILE [WIDTHxHEIGHT]     (default 1024x768)
# Once the server takes clients it writes its display number and a newline
# (e.g. "93\n") into DISPLAY_FILE; wait for the newline, then use
# DISPLAY=:93. The script becomes the server (exec), so its pid is the
# server's: stop it by that pid.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 DISPLAY_FILE [WIDTHxHEIGHT]" >&2
  exit 2
fi
: >"$1"
# Without -noreset the server starts afresh whenever its last client leaves
# (an error box's connection, a screenshot), and a client that connects
# meanwhile fails.
exec env -u DISPLAY Xvfb -displayfd 3 -screen 0 "${2:-1024x768}x24" -nolisten tcp -noreset 3>"$1"
