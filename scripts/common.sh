# shellcheck shell=bash
# What the project's scripts share; sourced, not run:
#   . "$root/scripts/common.sh"

# required NAME: whether this run requires the tests of one kind, that is
# TITLESCREEN_REQUIRE_NAME set and not "0" (the tests ask the same through
# tests/support/Required.h). What they need is then missing at a failure,
# not a skip. ./test.sh sets them.
required() {
  local variable="TITLESCREEN_REQUIRE_$1"
  [ -n "${!variable:-}" ] && [ "${!variable}" != 0 ]
}

# stop_unless_found KIND WHAT PACKAGES [MISSING...]: nothing when nothing is
# missing; else the script ends, with 1 where the tests of KIND (WEB,
# WINDOWS) are required, and with 0 and the reason where they are not.
stop_unless_found() {
  local kind=$1 what=$2 packages=$3
  shift 3
  [ $# -eq 0 ] && return 0
  local set
  set=$(echo "$kind" | tr '[:upper:]' '[:lower:]')
  local reason="not found: $* (Debian packages $packages; scripts/install-deps.sh $set installs them)"
  if required "$kind"; then
    echo "The $what tests are required, but $reason" >&2
    exit 1
  fi
  echo "$what build and tests skipped: $reason"
  exit 0
}

# step WHAT...: a heading with the time, before a long step.
step() { echo "== $* ($(date -u +%T))"; }

# How many jobs a build and a test run may use, for cmake --build and ctest
# (and CPack's builds) in every script and test that sources this: the cores,
# at most 4, so that a shared machine keeps some for others. A value set
# before stays.
if [ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
  CMAKE_BUILD_PARALLEL_LEVEL=$(nproc)
  [ "$CMAKE_BUILD_PARALLEL_LEVEL" -gt 4 ] && CMAKE_BUILD_PARALLEL_LEVEL=4
fi
export CMAKE_BUILD_PARALLEL_LEVEL
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$CMAKE_BUILD_PARALLEL_LEVEL}

# corpus: the CMake option that points a build at the bitmap corpus when
# TITLESCREEN_BMPSUITE_DIR names it, else nothing ("${corpus[@]}").
# shellcheck disable=SC2034 # used by the scripts that source this
corpus=()
if [ -n "${TITLESCREEN_BMPSUITE_DIR:-}" ]; then
  # shellcheck disable=SC2034
  corpus=(-DTITLESCREEN_BMPSUITE="$TITLESCREEN_BMPSUITE_DIR")
fi

# sdl_once SDL_DIR STAMP WHAT CONFIGURE_COMMAND...: SDL2 from Debian's source
# package (scripts/fetch-sdl2-source.sh), configured by the command (which
# gets the source folder, the build folder and the install prefix as
# -S, -B and -DCMAKE_INSTALL_PREFIX after its own words), built and installed
# into SDL_DIR/prefix once; the stamp names what was built (the source's
# version with the settings), and a build of another source or other
# settings starts again. SDL_DIR/prefix/version is the Debian version built.
# WHAT says what it is built for.
sdl_once() {
  local sdl=$1 stamp what=$3
  stamp="$(scripts/fetch-sdl2-source.sh --which) $2"
  shift 3
  if [ -f "$sdl/prefix/stamp" ] && [ "$(cat "$sdl/prefix/stamp")" = "$stamp" ]; then return 0; fi
  rm -rf "$sdl"
  echo "Fetching SDL2's source"
  local src start=$SECONDS
  src=$(scripts/fetch-sdl2-source.sh "$sdl/source")
  echo "Building SDL2 $(cat "$sdl/source/version") for $what (static, video only; once, some minutes)"
  "$@" -S "$src" -B "$sdl/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sdl/prefix" \
    >"$sdl/configure.log" 2>&1 || { cat "$sdl/configure.log" >&2; return 1; }
  cmake --build "$sdl/build" >"$sdl/build.log" ||
    { tail -50 "$sdl/build.log" >&2; return 1; }
  cmake --install "$sdl/build" >/dev/null
  cp "$sdl/source/version" "$sdl/prefix/version"
  printf '%s' "$stamp" >"$sdl/prefix/stamp"
  rm -rf "$sdl/build" "$sdl/source"
  echo "SDL2 built in $((SECONDS - start)) s"
}

# host_tools OUT: the build-time tools (resource embedding, glyph sheet,
# icon, sample pictures) built for this machine in OUT/host-tools, for a
# cross build to run.
host_tools() {
  cmake -S . -B "$1/host-tools" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DTITLESCREEN_BENCH=OFF >/dev/null
  cmake --build "$1/host-tools" --target embed makefont makeicon makesamples
}
