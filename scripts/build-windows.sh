#!/usr/bin/env bash
# Cross-compiles the title screen for 64-bit Windows with mingw-w64.
#   scripts/build-windows.sh [BUILD_DIR] [CMAKE_OPTION...]
# BUILD_DIR (default build-win) ends up with:
#   app/titlescreen.exe   one file that needs only Windows' own DLLs
#   samples/              bkg1.bmp and op00.bmp to run it with
# SDL2 comes from Debian 13's source package, 2.32.4
# (scripts/fetch-sdl2-source.sh), built static (video, events and game
# controllers) once into BUILD_DIR/sdl2 and reused after.
# The build-time tools are built for this machine in BUILD_DIR/host-tools.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
root=$(pwd)
out=${1:-build-win}
shift || true
mkdir -p "$out"
out=$(cd "$out" && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  scripts/install-deps.sh windows
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# SDL2: fetched, configured and installed once; the stamp names what was built.
# Video, events and game controllers (the virtual ones for the tests need
# HIDAPI); no sound, haptics, sensors, Vulkan or power.
sdl_options=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_UNINSTALL=ON
  -DSDL_AUDIO=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_VULKAN=OFF -DSDL_POWER=OFF)
sdl=$out/sdl2
# SDL writes its source files' names into the library (its error messages
# name them): they are written relative to its folder, so that a build in
# another folder makes the same library and the same program.
sdl_options+=(-DCMAKE_C_FLAGS="-ffile-prefix-map=$sdl/=")
stamp="$(cat "$toolchain") ${sdl_options[*]}"
sdl_once "$sdl" "$stamp" "Windows" cmake "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${sdl_options[@]}"

# The resource tools, for this machine.
host_tools "$out"

cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$sdl/prefix" -DTITLESCREEN_HOST_TOOLS="$out/host-tools/tools" \
  -DTITLESCREEN_BENCH=OFF "$@" >/dev/null
cmake --build "$out"
