#!/usr/bin/env bash
# Makes sure that what a set of features needs is there; on Debian (apt-get)
# installs the packages of what is missing.
# Usage: scripts/install-deps.sh FEATURE...
#   build       compiler, CMake and SDL: what building the program needs
#   unit        build, and GoogleTest for the unit tests (./test.sh --quick)
#   e2e         the end-to-end tests' sessions: Xvfb, openbox, sway and
#               their tools
#   desktops    e2e, and the desktops' sessions: KDE's KWin (X11 and
#               Wayland) with Breeze (GNOME's mutter is e2e's already)
#   packaging   the packaging tests' checkers and the .deb's tools
#   windows     the Windows cross build and Wine to test it
#   web         the web build (Emscripten) and node and Chromium to test it
#   test        unit, e2e, desktops, packaging, windows and web: every test
#               of ./test.sh
#   bench       build, and the benchmarks' library and X servers
#   ci          what CI adds: clang for the fuzzer, valgrind for memcheck
#   matrix      debootstrap, which makes the Debian 13 root of the SDL
#               matrix (scripts/test-sdl-matrix.sh)
#   TITLESCREEN_NO_INSTALL=1   install nothing: only say what is missing
# scripts/install-deps.sh --packages FEATURE... names the Debian packages of
# those features, one a line, found or not, and installs nothing.
# Everything is looked for first (commands, pkg-config modules, CMake
# packages, files), so when all is found nothing runs dpkg or apt. Where
# apt-get is missing, the script names what to install and ends with 1.
set -euo pipefail

