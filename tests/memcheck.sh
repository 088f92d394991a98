#!/usr/bin/env bash
# The title screen under valgrind's memcheck: a short headless session
# (start-up, frames, the keys, a game controller, the playing state, shutdown
# and the failed start-ups), then the real program on a virtual X server from
# start to Escape. Ends non-zero on an invalid access, a use of uninitialised
# memory or a definite leak. tests/valgrind.supp holds the system libraries'
# records.
#   tests/memcheck.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:?usage: $0 BUILD_DIR}
[ -d "$build_dir" ] && build_dir=$(cd "$build_dir" && pwd)
tests="$build_dir/tests/app/app_tests"
if [ ! -x "$tests" ]; then
  echo "memcheck: $tests is missing; build the tests first" >&2
  exit 2
fi
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed" >&2; exit 2; }

filter='TitleScreen.StartsWith*:TitleScreen.UpAndDown*:TitleScreen.EnterOn*'
filter+=':TitleScreen.TheCloseRequest*:TitleScreen.ARepaint*:*TitleScreenFailure.*'
filter+=':TitleScreenGamepad.*'

supp=(--suppressions="$PWD/tests/valgrind.supp")
memcheck=(valgrind --tool=memcheck --error-exitcode=1 --leak-check=full
  --errors-for-leak-kinds=definite --show-leak-kinds=definite "${supp[@]}" --num-callers=30)

log=$(mktemp /tmp/titlescreen-memcheck-XXXXXX.log)
work=$(mktemp -d /tmp/titlescreen-memcheck-XXXXXX)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$log" "$work"
}
trap cleanup EXIT

# Reports the log and fails when the run ended with status $1.
verdict() {
  grep -E "ERROR SUMMARY|definitely lost|Invalid (read|write)|uninitialised" "$log" || true
  if [ "$1" -ne 0 ]; then
    cat "$log" >&2
    echo "memcheck: $2 failed (status $1)" >&2
    exit 1
  fi
}

status=0
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "${memcheck[@]}" --log-file="$log" \
  "$tests" --gtest_filter="$filter" || status=$?
verdict "$status" "the headless session"

program="$build_dir/app/titlescreen"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "memcheck: $tool is not installed" >&2; exit 2; }
done
cp "$build_dir"/samples/*.bmp "$work/"
tests/e2e/start-xvfb.sh "$work/display" >/dev/null 2>&1 &
xvfb=$!
# The server's number, ended by a newline, once it takes clients.
for _ in $(seq 100); do [ "$(tail -c 1 "$work/display" 2>/dev/null)" = "" ] && [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")
status=0
(cd "$work" && exec env DISPLAY="$display" HOME="$work" XDG_CACHE_HOME="$work" \
  SDL_AUDIODRIVER=dummy "${memcheck[@]}" \
  --log-file="$log" "$program") &
pid=$!
window=$(DISPLAY="$display" timeout 120 xdotool search --sync --onlyvisible --name '^Form1$' |
  head -n 1) || true
if [ -z "$window" ]; then
  kill "$pid" 2>/dev/null || true
  echo "memcheck: the program's window never appeared" >&2
  exit 1
fi
sleep 2 # frames
DISPLAY="$display" xdotool key --window "$window" Escape
wait "$pid" || status=$?
verdict "$status" "the session on an X server"
echo "memcheck: clean"
