#!/usr/bin/env bash
# The web build and its tests (CTest labels web and e2e-web).
#   scripts/test-web.sh [NATIVE_BUILD_DIR]   (default build)
# Builds into build-web (scripts/build-web.sh) with its package, runs the
# toolkit and framework suites under node, then the end-to-end tests of the
# page in headless Chromium from the native build. Skips with the reason
# when Emscripten, node or Chromium is missing, unless
# TITLESCREEN_REQUIRE_WEB is set (and not 0).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/common.sh
native=${1:-build}

missing=()
for tool in emcc emcmake node; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -x "${CHROMIUM:-/usr/bin/chromium}" ] || missing+=("chromium")
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=("/usr/src/googletest")
stop_unless_found WEB Web "emscripten, nodejs, chromium, googletest" "${missing[@]}"

start=$SECONDS
step "Web build"
scripts/build-web.sh build-web "${corpus[@]}"
(cd build-web && cpack -G ZIP >/dev/null)
echo "web build: $((SECONDS - start)) s"

t=$SECONDS
step "Suites under node"
ctest --test-dir build-web -L web --output-on-failure
echo "suites: $((SECONDS - t)) s"

t=$SECONDS
step "The page in Chromium"
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" --target e2e_tests
TITLESCREEN_WEB_PAGE=$root/build-web/app TITLESCREEN_REQUIRE_WEB=${TITLESCREEN_REQUIRE_WEB:-0} \
  ctest --test-dir "$native" -L e2e-web --output-on-failure
echo "end to end: $((SECONDS - t)) s"
echo "Web step: $((SECONDS - start)) s"
