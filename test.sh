#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests. Ends non-zero when any
# test fails.
#   ./test.sh --quick      the unit tests only (label unit), in build/:
#                          installs only what building and GoogleTest need;
#                          seconds once built
#   ./test.sh              every test, in build/: the unit tests, the
#                          end-to-end tests in each session (X11, openbox,
#                          sway, GNOME and KDE), the packaging tests, the long stability
#                          run, then the Windows build and its tests under
#                          Wine (scripts/test-windows.sh) and the web build
#                          with its tests under node and in Chromium
#                          (scripts/test-web.sh), then the SDL matrix: the
#                          build and its unit, end-to-end and packaging
#                          tests in a Debian 13 root on its SDL 2 and on
#                          sdl2-compat over SDL 3, and the .deb of this
#                          build installed there (scripts/test-sdl-matrix.sh;
#                          skipped with the reason where no root can be made)
#   ./test.sh --sanitize   the same but the Windows and web steps, under
#                          AddressSanitizer and UndefinedBehaviorSanitizer,
#                          in build-asan/
#   ./test.sh --ci         both, plus a short fuzzing run and a memcheck run
# A whole run requires every session's tools: a test that lacks one fails
# rather than skips (TITLESCREEN_REQUIRE_*, set below and nowhere else).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh

mode=plain
case "${1:-}" in
  "") ;;
  --quick) mode=quick ;;
  --sanitize) mode=sanitize ;;
  --ci) mode=ci ;;
  *) echo "usage: $0 [--quick|--sanitize|--ci]" >&2; exit 2 ;;
esac

case $mode in
  quick) scripts/install-deps.sh unit ;;
  sanitize) scripts/install-deps.sh unit e2e desktops packaging ;;
  plain) scripts/install-deps.sh test bench matrix ;; # the benchmarks are built, not run
  ci) scripts/install-deps.sh test bench ci matrix ;;
esac

# The corpus's option (corpus, from scripts/common.sh) for the builds, and
# its folder for the tests that read it.
[ ${#corpus[@]} -gt 0 ] && export TITLESCREEN_BMPSUITE="$TITLESCREEN_BMPSUITE_DIR"
if [ "$mode" != quick ]; then
  export TITLESCREEN_REQUIRE_E2E=1 TITLESCREEN_REQUIRE_WAYLAND=1 TITLESCREEN_REQUIRE_PACKAGING=1 \
    TITLESCREEN_REQUIRE_DESKTOPS=1
  # CI has the Windows and web tools, the corpus and what makes a Debian 13
  # root (root, debootstrap, a mirror) for certain.
  [ "$mode" = ci ] &&
    export TITLESCREEN_REQUIRE_WINDOWS=1 TITLESCREEN_REQUIRE_WEB=1 TITLESCREEN_REQUIRE_DEBIAN13=1
  [ ${#corpus[@]} -gt 0 ] && export TITLESCREEN_REQUIRE_CORPUS=1
fi

# run_preset NAME: configures, builds and tests with CMakePresets.json's
# presets of that name (its folder, options, labels and the sanitizers'
# settings). The full presets leave out the Windows and browser tests, which
# run in their own steps with Wine or the web build set up for them.
run_preset() {
  cmake --preset "$1" "${corpus[@]}" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
}

if [ "$mode" = quick ]; then
  run_preset quick
  echo "Unit tests (-L unit) passed. Left out: the end-to-end tests (ctest -L e2e, -L e2e-wayland),"
  echo "the stability run (-L stability), the installing and packaging tests"
  echo "(-L 'install|metadata|package|setup'), the Windows build and its tests under"
  echo "Wine, the web build and its tests (-L e2e-web), the sanitizer build, fuzzing,"
  echo "memcheck and the Debian 13 SDL matrix (scripts/test-sdl-matrix.sh): ./test.sh runs them."
  exit 0
fi
if [ "$mode" != sanitize ]; then
  if [ "$mode" = ci ]; then run_preset ci; else run_preset full; fi
  scripts/test-windows.sh build
  scripts/test-web.sh build
  # After the packaging tests: the .deb comes from their Debian tree.
  scripts/test-sdl-matrix.sh build
fi
if [ "$mode" = sanitize ] || [ "$mode" = ci ]; then
  # The sanitize preset points LSAN_OPTIONS at tests/lsan.supp: what system
  # libraries leave behind on a real X server.
  run_preset sanitize
fi
if [ "$mode" = ci ]; then
  fuzz/run_fuzz.sh 60
  if [ -x tests/memcheck.sh ]; then tests/memcheck.sh build; fi
fi
echo "All tests passed."
