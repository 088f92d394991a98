#!/usr/bin/env bash
# Cross-compiles the title screen for 64-bit Windows with mingw-w64.
#   scripts/build-windows.sh [BUILD_DIR] [CMAKE_OPTION...]
# BUILD_DIR (default build-win) ends up with:
#   app/titlescreen.exe   one file that needs only Windows' own DLLs
#   samples/              bkg1.bmp and op00.bmp to run it with
# SDL2 comes from Debian's source package (scripts/fetch-sdl2-source.sh),
# built static (video, events and game controllers) once into
# BUILD_DIR/sdl2 and reused after.
# The build-time tools are built for this machine in BUILD_DIR/host-tools.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-build-win}
shift || true
mkdir -p "$out"
out=$(cd "$out" && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc)

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  scripts/install-deps.sh test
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
if [ ! -f "$sdl/prefix/stamp" ] || [ "$(cat "$sdl/prefix/stamp")" != "$stamp" ]; then
  rm -rf "$sdl"
  echo "Fetching SDL2's source"
  src=$(scripts/fetch-sdl2-source.sh "$sdl/source")
  echo "Building SDL2 for Windows (static, video only; once)"
  start=$SECONDS
  cmake -S "$src" -B "$sdl/build" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sdl/prefix" "${sdl_options[@]}" \
    >"$sdl/configure.log" || { cat "$sdl/configure.log" >&2; exit 1; }
  cmake --build "$sdl/build" -j"$jobs" >"$sdl/build.log" || { tail -50 "$sdl/build.log" >&2; exit 1; }
  cmake --install "$sdl/build" >/dev/null
  printf '%s' "$stamp" >"$sdl/prefix/stamp"
  rm -rf "$sdl/build" "$sdl/source"
  echo "SDL2 built in $((SECONDS - start)) s"
fi

# The resource tools, for this machine.
cmake -S . -B "$out/host-tools" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTITLESCREEN_BENCH=OFF >/dev/null
cmake --build "$out/host-tools" -j"$jobs" --target embed makefont makeicon makesamples

cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$sdl/prefix" -DTITLESCREEN_HOST_TOOLS="$out/host-tools/tools" \
  -DTITLESCREEN_BENCH=OFF "$@" >/dev/null
cmake --build "$out" -j"$jobs"
