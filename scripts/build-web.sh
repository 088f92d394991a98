#!/usr/bin/env bash
# Builds the title screen for web browsers with Emscripten.
#   scripts/build-web.sh [BUILD_DIR] [CMAKE_OPTION...]
# BUILD_DIR (default build-web) ends up with:
#   app/titlescreen.html, .js, .wasm   the page and the program
#   app/bkg1.bmp, app/op00.bmp         the pictures the page fetches at start
#   titlescreen-VERSION-web.zip        all of these, to serve as they are
#                                      (with: cmake --build BUILD_DIR --target package)
# SDL2 comes from Debian 13's source package, 2.32.4
# (scripts/fetch-sdl2-source.sh), built static (video and events) once
# into BUILD_DIR/sdl2 and reused after.
# The build-time tools are built for this machine in BUILD_DIR/host-tools.
# Nothing is downloaded at build time: Debian's Emscripten brings its system
# libraries prebuilt.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
root=$(pwd)
out=${1:-build-web}
shift || true
mkdir -p "$out"
out=$(cd "$out" && pwd)

if ! command -v emcmake >/dev/null; then
  scripts/install-deps.sh web
fi
# Emscripten's JavaScript optimizer needs Debian's node modules (acorn).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# SDL2: fetched, configured and installed once; the stamp names what was built.
# Video, events and game controllers (the browser's gamepads); no sound,
# OpenGL, threads, or renderer (the page always gives the window a surface
# to draw into; a third of the program's size less). SDL_LEAN_AND_MEAN
# leaves out SDL's fast blitters, run-length encoding and YUV formats
# (250 KB of code, nearly half the program): the backend draws and presents
# itself, and the few conversions SDL still makes (the window's icon) go
# through its one generic blitter. Every file of SDL's also takes
# cmake/sdl2-emscripten-compat.h first, which gives Debian 12's Emscripten
# what SDL 2.32 expects of a newer one.
compat=$root/cmake/sdl2-emscripten-compat.h
sdl_options=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_UNINSTALL=ON
  -DSDL_AUDIO=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF
  -DSDL_POWER=OFF -DSDL_THREADS=OFF -DSDL_RENDER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF
  -DSDL_FILESYSTEM=OFF "-DCMAKE_C_FLAGS=-DSDL_LEAN_AND_MEAN=1 -include $compat")
sdl=$out/sdl2
stamp="emscripten $(emcc --version | head -n 1) $(cat "$compat") ${sdl_options[*]}"
sdl_once "$sdl" "$stamp" "the browser" emcmake cmake "${generator[@]}" "${sdl_options[@]}"

# The resource tools, for this machine.
host_tools "$out"

# Emscripten's toolchain looks for packages only where it is told by name.
# The test binaries run under node (without its fetch, which would take the
# place of Emscripten's own file reading).
emcmake cmake -S . -B "$out" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" \
  -DSDL2_DIR="$sdl/prefix/lib/cmake/SDL2" -DTITLESCREEN_HOST_TOOLS="$out/host-tools/tools" \
  -DTITLESCREEN_BENCH=OFF "$@" >/dev/null
cmake --build "$out"
