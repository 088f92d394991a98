#!/usr/bin/env bash
# The Windows build and its tests under Wine (CTest label windows).
#   scripts/test-windows.sh [NATIVE_BUILD_DIR]   (default build)
# Cross-builds into build-win (scripts/build-windows.sh), boots one Wine
# prefix for the run, runs the cross-built suites through one warm
# wineserver, then the end-to-end tests of titlescreen.exe from the native
# build (each on a copy of the prefix). Skips with the reason when the cross
# compiler or Wine is missing, unless TITLESCREEN_REQUIRE_WINDOWS is set
# (and not 0). Wine's environment and its start: scripts/wine.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/common.sh
native=${1:-build}
wine_sh=$root/scripts/wine.sh

missing=()
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine wineserver wineboot; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=("/usr/src/googletest")
stop_unless_found WINDOWS Windows "g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64, wine, wine64, googletest" "${missing[@]}"

start=$SECONDS
step "Cross build"
scripts/build-windows.sh build-win "${corpus[@]}"
echo "cross build: $((SECONDS - start)) s"

wine_dir=$root/build-win/wine
template=$wine_dir/prefix
suites=$wine_dir/suites
rm -rf "$wine_dir"
mkdir -p "$wine_dir"

server_prefix=
stop_server() {
  if [ -n "$server_prefix" ]; then "$wine_sh" "$server_prefix" stop; fi
  server_prefix=
}
trap stop_server EXIT

t=$SECONDS
step "Wine prefix"
# Booted once without a display; Wine's own fonts copied in (Debian's Wine
# does not find them where they are installed), and Wine draws the Windows
# frames itself, so that a window's outer size is what the program set.
prefix() { "$wine_sh" "$template" "$@" >>"$wine_dir/wineboot.log" 2>&1; }
prefix run env -u DISPLAY wineboot --init
prefix run wineserver -w
cp /usr/share/wine/fonts/*.ttf "$template/drive_c/windows/Fonts/" 2>/dev/null || true
decorated=0
if prefix try env -u DISPLAY wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f; then
  decorated=1
fi
prefix run wineserver -w
if [ $decorated = 0 ] || ! grep -q '"Decorated"="N"' "$template/user.reg"; then
  cat "$wine_dir/wineboot.log" >&2
  echo "The Wine prefix could not be set up" >&2
  exit 1
fi
echo "prefix: $((SECONDS - t)) s"

t=$SECONDS
step "Suites under Wine"
cp -a "$template" "$suites"
# One persistent server, warm before CTest starts: otherwise every test
# waits for Wine's services, which also hold CTest's output pipe.
server_prefix=$suites
env -u DISPLAY "$wine_sh" "$suites" warm >>"$wine_dir/wineboot.log" 2>&1
"$wine_sh" "$suites" run env -u DISPLAY ctest --test-dir build-win -L windows --output-on-failure
stop_server
echo "suites: $((SECONDS - t)) s"

t=$SECONDS
step "titlescreen.exe end to end"
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" --target e2e_tests
TITLESCREEN_WINDOWS_EXE=$root/build-win/app/titlescreen.exe TITLESCREEN_WINE_PREFIX=$template \
  ctest --test-dir "$native" -L windows --output-on-failure
echo "end to end: $((SECONDS - t)) s"

rm -rf "$wine_dir"
echo "Windows step: $((SECONDS - start)) s"
