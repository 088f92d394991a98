#!/usr/bin/env bash
# A short headless session of the title screen under valgrind's memcheck:
# start-up, frames, the keys, a game controller, the playing state, shutdown
# and the failed start-ups. Ends non-zero on an invalid access, a use of
# uninitialised memory or a definite leak.
#   tests/memcheck.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:?usage: $0 BUILD_DIR}
tests="$build_dir/tests/app/app_tests"
if [ ! -x "$tests" ]; then
  echo "memcheck: $tests is missing; build the tests first" >&2
  exit 2
fi
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed" >&2; exit 2; }

filter='TitleScreen.StartsWith*:TitleScreen.UpAndDown*:TitleScreen.EnterOn*'
filter+=':TitleScreen.TheCloseRequest*:TitleScreen.ARepaint*:*TitleScreenFailure.*'
filter+=':TitleScreenGamepad.*'

# System libraries' own leaks, when a system needs them suppressed.
supp=()
[ -f tests/valgrind.supp ] && supp=(--suppressions=tests/valgrind.supp)

log=$(mktemp /tmp/titlescreen-memcheck-XXXXXX.log)
trap 'rm -f "$log"' EXIT
status=0
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
  --errors-for-leak-kinds=definite --show-leak-kinds=definite \
  "${supp[@]}" --num-callers=30 --log-file="$log" \
  "$tests" --gtest_filter="$filter" || status=$?

grep -E "ERROR SUMMARY|definitely lost|Invalid (read|write)|uninitialised" "$log" || true
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "memcheck: failed (status $status)" >&2
  exit 1
fi
echo "memcheck: clean"