# What each feature needs, one entry a line: "DEBIAN-PACKAGE CHECK...". The
# entry is there when each of its checks passes; a check may offer
# alternatives joined by '|':
#   cmd:NAME     a command on PATH
#   pc:NAME      a pkg-config module
#   cmake:NAME   a CMake package (what find_package(NAME) finds)
#   file:GLOB    an existing file
# An entry without checks is a command named as its package (e.g. "xdotool").
# To make a feature need one more thing, add its entry to the list.
build=(
  "build-essential cmd:cc cmd:c++ cmd:make"
  "cmake cmd:cmake"
  "pkg-config cmd:pkg-config"
  "libsdl2-dev pc:sdl2|cmake:SDL2"
  # The icons' PNGs are compressed with zlib.
  "zlib1g-dev pc:zlib|cmake:ZLIB"
  # Presenting under Wayland without SDL's renderer.
  "libwayland-dev pc:wayland-client|file:/usr/include/wayland-client.h"
  # Whether any monitor is on, under X11 (RandR 1.5).
  "libxrandr-dev pc:xrandr"
)
unit=(
  "libgtest-dev pc:gtest|cmake:GTest"
)
e2e=(
  "xvfb cmd:Xvfb"
  "xdotool"
  "imagemagick cmd:import"
  "openbox"
  "wmctrl"
  "x11-utils cmd:xwininfo cmd:xprop"
  # X resources (Xft.dpi) for the tests of the desktop's scale.
  "x11-xserver-utils cmd:xrdb"
  # What each drawing shows as it reaches the window, read back from the server.
  "libx11-dev pc:x11"
  "libxdamage-dev pc:xdamage"
  "xfonts-base file:/usr/share/fonts/X11/misc/6x13*.pcf.gz|file:/usr/share/X11/fonts/misc/6x13*.pcf.gz"
  # A real X server of several monitors: Xorg on its dummy video driver,
  # laid out with xrandr.
  "xserver-xorg-core cmd:Xorg"
  "xserver-xorg-video-dummy file:/usr/lib/xorg/modules/drivers/dummy_drv.so"
  "x11-xserver-utils cmd:xrandr"
  # The Wayland end-to-end tests: compositor, screenshots, keys, error box.
  "sway cmd:sway cmd:swaymsg"
  "grim"
  "wtype"
  # A second compositor for them: GNOME's mutter, headless in a D-Bus session.
  "mutter"
  "dbus-daemon cmd:dbus-run-session"
  # The title bar that SDL draws through libdecor under mutter: a Recommends
  # of libdecor-0-0, which a desktop's apt installs and this script's does
  # not.
  "libdecor-0-plugin-1-cairo file:/usr/lib/*/libdecor/plugins-1/libdecor-cairo.so"
  "zenity"
  # Keys under other layouts and through input methods: setxkbmap, a
  # virtual keyboard of a real layout under sway (XKB, wayland-scanner),
  # IBus, and fcitx5 with one CJK engine that shows a candidate list.
  "x11-xkb-utils cmd:setxkbmap"
  "libxkbcommon-dev pc:xkbcommon"
  "libwayland-bin cmd:wayland-scanner"
  "ibus cmd:ibus-daemon cmd:ibus"
  "fcitx5 cmd:fcitx5 cmd:fcitx5-remote"
  "fcitx5-chewing file:/usr/share/fcitx5/inputmethod/chewing.conf"
)
# KDE as its players have it: KWin as the X11 window manager and as the
# Wayland compositor, and Breeze, KDE's decoration, which they draw the
# title bar with (without it KWin falls back to a plainer one).
desktops=(
  "kwin-x11 cmd:kwin_x11"
  "kwin-wayland file:/usr/bin/kwin_wayland"
  "kwin-style-breeze file:/usr/lib/*/qt5/plugins/org.kde.kdecoration2/breezedecoration.so"
)
packaging=(
  # The manual page, desktop entry, metainfo, the .deb.
  "groff-base cmd:groff"
  "man-db cmd:man"
  "desktop-file-utils cmd:desktop-file-validate"
  "appstream cmd:appstreamcli"
  "appstream-compose file:/usr/libexec/appstreamcli-compose|file:/usr/lib/*/appstreamcli-compose"
  "dpkg-dev cmd:dpkg-shlibdeps"
  "lintian"
)
windows=(
  # The cross build (mingw-w64, GoogleTest's source) and Wine to test it.
  "g++-mingw-w64-x86-64-posix cmd:x86_64-w64-mingw32-g++-posix"
  "mingw-w64-x86-64-dev file:/usr/x86_64-w64-mingw32/include/windows.h"
  "binutils-mingw-w64-x86-64 cmd:x86_64-w64-mingw32-windres"
  "libz-mingw-w64-dev file:/usr/x86_64-w64-mingw32/lib/libz.a"
  "googletest file:/usr/src/googletest/CMakeLists.txt"
  "wine cmd:wine"
  "wine64 file:/usr/lib/wine/wine64"
  "fonts-wine file:/usr/share/wine/fonts/*.ttf"
)
bench=(
  "libbenchmark-dev pc:benchmark|cmake:benchmark"
  # The program benchmark: a virtual X server, a window manager, and the
  # X libraries its probe counts frames with.
  "libx11-dev pc:x11"
  "libxdamage-dev pc:xdamage"
  "xvfb cmd:Xvfb"
  "openbox"
  "wmctrl"
  "xdotool"
  # The system calls a frame, counted by tracing one run of each case.
  "strace"
)
# The browser build and its tests: Emscripten (with the node modules its
# optimizer loads), GoogleTest's source, Node.js for the unit suites and the
# browser driver, and Chromium to play the page in.
web=(
  "emscripten cmd:emcc cmd:emcmake"
  "node-acorn file:/usr/share/nodejs/acorn/package.json"
  "googletest file:/usr/src/googletest/CMakeLists.txt"
  "nodejs cmd:node"
  "chromium cmd:chromium"
)
matrix=(
  "debootstrap"
)
ci=(
  "clang"
  "libclang-rt-dev file:/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a|file:/usr/lib*/clang/*/lib/*/libclang_rt.fuzzer*.a"
  "valgrind"
)

usage() {
  echo "usage: $0 [--packages] build|unit|e2e|desktops|packaging|windows|web|test|bench|ci|matrix..." >&2
  exit 2
}

list_only=false
if [ "${1:-}" = --packages ]; then
  list_only=true
  shift
