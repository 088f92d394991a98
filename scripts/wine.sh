#!/usr/bin/env bash
# Wine as the Windows tests and benchmarks run it: one environment and one
# way to start a prefix. Used by scripts/test-windows.sh, the Windows
# end-to-end tests and bench/run_program_bench.sh.
#   scripts/wine.sh PREFIX run COMMAND...   COMMAND with Wine's environment
#   scripts/wine.sh PREFIX try COMMAND...   the same, and when it fails the
#                                           prefix's server is stopped and
#                                           COMMAND tried again (3 times in all)
#   scripts/wine.sh PREFIX warm             a persistent server for PREFIX,
#                                           with Wine's services started
#   scripts/wine.sh PREFIX stop             ends the prefix's server and its
#                                           programs, and waits for them
# Wine's environment: WINEPREFIX=PREFIX, no debug output unless WINEDEBUG is
# set, no prompts for the .NET and HTML runtimes (which the program does not
# use), and the architecture the prefix was made with.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 PREFIX run|try COMMAND... | PREFIX warm|stop" >&2
  exit 2
fi
export WINEPREFIX=$1
action=$2
shift 2
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH

stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# Once in a while, on a busy machine, the first start of a prefix cannot
# load kernel32.dll; the next one, with a new server, can.
try() {
  local attempt
  for attempt in 1 2 3; do
    "$@" && return 0
    [ $attempt = 3 ] || stop
  done
  return 1
}

case $action in
  run) exec "$@" ;;
  try) try "$@" ;;
  # The server and Wine's services before the first program, so that no
  # test waits for them (4 s and more on a busy machine). They outlive this
  # call: their output goes to the standard error only when it is a file.
  warm) try sh -c 'wineserver -p && wine cmd /c exit' </dev/null ;;
  stop) stop ;;
  *)
    echo "$0: unknown action $action" >&2
    exit 2
    ;;
esac
