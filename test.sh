#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Ends non-zero when any test fails.
#   ./test.sh              the tests, in build/
#   ./test.sh --sanitize   the tests again under AddressSanitizer and
#                          UndefinedBehaviorSanitizer, in build-asan/
#   ./test.sh --ci         both, plus a short fuzzing run and a memcheck run
# The plain and CI runs end with the Windows build and its tests under Wine
# (scripts/test-windows.sh), which skip with the reason when the cross
# compiler or Wine is missing, unless TITLESCREEN_REQUIRE_WINDOWS=1, and the
# web build with its tests under node and in Chromium (scripts/test-web.sh),
# which skip likewise unless TITLESCREEN_REQUIRE_WEB=1.
set -euo pipefail
cd "$(dirname "$0")"

mode=plain
case "${1:-}" in
  "") ;;
  --sanitize) mode=sanitize ;;
  --ci) mode=ci ;;
  *) echo "usage: $0 [--sanitize|--ci]" >&2; exit 2 ;;
esac

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

if [ "$mode" = ci ]; then scripts/install-deps.sh ci; else scripts/install-deps.sh test; fi
# The end-to-end (X11 and Wayland) and packaging tests fail, rather than
# skip, when their tools are missing.
export TITLESCREEN_REQUIRE_E2E=1 TITLESCREEN_REQUIRE_PACKAGING=1 TITLESCREEN_REQUIRE_WAYLAND=1

corpus=()
if [ -n "${TITLESCREEN_BMPSUITE_DIR:-}" ]; then
  corpus=(-DTITLESCREEN_BMPSUITE="$TITLESCREEN_BMPSUITE_DIR")
  export TITLESCREEN_BMPSUITE="$TITLESCREEN_BMPSUITE_DIR"
fi

run_suite() { # build-dir, cmake options...
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "${corpus[@]}" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  # The Windows and browser tests run in their own steps, with Wine or the
  # web build set up for them.
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" -LE 'windows|e2e-web'
}

if [ "$mode" != sanitize ]; then
  run_suite build -DTITLESCREEN_BENCH=ON # the benchmarks are built, not run
  scripts/test-windows.sh build
  scripts/test-web.sh build
fi
if [ "$mode" != plain ]; then
  # tests/lsan.supp: what system libraries leave behind on a real X server.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    run_suite build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTITLESCREEN_SANITIZE=ON \
    -DTITLESCREEN_BENCH=OFF
fi
if [ "$mode" = ci ]; then
  fuzz/run_fuzz.sh 60
  if [ -x tests/memcheck.sh ]; then tests/memcheck.sh build; fi
fi
echo "All tests passed."