fi
wanted=()
[ $# -gt 0 ] || set -- build
for feature in "$@"; do
  case $feature in
    build) wanted+=("${build[@]}") ;;
    unit) wanted+=("${build[@]}" "${unit[@]}") ;;
    e2e | desktops | packaging) wanted+=("${build[@]}" "${unit[@]}") ;;&
    e2e) wanted+=("${e2e[@]}") ;;
    desktops) wanted+=("${e2e[@]}" "${desktops[@]}") ;;
    packaging) wanted+=("${packaging[@]}") ;;
    windows) wanted+=("${build[@]}" "${windows[@]}") ;;
    web) wanted+=("${build[@]}" "${web[@]}") ;;
    test)
      wanted+=("${build[@]}" "${unit[@]}" "${e2e[@]}" "${desktops[@]}" "${packaging[@]}"
        "${windows[@]}" "${web[@]}")
      ;;
    bench) wanted+=("${build[@]}" "${bench[@]}") ;;
    ci) wanted+=("${build[@]}" "${ci[@]}") ;;
    matrix) wanted+=("${matrix[@]}") ;;
    *) usage ;;
  esac
done

if $list_only; then
  for entry in "${wanted[@]}"; do echo "${entry%% *}"; done | awk '!seen[$0]++'
  exit 0
fi

# CMake packages are looked for by one small configure run, only for the
# entries whose other alternatives failed. It enables C, which tells CMake
# the library architecture and so the folders to look in.
cmake_found() {
  command -v cmake >/dev/null 2>&1 || return 1
  local dir rc
  dir=$(mktemp -d)
  printf 'cmake_minimum_required(VERSION 3.16)\nproject(probe LANGUAGES C)\nfind_package(%s REQUIRED)\n' \
    "$1" >"$dir/CMakeLists.txt"
  rc=0
  cmake -S "$dir" -B "$dir/build" >/dev/null 2>&1 || rc=1
  rm -rf "$dir"
  return $rc
}

file_found() {
  local f
  for f in $1; do [ -e "$f" ] && return 0; done
  return 1
}

check_passes() { # one check, alternatives joined by '|'
  local alternative kind name alternatives
  IFS='|' read -r -a alternatives <<<"$1"
  for alternative in "${alternatives[@]}"; do
    kind=${alternative%%:*}
    name=${alternative#*:}
    case $kind in
      cmd) command -v "$name" >/dev/null 2>&1 && return 0 ;;
      pc) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "$name" && return 0 ;;
      cmake) cmake_found "$name" && return 0 ;;
      file) file_found "$name" && return 0 ;;
      *) echo "$0: unknown check $alternative" >&2 && exit 2 ;;
    esac
  done
  return 1
}

missing=()         # Debian packages
missing_checks=()  # what was looked for, for the message off Debian
seen=" "
for entry in "${wanted[@]}"; do
  read -r -a words <<<"$entry"
  package=${words[0]}
  case $seen in *" $package "*) continue ;; esac
  seen+="$package "
  checks=("${words[@]:1}")
  [ ${#checks[@]} -gt 0 ] || checks=("cmd:$package")
  for check in "${checks[@]}"; do
    if ! check_passes "$check"; then
      missing+=("$package")
      missing_checks+=("${check//|/ or } (Debian package $package)")
      break
    fi
  done
done
[ ${#missing[@]} -eq 0 ] && exit 0

report() {
  echo "Not found:" >&2
  printf '  %s\n' "${missing_checks[@]}" >&2
  echo "doc/building.md (\"Building elsewhere\") names the packages of other distributions." >&2
}

if [ "${TITLESCREEN_NO_INSTALL:-}" = 1 ]; then
  report
  echo "TITLESCREEN_NO_INSTALL=1: nothing installed." >&2
  exit 0
fi
if ! command -v apt-get >/dev/null 2>&1; then
  report
  echo "No apt-get here: install these with your system's package manager," >&2
  echo "or set TITLESCREEN_NO_INSTALL=1 to go on without them." >&2
  exit 1
fi

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
